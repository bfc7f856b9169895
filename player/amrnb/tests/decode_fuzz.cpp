// Fuzzes the frame decode behind AMR_Decode_Frame with hostile frames of every format: the
// first byte picks the format (storage, IF1, IF2), then frames follow, each as long as its
// header byte says. Every frame lies in a block of exactly that size. Properties: the decode
// never reads past the frame, always succeeds, and writes exactly one frame of 160 samples:
// two decoders fed the same frames into buffers prefilled differently give the same 160
// samples, and the guard behind them stays untouched.
#include <cstring>
#include <memory>
#include <vector>

#include "amr_decoder.h"
#include "frame_format.h"

using namespace amrnb;

namespace {

constexpr int kSamples = 160, kGuard = 16;

struct Decoder {
    AmrDecoder* d = amr_decoder_create();
    ~Decoder() { amr_decoder_destroy(d); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int format = data[0] % 3;
    Decoder a, b;
    if (!a.d || !b.d) __builtin_trap();
    size_t at = 1;
    while (at < size) {
        const int n = frame_size(data[at], format);
        if (n < 1 || n > MAX_FRAME_BYTES[format]) __builtin_trap();
        if (size - at < size_t(n)) break;
        std::unique_ptr<uint8_t[]> frame(new uint8_t[n]);
        std::memcpy(frame.get(), data + at, n);
        at += n;
        Word16 outA[kSamples + kGuard], outB[kSamples + kGuard];
        for (int i = 0; i < kSamples + kGuard; ++i) {
            outA[i] = 0x5555;
            outB[i] = Word16(0xAAAA);
        }
        if (amr_decoder_next(a.d, frame.get(), format, outA) != AMR_DEC_OK) __builtin_trap();
        if (amr_decoder_next(b.d, frame.get(), format, outB) != AMR_DEC_OK) __builtin_trap();
        if (std::memcmp(outA, outB, kSamples * sizeof(Word16)) != 0) __builtin_trap();
        for (int i = kSamples; i < kSamples + kGuard; ++i)
            if (outA[i] != 0x5555 || outB[i] != Word16(0xAAAA)) __builtin_trap();
    }
    return 0;
}
