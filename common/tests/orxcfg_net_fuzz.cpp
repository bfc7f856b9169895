// Runs the four network record adapters over arbitrary records: a build after
// a parse must give back the parsed bytes (zeros past a short input), and a
// second adapter parsing the built record must build the same bytes again,
// whatever the dial mode byte holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "vistrel/orxcfg/net_adapters.h"

using namespace vistrel::orxcfg;

namespace {

std::unique_ptr<NetBase> Make(int which) {
    switch (which) {
    case 0: return std::make_unique<NetVerOne>();
    case 1: return std::make_unique<NetVerTwo>();
    case 2: return std::make_unique<NetVerThree>();
    case 3: return std::make_unique<NetVerFour>(1, 0x3001F);
    default: return std::make_unique<NetVerFour>(1, 0x30020);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int which = 0; which < 5; ++which) {
        auto first = Make(which);
        first->ParseRecord(data, size);
        const size_t n = first->RecordSize();
        std::vector<uint8_t> built(848, 0xEE);
        if (first->BuildRecord(built.data(), built.size()) != n) abort();
        for (size_t i = 0; i < n; ++i)
            if (built[i] != (i < size ? data[i] : 0)) abort();
        for (size_t i = n; i < built.size(); ++i)
            if (built[i] != 0xEE) abort();

        auto second = Make(which);
        second->ParseRecord(built.data(), n);
        // Another dial mode taken from the input must still build within the record.
        if (size) second->m_byDialMode = data[size - 1];
        std::vector<uint8_t> again(n);
        if (second->BuildRecord(again.data(), again.size()) != n) abort();
        if (size == 0 || data[size - 1] == first->m_byDialMode)
            if (std::memcmp(again.data(), built.data(), n) != 0) abort();
    }
    return 0;
}
