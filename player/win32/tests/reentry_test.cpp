// Draw callbacks of a repaint that call into other instances under Wine, through the exports:
// a repaint holds its instance's drawing across the callback, while the timer thread, which
// draws every paced instance one after the other, may be waiting for that very drawing. The
// instances are paused once they show a picture, so that the timer draws them on and on. And a
// windowless capture whose requests a window, set meanwhile, serves until it is destroyed.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clip_frames.h"
#include "library.h"
#include "media.h"
#include "play_instance.h"
#include "qdplay/qdplay.h"
#include "sync_play.h"
#include "winrig.h"

namespace qdplay {
namespace {

using hisi_test::Bytes;

constexpr int kW = kClipWidth, kH = kClipHeight;

HWND MakeWindow(int left) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ReentryTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowW(L"ReentryTestWindow", L"reentry", WS_POPUP | WS_VISIBLE, left, 20, kW / 2, kH / 2, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The draw callback of an instance's windows: counts the calls and, once armed, runs what the
// test gives it once, from the first window's drawing on the repainting thread (any thread when
// none is given).
struct Drawer {
    std::atomic<int> draws{0};
    // Calls begun once stopped was set, on the thread that set it and on others.
    std::atomic<int> drawsAfterStop{0}, drawsAfterStopElsewhere{0};
    std::atomic<bool> stopped{false};
    std::atomic<DWORD> stopper{0};
    // The order of the last call on a thread other than home among all drawers' calls.
    DWORD home = 0;
    std::atomic<unsigned> lastElsewhere{0};
    static std::atomic<unsigned>& Order() {
        static std::atomic<unsigned> order{0};
        return order;
    }
    DWORD repainter = 0;
    std::function<void()> onRepaint;
    std::atomic<bool> armed{false}, ran{false};
    struct Window {
        Drawer* drawer;
        int index;
    } windows[3] = {{this, 0}, {this, 1}, {this, 2}};
    void Arm(std::function<void()> f, DWORD thread) {
        onRepaint = std::move(f);
        repainter = thread;
        armed = true;
    }
    static void __stdcall Draw(HDC, unsigned, unsigned, void* user) {
        const auto* window = static_cast<Window*>(user);
        Drawer* self = window->drawer;
        ++self->draws;
        if (GetCurrentThreadId() != self->home) self->lastElsewhere = ++Order();
        if (self->stopped) {
            if (GetCurrentThreadId() == self->stopper)
                ++self->drawsAfterStop;
            else
                ++self->drawsAfterStopElsewhere;
        }
        if (!self->armed || window->index != 0 || (self->repainter && GetCurrentThreadId() != self->repainter)) return;
        if (self->ran.exchange(true)) return;
        self->onRepaint();
    }
};

class ReentryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QDPlayInitPlayLib(), kOk);
        frames = ClipFrames();
        ASSERT_FALSE(frames.empty());
    }
    void TearDown() override {
        Clear();
        QDPlayDeinitPlayLib();
    }
    // A network-file instance (paced) with windows of its own and the drawer as the callback of
    // each, playing the clip and then paused on a picture.
    // left: where the first window goes, else beside the last one.
    unsigned Paused(Drawer* drawer, int type = 1, int windowCount = 1, int left = -1) {
        const unsigned h = QDPlayCreatePlayInstance(type);
        handles.push_back(h);
        for (int i = 0; i < windowCount; ++i) {
            HWND w = MakeWindow(i == 0 && left >= 0 ? left : 20 + (kW / 2 + 10) * int(windows.size()));
            windows.push_back(w);
            QDPlayInsertPlayWnd(h, w, 1, i);
            EXPECT_EQ(QDPlayRegisterDrawFun(h, &Drawer::Draw, &drawer->windows[i], i), kOk);
        }
        EXPECT_EQ(QDPlayStartPlay(h), kOk);
        for (const Bytes& f : frames)
            EXPECT_EQ(QDPlayInputNetFrame(h, const_cast<unsigned char*>(f.data()), int(f.size())), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return drawer->draws >= 2; }, 5000)) << "no picture shown";
        EXPECT_EQ(QDPlaySetPlayMode(h, kModePause), kOk);
        return h;
    }
    // A paused synchronised playback of two network-file members, each with a window of its own
    // and its drawer; the clock repaints both again and again.
    void PausedPlayback(Drawer* da, Drawer* db, unsigned* sync, unsigned members[2]) {
        *sync = QDPlayCreatePlayInstance(4);
        handles.push_back(*sync);
        Drawer* drawers[2] = {da, db};
        for (int i = 0; i < 2; ++i) {
            members[i] = QDPlayCreatePlayInstance(1);
            handles.push_back(members[i]);
            HWND w = MakeWindow(20 + (kW / 2 + 10) * int(windows.size()));
            windows.push_back(w);
            ASSERT_EQ(QDPlaySetPlayWnd(members[i], w, 0), kOk);
            ASSERT_EQ(QDPlayRegisterDrawFun(members[i], &Drawer::Draw, &drawers[i]->windows[0], 0), kOk);
            ASSERT_EQ(QDPlayAddSyncPlayInstance(*sync, members[i]), kOk);
        }
        ASSERT_EQ(QDPlayStartPlay(*sync), kOk);
        for (const Bytes& f : frames)
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(QDPlayInputNetFrame(members[i], const_cast<unsigned char*>(f.data()), int(f.size())), kOk);
        ASSERT_TRUE(rig::PumpUntil([&] { return da->draws >= 2 && db->draws >= 2; }, 5000)) << "nothing shown";
        ASSERT_EQ(QDPlaySetPlayMode(*sync, kModePause), kOk);
    }
    // Between the cases of a table: a window off the screen would draw nothing.
    void Clear() {
        for (unsigned h : handles) QDPlayDestroyPlayInstance(h);
        handles.clear();
        for (HWND w : windows) DestroyWindow(w);
        windows.clear();
    }
    void Forget(unsigned h) {
        for (unsigned& k : handles)
            if (k == h) k = 0;
    }
    // Whether the timer still draws: the bystander's drawings go on.
    static bool DrawsOn(Drawer& bystander) {
        const int seen = bystander.draws;
        return rig::PumpUntil([&] { return bystander.draws >= seen + 3; }, 5000);
    }
    std::vector<Bytes> frames;
    std::vector<unsigned> handles;
    std::vector<HWND> windows;
};

