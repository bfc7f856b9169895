/*
 * Runs the strip of buttons above the pages and switches the frame between four pages, numbered 0
 * to 3. A page handler hides the other pages, shows its own, moves the highlight and only then
 * records m_nCurPage, because the highlight step still reads the old number. The lock disables
 * windows and remembers them in m_lockHeld until a login succeeds. The button members are matched
 * to kButtons by position, so the table and the pointer arrays must keep one order.
 */
#include "main_toolbar.h"

#include "client_seams.h"
#include "lang_ids.h"
#include "main_frame.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

IMPLEMENT_DYNAMIC(CMainToolBarDlg, CDialog)

BEGIN_MESSAGE_MAP(CMainToolBarDlg, CDialog)
    ON_COMMAND(IDC_BTN_PREVIEW, &CMainToolBarDlg::OnBtnPreview)
    ON_COMMAND(IDC_BTN_REMOTEPLAY, &CMainToolBarDlg::OnBtnRemotePlay)
    ON_COMMAND(IDC_BTN_LOCALPLAY, &CMainToolBarDlg::OnBtnLocalPlay)
    ON_COMMAND(IDC_BTN_MAP, &CMainToolBarDlg::OnBtnMap)
    ON_COMMAND(IDC_BTN_SETUP, &CMainToolBarDlg::OnBtnSetup)
    ON_COMMAND(IDC_BTN_LOCK, &CMainToolBarDlg::OnBtnLock)
    ON_COMMAND(IDC_BTN_MIN, &CMainToolBarDlg::OnBtnMin)
    ON_COMMAND(IDC_BTN_CLOSE, &CMainToolBarDlg::OnBtnClose)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_COMMAND(IDC_BTN_RESTORE, &CMainToolBarDlg::OnBtnRestore)
    ON_WM_NCHITTEST()
    ON_WM_LBUTTONDOWN()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

struct ButtonSpec {
    int id;
    const wchar_t* picture;
    int tip;
};
// Entry i belongs to the i-th pointer in the arrays of DoDataExchange and OnInitDialog; entry 5,
// for example, is the lock in all three. Reordering only one of them would tie a member to another
// button's control.
const ButtonSpec kButtons[9] = {
    {IDC_BTN_PREVIEW, L"MainToolBar_btnPreview.png", lang::kLivePreview},
    {IDC_BTN_REMOTEPLAY, L"MainToolBar_btnRemotePlay.png", lang::kRemotePlaybackMainToolBar},
    {IDC_BTN_LOCALPLAY, L"MainToolBar_btnLocalPlay.png", lang::kLocalPlaybackMainToolBar},
    {IDC_BTN_MAP, L"MainToolBar_btnMap.png", lang::kEMapMainToolBar},
    {IDC_BTN_SETUP, L"MainToolBar_btnSet.png", lang::kLocalSettingsMainToolBar},
    {IDC_BTN_LOCK, L"MainToolBar_btnLock.PNG", lang::kLockUnlock},
    {IDC_BTN_MIN, L"MainToolBar_btnMin.png", lang::kMinimize},
    {IDC_BTN_RESTORE, L"MainToolBar_btnRestore.png", lang::kMaximizeRestore},
    {IDC_BTN_CLOSE, L"MainToolBar_btnClose.png", lang::kCloseMainToolBar},
};

// FromFile can return an object even when the file could not be read, and only its status tells.
// Turning that case into null lets OnPaint decide by the pointer alone. The caller owns the
// result.
Gdiplus::Image* LoadImageOrNull(const CString& path) {
    Gdiplus::Image* image = Gdiplus::Image::FromFile(path);
    if (image && image->GetLastStatus() != Gdiplus::Ok) {
        delete image;
        image = nullptr;
    }
    return image;
}

}  // namespace

CMainToolBarDlg::~CMainToolBarDlg() {
    // Either pointer may be null, which delete accepts. GDI+ must still be running when a loaded
    // picture is deleted.
    delete m_pBkImage;
    delete m_pLogoImage;
}

// The cast is unchecked, so it holds only while the application's main window is a CMainFrame.
CMainFrame* CMainToolBarDlg::Frame() const { return static_cast<CMainFrame*>(AfxGetMainWnd()); }

