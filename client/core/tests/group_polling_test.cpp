// Group polling under Wine: the threads post to a message-only frame window;
// a clock the test advances stands in for the tick count, so no real time passes.
#include "group_polling.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "model_fixture.h"
#include "model_queries.h"
#include "winrig.h"

namespace {

// A clock the test advances: the polling thread's waits block until the test moves
// the time to their end (or the form is stopped), so no real time has to pass.
std::atomic<DWORD> g_virtualNow{0};
std::atomic<DWORD> g_waitingUntil{0};  // end of the thread's current wait, 0 when none
DWORD VirtualNow() { return g_virtualNow.load(); }
bool VirtualWait(HANDLE stop, DWORD ms) {
    const DWORD until = g_virtualNow.load() + ms;
    g_waitingUntil = until;
    bool stopped = false;
    while (!stopped && g_virtualNow.load() < until) stopped = WaitForSingleObject(stop, 1) == WAIT_OBJECT_0;
    g_waitingUntil = 0;
    return stopped;
}
const PollClock kVirtualClock{VirtualNow, VirtualWait};

// Pumps until cond() holds, checking every millisecond (the thread's steps are short).
bool PumpBriefly(const std::function<bool()>& cond) {
    for (int i = 0; i < 5000; ++i) {
        rig::Pump();
        if (cond()) return true;
        Sleep(1);
    }
    return cond();
}

// Once the one polling thread waits, moves the time to the end of its wait, pumps what
// it posted so far, and waits until it waits again or ended. False when it never waits.
bool Step() {
    if (!PumpBriefly([] { return g_waitingUntil.load() != 0 || RunningPollThreads() == 0; }))
        return false;
    const DWORD until = g_waitingUntil.load();
    if (!until) return false;
    g_virtualNow = until;
    const bool moved = PumpBriefly([&] {
        const DWORD w = g_waitingUntil.load();
        return (w != 0 && w != until) || RunningPollThreads() == 0;
    });
    rig::Pump();  // what it posted before it waited again
    return moved;
}

struct Shown {
    UINT message;
    int id;
    DWORD at;  // virtual time of receipt
};

// The main frame's part: a message sink that notes when each show arrived.
class FrameWindow {
public:
    FrameWindow() {
        sink_.onMessage = [this](const rig::MessageSink::Message& m) {
            if (m.msg == WM_POLL_GROUP_SHOW || m.msg == WM_POLL_PAGE_SHOW)
                shown.push_back({m.msg, int(m.wParam), g_virtualNow.load()});
        };
    }

private:
    rig::MessageSink sink_;

public:
    HWND hwnd = sink_.hwnd();
    std::vector<Shown> shown;
};

// A wall that records what the show handlers do.
class FakeWall : public IPollWall {
public:
    void SetSplitCount(int count) override { calls.push_back("split " + std::to_string(count)); }
    void HideAllWindows() override { calls.push_back("hide"); }
    RECT GetLayoutRect(int index) override { return RECT{index * 10, 0, index * 10 + 10, 10}; }
    void PlaceWindow(int index, const RECT& rect) override {
        calls.push_back("place " + std::to_string(index) + " at " + std::to_string(rect.left / 10));
    }
    std::vector<std::string> calls;
};

class GroupPolling : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetPollHost(frame_.hwnd, &groupPoll_, &wallGroup_);
        g_virtualNow = 0;
        SetPollClock(&kVirtualClock);
    }
    void TearDown() override {
        groupPoll_ = 0;
        wallGroup_ = 0;
        StopPollThreads();
        SetPollClock(nullptr);
        SetPollHost(nullptr, nullptr, nullptr);
        ModelTest::TearDown();
    }
    void AddGroup(int id, int delay) {
        ASSERT_TRUE(ExecuteSql(L"INSERT INTO GroupPollDirMng (ID, GroupDirName, DelayTime, UserName) VALUES (?, ?, ?, ?)",
                               {id, L"g", delay, L"admin"}));
    }
    // A row of the group, its model entry, and a channel of device 1 (logged in,
    // 8 channels) that plays in wall window wallIndex, or does not play (-1).
    void AddRow(int entryId, int groupId, int channelId, int wallIndex) {
        ASSERT_TRUE(ExecuteSql(
            L"INSERT INTO GroupPollChnMng (ID, ChannelName, GroupDirID, ChannelID, DevID) VALUES (?, ?, ?, ?, ?)",
            {entryId, L"c", groupId, channelId, 1}));
        if (!FindServerInfo(1)) AddDevice(1, 8, 8);
        _CHANNEL_INFO__* c = FindChannelInfo(channelId);
        if (!c) c = AddChannel(channelId, 1, channelId % 8);
        c->WallIndex = static_cast<signed char>(wallIndex);
        c->LiveHandle = wallIndex >= 0 ? 1000 + channelId : -1;
        AddEntry(entryId, groupId, channelId, 1);
    }
    std::vector<int> Ids(UINT message) const {
        std::vector<int> ids;
        for (const auto& s : frame_.shown)
            if (s.message == message) ids.push_back(s.id);
        return ids;
    }
    // Moves the clock one wait at a time until n posts arrived (or the thread ended).
    bool WaitShown(size_t n) {
        rig::Pump();
        while (frame_.shown.size() < n)
            if (!Step()) return rig::PumpUntil([&] { return frame_.shown.size() >= n; }, 1000);
        return true;
    }
    // Moves the clock until the thread ended.
    bool WaitNoThread() {
        while (RunningPollThreads() != 0)
            if (!Step()) return rig::PumpUntil([] { return RunningPollThreads() == 0; }, 1000);
        return true;
    }

    FrameWindow frame_;
    int groupPoll_ = 0;
    int wallGroup_ = 0;
};

}  // namespace