// Instance a's repaint calls back; its callback repaints b, whose callback stops or destroys a,
// or a's callback itself stops or destroys b. The repaint returns, the instance stopped or went
// by then, and the timer goes on drawing.
TEST_F(ReentryTest, ARepaintsDrawCallbackMayStopOrDestroyAnotherInstanceOrTheOuterOneFromANestedRepaint) {
    struct Case {
        const char* name;
        bool nested;   // b's repaint inside a's callback does it, on a
        bool destroy;  // else a stop
    };
    const Case cases[] = {
        {"a stopped from b's callback inside a's", true, false},
        {"a destroyed from b's callback inside a's", true, true},
        {"b stopped from a's callback", false, false},
        {"b destroyed from a's callback", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawer da, db, bystander;
        const unsigned a = Paused(&da), b = Paused(&db);
        Paused(&bystander);
        const unsigned target = c.nested ? a : b;
        std::atomic<int> result{-1};
        const auto act = [&] {
            result = c.destroy ? QDPlayDestroyPlayInstance(target) : QDPlayStopPlay(target);
        };
        if (c.nested) {
            da.Arm([&] { QDPlayRePaint(b); }, GetCurrentThreadId());
            db.Arm(act, GetCurrentThreadId());
        } else {
            da.Arm(act, GetCurrentThreadId());
        }
        QDPlayRePaint(a);
        EXPECT_EQ(result, kOk);
        if (c.destroy) {
            EXPECT_EQ(QDPlayGetListFrameNum(target), -1) << "the handle stayed";
            Forget(target);
        } else {
            EXPECT_EQ(QDPlayGetPlayWndCount(target), 0) << "not stopped";
        }
        EXPECT_TRUE(DrawsOn(bystander)) << "the timer stopped drawing";
        Clear();
    }
}

// Stops an instance outright on a thread of its own, and waits for that stop.
struct {
    std::atomic<unsigned> handle{0};
    std::atomic<int> result{-1};
    void Run() {
        std::thread other([this] { result = QDPlayStopPlay(handle); });
        other.join();
    }
} stopElsewhere;

// A repaint's draw callback stops another instance, which another thread stops outright before
// the repaint returns: the stop left for after the repaint finds it stopped already. Started
// again, the instance draws. The other thread's stop comes either once the callback's stop was
// left for later, or while that stop, having found the instance playing, is about to leave it.
TEST_F(ReentryTest, AnInstanceStoppedFromADrawCallbackAndMeanwhileElsewhereDrawsOnceStartedAgain) {
    for (const bool betweenCheckAndDeferral : {false, true}) {
        SCOPED_TRACE(betweenCheckAndDeferral ? "while deferring" : "once deferred");
        Drawer da, dx;
        // Live instances: neither stop waits for the timer thread.
        const unsigned a = Paused(&da, 2), x = Paused(&dx, 2);
        stopElsewhere.handle = x;
        stopElsewhere.result = -1;
        if (betweenCheckAndDeferral)
            CNetStreamPlay::beforeStopAfterRedrawing = [](CNetStreamPlay*) {
                CNetStreamPlay::beforeStopAfterRedrawing = nullptr;
                stopElsewhere.Run();
            };
        std::atomic<int> deferred{-1};
        da.Arm(
            [&] {
                deferred = QDPlayStopPlay(x);
                if (!betweenCheckAndDeferral) stopElsewhere.Run();
            },
            GetCurrentThreadId());
        QDPlayRePaint(a);
        CNetStreamPlay::beforeStopAfterRedrawing = nullptr;
        EXPECT_EQ(deferred, kOk);
        EXPECT_EQ(stopElsewhere.result, kOk);
        ASSERT_EQ(QDPlayGetPlayWndCount(x), 0) << "not stopped";
        QDPlayInsertPlayWnd(x, windows[1], 1, 0);
        ASSERT_EQ(QDPlayRegisterDrawFun(x, &Drawer::Draw, &dx.windows[0], 0), kOk);
        ASSERT_EQ(QDPlayStartPlay(x), kOk);
        const int before = dx.draws;
        for (const Bytes& f : frames)
            ASSERT_EQ(QDPlayInputNetFrame(x, const_cast<unsigned char*>(f.data()), int(f.size())), kOk);
        EXPECT_TRUE(rig::PumpUntil([&] { return dx.draws >= before + 2; }, 5000)) << "nothing drawn after the start";
        Clear();
    }
}

// A stop from a draw callback returns at once and takes effect later, but no draw callback of
// the stopped instance begins after it has returned: not for the drawing's other windows or for
// the other monitor of a window on two, not for a repaint or a play step before the stop is done.
TEST_F(ReentryTest, NoDrawCallbackBeginsOnceAStopFromADrawCallbackHasReturned) {
    enum From { kOwnRepaint, kOwnPlay, kOthersRepaint };
    struct Case {
        const char* name;
        From from;
        bool twoMonitors;  // one window, across the middle of a screen split into two monitors
    };
    const Case cases[] = {
        {"its own repaint, three windows", kOwnRepaint, false},
        {"its own play, three windows", kOwnPlay, false},
        {"another instance's repaint, which then repaints it", kOthersRepaint, false},
        {"its own repaint, a window on two monitors", kOwnRepaint, true},
        {"its own play, a window on two monitors", kOwnPlay, true},
    };
    const std::vector<Monitor> screen = Lib().monitors;
    const int middle = GetSystemMetrics(SM_CXSCREEN) / 2, bottom = GetSystemMetrics(SM_CYSCREEN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawer stopped, other;
        if (c.twoMonitors)
            Lib().monitors = {{GUID{}, RECT{0, 0, middle, bottom}}, {GUID{}, RECT{middle, 0, 2 * middle, bottom}}};
        const unsigned h = c.twoMonitors ? Paused(&stopped, 1, 1, middle - kW / 4) : Paused(&stopped, 1, 3);
        Lib().monitors = screen;
        const unsigned a = c.from == kOthersRepaint ? Paused(&other) : 0;
        std::atomic<int> result{-1};
        const auto stop = [&] {
            result = QDPlayStopPlay(h);
            stopped.stopper = GetCurrentThreadId();
            stopped.stopped = true;
        };
        switch (c.from) {
        case kOwnRepaint:
            stopped.Arm(stop, GetCurrentThreadId());
            QDPlayRePaint(h);
            break;
        case kOwnPlay:
            stopped.Arm(stop, 0);  // on the timer thread, at its next step
            break;
        case kOthersRepaint:
            other.Arm(
                [&] {
                    stop();
                    QDPlayRePaint(h);
                },
                GetCurrentThreadId());
            QDPlayRePaint(a);
            break;
        }
        EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetPlayWndCount(h) == 0; }, 5000)) << "not stopped";
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(stopped.drawsAfterStop, 0);
        // The timer may be drawing the instance as another one's callback stops it: that drawing
        // (one window's) is not waited for, which could wait for the repaint in turn.
        EXPECT_LE(stopped.drawsAfterStopElsewhere, c.from == kOthersRepaint ? 1 : 0);
        Clear();
    }
}