// Gives null for a number outside 0 to 3, which SetCurrentPageButton relies on to skip the button.
CPngButton* CMainToolBarDlg::PageButton(int page) {
    switch (page) {
    case 0: return &m_btnPreview;
    case 1: return &m_btnRemotePlay;
    case 2: return &m_btnLocalPlay;
    case 3: return &m_btnMap;
    }
    return nullptr;
}

void CMainToolBarDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    CPngButton* buttons[9] = {&m_btnPreview, &m_btnRemotePlay, &m_btnLocalPlay, &m_btnMap,  &m_btnSetup,
                              &m_btnLock,    &m_btnMin,        &m_btnRestore,   &m_btnClose};
    // Subclasses each dialog control with its member; until this has run, the buttons have no
    // m_hWnd.
    for (int i = 0; i < 9; ++i) DDX_Control(pDX, kButtons[i].id, *buttons[i]);
}

BOOL CMainToolBarDlg::OnInitDialog() {
    // The base call runs DoDataExchange, so the buttons are attached before they get their
    // pictures and tips below.
    CDialog::OnInitDialog();
    m_pBkImage = LoadImageOrNull(theApp.m_strSkinDir + L"MainToolBar_BK.png");
    m_pLogoImage = LoadImageOrNull(theApp.m_strSkinDir + L"Logo.png");
    CPngButton* buttons[9] = {&m_btnPreview, &m_btnRemotePlay, &m_btnLocalPlay, &m_btnMap,  &m_btnSetup,
                              &m_btnLock,    &m_btnMin,        &m_btnRestore,   &m_btnClose};
    for (int i = 0; i < 9; ++i) buttons[i]->SetPngImage(theApp.m_strSkinDir + kButtons[i].picture);
    // Matches the initial m_nCurPage of 0, so the first page change has a highlighted button to
    // clear.
    SetLook(m_btnPreview, true);
    SetLook(m_btnLock, false);
    for (int i = 0; i < 9; ++i) buttons[i]->SetToolTip(GetLangString(kButtons[i].tip));
    return TRUE;
}

void CMainToolBarDlg::SetLook(CPngButton& button, bool current) {
    button.m_bPressed = current ? 1 : 0;
    button.m_nFontWeight = current ? 700 : 400;
    // A look may be set before the control is attached; the values are kept and there is no window
    // to repaint yet.
    if (button.m_hWnd) button.Invalidate();
}

void CMainToolBarDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    CPngButton* pages[6] = {&m_btnPreview, &m_btnRemotePlay, &m_btnLocalPlay, &m_btnMap, &m_btnSetup, &m_btnLock};
    // WM_SIZE can arrive while the dialog is still being created, before the buttons are attached,
    // so both groups are placed only when their windows exist. The six left buttons stand 120
    // apart: the first spans 20 to 140, the sixth 620 to 740.
    bool all = true;
    for (auto* b : pages) all = all && b->m_hWnd;
    if (all)
        for (int i = 0; i < 6; ++i) pages[i]->MoveWindow(20 + 120 * i, 25, 120, 100, TRUE);
    if (m_btnMin.m_hWnd && m_btnRestore.m_hWnd && m_btnClose.m_hWnd) {
        CRect client;
        GetClientRect(&client);
        const int r = client.Width();
        // The window buttons are 32 wide and adjoin, leaving 4 pixels at the right edge. With a
        // client width of 1024 they start at 924, 956 and 988.
        m_btnMin.MoveWindow(r - 100, 2, 32, 30, TRUE);
        m_btnRestore.MoveWindow(r - 68, 2, 32, 30, TRUE);
        m_btnClose.MoveWindow(r - 36, 2, 32, 30, TRUE);
    }
    // The logo and the version text keep to the right edge; the buttons are painted over.
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// OnPaint covers the whole client area with the picture or a solid colour, so erasing first would
// only add flicker.
BOOL CMainToolBarDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainToolBarDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkImage)
        DrawImageInRect(&dc, client, FALSE, m_pBkImage);
    else
        dc.FillSolidRect(&client, RGB(30, 34, 42));  // no picture: a plain strip
    if (m_pLogoImage) {
        const int w = int(m_pLogoImage->GetWidth()), h = int(m_pLogoImage->GetHeight());
        CRect logo(client.right - 10 - w, client.Height() / 3, client.right - 10, h + 2 * (client.Height() / 3));
        DrawImageInRect(&dc, logo, FALSE, m_pLogoImage);
    }
    CFont font;
    LOGFONTW lf = {};
    lf.lfHeight = 14;
    lf.lfWeight = 700;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"Arial");
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.TextOut(client.Width() - 230, 6, theApp.m_strVersionInfo);
    // The font is destroyed before dc at the end of the function, so it must be deselected here
    // first.
    dc.SelectObject(old);
}

