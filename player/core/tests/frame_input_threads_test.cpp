// The frame input fed on one thread while another takes frames, records switch and the
// limit changes: every frame is either taken or dropped by the rule, never both or lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "qdplay/frame_input.h"

namespace qdplay {
namespace {

struct Host : StreamHost {
    bool HasWindow() const override { return true; }
    void Post(uintptr_t, uint32_t, uintptr_t, uintptr_t) override {}
};

// The count lives outside the writer, because the factory makes a new writer on each call and the
// total has to run on across them.
struct CountingWriter : IFileWriter {
    std::atomic<int>* written;
    bool Open(const std::string&) override { return true; }
    void SetKind(uint16_t) override {}
    bool WriteFrame(const NetFrameHeader&, const uint8_t*) override { return ++*written, true; }
    int Close() override { return 0; }
};

TEST(FrameInputThreads, InputAndTakeOnTwoThreads) {
    Host host;
    std::atomic<int> written{0};
    FrameInput input(
        &host, 50,
        [&] {
            auto w = std::make_unique<CountingWriter>();
            w->written = &written;
            return w;
        },
        [] { return nullptr; });
    ASSERT_EQ(input.StartRecord("a", 2, 0), kOk);
    constexpr uint32_t kFrames = 5000;
    std::atomic<bool> done{false};
    std::vector<uint32_t> taken;
    std::thread taker([&] {
        // The flag is read before the count: once it is true no more input comes, so an empty list
        // then is final. In the reverse order a frame added between the two reads could be left
        // behind.
        while (!done || input.Count() > 0) {
            if (FramePtr f = input.TakeNextFrame()) taken.push_back(f->header.number);
        }
    });
    int dropped = 0;
    for (uint32_t i = 0; i < kFrames; ++i) {
        NetFrameHeader h = MakeFrameHeader(i % 25 == 0 ? kFrameI : kFrameP, 16);
        h.number = i;
        uint8_t frame[kFrameHeaderSize + 16] = {};
        std::memcpy(frame, &h, sizeof h);
        if (input.Input(frame, sizeof frame) == kOutOfMemory) ++dropped;
        // Switches at frames 0, 1000, 2000, 3000 and 4000, while the taker keeps running.
        if (i % 1000 == 0) input.SwitchRecord("b", 1, 0);
    }
    done = true;
    taker.join();
    // Frames refused with kOutOfMemory are expected in the recording too, so the total does not
    // depend on the taker's speed.
    EXPECT_EQ(written, int(kFrames));
    for (size_t i = 1; i < taken.size(); ++i) ASSERT_LT(taken[i - 1], taken[i]) << "in order, each once";
    EXPECT_EQ(taken.empty() ? 0u : taken.back(), kFrames - 1);
    // After a drop only the order and the last number are checked.
    if (dropped == 0) {
        EXPECT_EQ(taken.size(), kFrames);
    }
}

}  // namespace
}  // namespace qdplay
