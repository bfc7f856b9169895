/*
 * Draws a horizontal slider from bitmaps and turns mouse and key input into a position within a
 * range. Loading pictures fills three things together: the bitmap handles, the flags that painting
 * tests, and the sizes from which PosToPixel and PixelToPos work out the track. Painting and
 * dragging share these two conversions, so the thumb is drawn where the mouse finds it. The shown
 * position is m_nPos, while m_nOwnerPos holds the one the owner set or was last told, to which a
 * drag falls back when it ends without a report. Changes made by the operator are posted to the
 * parent; changes made through SetPos are not.
 */
#include "bitmap_slider.h"

namespace {

// Clears the caller's handle after deleting the bitmap, so a second release, such as the
// destructor's after OnDestroy, finds nothing to delete.
void FreeBitmap(HBITMAP& h) {
    if (h) ::DeleteObject(h);
    h = nullptr;
}

// Loads the picture at its own size as a DIB section. The caller owns the bitmap; a failed load
// returns null and leaves only a line in the debug output.
HBITMAP LoadBmpFile(const CString& path) {
    HBITMAP h = HBITMAP(::LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!h) ::OutputDebugStringW(CString(L"CBitmapSlider: picture not loaded: ") + path + L"\n");
    return h;
}

// A null handle gives 0 by 0, because the structure stays zeroed.
SIZE BitmapSize(HBITMAP h) {
    BITMAP bm{};
    if (h) ::GetObjectW(h, sizeof(bm), &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Monochrome mask (1 = transparent); the image's transparent pixels become black.
HBITMAP BuildMask(HBITMAP image, COLORREF colour, int pickX, int pickY) {
    SIZE sz = BitmapSize(image);
    HBITMAP mask = ::CreateBitmap(sz.cx, sz.cy, 1, 1, nullptr);
    HDC src = ::CreateCompatibleDC(nullptr);
    HDC dst = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = ::SelectObject(src, image);
    HGDIOBJ oldDst = ::SelectObject(dst, mask);
    // This value, the default in the header, means that the colour is read from the image at
    // (pickX, pickY). RGB() leaves the high byte zero, so it cannot collide with a colour built
    // that way.
    if (colour == 0xFF000000) colour = ::GetPixel(src, pickX, pickY);
    // When GDI copies a colour bitmap to a monochrome one, pixels equal to the source's background
    // colour become 1 and the rest 0. Setting the transparent colour as background thus makes the
    // mask in one copy.
    COLORREF oldBk = ::SetBkColor(src, colour);
    ::BitBlt(dst, 0, 0, sz.cx, sz.cy, src, 0, 0, SRCCOPY);
    ::SetBkColor(src, RGB(0, 0, 0));
    // In the copy back, 0 bits take the text colour and 1 bits the background colour. White text
    // over a black background makes the AND keep the opaque pixels and blacken the transparent
    // ones, which the later OR drawing depends on.
    COLORREF oldText = ::SetTextColor(src, RGB(255, 255, 255));
    ::BitBlt(src, 0, 0, sz.cx, sz.cy, dst, 0, 0, SRCAND);
    ::SetBkColor(src, oldBk);
    ::SetTextColor(src, oldText);
    ::SelectObject(src, oldSrc);
    ::SelectObject(dst, oldDst);
    ::DeleteDC(src);
    ::DeleteDC(dst);
    // The caller owns the mask and has to delete it along with its image.
    return mask;
}

// Columns [x0, x1) of the control from the image, column x showing image column
// x (opaque drawing repeats the image with the period of its width).
void DrawColumns(HDC dst, HBITMAP image, HBITMAP mask, int x0, int x1, int height) {
    // An empty span is normal: with the thumb centre at pixel 0 there is nothing to draw on its
    // left.
    if (!image || x1 <= x0) return;
    SIZE sz = BitmapSize(image);
    if (sz.cx <= 0) return;
    HDC src = ::CreateCompatibleDC(dst);
    HGDIOBJ old = ::SelectObject(src, image);
    if (mask) {
        HDC m = ::CreateCompatibleDC(dst);
        HGDIOBJ oldM = ::SelectObject(m, mask);
        // These colours turn mask bits of 1 into white and 0 into black. The AND therefore keeps
        // the background where the image is transparent and clears it elsewhere, and the OR then
        // fills the cleared pixels. The two copies must stay in this order.
        COLORREF bk = ::SetBkColor(dst, RGB(255, 255, 255));
        COLORREF tx = ::SetTextColor(dst, RGB(0, 0, 0));
        // Masked drawing does not repeat the image, so columns beyond its width keep what was
        // there.
        int right = x1 < sz.cx ? x1 : sz.cx;
        if (right > x0) {
            ::BitBlt(dst, x0, 0, right - x0, height, m, x0, 0, SRCAND);
            ::BitBlt(dst, x0, 0, right - x0, height, src, x0, 0, SRCPAINT);
        }
        ::SetBkColor(dst, bk);
        ::SetTextColor(dst, tx);
        ::SelectObject(m, oldM);
        ::DeleteDC(m);
    } else {
        // For an image 100 wide and the span 30 to 250, this copies 70 columns from image column
        // 30, then 100 from column 0, then 50. Starting at x modulo the width keeps the pattern
        // unbroken where two calls meet at the thumb.
        for (int x = x0; x < x1;) {
            int sx = x % sz.cx;
            int w = sz.cx - sx;
            if (w > x1 - x) w = x1 - x;
            ::BitBlt(dst, x, 0, w, height, src, sx, 0, SRCCOPY);
            x += w;
        }
    }
    ::SelectObject(src, old);
    ::DeleteDC(src);
}

}  // namespace

// ---- CBitmapSlider ----

BEGIN_MESSAGE_MAP(CBitmapSlider, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_KEYDOWN()
    ON_WM_GETDLGCODE()
    ON_WM_ENABLE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBitmapSlider::CBitmapSlider() = default;

CBitmapSlider::~CBitmapSlider() {
    ReleaseChannel();
    ReleaseThumb();
}

void CBitmapSlider::ReleaseChannel() {
    FreeBitmap(m_hChannel);
    FreeBitmap(m_hChannelMask);
    FreeBitmap(m_hChannelActive);
    FreeBitmap(m_hChannelActiveMask);
    FreeBitmap(m_hChannelFill);
}

void CBitmapSlider::ReleaseThumb() {
    FreeBitmap(m_hThumb);
    FreeBitmap(m_hThumbMask);
    FreeBitmap(m_hThumbActive);
    FreeBitmap(m_hThumbActiveMask);
    FreeBitmap(m_hThumbDisabled);
    FreeBitmap(m_hThumbDisabledMask);
    FreeBitmap(m_hThumbBg);
    m_nThumbBgX = -1;
}

void CBitmapSlider::PreSubclassWindow() {
    // A static control lets mouse input through to its dialog unless it notifies.
    ModifyStyle(0, SS_NOTIFY);
    // WM_ENABLE arrives only on a change, so the initial state has to be read here.
    m_bEnabled = IsWindowEnabled();
    if (!m_bChannel) {
        // Until a channel is loaded the geometry is the client area's.
        GetClientRect(&m_rcClient);
        m_nWidth = m_rcClient.Width();
        m_nHeight = m_rcClient.Height();
    }
    CStatic::PreSubclassWindow();
}

BOOL CBitmapSlider::PreTranslateMessage(MSG* pMsg) { return CStatic::PreTranslateMessage(pMsg); }

// Replaces the channel pictures and takes the geometry from the normal one. An empty normal path
// removes that picture and counts as success; a file that fails to load returns FALSE. m_bChannel
// is set only at the very end, so painting skips the channel after a failure. The fill path is
// considered only when an active path is given.
BOOL CBitmapSlider::SetChannelImages(CString normal, CString active, CString fill, BOOL bTransparent,
                                     COLORREF transparentColour, int pickX, int pickY) {
    if (normal.IsEmpty()) {
        FreeBitmap(m_hChannel);
        FreeBitmap(m_hChannelMask);
        FreeBitmap(m_hChannelActive);
        FreeBitmap(m_hChannelActiveMask);
        m_bChannel = m_bChannelActive = FALSE;
        return TRUE;
    }
    FreeBitmap(m_hChannel);
    FreeBitmap(m_hChannelMask);
    m_bChannel = FALSE;
    m_hChannel = LoadBmpFile(normal);
    if (!m_hChannel) return FALSE;
    if (bTransparent) m_hChannelMask = BuildMask(m_hChannel, transparentColour, pickX, pickY);
    // When a later picture fails, the normal one is given up with its mask. The flag is still
    // FALSE at that point, so only the bitmaps need freeing.
    auto failed = [&] {
        FreeBitmap(m_hChannel);
        FreeBitmap(m_hChannelMask);
        return FALSE;
    };
    if (!active.IsEmpty()) {
        FreeBitmap(m_hChannelActive);
        FreeBitmap(m_hChannelActiveMask);
        m_bChannelActive = FALSE;
        m_hChannelActive = LoadBmpFile(active);
        if (!m_hChannelActive) return failed();
        if (!fill.IsEmpty()) {
            FreeBitmap(m_hChannelFill);
            m_bChannelFill = FALSE;
            m_hChannelFill = LoadBmpFile(fill);
            if (!m_hChannelFill) return failed();
            m_bChannelFill = TRUE;
        }
        // With the default colour, the transparent colour is picked from this picture's own pixel
        // and may differ from the normal picture's.
        if (bTransparent) m_hChannelActiveMask = BuildMask(m_hChannelActive, transparentColour, pickX, pickY);
        m_bChannelActive = TRUE;
    } else {
        m_bChannelActive = FALSE;
    }
    SIZE sz = BitmapSize(m_hChannel);
    m_nWidth = sz.cx;
    m_nHeight = sz.cy;
    // In fit mode the window takes the picture's height but keeps its own width, and an opaque
    // picture is repeated across it. SetWindowPos sends WM_SIZE before it returns, so m_inSize
    // keeps OnSize from resizing again inside this call.
    if (m_bFitToChannel && m_hWnd) {
        CRect rc;
        GetClientRect(&rc);
        m_inSize = true;
        SetWindowPos(nullptr, 0, 0, rc.Width(), m_nHeight, SWP_NOMOVE | SWP_NOZORDER);
        m_inSize = false;
        GetClientRect(&rc);
        m_nWidth = rc.Width();
    }
    if (m_hWnd) GetClientRect(&m_rcClient);
    m_bTransparentChannel = bTransparent;
    m_bChannel = TRUE;
    return TRUE;
}

// Works like SetChannelImages, except that the active and disabled pictures are dropped on each
// call that gets past the normal one, so an empty path means that the thumb has no such picture.
BOOL CBitmapSlider::SetThumbImages(CString normal, CString active, CString disabled, BOOL bTransparent,
                                   COLORREF transparentColour, int pickX, int pickY) {
    if (normal.IsEmpty()) {
        ReleaseThumb();
        m_bThumb = m_bThumbActive = m_bThumbDisabled = FALSE;
        return TRUE;
    }
    FreeBitmap(m_hThumb);
    FreeBitmap(m_hThumbMask);
    m_bThumb = FALSE;
    m_hThumb = LoadBmpFile(normal);
    if (!m_hThumb) return FALSE;
    if (bTransparent) m_hThumbMask = BuildMask(m_hThumb, transparentColour, pickX, pickY);
    auto failed = [&] {
        FreeBitmap(m_hThumb);
        FreeBitmap(m_hThumbMask);
        return FALSE;
    };
    FreeBitmap(m_hThumbActive);
    FreeBitmap(m_hThumbActiveMask);
    m_bThumbActive = FALSE;
    if (!active.IsEmpty()) {
        m_hThumbActive = LoadBmpFile(active);
        if (!m_hThumbActive) return failed();
        if (bTransparent) m_hThumbActiveMask = BuildMask(m_hThumbActive, transparentColour, pickX, pickY);
        m_bThumbActive = TRUE;
    }
    FreeBitmap(m_hThumbDisabled);
    FreeBitmap(m_hThumbDisabledMask);
    m_bThumbDisabled = FALSE;
    if (!disabled.IsEmpty()) {
        m_hThumbDisabled = LoadBmpFile(disabled);
        if (!m_hThumbDisabled) return failed();
        if (bTransparent) m_hThumbDisabledMask = BuildMask(m_hThumbDisabled, transparentColour, pickX, pickY);
        m_bThumbDisabled = TRUE;
    }
    // The normal picture sets the size for all three states. OnPaint copies the active and
    // disabled pictures with this same width and height, so they need matching dimensions.
    SIZE sz = BitmapSize(m_hThumb);
    m_nThumbWidth = sz.cx;
    m_nThumbHeight = sz.cy;
    if (!m_bChannel && m_hWnd) {
        GetClientRect(&m_rcClient);
        m_nWidth = m_rcClient.Width();
        m_nHeight = m_rcClient.Height();
    }
    m_bTransparentThumb = bTransparent;
    m_bThumb = TRUE;
    return TRUE;
}

// Neither clamps the current position nor repaints. The next MoveTo brings the position into the
// new range, so set the range before the position.
void CBitmapSlider::SetRange(int nMin, int nMax) {
    m_nMin = nMin;
    m_nMax = nMax;
}

void CBitmapSlider::SetPos(int nPos) {
    // Kept unclamped; MoveTo applies whatever range is in force when the position is finally
    // shown.
    m_nOwnerPos = nPos;
    if (m_bDragging) return;  // the operator's thumb wins over the owner's updates
    MoveTo(nPos);
}

void CBitmapSlider::EndDragUnreported() {
    m_bDragging = FALSE;
    MoveTo(m_nOwnerPos);  // nobody applied the dragged place
}

void CBitmapSlider::MoveTo(int nPos) {
    m_nPos = nPos;
    // The minimum is applied last, so it wins if the bounds are crossed: with a minimum of 20 and
    // a maximum of 10 the result is 20.
    if (m_nPos > m_nMax) m_nPos = m_nMax;
    if (m_nPos < m_nMin) m_nPos = m_nMin;
    if (m_hWnd) Invalidate();
}

int CBitmapSlider::PosToPixel(int pos) const {
    int track = m_nWidth - m_nMarginLeft - m_nMarginRight - m_nThumbWidth;
    int left = m_nMarginLeft + m_nThumbWidth / 2;
    if (m_nMax == m_nMin || track <= 0) return left;
    // For a width of 220, a thumb of 20 and no margins, the track is 200 and starts at 10.
    // Position 25 of 0 to 100 then lands on pixel 0.25 * 200 + 10 = 60.
    return int(double(pos - m_nMin) / double(m_nMax - m_nMin) * track) + left;
}

int CBitmapSlider::PixelToPos(int x) const {
    int track = m_nWidth - m_nMarginRight - m_nMarginLeft - m_nThumbWidth;
    if (m_nMax == m_nMin || track <= 0) return m_nMin;
    // With the same sizes, pixel 60 gives 50 / 200 * 100 = 25. Pixel 61 gives 25.5, which is cut
    // to 25, so neighbouring pixels can share a position. The pixel is not clamped here;
    // OnMouseMove clamps it before the call and the result after it.
    return int(double(x - m_nThumbWidth / 2 - m_nMarginLeft) / double(track) * (m_nMax - m_nMin) + m_nMin);
}

// Posting returns at once, so the parent handles the message later. It therefore carries the
// position as it was at this moment, next to the control's ID.
void CBitmapSlider::Post(UINT msg) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::PostMessageW(parent, msg, WPARAM(GetDlgCtrlID()), LPARAM(m_nPos));
}

BOOL CBitmapSlider::OnEraseBkgnd(CDC*) { return TRUE; }

void CBitmapSlider::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!m_bEnabled) return;
    m_bAutoPosAllowed = FALSE;
    SetCapture();
    m_bDragging = TRUE;
    int d = point.x - PosToPixel(m_nPos);
    // A press on the thumb keeps its distance from the centre, so the thumb does not jump. With
    // the centre at 60 and a thumb of 20, a press at 66 stores 6 and moves nothing; a press at 90
    // is off the thumb, stores 0 and brings the centre to 90.
    m_nGrabOffset = (d < 0 ? -d : d) <= m_nThumbWidth / 2 ? d : 0;
    // Applies the press as a first move, so a click on the track takes effect before the mouse
    // moves.
    OnMouseMove(nFlags, point);
    Invalidate();
    Default();
}

