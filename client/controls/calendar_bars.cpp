/*
 * Provides two child strips for a calendar window: one shows a date above the weekday names, the
 * other turns presses on five buttons into calls to the owner. The button bar works from two
 * indexes, the button under the pointer and the button held down, each -1 for none; painting, the
 * timer and the mouse handlers all read them. Holding an arrow button repeats its step by timer,
 * and releasing the mouse over it makes one more step. Losing the mouse capture ends the press
 * without that step. The bar's sizes follow from its images when the window is created, so the
 * owner can use its height only after that.
 */
#include "calendar_bars.h"

#include "calendar_wnd.h"
#include "control_cursors.h"
#include "control_palette.h"
#include "lang_ids.h"
#include "mem_dc.h"
#include "mfc_helpers.h"
#include "record_time_bar.h"
#include "res/controls2_res.h"
#include "vistrel_app.h"

namespace {
constexpr UINT_PTR kRepeatTimer = 1;

// The class is registered once and shared by both strips. It has no cursor of its own, so Windows
// does not replace the hand cursors that the bar sets while the mouse moves.
LPCTSTR PlainClass() {
    static LPCTSTR cls = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
    return cls;
}
}  // namespace

// ---- caption ----

BEGIN_MESSAGE_MAP(CCalendarCaptionWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CCalendarCaptionWnd::CCalendarCaptionWnd() {
    int y, m, d, h, mi, s;
    vistrel::GetCurrentDateParts(&y, &m, &d, &h, &mi, &s);
    m_dtCaption = vistrel::calnav::CalDate{y, m, d, 0, 0};
}

BOOL CCalendarCaptionWnd::Create(const RECT& rect, CWnd* pParent, UINT nID) {
    // The cast is unchecked: the parent has to be a CCalendarWnd.
    m_pOwner = static_cast<CCalendarWnd*>(pParent);
    // In the language of the window's creation, not of the object's.
    const bool persian = vistrel::GetHelperEnvironment().Persia();
    for (int i = 0; i < 7; ++i) m_strNames[i] = GetLangString(vistrel::calnav::WeekdayNameString(persian, i));
    return CWnd::Create(PlainClass(), L"", WS_CHILD | WS_VISIBLE, rect, pParent, nID);
}

void CCalendarCaptionWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // Ten pixels stay free at each side. A width of 188 gives columns of 24 running from 10 to
    // 178; any remainder of the division is left at the right.
    int w = (cx - 20) / 7;
    for (int i = 0; i < 7; ++i) m_rcNames[i] = CRect(10 + i * w, cy / 2 + 5, 10 + i * w + w, cy - 1);
}

