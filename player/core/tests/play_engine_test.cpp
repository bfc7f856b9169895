// The play engine over a real frame input, with a fake clock, a manually ticked timer service
// and a manual work queue: pictures are identified by the frame number the fake decoder puts
// into their width.
#include "qdplay/play_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qdplay {
namespace {

class Stream : public StreamHost, public EngineHost {
public:
    explicit Stream(bool paced) : engine(this, paced) {
        EXPECT_TRUE(timers.Start());
        input.SetCallbackMessage(1, 0x400, 0);
    }
    ~Stream() override {
        timers.RequestStop();
        timers.Finish();
        Cycle();  // the decode step in flight
        engine.Stop();
    }

    // StreamHost
    bool HasWindow() const override { return windows > 0; }
    bool DirectMode() const override { return !engine.paced(); }
    void RunDirectSteps() override { engine.RunDirect(); }
    void Post(uintptr_t, uint32_t, uintptr_t wParam, uintptr_t) override { posted.push_back(wParam); }

    // EngineHost
    FramePtr TakeFrame() override { return input.TakeNextFrame(); }
    void GiveBack(FramePtr) override {}
    int32_t WaitingFrames() override { return input.Count(); }
    bool DecodeFrame(const Frame& f, PictureDesc* p) override {
        if (failing.count(f.header.number)) return false;
        if (throwing.count(f.header.number)) throw std::bad_alloc();
        p->width = f.header.number;
        return true;
    }
    void Show(const PictureDesc& p) override {
        if (throwingShow.count(p.width)) throw std::bad_alloc();
        shown.push_back(p.width);
        if (onShow) onShow();
    }
    void ClearFrames() override {
        input.Clear();
        input.ClearOverflow();
    }
    void Flush() override { ++flushes; }
    void Cleanup() override {
        input.Clear();
        windows = 0;
    }
    void EndOfInput() override {
        input.PostEndOfStream();
        input.ClearEndOfInput();
    }
    void ClearOverflow() override { input.ClearOverflow(); }
    void UnderListLock(const std::function<void()>& f) override { input.Locked(f); }
    bool UnderListLockIfFree(const std::function<void()>& f) override { return input.TryLocked(f); }
    bool QueueDecode() override {
        if (queued) ++*queued;
        std::lock_guard<std::mutex> lock(workLock);
        work.push_back([this] { engine.DecodeStep(); });
        return true;
    }
    bool AddTimer(TimerRecord* r) override { return timers.Add(r); }
    void RemoveTimer(TimerRecord* r) override { timers.Remove(r); }
    bool TimerRunning(const TimerRecord* r) override { return timers.IsRunning(r); }
    bool OnTimerThread() override { return timers.OnTickThread(); }
    std::shared_ptr<void> HoldForStep() override { return owner.lock(); }
    void Trace(const char* text) override { traces.push_back(text); }

    void Feed(uint32_t number, uint8_t rate = 25) {
        NetFrameHeader h = MakeFrameHeader(kFrameP, 4);
        h.number = number;
        h.time = uint64_t(number) * 1000;
        h.rateOrChannels = rate;
        uint8_t bytes[44] = {};
        std::memcpy(bytes, &h, sizeof h);
        input.Input(bytes, sizeof bytes);
    }
    void EndInput() { input.Input(nullptr, 0); }
    // The pool runs what is queued, then the clock moves one period and the timer ticks.
    void Cycle(int n = 1) {
        for (int i = 0; i < n; ++i) {
            std::deque<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> lock(workLock);
                now.swap(work);
            }
            for (auto& w : now) w();
            clock += engine.periodMs();
            timers.Tick();
        }
    }
    // Runs f on another thread while cycling until it returns.
    void WhileCycling(const std::function<void()>& f) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            f();
            done = true;
        });
        while (!done) {
            Cycle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        t.join();
    }

    uint32_t clock = 1000;
    TimerCore timers{[this] { return clock; }};
    int windows = 1;
    FrameInput input{this, 800, [] { return std::unique_ptr<IFileWriter>(); }, [] { return nullptr; }};
    PlayEngine engine;
    std::vector<uint32_t> shown;
    std::vector<uintptr_t> posted;
    std::set<uint32_t> failing;
    std::set<uint32_t> throwing, throwingShow;  // frames whose decoding or showing throws
    std::vector<std::string> traces;
    int flushes = 0;
    std::function<void()> onShow;
    std::weak_ptr<void> owner;  // set when the stream is owned through a shared_ptr
    int* queued = nullptr;      // counts the decode steps queued, when set
    std::mutex workLock;
    std::deque<std::function<void()>> work;
};

