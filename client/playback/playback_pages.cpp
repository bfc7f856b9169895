/*
 * Builds the panes of the two playback pages, lays them out as the page is resized, and turns
 * channel, device and download events into calls on those panes. Both pages create their panes in
 * OnInitDialog, and OnSize does no layout until the left and right ones exist. The remote page
 * finds a playback window by its index or by the channel record it holds, and both ways of ending
 * a playback finish in ShowUnplayable. The download methods share m_pDownload, which is set once
 * the dialog is created, cleared when it closes or the page is destroyed, and tested before each
 * use.
 */
#include "playback_pages.h"

#include <vector>

#include "client_messages.h"
#include "client_seams.h"
#include "core_helpers.h"
#include "mfc_helpers.h"
#include "pb_remote_download.h"
#include "vistrel/text_helpers.h"
#include "vistrel_app.h"

BEGIN_MESSAGE_MAP(CMainPbLocalDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMainPbLocalDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgRight.Create(IDD_PB_LOCAL_RIGHT, this);
    m_dlgRight.ShowWindow(SW_SHOW);
    m_dlgLeft.CreatePane(this);
    m_dlgLeft.ShowWindow(SW_SHOW);
    return TRUE;
}

void CMainPbLocalDlg::LeavePage() {
    // ToggleSound flips the state, so the test keeps a page that is already silent from being
    // switched on.
    if (m_bSoundOn) Toolbar().ToggleSound();
}

void CMainPbLocalDlg::ReturnToPage() {
    m_dlgLeft.m_dlgBar.FillDeviceCombo();
    if (m_bSoundWanted && !m_bSoundOn) Toolbar().ToggleSound();
}

void CMainPbLocalDlg::ShowMessage(int langIndex) {
    ClientDialogs().showMessageBox(GetLangString(langIndex), CString(), 0);
}

void CMainPbLocalDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created, before OnInitDialog has made the
    // panes.
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const bool full = m_bFullScreen != 0;
    const int show = full ? SW_HIDE : SW_SHOW;
    m_dlgRight.SetFullScreen(full);
    m_dlgLeft.MoveWindow(0, client.top, kLeftWidth, client.Height());
    m_dlgLeft.ShowWindow(show);
    if (m_dlgRight.m_dlgSplit.m_hWnd) m_dlgRight.m_dlgSplit.ShowWindow(show);
    if (m_dlgRight.m_dlgToolbar.m_hWnd) m_dlgRight.m_dlgToolbar.ShowWindow(show);
    // With a client area 1000 wide the right pane starts at 244 and is 756 wide; in full screen it
    // starts at 0 and takes all 1000.
    const int left = full ? 0 : kLeftWidth;
    m_dlgRight.MoveWindow(left, client.top, client.Width() - left, client.Height());
}

BOOL CMainPbLocalDlg::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(20, 22, 26));
    // TRUE tells Windows that the background is done, so the default brush isn't painted over it.
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDlgPbRemoteMngLeft, CPagePane)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CDlgPbRemoteMngLeft::OnSize(UINT nType, int cx, int cy) {
    CPagePane::OnSize(nType, cx, cy);
    // The bar keeps its full height while there is room and the tree gets the rest: a height of
    // 600 gives 358 and 242, while a height of 200 gives the tree 0 and the bar 200.
    const int bar = cy > kBarHeight ? kBarHeight : cy;
    if (m_dlgDevice.m_hWnd) m_dlgDevice.MoveWindow(0, 0, cx, cy - bar);
    if (m_dlgBar.m_hWnd) m_dlgBar.MoveWindow(0, cy - bar, cx, bar);
}