// Must run before the caller updates m_nCurPage: that field names the button to reset, and an
// equal number returns at once. Going from 0 to 2 returns the preview button to weight 400 and
// gives the local playback button 700.
void CMainToolBarDlg::SetCurrentPageButton(int page) {
    if (page == m_nCurPage) return;
    if (CPngButton* b = PageButton(m_nCurPage)) SetLook(*b, false);
    if (CPngButton* b = PageButton(page)) SetLook(*b, true);
}

// Hides every page but the one coming: the live wall suspends its windows, remote
// playback pauses, local playback stops its sound.
void CMainToolBarDlg::HidePagesExcept(int page) {
    CMainFrame* f = Frame();
    // The visibility test limits the suspend to a wall that is on show, so moving between two
    // other pages does not suspend it again. The playback pages below follow the same rule.
    if (page != 0 && f->m_dlgPreview.m_hWnd && f->m_dlgPreview.IsWindowVisible()) {
        f->m_dlgPreview.m_dlgRight.m_dlgVideoMng.SuspendAll();
        f->m_dlgPreview.ShowWindow(SW_HIDE);
    }
    if (page != 1 && f->m_dlgPbRemote.m_hWnd && f->m_dlgPbRemote.IsWindowVisible()) {
        f->m_dlgPbRemote.LeavePage();
        f->m_dlgPbRemote.ShowWindow(SW_HIDE);
    }
    if (page != 2 && f->m_dlgPbLocal.m_hWnd && f->m_dlgPbLocal.IsWindowVisible()) {
        f->m_dlgPbLocal.ShowWindow(SW_HIDE);
        f->m_dlgPbLocal.LeavePage();
    }
    // The map has nothing to pause, and hiding a hidden window does nothing, so no visibility test
    // is needed.
    if (page != 3 && f->m_dlgMap.m_hWnd) f->m_dlgMap.ShowWindow(SW_HIDE);
}

void CMainToolBarDlg::OnBtnPreview() {
    // Without this return, pressing the current page's button would resume the wall although
    // nothing had suspended it.
    if (m_nCurPage == 0) return;
    HidePagesExcept(0);
    CMainFrame* f = Frame();
    if (f->m_dlgPreview.m_hWnd) {
        f->m_dlgPreview.m_dlgRight.m_dlgVideoMng.ResumeAll();
        f->m_dlgPreview.ShowWindow(SW_SHOW);
    }
    SetCurrentPageButton(0);
    // Recorded even when the page has no window yet, so the number always follows the highlighted
    // button.
    m_nCurPage = 0;
}

void CMainToolBarDlg::OnBtnRemotePlay() {
    if (m_nCurPage == 1) return;
    HidePagesExcept(1);
    CMainFrame* f = Frame();
    if (f->m_dlgPbRemote.m_hWnd) {
        f->m_dlgPbRemote.ReturnToPage();
        f->m_dlgPbRemote.ShowWindow(SW_SHOW);
    }
    SetCurrentPageButton(1);
    m_nCurPage = 1;
}

void CMainToolBarDlg::OnBtnLocalPlay() {
    if (m_nCurPage == 2) return;
    HidePagesExcept(2);
    CMainFrame* f = Frame();
    if (f->m_dlgPbLocal.m_hWnd) {
        // Showing comes before ReturnToPage here, just as HidePagesExcept hides this page before
        // LeavePage; remote playback does both the other way round.
        f->m_dlgPbLocal.ShowWindow(SW_SHOW);
        f->m_dlgPbLocal.ReturnToPage();
    }
    SetCurrentPageButton(2);
    m_nCurPage = 2;
}

