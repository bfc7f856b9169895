/*
 * Shows one month as a grid of day cells and keeps the selected date, in the Persian calendar or
 * the other one. The selected date decides which month is shown; LayoutDays turns it into cell
 * rectangles, which painting and mouse hits then share. A click changes only the day, while the
 * navigation bar calls OnToolBarButton, which works out a new date and applies it through
 * SetSelectedDate. Both paths copy the date to the caption strip. When the month changes, the day
 * count has to be updated before the cells are laid out.
 */
#include "calendar_wnd.h"

#include "control_cursors.h"
#include "control_palette.h"
#include "mem_dc.h"
#include "mfc_helpers.h"
#include "vistrel/helper_env.h"

namespace cn = vistrel::calnav;

namespace {
void SimpleBeep() { ::MessageBeep(0xFFFFFFFF); }
}  // namespace

// One pointer serves all calendars and can be replaced. It is called without a null check, so it
// must always point to a function.
void (*CCalendarWnd::s_pfnBeep)() = SimpleBeep;

IMPLEMENT_DYNAMIC(CCalendarWnd, CWnd)

BEGIN_MESSAGE_MAP(CCalendarWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CCalendarWnd::CCalendarWnd() {
    m_crBack = ::GetSysColor(COLOR_WINDOW);
    m_crLight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_crDark = ::GetSysColor(COLOR_3DDKSHADOW);
    m_crText = ::GetSysColor(COLOR_WINDOWTEXT);
    m_crSelBack = ::GetSysColor(COLOR_BTNFACE);
    m_crSelText = ::GetSysColor(COLOR_BTNTEXT);
    m_crTodayBack = ::GetSysColor(COLOR_INFOBK);
    m_crTodayText = ::GetSysColor(COLOR_INFOTEXT);
    m_crMarkBack = palette::kMarkedDayBack;
    CreateArialFont(m_fontDay, 10);
    for (BOOL& m : m_bMarked) m = FALSE;
    // Read once, so a calendar keeps its mode for life. It has to precede the range limits and the
    // day count below, which depend on it.
    m_bPersia = vistrel::GetHelperEnvironment().Persia();
    int y, mo, d, h, mi, s;
    vistrel::GetCurrentDateParts(&y, &mo, &d, &h, &mi, &s);
    // Persian mode starts at midnight of today.
    m_dtSelected = cn::CalDate{y, mo, d, m_bPersia ? 0 : h, m_bPersia ? 0 : mi};
    m_dtMin = cn::RangeMin(m_bPersia);
    m_dtMax = cn::RangeMax(m_bPersia);
    m_wndCaption.m_dtCaption = m_dtSelected;
    m_nDaysInMonth = DaysInMonth(m_dtSelected.year, m_dtSelected.month);
}

CCalendarWnd::~CCalendarWnd() = default;

BOOL CCalendarWnd::Create(DWORD dwStyle, int x, int y, CWnd* pParent) {
    static LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
    // The 100 by 100 size is provisional; OnCreate sets the real one.
    return CreateEx(0, cls, L"", dwStyle, x, y, 100, 100, pParent ? pParent->m_hWnd : nullptr, nullptr);
}

cn::CalDate CCalendarWnd::Today() const {
    int y, m, d, h, mi, s;
    vistrel::GetCurrentDateParts(&y, &m, &d, &h, &mi, &s);
    return cn::CalDate{y, m, d, 0, 0};
}

int CCalendarWnd::DaysInMonth(int year, int month) const { return cn::DaysInMonth(m_bPersia, year, month); }

void CCalendarWnd::ClearMarkedDays() {}

void CCalendarWnd::MarkDay(int index) {
    // The index counts from zero, so day 1 is index 0. Index 30 is accepted in a shorter month
    // too, but OnPaint stops at the month's last day and does not show it.
    if (index < 0 || index > 30) return;
    m_bMarked[index] = TRUE;
    if (m_hWnd) ::InvalidateRect(m_hWnd, &m_rcDayCells[index], FALSE);
}

void CCalendarWnd::UpdateToolBarColours() {
    m_wndToolBar.m_crLight = m_crLight;
    m_wndToolBar.m_crDark = m_crDark;
    m_wndToolBar.m_crText = m_crText;
    // The colours are stored even before the bar has a window; only the repaint needs one.
    if (m_wndToolBar.m_hWnd) m_wndToolBar.Invalidate(TRUE);
}

int CCalendarWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    CRect empty(0, 0, 0, 0);
    // The bar comes first because creating it works out m_nBarHeight, from which the calendar's
    // own height is set below. A bar of 32 makes the window 194 high.
    if (!m_wndToolBar.Create(empty, this, 1)) return -1;
    if (!m_wndCaption.Create(empty, this, 2)) return -1;
    UpdateToolBarColours();
    SetWindowPos(nullptr, 0, 0, 192, 162 + m_wndToolBar.m_nBarHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_nCaptionHeight = 36;
    m_nDaysInMonth = DaysInMonth(m_dtSelected.year, m_dtSelected.month);
    LayoutDays();
    return 0;
}

void CCalendarWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    int h = m_wndToolBar.m_nBarHeight;
    if (m_wndToolBar.m_hWnd) m_wndToolBar.MoveWindow(2, cy - h - 2, cx - 4, h);
    if (m_wndCaption.m_hWnd) m_wndCaption.MoveWindow(2, 2, cx - 4, m_nCaptionHeight);
    // The grid lies between the caption and the bar. In a window of 192 by 194 with a caption of
    // 36 and a bar of 32, it runs from 10 to 182 across and from 41 to 157 down.
    m_rcDays = CRect(10, m_nCaptionHeight + 5, cx - 10, cy - 5 - h);
    LayoutDays();
}

