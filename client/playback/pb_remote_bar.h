// The remote record search bar (dialog 198): month calendar, file-type combo box
// and search button. A search places the channels checked in the channel tree in
// the playback windows (channels 0-15 in the window of their number, higher ones
// in the first windows left; a channel the device library cannot name on its
// device's roads in none, and the operator is told), then asks Dremlib on a
// worker thread for each window's recordings by the device's road (V40, list,
// FindFile).
//
// Threads: everything runs on the user-interface thread but the search thread,
// which works on a copy of what it needs (no device or window record), calls
// Dremlib and only posts: one WM_PB_SEARCH_RESULT per window with the row's
// segments, the record list and the day marks, which the bar adds on its own
// thread, then WM_PB_SEARCH_DONE. Ending the page during a search stops the
// thread first (EndSearch); answers of an ended search are dropped by their
// search number. A device's channel rows ended during a search empty their
// windows only: the answers for a window without a device are dropped, as are
// those of a window whose device logged out during the search.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "device_model.h"
#include "pb_remote_page.h"
#include "pb_search_bar.h"
#include "record_time_bar.h"
#include "remote_search_core.h"
#include "res/playback_res.h"
#include "small_controls.h"

// One window's results, posted by the search thread.
struct PbSearchResult {
    int window = -1;
    std::vector<_recfile_info_t> row;
    std::vector<RecordFileEntry> records;
    bool marks[31] = {};
    bool playDay = false;
    bool capped = false;  // the device still answered "found" at the most answers a search takes
};

class CDlgPbRemoteBar : public CPbSearchBar {
public:
    static constexpr DWORD kBusyDeadlineMs = 60000;

    explicit CDlgPbRemoteBar(PbRemotePage& page) : CPbSearchBar(IDD_PB_REMOTE_BAR), m_page(page) {}
    ~CDlgPbRemoteBar() override;

    afx_msg void OnSearch();
    afx_msg void OnSelchangeFileType();
    void AssignCheckedChannels();
    // The channel in the window (right 12 asked for DevType 2); false when not placed.
    bool AssignChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, int window);
    // The calendar's selected date.
    vistrel::pbcore::Day SelectedDay() const;
    bool Searching() const { return m_thread.joinable(); }
    // Stops a running search and waits for its thread; its results are dropped.
    void EndSearch();
    // A window whose device logged out: the running search's answers for it are dropped.
    void DropResultsOf(int window);

    // DevType 1 channel of each window, -1 none (reset before each search).
    int32_t m_nDevTypeOneChannels[16];
    int m_nLastFileType = -1;

    // Clock and pause of the search thread (tests put their own).
    static DWORD (*s_pfnTickCount)();
    static void (*s_pfnSleep)(DWORD ms);
    // The most "found" answers a window's search takes (V40 and FindFile roads); the
    // operator is told when a search stopped there (tests put a smaller one).
    static constexpr int kMaxFoundFiles = vistrel::pbcore::kMaxFindFileSegments;
    static int s_nMaxFoundFiles;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSearchResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchDone(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // What the thread searches for one window.
    struct Job {
        int window;
        int devType;
        LONG instance, loginId;
        int channel;
        bool utcDevice;
    };
    // A window that plays or the download dialog: the message, true.
    bool Refused();
    // Empties the rows, the windows' channels, devices and lists, and the marks.
    void ClearResults();
    void StartSearch();
    void SetBusy(bool busy);
    void SearchThread(std::vector<Job> jobs, int entry, vistrel::pbcore::DateRules rules, HWND bar, UINT number);
    bool SearchWindow(const Job& job, int entry, const vistrel::pbcore::DateRules& rules, PbSearchResult* out);
    bool SearchV40(const Job& job, int entry, const vistrel::pbcore::DateRules& rules, PbSearchResult* out);
    bool SearchList(const Job& job, int entry, const vistrel::pbcore::DateRules& rules, PbSearchResult* out);
    bool SearchFindFile(const Job& job, int entry, const vistrel::pbcore::DateRules& rules, PbSearchResult* out);
    bool Pause(DWORD ms);

    PbRemotePage& m_page;
    std::thread m_thread;
    std::atomic<bool> m_bCancel{false};
    UINT m_nSearch = 0;      // number of the running (or last) search
    DWORD m_dwSearched = 0;  // the windows of the running (or last) search, bit per window
    DWORD m_dwDropped = 0;   // the windows whose answers of the running search are dropped
    bool m_bCapped = false;  // a window's answers of the running search were cut
    // What the search's end tells of checked channels the library cannot name.
    std::vector<CString> m_unreached;
};