TEST(PlayEngine, RenderPeriodFollowsFrameRateAndMode) {
    struct Case {
        uint8_t rateByte;
        int32_t mode;
        uint32_t period;
    } cases[] = {
        {0, kModeNormal, 40}, {31, kModeNormal, 40}, {30, kModeNormal, 33}, {25, 16, 20},
        {25, 23, 1},          {25, 5, 160},          {25, 4, 80},           {10, 17, 25},
    };
    for (const Case& c : cases) {
        Stream s(true);
        ASSERT_EQ(s.engine.Start(), kOk);
        s.engine.SetMode(c.mode);
        for (uint32_t n = 1; n <= 3; ++n) s.Feed(n, c.rateByte);
        s.Cycle(4);
        EXPECT_EQ(s.engine.periodMs(), c.period) << int(c.rateByte) << " " << c.mode;
        EXPECT_EQ(s.engine.frameRate(), c.rateByte >= 1 && c.rateByte <= 30 ? c.rateByte : 25u);
    }
}

TEST(PlayEngine, PacingChangesOnlyOnTheFirstPictureOrARateChange) {
    Pacing p;
    p.Restart();
    p.Update();
    EXPECT_EQ(p.periodMs, 40u);
    p.periodMs = 7;  // nothing changed since: left alone
    p.Update();
    EXPECT_EQ(p.periodMs, 7u);
    p.mode = 6;
    p.rateChanged = true;
    p.Update();
    EXPECT_EQ(p.periodMs, 320u);
    EXPECT_EQ(p.effectiveRate, 3u);
    p.mode = kModeNormal;
    p.rateChanged = true;
    p.Update();
    EXPECT_EQ(p.periodMs, 40u);
    EXPECT_EQ(p.effectiveRate, 25u);
}

TEST(PlayEngine, PacedShowsEveryFrameOnceInOrderAndPostsTheEndOnce) {
    Stream s(true);
    for (uint32_t n = 1; n <= 6; ++n) s.Feed(n);
    s.failing = {4};
    ASSERT_EQ(s.engine.Start(), kOk);
    EXPECT_EQ(s.engine.Start(), kOk);  // a second start changes nothing
    s.EndInput();
    s.Cycle(20);
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(s.posted, (std::vector<uintptr_t>{kMsgEndOfStream}));
    EXPECT_EQ(s.engine.CurrentTime(), 6000u);
    EXPECT_EQ(s.engine.CurrentFrame(), 6);
}

// Memory running out in a decode step (a pool thread) or in a drawing (the timer thread) drops
// that frame or picture, is reported, and the play goes on to its end.
TEST(PlayEngine, AStepThatThrowsDropsItsFrameAndThePlayGoesOn) {
    Stream s(true);
    for (uint32_t n = 1; n <= 6; ++n) s.Feed(n);
    s.throwing = {2};
    s.throwingShow = {4};
    ASSERT_EQ(s.engine.Start(), kOk);
    s.EndInput();
    s.Cycle(20);
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1, 3, 5, 6}));
    EXPECT_EQ(s.posted, (std::vector<uintptr_t>{kMsgEndOfStream}));
    EXPECT_EQ(s.traces.size(), 2u);
}

TEST(PlayEngine, DirectModeShowsBeforeStartAndNeverPostsTheEnd) {
    Stream s(false);
    s.Feed(1);
    s.Feed(2);
    s.EndInput();
    s.Feed(3);
    s.EndInput();
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(s.posted.empty());
    EXPECT_TRUE(s.work.empty());
}