void CBitmapSlider::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_bEnabled && m_bDragging) {
        int x = point.x - m_nGrabOffset;
        // Keeps the thumb's centre half a thumb inside the margins, from 10 to 210 for a width of
        // 220 and a thumb of 20.
        if (x < m_nMarginLeft + m_nThumbWidth / 2) x = m_nMarginLeft + m_nThumbWidth / 2;
        if (x > m_nWidth - m_nMarginRight - m_nThumbWidth / 2) x = m_nWidth - m_nMarginRight - m_nThumbWidth / 2;
        // The comparison is in pixels, not positions. Where several pixels share one position, the
        // parent can receive WM_SLIDER_MOVING with the same value more than once.
        if (x != PosToPixel(m_nPos)) {
            m_nPos = PixelToPos(x);
            if (m_nPos > m_nMax) m_nPos = m_nMax;
            if (m_nPos < m_nMin) m_nPos = m_nMin;
            Invalidate();
            Post(WM_SLIDER_MOVING);
        }
    }
    Default();
}

void CBitmapSlider::OnLButtonUp(UINT, CPoint) {
    // A release whose press was elsewhere is not the operator's choice (and the capture not ours).
    if (!m_bEnabled || !m_bDragging) return;
    // Must be cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at
    // once, and OnCaptureChanged would take a running drag for an interrupted one and move the
    // thumb back.
    m_bDragging = FALSE;
    ::ReleaseCapture();
    Invalidate();
    // The reported place becomes the one to which a later interrupted drag returns.
    m_nOwnerPos = m_nPos;
    Post(WM_SLIDER_MOVED);
}