void CCalendarWnd::LayoutDays() {
    int cols[31], rows[31];
    cn::LayoutMonth(m_bPersia, m_dtSelected.year, m_dtSelected.month, cols, rows);
    // Six rows are needed because a month of 31 days that begins in the last column reaches into a
    // sixth week. A grid of 172 by 116 gives cells of 24 by 19.
    int w = m_rcDays.Width() / 7, h = m_rcDays.Height() / 6;
    for (int i = 0; i < 31; ++i) {
        if (i < m_nDaysInMonth) {
            int left = m_rcDays.left + cols[i] * w, top = m_rcDays.top + rows[i] * h;
            m_rcDayCells[i] = CRect(left, top, left + w, top + h);
        } else {
            // Days past the month's end get empty cells, so no rectangle of a longer month shown
            // before stays behind.
            m_rcDayCells[i] = CRect(0, 0, 0, 0);
        }
    }
}

bool CCalendarWnd::DayInRange(int day) const {
    if (m_bPersia) return true;  // no Persian day is outside the range
    cn::CalDate d{m_dtSelected.year, m_dtSelected.month, day, 0, 0};
    cn::CalDate lo = m_dtMin, hi = m_dtMax;
    // The times are dropped so that the limiting days count as a whole: with a minimum at 15:30 on
    // the 5th, the 5th can still be clicked.
    lo.hour = lo.minute = hi.hour = hi.minute = 0;
    return cn::Compare(d, lo) >= 0 && cn::Compare(d, hi) <= 0;
}

// Returns the day from 1, or 0 for no day. Days outside the allowed range count as no day, so they
// cannot be pressed.
int CCalendarWnd::DayAt(CPoint point) const {
    for (int i = 0; i < m_nDaysInMonth; ++i)
        if (m_rcDayCells[i].PtInRect(point) && DayInRange(i + 1)) return i + 1;
    return 0;
}

void CCalendarWnd::InvalidateDay(int day, int inflate) {
    // Callers may pass 0 for no day; it is ignored.
    if (day < 1 || day > 31 || !m_hWnd) return;
    CRect r = m_rcDayCells[day - 1];
    r.InflateRect(inflate, inflate);
    InvalidateRect(&r, FALSE);
}

