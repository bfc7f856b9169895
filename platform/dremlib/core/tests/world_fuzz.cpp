/*
 * Feeds arbitrary bytes to the world parser, builds the information block of each accepted device,
 * and traps when a LAN entry breaks its size limits or 1112-byte record.
 */
#include <cstddef>
#include <cstdint>

#include "dremsim/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dremsim::World w;
    std::string error;
    if (dremsim::ParseWorld(data, size, w, error)) {
        for (const auto& d : w.devices) dremsim::InfoBlock(d);
        // Every search answer fits its record, whatever the world says.
        for (const auto& e : w.lan)
            if (e.name.size() > 36 || e.uid.size() > 20 || dremsim::EncodeSearchRecord(e).size() != 1112)
                __builtin_trap();
    }
    return 0;
}