void CBitmapSlider::OnCaptureChanged(CWnd*) {
    // Another window took the mouse: the drag ends without a report.
    if (!m_bDragging) return;
    EndDragUnreported();
}

void CBitmapSlider::OnKeyDown(UINT nChar, UINT, UINT) {
    if (!m_bEnabled) return;
    int pos;
    switch (nChar) {
    case VK_PRIOR: pos = m_nPos - m_nPage; break;
    case VK_NEXT: pos = m_nPos + m_nPage; break;
    case VK_END: pos = m_nMax; break;
    case VK_HOME: pos = m_nMin; break;
    case VK_LEFT:
    case VK_UP: pos = m_nPos - 1; break;
    case VK_RIGHT:
    case VK_DOWN: pos = m_nPos + 1; break;
    default: Default(); return;
    }
    // The sums above may leave the range: Page Down at 95 with a page of 20 asks for 115, and
    // MoveTo makes it 100. The report follows even if the position did not change.
    MoveTo(pos);
    m_nOwnerPos = m_nPos;
    Post(WM_SLIDER_MOVED);
}

UINT CBitmapSlider::OnGetDlgCode() {
    // While Tab is down the default answer leaves the key to the dialog for moving the focus.
    // Otherwise all keys are claimed, as the dialog would use the arrows itself.
    if (::GetKeyState(VK_TAB) < 0) return UINT(Default());
    return DLGC_WANTALLKEYS;
}

