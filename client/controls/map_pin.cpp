/*
 * Shows one map pin as a child window and lets the user drag it. CreatePin takes a shared picture,
 * makes the window and has FitToLabel centre it on the anchor; OnPaint draws the picture over the
 * label, or a framed label when no picture can be read. A left press captures the mouse, later
 * moves shift the window within the visible map, and the release is passed on as a click if
 * nothing moved. The press flags tie these handlers together, and EndPress clears them.
 */
#include "map_pin.h"

#include <algorithm>
#include <map>
#include <string>

#include "control_cursors.h"
#include "small_controls.h"

namespace {
BOOL ViewClientRect(CWnd* view, CRect* rect) {
    if (!view || !view->m_hWnd) return FALSE;
    view->GetClientRect(rect);
    return TRUE;
}

// A map shows hundreds of pins of two pictures: each file is decoded once while a pin holds it,
// and freed with the last pin (before GDI+ ends with the program).
std::shared_ptr<Gdiplus::Bitmap> SharedPicture(LPCTSTR path) {
    static std::map<std::wstring, std::weak_ptr<Gdiplus::Bitmap>> pictures;
    std::weak_ptr<Gdiplus::Bitmap>& slot = pictures[path ? path : L""];
    if (std::shared_ptr<Gdiplus::Bitmap> held = slot.lock()) return held;
    std::shared_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromFile(path));
    slot = decoded;
    return decoded;
}
}  // namespace

BOOL (*CMapPin::s_pfnGetVisibleMapRect)(CWnd*, CRect*) = ViewClientRect;

IMPLEMENT_DYNAMIC(CMapPin, CWnd)

