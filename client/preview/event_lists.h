// The event lists under the live wall (dialog 141): the alarm list and the
// operation list, one shown at a time behind two tab buttons. Rows come only from
// AddEventLog, which has written the log line already: the panel registers its
// window with SetEventListWindow and adds each posted EventLogRow at the top of
// its list, keeping at most 101 rows. A right click offers to clear a list.
// The preview page's right pane owns it; user-interface thread only.
#pragma once
#include <afxwin.h>

#include <afxcmn.h>

#include "client_commands.h"
#include "drawing_hold.h"
#include "event_log.h"
#include "png_button.h"

namespace Gdiplus {
class Image;
}

#define IDD_PRE_EXCUTE_INFO 141
#define IDC_EVENT_ALARM_LIST 1010
#define IDC_EVENT_OPERATION_LIST 1011
#define IDC_EVENT_ALARM_TAB 1012
#define IDC_EVENT_OPERATION_TAB 1013

class CDlgPreExcuteInfo : public CDialog {
public:
    static constexpr int kMaxRows = 100;  // one more drops the oldest 50
    // Rows come in bursts (log in all, a network's return): the shown list stops drawing at a
    // row and draws once, whole, when the rows queued meanwhile are in (timer kDrawTimer), or
    // every BurstDrawingHold::kBurstMs of a longer burst.
    static constexpr UINT_PTR kDrawTimer = 1;
    CDlgPreExcuteInfo() : CDialog(IDD_PRE_EXCUTE_INFO) {}
    ~CDlgPreExcuteInfo() override;

    // Adds a row to the list of kind (0 alarm, 1 operation; others nothing).
    void AddEntry(int kind, const EventLogRow& row);
    // Shows the alarm (0) or the operation (1) list and latches its tab.
    void ShowList(int list);

    CPngButton m_btnAlarm, m_btnOperation;
    CListCtrl m_listAlarm, m_listOperation;
    // The list the context menu's commands act on (the one right-clicked last).
    void SetMenuList(int list) { m_nMenuList = list; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnAlarmTab();
    afx_msg void OnOperationTab();
    afx_msg void OnRClickAlarm(NMHDR* nm, LRESULT* result);
    afx_msg void OnRClickOperation(NMHDR* nm, LRESULT* result);
    afx_msg void OnClear();
    afx_msg LRESULT OnEventRow(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    void ContextMenu(int list);
    BurstDrawingHold m_hold{kDrawTimer};  // the shown list's, for a burst of rows
    int m_nMenuList = -1;                 // list of the last right click, -1 before the first
    Gdiplus::Image* m_pBack = nullptr;
};
