/*
 * Moves the live wall on by itself, either from group to group or through the playing channels of
 * one group. StartForm launches a thread whose source object tells RunPollLoop what comes next,
 * how long it stays and whether polling is still on. Showing is only a posted message:
 * ShowPollGroup and ShowPollPageEntry do the window work later and check the flags again, since
 * they may have changed while the message waited. The frame, flags and clock are shared through
 * atomics, and a flag that SetPollHost has not supplied reads as 0.
 */
#include "group_polling.h"

#include <atomic>
#include <vector>

#include "client_db.h"
#include "core_helpers.h"
#include "model_list_ops.h"
#include "model_queries.h"
#include "poll_cadence.h"

using vistrel::model::ScopedLock;

namespace {

constexpr DWORD kGroupCheckMs = 200;
constexpr DWORD kPageCheckMs = 100;

// The polling threads load these pointers at every use, so the flags and the clock behind them
// must outlive the threads.
std::atomic<HWND> g_frame{nullptr};
std::atomic<const int*> g_groupPoll{nullptr};
std::atomic<const int*> g_wallGroup{nullptr};
std::atomic<const PollClock*> g_clock{nullptr};
std::atomic<int> g_running{0};

// The volatile read fetches the number from memory on each call, so a loop in a polling thread
// sees a change made by the frame.
int ReadFlag(const std::atomic<const int*>& flag) {
    const int* p = flag.load();
    return p ? *static_cast<const volatile int*>(p) : 0;
}

DWORD TickNow() {
    const PollClock* c = g_clock.load();
    return c ? c->now() : GetTickCount();
}

// True means the stop event was set; false means the time ran out.
bool WaitStop(HANDLE stop, DWORD ms) {
    const PollClock* c = g_clock.load();
    return c ? c->wait(stop, ms) : WaitForSingleObject(stop, ms) == WAIT_OBJECT_0;
}

// One polling form: its thread and the event that ends it at once.
struct PollForm {
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;
};
PollForm g_groupForm, g_pageForm;  // user-interface thread only

// Allocated by StartForm and deleted by the thread once copied. The event handle inside still
// belongs to the form, which closes it.
struct ThreadArgs {
    HANDLE stop;
    int group;
};

class ThreadSource : public vistrel::model::PollSource {
public:
    explicit ThreadSource(HANDLE stop) : stop_(stop) {}
    uint32_t Now() override { return TickNow(); }
    // The reverse of WaitStop: true when the pause ran its full length, false when the thread is
    // to end.
    bool Wait(uint32_t ms) override { return !WaitStop(stop_, ms); }

protected:
    // Posting does not wait for the frame. A sent message would deadlock with StopForm, where the
    // user-interface thread waits for this thread without a time limit.
    void Post(UINT message, int id) {
        HWND frame = g_frame.load();
        if (frame) PostMessageW(frame, message, WPARAM(id), 0);
    }

private:
    HANDLE stop_;
};

class GroupSource : public ThreadSource {
public:
    using ThreadSource::ThreadSource;
    int Next(int last) override { return GetNextPollGroup(last); }
    int DelaySeconds(int id) override { return GetPollGroupDelay(id); }
    void Show(int id) override { Post(WM_POLL_GROUP_SHOW, id); }
    bool Running() override { return ReadFlag(g_groupPoll) != 0; }
};

class PageSource : public ThreadSource {
public:
    PageSource(HANDLE stop, int group) : ThreadSource(stop), group_(group) {}
    int Next(int last) override {
        // Held until EntryID is read, so the entry cannot be removed in between.
        // GetNextGroupChannel takes the same lock again, which needs a lock its own thread may
        // enter twice.
        ScopedLock<CModelLock> hold(g_csGroupChn);
        _GROUP_CHN_INFO_* entry = GetNextGroupChannel(group_, last);
        return entry ? entry->EntryID : -1;
    }
    // The pause belongs to the group, so each entry stays equally long.
    int DelaySeconds(int) override { return GetPollGroupDelay(group_); }
    void Show(int id) override { Post(WM_POLL_PAGE_SHOW, id); }
    // Another group shown in its place ends it too.
    bool Running() override { return ReadFlag(g_wallGroup) == group_; }

private:
    int group_;
};

// Counted from the start request to the thread's end.
struct RunningCount {
    ~RunningCount() { --g_running; }
};

DWORD WINAPI GroupPollThread(LPVOID param) {
    // Counts down as the function returns, before the thread handle is signalled; once StopForm's
    // wait is over, the count no longer includes this thread.
    RunningCount count;
    ThreadArgs args = *static_cast<ThreadArgs*>(param);
    delete static_cast<ThreadArgs*>(param);
    GroupSource source(args.stop);
    vistrel::model::RunPollLoop(source, kGroupCheckMs);
    return 0;
}

DWORD WINAPI GroupPageThread(LPVOID param) {
    RunningCount count;
    ThreadArgs args = *static_cast<ThreadArgs*>(param);
    delete static_cast<ThreadArgs*>(param);
    PageSource source(args.stop, args.group);
    vistrel::model::RunPollLoop(source, kPageCheckMs);
    return 0;
}

// Blocks until the thread has ended. The event is closed only after that, because the thread may
// be waiting on it until then.
void StopForm(PollForm& form) {
    if (!form.thread) return;
    SetEvent(form.stop);
    WaitForSingleObject(form.thread, INFINITE);
    CloseHandle(form.thread);
    CloseHandle(form.stop);
    form = PollForm{};
}

void StartForm(PollForm& form, LPTHREAD_START_ROUTINE routine, int group) {
    StopForm(form);
    // A manual-reset event stays set, so a stop requested between two waits still ends the next
    // one.
    form.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!form.stop) return;
    auto* args = new ThreadArgs{form.stop, group};
    // Counted before the thread exists, as it may run to its end and count down before
    // CreateThread returns.
    ++g_running;
    form.thread = CreateThread(nullptr, 0, routine, args, 0, nullptr);
    // No thread took over the arguments or the count, so both are undone here, and the form is
    // left empty for the next start.
    if (!form.thread) {
        --g_running;
        delete args;
        CloseHandle(form.stop);
        form.stop = nullptr;
    }
}