// A repaint's draw callback joins the repainted instance or another one to a synchronised
// playback. An instance that plays paced on its own would leave its timer, which waits for the
// timer thread: refused with its own code, and it plays on. Joins that do not wait go on.
TEST_F(ReentryTest, JoiningASynchronisedPlaybackFromARepaintsDrawCallbackIsRefusedOnlyWhereItWouldWait) {
    struct Case {
        const char* name;
        bool self;        // the repainted instance joins, else another one
        int type;         // of the one that joins
        bool playing;     // it plays
        int result;
    };
    const Case cases[] = {
        {"the repainted instance, paced", true, 1, true, kPossibleDeadlock},
        {"another instance, paced", false, 1, true, kPossibleDeadlock},
        {"the repainted live instance, decoding as frames come", true, 2, true, kOk},
        {"another instance that does not play", false, 1, false, kOk},
    };
    // Callers compare the refusal with the system's code and ask the system for its text.
    ASSERT_EQ(kPossibleDeadlock, HRESULT_FROM_WIN32(ERROR_POSSIBLE_DEADLOCK));
    wchar_t text[256] = {};
    EXPECT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(kPossibleDeadlock),
                             0, text, 256, nullptr),
              0u)
        << "the system has no text for the refusal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawer da, db, bystander;
        const unsigned a = Paused(&da, c.self ? c.type : 1);
        unsigned b = 0;
        if (c.self) {
            b = a;
        } else if (c.playing) {
            b = Paused(&db, c.type);
        } else {
            b = QDPlayCreatePlayInstance(c.type);
            handles.push_back(b);
        }
        Paused(&bystander);
        const unsigned sync = QDPlayCreatePlayInstance(4);
        handles.push_back(sync);
        std::atomic<int> result{-1};
        da.Arm([&] { result = QDPlayAddSyncPlayInstance(sync, b); }, GetCurrentThreadId());
        QDPlayRePaint(a);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(DrawsOn(bystander)) << "the timer stopped drawing";
        if (c.result != kOk && c.playing) {
            Drawer& joiner = c.self ? da : db;
            EXPECT_TRUE(DrawsOn(joiner)) << "the refused instance stopped drawing";
            EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, b), kOk) << "refused from the caller's thread";
        }
        Clear();
    }
}

