// Fuzzes the login reply reader: any bytes in any split. It never takes a byte beyond the
// reply (at most 145), and every split gives the same outcome.
#include <vector>

#include "sorvik/login.h"

using namespace sorvik;

namespace {

struct Outcome {
    bool done;
    size_t taken;
    int code;
    uint32_t link;
};

Outcome Read(const uint8_t* data, size_t size, size_t step) {
    LoginReplyReader r;
    size_t taken = 0;
    // Chunks of `step` bytes arrive; the caller hands over what the reader still wants.
    for (size_t at = 0; at < size && r.state() == LoginReplyReader::State::NeedMore; at += step) {
        size_t n = size - at < step ? size - at : step;
        const uint8_t* p = data + at;
        while (n > 0 && r.state() == LoginReplyReader::State::NeedMore) {
            const size_t wanted = r.wanted();
            const size_t t = r.Feed(p, n);
            if (t > wanted || t > n || t == 0) __builtin_trap();
            taken += t;
            p += t;
            n -= t;
        }
    }
    if (taken > kMaxLoginReply) __builtin_trap();
    Outcome o{r.state() == LoginReplyReader::State::Done, taken, r.code(), r.words().linkWord};
    if (o.done && o.code == kLoginAccepted && taken < kPacketOverhead + 12) __builtin_trap();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t step = size_t(data[0] % 17) + 1;
    const Outcome a = Read(data + 1, size - 1, size);
    const Outcome b = Read(data + 1, size - 1, step);
    if (a.done != b.done || a.taken != b.taken || a.code != b.code || a.link != b.link) __builtin_trap();
    return 0;
}
