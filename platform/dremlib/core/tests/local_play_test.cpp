// The local file player's clock over made-up frame indexes: opening by family
// and port, file times, positions that reach exactly 1, seeks in each family's
// unit, key frames, control codes, speed and direction, and which frame of
// which channel goes to which window.
#include "dremsim/local_play.h"

#include <gtest/gtest.h>

namespace dremsim {
namespace {

// seconds of 25 frames each with a key frame a second, on each channel in turn
// (a dump's groups when several channels); second stamps from start when >= 0.
LocalMedia Media(int family, std::vector<int> channels, int seconds, int64_t start = -1) {
    // Frames run second by second and, within a second, channel by channel, 25 in a row. With
    // channels 0, 2 and 3, second 2 of channel 2 starts at index (2 * 3 + 1) * 25 = 175. Offsets
    // start at 100 and the frames lie end to end. Zero seconds give an index without frames.
    LocalMedia m;
    m.family = family;
    m.channels = channels;
    m.frameRate = 25;
    uint64_t offset = 0;
    for (int s = 0; s < seconds; ++s)
        for (int c : channels)
            for (int f = 0; f < 25; ++f)
                m.frames.push_back({offset += 100, 100, f == 0, c, start >= 0 ? start + s : -1});
    return m;
}

// The rows share one table and run in order: "port in use" fails only because the first row took
// port 100. Families 0 and 3 each have ports 100 to 115 of their own.
TEST(LocalPlay, OpensOnlyItsFamilysFilesOnFreePorts) {
    LocalPlayTable t;
    std::string why;
    struct Case {
        const char* name;
        int family, fileFamily;
        int32_t port;
        bool ok;
    } cases[] = {
        {"family 0 on the first port", 0, 0, 100, true},
        {"family 0 on the last port", 0, 0, 115, true},
        {"family 3 shares no port with 0", 3, 3, 100, true},
        {"port in use", 0, 0, 100, false},
        {"port below", 0, 0, 99, false},
        {"port above", 3, 3, 116, false},
        {"file of another family", 0, 2, 101, false},
        {"family 1 of family 0's file", 1, 0, 0, false},
        {"no such family", 4, 4, 0, false},
    };
    for (const auto& c : cases) {
        // Open returns 0 on refusal. Otherwise families 0 and 3 get their port back as the key,
        // while families 1 and 2 get a handle.
        const int32_t key = t.Open(c.family, c.port, Media(c.fileFamily, {0}, 2), {}, &why);
        EXPECT_EQ(key != 0, c.ok) << c.name << ": " << why;
        if (c.ok && (c.family == 0 || c.family == 3)) {
            EXPECT_EQ(key, c.port) << c.name;
        }
    }
    // Port 0 is passed since these families have none. Their handles start at 20000, well above
    // the ports, and differ between the two families.
    const int32_t h1 = t.Open(1, 0, Media(1, {0}, 2), {}, &why), h2 = t.Open(2, 0, Media(2, {0}, 2), {}, &why);
    EXPECT_GE(h1, 20000);
    EXPECT_NE(h1, h2);
    // An index without frames is refused even on a free port.
    LocalMedia empty = Media(0, {0}, 0);
    EXPECT_EQ(t.Open(0, 105, empty, {}, &why), 0);
    // The first close frees the port and the second finds nothing to close, so the same port can
    // be opened again.
    EXPECT_TRUE(t.Close(0, 100));
    EXPECT_FALSE(t.Close(0, 100));
    EXPECT_NE(t.Open(0, 100, Media(0, {0}, 1), {}, &why), 0) << "the port is free again";
}

// The last time argument is the caller's clock in milliseconds, so the test moves time by passing
// larger numbers and never sleeps.
TEST(LocalPlay, PlaysToExactlyOneAndSeeksInMilliseconds) {
    LocalPlayTable t;
    std::string why;
    ASSERT_EQ(t.Open(0, 100, Media(0, {0}, 600), {}, &why), 100);
    int64_t total, start, end;
    ASSERT_TRUE(t.FileTime(0, 100, &total, &start, &end));
    EXPECT_EQ(total, 600);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(t.Position(0, 100, 0), 0.0f);
    EXPECT_EQ(t.PlayedSeconds(0, 100, 5000), 0) << "nothing moves before the start code";
    // Playing starts at 5000, so at 15000 the file has played 10 seconds; time before the start
    // code does not count.
    ASSERT_EQ(t.Control(0, 100, 1, 0x10, 0, 0, 5000, &why), 1);
    EXPECT_EQ(t.PlayedSeconds(0, 100, 15000), 10);

    // The slider's 50 of a 600-second file.
    ASSERT_TRUE(t.Seek(0, 100, 600 * 50 * 10, 15000, &why)) << why;
    // 600 * 50 * 10 is 300000 ms, half of the file. The seek takes effect at the time it is given,
    // here 15000.
    EXPECT_EQ(t.PlayedSeconds(0, 100, 15000), 300);
    EXPECT_FLOAT_EQ(t.Position(0, 100, 15000), 0.5f);
    // One millisecond past the end is refused, and so is a negative time. Neither may move the
    // clock, as the checks below still count from 300 s.
    EXPECT_FALSE(t.Seek(0, 100, 600001, 15000, &why));
    EXPECT_FALSE(t.Seek(0, 100, -1, 15000, &why));

    // From 300 s at clock 15000 the end falls at 315000; at 314000 the file stands at 599 s.
    EXPECT_FALSE(t.TakeEnd(0, 100, 314000));
    // Compared exactly, not nearly: a second past the end the position must be held at 1, neither
    // above it nor a rounding below.
    EXPECT_EQ(t.Position(0, 100, 315000 + 1000), 1.0f);
    EXPECT_EQ(t.View(0, 100, 316000)->state, LocalState::Ended);
    EXPECT_TRUE(t.TakeEnd(0, 100, 316000));
    EXPECT_FALSE(t.TakeEnd(0, 100, 317000)) << "the end is reported once";
    EXPECT_EQ(t.PlayedSeconds(0, 100, 400000), 600);

    // A file of 600 s and one frame counts 601 s; the slider's right end asks for
    // 601000 ms, more than the file holds, and lands on its end.
    LocalMedia odd = Media(3, {0}, 600);
    // 15001 frames at 25 a second last 600.04 s, which the file time rounds up to 601.
    odd.frames.push_back({odd.frames.back().offset + 100, 100, true, 0, -1});
    ASSERT_EQ(t.Open(3, 101, odd, {}, &why), 101) << why;
    ASSERT_TRUE(t.FileTime(3, 101, &total, &start, &end));
    EXPECT_EQ(total, 601);
    ASSERT_EQ(t.Control(3, 101, 1, 0x10, 0, 0, 0, &why), 1);
    // Seeks are accepted up to the rounded total of 601000 ms and brought back to the real end;
    // 601001 is refused.
    EXPECT_TRUE(t.Seek(3, 101, 601 * 100 * 10, 1000, &why)) << why;
    EXPECT_EQ(t.View(3, 101, 1000)->state, LocalState::Ended);
    EXPECT_EQ(t.Position(3, 101, 1000), 1.0f);
    EXPECT_FALSE(t.Seek(3, 101, 601001, 1000, &why));
}

// Family 1 counts in civil seconds: FileTime, Seek and PlayedSeconds all speak in stamps of the
// dump, not in time since its start.
TEST(LocalPlay, FamilyOneDumpTimesAndWindowsByChannel) {
    LocalPlayTable t;
    std::string why;
    const int64_t at = 1797242400;  // civil seconds of the first group
    std::vector<uintptr_t> windows;
    // The list is indexed by channel number, not by place in the file: channel 2 shows in 0x1002
    // although it is the second channel recorded.
    for (uintptr_t w = 0; w < 16; ++w) windows.push_back(0x1000 + w);
    const int32_t h = t.Open(1, 0, Media(1, {0, 2, 3}, 10, at), windows, &why);
    ASSERT_NE(h, 0) << why;
    int64_t total, start, end;
    ASSERT_TRUE(t.FileTime(1, h, &total, &start, &end));
    EXPECT_EQ(total, 10);
    EXPECT_EQ(start, at);
    EXPECT_EQ(end, at + 10);
    // One bit for each channel in the file: 0, 2 and 3 set 0b1101.
    EXPECT_EQ(t.View(1, h, 0)->channelMask, 0b1101u);

    ASSERT_EQ(t.Control(1, h, 3, 0, 0, 0, 0, &why), 1);
    auto v = t.View(1, h, 2000);
    ASSERT_EQ(v->targets.size(), 3u);
    const int channels[] = {0, 2, 3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v->targets[i].channel, channels[i]);
        EXPECT_EQ(v->targets[i].window, 0x1000u + uintptr_t(channels[i]));
    }
    LocalMedia m = *t.Media(1, h);
    // A target's frame indexes the whole list, with all channels mixed, so the channel and second
    // of the frame picked can be checked directly.
    EXPECT_EQ(m.frames[v->targets[1].frame].channel, 2);
    EXPECT_EQ(m.frames[v->targets[1].frame].second, at + 2) << "the frame of the clock's second";
    EXPECT_EQ(t.PlayedSeconds(1, h, 2000), at + 2);

