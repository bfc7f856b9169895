#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ps_test_util.h"
#include "sorvik/ps_file.h"
#include "sorvik/ps_writer.h"

using namespace sorvik;
using vistrel::FileMode;
using vistrel::IFile;
using vistrel::MemoryFileSystem;
using vistrel::StdFileSystem;
using namespace sorvik::test;

// A live recording has two producers: video from the render thread, audio from the live
// audio thread. Every packet lands whole and the index covers every key frame.
TEST(PSWriterThreads, VideoAndAudioProducersShareOneWriter) {
    MemoryFileSystem fs;
    PSWriter w(fs);
    const auto header = LiveHeader();
    ASSERT_EQ(w.Open("a.ps", header.data(), kPsFileHeaderSize, 1, 0, 0, 0), 1);
    constexpr uint32_t kSeconds = 200;
    // Reading starts at the first key frame: audio begins once it is written.
    std::atomic<bool> started{false};
    std::thread video([&] {
        for (uint32_t s = 0; s < kSeconds; ++s) {
            const auto p = MakePacket({0, kPacketVideo, uint8_t(s % 4 ? 1 : 0), 1000 + s, 500});
            EXPECT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
            started = true;
        }
    });
    std::thread audio([&] {
        while (!started) std::this_thread::yield();
        for (uint32_t s = 0; s < kSeconds; ++s) {
            const auto p = MakePacket({1, kPacketAudio, 0, 1000 + s, 64});
            EXPECT_TRUE(w.PushPacket(p.data(), uint32_t(p.size())));
        }
    });
    video.join();
    audio.join();
    w.Close(false);

    CPSFile r(fs);
    ASSERT_EQ(r.Open("a.ps", nullptr), 1);
    EXPECT_EQ(r.IndexCount(), kSeconds / 4);
    uint32_t counts[2] = {};
    ASSERT_EQ(r.First(), 1);
    do {
        if (r.GetFrameType() == kPacketIndex) continue;
        ASSERT_LT(r.GetChannel(), 2u);
        const auto want = MakePacket({r.GetChannel(), uint8_t(r.GetFrameType()), uint8_t(r.GetFrameKind()),
                                      r.GetCurLtime(), r.GetPayloadLength()});
        EXPECT_EQ(std::memcmp(r.GetPayload(), &want[kPesPacketHeaderSize], r.GetPayloadLength()), 0);
        ++counts[r.GetChannel()];
    } while (r.ReadNext());
    EXPECT_EQ(counts[0], kSeconds);
    EXPECT_EQ(counts[1], kSeconds);
    // Items in file order point at key frames.
    for (uint32_t i = 0; i < r.IndexCount(); ++i) {
        ASSERT_EQ(r.SeekToIndex(i), 1);
        ASSERT_EQ(r.ReadNext(), 1);
        EXPECT_EQ(r.GetFrameKind(), 0u);
        EXPECT_EQ(r.GetFrameType(), kPacketVideo);
    }
}
