/*
 * Checks on real Win32 windows whether a video child window counts as unseen, and how long a watch
 * may reuse what it found. The fixture builds a wall with a video child, and Over stacks further
 * windows on it; messages are pumped after such changes so that the window state has settled
 * before a question is asked. Cloaking and frame bounds come from replaceable hooks, which
 * TearDown removes. Watches get their time as an argument, so no test has to sleep. A replaced
 * operator new lets the last test make allocations fail.
 */
#include "vistrel/window_seen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "winrig.h"

// Allocations fail while this is set.
static std::atomic<bool> g_failNew{false};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // they pair with each other
// Replaces the allocator of the whole program, so the flag hits every plain new on any thread
// while it is set. Size 0 asks for 1 byte because malloc(0) may return null, which would be taken
// for a failure.
void* operator new(size_t size) {
    void* p = g_failNew ? nullptr : std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vistrel {
namespace {

HWND cloaked = nullptr;  // what the compositor keeps off the screen
// The null check keeps a null handle from matching while no window is marked.
bool Cloaked(HWND w) { return w && w == cloaked; }
HWND bordered = nullptr;  // a window whose frame is 7 pixels inside its rectangle
// Returns false for windows other than the marked one, so only that one gets a frame smaller than
// its rectangle.
bool Frame(HWND w, RECT* r) {
    if (!w || w != bordered || !GetWindowRect(w, r)) return false;
    InflateRect(r, -7, -7);
    return true;
}

// A top-level window with a child that shows video, and windows put over it.
class WindowSeen : public ::testing::Test {
public:  // the cases' lambdas use them
    // The video's place is relative to the wall's client area. The table test calls SetUp and
    // TearDown itself too, so both must work repeatedly within one test.
    void SetUp() override {
        top_ = CreateWindowExW(0, L"STATIC", L"wall", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 320, 240, nullptr,
                               nullptr, nullptr, nullptr);
        video_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 176, 144, top_, nullptr, nullptr,
                                 nullptr);
        ASSERT_TRUE(top_ && video_);
        rig::Pump();
    }
    // The hooks go before the windows, so none of them can answer for a destroyed handle.
    // Destroying top_ destroys its child video_ as well. others_ keeps its dead handles; whoever
    // goes on with the same fixture must clear it.
    void TearDown() override {
        SetWindowCloakedForTests(nullptr);
        SetWindowFrameForTests(nullptr);
        cloaked = bordered = nullptr;
        for (HWND w : others_) DestroyWindow(w);
        DestroyWindow(top_);
        rig::Pump();
    }
    // A top-level window above the wall, shown as asked.
    HWND Over(int x, int y, int w, int h, int show, DWORD exStyle = 0) {
        // Created without WS_VISIBLE, so that show alone decides how it first appears.
        // SetWindowPos then raises it above the wall without activating it, since showing a window
        // without activation need not bring it to the top.
        HWND over = CreateWindowExW(exStyle, L"STATIC", L"over", WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                                    nullptr, nullptr);
        others_.push_back(over);
        ShowWindow(over, show);
        SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        rig::Pump();
        return over;
    }

    HWND top_ = nullptr, video_ = nullptr;
    std::vector<HWND> others_;
};

TEST_F(WindowSeen, AnswersWhetherAnybodySeesTheClientArea) {
    struct Case {
        const char* name;
        std::function<void(WindowSeen&)> make;
        bool unseen;
    };
    const Case cases[] = {
        {"shown", [](WindowSeen&) {}, false},
        {"hidden", [](WindowSeen& t) { ShowWindow(t.video_, SW_HIDE); }, true},
        {"on a hidden parent", [](WindowSeen& t) { ShowWindow(t.top_, SW_HIDE); }, true},
        {"in a minimised window", [](WindowSeen& t) { ShowWindow(t.top_, SW_MINIMIZE); }, true},
        {"covered by a maximised window", [](WindowSeen& t) { t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED); }, true},
        {"covered by a window just over the video",
         [](WindowSeen& t) {
             // Over makes top-level windows, which are placed in screen coordinates, as
             // GetWindowRect returns them. The cover matches the video's rectangle exactly, so
             // touching edges count as covered.
             RECT r;
             GetWindowRect(t.video_, &r);
             t.Over(r.left, r.top, r.right - r.left, r.bottom - r.top, SW_SHOWNOACTIVATE);
         },
         true},
        {"partly covered", [](WindowSeen& t) { t.Over(0, 0, 120, 120, SW_SHOWNOACTIVATE); }, false},
        {"covered by a maximised window under windows that hold part of it",
         [](WindowSeen& t) {
             t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);
             // These two end up above the maximised window and hold only part of the video, so the
             // search must go on below them to find the full cover.
             t.Over(0, 0, 120, 120, SW_SHOWNOACTIVATE);
             t.Over(0, 0, 90, 90, SW_SHOWNOACTIVATE);
         },
         true},
        {"under a maximised layered window",
         [](WindowSeen& t) { t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED, WS_EX_LAYERED); }, false},
        {"under a maximised window that is cloaked",
         [](WindowSeen& t) {
             SetWindowCloakedForTests(Cloaked);
             // Over returns only after the window is shown, so it is marked as cloaked afterwards,
             // still before the question is asked.
             cloaked = t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);
         },
         false},
        {"under a maximised window with a region",
         [](WindowSeen& t) {
             HWND over = t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);
             RECT r;
             GetWindowRect(over, &r);
             // The region spans the whole window and cuts nothing off, yet the video must count as
             // seen: having a region at all rules a window out as a cover. The system owns the
             // region after a successful call, so it isn't deleted here.
             SetWindowRgn(over, CreateRectRgn(0, 0, r.right - r.left, r.bottom - r.top), TRUE);
         },
         false},
        {"under a window whose frame leaves the video's edge free",
         [](WindowSeen& t) {
             SetWindowFrameForTests(Frame);
             RECT r;
             GetWindowRect(t.video_, &r);
             // The window reaches 4 pixels past the video on each side, but its frame lies 7
             // inside: 4 - 7 = -3 leaves a strip of 3 pixels free.
             bordered = t.Over(r.left - 4, r.top - 4, r.right - r.left + 8, r.bottom - r.top + 8, SW_SHOWNOACTIVATE);
         },
         false},
        {"under a window whose frame holds the video",
         [](WindowSeen& t) {
             SetWindowFrameForTests(Frame);
             RECT r;
             GetWindowRect(t.video_, &r);
             // Here 8 - 7 = 1, so the frame reaches 1 pixel past the video on each side and covers
             // it.
             bordered = t.Over(r.left - 8, r.top - 8, r.right - r.left + 16, r.bottom - r.top + 16, SW_SHOWNOACTIVATE);
         },
         true},
        {"a maximised window that is hidden again",
         [](WindowSeen& t) { ShowWindow(t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED), SW_HIDE); }, false},
        {"a maximised window below the wall",
         [](WindowSeen& t) {
             t.Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);
             // Over has just put the maximised window on top, so the wall must be raised again to
             // lie above it.
             SetWindowPos(t.top_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
         },
         false},
    };
    for (const Case& c : cases) {
        c.make(*this);
        rig::Pump();
        EXPECT_EQ(WindowUnseen(video_), c.unseen) << c.name;
        TearDown();  // each case on fresh windows
        // Without this the next TearDown would destroy handles that are dead or already reused by
        // other windows.
        others_.clear();
        SetUp();
    }
    EXPECT_FALSE(WindowUnseen(nullptr)) << "no window";
}

