/*
 * Slides a notice about a new file up at the bottom right of the work area, holds it there and
 * opens the file on a click. ShowInfo fills in text and picture and starts the slide; OnTimer then
 * hands each tick and the cursor state to m_slide, and PlaceAt carries out the step it returns.
 * CreateInfo must succeed before ShowInfo does anything. OnPaint derives the picture's rectangle
 * from the break count ShowInfo stored, and the click tests in PreTranslateMessage read that same
 * rectangle.
 */
#include "dialogs.h"

#include <gdiplus.h>

#include "lang_ids.h"
#include "vistrel_app.h"

namespace {

const COLORREF kGround = RGB(0x52, 0x52, 0x52);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kHover = RGB(0x10, 0xAA, 0x10);

// While one of these is empty the real system call is used. The setters are static, so a
// replacement holds for every CDlgInfo.
std::function<CRect()> g_workArea;
std::function<CPoint()> g_cursor;
std::function<void(const CString&)> g_open;

CRect WorkArea() {
    if (g_workArea) return g_workArea();
    RECT rc{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return CRect(rc);
}

CPoint CursorPos() {
    if (g_cursor) return g_cursor();
    POINT pt{};
    ::GetCursorPos(&pt);
    return CPoint(pt);
}

void Open(const CString& target) {
    if (g_open) g_open(target);
    else ::ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);  // failures ignored
}

void SetHandCursor(int id) {
    if (HCURSOR c = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))) ::SetCursor(c);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgInfo, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

void CDlgInfo::WindowTimers::Start(int id, unsigned ms) { owner->SetTimer(UINT_PTR(id), ms); }
void CDlgInfo::WindowTimers::Stop(int id) { owner->KillTimer(UINT_PTR(id)); }

// m_timers is declared before m_slide, so it exists when m_slide receives its address.
CDlgInfo::CDlgInfo() : CDialog(IDD_DLG_INFO, nullptr), m_slide(&m_timers) { m_timers.owner = this; }

// The window is destroyed while this is still a CDlgInfo, so WM_DESTROY reaches OnDestroy, which
// frees the picture and nulls the pointer; the delete below is then harmless.
CDlgInfo::~CDlgInfo() {
    if (m_hWnd) DestroyWindow();
    delete static_cast<Gdiplus::Image*>(m_picture);
}

void CDlgInfo::SetScreenSeam(std::function<CRect()> workArea, std::function<CPoint()> cursor) {
    g_workArea = std::move(workArea);
    g_cursor = std::move(cursor);
}

void CDlgInfo::SetOpenSeam(std::function<void(const CString&)> open) { g_open = std::move(open); }

BOOL CDlgInfo::CreateInfo(CWnd* parent) {
    // Create runs OnInitDialog before it returns, so the full size is recorded before the parking
    // below sets it to zero.
    if (!Create(IDD_DLG_INFO, parent)) return FALSE;
    // Parked hidden: a visible topmost window, even without height, would stay first
    // in the z-order and keep every other window of the program from being raised.
    CRect work = WorkArea();
    ::SetWindowPos(m_hWnd, nullptr, work.right, work.bottom, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    return TRUE;
}

BOOL CDlgInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    m_stcMessage.SubclassDlgItem(IDC_INFO_MESSAGE, this);
    m_stcSecond.SubclassDlgItem(IDC_INFO_SECOND, this);
    m_stcMessage.m_crTextColor = kWhite;
    m_stcSecond.m_crTextColor = kWhite;
    // Kept for good: sliding out shrinks the live window, but PlaceAt, Tick and OnPaint need the
    // original size.
    GetWindowRect(&m_rcWindow);
    GetClientRect(&m_rcClient);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

void CDlgInfo::ShowInfo(int kind, CString message, CString picturePath) {
    if (!m_hWnd) return;  // not created (or already destroyed with the frame)
    m_nLines = 0;
    {
        HDC dc = ::GetDC(m_hWnd);
        auto width = [dc](const std::wstring& s) {
            SIZE sz{};
            ::GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &sz);
            return int(sz.cx);
        };
        // m_nLines receives the number of breaks, 0 to 2, not the number of lines.
        message = CString(vistrel::dialogs::InsertLineBreaks(message.str(), width, &m_nLines));
        ::ReleaseDC(m_hWnd, dc);
    }
    m_bPictureShown = 0;
    m_stcMessage.SetWindowText(L"");
    m_stcSecond.SetWindowText(L"");
    if (kind >= 1 && kind <= 3) {
        m_stcSecond.ShowWindow(SW_HIDE);
        m_stcMessage.ShowWindow(SW_SHOW);
        SetWindowText(GetLangString(kind == 1   ? lang::kCaptureInformationPopUp
                                    : kind == 2 ? lang::kRecordingInformationPopUp
                                                : lang::kDownloadComplete));
        m_stcMessage.SetWindowText(message);
        if (kind == 1) {
            // Kinds 2 and 3 only stop the old image from being drawn; it is freed here or when the
            // window ends.
            delete static_cast<Gdiplus::Image*>(m_picture);
            m_picture = nullptr;
            auto* image = Gdiplus::Image::FromFile(picturePath);
            // FromFile can return an object that failed to load, so the status is checked too. The
            // emptied path then keeps a click from opening an earlier picture.
            if (image && image->GetLastStatus() == Gdiplus::Ok) {
                m_picture = image;
                m_bPictureShown = 1;
                m_strPicturePath = picturePath;
            } else {
                delete image;
                m_strPicturePath.Empty();
            }
        }
    }
    m_nKind = kind;
    m_slide.Show();
    // PlaceAt raises the window only as it appears, so one already on screen is raised here.
    if (::IsWindowVisible(m_hWnd)) Raise();
    Invalidate();
}