// WallIndex names the channel's own window, cell the place in the layout it moves to; window 7 can
// be put in cell 0. A channel without a window is passed over.
void Place(IPollWall* wall, _CHANNEL_INFO__* channel, int cell) {
    if (channel && channel->WallIndex >= 0) wall->PlaceWindow(channel->WallIndex, wall->GetLayoutRect(cell));
}

}  // namespace

void SetPollHost(HWND frame, const int* groupPoll, const int* wallGroup) {
    g_frame.store(frame);
    g_groupPoll.store(groupPoll);
    g_wallGroup.store(wallGroup);
}

void SetPollClock(const PollClock* clock) { g_clock.store(clock); }

void StartGroupPollThread() { StartForm(g_groupForm, GroupPollThread, 0); }

void StartGroupPageThread(int groupId) { StartForm(g_pageForm, GroupPageThread, groupId); }

void StopPollThreads() {
    StopForm(g_groupForm);
    StopForm(g_pageForm);
}

int RunningPollThreads() { return g_running.load(); }

// Copies the group's entries with their playing state, and lets NextGroupEntry choose from the
// copy. entries and records grow together, so one index finds the record of the chosen ID. The
// locks are taken in the order g_csGroupChn, then g_csChannel; code that needs both must keep that
// order.
_GROUP_CHN_INFO_* GetNextGroupChannel(int groupId, int after) {
    ScopedLock<CModelLock> hold(g_csGroupChn);
    std::vector<vistrel::model::PollEntry> entries;
    std::vector<_GROUP_CHN_INFO_*> records;
    for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos;) {
        _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
        if (e->GroupID != groupId) continue;
        bool playing = false;
        {
            ScopedLock<CModelLock> channels(g_csChannel);
            _CHANNEL_INFO__* c = FindChannelInfo(e->ChannelID);
            // A LiveHandle of -1 means no live picture; an entry whose channel is not found counts
            // as not playing.
            playing = c && c->LiveHandle != -1;
        }
        entries.push_back({int(e->EntryID), int(e->GroupID), playing});
        records.push_back(e);
    }
    const int id = vistrel::model::NextGroupEntry(entries, groupId, after);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].entryId == id && entries[i].playing) return records[i];
    return nullptr;
}

void ShowPollGroup(IPollWall* wall, int groupId) {
    // A show posted before polling went off leaves the wall as turning it off laid it out.
    if (!wall || !ReadFlag(g_groupPoll)) return;
    wall->SetSplitCount(GetWallSizeForCount(CountGroupChannels(groupId)));
    // Clears the previous group's windows, since the loop below touches only those of the new one.
    wall->HideAllWindows();
    // The group's rows in ID order fill the first cells; a channel that no
    // window shows leaves no gap.
    int cell = 0;
    auto rs = OpenRecordset(L"SELECT * FROM [GroupPollChnMng] order by ID asc");
    for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
        if (GetFieldInt(GetField(*rs, L"GroupDirID")) != groupId) continue;
        _CHANNEL_INFO__* channel = FindChannelInfo(GetFieldInt(GetField(*rs, L"ChannelID")));
        if (!channel || channel->WallIndex < 0) continue;
        // The counter moves only for a placed channel: rows whose channels have window 4, no
        // window and window 7 put windows 4 and 7 into cells 0 and 1.
        Place(wall, channel, cell++);
    }
    rs->Close();
}

void ShowPollPageEntry(IPollWall* wall, int entryId) {
    if (!wall) return;
    // The ID is copied out under the lock, because the entry may be removed as soon as the lock is
    // released.
    LONG channelId = 0;
    {
        ScopedLock<CModelLock> hold(g_csGroupChn);
        _GROUP_CHN_INFO_* entry = nullptr;
        for (POSITION pos = g_GroupChnList.GetHeadPosition(); pos && !entry;) {
            _GROUP_CHN_INFO_* e = g_GroupChnList.GetNext(pos);
            if (e->EntryID == entryId) entry = e;
        }
        if (!entry) return;  // removed since it was posted
        // Page polling went off, or another group took the wall, since it was posted.
        if (ReadFlag(g_wallGroup) != entry->GroupID) return;
        channelId = entry->ChannelID;
    }
    wall->HideAllWindows();
    // The channel takes cell 0 of the layout as it stands; the split count is not changed here.
    Place(wall, FindChannelInfo(channelId), 0);
}