// A member of a paused synchronised playback is repainted, while the playback's clock repaints
// every member again and again; the draw callback stops or destroys the playback or a member.
// The repaint returns, and the playback has stopped or gone by then.
TEST_F(ReentryTest, AMembersRepaintDrawCallbackMayStopOrDestroyItsSynchronisedPlaybackOrAMember) {
    enum Action { kStopPlayback, kDestroyPlayback, kDestroyRepainted, kDestroyOther };
    struct Case {
        const char* name;
        Action action;
    };
    const Case cases[] = {
        {"stopping the playback", kStopPlayback},
        {"destroying the playback", kDestroyPlayback},
        {"destroying the repainted member", kDestroyRepainted},
        {"destroying the other member", kDestroyOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawer da, db;
        unsigned sync = 0, members[2] = {};
        ASSERT_NO_FATAL_FAILURE(PausedPlayback(&da, &db, &sync, members));
        // The member the clock repaints last is repainted here. Once the clock has drawn the
        // other one after its last drawing of this one, its next step waits for this repaint:
        // only then does the callback act.
        const unsigned target = c.action == kStopPlayback || c.action == kDestroyPlayback ? sync
                                : c.action == kDestroyRepainted                          ? members[1]
                                                                                         : members[0];
        da.home = db.home = GetCurrentThreadId();
        std::atomic<int> result{-1};
        std::atomic<bool> clockWaits{false};
        db.Arm(
            [&] {
                clockWaits = rig::PumpUntil([&] { return da.lastElsewhere > db.lastElsewhere; }, 5000);
                result = c.action == kStopPlayback ? QDPlayStopPlay(target) : QDPlayDestroyPlayInstance(target);
            },
            GetCurrentThreadId());
        QDPlayRePaint(members[1]);
        EXPECT_TRUE(clockWaits) << "the clock did not come to wait for the repainted member";
        EXPECT_EQ(result, kOk);
        if (c.action != kStopPlayback) {
            EXPECT_EQ(QDPlayGetListFrameNum(target), -1) << "the handle stayed";
            Forget(target);
        }
        // A stopped playback's members forget their windows.
        for (unsigned m : members)
            EXPECT_TRUE(m == target || QDPlayGetPlayWndCount(m) == 0) << "the playback still runs";
        Clear();
    }
}

// A member of a paused synchronised playback is repainted while the clock waits for that repaint,
// and another thread stops the playback: it holds the playback while it waits for the clock. The
// draw callback then acts on the playback or a member. A stop, or a member's destruction, is left
// for after the repaint; a join, a start or a seek, which would wait, is refused with the
// possible-deadlock code and changes nothing. A seek is refused so from there on its own too: it
// would wait for the clock itself. The repaint returns, and so does the other thread's stop. The
// same from the clock's own repaint of the member, which that stop waits for. A stop there while
// the other thread seeks rather than stops ends the playback, and the seek fails.
TEST_F(ReentryTest, AMembersRepaintDrawCallbackWaitsNeitherForTheClockNorForAThreadWaitingForIt) {
    enum Action { kJoin, kStart, kSeek, kStopPlayback, kDestroyRepainted, kDestroyOther };
    struct Case {
        const char* name;
        Action action;
        bool stopElsewhere;  // another thread stops the playback first
        int result;
        bool onClock = false;  // from the clock's own repaint of the member, not the test's
        bool seekElsewhere = false;  // the other thread seeks rather than stops
    };
    const Case cases[] = {
        {"joining another instance", kJoin, true, kPossibleDeadlock},
        {"starting the playback", kStart, true, kPossibleDeadlock},
        {"seeking the playback", kSeek, true, kPossibleDeadlock},
        {"stopping the playback", kStopPlayback, true, kOk},
        {"destroying the repainted member", kDestroyRepainted, true, kOk},
        {"destroying the other member", kDestroyOther, true, kOk},
        {"seeking the playback, no other thread", kSeek, false, kPossibleDeadlock},
        {"joining another instance, on the clock", kJoin, true, kPossibleDeadlock, true},
        {"stopping the playback, on the clock", kStopPlayback, true, kOk, true},
        {"stopping the playback, on the clock, while another thread seeks", kStopPlayback, true, kOk, true, true},
    };
    static std::atomic<bool> halting{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawer da, db;
        unsigned sync = 0, members[2] = {};
        ASSERT_NO_FATAL_FAILURE(PausedPlayback(&da, &db, &sync, members));
        const unsigned joiner = QDPlayCreatePlayInstance(2);
        handles.push_back(joiner);
        da.home = db.home = GetCurrentThreadId();
        halting = false;
        SyncPlay::haltingForTests = [] { halting = true; };
        std::atomic<int> result{-1}, stoppedElsewhere{-1};
        std::atomic<bool> clockWaits{false}, stopWaits{false};
        std::thread other;
        db.Arm(
            [&] {
                // As in the test above: the clock's next step waits for this repaint.
                clockWaits = c.onClock || rig::PumpUntil([&] { return da.lastElsewhere > db.lastElsewhere; }, 5000);
                if (c.stopElsewhere) {
                    other = std::thread([&] {
                        stoppedElsewhere = c.seekElsewhere ? QDPlaySetCurPlayedTime(sync, 0) : QDPlayStopPlay(sync);
                    });
                    stopWaits = rig::PumpUntil([&] { return halting.load(); }, 5000);
                }
                switch (c.action) {
                case kJoin: result = QDPlayAddSyncPlayInstance(sync, joiner); break;
                case kStart: result = QDPlayStartPlay(sync); break;
                case kSeek: result = QDPlaySetCurPlayedTime(sync, 0); break;
                case kStopPlayback: result = QDPlayStopPlay(sync); break;
                case kDestroyRepainted: result = QDPlayDestroyPlayInstance(members[1]); break;
                case kDestroyOther: result = QDPlayDestroyPlayInstance(members[0]); break;
                }
            },
            c.onClock ? 0 : GetCurrentThreadId());
        if (c.onClock)
            EXPECT_TRUE(rig::PumpUntil([&] { return result != -1; }, 10000)) << "the callback did not return";
        else
            QDPlayRePaint(members[1]);
        if (other.joinable()) other.join();
        SyncPlay::haltingForTests = nullptr;
        EXPECT_TRUE(clockWaits) << "the clock did not come to wait for the repainted member";
        EXPECT_EQ(result, c.result);
        if (c.stopElsewhere) {
            EXPECT_TRUE(stopWaits) << "the other thread's stop did not halt the playback";
            EXPECT_EQ(stoppedElsewhere, c.seekElsewhere ? kFail : kOk);
        }
        if (c.action == kDestroyRepainted || c.action == kDestroyOther) {
            const unsigned target = members[c.action == kDestroyRepainted ? 1 : 0];
            EXPECT_EQ(QDPlayGetListFrameNum(target), -1) << "the handle stayed";
            Forget(target);
        }
        if (c.action == kJoin) {
            EXPECT_EQ(QDPlayAddSyncPlayInstance(sync, joiner), kOk) << "not left as it was";
        }
        // Stopped, the members forget their windows; the refused seek left the playback running.
        const bool running = !c.stopElsewhere;
        for (unsigned m : members) {
            if (QDPlayGetListFrameNum(m) == -1) continue;  // destroyed
            EXPECT_EQ(QDPlayGetPlayWndCount(m), running ? 1 : 0) << (running ? "stopped" : "the playback still runs");
        }
        Clear();
    }
}

// A member's draw callback on the clock stops the playback, and destroys that member while the
// test's thread starts the playback again and waits for that clock to leave. The new run goes on
// without the destroyed member, and the other one, whose stop followed the callback, plays in it.
TEST_F(ReentryTest, AMemberDestroyedOnTheClockWhileAStartWaitsForThatClockIsLeftOutOfTheNewRun) {
    Drawer da, db;
    unsigned sync = 0, members[2] = {};
    ASSERT_NO_FATAL_FAILURE(PausedPlayback(&da, &db, &sync, members));
    static std::atomic<bool> startWaits{false};
    startWaits = false;
    SyncPlay::waitingForClockForTests = [] { startWaits = true; };
    std::atomic<int> stopped{-1}, destroyed{-1};
    std::atomic<bool> waited{false};
    da.Arm(
        [&] {
            stopped = QDPlayStopPlay(sync);
            waited = rig::PumpUntil([&] { return startWaits.load(); }, 5000);
            destroyed = QDPlayDestroyPlayInstance(members[0]);
        },
        0);
    ASSERT_TRUE(rig::PumpUntil([&] { return stopped != -1; }, 5000)) << "the clock did not draw";
    EXPECT_EQ(QDPlayStartPlay(sync), kOk);
    SyncPlay::waitingForClockForTests = nullptr;
    EXPECT_TRUE(waited) << "the start did not wait for the clock";
    EXPECT_EQ(stopped, kOk);
    EXPECT_EQ(destroyed, kOk);
    EXPECT_EQ(QDPlayGetListFrameNum(members[0]), -1) << "the handle stayed";
    Forget(members[0]);
    // The stop made the member forget its window.
    ASSERT_EQ(QDPlaySetPlayWnd(members[1], windows[1], 0), kOk);
    ASSERT_EQ(QDPlayRegisterDrawFun(members[1], &Drawer::Draw, &db.windows[0], 0), kOk);
    const int before = db.draws;
    for (const Bytes& f : frames)
        ASSERT_EQ(QDPlayInputNetFrame(members[1], const_cast<unsigned char*>(f.data()), int(f.size())), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return db.draws >= before + 2; }, 5000)) << "the new run does not play";
    Clear();
}

