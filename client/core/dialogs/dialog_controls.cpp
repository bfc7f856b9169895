/*
 * Draws a static with a transparent ground and a push button from a strip of state pictures. The
 * static leaves its background to the parent, so a text change has to make the parent repaint. The
 * button becomes owner-drawn when its window is attached; its setters store picture and caption
 * and invalidate it, and DrawItem then paints from those fields.
 */
#include "dialog_controls.h"

#include <gdiplus.h>

BEGIN_MESSAGE_MAP(CDlgColorStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_MESSAGE(WM_SETTEXT, &CDlgColorStatic::OnSetText)
END_MESSAGE_MAP()

HBRUSH CDlgColorStatic::CtlColor(CDC* pDC, UINT) {
    // The hollow brush paints nothing, so the parent's ground shows through behind the text.
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crTextColor);
    return HBRUSH(::GetStockObject(NULL_BRUSH));
}

LRESULT CDlgColorStatic::OnSetText(WPARAM, LPARAM) {
    // The new text is stored first, so the repaint asked for below already draws it.
    LRESULT r = Default();
    // Transparent: the old text goes only when the parent repaints the ground below.
    if (CWnd* parent = GetParent()) {
        CRect rc;
        GetWindowRect(&rc);
        parent->ScreenToClient(&rc);
        parent->InvalidateRect(&rc, TRUE);
    }
    return r;
}

BEGIN_MESSAGE_MAP(CDlgPngButton, CButton)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgPngButton::~CDlgPngButton() { delete static_cast<Gdiplus::Image*>(m_picture); }

void CDlgPngButton::PreSubclassWindow() {
    // The button type is a number in the masked bits, not a flag, so the old type is cleared
    // before the new one is set. Without owner drawing, DrawItem would not be called.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CDlgPngButton::SetPngImage(LPCTSTR path) {
    // The button owns the image. The pointer is cleared at once, so a failed load leaves the plain
    // face and no dangling pointer.
    delete static_cast<Gdiplus::Image*>(m_picture);
    m_picture = nullptr;
    auto* image = Gdiplus::Image::FromFile(path);
    // Below 4 pixels a quarter of the width would round to 0 and leave nothing to draw.
    if (image && image->GetLastStatus() == Gdiplus::Ok && image->GetWidth() >= 4) m_picture = image;
    else delete image;
    Invalidate();
}

void CDlgPngButton::SetButtonText(int xOffset, int yOffset, CString text, COLORREF colour, int fontHeight, BOOL) {
    m_dx = xOffset;
    m_dy = yOffset;
    m_caption = text;
    m_colour = colour;
    m_fontHeight = fontHeight;
    // The window text is kept equal to the caption, for code that reads it from the window.
    SetWindowText(text);
    Invalidate(TRUE);
}

// Claims the erase as done, since DrawItem covers the face; erasing first would flicker.
BOOL CDlgPngButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPngButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CRect rc(dis->rcItem);
    HDC dc = dis->hDC;
    // Disabled wins over pressed. The number is also the picture's place in the strip.
    const int state = (dis->itemState & ODS_DISABLED) ? 3 : (dis->itemState & ODS_SELECTED) ? 2 : 0;
    auto* image = static_cast<Gdiplus::Image*>(m_picture);
    if (image) {
        Gdiplus::Graphics g(dc);
        // A strip 400 pixels wide gives w = 100, so a pressed button takes columns 200 to 299,
        // stretched to the button's size.
        const int w = int(image->GetWidth()) / 4, h = int(image->GetHeight());
        g.DrawImage(image, Gdiplus::Rect(rc.left, rc.top, rc.Width(), rc.Height()), state * w, 0, w, h,
                    Gdiplus::UnitPixel);
    } else {
        // No picture: a plain face, so the button never goes invisible.
        ::FillRect(dc, &rc, ::GetSysColorBrush(state == 2 ? COLOR_BTNSHADOW : COLOR_BTNFACE));
        ::DrawEdge(dc, &rc, state == 2 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    // Until SetButtonText gives a caption, the window's own text is shown.
    CString text = m_caption.IsEmpty() ? CString() : m_caption;
    if (text.IsEmpty()) {
        int n = GetWindowTextLength();
        if (n > 0) GetWindowText(text);
    }
    // A negative height asks for the character height, not the taller cell height.
    HFONT font = ::CreateFontW(-m_fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, image ? m_colour : ::GetSysColor(state == 3 ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // Only this copy is shifted by the offsets; the focus rectangle stays on the button's own
    // bounds.
    CRect textRc = rc;
    textRc.OffsetRect(m_dx, m_dy);
    ::DrawTextW(dc, text, -1, &textRc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    if (dis->itemState & ODS_FOCUS) {
        CRect f = rc;
        f.DeflateRect(3, 3);
        ::DrawFocusRect(dc, &f);
    }
}