void CMainToolBarDlg::OnBtnMap() {
    if (m_nCurPage == 3) return;
    HidePagesExcept(3);
    CMainFrame* f = Frame();
    if (f->m_dlgMap.m_hWnd) f->m_dlgMap.ShowWindow(SW_SHOW);
    SetCurrentPageButton(3);
    m_nCurPage = 3;
}

void CMainToolBarDlg::OnBtnSetup() {
    // The hold lives until the function returns, so it spans the whole run of the settings dialog.
    CFrameDialogHold hold(Frame());
    ClientDialogs().runLocalSetup(Frame());
}

void CMainToolBarDlg::OnBtnLock() {
    if (m_bLocked)
        Unlock();
    else
        Lock();
}

// The lock disables the pages, the pop-ups the frame and its pages own and the tool bar's
// other buttons, and keeps what it disabled: the unlock enables that again and nothing else,
// so a window that something else holds (a running dialog box) stays held.
void CMainToolBarDlg::HoldForLock() {
    // This assignment replaces the list, so it must run once per lock: a second run would find the
    // buttons already disabled and lose their record. The lock button is left out of the array
    // below because it is the way to Unlock.
    m_lockHeld = Frame()->HoldOwnedWindows();
    CPngButton* others[8] = {&m_btnPreview, &m_btnRemotePlay, &m_btnLocalPlay, &m_btnMap,
                             &m_btnSetup,   &m_btnMin,        &m_btnRestore,   &m_btnClose};
    for (auto* b : others)
        if (b->m_hWnd && ::IsWindowEnabled(b->m_hWnd)) {
            ::EnableWindow(b->m_hWnd, FALSE);
            m_lockHeld.push_back(b->m_hWnd);
        }
}

void CMainToolBarDlg::ReleaseFromLock() { CMainFrame::ReleaseHeld(&m_lockHeld); }

void CMainToolBarDlg::Lock() {
    SetLook(m_btnLock, true);
    m_bLocked = 1;
    HoldForLock();
}

void CMainToolBarDlg::Unlock() {
    CString user;
    int language = 0;
    {
        // The inner block ends the hold before ReleaseFromLock enables the lock's windows. Any
        // result but IDOK returns with m_bLocked and m_lockHeld untouched, so the lock stays on.
        CFrameDialogHold hold(Frame());
        if (ClientDialogs().runLogin(1, &user, &language) != IDOK) return;
    }
    SetLook(m_btnLock, false);
    m_bLocked = 0;
    ReleaseFromLock();
}

void CMainToolBarDlg::OnBtnMin() { Frame()->ShowWindow(SW_MINIMIZE); }

void CMainToolBarDlg::OnBtnRestore() {
    // The flag starts at 1, so the first press brings the frame to its normal size. OnLButtonDown
    // reads it too, to refuse dragging while maximized.
    if (m_bMaximized) {
        Frame()->ShowWindow(SW_SHOWNORMAL);
        m_bMaximized = 0;
    } else {
        Frame()->ShowWindow(SW_SHOWMAXIMIZED);
        m_bMaximized = 1;
    }
}

// Posted rather than sent, so this handler has returned before the frame starts to close and take
// the tool bar with it.
void CMainToolBarDlg::OnBtnClose() { Frame()->PostMessage(WM_CLOSE); }

LRESULT CMainToolBarDlg::OnNcHitTest(CPoint point) { return CDialog::OnNcHitTest(point); }

void CMainToolBarDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    // A press on the background moves the restored window as its caption would.
    if (!m_bMaximized) {
        // WM_NCLBUTTONDOWN carries screen coordinates, while the point arrives in client ones. The
        // capture is released so that the frame's own move loop can take the mouse.
        CPoint screen = point;
        ClientToScreen(&screen);
        ::ReleaseCapture();
        Frame()->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
        return;
    }
    CDialog::OnLButtonDown(nFlags, point);
}