// A member's draw callback on the clock stops the playback and stays until a start of that
// playback from another instance's repaint callback has returned: that start would wait for the
// clock, which may go on to wait for the repaint. It is refused with the possible-deadlock code,
// and the playback starts once the clock has left.
TEST_F(ReentryTest, AStartFromARepaintWhileTheClockThatHaltedItselfIsInItsCallbackIsRefused) {
    Drawer da, db, dc;
    unsigned sync = 0, members[2] = {};
    ASSERT_NO_FATAL_FAILURE(PausedPlayback(&da, &db, &sync, members));
    const unsigned other = Paused(&dc);
    std::atomic<int> stopped{-1}, started{-1};
    std::atomic<bool> clockLeft{false};
    da.Arm(
        [&] {
            stopped = QDPlayStopPlay(sync);
            rig::PumpUntil([&] { return started != -1; }, 5000);
            clockLeft = true;
        },
        0);
    ASSERT_TRUE(rig::PumpUntil([&] { return stopped != -1; }, 5000)) << "the clock did not draw";
    dc.Arm([&] { started = QDPlayStartPlay(sync); }, GetCurrentThreadId());
    QDPlayRePaint(other);
    EXPECT_EQ(started, kPossibleDeadlock);
    EXPECT_EQ(stopped, kOk);
    ASSERT_TRUE(rig::PumpUntil([&] { return clockLeft.load(); }, 5000));
    EXPECT_EQ(QDPlayStartPlay(sync), kOk);
    Clear();
}