TEST_F(WindowSeen, WatchAsksASeenWindowAgainAfterItsTimeAndAnUnseenOneAtOnce) {
    UnseenWatch watch(100);
    const DWORD t0 = 5000;
    EXPECT_FALSE(watch.Unseen(video_, t0));
    HWND cover = Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);
    // The cover is already up, but the answer from t0 holds for less than 100 ms.
    EXPECT_FALSE(watch.Unseen(video_, t0 + 99)) << "the answer of 99 ms ago";
    EXPECT_TRUE(watch.Unseen(video_, t0 + 100)) << "asked again";
    ShowWindow(cover, SW_HIDE);
    rig::Pump();
    // Only 1 ms has passed since the last question, so a kept unseen answer would still say true.
    EXPECT_FALSE(watch.Unseen(video_, t0 + 101)) << "an unseen window is asked every time";
    ShowWindow(cover, SW_SHOWMAXIMIZED);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rig::Pump();
    HWND other =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top_, nullptr, nullptr, nullptr);
    // The seen answer for video_ is 1 ms old at this point; it must not be given for another
    // window.
    EXPECT_TRUE(watch.Unseen(other, t0 + 102)) << "another window is asked at once";
    // The tick wraps 16 ms later: wrapped + 50 is 34 and wrapped + 100 is 84. Unsigned subtraction
    // still gives 50 and 100, whereas comparing the ticks directly would go wrong.
    const DWORD wrapped = 0xFFFFFFF0u;
    UnseenWatch late(100);
    ShowWindow(cover, SW_HIDE);
    rig::Pump();
    EXPECT_FALSE(late.Unseen(video_, wrapped));
    ShowWindow(cover, SW_SHOWMAXIMIZED);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rig::Pump();
    EXPECT_FALSE(late.Unseen(video_, wrapped + 50)) << "across the tick's wrap: 50 ms later";
    EXPECT_TRUE(late.Unseen(video_, wrapped + 100)) << "across the tick's wrap: 100 ms later";
}

