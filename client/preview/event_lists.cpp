/*
 * Shows alarm and operation events in two list controls that share one rectangle, with two tab
 * buttons choosing the visible one. A posted row arrives in OnEventRow, is taken out of the
 * posted-object store and goes to AddEntry, which holds drawing and puts it on top of its list.
 * The hold ends by its timer, by a change of tab or when the window is destroyed. The window is
 * registered for rows only between OnInitDialog and OnDestroy.
 */
#include "event_lists.h"

#include <gdiplus.h>

#include "client_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "owner_menu.h"
#include "posted_objects.h"
#include "vistrel_app.h"

BEGIN_MESSAGE_MAP(CDlgPreExcuteInfo, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_EVENT_ALARM_TAB, &CDlgPreExcuteInfo::OnAlarmTab)
    ON_BN_CLICKED(IDC_EVENT_OPERATION_TAB, &CDlgPreExcuteInfo::OnOperationTab)
    ON_NOTIFY(NM_RCLICK, IDC_EVENT_ALARM_LIST, &CDlgPreExcuteInfo::OnRClickAlarm)
    ON_NOTIFY(NM_RCLICK, IDC_EVENT_OPERATION_LIST, &CDlgPreExcuteInfo::OnRClickOperation)
    ON_COMMAND(ID_EVENT_LIST_CLEAR, &CDlgPreExcuteInfo::OnClear)
    ON_MESSAGE(WM_EVENT_LOG_ROW, &CDlgPreExcuteInfo::OnEventRow)
END_MESSAGE_MAP()

namespace {

// One list column: heading is a language string number, width is in pixels.
struct Column {
    int heading;
    int width;
};
// The order and number of columns must match the cell arrays and counts in AddEntry, which fills
// cells by position: 7 here, with the alarm type fifth, and 6 for operations.
const Column kAlarmColumns[] = {{110, 100}, {111, 140}, {112, 180}, {113, 60}, {114, 100}, {115, 140}, {116, 400}};
const Column kOperationColumns[] = {{117, 100}, {118, 140}, {119, 180}, {120, 60}, {121, 140}, {122, 400}};

// N comes from the table itself, so a column added there is inserted without a change here.
template <size_t N>
void SetUpList(CListCtrl& list, const Column (&columns)[N]) {
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    for (size_t i = 0; i < N; ++i)
        list.InsertColumn(int(i), GetLangString(columns[i].heading), LVCFMT_CENTER, columns[i].width);
    list.SetBkColor(RGB(192, 192, 192));
    list.SetTextBkColor(RGB(192, 192, 192));
}

// The file name is appended directly, so m_strSkinDir has to end with a path separator.
void SetUpTab(CPngButton& button, int text) {
    button.SetPngImage(theApp.m_strSkinDir + L"btn_normal.png");
    button.SetButtonText(0, 5, GetLangString(text), RGB(255, 255, 255), 14, FALSE);
}

// The fields are written directly, so only the Invalidate brings the new state and the bold
// caption to the screen.
void Latch(CPngButton& button, bool on) {
    button.m_bPressed = on;
    button.m_nFontWeight = on ? 700 : 400;
    button.Invalidate();
}

}  // namespace

CDlgPreExcuteInfo::~CDlgPreExcuteInfo() { delete m_pBack; }

BOOL CDlgPreExcuteInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    m_btnAlarm.SubclassDlgItem(IDC_EVENT_ALARM_TAB, this);
    m_btnOperation.SubclassDlgItem(IDC_EVENT_OPERATION_TAB, this);
    m_listAlarm.SubclassDlgItem(IDC_EVENT_ALARM_LIST, this);
    m_listOperation.SubclassDlgItem(IDC_EVENT_OPERATION_LIST, this);
    SetUpList(m_listAlarm, kAlarmColumns);
    SetUpList(m_listOperation, kOperationColumns);
    // The operation list is the one shown at first; the latches below must agree with this.
    m_listAlarm.ShowWindow(SW_HIDE);
    SetUpTab(m_btnAlarm, 124);
    SetUpTab(m_btnOperation, 125);
    Latch(m_btnOperation, true);
    Latch(m_btnAlarm, false);
    m_pBack = Gdiplus::Image::FromFile(theApp.m_strSkinDir + L"Preview_toolbar_bk.png");
    // Registered last, when both lists have their columns and can take rows.
    SetEventListWindow(m_hWnd, WM_EVENT_LOG_ROW);
    return TRUE;
}

// Unregisters first, so no new rows are directed here, then ends the hold while the child lists
// still exist; they are destroyed after this handler.
void CDlgPreExcuteInfo::OnDestroy() {
    SetEventListWindow(nullptr, 0);
    m_hold.Release(false);
    CDialog::OnDestroy();
}