// A flush of a paced instance asked from its own repaint's draw callback: the flush is made by
// the timer thread's next drawing of that instance, which waits for the repaint. The call returns
// at once, the flush follows the repaint, and the instance stays paused. A mode set in the same
// callback applies after the flush, which still comes.
TEST_F(ReentryTest, AFlushFromARepaintsDrawCallbackFollowsTheRepaint) {
    for (const int then : {kModePause, kModeNormal}) {
        SCOPED_TRACE(then == kModePause ? "flush" : "flush, then normal");
        Drawer da, bystander;
        const unsigned a = Paused(&da);
        Paused(&bystander);
        ASSERT_GT(QDPlayGetListFrameNum(a), 0) << "nothing to flush";
        std::atomic<int> result{-1}, thenResult{-1};
        da.Arm(
            [&] {
                result = QDPlaySetPlayMode(a, kModeFlush);
                thenResult = then == kModePause ? kOk : QDPlaySetPlayMode(a, then);
            },
            GetCurrentThreadId());
        QDPlayRePaint(a);
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(thenResult, kOk);
        // The flush is made once the mode is the one after it.
        EXPECT_TRUE(rig::PumpUntil([&] { return QDPlayGetPlayMode(a) == then; }, 5000)) << "not flushed";
        EXPECT_EQ(QDPlayGetListFrameNum(a), 0);
        EXPECT_TRUE(DrawsOn(bystander)) << "the timer stopped drawing";
        Clear();  // before the drawers go
    }
}

