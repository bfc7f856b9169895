#include "playback_pages.h"

#include "pb_remote_download.h"
#include "pb_remote_link.h"

BEGIN_MESSAGE_MAP(CMainPbLocalDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMainPbLocalDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgRight.m_pPage = this;
    m_dlgRight.Create(IDD_PB_LOCAL_RIGHT, this);
    m_dlgRight.ShowWindow(SW_SHOW);
    m_dlgLeft.CreatePane(this, this);
    m_dlgLeft.ShowWindow(SW_SHOW);
    PbLocal().fullScreen = [this] { return m_bFullScreen != 0; };
    return TRUE;
}

void CMainPbLocalDlg::OnDestroy() {
    PbLocal().fullScreen = nullptr;
    CDialog::OnDestroy();
}

void CMainPbLocalDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const bool full = m_bFullScreen != 0;
    const int show = full ? SW_HIDE : SW_SHOW;
    m_dlgRight.m_bFullScreen = full;
    m_dlgLeft.MoveWindow(0, client.top, kLeftWidth, client.Height());
    m_dlgLeft.ShowWindow(show);
    if (m_dlgRight.m_dlgSplit.m_hWnd) m_dlgRight.m_dlgSplit.ShowWindow(show);
    if (m_dlgRight.m_dlgToolbar.m_hWnd) m_dlgRight.m_dlgToolbar.ShowWindow(show);
    const int left = full ? 0 : kLeftWidth;
    m_dlgRight.MoveWindow(left, client.top, client.Width() - left, client.Height());
}

BOOL CMainPbLocalDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(20, 22, 26));
    return TRUE;
}

void CMainPbLocalDlg::ToggleFullScreen() {
    if (PbLocal().toggleFullScreen) PbLocal().toggleFullScreen();
}

BEGIN_MESSAGE_MAP(CDlgPbRemoteMngLeft, CPagePane)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CDlgPbRemoteMngLeft::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    const int bar = cy > kBarHeight ? kBarHeight : cy;
    if (m_dlgDevice.m_hWnd) m_dlgDevice.MoveWindow(0, 0, cx, cy - bar);
    if (m_dlgBar.m_hWnd) m_dlgBar.MoveWindow(0, cy - bar, cx, bar);
}

BEGIN_MESSAGE_MAP(CMainPbRemoteDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// The playback window that shows the channel (a search places a channel in one window at most).
CDlgPbRemoteVideo* WindowOf(const _CHANNEL_INFO__* channel) {
    for (CDlgPbRemoteVideo* w : PbRemote().windows)
        if (w && w->m_pChannel == channel) return w;
    return nullptr;
}

}  // namespace

