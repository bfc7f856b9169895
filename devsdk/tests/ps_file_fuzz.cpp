// Fuzzes the PS file reader with arbitrary files, opened both as a plain recording and
// as a self-playing one, then read every way the players read; then plays the plain one
// through the local file player, whose play window decodes the video with the H.264 decoder
// as the real one does and whose audio goes to the voice decoder, forward, fast, by key
// frames, backward, stepping and after a seek, on a clock that moves only when it waits.
#include <cstring>
#include <memory>
#include <vector>

#include "h264_decoder.h"
#include "vistrel/file_io.h"
#include "sorvik/local_player.h"
#include "sorvik/ps_file.h"

using namespace sorvik;
using vistrel::MemoryFileSystem;

namespace {

class StepClock : public PlaySystem {
public:
    uint32_t NowMs() override { return now_; }
    void SleepMs(int ms) override { now_ += uint32_t(ms > 0 ? ms : 0); }
    void WaitTimer(int maxMs) override { now_ += uint32_t(maxMs > 1 ? maxMs : 1); }
    // Unwoken waits end every third call, as an operator's next press would.
    bool WaitWake(int ms) override {
        now_ += uint32_t(ms > 0 ? ms : 0);
        if (woken_) {
            woken_ = false;
            return true;
        }
        return ++waits_ % 3 == 0;
    }
    void Wake() override { woken_ = true; }

private:
    uint32_t now_ = 1000;
    int waits_ = 0;
    bool woken_ = false;
};

hisi::DecoderKit& Kit() {
    static hisi::DecoderKit kit(hisi::KitVariant::Plain);
    return kit;
}

// The play window's decoding: a decoder of the asked size, made again when the size changes.
class DecodingView : public IPlayView {
public:
    ~DecodingView() override { Close(); }
    bool Init(int, int, void*) override { return true; }
    void Close() override {
        if (decoder_) Kit().Destroy(decoder_);
        decoder_ = nullptr;
    }
    void SetChannelName(const std::wstring&) override {}
    void DecodeAndShow(const uint8_t* data, uint32_t length, int width, int height, uint32_t, bool) override {
        if (decoder_ && (width != width_ || height != height_)) Close();
        if (!decoder_) {
            Hi264DecAttr attr{0, 0, uint32_t(width / 16), uint32_t(height / 16), 16, 0, nullptr, 0};
            decoder_ = Kit().Create(&attr);
            if (!decoder_) __builtin_trap();
            width_ = width;
            height_ = height;
        }
        PictureDesc out{};
        if (Kit().Frame(decoder_, data, length, &out) == HI_H264DEC_OK) {
            volatile uint8_t last = out.y[size_t(out.yStride) * (out.height - 1) + out.width - 1];
            (void)last;
        }
    }
    void Render(const DecodedPicture&, uint32_t) override {}
    void Redraw(const DecodedPicture*) override {}
    int Capture(const char*) override { return 0; }
    int GetPictureSize(uint32_t*, uint32_t*) override { return 0; }
    int SetDisplayRegion(uint32_t, uintptr_t, uint32_t, uint32_t) override { return 1; }
    void SetImageInfo(const int[5]) override {}

private:
    HI_HDL decoder_ = nullptr;
    int width_ = 0, height_ = 0;
};

void Play(MemoryFileSystem& fs, const char* path) {
    PlayDeps deps;
    deps.makeView = [](int) { return std::make_unique<DecodingView>(); };
    deps.makeSystem = [] { return std::make_unique<StepClock>(); };
    deps.thread = false;
    LocalFilePlayer player(fs, std::move(deps));
    uint32_t mask = 0;
    if (!player.Open(path, nullptr, kPlayChannels, &mask) || (mask & 0xFFFF) == 0) return;
    uint32_t first = 0;
    while (!((mask >> first) & 1)) ++first;
    player.StartAudio(first);
    uint32_t begin = 0, end = 0;
    player.Duration(&begin, &end);
    // Codes: play, fast by key frames, half speed, fast backward, backward, steps, pause, to start.
    static const int kCodes[] = {3, 16, 11, 1, 2, 5, 5, 6, 7, 8, 3};
    for (int code : kCodes) {
        player.Control(code);
        if (code == 11) player.Seek(begin + (end - begin) / 2);
        if (code == 8) player.SetChannel(mask & (mask - 1));
        for (int i = 0; i < 24; ++i) player.Cycle();
    }
    player.CurrentTime();
    player.Close();
}

void Exercise(CPSFile& r, const char* path) {
    uint32_t mask = 0;
    if (!r.Open(path, &mask)) return;
    const uint32_t count = r.IndexCount();
    if (count == 0 || r.GetFormatTag() != kPsFormatTag) __builtin_trap();
    // Sequential reading ends: every packet read moves the offset forward.
    for (int i = 0; i < 20000 && r.ReadNext(); ++i) {
        if (r.GetPayloadLength() > kMaxReadPayload) __builtin_trap();
        volatile uint8_t last = r.GetPayload()[r.GetPayloadLength() ? r.GetPayloadLength() - 1 : 0];
        (void)last;
    }
    r.FirstKeyFrame();
    for (uint32_t i = 0; i <= count && r.NextKeyFrame(); ++i) {
    }
    for (uint32_t i = 0; i <= count && r.PrevKeyFrame(); ++i) {
    }
    const auto& items = r.IndexItems();
    for (uint32_t t : {0u, items.front().time, items.back().time, items.back().time + 1, 0xFFFFFFFFu}) {
        if (r.SeekToTime(t)) {
            if (r.Position() >= count) __builtin_trap();
            r.ReadNext();
        }
    }
    r.SeekToIndex(count - 1);
    r.ReadNext();
    if (r.SeekToIndex(count)) __builtin_trap();
    for (uint32_t ch = 0; ch < 20; ++ch) r.GetAudioChannel(ch);
    r.GetPacketHead().GetDate();
    r.CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One reader for all runs, as a player keeps one: its 512 KiB buffer is made once.
    static MemoryFileSystem fs;
    static CPSFile reader(fs);
    fs.Put("f.ps", std::vector<uint8_t>(data, data + size));
    Exercise(reader, "f.ps");
    Play(fs, "f.ps");
    fs.Put("f.exe", std::vector<uint8_t>(data, data + size));
    Exercise(reader, "f.exe");
    return 0;
}