void CBitmapSlider::OnEnable(BOOL bEnable) {
    m_bEnabled = bEnable;
    // A control disabled in mid-drag gets no usable release, so the drag ends here. It ends before
    // the capture is released, so OnCaptureChanged finds nothing left to do.
    if (!bEnable && m_bDragging) {
        EndDragUnreported();
        ::ReleaseCapture();
    }
    Invalidate();
}

void CBitmapSlider::OnSetFocus(CWnd*) {
    m_bFocus = TRUE;
    Invalidate();
}

void CBitmapSlider::OnKillFocus(CWnd*) {
    m_bFocus = FALSE;
    Invalidate();
}

void CBitmapSlider::OnSize(UINT, int cx, int) {
    // Without fit mode, a resize leaves the sizes as the last load set them.
    if (!m_bFitToChannel || m_inSize || !m_hChannel) return;
    m_inSize = true;
    SetWindowPos(nullptr, 0, 0, cx, BitmapSize(m_hChannel).cy, SWP_NOMOVE | SWP_NOZORDER);
    m_inSize = false;
    GetClientRect(&m_rcClient);
    m_nWidth = m_rcClient.Width();
    Invalidate();
}

void CBitmapSlider::OnDestroy() {
    ReleaseThumb();
    ReleaseChannel();
    // The flags go with the handles, since OnPaint chooses pictures by flag.
    m_bThumb = m_bThumbActive = m_bThumbDisabled = FALSE;
    m_bChannel = m_bChannelActive = m_bChannelFill = FALSE;
    CStatic::OnDestroy();
}

