/*
 * Builds, lays out and paints the controls a playback search bar starts with. Setup loads the
 * background picture that painting then uses and the destructor frees; the layout can run before
 * setup, as it skips controls that have no window yet.
 */
#include "pb_search_bar.h"

#include <gdiplus.h>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "pb_remote_toolbar.h"
#include "vistrel_app.h"

void CreateSearchCalendar(CCalendarWnd& calendar, CWnd* parent, int x, int y) {
    calendar.Create(WS_CHILD | WS_VISIBLE, x, y, parent);
    calendar.ClearMarkedDays();
    calendar.m_crBack = 0x505564;
    calendar.m_crLight = 0x002D87;
    calendar.m_crDark = 0x002D87;
    calendar.m_crText = 0xFFFFFF;
    calendar.m_crSelBack = 0x00C1ED;
    calendar.m_crSelText = 0x000000;
    calendar.m_crTodayBack = 0x505564;
    calendar.m_crTodayText = 0x0000FF;
    calendar.UpdateToolBarColours();
    calendar.m_wndToolBar.m_crLight = 0x002D87;
    calendar.m_wndToolBar.m_crDark = 0x002D87;
    calendar.m_wndToolBar.m_crText = 0xFFFFFF;
    calendar.Invalidate();
}

BEGIN_MESSAGE_MAP(CPbSearchBar, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPbSearchBar::~CPbSearchBar() { delete m_pBackground; }

// Both ends of the type range are included and their string ids must be consecutive: 10 to 12
// would add three entries. Deleting the old picture first keeps a repeated call from leaking it.
void CPbSearchBar::SetUpSearchBar(int calendarTop, int firstType, int lastType) {
    delete m_pBackground;
    m_pBackground = LoadSkinImage(L"Preview_list_bk.png");
    CreateSearchCalendar(m_wndCalendar, this, 8, calendarTop);
    m_btnSearch.SetPngImage(theApp.m_strSkinDir + L"PlayBack_Search.png");
    m_btnSearch.SetButtonText(0, 0, GetLangString(lang::kSearchPlaybackPages), RGB(255, 255, 255), 15, FALSE);
    for (int i = firstType; i <= lastType; ++i) m_cmbFileType.AddString(GetLangString(i));
    m_cmbFileType.SetCurSel(0);
    m_stcFileType.m_crTextColor = RGB(255, 255, 255);
    m_stcFileType.SetWindowText(GetLangString(lang::kFileType));
}

// With cx 216, cy 400 and top 100 the calendar is 200 by 272 and ends at 372; the button starts at
// 374, 2 pixels below.
void CPbSearchBar::PlaceCalendarAndSearch(int cx, int cy, int top) {
    if (m_wndCalendar.m_hWnd) m_wndCalendar.MoveWindow(8, top, cx - 16, cy - 28 - top);
    if (m_btnSearch.m_hWnd) m_btnSearch.MoveWindow(cx / 2 - 60, cy - 26, 120, 23);
}

BOOL CPbSearchBar::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// TRUE tells Windows the background needs no erasing, which avoids flicker before OnPaint draws
// it.
BOOL CPbSearchBar::OnEraseBkgnd(CDC*) { return TRUE; }
void CPbSearchBar::OnPaint() { PaintBackground(this, m_pBackground, RGB(38, 42, 50)); }
