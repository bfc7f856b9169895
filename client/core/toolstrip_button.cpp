/*
 * Paints a push button from a strip of four equal pictures and keeps the state that picks one. The
 * mouse handlers set flags and ask for a repaint; DrawItem turns the flags and the item state into
 * a picture. SetPngImage and SetToolTip need the window to exist for their full effect, as size
 * and tip belong to it.
 */
#include "toolstrip_button.h"

BEGIN_MESSAGE_MAP(CToolStripButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CToolStripButton::~CToolStripButton() = default;

void CToolStripButton::PreSubclassWindow() {
    // The button type is a number in the low style bits, not a set of flags, so the old type is
    // cleared first; owner draw is what brings DrawItem its calls.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CToolStripButton::SetPngImage(LPCTSTR path) {
    m_pImage.reset(Gdiplus::Bitmap::FromFile(path));
    // FromFile hands back an object even for a file it could not read, so the status decides.
    if (m_pImage && m_pImage->GetLastStatus() != Gdiplus::Ok) m_pImage.reset();
    m_nStateWidth = m_pImage ? int(m_pImage->GetWidth()) / 4 : 0;
    m_nHeight = m_pImage ? int(m_pImage->GetHeight()) : 0;
    if (m_nStateWidth > 0 && m_nHeight > 0 && m_hWnd) {
        CRect r;
        GetWindowRect(&r);
        if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
        MoveWindow(r.left, r.top, m_nStateWidth, m_nHeight, TRUE);
    }
    if (m_hWnd) Invalidate();
}

void CToolStripButton::SetToolTip(LPCTSTR text) {
    if (!m_hWnd) return;
    if (!m_tip.m_hWnd) {
        m_tip.Create(this, TTS_ALWAYSTIP);
        CRect r;
        GetClientRect(&r);
        m_tip.AddTool(this, text, &r, 1);
        m_tip.SetTipTextColor(RGB(0, 0, 0));
        m_tip.SetDelayTime(150);
    }
    m_tip.UpdateTipText(text, this, 1);
}

BOOL CToolStripButton::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_MOUSEMOVE && m_tip.m_hWnd) m_tip.RelayEvent(pMsg);
    return CButton::PreTranslateMessage(pMsg);
}

void CToolStripButton::OnMouseMove(UINT nFlags, CPoint point) {
    if (!m_bTracking) {
        // Leave tracking ends with each WM_MOUSELEAVE, so it is asked for anew on the first move
        // after one.
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    if (!m_bHover) {
        m_bHover = TRUE;
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(nFlags, point);
}

void CToolStripButton::OnMouseLeave() {
    m_bTracking = FALSE;
    m_bHover = FALSE;
    Invalidate(FALSE);
}

BOOL CToolStripButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CToolStripButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    HDC dc = lpDIS->hDC;
    RECT rc = lpDIS->rcItem;
    // Disabled wins over pressed, and pressed over hover; with pictures 50 wide, state 2 is copied
    // from x = 100.
    int state = 0;
    if (lpDIS->itemState & ODS_DISABLED) state = 3;
    else if ((lpDIS->itemState & ODS_SELECTED) || m_bPressed) state = 2;
    else if (m_bHover) state = 1;
    if (m_pImage && m_nStateWidth > 0) {
        Gdiplus::Graphics g(dc);
        g.DrawImage(m_pImage.get(), Gdiplus::Rect(0, 0, m_nStateWidth, m_nHeight), state * m_nStateWidth, 0,
                    m_nStateWidth, m_nHeight, Gdiplus::UnitPixel);
        return;
    }
    // No picture: a plain face, so the button never disappears.
    static const COLORREF kFace[] = {RGB(58, 64, 76), RGB(74, 82, 98), RGB(36, 110, 170), RGB(50, 50, 54)};
    HBRUSH b = ::CreateSolidBrush(kFace[state]);
    ::FillRect(dc, &rc, b);
    ::DeleteObject(b);
    ::FrameRect(dc, &rc, HBRUSH(::GetStockObject(GRAY_BRUSH)));
}