TEST_F(GroupPolling, GroupsComeInTurnAtTheirDwellTimes) {
    AddGroup(2, 5);
    AddGroup(5, 10);
    AddGroup(7, 5);  // no playing channel of a logged-in device: passed over
    AddGroup(9, 5);
    AddRow(1, 2, 1, 0);
    AddRow(2, 5, 2, 1);
    AddRow(3, 9, 3, 2);
    groupPoll_ = 1;
    StartGroupPollThread();
    ASSERT_TRUE(WaitShown(4));
    groupPoll_ = 0;
    ASSERT_TRUE(WaitNoThread());
    ASSERT_GE(frame_.shown.size(), 4u);
    const std::vector<int> groups = Ids(WM_POLL_GROUP_SHOW);
    EXPECT_EQ(std::vector<int>(groups.begin(), groups.begin() + 4), std::vector<int>({2, 5, 9, 2}));
    // Each at the first check past the dwell time of the one before (virtual ms).
    const DWORD want[] = {0, 5200, 15400, 20600};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(double(frame_.shown[i].at), double(want[i]), 400.0) << i;
}

TEST_F(GroupPolling, StopEndsTheThreadWithinACheck) {
    AddGroup(3, 30);
    AddRow(1, 3, 1, 0);
    groupPoll_ = 1;
    StartGroupPollThread();
    ASSERT_TRUE(WaitShown(1));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Step());
    groupPoll_ = 0;
    EXPECT_EQ(RunningPollThreads(), 1) << "the thread waits for its next check";
    const DWORD t0 = VirtualNow();
    ASSERT_TRUE(WaitNoThread());
    EXPECT_EQ(VirtualNow() - t0, 200u) << "seen at the next 200 ms check";

    // Page polling: 100 ms checks.
    wallGroup_ = 3;
    StartGroupPageThread(3);
    ASSERT_TRUE(WaitShown(2));
    ASSERT_TRUE(Step());
    const DWORD t1 = VirtualNow();
    wallGroup_ = 0;
    ASSERT_TRUE(WaitNoThread());
    EXPECT_EQ(VirtualNow() - t1, 100u);
}

