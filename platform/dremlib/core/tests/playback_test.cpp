/*
 * Drives a playback table, an on-screen time writer and a simulated clock with fixed recordings
 * and hand-picked times. Each table call takes the current time as a millisecond argument, so the
 * tests move time by changing a number and never sleep. A start returns a handle, and control,
 * seek, view and stop then work on that handle. Positions are worked out when a view is asked for,
 * from the time passed in and the recordings chosen at the start.
 */
#include "dremsim/playback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistrel/bytes.h"

using namespace dremsim;

namespace {

int64_t At(int h, int mi = 0, int s = 0) { return ToCivilSeconds({2026, 12, 14, h, mi, s}); }
// Recordings, starts and seeks are given in seconds, while view positions are in milliseconds, so
// expected positions go through this helper.
int64_t Ms(int h, int mi = 0, int s = 0) { return At(h, mi, s) * 1000; }

// Channel 0: 10:00-10:10 and 10:20-10:30; channel 1: 10:05-10:15 and 11:00-11:01.
std::vector<RecordFile> Files() {
    std::vector<RecordFile> f(4);
    // The end names the last second that is still recorded: 10:09:59 means the picture runs until
    // 10:10:00.000.
    f[0] = {0, At(10), At(10, 9, 59), 1, 0, "a"};
    f[1] = {1, At(10, 5), At(10, 14, 59), 1, 0, "b"};
    f[2] = {0, At(10, 20), At(10, 29, 59), 1, 0, "c"};
    f[3] = {1, At(11), At(11, 0, 59), 3, 0, "d"};
    return f;
}

// The stop time lies after the last recording, so the recordings decide where play ends unless a
// test sets an earlier stop. Window i holds 0x100 + i, so a value found in a target list tells
// which entry it came from.
PlaybackStart Request(int devType, uint32_t mask, int64_t start) {
    PlaybackStart r;
    r.devType = devType;
    r.loginId = 7;
    r.channelMask = mask;
    r.start = start;
    r.stop = At(23, 59, 59);
    r.windows.assign(16, 0);
    for (int i = 0; i < 16; ++i) r.windows[i] = uintptr_t(0x100 + i);
    return r;
}

TEST(Playback, ClockThroughPauseStepSeekGapsAndTheEnd) {
    PlaybackTable t(25);
    std::string why;
    int64_t now = 0;
    const int32_t h = t.Start(Request(2, 1, At(10, 9, 50)), Files(), now, &why);
    ASSERT_GT(h, 0) << why;
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 9, 50));
    EXPECT_EQ(t.View(h, now)->state, PlayState::Playing);  // type 2 plays from its start
    now += 4000;
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 9, 54));
    // Pause holds the clock.
    EXPECT_EQ(t.Control(h, 0, now, &why), 1);
    now += 60000;
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 9, 54));
    EXPECT_EQ(t.View(h, now)->state, PlayState::Paused);
    // Single frames: one frame period (40 ms at 25 frames a second) each, held between.
    EXPECT_EQ(t.Control(h, 5, now, &why), 1);
    EXPECT_EQ(t.Control(h, 5, now, &why), 1);
    now += 5000;
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 9, 54) + 80);
    EXPECT_EQ(t.View(h, now)->state, PlayState::Stepping);
    // Resume; the gap from 10:10 to 10:20 is skipped.
    EXPECT_EQ(t.Control(h, 3, now, &why), 1);
    now += 7000;
    // Play resumes at 10:09:54.080 with 5920 ms left before the gap; the other 1080 ms of the 7000
    // count from 10:20:00.
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 20, 0) + 1080);
    // A seek into a gap lands at the next recording; one past the last ends.
    ASSERT_TRUE(t.Seek(h, At(10, 15), now, &why));
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 20));
    ASSERT_TRUE(t.Seek(h, At(10, 29, 58), now, &why));
    now += 1500;
    // From 10:29:58 there are 2000 ms left. After 1500 ms the clock is still inside the last
    // second; 600 ms more passes the end, and the position stays at 10:30:00 rather than running
    // on to 10:30:00.100.
    EXPECT_FALSE(t.View(h, now)->ended);
    now += 600;
    EXPECT_TRUE(t.View(h, now)->ended);
    EXPECT_EQ(t.View(h, now)->state, PlayState::Ended);
    EXPECT_EQ(t.View(h, now)->positionMs, Ms(10, 30));
    // A seek back plays again.
    ASSERT_TRUE(t.Seek(h, At(10, 0), now, &why));
    EXPECT_EQ(t.View(h, now)->state, PlayState::Playing);
    EXPECT_TRUE(t.Stop(h));
    // A stopped handle gives an empty view, a second stop reports false, and control answers 0.
    EXPECT_FALSE(t.View(h, now));
    EXPECT_FALSE(t.Stop(h));
    EXPECT_EQ(t.Control(h, 0, now, &why), 0);
}

