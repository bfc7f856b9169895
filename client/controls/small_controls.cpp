/*
 * Paints and filters input for small dialog controls that work independently of each other. The
 * label measures its text with FitTextLine both when painting and when asked what it shows, so the
 * two answers agree. The edit box with the input rule tests typed characters before the control
 * gets them, blocks pastes, and trims other text after the change has happened. The image panel
 * owns a GDI+ image, so GDI+ must be started before a file is set and stay up until the image is
 * deleted.
 */
#include "small_controls.h"

#include <gdiplus.h>

#include <string>

#include "core_helpers.h"
#include "mem_dc.h"
#include "vistrel/text_helpers.h"

// ---- CColorBtn ----

void CColorBtn::PreSubclassWindow() {
    // DrawItem is reached only for a button with BS_OWNERDRAW, so the style is added on
    // subclassing and the dialog template need not carry it.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CColorBtn::DrawItem(LPDRAWITEMSTRUCT dis) {
    CRect item(dis->rcItem);
    int w = item.Width(), h = item.Height();
    if (w <= 0 || h <= 0) return;
    CMemDC mem(CDC::FromHandle(dis->hDC), CRect(0, 0, w, h));

    const COLORREF light = RGB(185, 185, 185), dark = ::GetSysColor(COLOR_3DDKSHADOW);
    mem.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    mem.Draw3dRect(0, 0, w, h, light, dark);
    mem.Draw3dRect(2, 2, w - 4, h - 4, dark, light);
    // The swatch is inset 7 pixels on each side: a 40 x 20 button gets one of 26 x 6, and at 14
    // pixels or less either way there is no room for it.
    if (w > 14 && h > 14) mem.FillSolidRect(7, 7, w - 14, h - 14, m_crSwatch);
    mem.FillSolidRect(w - 9, h - 7, 5, 3, RGB(240, 240, 240));
    // LineTo leaves out its end point, so the rows are 5, 3 and 1 pixels long and form a triangle
    // pointing down.
    for (int i = 0; i < 3; ++i) {
        mem.MoveTo(w - 8 + i, h - 6 + i);
        mem.LineTo(w - 3 - i, h - 6 + i);
    }
}

// ---- CColorStatic ----

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_PAINT()
    ON_MESSAGE(WM_SETTEXT, &CColorStatic::OnSetText)
    ON_MESSAGE(WM_SETFONT, &CColorStatic::OnSetFont)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CColorStatic::CColorStatic() : m_crTextColor(::GetSysColor(COLOR_BTNTEXT)) {}

// The label paints no background of its own, so old text would stay under the new; the parent is
// made to erase and repaint the area beneath it.
void CColorStatic::EraseInParent() {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    CRect rc;
    GetWindowRect(&rc);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    ::InvalidateRect(parent, &rc, TRUE);
}

// Measures with the font selected in dc, so the caller must select the label's font first.
CString FitTextLine(CDC& dc, const CString& text, int width) {
    const std::wstring fitted =
        vistrel::FitOneLine(std::wstring_view(text.GetString(), size_t(text.GetLength())), width,
                            [&dc](std::wstring_view s) { return dc.GetTextExtent(s.data(), int(s.size())).cx; });
    return CString(fitted.c_str());
}

CString CColorStatic::DrawnText() {
    CString text;
    GetWindowText(text);
    if (!m_hWnd || !(GetStyle() & SS_ENDELLIPSIS)) return text;
    CClientDC dc(this);
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    CRect rc;
    GetClientRect(&rc);
    // Must use the same font and width as OnPaint, or the result would differ from what is on the
    // screen.
    const CString drawn = FitTextLine(dc, text, rc.Width());
    if (old) dc.SelectObject(old);
    return drawn;
}

