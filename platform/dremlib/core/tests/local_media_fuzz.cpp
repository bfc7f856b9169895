#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dremsim/local_media.h"

// Whatever the bytes, an accepted file's frames lie inside it and name a family.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vistrel::MemoryFileSystem fs;
    fs.Put("f", std::vector<uint8_t>(data, data + size));
    auto file = fs.Open("f", vistrel::FileMode::Read);
    dremsim::LocalMedia m;
    std::string why;
    if (file && dremsim::ReadLocalMedia(*file, &m, &why)) {
        if (m.family < 0 || m.family > 3 || m.channels.empty() || m.frames.empty()) __builtin_trap();
        for (const auto& f : m.frames)
            if (f.offset > size || f.size > size - f.offset) __builtin_trap();
    }
    return 0;
}