BEGIN_MESSAGE_MAP(CMainPbRemoteDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgPbRemoteVideo* CMainPbRemoteDlg::Window(int index) {
    // An index out of range, such as -1, gives null, so callers have to test the result.
    return index >= 0 && index < kWindows ? &m_dlgRight.m_dlgVideoMng.m_wnd[index] : nullptr;
}

CVideoRecordTimeCtrl* CMainPbRemoteDlg::TimeBar() {
    CVideoRecordTimeCtrl& bar = m_dlgRight.m_dlgBottom.m_wndTimeBar;
    return bar.m_hWnd ? &bar : nullptr;
}

CRecordTreeCtrlEx* CMainPbRemoteDlg::ChannelTree() {
    CRecordTreeCtrlEx& tree = m_dlgLeft.m_dlgDevice.m_treeChannel;
    return tree.m_hWnd ? &tree : nullptr;
}

// Compares record addresses, not ids, so the record must still be the one the window was given.
CDlgPbRemoteVideo* CMainPbRemoteDlg::WindowOf(const _CHANNEL_INFO__* channel) {
    for (CDlgPbRemoteVideo& w : m_dlgRight.m_dlgVideoMng.m_wnd)
        if (w.Channel() == channel) return &w;
    return nullptr;
}

BOOL CMainPbRemoteDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_dlgLeft.CreatePane(this, 1, RGB(38, 42, 50));
    // The child dialogs take the pane as their parent, so the pane's own window has to be created
    // first.
    m_dlgLeft.m_dlgDevice.Create(IDD_PB_REMOTE_DEVICE, &m_dlgLeft);
    m_dlgLeft.m_dlgDevice.ShowWindow(SW_SHOW);
    m_dlgLeft.m_dlgBar.Create(IDD_PB_REMOTE_BAR, &m_dlgLeft);
    m_dlgLeft.m_dlgBar.ShowWindow(SW_SHOW);
    m_dlgRight.CreatePane(this, 2, RGB(20, 22, 26));
    m_dlgRight.m_dlgVideoMng.CreateArea(&m_dlgRight, 1);
    m_dlgRight.m_dlgBottom.Create(IDD_PB_REMOTE_BOTTOM, &m_dlgRight);
    m_dlgRight.m_dlgBottom.ShowWindow(SW_SHOW);
    return TRUE;
}

// A search running then goes on for the other windows (its thread holds copies only)
// and drops this one's result.
void CMainPbRemoteDlg::StopPlaybackOfChannel(_CHANNEL_INFO__* channel) {
    // A PlaybackIndex outside the windows gives null: no playback is stopped, but the channel is
    // still shown as unplayable and its device's downloads still stop.
    CDlgPbRemoteVideo* w = Window(channel->PlaybackIndex);
    if (w && channel->PlaybackHandle != -1) w->StopPlay();
    ShowUnplayable(channel);
    StopDownloadsOfChannel(channel);
}

void CMainPbRemoteDlg::EndPlaybackOfDevice(const _SERVER_INFO__* device) {
    // The channels are collected first, so every window of the device has ended its playback
    // before ShowUnplayable goes over the windows again.
    std::vector<_CHANNEL_INFO__*> channels;
    for (CDlgPbRemoteVideo& w : m_dlgRight.m_dlgVideoMng.m_wnd)
        if (w.Device() == device && w.Channel()) {
            w.PlaybackEnded();
            channels.push_back(w.Channel());
        }
    for (_CHANNEL_INFO__* c : channels) ShowUnplayable(c);
}

void CMainPbRemoteDlg::ShowUnplayable(_CHANNEL_INFO__* channel) {
    // Nothing of the channel stays playable: the controls off when the selected window
    // holds it, and the first window holding it shows an empty row and its idle title.
    if (CDlgPbRemoteVideo* sel = Window(SelectedIndex()); sel && sel->Channel() == channel)
        ShowButtonSet(vistrel::pbcore::ButtonSet::AllDisabled);
    for (CDlgPbRemoteVideo& held : m_dlgRight.m_dlgVideoMng.m_wnd)
        if (held.Channel() == channel && held.Device()) {
            held.ShowEmptyRow();
            m_dlgLeft.m_dlgBar.DropResultsOf(held.m_nIndex);
            break;
        }
}

void CMainPbRemoteDlg::StopDownloadsOfChannel(const _CHANNEL_INFO__* channel) {
    // Transfers are stopped by device, so those of its other channels end too. An unknown DevID
    // stops nothing.
    if (m_pDownload)
        if (_SERVER_INFO__* d = FindServerInfo(channel->DevID)) m_pDownload->StopDownloadsOfDevice(d);
}

void CMainPbRemoteDlg::ReleasePlaybackOfChannel(_CHANNEL_INFO__* channel) {
    // The download dialog keeps the devices of its transfers: they go before the record does.
    StopDownloadsOfChannel(channel);
    if (CDlgPbRemoteVideo* w = WindowOf(channel)) w->Forget();
}

void CMainPbRemoteDlg::RetitlePlayback(_CHANNEL_INFO__* channel) {
    if (CDlgPbRemoteVideo* w = WindowOf(channel)) w->UpdateTitle();
}