TEST_F(GroupPolling, OneThreadPerFormWhateverTheSwitching) {
    AddGroup(3, 30);
    AddGroup(4, 30);
    AddRow(1, 3, 1, 0);
    AddRow(2, 4, 2, 1);
    // Off and on again before the thread's next check, then started again.
    groupPoll_ = 1;
    StartGroupPollThread();
    groupPoll_ = 0;
    groupPoll_ = 1;
    StartGroupPollThread();
    StartGroupPollThread();
    EXPECT_EQ(RunningPollThreads(), 1);
    // Page polling: one group shown, stopped and another shown at once.
    wallGroup_ = 3;
    StartGroupPageThread(3);
    wallGroup_ = 0;
    wallGroup_ = 4;
    StartGroupPageThread(4);
    EXPECT_EQ(RunningPollThreads(), 2);
    // Both threads show their first entry and wait; none more is started meanwhile.
    ASSERT_TRUE(rig::PumpUntil([&] {
        const std::vector<int> pages = Ids(WM_POLL_PAGE_SHOW);
        return !pages.empty() && pages.back() == 2 && !Ids(WM_POLL_GROUP_SHOW).empty();
    }));
    EXPECT_EQ(RunningPollThreads(), 2);
    // Only group 4's entry was shown after the switch.
    rig::Pump();
    std::vector<int> pages = Ids(WM_POLL_PAGE_SHOW);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), 2);
    StopPollThreads();
    EXPECT_EQ(RunningPollThreads(), 0);
}

TEST_F(GroupPolling, PageEntriesCycleOverPlayingChannels) {
    AddGroup(6, 5);
    AddRow(7, 6, 1, 0);
    AddRow(8, 6, 2, -1);
    AddRow(9, 6, 3, 2);
    wallGroup_ = 6;
    StartGroupPageThread(6);
    ASSERT_TRUE(WaitShown(3));
    wallGroup_ = 0;
    ASSERT_TRUE(WaitNoThread());
    std::vector<int> pages = Ids(WM_POLL_PAGE_SHOW);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(std::vector<int>(pages.begin(), pages.begin() + 3), std::vector<int>({7, 9, 7}));
    EXPECT_NEAR(double(frame_.shown[1].at), 5100.0, 300.0);

    _GROUP_CHN_INFO_* next = GetNextGroupChannel(6, 9);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->EntryID, 7);
    EXPECT_EQ(GetNextGroupChannel(6, -1)->EntryID, 7);
    EXPECT_FALSE(GetNextGroupChannel(42, -1));
}

TEST_F(GroupPolling, NothingToShowPostsNothingAndOddDwellsUseTheSmallest) {
    // A group without a playing channel: nothing is posted, the thread keeps
    // asking at the smallest dwell and still stops at once.
    AddGroup(6, 5);
    AddRow(8, 6, 2, -1);
    wallGroup_ = 6;
    StartGroupPageThread(6);
    while (VirtualNow() <= 12000) ASSERT_TRUE(Step());
    EXPECT_TRUE(frame_.shown.empty());
    wallGroup_ = 0;
    ASSERT_TRUE(WaitNoThread());

    // Dwell 0 and a negative one: the smallest dwell of the editor (5 s).
    for (int delay : {0, -4}) {
        frame_.shown.clear();
        ExecuteSql(L"DELETE FROM GroupPollDirMng");
        ExecuteSql(L"DELETE FROM GroupPollChnMng");
        RemoveAllModelRecords();
        AddGroup(2, delay);
        AddRow(1, 2, 1, 0);
        g_virtualNow = 0;
        groupPoll_ = 1;
        StartGroupPollThread();
        ASSERT_TRUE(WaitShown(2)) << delay;
        groupPoll_ = 0;
        ASSERT_TRUE(WaitNoThread());
        EXPECT_NEAR(double(frame_.shown[1].at), 5200.0, 400.0) << delay;
    }
}