BOOL CCalendarCaptionWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CCalendarCaptionWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // At a height of 36 the title ends at 21 and the strip for the names starts at 22. The name
    // cells laid out in OnSize run from 23 to 35, so they lie inside that strip.
    CRect title(0, 0, rc.Width(), rc.Height() * 3 / 5);
    FillGradient(&dc, title, palette::kHeadTop, palette::kHeadBottom);
    dc.Draw3dRect(&title, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
    CFont font;
    CreateArialFont(font, 12);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
    CString text;
    text.Format(L"%04d - %02d - %02d", m_dtCaption.year, m_dtCaption.month, m_dtCaption.day);
    dc.DrawText(text, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CRect names(0, title.bottom + 1, rc.Width(), rc.Height());
    dc.FillSolidRect(&names, palette::kDayNamesBack);
    dc.SetTextColor(palette::kDayNamesText);
    for (int i = 0; i < 7; ++i) dc.DrawText(m_strNames[i], &m_rcNames[i], DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
}

void CCalendarCaptionWnd::OnLButtonDown(UINT, CPoint) {
    if (m_pOwner) m_pOwner->SetFocus();
}

// ---- navigation bar ----

BEGIN_MESSAGE_MAP(CCalendarToolBarWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CCalendarToolBarWnd::CCalendarToolBarWnd() {
    // System colours serve until the owner's UpdateToolBarColours replaces them.
    m_crLight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_crDark = ::GetSysColor(COLOR_3DDKSHADOW);
    m_crText = ::GetSysColor(COLOR_BTNTEXT);
}

BOOL CCalendarToolBarWnd::Create(const RECT& rect, CWnd* pParent, UINT nID) {
    m_pOwner = static_cast<CCalendarWnd*>(pParent);
    return CWnd::Create(PlainClass(), L"", WS_CHILD | WS_VISIBLE, rect, pParent, nID);
}

int CCalendarToolBarWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    // Images are ten pixels wide. OnPaint draws image i for a plain button and i + 5 for a hot
    // one, up to index 9, so their order in the bitmap matters.
    if (!m_imageList.Create(IDB_CALENDAR_ARROWS, 10, 0, palette::kImageMask)) return -1;
    ImageList_GetIconSize(m_imageList.m_hImageList, &m_nImageWidth, &m_nImageHeight);
    // Images 10 pixels high give buttons of 20 and a bar of 3 * 20 / 2 + 2 = 32. This has to
    // happen before the first real layout, since OnSize here and in the owner use these values.
    m_nButtonSize = 2 * m_nImageHeight;
    m_nBarHeight = 3 * m_nButtonSize / 2 + 2;
    m_strToday = GetLangString(lang::kToday);
    // Tooltips are optional: if they cannot be made, the bar is still created.
    if (m_toolTip.Create(this, TTS_ALWAYSTIP)) {
        CRect empty(0, 0, 0, 0);
        bool all = true;
        // The loop reaches the four tip strings by adding 0 to 3 to the first ID, so the IDs must
        // stay in sequence.
        static_assert(lang::kNextYear == lang::kPreviousYear + 3);
        for (int i = 0; i < 4; ++i)
            all = m_toolTip.AddTool(this, GetLangString(lang::kPreviousYear + i), &empty, i + 1) && all;
        if (all) {
            m_toolTip.SetMaxTipWidth(32767);
            m_toolTip.SetDelayTime(TTDT_AUTOPOP, 32767);
            m_toolTip.SetDelayTime(TTDT_INITIAL, 500);
            m_toolTip.SetDelayTime(TTDT_RESHOW, 500);
        }
    }
    return 0;
}

void CCalendarToolBarWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    CRect rc;
    GetClientRect(&rc);
    int s = m_nButtonSize;
    int y = (rc.bottom - (rc.top + 2) - s) / 2 + rc.top + 2;
    // Two square buttons stand at each end and the today button takes what is left. For a width of
    // 188 and buttons of 20, they cover 10 to 30, 31 to 51, 137 to 157 and 158 to 178, with today
    // from 52 to 136.
    m_rcButtons[0] = CRect(rc.left + 10, y, rc.left + 10 + s, y + s);
    m_rcButtons[1] = CRect(m_rcButtons[0].right + 1, y, m_rcButtons[0].right + 1 + s, y + s);
    m_rcButtons[4] = CRect(rc.right - 10 - s, y, rc.right - 10, y + s);
    m_rcButtons[3] = CRect(m_rcButtons[4].left - 1 - s, y, m_rcButtons[4].left - 1, y + s);
    m_rcButtons[2] = CRect(m_rcButtons[1].right + 1, y, m_rcButtons[3].left - 1, y + s);
    if (m_toolTip.m_hWnd) {
        // Tools 1 to 4 were added with empty rectangles and get their places here. Index 2, the
        // today button, has no tip.
        const int tools[4] = {0, 1, 3, 4};
        for (int i = 0; i < 4; ++i) m_toolTip.SetToolRect(this, i + 1, &m_rcButtons[tools[i]]);
    }
}

int CCalendarToolBarWnd::ButtonAt(CPoint point) const {
    for (int i = 0; i < 5; ++i)
        if (m_rcButtons[i].PtInRect(point)) return i;
    return -1;
}

BOOL CCalendarToolBarWnd::OnEraseBkgnd(CDC* pDC) {
    CRect rc;
    GetClientRect(&rc);
    FillGradient(pDC, rc, palette::kHeadTop, palette::kHeadBottom);
    return TRUE;
}

void CCalendarToolBarWnd::OnPaint() {
    CPaintDC dc(this);
    CFont font;
    CreateArialFont(font, 12);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < 5; ++i) {
        CRect r = m_rcButtons[i], clip;
        if (!clip.IntersectRect(&r, &dc.m_ps.rcPaint)) continue;
        bool hot = i == m_nHotButton, pressed = i == m_nPressedButton;
        // The picture shifts by a pixel only while the pointer is on the button being held.
        int shift = hot && pressed ? 1 : 0;
        if (i == 2) {
            dc.SetTextColor(hot ? ::GetSysColor(COLOR_HIGHLIGHT) : m_crText);
            CRect t = r;
            t.OffsetRect(shift, shift);
            dc.DrawText(m_strToday, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        } else if (m_imageList.m_hImageList) {
            int x = r.left + (r.Width() - m_nImageWidth) / 2 + shift;
            int y = r.top + (r.Height() - m_nImageHeight) / 2 + shift;
            ImageList_Draw(m_imageList.m_hImageList, hot ? i + 5 : i, dc.m_hDC, x, y, ILD_TRANSPARENT);
        }
        // One condition alone, hot or held, gives a raised edge, both together a sunken one, and
        // neither leaves the button flat. A held button thus looks raised once the pointer slides
        // off it.
        if (hot != pressed)
            dc.Draw3dRect(&r, m_crLight, m_crDark);
        else if (hot && pressed)
            dc.Draw3dRect(&r, m_crDark, m_crLight);
    }
    dc.SelectObject(old);
}

void CCalendarToolBarWnd::StartTimer(UINT period) {
    SetTimer(kRepeatTimer, period);
    m_nTimerPeriod = period;
}

void CCalendarToolBarWnd::StopTimer() {
    KillTimer(kRepeatTimer);
    // KillTimer does not remove a WM_TIMER already in the queue; the zero period makes OnTimer
    // ignore such a late one.
    m_nTimerPeriod = 0;
}

void CCalendarToolBarWnd::RepaintButton(int button) {
    // Callers pass -1 freely when no button was hot or held.
    if (button < 0 || button > 4) return;
    // Erasing is needed because texts and images are drawn transparently: OnEraseBkgnd restores
    // the gradient, and without it the previous look would show through.
    InvalidateRect(&m_rcButtons[button], TRUE);
}

void CCalendarToolBarWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    RelayToolTip(m_toolTip, m_hWnd, WM_LBUTTONDOWN, nFlags, point);
    if (m_pOwner) m_pOwner->SetFocus();
    int pressed = ButtonAt(point);
    // Held, the button gets its release wherever the mouse goes.
    if (pressed >= 0 && ::GetCapture() != m_hWnd) SetCapture();
    m_nHotButton = m_nPressedButton = pressed;
    if (m_nPressedButton < 0) return;
    RepaintButton(m_nPressedButton);
    // Paints the pressed look now instead of waiting for the queue to empty.
    UpdateWindow();
    ::SetCursor(GetGrabCursor());
    // The arrows repeat while held, at first every 300 ms. Nothing is stepped yet, so a short
    // click makes a single step, on release. Today would gain nothing from repeating.
    if (m_nPressedButton != 2) {
        m_bFastRepeat = TRUE;
        m_nRepeatCount = 0;
        StartTimer(300);
    }
}

