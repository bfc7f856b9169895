#include <cstddef>
#include <cstdint>

#include "dremsim/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dremsim::World w;
    std::string error;
    if (dremsim::ParseWorld(data, size, w, error))
        for (const auto& d : w.devices) dremsim::InfoBlock(d);
    return 0;
}