    // Bit 3 alone leaves channel 3 as the only target, still at the same clock.
    ASSERT_TRUE(t.SetChannels(1, h, 0b1000));
    v = t.View(1, h, 2000);
    ASSERT_EQ(v->targets.size(), 1u);
    EXPECT_EQ(v->targets[0].channel, 3);

    // The file runs from at to at + 10, so at + 7 is inside, while at - 1 and at + 11 are refused.
    ASSERT_TRUE(t.Seek(1, h, at + 7, 2000, &why)) << why;
    EXPECT_EQ(t.PlayedSeconds(1, h, 2000), at + 7);
    EXPECT_FALSE(t.Seek(1, h, at - 1, 2000, &why));
    EXPECT_FALSE(t.Seek(1, h, at + 11, 2000, &why));
    // 7 s at clock 2000 plus 3 s of playing reaches the end of 10 s; the refused seeks did not
    // disturb this.
    EXPECT_EQ(t.Position(1, h, 5000), 1.0f);
}

TEST(LocalPlay, FamilyTwoSeeksByKeyFrame) {
    LocalPlayTable t;
    std::string why;
    const int32_t h = t.Open(2, 0, Media(2, {0}, 8), {}, &why);
    ASSERT_NE(h, 0);
    EXPECT_EQ(t.KeyFrameCount(2, h), 8) << "one a second";
    // The second number after the code comes back as notify and the third as notifyMessage.
    ASSERT_EQ(t.Control(2, h, 1, 0x20, 0x30, 0x68D, 0, &why), 1);
    auto v = t.View(2, h, 0);
    EXPECT_EQ(v->notify, 0x30u);
    EXPECT_EQ(v->notifyMessage, 0x68Du);
    // With a key frame each second, 2500 ms lies in the group of key frame 2, counted from 0.
    EXPECT_EQ(t.CurrentKeyFrame(2, h, 2500), 2);
    // The seek unit is a key frame index, so 5 lands on second 5.
    ASSERT_TRUE(t.Seek(2, h, 5, 2500, &why));
    EXPECT_EQ(t.CurrentKeyFrame(2, h, 2500), 5);
    EXPECT_EQ(t.PlayedSeconds(2, h, 2500), 5);
    EXPECT_FALSE(t.Seek(2, h, 9, 2500, &why));
    EXPECT_FALSE(t.Seek(2, h, -1, 2500, &why));
    // Indexes run from 0 to 7, but the count itself, 8, is accepted as the end and read back as 8;
    // 9 is refused.
    ASSERT_TRUE(t.Seek(2, h, 8, 2500, &why)) << "the slider's end is the file's end";
    EXPECT_EQ(t.CurrentKeyFrame(2, h, 2500), 8);
    EXPECT_TRUE(t.TakeEnd(2, h, 2500));
}

// The same code means different things by family: 3 plays in family 1 but pauses in family 0, and
// 8 stops in family 1 but steps in families 0 and 3. Pausing, stepping and stopping also work on a
// file that has not played yet. A refused code leaves the state at Opened.
TEST(LocalPlay, ControlCodesOfEachFamily) {
    struct Case {
        int family, code;
        int ok;
        LocalState after;
    } cases[] = {
        {1, 3, 1, LocalState::Playing},  {1, 7, 1, LocalState::Paused},   {1, 6, 1, LocalState::Stepping},
        {1, 8, 1, LocalState::Stopped},  {1, 1, 0, LocalState::Opened},   {1, 4, 0, LocalState::Opened},
        {0, 1, 1, LocalState::Playing},  {0, 3, 1, LocalState::Paused},   {0, 4, 1, LocalState::Playing},
        {0, 8, 1, LocalState::Stepping}, {0, 2, 1, LocalState::Stopped},  {2, 7, 0, LocalState::Opened},
        {3, 0, 0, LocalState::Opened},   {2, 6, 0, LocalState::Opened},   {3, 8, 1, LocalState::Stepping},
    };
    for (const auto& c : cases) {
        LocalPlayTable t;
        std::string why;
        // Port 100 goes to every family, but the returned key is used afterwards, as families 1
        // and 2 answer with a handle.
        const int32_t k = t.Open(c.family, 100, Media(c.family, {0}, 4), {}, &why);
        ASSERT_NE(k, 0);
        EXPECT_EQ(t.Control(c.family, k, c.code, 0, 0, 0, 0, &why), c.ok) << c.family << "/" << c.code;
        EXPECT_EQ(t.View(c.family, k, 0)->state, c.after) << c.family << "/" << c.code;
    }
    LocalPlayTable t;
    std::string why;
    EXPECT_EQ(t.Control(0, 0, 0, 0, 0, 0, 0, &why), 0) << "no file";
    ASSERT_EQ(t.Open(0, 100, Media(0, {0}, 4), {}, &why), 100);
    // After a stop the play code is refused, although it would start a file just opened.
    ASSERT_EQ(t.Control(0, 100, 2, 0, 0, 0, 0, &why), 1);
    EXPECT_EQ(t.Control(0, 100, 1, 0, 0, 0, 0, &why), 0) << "stopped stays stopped";
}

TEST(LocalPlay, SingleFramesAdvanceOneFrameToTheEnd) {
    LocalPlayTable t;
    std::string why;
    ASSERT_EQ(t.Open(3, 100, Media(3, {0}, 1), {0x40}, &why), 100);
    ASSERT_EQ(t.Control(3, 100, 8, 0, 0, 0, 0, &why), 1);
    // The first step shows frame 0 and does not move past it. The clock passed in has no effect
    // while stepping, even at 99999.
    EXPECT_EQ(t.View(3, 100, 99999)->targets[0].frame, 0u) << "held while stepping";
    // One second holds 25 frames: 24 more steps reach index 24, and the step after that ends the
    // file. The window keeps its target even then.
    for (size_t f = 1; f < 25; ++f) {
        ASSERT_EQ(t.Control(3, 100, 8, 0, 0, 0, 0, &why), 1);
        EXPECT_EQ(t.View(3, 100, 0)->targets[0].frame, f);
    }
    ASSERT_EQ(t.Control(3, 100, 8, 0, 0, 0, 0, &why), 1);
    EXPECT_EQ(t.View(3, 100, 0)->state, LocalState::Ended);
    EXPECT_EQ(t.View(3, 100, 0)->targets[0].window, 0x40u);
}

TEST(LocalPlay, SpeedCodesAndDirectionMoveTheClock) {
    struct Case {
        int code;
        int64_t msAfterTenSeconds;
    } cases[] = {{1, 10000}, {4, 5000}, {5, 2500}, {6, 1250}, {7, 625}, {16, 20000}, {23, 90000}};
    for (const auto& c : cases) {
        LocalPlayTable t;
        std::string why;
        ASSERT_EQ(t.Open(3, 100, Media(3, {0}, 200), {}, &why), 100);
        ASSERT_EQ(t.Control(3, 100, 1, 0, 0, 0, 0, &why), 1);
        ASSERT_TRUE(t.SetSpeed(3, 100, c.code, 0, &why)) << c.code;
        EXPECT_EQ(t.View(3, 100, 10000)->positionMs, c.msAfterTenSeconds) << c.code;
    }
    LocalPlayTable t;
    std::string why;
    ASSERT_EQ(t.Open(0, 100, Media(0, {0}, 20), {}, &why), 100);
    // Codes between the known groups or above 23 are refused.
    EXPECT_FALSE(t.SetSpeed(0, 100, 2, 0, &why));
    EXPECT_FALSE(t.SetSpeed(0, 100, 24, 0, &why));
    ASSERT_EQ(t.Control(0, 100, 1, 0, 0, 0, 0, &why), 1);
    // The file stands at 3000 ms when the direction turns, so a second later it is at 2000.
    ASSERT_TRUE(t.SetBackward(0, 100, true, 3000));
    EXPECT_EQ(t.View(0, 100, 4000)->positionMs, 2000);
    // Zero is reached at clock 6000. The file then pauses there and does not count as ended.
    EXPECT_EQ(t.View(0, 100, 9000)->state, LocalState::Paused) << "backward stops at the start";
    EXPECT_EQ(t.View(0, 100, 9000)->positionMs, 0);
}

}  // namespace
}  // namespace dremsim