TEST(Playback, ControlCodesPerDeviceType) {
    // (type, start code or -1, pause, resume, step, back to normal play)
    const struct {
        // The same number means different things by type: 3 pauses types 0 and 3 but resumes types
        // 1 and 2, and 7 pauses type 1 but returns type 0 to normal play. A code must therefore be
        // read together with the type of its playback.
        int type, start, pause, resume, step, normal;
    } cases[] = {{0, 1, 3, 4, 8, 7}, {3, 1, 3, 4, 8, 7}, {1, 3, 7, 3, 6, 3}, {2, -1, 0, 3, 5, 3}};
    for (const auto& c : cases) {
        PlaybackTable t;
        std::string why;
        PlaybackStart r = Request(c.type, 1, At(10));
        // Mask 1 and name "a" both lead to the channel 0 recording that begins at 10:00, so one
        // request suits each type in the table.
        r.fileName = "a";
        const int32_t h = t.Start(r, Files(), 0, &why);
        ASSERT_GT(h, 0) << why;
        if (c.start >= 0) {
            // Nothing shows and nothing moves before the start code.
            EXPECT_EQ(t.View(h, 5000)->state, PlayState::Waiting) << c.type;
            // Five seconds have passed since the start call, yet the position is still 10:00:00,
            // because the clock runs only from the start code. A pause sent while waiting is
            // refused with 0.
            EXPECT_EQ(t.View(h, 5000)->positionMs, Ms(10)) << c.type;
            EXPECT_EQ(t.Control(h, c.pause, 5000, &why), 0) << c.type;
            EXPECT_EQ(t.Control(h, c.start, 5000, &why), 1) << c.type;
        }
        EXPECT_EQ(t.View(h, 5000)->state, PlayState::Playing) << c.type;
        EXPECT_EQ(t.Control(h, c.pause, 5000, &why), 1);
        EXPECT_EQ(t.View(h, 5000)->state, PlayState::Paused) << c.type;
        EXPECT_EQ(t.Control(h, c.resume, 5000, &why), 1);
        EXPECT_EQ(t.View(h, 5000)->state, PlayState::Playing) << c.type;
        EXPECT_EQ(t.Control(h, c.step, 5000, &why), 1);
        EXPECT_EQ(t.View(h, 5000)->state, PlayState::Stepping) << c.type;
        EXPECT_EQ(t.Control(h, c.normal, 5000, &why), 1);
        EXPECT_EQ(t.View(h, 5000)->state, PlayState::Playing) << c.type;
        EXPECT_EQ(t.Control(h, 99, 5000, &why), 0) << c.type;
        // The refused code is named in the reason text.
        EXPECT_NE(why.find("99"), std::string::npos);
    }
}

TEST(Playback, ChannelsGoToTheirWindows) {
    PlaybackTable t;
    std::string why;
    // Type 2: the k-th channel of the mask into the k-th window.
    const int32_t two = t.Start(Request(2, 0x6, At(10)), Files(), 0, &why);
    ASSERT_GT(two, 0);
    const auto targets = t.View(two, 0)->Targets();
    ASSERT_EQ(targets.size(), 2u);
    // Mask 0x6 holds channels 1 and 2. They take windows 0 and 1 in mask order, and channel 2
    // keeps its place although it has no recording.
    EXPECT_EQ(targets[0], (std::pair<int, uintptr_t>{1, 0x100}));
    EXPECT_EQ(targets[1], (std::pair<int, uintptr_t>{2, 0x101}));
    // Type 1: channel N into entry N, for the mask set after the start.
    PlaybackStart r = Request(1, 0, At(10));
    r.fileName = "c";
    const int32_t one = t.Start(r, Files(), 0, &why);
    ASSERT_GT(one, 0) << why;
    // The request asks for 10:00, but file "c" begins at 10:20, so the clock starts there.
    EXPECT_EQ(t.View(one, 0)->positionMs, Ms(10, 20));  // the named file only
    EXPECT_TRUE(t.View(one, 0)->Targets().empty());
    ASSERT_TRUE(t.SetChannels(one, 0x5));
    const auto t1 = t.View(one, 0)->Targets();
    ASSERT_EQ(t1.size(), 2u);
    // Mask 0x5 holds channels 0 and 2. Channel 2 takes entry 2, 0x102, where the packed order of
    // type 2 would have given it 0x101.
    EXPECT_EQ(t1[1], (std::pair<int, uintptr_t>{2, 0x102}));
    // Types 0 and 3: their one window; type 0 has a player index.
    const int32_t zero = t.Start(Request(0, 0x2, At(10)), Files(), 0, &why);
    EXPECT_EQ(t.View(zero, 0)->Targets(), (std::vector<std::pair<int, uintptr_t>>{{1, 0x100}}));
    EXPECT_GE(t.View(zero, 0)->playerIndex, 6000);
    // Channel 0 and 1 together: the overlap counts once and the clock runs over the union.
    const int32_t both = t.Start(Request(2, 0x3, At(10, 9, 59)), Files(), 0, &why);
    EXPECT_EQ(t.View(both, 1000)->positionMs, Ms(10, 10));
    // The union runs from 10:00 to 10:15 and goes on at 10:20. From 10:09:59, 300 s reaches
    // 10:14:59; at 302 s, one second finishes the first span and the other falls after 10:20:00.
    EXPECT_EQ(t.View(both, 300000)->positionMs, Ms(10, 14, 59));
    EXPECT_EQ(t.View(both, 302000)->positionMs, Ms(10, 20) + 1000);
    // The four playbacks started above share login id 7 and are still open.
    EXPECT_EQ(t.Handles(7).size(), 4u);
}

