#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dremsim/config_control.h"
#include "dremsim/control.h"

// Each input runs against a fresh engine whose demo devices are all logged in with an
// alarm channel open, so that alarms, live streams and drops reach a connection.
namespace {

struct NullSink : dremsim::Sink {
    void OnDeviceEvent(const dremsim::DeviceEvent&) override {}
    void OnMessage(int32_t, int32_t, const std::vector<uint8_t>&) override {}
};

void Stop(const char* why) {
    std::fprintf(stderr, "control_fuzz: %s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    if (dremsim::IsConfigControl(dremsim::ControlOp(text, size))) {
        // The configuration store's commands run against a fresh store of the demo world.
        dremsim::CallLog log(64);
        dremsim::ConfigService config(log);
        const dremsim::World world = dremsim::DemoWorld();
        std::string reply;
        bool ok = dremsim::RunConfigControl(config, world, text, size, reply);
        if (reply.empty() || reply.front() != '{' || reply.back() != '}') Stop("reply is not a JSON object");
        if (!ok && reply.find("\"error\"") == std::string::npos) Stop("a refusal without a reason");
        return 0;
    }
    NullSink sink;
    dremsim::CallLog log(64);
    dremsim::World world = dremsim::DemoWorld();
    dremsim::Engine engine(world, sink, log);
    std::string why;
    uint64_t key = 1;
    for (const auto& d : world.devices) {
        dremsim::LoginRequest req;
        req.key = key++;
        req.type = d.type;
        req.address = d.address;
        req.port = d.port;
        req.user = d.users.front().name;
        req.password = d.users.front().password;
        if (!engine.Login(req, why)) Stop("a demo device refused its login");
    }
    engine.Flush();
    for (const auto& d : world.devices) {
        dremsim::DeviceSelector sel;
        sel.name = d.name;
        int32_t id = engine.LoginIdOf(sel);
        if (!id || !engine.SetupAlarm(id)) Stop("a demo device is not logged in and armed");
    }

    std::string reply;
    bool ok = dremsim::RunControl(&engine, log, reinterpret_cast<const char*>(data), size, reply);
    // A refusal always says why; an answer is always a JSON object.
    if (reply.empty() || reply.front() != '{' || reply.back() != '}') Stop("reply is not a JSON object");
    if (!ok && reply.find("\"error\"") == std::string::npos) Stop("a refusal without a reason");
    engine.Flush();
    engine.Shutdown();
    return 0;
}
