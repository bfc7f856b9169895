// Feeds a stream of frames (any bytes) through the frame input and the take step, with a key,
// both recordings and an open sound output. Properties: every frame taken is video with bit 7
// clear and its zero padding intact; nothing waits beyond the limit; recordings see only I, P
// and A frames.
#include <cstdlib>
#include <cstring>

#include "qdplay/frame_input.h"

namespace {

using namespace qdplay;

struct Host : StreamHost {
    bool window = true;
    bool HasWindow() const override { return window; }
    void Post(uintptr_t, uint32_t, uintptr_t, uintptr_t) override {}
};

struct Writer : IFileWriter {
    bool Open(const std::string&) override { return true; }
    void SetKind(uint16_t) override {}
    bool WriteFrame(const NetFrameHeader& h, const uint8_t*) override {
        if (h.type != 'I' && h.type != 'P' && h.type != 'A') std::abort();
        return true;
    }
    int Close() override { return 0; }
};

struct Sound : ISoundOutput {
    void Play(const Frame& f) override {
        if (f.header.type != 'A') std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const AesDecryptor aes(AesKey{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6});
    Host host;
    Sound sound;
    FrameInput input(
        &host, 8, [] { return std::make_unique<Writer>(); }, [] { return &aes; });
    input.SetSoundOutput(&sound);
    input.StartRecord("a", 2, 0);
    // Each chunk: one control byte, a 16-bit length, then that many bytes (header + payload).
    size_t pos = 0;
    while (pos + 3 <= size) {
        uint8_t control = data[pos];
        size_t len = data[pos + 1] | size_t(data[pos + 2]) << 8;
        pos += 3;
        if (len > size - pos) len = size - pos;
        host.window = (control & 1) == 0;
        if (control & 2) input.SwitchRecord("b", 1 + (control >> 7), 0);
        // The chunk's length goes with the frame: a header claiming more is refused. Empty: end of input.
        input.Input(len ? data + pos : nullptr, int32_t(len));
        pos += len;
        if (input.Count() > input.Limit() + 1) std::abort();
        if (control & 4) {
            while (FramePtr f = input.TakeNextFrame()) {
                if (f->header.type != 'I' && f->header.type != 'P') std::abort();
                if (f->header.scrambled()) std::abort();
                for (size_t i = 0; i < kPayloadPadding; ++i)
                    if (f->payload[f->header.length + i] != 0) std::abort();
            }
        }
    }
    return 0;
}
