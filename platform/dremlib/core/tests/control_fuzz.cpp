#include <cstddef>
#include <cstdint>
#include <memory>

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
    std::string reply;
    dremsim::RunControl(&engine, log, reinterpret_cast<const char*>(data), size, reply);
    engine.Flush();
    return 0;
}