void CCalendarToolBarWnd::OnMouseMove(UINT nFlags, CPoint point) {
    RelayToolTip(m_toolTip, m_hWnd, WM_MOUSEMOVE, nFlags, point);
    int hot = ButtonAt(point);
    if (hot == m_nHotButton) return;
    int old = m_nHotButton;
    m_nHotButton = hot;
    ::SetCursor(GetPointCursor());
    // While a button is held, only crossing its own border causes a repaint; the other buttons do
    // not react to the pointer. With none held, both the button left and the one entered are
    // redrawn.
    if (m_nPressedButton < 0 || old == m_nPressedButton) RepaintButton(old);
    if (m_nPressedButton < 0 || hot == m_nPressedButton) RepaintButton(hot);
    // Capturing the mouse on entering a button lets the bar see the pointer leave its window and
    // drop the highlight. The capture is given back once the pointer is off the buttons and none
    // is held.
    if (old < 0 && hot >= 0 && ::GetCapture() != m_hWnd)
        SetCapture();
    else if (hot < 0 && m_nPressedButton < 0 && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CCalendarToolBarWnd::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kRepeatTimer) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    if (!m_nTimerPeriod) return;                                           // no repeat runs (the today button has none)
    if (m_nPressedButton < 0 || m_nHotButton != m_nPressedButton) return;  // paused off the button
    if (m_pOwner) m_pOwner->OnToolBarButton(m_nPressedButton);
    // The flag is TRUE while the speed-up is still to come. Steps see counts of 0 to 10, so the
    // eleventh one switches the period from 300 to 100 ms. Ticks paused off the button are not
    // counted.
    if (m_bFastRepeat) {
        int before = m_nRepeatCount++;
        if (before >= 10) {
            m_bFastRepeat = FALSE;
            StopTimer();
            StartTimer(100);
        }
    }
}

void CCalendarToolBarWnd::OnLButtonUp(UINT nFlags, CPoint point) {
    RelayToolTip(m_toolTip, m_hWnd, WM_LBUTTONUP, nFlags, point);
    StopTimer();
    int pressed = m_nPressedButton, hot = m_nHotButton;
    // Both indexes are saved and cleared before the capture is released, because OnCaptureChanged
    // runs inside ReleaseCapture and must find no press to end.
    m_nHotButton = m_nPressedButton = -1;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // Only a release over the button that was pressed makes the step; sliding off first cancels
    // it.
    if (pressed >= 0 && ButtonAt(point) == pressed) {
        if (m_pOwner) m_pOwner->OnToolBarButton(pressed);
        ::SetCursor(GetPointCursor());
    }
    RepaintButton(pressed);
    RepaintButton(hot);
}

// Another window took the mouse (a box, a menu, another program): the release
// will not come here, so a held button ends now, without its final step.
void CCalendarToolBarWnd::OnCaptureChanged(CWnd*) {
    StopTimer();
    int pressed = m_nPressedButton, hot = m_nHotButton;
    m_nHotButton = m_nPressedButton = -1;
    RepaintButton(pressed);
    RepaintButton(hot);
    Default();
}