TEST(PlayEngine, SingleStepShowsOneMoreFrameThenPauses) {
    Stream s(true);
    for (uint32_t n = 1; n <= 8; ++n) s.Feed(n);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.Cycle(3);
    ASSERT_EQ(s.shown, (std::vector<uint32_t>{1, 2}));
    s.engine.SetMode(kModePause);
    s.Cycle(5);  // the last picture again at each step
    const size_t paused = s.shown.size();
    s.engine.SetMode(kModeStep);
    s.Cycle(6);
    EXPECT_EQ(s.engine.Mode(), kModePause);
    std::vector<uint32_t> distinct;
    for (uint32_t n : s.shown)
        if (distinct.empty() || distinct.back() != n) distinct.push_back(n);
    EXPECT_GT(s.shown.size(), paused);
    EXPECT_EQ(distinct, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(s.input.Count(), 5);
}

TEST(PlayEngine, FlushEmptiesTheListAndRestoresTheMode) {
    Stream s(true);
    for (uint32_t n = 1; n <= 10; ++n) s.Feed(n);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.engine.SetMode(4);
    s.Cycle(2);
    s.WhileCycling([&] { EXPECT_EQ(s.engine.SetMode(kModeFlush), kOk); });
    EXPECT_EQ(s.engine.Mode(), 4);
    EXPECT_EQ(s.input.Count(), 0);
    EXPECT_EQ(s.flushes, 1);
    EXPECT_EQ(s.engine.CurrentTime(), 0u);
}

// A flush that is not waited for (asked from a drawing) is made by the next render step. A mode
// set before that step applies after the flush, which still comes; frames input after the call
// are played after it, not flushed with the ones before.
TEST(PlayEngine, AFlushNotWaitedForKeepsWhatFollowsTheCall) {
    struct Case {
        const char* name;
        bool modeAfter;    // a mode is set before the step
        bool framesAfter;  // frames are input before the step
    };
    const Case cases[] = {
        {"nothing follows", false, false},
        {"a mode follows", true, false},
        {"frames follow", false, true},
        {"a mode and frames follow", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(true);
        for (uint32_t n = 1; n <= 10; ++n) s.Feed(n);
        ASSERT_EQ(s.engine.Start(), kOk);
        s.Cycle(2);
        const size_t before = s.shown.size();
        ASSERT_GT(before, 0u);
        // The picture decoded already is shown by the step that flushes.
        std::vector<uint32_t> expected;
        if (s.engine.pictureReady()) expected.push_back(uint32_t(s.engine.pictureHeader().time / 1000));
        EXPECT_EQ(s.engine.SetMode(kModeFlush, false), kOk);
        if (c.modeAfter) {
            EXPECT_EQ(s.engine.SetMode(4), kOk);
        }
        if (c.framesAfter) {
            for (uint32_t n = 20; n <= 21; ++n) s.Feed(n);
            expected.insert(expected.end(), {20, 21});
        }
        s.Cycle(4);
        EXPECT_EQ(s.flushes, 1);
        EXPECT_EQ(s.engine.Mode(), c.modeAfter ? 4 : kModeNormal);
        const std::vector<uint32_t> after(s.shown.begin() + std::ptrdiff_t(before), s.shown.end());
        EXPECT_EQ(after, expected);
        EXPECT_EQ(s.input.Count(), 0);
    }
}

TEST(PlayEngine, StartStopAndTheCushion) {
    Stream s(false);
    EXPECT_EQ(s.engine.Stop(), kOk);
    EXPECT_EQ(s.windows, 1) << "a stopped instance keeps its windows";
    EXPECT_EQ(s.engine.SetCushion(1, 20), kOk);
    EXPECT_EQ(s.engine.cushionMs(), 150);
    EXPECT_TRUE(s.engine.paced());
    EXPECT_EQ(s.engine.SetCushion(1, 9000), kOk);
    EXPECT_EQ(s.engine.cushionMs(), 5000);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.Feed(1);
    s.Feed(2);
    s.Cycle(3);
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1, 2}));
    s.WhileCycling([&] { EXPECT_EQ(s.engine.SetCushion(0, 0), kOk); });
    EXPECT_FALSE(s.engine.paced());
    s.Feed(3);
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1, 2, 3}));
    s.WhileCycling([&] { EXPECT_EQ(s.engine.Stop(), kOk); });
    EXPECT_EQ(s.windows, 0);
    EXPECT_FALSE(s.engine.playing());
}

TEST(PlayEngine, PacedStopWaitsForTheRenderStepOrNoneWhenItCannotCome) {
    {
        Stream s(true);
        ASSERT_EQ(s.engine.Start(), kOk);
        s.WhileCycling([&] { EXPECT_EQ(s.engine.Stop(), kOk); });
        EXPECT_EQ(s.windows, 0);
    }
    {
        Stream s(true);
        ASSERT_EQ(s.engine.Start(), kOk);
        s.timers.RequestStop();  // the timer service goes away: no render step will come
        s.timers.Finish();
        s.Cycle();  // the queued decode step
        EXPECT_EQ(s.engine.Stop(), kOk);
        EXPECT_EQ(s.windows, 0);
    }
}