// offset is the distance from the bottom of the work area up to the window's top edge. Sliding in,
// height stays full and the part not yet risen hangs below; sliding out, offset 11 comes with
// height 11, so the window ends exactly at that bottom.
void CDlgInfo::PlaceAt(int offset, int height) {
    // Shown only while it has a height; raised as it appears.
    CRect work = WorkArea();
    const bool visible = ::IsWindowVisible(m_hWnd) != FALSE;
    UINT flags = SWP_NOACTIVATE;
    if (height > 0 && !visible) flags |= SWP_SHOWWINDOW;
    else flags |= SWP_NOZORDER;
    if (height <= 0 && visible) flags |= SWP_HIDEWINDOW;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, work.right - m_rcWindow.Width(), work.bottom - offset, m_rcWindow.Width(),
                   height, flags);
}

void CDlgInfo::Raise() {
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CDlgInfo::HideInfo() {
    if (!m_hWnd) return;
    // With the timers marked as stopped, a tick still in the queue is ignored and cannot bring the
    // window back.
    m_slide.Hide();
    PlaceAt(0, 0);
}

void CDlgInfo::OnClose() { HideInfo(); }

void CDlgInfo::OnTimer(UINT_PTR nIDEvent) {
    CRect rc;
    GetWindowRect(&rc);
    const bool inside = rc.PtInRect(CursorPos()) != FALSE;
    auto step = m_slide.Tick(int(nIDEvent), inside, m_rcWindow.Height());
    if (step.move) {
        PlaceAt(step.offset, step.height);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    if (step.clear) {
        m_stcMessage.SetWindowText(L"");
        m_bPictureShown = 0;
    }
}

BOOL CDlgInfo::OnEraseBkgnd(CDC* pDC) {
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, kGround);
    return TRUE;
}

void CDlgInfo::OnPaint() {
    CPaintDC dc(this);
    m_rcPicture = m_rcClient;
    m_rcPicture.left += 5;
    m_rcPicture.right -= 5;
    m_rcPicture.bottom -= 5;
    // Each break adds 15 pixels of text above the picture: with two breaks it starts at 20 + 30 =
    // 50.
    m_rcPicture.top += 20 + 15 * m_nLines;
    if (m_bPictureShown && m_picture) {
        Gdiplus::Graphics g(dc.GetSafeHdc());
        g.DrawImage(static_cast<Gdiplus::Image*>(m_picture), Gdiplus::Rect(m_rcPicture.left, m_rcPicture.top,
                                                                           m_rcPicture.Width(), m_rcPicture.Height()));
    }
}

void CDlgInfo::OnDestroy() {
    delete static_cast<Gdiplus::Image*>(m_picture);
    m_picture = nullptr;
    m_bPictureShown = 0;
    CDialog::OnDestroy();
}

CRect CDlgInfo::PictureRectOnScreen() const {
    CRect rc = m_rcPicture;
    ClientToScreen(&rc);
    return rc;
}

// For a picture notice the text area takes the picture's width and ends where the picture begins,
// so the two click areas do not overlap.
CRect CDlgInfo::TextArea() const {
    CRect text;
    m_stcMessage.GetWindowRect(&text);
    if (m_nKind == 1) {
        CRect pic = PictureRectOnScreen();
        text.left = pic.left;
        text.right = pic.right;
        text.bottom = pic.top;
    }
    return text;
}

BOOL CDlgInfo::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        HideInfo();
        return FALSE;  // dispatched as it is: no IDCANCEL
    }
    // Handled before dispatch, so mouse messages bound for the child controls are seen too. Kind 0
    // means no notice has been shown yet.
    if (m_nKind != 0) {
        const CPoint pt = CursorPos();
        const CRect picture = PictureRectOnScreen();
        const CRect text = TextArea();
        switch (pMsg->message) {
        case WM_MOUSEMOVE:
            m_stcMessage.m_crTextColor = text.PtInRect(pt) ? kHover : kWhite;
            m_stcMessage.Invalidate();
            SetHandCursor(IDC_CURSOR_HAND);
            break;
        case WM_LBUTTONDOWN:
            SetHandCursor(IDC_CURSOR_HAND_DOWN);
            break;
        case WM_LBUTTONUP:
            if (text.PtInRect(pt)) {
                m_stcMessage.m_crTextColor = kWhite;
                m_stcMessage.Invalidate();
                CString target;
                m_stcMessage.GetWindowText(target);
                // InsertLineBreaks put line feeds into the shown path; they must go before it is
                // opened.
                target.Remove(L'\r');
                target.Remove(L'\n');
                Open(target);
            } else if (m_nKind == 1 && picture.PtInRect(pt) && !m_strPicturePath.IsEmpty()) {
                Open(m_strPicturePath);
            }
            SetHandCursor(IDC_CURSOR_HAND);
            break;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}