BEGIN_MESSAGE_MAP(CMapPin, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSELEAVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CMapPin::CMapPin() = default;

CMapPin::~CMapPin() = default;

// Gives 0 for a missing picture or one GDI+ reports as not Ok; LabelRect and OnPaint take 0 as the
// sign to use the plain label.
int CMapPin::ImageWidth() const {
    return m_pImage && m_pImage->GetLastStatus() == Gdiplus::Ok ? int(m_pImage->GetWidth()) : 0;
}

int CMapPin::ImageHeight() const {
    return m_pImage && m_pImage->GetLastStatus() == Gdiplus::Ok ? int(m_pImage->GetHeight()) : 0;
}

BOOL CMapPin::CreatePin(const POINT& anchor, LPCTSTR imagePath, LPCTSTR label, DWORD style, CWnd* parent, UINT id,
                        COLORREF labelColour) {
    m_image = SharedPicture(imagePath);
    // m_pImage owns nothing: m_image keeps the picture alive, so the two must change together.
    m_pImage = m_image.get();
    m_crLabel = labelColour;
    m_strLabel = label;
    m_strImagePath = imagePath;
    int w = ImageWidth() / 3;
    // A provisional size, at least 192 wide with the anchor at the top left; FitToLabel replaces
    // it and needs m_ptAnchor set first.
    if (w < 192) w = 192;
    CRect rc(anchor.x, anchor.y, anchor.x + w, anchor.y + m_nFontHeight + ImageHeight());
    BOOL ok = CWnd::Create(nullptr, label, style, rc, parent, id);
    m_ptAnchor = anchor;
    m_bCreated = ok;
    if (ok) FitToLabel(m_strLabel);
    return ok;
}

void CMapPin::CreateLabelFont(CFont* font) const {
    font->CreateFont(m_nFontHeight, 0, 0, 0, m_nFontWeight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
}

CRect CMapPin::LabelRect() const {
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    const int h = ImageHeight();
    // The 5 pixels on each side are the 10 that FitToLabel adds to the text width.
    if (ImageWidth() > 0 && h > 0) return CRect(5, h, client.right - 5, h + m_nFontHeight);
    client.DeflateRect(2, 0);  // inside the frame
    return client;
}

void CMapPin::FitToLabel(CString label) {
    if (!m_hWnd) return;
    CClientDC dc(this);
    CFont font;
    CreateLabelFont(&font);
    CFont* old = dc.SelectObject(&font);
    int textWidth = dc.GetTextExtent(label).cx;
    dc.SelectObject(old);
    const int least = ImageWidth() / 3 + 15;
    // The picture's least width wins over the room. A strip 60 wide gives least = 35: a 50-pixel
    // text gives 60, a 200-pixel text is held to 96, and a room of 20 still gives 35.
    const int w = std::max(least, std::min(textWidth + 10, std::min(m_nRoom, int(kMaxWidth))));
    int h = m_nFontHeight + ImageHeight();
    m_rcPin = CRect(CPoint(m_ptAnchor.x - w / 2, m_ptAnchor.y - h / 2), CSize(w, h));
    MoveWindow(&m_rcPin, TRUE);
    Invalidate(TRUE);
}

CString CMapPin::DrawnLabel() {
    if (!m_hWnd) return m_strLabel;
    CClientDC dc(this);
    CFont font;
    CreateLabelFont(&font);
    CFont* old = dc.SelectObject(&font);
    const CString drawn = FitTextLine(dc, m_strLabel, LabelRect().Width());
    dc.SelectObject(old);
    return drawn;
}

void CMapPin::OnPaint() {
    CPaintDC dc(this);
    CFont font;
    CreateLabelFont(&font);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    CRect text = LabelRect();
    const CString label = FitTextLine(dc, m_strLabel, text.Width());
    int w = ImageWidth(), h = ImageHeight();
    if (w > 0 && h > 0) {
        Gdiplus::Graphics g(dc.m_hDC);
        int half = w / 2;
        // The strip holds two looks: at 60 wide, the normal one is read from x = 0 and the alarm
        // one from x = 30.
        int look = m_nAlarmLook ? 1 : 0;
        g.DrawImage(m_pImage, Gdiplus::Rect(5, 0, half, h), look * half, 0, half, h, Gdiplus::UnitPixel);
        dc.SetTextColor(m_crLabel);
        dc.DrawText(label, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else {
        // No readable picture: a plain framed label, so the pin stays visible.
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        dc.Draw3dRect(&client, m_crLabel, m_crLabel);
        dc.SetTextColor(m_crLabel);
        dc.DrawText(label, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.SelectObject(old);
}

void CMapPin::PostToView(UINT message) {
    CWnd* parent = GetParent();
    if (parent) parent->PostMessage(message, 0, 0);
}

void CMapPin::OnLButtonDown(UINT, CPoint point) {
    ::SetCursor(GetGrabCursor());
    SetCapture();
    m_bDragging = TRUE;
    m_bPressed = TRUE;
    // Client coordinates of the grip; they stay true during the drag because the client area moves
    // along.
    m_ptPress = point;
    PostToView(WM_LBUTTONDOWN);
}

void CMapPin::OnMouseMove(UINT nFlags, CPoint point) {
    if (!m_bTracking) {
        // Windows drops a leave request once it is served, so it is made again after OnMouseLeave
        // clears the flag.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    // A drag whose button is up lost its release to another window: it is over.
    if (m_bDragging && !(nFlags & MK_LBUTTON)) {
        EndPress();
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    ::SetCursor(m_bPressed ? GetGrabCursor() : GetPointCursor());
    if (!m_bDragging) {
        Default();
        return;
    }
    CWnd* view = GetParent();
    // The wanted place in the pin's own coordinates: pressed at (10, 5) and now at (14, 5), it
    // starts at (4, 0), four pixels right of where the pin is.
    CRect next(CPoint(point.x - m_ptPress.x, point.y - m_ptPress.y), m_rcPin.Size());
    ClientToScreen(&next);
    CRect visible;
    if (!view || !s_pfnGetVisibleMapRect(view, &visible)) return;
    view->ScreenToClient(&next);
    // Left and top may touch the visible map; right and bottom stay inside.
    if (next.left < visible.left || next.top < visible.top || next.right >= visible.right ||
        next.bottom >= visible.bottom)
        return;
    CRect old;
    GetWindowRect(&old);
    view->ScreenToClient(&old);
    // The old place has to be read before this move. SWP_NOREDRAW leaves the repainting to the
    // view, which redraws both rectangles.
    SetWindowPos(nullptr, next.left, next.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    view->InvalidateRect(&old, FALSE);
    view->InvalidateRect(&next, TRUE);
    // Another kind, such as the initial -1, moves without a notice.
    if (m_nKind == 0)
        view->PostMessage(WM_MAPPIN_POINT_MOVED, WPARAM(m_nHotPointId), LPARAM(this));
    else if (m_nKind == 1)
        view->PostMessage(WM_MAPPIN_AREA_MOVED, WPARAM(m_nHotAreaId), LPARAM(this));
    // Set only after a real step: a press whose steps were all refused at the map's edge still
    // counts as a click.
    m_bMoved = TRUE;
    Default();
}

// Only the release of a live, unmoved press is a click: one after a drag, or after a
// press that lost the mouse or already ended, passes nothing on.
void CMapPin::OnLButtonUp(UINT, CPoint) {
    // Read before EndPress clears them; ReleaseCapture also brings OnCaptureChanged, which clears
    // them again.
    BOOL live = m_bDragging, moved = m_bMoved;
    EndPress();
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ::SetCursor(GetPointCursor());
    if (live && !moved) PostToView(WM_LBUTTONUP);
}

// Another window took the mouse (a menu, a box, another program): the press
// ends here, without a click and with no further step.
void CMapPin::OnCaptureChanged(CWnd*) {
    EndPress();
    Default();
}

void CMapPin::EndPress() {
    m_bPressed = FALSE;
    m_bDragging = FALSE;
    m_bMoved = FALSE;
}

void CMapPin::OnRButtonDown(UINT, CPoint) {
    ::SetCursor(GetGrabCursor());
    PostToView(WM_RBUTTONDOWN);
}

void CMapPin::OnRButtonUp(UINT, CPoint) { PostToView(WM_RBUTTONUP); }

void CMapPin::OnLButtonDblClk(UINT, CPoint) {
    ::SetCursor(GetPointCursor());
    PostToView(WM_LBUTTONDBLCLK);
}

void CMapPin::OnMouseLeave() {
    // m_bDragging stays set, so leaving the pin does not end a drag; EndPress does that.
    m_bTracking = FALSE;
    m_bPressed = FALSE;
}