TEST(PlayEngine, APacedStartFailsWhenTheTimerServiceRefusesItsRecord) {
    Stream s(true);
    s.timers.RequestStop();
    s.timers.Finish();
    s.Feed(1);
    EXPECT_EQ(s.engine.Start(), kFail);
    EXPECT_FALSE(s.engine.playing());
    EXPECT_EQ(s.engine.Stop(), kOk) << "nothing to wait for";
    EXPECT_TRUE(s.work.empty()) << "no decode step was queued";
}

// A member stopped and let go from its own drawing (as when its synchronised playback goes
// from there) queues no decode step: the instance may be gone once the drawing returns.
TEST(PlayEngine, AMemberStoppedAndLetGoFromItsDrawingQueuesNoDecode) {
    Stream s(true);
    s.engine.SetMember(true);
    s.Feed(1);
    s.Feed(2);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.onShow = [&] {
        s.engine.Stop();
        s.engine.SetMember(false);
    };
    s.engine.DecodeStep();
    s.engine.RenderStep();
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(s.engine.playing());
    EXPECT_TRUE(s.work.empty()) << "no decode step was queued";
}

// An engine that plays paced when it joins a synchronised playback: its timer shows no picture
// and queues no decode step any more (the playback's steps take them), and once it has left
// the playback it starts on its own again.
TEST(PlayEngine, APacedEngineThatBecomesAMemberWhilePlayingLeavesItsTimer) {
    Stream s(true);
    for (uint32_t n = 1; n <= 8; ++n) s.Feed(n);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.Cycle(3);
    ASSERT_FALSE(s.shown.empty());
    s.WhileCycling([&] { s.engine.SetMember(true); });
    // The playback's worker decodes the next picture, which its clock shows.
    const std::vector<uint32_t> shown = s.shown;
    s.Feed(100);  // one frame at least, however many the timer showed meanwhile
    s.engine.DecodeStep();
    s.Cycle(2);
    EXPECT_EQ(s.shown, shown) << "its timer took the playback's picture";
    EXPECT_TRUE(s.work.empty()) << "its timer queued a decode step";
    s.engine.RenderStep();
    EXPECT_EQ(s.shown.size(), shown.size() + 1);
    EXPECT_EQ(s.engine.Stop(), kOk);
    s.engine.SetMember(false);
    EXPECT_EQ(s.engine.Start(), kOk) << "its timer record stayed listed";
}

// An engine that joins a synchronised playback while playing paced and leaves it before the
// playback ever ran gets its timer back: it shows pictures again, and its stop returns.
TEST(PlayEngine, APacedEngineThatLeavesAnUnstartedPlaybackPlaysOnItsOwn) {
    struct Case {
        const char* name;
        bool fromDrawing;
    };
    for (const Case& c : {Case{"joined from another thread", false}, Case{"joined from its own drawing", true}}) {
        SCOPED_TRACE(c.name);
        Stream s(true);
        for (uint32_t n = 1; n <= 12; ++n) s.Feed(n);
        ASSERT_EQ(s.engine.Start(), kOk);
        s.Cycle(2);
        ASSERT_FALSE(s.shown.empty());
        if (c.fromDrawing) {
            bool joined = false;
            s.onShow = [&] {
                if (joined) return;
                s.engine.SetMember(true);
                joined = true;
            };
            while (!joined) s.Cycle();
            s.onShow = nullptr;
        } else {
            s.WhileCycling([&] { s.engine.SetMember(true); });
        }
        s.engine.SetMember(false);
        // A slow joining thread may see every fed frame shown first: the stream goes on.
        for (uint32_t n = 13; n <= 24; ++n) s.Feed(n);
        const size_t before = s.shown.size();
        s.Cycle(4);
        ASSERT_GT(s.shown.size(), before) << "no picture since it left";
        s.WhileCycling([&] { EXPECT_EQ(s.engine.Stop(), kOk); });
        EXPECT_FALSE(s.engine.playing());
    }
}

// A leave inside the drawing of its own render step: the leave and the step's end both want the
// next decode, and one decode step is queued, not two that would decode into one picture at once.
TEST(PlayEngine, ALeaveDuringItsOwnRenderStepQueuesOneDecode) {
    Stream s(true);
    for (uint32_t n = 1; n <= 12; ++n) s.Feed(n);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.Cycle(2);
    ASSERT_FALSE(s.shown.empty());
    int queued = 0;
    bool left = false;
    s.onShow = [&] {
        if (left) return;
        s.engine.SetMember(true);
        s.queued = &queued;
        s.engine.SetMember(false);
        left = true;
    };
    while (!left) s.Cycle();
    s.onShow = nullptr;
    s.queued = nullptr;
    EXPECT_EQ(queued, 1);
    {
        std::lock_guard<std::mutex> lock(s.workLock);
        EXPECT_EQ(s.work.size(), 1u);
    }
    const size_t before = s.shown.size();
    s.Cycle(4);
    EXPECT_GT(s.shown.size(), before) << "no picture since it left";
    s.WhileCycling([&] { EXPECT_EQ(s.engine.Stop(), kOk); });
}