// A read that fails on a polling thread is shown on the user-interface thread, so
// the thread never waits for a window while that thread waits for it to end.
TEST_F(GroupPolling, DatabaseErrorsOfTheThreadsAreShownOnTheUserInterfaceThread) {
    AddGroup(3, 30);
    AddRow(1, 3, 1, 0);
    ASSERT_TRUE(ExecuteSql(L"DROP TABLE GroupPollDirMng"));
    std::mutex mu;
    std::vector<DWORD> threads;
    SetDbErrorSink([&](const CString&) {
        std::lock_guard<std::mutex> lock(mu);
        threads.push_back(GetCurrentThreadId());
    });
    const struct {
        const char* form;
        std::function<void()> start;
    } forms[] = {
        {"group",
         [&] {
             groupPoll_ = 1;
             StartGroupPollThread();
         }},
        {"page",
         [&] {
             wallGroup_ = 3;
             StartGroupPageThread(3);
         }},
    };
    for (const auto& f : forms) {
        {
            std::lock_guard<std::mutex> lock(mu);
            threads.clear();
        }
        f.start();
        ASSERT_TRUE(Step()) << f.form;  // its reads are done and it waits for its next check
        StopPollThreads();
        EXPECT_EQ(RunningPollThreads(), 0) << f.form;
        ASSERT_TRUE(rig::PumpUntil([&] {
            std::lock_guard<std::mutex> lock(mu);
            return !threads.empty();
        })) << f.form;
        std::lock_guard<std::mutex> lock(mu);
        for (DWORD t : threads) EXPECT_EQ(t, GetCurrentThreadId()) << f.form;
        groupPoll_ = 0;
        wallGroup_ = 0;
    }
}

TEST_F(GroupPolling, ShowHandlersArrangeThePlayingWindows) {
    // 5 rows of which the channels of rows 1, 3 and 4 play (in windows 12, 5, 40).
    AddGroup(4, 10);
    AddRow(1, 4, 1, 12);
    AddRow(2, 4, 2, -1);
    AddRow(3, 4, 3, 5);
    AddRow(4, 4, 4, 40);
    AddRow(5, 4, 5, -1);
    AddRow(6, 9, 6, 7);  // another group's row
    FakeWall wall;
    groupPoll_ = 1;
    wallGroup_ = 4;
    ShowPollGroup(&wall, 4);
    EXPECT_EQ(wall.calls, std::vector<std::string>({"split 6", "hide", "place 12 at 0", "place 5 at 1", "place 40 at 2"}));

    wall.calls.clear();
    ShowPollPageEntry(&wall, 3);
    EXPECT_EQ(wall.calls, std::vector<std::string>({"hide", "place 5 at 0"}));
    // An entry removed after it was posted, and one whose channel does not play.
    wall.calls.clear();
    RemoveGroupChannel(3);
    ShowPollPageEntry(&wall, 3);
    EXPECT_TRUE(wall.calls.empty());
    ShowPollPageEntry(&wall, 2);
    EXPECT_EQ(wall.calls, std::vector<std::string>({"hide"}));
}

// A show posted before polling went off (or before another group took the wall)
// arrives late: the wall stays as turning polling off laid it out.
TEST_F(GroupPolling, ALateShowAfterPollingWentOffLeavesTheWall) {
    AddGroup(4, 10);
    AddRow(1, 4, 1, 12);
    AddRow(2, 4, 2, 5);
    AddGroup(9, 10);
    AddRow(3, 9, 3, 7);
    const struct {
        const char* when;
        int groupPoll, wallGroup;
        bool page;
        int id;
    } cases[] = {
        {"group polling off", 0, 0, false, 4},
        {"page polling off", 0, 0, true, 2},
        {"another group on the wall", 0, 9, true, 2},
    };
    for (const auto& c : cases) {
        groupPoll_ = c.groupPoll;
        wallGroup_ = c.wallGroup;
        FakeWall wall;
        if (c.page)
            ShowPollPageEntry(&wall, c.id);
        else
            ShowPollGroup(&wall, c.id);
        EXPECT_TRUE(wall.calls.empty()) << c.when << ": " << (wall.calls.empty() ? "" : wall.calls[0]);
    }
}
