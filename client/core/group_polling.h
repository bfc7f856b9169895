// Group polling: the two polling threads (group by group, and entry by entry
// of one group shown on the wall) and the main frame's show handlers. The
// threads never touch a window: they post WM_POLL_GROUP_SHOW (wParam = group
// ID) and WM_POLL_PAGE_SHOW (wParam = entry ID) to the main frame, whose
// handlers call ShowPollGroup and ShowPollPageEntry with the wall.
//
// Each form has at most one thread: starting a form ends the thread it still
// has (at once: its waits end on its stop event) before the new one starts.
#pragma once
#include <afxwin.h>

#include "device_model.h"

#include "client_messages.h"

// What the show handlers need of the live-preview wall (64 windows).
class IPollWall {
public:
    virtual ~IPollWall() = default;
    // Windows per page (stored in VideoInfo) and the windows laid out again.
    virtual void SetSplitCount(int count) = 0;
    virtual void HideAllWindows() = 0;
    // The layout rectangle the current layout gives window index.
    virtual RECT GetLayoutRect(int index) = 0;
    // Moves window index onto rect (repainting) and shows it.
    virtual void PlaceWindow(int index, const RECT& rect) = 0;
};

// The main frame and its two flags: group polling on (m_bGroupPoll) and the
// group shown page by page (m_nWallGroup, 0 none). The threads read them.
void SetPollHost(HWND frame, const int* groupPoll, const int* wallGroup);

// The handlers' bodies. Start: WM_POLL_GROUP_START, WM_POLL_PAGE_START.
void StartGroupPollThread();
void StartGroupPageThread(int groupId);
// Show: WM_POLL_GROUP_SHOW, WM_POLL_PAGE_SHOW. A show that arrives after its
// polling went off (or another group took the wall) does nothing.
void ShowPollGroup(IPollWall* wall, int groupId);
void ShowPollPageEntry(IPollWall* wall, int entryId);
// Ends both threads and waits for them (exit sequence, tests).
void StopPollThreads();
int RunningPollThreads();

// The group's next entry after the entry ID after (-1 at the start) whose
// channel plays live, wrapping once; none when no channel of the group plays.
// Taken under g_csGroupChn: the pointer is for the user-interface thread.
_GROUP_CHN_INFO_* GetNextGroupChannel(int groupId, int after);

// Clock of the threads (tests put a virtual one in its place): now gives a
// millisecond tick count; wait pauses up to ms and returns true when the stop
// event was set. nullptr restores GetTickCount and WaitForSingleObject.
struct PollClock {
    DWORD (*now)();
    bool (*wait)(HANDLE stop, DWORD ms);
};
void SetPollClock(const PollClock* clock);