// A direct-mode engine in a synchronised playback: its frames wait for the playback's steps
// rather than being decoded and shown on the input's thread as well.
TEST(PlayEngine, ADirectMemberLeavesItsFramesToTheSynchronisedPlayback) {
    Stream s(false);
    s.engine.SetMember(true);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.Feed(1);
    s.Feed(2);
    EXPECT_TRUE(s.shown.empty()) << "shown on the input's thread";
    EXPECT_EQ(s.input.Count(), 2);
    s.engine.DecodeStep();
    s.engine.RenderStep();
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1}));
}

// Stopping or flushing from a draw callback on the timer thread returns; the clean-up waits
// until the drawing is over.
TEST(PlayEngine, StopAndFlushFromTheDrawCallbackDoNotDeadlock) {
    Stream s(true);
    for (uint32_t n = 1; n <= 5; ++n) s.Feed(n);
    ASSERT_EQ(s.engine.Start(), kOk);
    int windowsInCallback = -1;
    s.onShow = [&] {
        if (s.shown.size() == 2) s.engine.SetMode(kModeFlush);
        if (s.shown.size() == 3) {
            s.engine.Stop();
            windowsInCallback = s.windows;
        }
    };
    for (uint32_t n = 6; n <= 8; ++n) s.Feed(n);
    s.Cycle(3);
    EXPECT_EQ(s.flushes, 1);
    EXPECT_EQ(s.engine.Mode(), kModeNormal);
    s.Feed(9);
    s.Cycle(3);
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1, 2, 9}));
    EXPECT_EQ(windowsInCallback, 1);
    EXPECT_EQ(s.windows, 0);
    EXPECT_FALSE(s.engine.playing());
}

// A drawing that lets go of the last owner of its instance: the instance ends after the
// render step, not inside it, and the step queues no decode for the ending to wait for.
TEST(PlayEngine, ADrawingMayLetGoOfItsInstance) {
    std::shared_ptr<Stream> owned(new Stream(true));  // freed when it ends, not with the last weak_ptr
    const std::weak_ptr<Stream> watch = owned;
    owned->owner = owned;
    owned->Feed(1);
    ASSERT_EQ(owned->engine.Start(), kOk);
    bool endedInDrawing = false;
    owned->onShow = [&] {
        // Without a hold this closure goes with the stream.
        bool* ended = &endedInDrawing;
        const std::weak_ptr<Stream>* w = &watch;
        owned.reset();
        *ended = w->expired();
    };
    PlayEngine& engine = owned->engine;
    engine.DecodeStep();
    int queued = 0;
    owned->queued = &queued;
    engine.RenderStep();
    EXPECT_EQ(queued, 0);
    EXPECT_FALSE(endedInDrawing);
    EXPECT_TRUE(watch.expired()) << "the instance ends once the render step returns";
}

}  // namespace
}  // namespace qdplay

namespace qdplay {
namespace {

TEST(PlayEngine, FastTimerTicksEveryMillisecondUntilDetached) {
    Stream s(true);
    int ticks = 0;
    s.engine.AttachFastTimer([&] { ++ticks; });
    EXPECT_EQ(s.engine.periodMs(), 40u) << "the render record is not the fast ticks'";
    for (int i = 0; i < 6; ++i) {
        ++s.clock;
        s.timers.Tick();
    }
    EXPECT_EQ(ticks, 5);  // the first tick takes the record over
    s.WhileCycling([&] { s.engine.DetachFastTimer(); });  // returns once the ticks dropped it
    const int detached = ticks;
    for (int i = 0; i < 6; ++i) {
        ++s.clock;
        s.timers.Tick();
    }
    EXPECT_EQ(ticks, detached);
    // Play registers the render step again.
    s.Feed(1);
    ASSERT_EQ(s.engine.Start(), kOk);
    s.Cycle(3);
    EXPECT_EQ(s.shown, (std::vector<uint32_t>{1}));
    EXPECT_EQ(ticks, detached);
}

}  // namespace
}  // namespace qdplay
