/*
 * Draws a button from a picture strip holding four states side by side and shapes its window to
 * the visible pixels. SetPngImage loads the strip, resizes the window and builds two regions per
 * state; DrawItem picks a state from the item flags and the hover and press fields, applies its
 * region and draws its part of the strip and the caption. Mouse moves start the tracking behind
 * the hover state and create a pending tool tip. Buttons whose id is in kPad also post WM_PTZ_PAD
 * to the parent at press, and again at release or when the capture is lost.
 */
#include "png_button.h"

#include <gdiplus.h>

#include <vector>

#include "mfc_helpers.h"

namespace {

struct PadKey {
    int id;
    int index;
};
// Ids do not follow the order of the indexes, so they are looked up; no id gives 14.
constexpr PadKey kPad[] = {{1004, 0}, {1024, 1}, {1009, 2},  {1026, 3},  {1010, 4},  {1025, 5},  {1008, 6}, {1023, 7},
                           {1019, 8}, {1018, 9}, {1013, 10}, {1012, 11}, {1015, 12}, {1014, 13}, {1011, 15}};

// Region of the pixels of columns [x0, x0 + width) of the strip whose alpha is
// not zero, in coordinates relative to x0. Without pixel access every pixel
// counts as opaque.
HRGN OpaqueShape(const Gdiplus::BitmapData* bits, int x0, int width, int height) {
    if (width <= 0 || height <= 0) return ::CreateRectRgn(0, 0, 0, 0);
    if (!bits) return ::CreateRectRgn(0, 0, width, height);
    std::vector<RECT> runs;
    for (int y = 0; y < height; ++y) {
        // Rows are found through Stride, which may differ from the width or be negative; the alpha
        // is the top byte of each pixel.
        const auto* row =
            reinterpret_cast<const UINT32*>(static_cast<const BYTE*>(bits->Scan0) + ptrdiff_t(y) * bits->Stride);
        int x = 0;
        while (x < width) {
            while (x < width && (row[x0 + x] >> 24) == 0) ++x;
            int start = x;
            while (x < width && (row[x0 + x] >> 24) != 0) ++x;
            // One rectangle per run of visible pixels: alphas 0, 255, 255, 0, 9 give columns 1 to
            // 3 and 4 to 5, right ends excluded.
            if (x > start) runs.push_back(RECT{start, y, x, y + 1});
        }
    }
    if (runs.empty()) return ::CreateRectRgn(0, 0, 0, 0);
    std::vector<BYTE> buf(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(runs.size());
    data->rdh.nRgnSize = DWORD(runs.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, width, height};
    memcpy(data->Buffer, runs.data(), runs.size() * sizeof(RECT));
    HRGN rgn = ::ExtCreateRegion(nullptr, DWORD(buf.size()), data);
    return rgn ? rgn : ::CreateRectRgn(0, 0, 0, 0);
}

}  // namespace

// A result of -1 means the id is not in the table; the mouse handlers then post nothing.
int PtzPadIndex(int controlId) {
    for (const PadKey& k : kPad)
        if (k.id == controlId) return k.index;
    return -1;
}

IMPLEMENT_DYNAMIC(CPngButton, CButton)

BEGIN_MESSAGE_MAP(CPngButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEHOVER()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPngButton::CPngButton() = default;

CPngButton::~CPngButton() {
    FreeShapes();
    if (m_pToolTip) {
        if (m_pToolTip->m_hWnd) m_pToolTip->DestroyWindow();
        delete m_pToolTip;
    }
    FreePicture();
}

// The handles are nulled after deletion, so SetPngImage and the destructor can both call this at
// any time.
void CPngButton::FreeShapes() {
    for (int q = 0; q < 4; ++q) {
        if (m_hWndRgn[q]) ::DeleteObject(m_hWndRgn[q]);
        if (m_hClipRgn[q]) ::DeleteObject(m_hClipRgn[q]);
        m_hWndRgn[q] = m_hClipRgn[q] = nullptr;
    }
}

void CPngButton::FreePicture() {
    delete m_pImage;
    m_pImage = nullptr;
}

void CPngButton::PreSubclassWindow() {
    // This style makes Windows ask for the drawing; without it DrawItem would not be reached.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

void CPngButton::SetPngImage(LPCTSTR path) {
    FreePicture();
    FreeShapes();
    m_pImage = LoadPicture(path);
    m_nImageWidth = m_pImage ? int(m_pImage->GetWidth()) : 0;
    m_nImageHeight = m_pImage ? int(m_pImage->GetHeight()) : 0;
    // A 200-pixel strip gives states 50 wide, starting at 0, 50, 100 and 150.
    m_nStateWidth = m_nImageWidth / 4;
    // -1 matches no state, so the next DrawItem with a picture sets the window region anew.
    m_nRgnState = -1;
    if (m_nStateWidth <= 0 || m_nImageHeight <= 0) {  // nothing to show: as if unreadable
        FreePicture();
        m_nImageWidth = m_nImageHeight = m_nStateWidth = 0;
    }

    CRect rc;
    if (m_hWnd) {
        GetWindowRect(&rc);
        ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
    }
    if (m_pImage) {
        rc.right = rc.left + m_nStateWidth;
        rc.bottom = rc.top + m_nImageHeight;
    } else {
        // Without a picture the button keeps its place and size and draws a
        // plain face, so that it never vanishes unnoticed.
        ::OutputDebugStringW(CString(L"CPngButton: picture not loaded: ") + (path ? path : L""));
    }
    m_rcButton = rc;
    if (m_hWnd) {
        MoveWindow(&rc, TRUE);
        ModifyStyleEx(0, WS_EX_TRANSPARENT);
        // The shape of an earlier picture must go, or it would cut the plain face.
        if (!m_pImage) SetWindowRgn(nullptr, TRUE);
    }
    if (!m_pImage) return;

    Gdiplus::BitmapData bits{};
    Gdiplus::Rect all(0, 0, m_nImageWidth, m_nImageHeight);
    // Asking for 32-bit ARGB lets OpaqueShape read alpha whatever the file's format; if the lock
    // fails, each state gets a full rectangle.
    bool locked = m_pImage->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &bits) == Gdiplus::Ok;
    for (int q = 0; q < 4; ++q) {
        m_hWndRgn[q] = OpaqueShape(locked ? &bits : nullptr, q * m_nStateWidth, m_nStateWidth, m_nImageHeight);
        m_hClipRgn[q] = ::CreateRectRgn(0, 0, 0, 0);
        ::CombineRgn(m_hClipRgn[q], m_hWndRgn[q], nullptr, RGN_COPY);
    }
    if (locked) m_pImage->UnlockBits(&bits);
}

void CPngButton::SetButtonText(int xOffset, int yOffset, CString text, COLORREF colour, int fontHeight, BOOL vertical) {
    m_strCaption = text;
    m_nOffsetX = xOffset;
    m_nOffsetY = yOffset;
    m_crCaption = colour;
    m_nFontHeight = fontHeight;
    m_bVertical = vertical;
    m_nFormat = DT_CENTER;
    m_bWholeRect = 0;
    if (m_hWnd) Invalidate();
}

// The control is made for the area the button had at the first text, when the pointer
// first moves over the button or the control is asked for: most buttons never show theirs.
void CPngButton::SetToolTip(LPCTSTR text) {
    // Stored even while the control is pending, so MakeToolTip uses the latest text.
    m_strTip = text;
    if (!m_pToolTip && !m_bTipPending) {
        GetClientRect(&m_rcTip);
        m_bTipPending = true;
        if (!m_hWnd) MakeToolTip();
        return;
    }
    if (m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->UpdateTipText(text, this, 1);
}

void CPngButton::MakeToolTip() {
    // Cleared first, so a failed Create is not tried again; m_pToolTip then has no window, which
    // is why other code tests its m_hWnd.
    m_bTipPending = false;
    m_pToolTip = new CToolTipCtrl;
    if (!m_pToolTip->Create(this, TTS_ALWAYSTIP)) return;
    m_pToolTip->AddTool(this, m_strTip, &m_rcTip, 1);
    m_pToolTip->SetTipTextColor(RGB(0, 0, 0));
    m_pToolTip->SetDelayTime(150);
    m_pToolTip->UpdateTipText(m_strTip, this, 1);
}

CToolTipCtrl* CPngButton::ToolTip() {
    if (m_bTipPending) MakeToolTip();
    return m_pToolTip;
}

void CPngButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    HDC dc = dis->hDC;
    int saved = ::SaveDC(dc);
    int state = kNormal;
    // The order sets the priority: a disabled button looks disabled even when hovered or pressed.
    if (dis->itemState & ODS_DISABLED)
        state = kDisabled;
    else if ((dis->itemState & ODS_SELECTED) || m_bPressed)
        state = kPressed;
    else if (m_bHover)
        state = kHover;

    if (m_pImage) {
        Gdiplus::Graphics g(dc);
        if (state != m_nRgnState && m_hWndRgn[state]) {
            // The window system owns a region it is given: hand it a copy.
            HRGN copy = ::CreateRectRgn(0, 0, 0, 0);
            ::CombineRgn(copy, m_hWndRgn[state], nullptr, RGN_COPY);
            // Recorded before SetWindowRgn, so a redraw brought on by that call does not set the
            // region again.
            m_nRgnState = state;
            SetWindowRgn(copy, TRUE);
        }
        if (m_hClipRgn[state]) {
            Gdiplus::Region clip(m_hClipRgn[state]);
            g.SetClip(&clip, Gdiplus::CombineModeReplace);
        }
        g.DrawImage(m_pImage, Gdiplus::Rect(0, 0, m_nStateWidth, m_nImageHeight), state * m_nStateWidth, 0,
                    m_nStateWidth, m_nImageHeight, Gdiplus::UnitPixel);
    } else {
        RECT rc = dis->rcItem;
        ::DrawFrameControl(
            dc, &rc, DFC_BUTTON,
            DFCS_BUTTONPUSH | (state == kPressed ? DFCS_PUSHED : 0) | (state == kDisabled ? DFCS_INACTIVE : 0));
    }

    HFONT font = ::CreateFontW(m_nFontHeight, 0, 0, 0, m_nFontWeight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_crCaption);
    RECT rc = dis->rcItem;
    CString text = m_strCaption;
    if (!m_bWholeRect) {
        rc.left += m_nOffsetX;
        rc.top += m_nOffsetY;
        if (m_bVertical) {
            CString lines;
            // Each character gets its own line: AB becomes A, newline, B, newline. DrawText breaks
            // there because SetButtonText leaves DT_SINGLELINE out of the format.
            for (int i = 0; i < m_strCaption.GetLength(); ++i) {
                lines += m_strCaption[i];
                lines += L'\n';
            }
            text = lines;
        }
    }
    ::DrawTextW(dc, text, text.GetLength(), &rc, m_nFormat);
    ::SelectObject(dc, oldFont);
    ::RestoreDC(dc, saved);
    ::DeleteObject(font);
}

BOOL CPngButton::PreTranslateMessage(MSG* pMsg) {
    // The tip is made first, so this same move is relayed to it.
    if (pMsg->message == WM_MOUSEMOVE && m_bTipPending && m_hWnd) MakeToolTip();
    if (pMsg->message == WM_MOUSEMOVE && m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->RelayEvent(pMsg);
    return CButton::PreTranslateMessage(pMsg);
}

LRESULT CPngButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A double click is a second press: two clicks, not a double-click notice.
    if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
    return CButton::DefWindowProc(message, wParam, lParam);
}

void CPngButton::OnMouseMove(UINT, CPoint) {
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_LEAVE | TME_HOVER;
        tme.hwndTrack = m_hWnd;
        // One millisecond, so the hover notice, and with it the hover look, comes almost at once.
        tme.dwHoverTime = 1;
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    Default();
}

void CPngButton::OnMouseHover(UINT, CPoint) {
    m_bHover = 1;
    Invalidate();
}

void CPngButton::OnMouseLeave() {
    m_bTracking = 0;
    m_bHover = 0;
    Invalidate();
}

void CPngButton::OnLButtonDown(UINT, CPoint) {
    Invalidate();
    m_nPadIndex = -1;
    int pad = PtzPadIndex(GetDlgCtrlID());
    if (pad >= 0) {
        m_nPadIndex = pad;
        m_bPadDown = true;
        ::PostMessageW(::GetParent(m_hWnd), WM_PTZ_PAD, WPARAM(pad), 0);
    }
    // The base button still needs the press, to take the capture and report the click.
    Default();
}

void CPngButton::OnLButtonUp(UINT, CPoint) {
    Invalidate();
    // Cleared before Default: the base button releases the capture there, and OnCaptureChanged
    // would otherwise post a second release.
    m_bPadDown = false;
    if (PtzPadIndex(GetDlgCtrlID()) >= 0)
        ::PostMessageW(::GetParent(m_hWnd), WM_PTZ_PAD, WPARAM(m_nPadIndex), PTZ_PAD_RELEASE);
    Default();
}

// The button-up goes to whoever took the capture (a pop-up, a menu, another
// program): the press ends here.
void CPngButton::OnCaptureChanged(CWnd*) {
    // Posts the release only for a press still open, so the parent is not left with a pad held
    // down.
    if (m_bPadDown) {
        m_bPadDown = false;
        ::PostMessageW(::GetParent(m_hWnd), WM_PTZ_PAD, WPARAM(m_nPadIndex), PTZ_PAD_RELEASE);
    }
    Default();
}

// Reports the background as erased without painting it, leaving the whole picture to DrawItem.
BOOL CPngButton::OnEraseBkgnd(CDC*) { return TRUE; }

void CPngButton::OnDestroy() {
    CButton::OnDestroy();
    // The destructor calls FreePicture again, which is harmless because the pointer is now null.
    FreePicture();
    // Stops ToolTip from building a control for a window that is gone.
    m_bTipPending = false;
}