void CBitmapSlider::OnPaint() {
    CPaintDC paint(this);
    CMemDC dc(&paint, &m_rcClient, m_bTransparentChannel);
    HDC hdc = dc.m_hDC;
    int p = PosToPixel(m_nPos);
    if (p < 0) p = 0;
    if (!m_bChannel && !m_bThumb) {
        // No pictures at all: a plain groove and knob, so that the slider stays visible.
        CRect groove(0, m_rcClient.Height() / 2 - 2, m_rcClient.Width(), m_rcClient.Height() / 2 + 2);
        ::DrawEdge(hdc, &groove, EDGE_SUNKEN, BF_RECT);
        if (m_bEnabled) {
            CRect knob(p - 4, 0, p + 4, m_rcClient.Height());
            ::DrawFrameControl(hdc, &knob, DFC_BUTTON, DFCS_BUTTONPUSH | (m_bDragging ? DFCS_PUSHED : 0));
        }
        return;
    }
    if (m_bChannel) {
        HBITMAP normalMask = m_bTransparentChannel ? m_hChannelMask : nullptr;
        // The channel is split at the thumb's centre, active picture to the left and normal to the
        // right. A disabled slider is split this way only if it has a disabled thumb to show.
        if (m_bChannelActive && (m_bEnabled || m_bThumbDisabled)) {
            DrawColumns(hdc, m_hChannelActive, m_bTransparentChannel ? m_hChannelActiveMask : nullptr, 0, p, m_nHeight);
            DrawColumns(hdc, m_hChannel, normalMask, p, m_nWidth, m_nHeight);
        } else if (m_bChannelFill) {
            // The fill has no mask of its own and is drawn through the normal picture's.
            DrawColumns(hdc, m_hChannelFill, normalMask, 0, p, m_nHeight);
            DrawColumns(hdc, m_hChannel, normalMask, p, m_nWidth, m_nHeight);
        } else {
            DrawColumns(hdc, m_hChannel, normalMask, 0, m_nWidth, m_nHeight);
        }
    }
    if (m_nThumbBgX != -1 && m_hThumbBg) {
        HDC src = ::CreateCompatibleDC(hdc);
        HGDIOBJ old = ::SelectObject(src, m_hThumbBg);
        ::BitBlt(hdc, m_nThumbBgX, m_nThumbBgY, m_nThumbWidth, m_nThumbHeight, src, 0, 0, SRCCOPY);
        ::SelectObject(src, old);
        ::DeleteDC(src);
        m_nThumbBgX = -1;
    }
    // A disabled slider without a disabled picture shows no thumb at all.
    if (m_bThumb && (m_bEnabled || m_bThumbDisabled)) {
        HBITMAP image = m_hThumb, mask = m_hThumbMask;
        if (m_bThumbActive && m_bEnabled && m_bDragging) {
            image = m_hThumbActive;
            mask = m_hThumbActiveMask;
        } else if (m_bThumbDisabled && !m_bEnabled) {
            image = m_hThumbDisabled;
            mask = m_hThumbDisabledMask;
        }
        // PosToPixel gives the centre, so half the width leads to the left edge: 60 becomes 50 for
        // a thumb of 20.
        int x = PosToPixel(m_nPos) - m_nThumbWidth / 2, y = m_nMarginTop;
        if (m_bTransparentChannel || !m_bChannel) {
            FreeBitmap(m_hThumbBg);
            m_hThumbBg = ::CreateCompatibleBitmap(hdc, m_nThumbWidth, m_nThumbHeight);
            HDC save = ::CreateCompatibleDC(hdc);
            HGDIOBJ old = ::SelectObject(save, m_hThumbBg);
            ::BitBlt(save, 0, 0, m_nThumbWidth, m_nThumbHeight, hdc, x, y, SRCCOPY);
            ::SelectObject(save, old);
            ::DeleteDC(save);
            m_nThumbBgX = x;
            m_nThumbBgY = y;
        }
        HDC src = ::CreateCompatibleDC(hdc);
        HGDIOBJ old = ::SelectObject(src, image);
        if (m_bTransparentThumb && mask) {
            HDC m = ::CreateCompatibleDC(hdc);
            HGDIOBJ oldM = ::SelectObject(m, mask);
            COLORREF bk = ::SetBkColor(hdc, RGB(255, 255, 255));
            COLORREF tx = ::SetTextColor(hdc, RGB(0, 0, 0));
            ::BitBlt(hdc, x, y, m_nThumbWidth, m_nThumbHeight, m, 0, 0, SRCAND);
            ::BitBlt(hdc, x, y, m_nThumbWidth, m_nThumbHeight, src, 0, 0, SRCPAINT);
            ::SetBkColor(hdc, bk);
            ::SetTextColor(hdc, tx);
            ::SelectObject(m, oldM);
            ::DeleteDC(m);
        } else {
            ::BitBlt(hdc, x, y, m_nThumbWidth, m_nThumbHeight, src, 0, 0, SRCCOPY);
        }
        ::SelectObject(src, old);
        ::DeleteDC(src);
    }
}