// Erasing is skipped because OnPaint fills the whole client area itself.
BOOL CCalendarWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CCalendarWnd::OnPaint() {
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&paint, &rc);
    mem.FillSolidRect(&rc, m_crBack);
    CRect edge = rc;
    mem.Draw3dRect(&edge, ::GetSysColor(COLOR_3DDKSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    edge.DeflateRect(1, 1);
    mem.Draw3dRect(&edge, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_3DLIGHT));
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = mem.SelectObject(&m_fontDay);

    cn::CalDate today = Today();
    bool todayShown = today.year == m_dtSelected.year && today.month == m_dtSelected.month;
    for (int i = 0; i < m_nDaysInMonth; ++i) {
        int day = i + 1;
        CRect cell = m_rcDayCells[i];
        bool marked = m_bMarked[i] != FALSE;
        bool isToday = todayShown && today.day == day;
        auto markCell = [&] {
            mem.Draw3dRect(&cell, m_crDark, m_crLight);
            CRect inner = cell;
            inner.DeflateRect(1, 1);
            mem.FillSolidRect(&inner, m_crMarkBack);
        };
        if (marked) markCell();
        if (isToday) {
            mem.FillSolidRect(&cell, m_crTodayBack);
            // The fill for today has just covered the mark, so it is drawn again on top. A marked
            // today therefore keeps the mark's background, and the text colour below is chosen to
            // match.
            if (marked) markCell();
            mem.Draw3dRect(&cell, m_crDark, m_crLight);
        }
        COLORREF text = isToday && !marked ? m_crTodayText : m_crText;
        // Grey comes last and overrides the other colours for days that cannot be chosen.
        if (!DayInRange(day)) text = ::GetSysColor(COLOR_GRAYTEXT);
        mem.SetTextColor(text);
        CString number;
        number.Format(L"%02d", day);
        CRect r = cell;
        mem.DrawText(number, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (m_nPressedDay == day) mem.Draw3dRect(&cell, m_crDark, m_crLight);
    }
    mem.SelectObject(oldFont);
}

void CCalendarWnd::OnLButtonDown(UINT, CPoint point) {
    m_nPressedDay = DayAt(point);
    if (m_nPressedDay) {
        InvalidateDay(m_nPressedDay, 3);
        ::SetCursor(GetGrabCursor());
    }
}

void CCalendarWnd::OnLButtonUp(UINT, CPoint point) {
    int day = DayAt(point);
    int pressed = m_nPressedDay;
    // A day is chosen only if the mouse is released on the cell where it was pressed; moving off
    // cancels the choice.
    if (day && day == pressed) {
        // Keeps the time of day already selected. Month and year stay too, so the cells need no
        // new layout.
        cn::CalDate d{m_dtSelected.year, m_dtSelected.month, day, m_dtSelected.hour, m_dtSelected.minute};
        if (!(d == m_dtSelected)) {
            InvalidateDay(m_dtSelected.day);
            m_dtSelected = d;
            m_wndCaption.m_dtCaption = d;
            if (m_wndCaption.m_hWnd) m_wndCaption.Invalidate(FALSE);
        }
    }
    m_nPressedDay = 0;
    InvalidateDay(pressed, 3);
    InvalidateDay(day, 3);
}

void CCalendarWnd::OnKillFocus(CWnd* pNewWnd) {
    CWnd::OnKillFocus(pNewWnd);
    int pressed = m_nPressedDay;
    // Losing the focus cancels the press, so a later release selects nothing.
    m_nPressedDay = 0;
    InvalidateDay(pressed, 3);
}

BOOL CCalendarWnd::SetSelectedDate(const cn::CalDate& date) {
    // Here the time counts as well, unlike in DayInRange. A refused date leaves the selection as
    // it was; Persian dates are not checked.
    if (!m_bPersia && (cn::Compare(date, m_dtMin) < 0 || cn::Compare(date, m_dtMax) > 0)) {
        s_pfnBeep();
        return FALSE;
    }
    m_dtSelected = date;
    // LayoutDays reads this count, so it must be set first.
    m_nDaysInMonth = DaysInMonth(date.year, date.month);
    LayoutDays();
    m_wndCaption.m_dtCaption = date;
    if (m_wndCaption.m_hWnd) m_wndCaption.Invalidate(FALSE);
    if (m_hWnd) InvalidateRect(&m_rcDays, FALSE);
    return TRUE;
}

void CCalendarWnd::OnToolBarButton(int button) {
    cn::CalDate next;
    // On a beep the selected date stays unchanged and next is not used.
    if (cn::NavigateChecked(m_dtSelected, button, Today(), m_dtMin, m_dtMax, m_bPersia, &next) == cn::NavOutcome::Beep)
        s_pfnBeep();
    else
        SetSelectedDate(next);
    // The owner marks the days again after its next search.
    for (int i = 0; i < 31; ++i) {
        // Marks are kept by day index, not by date, so they would otherwise appear on the same
        // days of the new month. They are cleared after a refused step as well.
        m_bMarked[i] = FALSE;
        if (m_hWnd) InvalidateRect(&m_rcDayCells[i], FALSE);
    }
}