void CColorStatic::OnPaint() {
    // Without the style the standard control draws the text and takes its colours from CtlColor.
    if (!(GetStyle() & SS_ENDELLIPSIS)) {
        Default();
        return;
    }
    CPaintDC dc(this);
    // GetFont gives null when no font was set; the DC then keeps its default one and there is
    // nothing to restore.
    CFont* font = GetFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    CRect rc;
    GetClientRect(&rc);
    CString text;
    GetWindowText(text);
    const CString drawn = FitTextLine(dc, text, rc.Width());
    dc.SetTextColor(m_crTextColor);
    dc.SetBkMode(TRANSPARENT);
    const UINT align = (GetStyle() & SS_TYPEMASK) == SS_CENTER ? DT_CENTER : DT_LEFT;
    // GetTextExtent counts an ampersand as a character, so DT_NOPREFIX keeps the drawn line as
    // wide as the measured one.
    dc.DrawText(drawn, &rc, align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if (old) dc.SelectObject(old);
}

LRESULT CColorStatic::OnSetText(WPARAM, LPARAM) {
    EraseInParent();
    return Default();
}

LRESULT CColorStatic::OnSetFont(WPARAM, LPARAM) {
    EraseInParent();
    return Default();
}

// The null brush leaves the parent's pixels in place. Being a non-null handle, it also stops MFC
// from asking the parent for colours; a stock object needs no deletion.
HBRUSH CColorStatic::CtlColor(CDC* pDC, UINT) {
    pDC->SetTextColor(m_crTextColor);
    pDC->SetBkMode(TRANSPARENT);
    return HBRUSH(::GetStockObject(NULL_BRUSH));
}

// ---- CQdEdit ----

BEGIN_MESSAGE_MAP(CQdEdit, CEdit)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_RBUTTONDOWN()
    ON_MESSAGE(WM_PASTE, &CQdEdit::OnPaste)
    ON_MESSAGE(WM_SETTEXT, &CQdEdit::OnSetText)
    ON_CONTROL_REFLECT(EN_CHANGE, &CQdEdit::OnChange)
END_MESSAGE_MAP()

namespace {

std::wstring EditText(const CWnd& w) {
    CString s;
    w.GetWindowText(s);
    return std::wstring(static_cast<LPCWSTR>(s), size_t(s.GetLength()));
}

// A character above U+FFFF is typed as two WM_CHAR messages, high half first: U+1F600 comes as
// D83D, then DE00.
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool CQdEdit::Accepts(UINT c) const {
    std::wstring text = EditText(*this);
    switch (m_nInputMode) {
    // Compares the length before the character goes in: with a limit of 4 the fourth digit is
    // accepted at length 3 and a fifth is refused.
    case 0: return c >= '0' && c <= '9' && text.size() < m_nMaxLength;
    case 1: {
        if (c == 0x16) return false;  // Ctrl+V: a paste, not a character
        int start = 0, end = 0;
        GetSel(start, end);
        // A start outside the text just read is taken as its end, which keeps the lookup and the
        // insertion below in range.
        size_t at = start < 0 || size_t(start) > text.size() ? text.size() : size_t(start);
        // The second half of a pair only after its first half.
        if (IsLowSurrogate(wchar_t(c)) && (at == 0 || !IsHighSurrogate(text[at - 1]))) return false;
        // Counted where it goes in: the same bytes as appending it, except that
        // it completes a pair there.
        text.insert(at, 1, wchar_t(c));
        size_t bytes = WideToUtf8(text).size();
        // The first half of a pair needs room for the whole character.
        if (IsHighSurrogate(wchar_t(c))) bytes += 1;
        // With a limit of 10 and 8 bytes of text, a two-byte character still fits at exactly 10,
        // and a three-byte one would make 11 and is refused.
        return bytes <= m_nMaxLength;
    }
    case 2:
        return ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) &&
               text.size() < m_nMaxLength;
    default: return false;
    }
}

void CQdEdit::OnChar(UINT nChar, UINT, UINT) {
    // Backspace arrives as character 8, which Accepts refuses in modes 0 and 2, so it is let
    // through first. Free input skips the check, and then only OnChange limits the text, in mode
    // 1.
    if (nChar == 8 || Accepts(nChar) || m_bFreeInput) Default();
}

BOOL CQdEdit::PreTranslateMessage(MSG* pMsg) {
    // Swallowed before the key is translated, so no character 0x16 follows it.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'V' && (::GetKeyState(VK_CONTROL) & 0x8000) && !m_bFreeInput)
        return TRUE;
    return CEdit::PreTranslateMessage(pMsg);
}

void CQdEdit::OnKeyDown(UINT nChar, UINT, UINT) {
    // Shift+Insert pastes inside the edit control without a WM_PASTE.
    if (nChar == VK_INSERT && ::GetKeyState(VK_SHIFT) < 0 && ::GetKeyState(VK_CONTROL) >= 0 && !m_bFreeInput) return;
    Default();
}

LRESULT CQdEdit::OnPaste(WPARAM, LPARAM) { return m_bFreeInput ? Default() : 0; }

void CQdEdit::OnRButtonDown(UINT, CPoint) {
    if (m_bFreeInput) Default();
}

LRESULT CQdEdit::OnSetText(WPARAM, LPARAM) {
    // The old value is restored, not false: OnChange can set the text from inside an outer
    // WM_SETTEXT, which must stay marked until it is done.
    bool outer = m_bSettingText;
    m_bSettingText = true;
    LRESULT r = Default();
    m_bSettingText = outer;
    return r;
}

void CQdEdit::OnChange() {
    if (m_nInputMode != 1 || (!m_bFreeInput && m_bSettingText)) return;
    std::wstring text = EditText(*this);
    if (WideToUtf8(text).size() <= m_nMaxLength) return;
    // With a limit of 5, "ab" and two three-byte characters make 8 bytes; dropping the last
    // character gives 5 and the loop stops.
    while (!text.empty() && WideToUtf8(text).size() > m_nMaxLength) {
        text.pop_back();
        if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();  // never half a character
    }
    // Raises EN_CHANGE again; the text fits by then, so the nested OnChange returns at its size
    // check.
    SetWindowText(text.c_str());
}

// ---- CShowStaic ----

BEGIN_MESSAGE_MAP(CShowStaic, CStatic)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CShowStaic::CShowStaic() = default;

CShowStaic::~CShowStaic() {
    delete m_pImage;
    m_pImage = nullptr;
}

void CShowStaic::SetImageFile(LPCWSTR path, int keepAspect, int buffered, COLORREF background) {
    // A file that cannot be loaded still gives an object; the failure shows only in its status,
    // which DrawImage checks. GDI+ keeps the file open as long as the object lives.
    Gdiplus::Image* image = path ? new Gdiplus::Image(path) : nullptr;
    delete m_pImage;
    m_pImage = image;
    m_bKeepAspect = keepAspect;
    m_bBuffered = buffered;
    if (!image) return;
    m_crBack = background;
    if (m_hWnd) Invalidate();
}

// Needs h and ih above zero when proportions are kept. An image that fits is centred at its own
// size: 40 x 20 in 100 x 100 goes to (30, 40)-(70, 60).
CRect CShowStaic::PlaceImage(int w, int h, int iw, int ih, bool keepAspect) {
    if (!keepAspect) return CRect(0, 0, w, h);
    float ri = float(iw) / float(ih), ra = float(w) / float(h);
    auto fitHeight = [&] {
        float wp = float(h) * ri;
        int x0 = int((float(w) - wp) * 0.5f);
        return CRect(x0, 0, int(wp + float(x0)), h);
    };
    auto fitWidth = [&] {
        float hp = float(w) / ri;
        int y0 = int((float(h) - hp) * 0.5f);
        return CRect(0, y0, w, int(hp + float(y0)));
    };
    if (w >= iw && h >= ih) {
        int x0 = (w - iw) / 2, y0 = (h - ih) / 2;
        return CRect(x0, y0, x0 + iw, y0 + ih);
    }
    // Only the height is too small here, so scaling to it also keeps the width inside: 200 x 200
    // in 300 x 100 becomes 100 x 100 at x 100.
    if (w >= iw) return fitHeight();
    if (h >= ih) return fitWidth();
    if (ra == ri) return CRect(0, 0, w, h);
    // Both sides are too small, and the relatively tighter one decides: 400 x 200 in 100 x 100 has
    // ratios 2 and 1, so the width is filled and the image lies at y 25 to 75.
    return ra < ri ? fitWidth() : fitHeight();
}

void CShowStaic::DrawImage(HDC dc, int w, int h) {
    if (!m_pImage || m_pImage->GetLastStatus() != Gdiplus::Ok) return;
    int iw = int(m_pImage->GetWidth()), ih = int(m_pImage->GetHeight());
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
    CRect dst = PlaceImage(w, h, iw, ih, m_bKeepAspect != 0);
    Gdiplus::Graphics g(dc);
    // GDI+ takes the top left, top right and bottom left corners and derives the fourth.
    Gdiplus::Point corners[3] = {{dst.left, dst.top}, {dst.right, dst.top}, {dst.left, dst.bottom}};
    g.DrawImage(m_pImage, corners, 3);
}

void CShowStaic::OnPaint() {
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    int w = rc.Width(), h = rc.Height();
    // Unbuffered, the image goes straight to the window and m_crBack is not used.
    if (!m_bBuffered) {
        DrawImage(paint.m_hDC, w, h);
        return;
    }
    CMemDC mem(&paint, &rc);
    CBrush back(m_crBack);
    // Filled first, as a fitted image can leave bars around it.
    mem.FillRect(&rc, &back);
    DrawImage(mem.m_hDC, w, h);
}

void CShowStaic::OnDestroy() {
    delete m_pImage;
    // Cleared because the destructor deletes the pointer again.
    m_pImage = nullptr;
    CStatic::OnDestroy();
}

// ---- CUIDEditOw ----

BEGIN_MESSAGE_MAP(CUIDEditOw, CEdit)
    ON_WM_CHAR()
END_MESSAGE_MAP()

BOOL CUIDEditOw::PreTranslateMessage(MSG* pMsg) {
    m_bBackspace = pMsg->message == 8;
    return CEdit::PreTranslateMessage(pMsg);
}

void CUIDEditOw::OnChar(UINT nChar, UINT, UINT) {
    // Set before Default, since the edit control sends EN_CHANGE from inside it and the owner can
    // read the flag there.
    m_bBackspace = nChar == 8;
    Default();
}