void CMainPbRemoteDlg::ResumeDownloads(const _SERVER_INFO__* device) {
    // Posted, so the caller doesn't wait for the dialog. The message carries the id instead of the
    // pointer, which could be stale by the time it is handled.
    if (m_pDownload && device) m_pDownload->PostMessage(WM_RESUME_DOWNLOAD, WPARAM(device->DevID));
}

void CMainPbRemoteDlg::StopAllDownloads() {
    if (m_pDownload) m_pDownload->StopAllDownloads();
}

bool CMainPbRemoteDlg::OpenDownloads() {
    // One dialog at a time: a second request succeeds and leaves the open one as it is.
    if (m_pDownload) return true;
    auto* dlg = new CDlgPbRemoteDownload(*this, Window(SelectedIndex()));
    // A failed Create has deleted the dialog already (PostNcDestroy).
    if (!dlg->Create(IDD_PB_REMOTE_DOWNLOAD, &m_dlgRight.m_dlgVideoMng.m_dlgToolbar)) return false;
    // Stored only after Create has succeeded, so the pointer never refers to a dialog that deleted
    // itself on failure.
    m_pDownload = dlg;
    dlg->CenterWindow();
    dlg->ShowWindow(SW_SHOW);
    return true;
}

void CMainPbRemoteDlg::DownloadClosed(CDlgPbRemoteDownload* dialog) {
    // A dialog other than the stored one leaves the pointer alone.
    if (dialog == m_pDownload) m_pDownload = nullptr;
    // The tool bar's download button follows the selected window again.
    if (!m_bEnding) SelectWindow(SelectedIndex());
}

void CMainPbRemoteDlg::SetSearching(bool searching) {
    CWnd& area = m_dlgRight.m_dlgVideoMng;
    // Disabling the area also keeps mouse and keyboard input from the playback windows inside it.
    if (area.m_hWnd) area.EnableWindow(!searching);
}

void CMainPbRemoteDlg::ShowButtonSet(vistrel::pbcore::ButtonSet set) {
    m_dlgRight.m_dlgVideoMng.m_dlgToolbar.SetButtonSet(set);
}

void CMainPbRemoteDlg::ShowClipping(bool on) {
    CDlgPbRemoteToolbar::ShowActive(m_dlgRight.m_dlgVideoMng.m_dlgToolbar.m_btnClip, on);
}

void CMainPbRemoteDlg::PageAndSplit(int* page, int* perPage) const {
    *page = m_dlgRight.m_dlgVideoMng.CurrentPage();
    *perPage = m_dlgRight.m_dlgVideoMng.SplitCount();
}

void CMainPbRemoteDlg::OnDestroy() {
    // Set before anything is torn down, so a DownloadClosed call caused by the DestroyWindow below
    // doesn't select a window on the dying page.
    m_bEnding = true;
    // The search ends before the windows go.
    m_dlgLeft.m_dlgBar.EndSearch();
    // The download dialog goes with its page (it deletes itself).
    if (m_pDownload) m_pDownload->DestroyWindow();
    m_pDownload = nullptr;
    CDialog::OnDestroy();
}

void CMainPbRemoteDlg::SetFullScreen(bool on) {
    m_bFullScreen = on ? 1 : 0;
    const int show = on ? SW_HIDE : SW_SHOW;
    // The two panes have different types; the casts give the list the single element type it
    // needs.
    for (CWnd* pane : {static_cast<CWnd*>(&m_dlgLeft), static_cast<CWnd*>(&m_dlgRight.m_dlgBottom)})
        if (pane->m_hWnd) pane->ShowWindow(show);
}

void CMainPbRemoteDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_dlgLeft.m_hWnd || !m_dlgRight.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const bool full = m_bFullScreen != 0;
    m_dlgRight.m_dlgVideoMng.SetFullScreen(full);
    const int left = full ? 0 : kLeftWidth;
    if (full) {
        m_dlgLeft.ShowWindow(SW_HIDE);
    } else {
        m_dlgLeft.MoveWindow(0, 0, left, client.Height(), FALSE);
        m_dlgLeft.ShowWindow(SW_SHOW);
    }
    m_dlgRight.MoveWindow(left, 0, client.Width() - left, client.Height(), FALSE);
    const int w = client.Width() - left, h = client.Height();
    // In an area 800 high the windows get 661 and the time bar the 139 below. In full screen the
    // windows take all 800, over the place of the time bar that SetFullScreen has hidden.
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