// Watches share one listing of the top-level windows for half a watch's time (the places and
// styles are asked afresh); a window whose top-level window is not in the listing lists again.
TEST_F(WindowSeen, WatchesShareOneListingOfTheWindowsForHalfTheirTime) {
    const DWORD t0 = 20000;
    Over(0, 0, 20, 20, SW_SHOWNOACTIVATE);  // a small window right above the wall, covering nothing
    // Each question uses a new watch, which has no earlier answer of its own, so only the shared
    // listing can carry anything over.
    EXPECT_FALSE(UnseenWatch(100).Unseen(video_, t0));
    HWND cover = Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);  // above that one: the wall's place holds
    EXPECT_FALSE(UnseenWatch(100).Unseen(video_, t0 + 49)) << "the listing of 49 ms ago, without the cover";
    // The listing is renewed here, so the questions from t0 + 51 to t0 + 54 come well within its
    // 50 ms. A new listing there can't be due to its age.
    EXPECT_TRUE(UnseenWatch(100).Unseen(video_, t0 + 50)) << "listed again";
    SetWindowPos(top_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rig::Pump();
    EXPECT_FALSE(UnseenWatch(100).Unseen(video_, t0 + 51)) << "the wall raised over the cover: listed again";
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rig::Pump();
    EXPECT_TRUE(UnseenWatch(100).Unseen(video_, t0 + 52)) << "the cover raised over the wall: listed again";
    ShowWindow(cover, SW_HIDE);
    rig::Pump();
    EXPECT_FALSE(UnseenWatch(100).Unseen(video_, t0 + 53)) << "the cover's style is asked afresh";
    // A wall made after the listing, under the cover shown again.
    HWND wall = CreateWindowExW(0, L"STATIC", L"second wall", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
    // Handed to others_ so that TearDown destroys it, along with its video child.
    others_.push_back(wall);
    HWND video = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 176, 144, wall, nullptr, nullptr,
                                 nullptr);
    ShowWindow(cover, SW_SHOWMAXIMIZED);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    rig::Pump();
    EXPECT_TRUE(UnseenWatch(100).Unseen(video, t0 + 54)) << "its top-level window was not in the listing";
}

// Out of memory while the windows above are listed: the failure stays inside the listing,
// which the system calls back (no exception may cross its frames), and the window counts as
// seen.
TEST_F(WindowSeen, OutOfMemoryWhileListingWindowsAnswersSeen) {
    // With memory available this cover would make the answer true, so false can only come from the
    // failure.
    Over(0, 0, 100, 100, SW_SHOWMAXIMIZED);
    g_failNew = true;
    const bool unseen = WindowUnseen(video_);
    // The late time puts any listing left by the tests above out of date, so the watch has to list
    // again and meets the failing allocation.
    const bool watched = UnseenWatch(100).Unseen(video_, 90000);  // the shared listing too
    // Cleared before the checks, because gtest allocates when it reports a failure and would throw
    // as well.
    g_failNew = false;
    EXPECT_FALSE(unseen);
    EXPECT_FALSE(watched);
}

}  // namespace
}  // namespace vistrel