TEST(Playback, StartsWithoutRecordingsAreRefused) {
    PlaybackTable t;
    std::string why;
    EXPECT_EQ(t.Start(Request(0, 1 << 5, At(10)), Files(), 0, &why), 0);
    // Channel 0 ends at 10:30:00 exactly, so a start at that moment has nothing left to play.
    EXPECT_EQ(t.Start(Request(2, 1, At(10, 30)), Files(), 0, &why), 0);
    PlaybackStart r = Request(1, 0, At(10));
    r.fileName = "missing";
    EXPECT_EQ(t.Start(r, Files(), 0, &why), 0);
    EXPECT_NE(why.find("missing"), std::string::npos);
    // The stop time bounds the span.
    PlaybackStart early = Request(2, 1, At(9));
    early.stop = At(9, 59, 59);
    EXPECT_EQ(t.Start(early, Files(), 0, &why), 0);
}

TEST(Playback, OsdTimeForms) {
    uint8_t out[32];
    std::fill(std::begin(out), std::end(out), 0xCC);
    // The 0xCC fill shows how far the writer goes: type 2 fills 8 bytes and leaves byte 8 alone,
    // type 0 fills 24 and leaves byte 24 alone.
    ASSERT_EQ(WriteOsdTime(2, At(10, 20, 30), out), 8u);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[4], 14);
    EXPECT_EQ(out[5], 12);
    EXPECT_EQ(vistrel::LoadU16(out + 6), 2026);
    EXPECT_EQ(out[8], 0xCC);
    ASSERT_EQ(WriteOsdTime(0, At(10, 20, 30), out), 24u);
    EXPECT_EQ(vistrel::LoadU32(out), 2026u);
    EXPECT_EQ(vistrel::LoadU32(out + 4), 12u);
    EXPECT_EQ(vistrel::LoadU32(out + 12), 10u);
    EXPECT_EQ(vistrel::LoadU32(out + 20), 30u);
    EXPECT_EQ(out[24], 0xCC);
}

TEST(Playback, FrameOfTheClipAtAPosition) {
    PlaybackTable t(25);
    EXPECT_EQ(t.FrameAt(0, 250), 0);
    EXPECT_EQ(t.FrameAt(39, 250), 0);
    EXPECT_EQ(t.FrameAt(40, 250), 1);
    // At 40 ms a frame, 250 frames last 10000 ms, after which the clip starts over. A negative
    // position wraps backwards, so -40 ms is the last frame, 249, and not a negative index.
    EXPECT_EQ(t.FrameAt(10000, 250), 0);
    EXPECT_EQ(t.FrameAt(10040, 250), 1);
    EXPECT_EQ(t.FrameAt(-40, 250), 249);
}

TEST(SimClockTest, ManualClockMovesOnlyWhenAdvanced) {
    SimClock c;
    c.SetManual(ToCivilSeconds({2026, 12, 14, 12, 0, 0}));
    const int64_t a = c.NowMs(), wall = c.WallSeconds();
    EXPECT_EQ(c.NowMs(), a);
    c.Advance(1500);
    EXPECT_EQ(c.NowMs(), a + 1500);
    // 1500 ms moves the wall clock by one whole second; the remaining half second shows only in
    // the millisecond clock.
    EXPECT_EQ(c.WallSeconds(), wall + 1);
    // A negative step is ignored, so the clock never runs backwards here.
    c.Advance(-5);
    EXPECT_EQ(c.NowMs(), a + 1500);
    c.SetReal();
    EXPECT_FALSE(c.Manual());
}

}  // namespace