void CDlgPreExcuteInfo::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can come while the dialog is being created, before OnInitDialog attaches the
    // controls. One check stands for all four, as they are attached together.
    if (!m_listAlarm.m_hWnd) return;
    m_btnOperation.MoveWindow(0, 0, 92, 23);
    m_btnAlarm.MoveWindow(92, 0, 92, 23);
    m_listAlarm.MoveWindow(0, 23, cx, cy - 23);
    m_listOperation.MoveWindow(0, 23, cx, cy - 23);
}

// Reports the background as erased because OnPaint covers the whole client area; erasing first
// would flicker.
BOOL CDlgPreExcuteInfo::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPreExcuteInfo::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // FromFile can return an object for a picture it could not load, so the status is checked
    // besides the pointer; a plain dark fill takes its place.
    if (m_pBack && m_pBack->GetLastStatus() == Gdiplus::Ok)
        DrawImageInRect(&dc, r, TRUE, m_pBack);
    else
        dc.FillSolidRect(&r, RGB(40, 44, 52));
}

void CDlgPreExcuteInfo::ShowList(int list) {
    // A held list is shown again by its release: released before it is hidden.
    m_hold.Release(false);
    // Any value other than 0 selects the operation list.
    m_listAlarm.ShowWindow(list == 0 ? SW_SHOW : SW_HIDE);
    m_listOperation.ShowWindow(list == 0 ? SW_HIDE : SW_SHOW);
    Latch(m_btnAlarm, list == 0);
    Latch(m_btnOperation, list != 0);
    Invalidate();  // the captions reach past the tab pictures' transparent edges
}

void CDlgPreExcuteInfo::OnAlarmTab() { ShowList(0); }
void CDlgPreExcuteInfo::OnOperationTab() { ShowList(1); }

void CDlgPreExcuteInfo::AddEntry(int kind, const EventLogRow& row) {
    if (kind != LOG_ALARM && kind != LOG_OPERATION) return;
    CListCtrl& list = kind == LOG_ALARM ? m_listAlarm : m_listOperation;
    const CString* alarmCells[] = {&row.area,      &row.device, &row.address, &row.channel,
                                   &row.alarmType, &row.time,   &row.text};
    const CString* operationCells[] = {&row.area, &row.device, &row.address, &row.channel, &row.time, &row.text};
    const CString* const* cells = kind == LOG_ALARM ? alarmCells : operationCells;
    const int count = kind == LOG_ALARM ? 7 : 6;
    // Comes before the first change to the list, so a row is not drawn while its cells are still
    // being filled.
    m_hold.Hold(m_hWnd, {list.m_hWnd});
    // The newest row goes in at index 0, so the oldest is at the end, where the trimming below
    // removes it.
    list.InsertItem(0, *cells[0]);
    for (int c = 1; c < count; ++c) list.SetItemText(0, c, *cells[c]);
    // The 101st row brings the list down to 51, so the next trimming comes only 50 rows later. The
    // count is read again for each deletion because the last index moves.
    if (list.GetItemCount() > kMaxRows)
        for (int i = 0; i < 50; ++i) list.DeleteItem(list.GetItemCount() - 1);
}

void CDlgPreExcuteInfo::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == m_hold.Timer()) {
        m_hold.Release(false);
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

LRESULT CDlgPreExcuteInfo::OnEventRow(WPARAM wParam, LPARAM lParam) {
    // wParam carries the kind and lParam identifies the posted row; when Take yields none, nothing
    // is added.
    if (auto row = vistrel::Posted().Take<EventLogRow>(WM_EVENT_LOG_ROW, lParam)) AddEntry(int(wParam), *row);
    return 0;
}

void CDlgPreExcuteInfo::OnRClickAlarm(NMHDR*, LRESULT* result) {
    ContextMenu(0);
    *result = 1;
}

void CDlgPreExcuteInfo::OnRClickOperation(NMHDR*, LRESULT* result) {
    ContextMenu(1);
    *result = 1;
}

void CDlgPreExcuteInfo::ContextMenu(int list) {
    // Set before the menu opens, as OnClear gets only the command and finds its list through this
    // field.
    m_nMenuList = list;
    // The owner-drawn item keeps a pointer to this local, which works because TrackPopupMenu
    // returns only after the menu has closed.
    MenuItemData data;
    data.m_strText = GetLangString(lang::kClearList);
    data.m_nKind = 1;
    CMyMenu menu(160, 25);
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_OWNERDRAW, ID_EVENT_LIST_CLEAR, reinterpret_cast<LPCTSTR>(&data));
    CPoint at;
    ::GetCursorPos(&at);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
}

// Any value but 0, the initial -1 included, clears the operation list.
void CDlgPreExcuteInfo::OnClear() { (m_nMenuList == 0 ? m_listAlarm : m_listOperation).DeleteAllItems(); }
