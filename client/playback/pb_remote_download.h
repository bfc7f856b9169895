// The remote download dialog (209), modeless, owned by the remote tool bar:
// lists the record entries of the playback windows that overlap a range of the
// listed day (filtered on a thread of its own, rows added on the UI thread),
// and transfers the checked ones in turn through Dremlib, each row showing its
// progress. Progress pollers run on the thread pool with a reference-counted
// share of the dialog's state; neither Stop nor closing waits for them, and a
// poller whose dialog is gone only posts to a window that no longer exists.
// User-interface thread, but for the fill thread and the pollers.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "check_list.h"
#include "device_model.h"
#include "pb_remote_page.h"
#include "res/playback_res.h"

class CDlgPbRemoteDownload : public CDialog {
public:
    // For the page's window (null: none), which names the device in the title.
    CDlgPbRemoteDownload(PbRemotePage& page, CDlgPbRemoteVideo* window)
        : CDialog(IDD_PB_REMOTE_DOWNLOAD), m_pWindow(window), m_page(page) {}
    ~CDlgPbRemoteDownload() override;

    // Ends every transfer: each by its own device type, its file deleted unless the library had
    // finished it (by its poller, off this thread); pending rows are dropped.
    void StopAllDownloads();
    // A device's logout or deletion: its transfers stop (all of the dialog's, when it has one).
    void StopDownloadsOfDevice(const _SERVER_INFO__* device);

    // Seams of the pollers: the clock of the start deadline and their sleep.
    static int64_t (*s_pfnNowMs)();
    static void (*s_pfnSleep)(DWORD ms);
    // Pollers that have ended, their stop's file kept or deleted (tests wait for it).
    static std::atomic<int> s_pollerExits;
    // Waits up to timeoutMs for every poller to end (the program's exit, after the stops);
    // false when one is still running. Pollers only post to the dialog: no pumping needed.
    static bool WaitForPollers(DWORD timeoutMs);
    // WM_DOWNLOAD_POS's wParam: the row, and above it the list's fill the row belongs to
    // (a message of an earlier fill is dropped: its row may now be another file).
    static constexpr int kRowBits = 20;
    static WPARAM PosParam(int row, unsigned fill) {
        return WPARAM(unsigned(row) & ((1u << kRowBits) - 1)) | WPARAM(fill & 0xFFFu) << kRowBits;
    }
    static int PosRow(WPARAM w) { return int(w & ((1u << kRowBits) - 1)); }
    static unsigned PosFill(WPARAM w) { return unsigned(w >> kRowBits) & 0xFFFu; }

    CDlgPbRemoteVideo* m_pWindow;  // the window it was opened for
    CCheckListCtrl m_list;
    CDateTimeCtrl m_pickBegin, m_pickEnd;
    int64_t m_tBegin = 0, m_tEnd = 0;          // the range, seconds of the Gregorian listed day
    int64_t m_tLastBegin = 0, m_tLastEnd = 0;  // the last accepted range
    int m_nDay[3] = {};                        // the listed day (Gregorian)
    std::vector<int> m_pending;                // rows waiting to start, in order
    unsigned m_nFill = 0;                      // the list's fills so far: rows of one fill are one file each
    CString m_strTarget;                       // the current target file
    int m_bBusy = 0;

    struct Shared;
    std::shared_ptr<Shared> m_shared;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override;
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnStartDownload();
    afx_msg void OnStopDownload();
    afx_msg void OnBeginTimeChange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndTimeChange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnListReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCheckListChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDownloadPos(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnResumeDownload(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // A row the fill thread found.
    struct Row {
        int window = 0;   // the playback window whose record list holds the entry
        int channel = 0;  // from 1
        CString start, end;
        RecordFileEntry* entry = nullptr;
    };
    void InitRange();
    void StartListFill();
    void EndListFill();
    bool StartTransfer(int channel, int row);  // false: not started, nothing listed
    bool WaitsForStoppedDump(int row);         // true: the row's login still ends a stopped dump
    void StartNextPending();
    void EnableControls(bool busy);
    void UpdateCounter();
    void SetPickers();
    void RangeChanged(bool begin);
    void UpdateBusy();
    // The playback window whose record list holds the row's entry.
    CDlgPbRemoteVideo* RowWindow(int row) const;

    PbRemotePage& m_page;
    std::thread m_fill;
    std::vector<Row> m_rows;                     // the fill thread's result, read on WM_DOWNLOAD_LIST_READY
    std::vector<int> m_rowWindows;               // the window of each listed row
    std::vector<_SERVER_INFO__*> m_downloading;  // devices whose Downloading this dialog set
};