// A windowless capture waits for a picture when a window is set and then destroyed before it
// showed one: the play draws into the dead window and the request is served from it. The
// request still ends, with a picture or failed, and the instance stops.
TEST_F(ReentryTest, AWindowlessCaptureEndsThoughTheWindowSetMeanwhileIsDestroyedBeforeAPicture) {
    struct Captures {
        std::mutex m;
        std::vector<int> results;
        static void __stdcall Done(int ok, const char*, void* user) {
            auto* self = static_cast<Captures*>(user);
            std::lock_guard<std::mutex> lock(self->m);
            self->results.push_back(ok);
        }
        size_t count() {
            std::lock_guard<std::mutex> lock(m);
            return results.size();
        }
    } captures;
    const unsigned h = QDPlayCreatePlayInstance(1);
    handles.push_back(h);
    const auto instance = std::dynamic_pointer_cast<CNetStreamPlay>(FindInstance(h));
    ASSERT_TRUE(instance);
    ASSERT_EQ(QDPlayRegisterBmpCapCallbackFun(h, &Captures::Done, &captures), kOk);
    ASSERT_EQ(QDPlayStartPlay(h), kOk);
    ASSERT_EQ(QDPlayCapturePicture(h, "reentry_capture.bmp"), kOk);
    HWND w = MakeWindow(20);
    ASSERT_EQ(QDPlaySetPlayWnd(h, w, 0), kOk);
    DestroyWindow(w);
    for (const Bytes& f : frames)
        ASSERT_EQ(QDPlayInputNetFrame(h, const_cast<unsigned char*>(f.data()), int(f.size())), kOk);
    EXPECT_TRUE(rig::PumpUntil([&] { return captures.count() == 1; }, 5000)) << "the request waits for ever";
    EXPECT_EQ(QDPlayStopPlay(h), kOk);
    EXPECT_FALSE(instance->CaptureWorkerRunning());
}

}  // namespace
}  // namespace qdplay
