#include <cstddef>
#include <cstdint>
#include <memory>

#include "dremsim/config_control.h"
#include "dremsim/control.h"

namespace {
struct NullSink : dremsim::Sink {
    void OnDeviceEvent(const dremsim::DeviceEvent&) override {}
    void OnMessage(int32_t, int32_t, const std::vector<uint8_t>&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullSink sink;
    static dremsim::CallLog log(64);
    static dremsim::Engine engine(dremsim::DemoWorld(), sink, log);
    static dremsim::ConfigService config(log);
    static const dremsim::World world = dremsim::DemoWorld();
    std::string reply;
    const char* text = reinterpret_cast<const char*>(data);
    if (dremsim::IsConfigControl(dremsim::ControlOp(text, size))) {
        dremsim::RunConfigControl(config, world, text, size, reply);
        return 0;
    }
    dremsim::RunControl(&engine, log, text, size, reply);
    engine.Flush();
    return 0;
}
