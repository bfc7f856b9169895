#include "main_frame.h"

#include <vector>

#include "client_seams.h"
#include "load_progress_view.h"
#include "pb_local_video.h"
#include "pb_remote_download.h"
#include "pre_group.h"
#include "recordings.h"
#include "vistrel_app.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_POLL_GROUP_START, &CMainFrame::OnPollGroupStart)
    ON_MESSAGE(WM_POLL_GROUP_SHOW, &CMainFrame::OnPollGroupShow)
    ON_MESSAGE(WM_POLL_PAGE_SHOW, &CMainFrame::OnPollPageShow)
    ON_MESSAGE(WM_SDK_ALARM, &CMainFrame::OnSdkAlarm)
    ON_MESSAGE(WM_POLL_PAGE_START, &CMainFrame::OnPollPageStart)
    ON_MESSAGE(WM_RECORDING_WRITE_FAILED, &CMainFrame::OnRecordingWriteFailed)
    ON_WM_DESTROY()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_ACTIVATE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

RECT CalcFramePlacement(const RECT& monitor, const RECT& work, int x, int y) {
    int w = work.right - work.left;
    int h = work.bottom - work.top;
    const int t = (work.bottom < monitor.bottom || work.top > monitor.top) ? (monitor.bottom - monitor.top) - h : 0;
    if (w > 1024) {
        x += (w - 1024) / 2;
        w = 1024;
    }
    if (h > 768) {
        y += (h - 768) / 2;
        h = 768;
        if (t > 0) {
            h = 768 - t;
            y += t / 2;
        }
    }
    if (x < monitor.left) x = monitor.left;
    if (y < monitor.top) y = monitor.top;
    return RECT{x, y, x + w, y + h};
}