BOOL CMainPbRemoteDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgLeft.CreatePane(this, 1, RGB(38, 42, 50));
    m_dlgLeft.m_dlgDevice.Create(IDD_PB_REMOTE_DEVICE, &m_dlgLeft);
    m_dlgLeft.m_dlgDevice.ShowWindow(SW_SHOW);
    m_dlgLeft.m_dlgBar.Create(IDD_PB_REMOTE_BAR, &m_dlgLeft);
    m_dlgLeft.m_dlgBar.ShowWindow(SW_SHOW);
    m_dlgRight.CreatePane(this, 2, RGB(20, 22, 26));
    m_dlgRight.m_dlgVideoMng.CreateArea(&m_dlgRight, 1);
    m_dlgRight.m_dlgBottom.Create(IDD_PB_REMOTE_BOTTOM, &m_dlgRight);
    m_dlgRight.m_dlgBottom.ShowWindow(SW_SHOW);
    PbRemoteLink& pb = PbRemote();
    pb.fullScreen = [this] { return m_dlgRight.m_bFullScreen != 0; };
    ConnectPageSound(this);
    // A logout stops the channel's playback; a channel-row rebuild or a deletion
    // also empties its window and stops the device's downloads before the record goes. A search running then goes
    // on for the other windows (its thread holds copies only) and drops this one's result.
    PreviewFrameLink& link = PreviewFrame();
    link.stopPlaybackOfChannel = [](_CHANNEL_INFO__* channel) {
        PbRemoteLink& pb = PbRemote();
        CDlgPbRemoteVideo* w = pb.Window(channel->PlaybackIndex);
        if (w && channel->PlaybackHandle != -1) w->StopPlay();
        // Nothing of the channel stays playable: the controls off when the selected window
        // holds it, and the first window holding it shows an empty row and its idle title.
        if (CDlgPbRemoteVideo* sel = pb.Window(pb.selected); sel && sel->m_pChannel == channel)
            if (pb.disablePlaybackControls) pb.disablePlaybackControls();
        for (CDlgPbRemoteVideo* held : pb.windows)
            if (held && held->m_pChannel == channel && held->m_pDevice) {
                held->ShowEmptyRow();
                if (pb.bar) pb.bar->DropResultsOf(held->m_nIndex);
                break;
            }
        if (auto* dlg = static_cast<CDlgPbRemoteDownload*>(PbRemote().downloadDialog))
            if (_SERVER_INFO__* d = FindServerInfo(channel->DevID)) dlg->StopDownloadsOfDevice(d);
    };
    // A login success: the download dialog resumes its interrupted transfers.
    link.resumeDownloads = [] {
        if (CWnd* dlg = PbRemote().downloadDialog) dlg->PostMessage(WM_RESUME_DOWNLOAD);
    };
    link.releasePlaybackOfChannel = [](_CHANNEL_INFO__* channel) {
        // The download dialog keeps the devices of its transfers: they go before the record does.
        if (auto* dlg = static_cast<CDlgPbRemoteDownload*>(PbRemote().downloadDialog))
            if (_SERVER_INFO__* d = FindServerInfo(channel->DevID)) dlg->StopDownloadsOfDevice(d);
        CDlgPbRemoteVideo* w = WindowOf(channel);
        if (!w) return;
        w->Forget();
    };
    link.retitlePlayback = [](_CHANNEL_INFO__* channel) {
        if (CDlgPbRemoteVideo* w = WindowOf(channel)) w->UpdateTitle();
    };
    return TRUE;
}

void CMainPbRemoteDlg::OnDestroy() {
    // The search ends before the windows go.
    m_dlgLeft.m_dlgBar.EndSearch();
    PreviewFrameLink& link = PreviewFrame();
    link.stopPlaybackOfChannel = nullptr;
    link.resumeDownloads = nullptr;
    link.releasePlaybackOfChannel = nullptr;
    link.retitlePlayback = nullptr;
    PbRemoteLink& pb = PbRemote();
    pb.fullScreen = nullptr;
    pb.toggleFullScreen = nullptr;
    pb.showInfo = nullptr;
    for (CDlgPbRemoteVideo*& w : pb.windows) w = nullptr;
    pb.videoArea = nullptr;
    pb.area = nullptr;
    pb.selectWindow = nullptr;
    pb.toolbarPlaying = pb.toolbarStopped = pb.disablePlaybackControls = nullptr;
    pb.pageSoundOn = nullptr;
    pb.setPageSound = nullptr;
    pb.startPageSound = pb.stopPageSound = nullptr;
    pb.stopClip = nullptr;
    pb.hideBitRate = nullptr;
    pb.holdWhileHidden = nullptr;
    pb.overlay = nullptr;
    CDialog::OnDestroy();
}

void CMainPbRemoteDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const bool full = m_dlgRight.m_bFullScreen != 0;
    m_dlgRight.m_dlgVideoMng.m_bFullScreen = full ? 1 : 0;
    const int left = full ? 0 : kLeftWidth;
    if (full) {
        m_dlgLeft.ShowWindow(SW_HIDE);
    } else {
        m_dlgLeft.MoveWindow(0, 0, left, client.Height(), FALSE);
        m_dlgLeft.ShowWindow(SW_SHOW);
    }
    m_dlgRight.MoveWindow(left, 0, client.Width() - left, client.Height(), FALSE);
    const int w = client.Width() - left, h = client.Height();
    const int bottom = full ? 0 : kTimeBarHeight;
    if (m_dlgRight.m_dlgVideoMng.m_hWnd) m_dlgRight.m_dlgVideoMng.MoveWindow(0, 0, w, h - bottom);
    if (m_dlgRight.m_dlgBottom.m_hWnd) m_dlgRight.m_dlgBottom.MoveWindow(0, h - kTimeBarHeight, w, kTimeBarHeight);
}

BOOL CMainPbRemoteDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(20, 22, 26));
    return TRUE;
}