namespace {

// The timer of the recordings' look at the disk.
const UINT_PTR kRecordingLook = 0x7F03;

RECT PrimaryScreen() { return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

RECT WorkArea() {
    RECT work = PrimaryScreen();
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The rectangle and work area of the monitor the window is on (the primary one's when
// there is no window or no answer).
void MonitorAreas(HWND window, RECT* monitor, RECT* work) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (window && ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        *monitor = info.rcMonitor;
        *work = info.rcWork;
        return;
    }
    *monitor = PrimaryScreen();
    *work = WorkArea();
}

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    // A frame destroyed without the exit sequence still stops its threads first.
    ReleaseWorkers();
    for (auto*& p : m_pDlgMapVideo) {
        if (p && p->m_hWnd) p->DestroyWindow();
        delete p;
        p = nullptr;
    }
    if (m_pDlgInfo) {
        ClientDialogs().destroyInfo(m_pDlgInfo);
        m_pDlgInfo = nullptr;
    }
    // The preview page outlives the other pages (made first, destroyed last): what it
    // tells the frame from here on goes nowhere.
    m_previewHost.Detach();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    RECT r = CalcFramePlacement(PrimaryScreen(), WorkArea(), cs.x, cs.y);
    cs.x = r.left;
    cs.y = r.top;
    cs.cx = r.right - r.left;
    cs.cy = r.bottom - r.top;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    CSplashWnd::ShowSplashScreen(this);
    ModifyStyle(WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0);
    if (HMENU menu = ::GetMenu(m_hWnd)) {
        ::SetMenu(m_hWnd, nullptr);
        ::DestroyMenu(menu);
    }
    if (!m_wndBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 30000))
        return -1;
    TBBUTTON placeholder = {};
    placeholder.iBitmap = I_IMAGENONE;
    placeholder.fsStyle = BTNS_BUTTON;  // state 0: disabled
    m_wndBar.SendMessage(TB_ADDBUTTONSW, 1, LPARAM(&placeholder));
    m_wndBar.SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(40, kMainBarHeight));
    m_wndBar.SetHeight(kMainBarHeight);
    m_dlgToolBar.Create(IDD_MAIN_TOOLBAR, &m_wndBar);
    m_dlgPbLocal.Create(IDD_MAIN_PB_LOCAL, this);
    m_dlgPbRemote.Create(IDD_MAIN_PB_REMOTE, this);
    m_dlgMap.Create(IDD_MAIN_MAP, this);
    // The e-map page is a child of the frame, made after the frame's view: above the view, or
    // the view takes every click on the page.
    if (m_dlgMap.m_hWnd)
        ::SetWindowPos(m_dlgMap.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (int i = 0; i < 16; ++i) {
        m_pDlgMapVideo[i] = new CDlgMapVideo;
        m_pDlgMapVideo[i]->Create(IDD_MAP_VIDEO, this);
        m_pDlgMapVideo[i]->SetIndex(i);
    }
    m_pDlgInfo = ClientDialogs().createInfo(this);
    if (m_pDlgInfo && m_pDlgInfo->m_hWnd) {
        RECT work = WorkArea();
        m_pDlgInfo->MoveWindow(work.right, work.bottom, 0, 0);
    }
    ++m_nCreateStage;
    // The alarm reactions, polling threads and tree drops reach the frame
    // from here on; the e-map view joins when the map page has one.
    m_hFrame = m_hWnd;
    m_pMapVideo = &m_mapVideo;
    m_pMapView = m_dlgMap.GetMapView();
    SetAlarmHost(this);
    SetPollHost(m_hWnd, &m_bGroupPoll, &m_nWallGroup);
    SetTreeDropTargets(&m_dropTargets);
    DVR_SetDVRMessageCallBack(DVR_MESSAGE_MODE, SdkMessageCallback, this);
    StartAlarmFlicker(this);
    WatchFocus(true);
    // The recordings' one look at the disk, over every running file.
    SetTimer(kRecordingLook, vistrel::kRecordingCheckMs, nullptr);
    return 0;
}

void CMainFrame::ReleaseWorkers() {
    if (GetAlarmHost() == this) SetAlarmHost(nullptr);
    if (GetTreeDropTargets() == &m_dropTargets) SetTreeDropTargets(nullptr);
    StopAlarmFlicker(this);
    if (m_hFrame) {
        m_bGroupPoll = 0;
        m_nWallGroup = 0;
        StopPollThreads();
        SetPollHost(nullptr, nullptr, nullptr);
    }
    m_hFrame = nullptr;
}

void CMainFrame::OnDestroy() {
    KillTimer(kRecordingLook);
    WatchFocus(false);
    ReleaseWorkers();
    CFrameWnd::OnDestroy();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
    if (nType != SIZE_MINIMIZED && cx == 0 && cy == 0) {
        // The framework's own layout nudge carries no size: take the real one.
        CRect client;
        GetClientRect(&client);
        cx = client.Width();
        cy = client.Height();
    }
    // Maximised fills the monitor the frame is on; any other size snaps back to the
    // placement on that monitor.
    RECT monitor, work;
    MonitorAreas(m_hWnd, &monitor, &work);
    if (nType != SIZE_MINIMIZED && !AnyFullScreen() &&
        (cx != monitor.right - monitor.left || cy != monitor.bottom - monitor.top)) {
        RECT r = CalcFramePlacement(monitor, work, work.left, work.top);
        MoveWindow(&r, TRUE);
    }
    CFrameWnd::OnSize(nType, cx, cy);
    LayoutPages();
    if (m_pDlgMapVideo[0] && m_pDlgMapVideo[0]->m_hWnd) {
        for (int i = 0; i < 16; ++i) {
            CDlgMapVideo* p = m_pDlgMapVideo[i];
            if (!p || !p->m_hWnd) continue;
            CRect r;
            p->GetWindowRect(&r);
            p->MoveWindow(work.right - r.Width(), work.top + 50 + 40 * (i + 1), r.Width(), r.Height());
        }
        g_csLayout.Lock();
        // Once the frame shows: a site's device list takes a while to load, so the frame is drawn
        // first, and the pointer waits over it until the pages are filled.
        if (m_nCreateStage == 1 && IsWindowVisible()) {
            m_nCreateStage = 2;
            ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            BeginWaitCursor();
            {
                // How far the device list has come shows in the pages' place until they are filled.
                CRect area;
                GetClientRect(&area);
                area.top += kMainBarHeight;
                LoadProgressView progress(*this, area);
                m_dlgPreview.Create(IDD_MAIN_PREVIEW, this);
                LayoutPages();  // the new page takes its place at once
                // The device list is loaded now, into the remote playback's and the e-map's copies of
                // the device tree too; the e-map builds its map tree.
                if (m_dlgPbRemote.m_hWnd) m_dlgPbRemote.m_dlgLeft.m_dlgDevice.ShowDeviceTree();
                if (m_dlgMap.m_hWnd) {
                    m_dlgMap.m_dlgDevice.ShowDeviceTree();
                    if (m_dlgMap.m_dlgPicture.m_hWnd) m_dlgMap.m_dlgPicture.PostMessage(WM_MAP_TREE_REFRESH, 0, 0);
                }
            }
            EndWaitCursor();
        }
        g_csLayout.Unlock();
    }
}

void CMainFrame::OnMove(int x, int y) {
    CFrameWnd::OnMove(x, y);
    LayoutPages();
}

void CMainFrame::LayoutPages() {
    CRect page;
    GetClientRect(&page);
    ClientToScreen(&page);
    if (!AnyFullScreen()) page.top += kMainBarHeight;
    if (m_dlgToolBar.m_hWnd) m_dlgToolBar.MoveWindow(0, 0, page.Width(), kMainBarHeight);
    CWnd* pages[4] = {&m_dlgPreview, &m_dlgPbRemote, &m_dlgPbLocal, &m_dlgMap};
    for (CWnd* p : pages) {
        if (!p->m_hWnd) continue;
        CRect r = page;
        if (p->GetStyle() & WS_CHILD) ScreenToClient(&r);  // the e-map page: in the frame's client area
        p->MoveWindow(&r);
    }
}

int CMainFrame::GetFreeMapVideoIndex() {
    for (int i = 0; i < 16; ++i)
        if (m_pDlgMapVideo[i] && m_pDlgMapVideo[i]->m_nPlayState == 0) return i;
    return -1;
}

void CMainFrame::HideInfo() {
    if (m_pDlgInfo) ClientDialogs().hideInfo(m_pDlgInfo);
}

void CMainFrame::ShowInfo(int kind, const CString& message, const CString& path) {
    if (!m_pDlgInfo) return;
    ClientDialogs().showInfo(m_pDlgInfo, kind, message, path);
    // The pop-up rises on the screen above the pages only with the frame's restacking.
    RestackSoon();
}

void CMainFrame::ToggleFullScreen(const FullScreenPage& p) {
    HideInfo();
    const bool enter = !m_FullScreen.IsFull();
    const int show = enter ? SW_HIDE : SW_SHOW;
    p.frameFlag = enter ? 1 : 0;
    for (CWnd* pane : p.panes)
        if (pane && pane->m_hWnd) pane->ShowWindow(show);
    if (p.pageFlag) p.pageFlag(enter);
    if (p.page.m_hWnd) p.page.PostMessage(WM_SIZE, 0, 0);
    m_wndBar.ShowWindow(show);
    if (enter) {
        if (p.onEnter) (this->*p.onEnter)();
        m_FullScreen.hWnd = m_FullScreen.hRefWnd = m_hWnd;
        m_FullScreen.Enter();
        return;
    }
    m_FullScreen.Leave();
    if (p.onLeave) (this->*p.onLeave)();
    // The page laid out now, not when the posted size comes, and painted whole: no picture of
    // the full-screen wall stays where the panes and lists come back.
    if (p.page.m_hWnd) {
        p.page.SendMessage(WM_SIZE, 0, 0);
        p.page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// Full screen closes the wall's event list and leaves its button pressed; leaving it opens
// the list again when it was open before.
void CMainFrame::CloseWallEventList() {
    CDlgPreMngRight& right = m_dlgPreview.m_dlgRight;
    m_bWallListsBeforeFullScreen = right.EventListsShown();
    if (right.EventListsShown()) right.ShowEventLists(false, false);
}

void CMainFrame::ReopenWallEventList() {
    CDlgPreMngRight& right = m_dlgPreview.m_dlgRight;
    if (!m_bWallListsBeforeFullScreen || right.EventListsShown()) return;
    m_bWallListsBeforeFullScreen = 0;
    right.ShowEventLists(true, true);
}

void CMainFrame::TogglePreviewFullScreen() {
    CDlgPreVideoMng& wall = m_dlgPreview.m_dlgRight.m_dlgVideoMng;
    ToggleFullScreen({m_bPreviewFullScreen,
                      [&wall](bool on) { wall.SetFullScreen(on); },
                      m_dlgPreview,
                      {&m_dlgPreview.m_dlgLeft, &wall.m_dlgToolBar},
                      &CMainFrame::CloseWallEventList,
                      &CMainFrame::ReopenWallEventList});
}

void CMainFrame::ToggleRemotePlayFullScreen() {
    ToggleFullScreen({m_bRemoteFullScreen,
                      [this](bool on) { m_dlgPbRemote.SetFullScreen(on); },
                      m_dlgPbRemote,
                      {nullptr, nullptr},
                      nullptr,
                      nullptr});
}

void CMainFrame::ToggleLocalPlayFullScreen() {
    ToggleFullScreen({m_bLocalFullScreen,
                      [this](bool on) { m_dlgPbLocal.SetFullScreen(on); },
                      m_dlgPbLocal,
                      {nullptr, nullptr},
                      nullptr,
                      nullptr});
}

namespace {

// Adds the pop-ups of the thread that the frame owns, directly or through a page (notices,
// alarm video, a page's modeless dialogs); tool tips take no input and are left alone.
struct OwnedSearch {
    HWND frame;
    std::vector<HWND>* out;
};
BOOL CALLBACK AddOwnedPopUp(HWND w, LPARAM search) {
    auto* s = reinterpret_cast<OwnedSearch*>(search);
    wchar_t cls[64] = {};
    ::GetClassNameW(w, cls, 64);
    if (::lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0) return TRUE;
    for (HWND owner = ::GetWindow(w, GW_OWNER); owner; owner = ::GetWindow(owner, GW_OWNER))
        if (owner == s->frame) {
            s->out->push_back(w);
            break;
        }
    return TRUE;
}

}  // namespace

std::vector<HWND> CMainFrame::HoldOwnedWindows() {
    std::vector<HWND> windows;
    for (CWnd* p : {static_cast<CWnd*>(&m_dlgPreview), static_cast<CWnd*>(&m_dlgPbRemote),
                    static_cast<CWnd*>(&m_dlgPbLocal), static_cast<CWnd*>(&m_dlgMap)})
        windows.push_back(p->m_hWnd);
    OwnedSearch search = {m_hWnd, &windows};
    if (m_hWnd) ::EnumThreadWindows(::GetCurrentThreadId(), AddOwnedPopUp, LPARAM(&search));
    std::vector<HWND> held;
    for (HWND w : windows)
        if (w && ::IsWindowEnabled(w)) {  // a page is found twice: as a page and as owned
            ::EnableWindow(w, FALSE);
            held.push_back(w);
        }
    return held;
}

void CMainFrame::ReleaseHeld(std::vector<HWND>* held) {
    for (HWND w : *held)
        if (::IsWindow(w)) ::EnableWindow(w, TRUE);
    held->clear();
}

CFrameDialogHold::CFrameDialogHold(CMainFrame* frame) {
    if (frame && frame->m_hWnd) m_held = frame->HoldOwnedWindows();
}

CFrameDialogHold::~CFrameDialogHold() { CMainFrame::ReleaseHeld(&m_held); }

namespace {
constexpr DWORD kDownloadPollerWaitMs = 5000;
}  // namespace

void CMainFrame::OnClose() {
    CString user;
    int language = 0;
    {
        CFrameDialogHold hold(this);
        if (ClientDialogs().runLogin(2, &user, &language) != IDOK) return;
    }
    m_bClosing = 1;
    // A site's logouts take a while: the pointer waits, and the trees no longer draw each change.
    CWaitCursor wait;
    CDlgPreDevice& devices = m_dlgPreview.m_dlgLeft.m_dlgDevice;
    if (devices.m_hWnd) devices.HoldTreeDrawing();
    // Both polling threads end and are awaited (they only post to the frame).
    m_bGroupPoll = 0;
    m_nWallGroup = 0;
    StopPollThreads();
    // Every device with a session in list order, also one that reconnects or whose login
    // is not answered yet; the list lock is not held while logging out.
    std::vector<HTREEITEM> items;
    g_csServer.Lock();
    for (POSITION pos = g_ServerList.GetHeadPosition(); pos;) {
        _SERVER_INFO__* s = g_ServerList.GetNext(pos);
        if (s->LoggingIn == 1 || s->LoggedIn) items.push_back(s->TreeItem);
    }
    g_csServer.Unlock();
    // Downloads end before their devices go, their pollers awaited (bounded: a library call
    // that hangs): each poller closes its transfer and keeps or deletes its file.
    m_dlgPbRemote.StopAllDownloads();
    // A poller still inside the library when the wait gives up: the library is not cleaned up.
    if (!CDlgPbRemoteDownload::WaitForPollers(kDownloadPollerWaitMs)) theApp.m_bLibraryStillUsed = true;
    for (HTREEITEM item : items) devices.LogoutDevice(item);
    // No stream, recording or draw callback outlives the windows and records freed below.
    m_dlgPreview.m_dlgRight.m_dlgVideoMng.ForgetAllChannels();
    for (CDlgPbRemoteVideo& video : m_dlgPbRemote.m_dlgRight.m_dlgVideoMng.m_wnd) video.Forget();
    for (auto*& p : m_pDlgMapVideo) {
        if (p && p->m_hWnd) p->DestroyWindow();
        delete p;
        p = nullptr;
    }
    for (auto& video : m_dlgPbLocal.m_dlgRight.m_dlgVideo)
        if (video.State() != 3) video.ClosePlay();
    if (m_pDlgInfo) {
        ClientDialogs().destroyInfo(m_pDlgInfo);
        m_pDlgInfo = nullptr;
    }
    // m_bExiting under g_csExit, g_csSdkCallback taken and held, the flicker
    // thread stopped; then the map window it read, then the sound turn.
    AlarmShutdownBegin(this);
    m_dlgMap.DestroyMapFrame();
    AlarmShutdownWaitSound();
    CFrameWnd::OnClose();  // destroys the frame and this object
    AlarmShutdownEnd();
}

LRESULT CMainFrame::OnPollGroupStart(WPARAM, LPARAM) {
    StartGroupPollThread();
    return 0;
}
LRESULT CMainFrame::OnPollGroupShow(WPARAM w, LPARAM) {
    ShowPollGroup(&m_pollWall, int(w));
    return 0;
}
LRESULT CMainFrame::OnPollPageShow(WPARAM w, LPARAM) {
    ShowPollPageEntry(&m_pollWall, int(w));
    return 0;
}
LRESULT CMainFrame::OnSdkAlarm(WPARAM w, LPARAM l) { return OnSdkAlarmMessage(w, l); }
LRESULT CMainFrame::OnPollPageStart(WPARAM w, LPARAM) {
    StartGroupPageThread(int(w));
    return 0;
}
LRESULT CMainFrame::OnRecordingWriteFailed(WPARAM w, LPARAM l) { return OnRecordingWriteFailedMessage(w, l); }

// ---- the frame's faces ----

CWnd* CFrameDropTargets::GetMapView() { return m_pFrame->m_dlgMap.GetMapView(); }

BOOL CFrameDropTargets::IsMapShown() {
    CMapView* view = m_pFrame->m_dlgMap.GetMapView();
    return view && view->m_hWnd && view->m_bPictureLoaded && view->m_nCurMapID >= 0;
}

CRect CFrameDropTargets::GetVisibleMapRect() {
    CMapView* view = m_pFrame->m_dlgMap.GetMapView();
    return view && view->m_hWnd ? view->GetVisibleMapRect() : CRect(0, 0, 0, 0);
}

CDlgMapVideo* CFrameMapVideo::At(int index) {
    if (index < 0 || index >= 16) return nullptr;
    CDlgMapVideo* p = m_pFrame->m_pDlgMapVideo[index];
    return p && p->m_hWnd ? p : nullptr;
}

void CFramePageHost::ToggleFullScreen() { (m_pFrame->*m_pfnToggle)(); }

void CFramePageHost::ShowInfo(int kind, const CString& message, const CString& path) {
    m_pFrame->ShowInfo(kind, message, path);
}

void CFramePreviewHost::ToggleFullScreen() {
    if (m_pFrame) m_pFrame->TogglePreviewFullScreen();
}

void CFramePreviewHost::ShowInfo(int kind, const CString& message, const CString& path) {
    if (m_pFrame) m_pFrame->ShowInfo(kind, message, path);
}

bool CFramePreviewHost::GroupPolling() const { return m_pFrame && m_pFrame->m_bGroupPoll; }
int CFramePreviewHost::WallGroup() const { return m_pFrame ? m_pFrame->m_nWallGroup : 0; }
bool CFramePreviewHost::Closing() const { return m_pFrame && m_pFrame->m_bClosing; }

void CFramePreviewHost::ToggleGroupPoll() {
    if (!m_pFrame) return;
    m_pFrame->m_bGroupPoll = !m_pFrame->m_bGroupPoll;
    if (m_pFrame->m_bGroupPoll && m_pFrame->m_hWnd) m_pFrame->PostMessage(WM_POLL_GROUP_START, 0, 0);
}

void CFramePreviewHost::StartPollPage(int group) {
    if (!m_pFrame) return;
    m_pFrame->m_nWallGroup = group;
    if (m_pFrame->m_hWnd) m_pFrame->PostMessage(WM_POLL_PAGE_START, WPARAM(group), 0);
}

void CFramePreviewHost::StopPollPage() {
    if (m_pFrame) m_pFrame->m_nWallGroup = 0;
}

CMainPbRemoteDlg* CFramePreviewHost::Playback() const {
    return m_pFrame && m_pFrame->m_dlgPbRemote.m_hWnd ? &m_pFrame->m_dlgPbRemote : nullptr;
}

void CFramePreviewHost::CloseMapVideo(_CHANNEL_INFO__* channel) {
    if (!m_pFrame) return;
    for (CDlgMapVideo* p : m_pFrame->m_pDlgMapVideo)
        if (p && p->m_pChannel == channel) p->StopPlay();
}

void CFramePreviewHost::ChannelFreed(_CHANNEL_INFO__* channel) {
    CloseMapVideo(channel);
    if (CMainPbRemoteDlg* pb = Playback()) pb->ReleasePlaybackOfChannel(channel);
}

void CFramePreviewHost::ChannelStopped(_CHANNEL_INFO__* channel) {
    if (CMainPbRemoteDlg* pb = Playback()) pb->StopPlaybackOfChannel(channel);
}

void CFramePreviewHost::ChannelLoggedOut(_CHANNEL_INFO__* channel) {
    // A pop-up still waiting for its start holds the channel's MapVideoIndex.
    if (channel->MapVideoHandle != -1 || channel->MapVideoIndex >= 0) CloseMapVideo(channel);
    ChannelStopped(channel);
}

void CFramePreviewHost::ChannelRenamed(_CHANNEL_INFO__* channel) {
    if (m_pFrame && channel->MapVideoIndex >= 0)
        for (CDlgMapVideo* p : m_pFrame->m_pDlgMapVideo)
            if (p && p->m_hWnd && p->m_pChannel == channel) p->UpdateTitle();
    if (CMainPbRemoteDlg* pb = Playback()) pb->RetitlePlayback(channel);
}

void CFramePreviewHost::DevicesDeleted() {
    if (m_pFrame && m_pFrame->m_dlgMap.m_hWnd) m_pFrame->m_dlgMap.ReloadPinsSoon();
}

void CFramePreviewHost::ConnectionEnded(_SERVER_INFO__* server) {
    if (CMainPbRemoteDlg* pb = Playback()) pb->EndPlaybackOfDevice(server);
}

void CFramePreviewHost::ConnectionResumed(_SERVER_INFO__* server) {
    if (CMainPbRemoteDlg* pb = Playback()) pb->ResumeDownloads(server);
}

int CFrameMapVideo::GetFreeMapVideoIndex() { return m_pFrame->GetFreeMapVideoIndex(); }

int CFrameMapVideo::GetPlayState(int index) {
    CDlgMapVideo* p = At(index);
    return p ? p->WantedState() : 0;
}

void CFrameMapVideo::SetChannel(int index, _CHANNEL_INFO__* channel, _SERVER_INFO__* server) {
    if (CDlgMapVideo* p = At(index)) p->SetChannel(channel, server);
}

void CFrameMapVideo::StartPlay(int index, int mode) {
    if (CDlgMapVideo* p = At(index)) p->StartPlay(mode);
}

void CFrameMapVideo::StopPlay(int index) {
    if (CDlgMapVideo* p = At(index)) p->StopPlay();
}

void CFramePollWall::SetSplitCount(int count) {
    if (CDlgPreVideoMng* wall = GetPreviewWall()) wall->SetSplitCount(count);
}

void CFramePollWall::HideAllWindows() {
    if (CDlgPreVideoMng* wall = GetPreviewWall()) wall->HideAllWindows();
}

RECT CFramePollWall::GetLayoutRect(int index) {
    CDlgPreVideoMng* wall = GetPreviewWall();
    return wall ? RECT(wall->GetLayoutRect(index)) : RECT{0, 0, 0, 0};
}

void CFramePollWall::PlaceWindow(int index, const RECT& rect) {
    if (CDlgPreVideoMng* wall = GetPreviewWall()) wall->PlaceWindow(index, rect);
}

CWnd* CFrameDropTargets::GetPreviewWall() {
    CDlgPreVideoMng* wall = ::GetPreviewWall();
    // Drops land on the wall only while the live-preview page shows it.
    if (!wall || !wall->m_hWnd || !m_pFrame->m_dlgPreview.m_hWnd || !m_pFrame->m_dlgPreview.IsWindowVisible())
        return nullptr;
    return wall;
}

CWnd* CFrameDropTargets::GetPreviewDeviceDlg() {
    CWnd* dlg = &m_pFrame->m_dlgPreview.m_dlgLeft.m_dlgDevice;
    return dlg->m_hWnd ? dlg : nullptr;
}

CWnd* CFrameDropTargets::GetPollGroupDlg() {
    CWnd* dlg = m_pFrame->m_dlgPreview.m_dlgLeft.m_dlgLeftTop.m_pDlgGroup;
    return dlg && dlg->m_hWnd ? dlg : nullptr;
}

// Owned windows stay above their owner. Wine's window stacking does not always keep
// them there: in its virtual desktop, focus on the frame or one of its controls raises
// the frame on screen whatever the z-order says, and a window goes back on top on
// screen only when it becomes the first visible window of the z-order. So after each
// raise, activation or focus change within the frame the owned windows are raised
// again (RaiseOwnedWindows); a slow watch puts back those the z-order has below it.
namespace {
const UINT_PTR kRestackTimer = 0x7F01;
const UINT_PTR kRestackWatch = 0x7F02;
const UINT kRestackSoonMs = 10, kRestackLaterMs = 150;

// Focus changes of the frame's thread: one frame at a time.
HHOOK g_focusHook = nullptr;
CMainFrame* g_focusFrame = nullptr;

LRESULT CALLBACK FocusHook(int code, WPARAM wParam, LPARAM lParam) {
    // After the focus has moved within the frame (and Wine has raised it on screen).
    if (code == HCBT_SETFOCUS && g_focusFrame && wParam &&
        ::GetAncestor(reinterpret_cast<HWND>(wParam), GA_ROOT) == g_focusFrame->m_hWnd)
        g_focusFrame->RestackSoon();
    return ::CallNextHookEx(g_focusHook, code, wParam, lParam);
}
}  // namespace

void CMainFrame::WatchFocus(bool on) {
    if (on && !g_focusHook) {
        g_focusHook = ::SetWindowsHookExW(WH_CBT, FocusHook, nullptr, ::GetCurrentThreadId());
        g_focusFrame = this;
    } else if (!on && g_focusFrame == this) {
        if (g_focusHook) ::UnhookWindowsHookEx(g_focusHook);
        g_focusHook = nullptr;
        g_focusFrame = nullptr;
    }
}

void CMainFrame::RestackSoon() {
    m_bRestackAgain = 0;
    SetTimer(kRestackTimer, kRestackSoonMs, nullptr);
}

void CMainFrame::OnWindowPosChanged(WINDOWPOS* lpwndpos) {
    CFrameWnd::OnWindowPosChanged(lpwndpos);
    if (!(lpwndpos->flags & SWP_NOZORDER)) RestackSoon();
}

void CMainFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    if (nState != WA_INACTIVE) RestackSoon();
    SetTimer(kRestackWatch, 500, nullptr);
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kRestackTimer) {
        // The soon round is followed by a later one: Wine may raise the frame once
        // more as it handles the focus change's events.
        if (m_bRestackAgain) {
            m_bRestackAgain = 0;
            KillTimer(kRestackTimer);
        } else {
            m_bRestackAgain = 1;
            SetTimer(kRestackTimer, kRestackLaterMs, nullptr);
        }
        RaiseOwnedWindows();
        return;
    }
    if (nIDEvent == kRestackWatch) {
        KeepOwnedWindowsAbove();
        return;
    }
    if (nIDEvent == kRecordingLook) {
        ChannelRecordings().Look();
        return;
    }
    CFrameWnd::OnTimer(nIDEvent);
}

void CMainFrame::RaiseOwnedWindows() {
    std::vector<HWND> pages, notices;  // top first
    for (HWND w = ::GetWindow(m_hWnd, GW_HWNDFIRST); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (::GetWindow(w, GW_OWNER) != m_hWnd || !::IsWindowVisible(w)) continue;
        (::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST ? notices : pages).push_back(w);
    }
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // A page can become the first visible window only while the notices step aside;
    // they come back at once, on top (shown again, a window is raised on screen).
    if (!pages.empty())
        for (HWND w : notices) ::SetWindowPos(w, nullptr, 0, 0, 0, 0, keep | SWP_NOZORDER | SWP_HIDEWINDOW);
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) ::SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, keep);
    for (auto it = notices.rbegin(); it != notices.rend(); ++it)
        ::SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0, keep | (pages.empty() ? 0 : SWP_SHOWWINDOW));
}

void CMainFrame::KeepOwnedWindowsAbove() {
    std::vector<HWND> below;  // top first
    for (HWND w = ::GetWindow(m_hWnd, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
        if (::GetWindow(w, GW_OWNER) == m_hWnd && ::IsWindowVisible(w)) below.push_back(w);

    for (HWND w : below) {
        HWND above = ::GetWindow(m_hWnd, GW_HWNDPREV);
        ::SetWindowPos(w, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}
