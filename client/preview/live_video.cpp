#include "live_video.h"

#include <gdiplus.h>

#include <algorithm>
#include <initializer_list>

#include "client_db.h"
#include "client_seams.h"
#include "device_tree_model.h"
#include "device_tree_rules.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "ptz_panels.h"
#include "users_base.h"
#include "video_wall.h"
#include "vistrel/record_files.h"
#include "vistrel_app.h"

namespace {

using vistrel::model::ChannelState;
const int kBarHeight = 14;

// The title-bar picture, shared by every window for the life of the program.
HBITMAP TitlePicture() {
    static HBITMAP picture = HBITMAP(::LoadImageW(nullptr, theApp.m_strSkinDir + L"PreViewTitle.bmp", IMAGE_BITMAP, 0,
                                                  0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    return picture;
}

void DrawRecordMark(HDC dc, const wallcore::OverlayText& t) { ::DrawRecordMark(dc, t.fontHeight, t.x, t.y); }

}  // namespace

namespace {
LRESULT CALLBACK LiveVideoProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return ::DefWindowProcW(wnd, message, wParam, lParam);
}
}  // namespace

void RegisterLiveVideoClass() {
    WNDCLASSW wc = {};
    if (::GetClassInfoW(AfxGetInstanceHandle(), L"VistrelLiveVideo", &wc)) return;
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LiveVideoProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = L"VistrelLiveVideo";
    ::RegisterClassW(&wc);
}

BEGIN_MESSAGE_MAP(CDlgPreVideo, CDialog)
    ON_MESSAGE(WM_REALPLAY_RESULT, &CDlgPreVideo::OnRealPlayResult)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETCURSOR()
    ON_BN_CLICKED(IDC_PRE_VIDEO_CLOSE, &CDlgPreVideo::OnClose)
    ON_WM_TIMER()
    ON_MESSAGE(WM_CAPTURE_REQUEST, &CDlgPreVideo::OnCaptureRequest)
    ON_MESSAGE(WM_RECORD_ROLLOVER, &CDlgPreVideo::OnRecordRollover)
END_MESSAGE_MAP()

CDlgPreVideo::~CDlgPreVideo() {
    ChannelPlayers().Drop(this);
    ChannelRecordings().Drop(this);
    delete m_pImgMotion;
    delete m_pImgSensor;
}

BOOL CDlgPreVideo::OnInitDialog() {
    CDialog::OnInitDialog();
    // The title texts are drawn transparently over the title bar this window paints.
    ModifyStyle(WS_CLIPCHILDREN, 0);
    m_pImgMotion = LoadSkinImage(L"Icon_Motion.png");
    m_pImgSensor = LoadSkinImage(L"Icon_Sensor.png");
    m_stcVideo.SubclassDlgItem(IDC_PRE_VIDEO_AREA, this);
    m_stcTitle.SubclassDlgItem(IDC_PRE_VIDEO_TITLE, this);
    m_stcBitRate.SubclassDlgItem(IDC_PRE_VIDEO_BITRATE, this);
    m_stcTitle.m_crTextColor = m_stcBitRate.m_crTextColor = RGB(255, 255, 255);
    struct Button {
        CPngButton& button;
        UINT id;
        const wchar_t* picture;
        int tip;
    } buttons[] = {{m_btnClose, IDC_PRE_VIDEO_CLOSE, L"Preview_Close.png", lang::kClosePreviewWindow},
                   {m_btnRecord, IDC_PRE_VIDEO_RECORD, L"Preview_Record.png", lang::kRecordPreviewWindow},
                   {m_btnCapture, IDC_PRE_VIDEO_CAPTURE, L"Preview_Capture.png", lang::kCapturePreviewWindow}};
    for (Button& b : buttons) {
        b.button.SubclassDlgItem(b.id, this);
        b.button.SetPngImage(theApp.m_strSkinDir + b.picture);
        b.button.SetToolTip(GetLangString(b.tip));
    }
    EnableButtons(FALSE);
    SetIdleTitle();
    return FALSE;  // a wall window takes no focus
}

BOOL CDlgPreVideo::PreTranslateMessage(MSG* pMsg) {
    if (FilterDialogKeys(pMsg)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

bool CDlgPreVideo::Selected() const { return m_pWall && m_pWall->SelectedPosition() == m_nIndex; }
bool CDlgPreVideo::FullScreen() const { return m_pWall && m_pWall->FullScreen(); }

void CDlgPreVideo::EnableButtons(BOOL enable) {
    for (CPngButton* b : {&m_btnClose, &m_btnRecord, &m_btnCapture})
        if (b->m_hWnd) b->EnableWindow(enable);
}

void CDlgPreVideo::SetIdleTitle() {
    CString title;
    title.Format(L"%s %02d", GetLangString(lang::kWindowPreviewIdleTitle).GetString(), m_nIndex + 1);
    if (m_stcTitle.m_hWnd) m_stcTitle.SetWindowText(title);
}

void CDlgPreVideo::UpdateTitle() {
    if (!m_pDevice || !m_pChannel || !m_stcTitle.m_hWnd) return;
    CString title;
    title.Format(L"%s-%s", m_pDevice->ServerName, m_pChannel->ChName);
    m_stcTitle.SetWindowText(title);
}

void CDlgPreVideo::MarkSaved(int preview, int index) {
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SavePreview = ?, SaveWndIndex = ?, SaveCodeStream = ? WHERE ChannelID = ?",
               {preview, index, int(m_pChannel->SaveCodeStream), int(m_pChannel->ChannelID)});
}

// ---- start ----

void CDlgPreVideo::TakeChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel) {
    // A start this window waited for under another channel is no longer wanted.
    if (channel != m_pChannel) ChannelPlayers().Cancel(this);
    m_pDevice = device;
    m_pChannel = channel;
}

void CDlgPreVideo::OpenChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, bool recordAgain) {
    // Callers stop what the window plays first; a window whose stop failed keeps its channel.
    if (m_bPlaying) return;
    // A channel another window still shows (its stop failed) is not started twice.
    if (m_pWall && channel) {
        const int shown = m_pWall->FindWindowOfChannel(channel);
        if (shown >= 0 && shown != m_nIndex) return;
    }
    TakeChannel(device, channel);
    m_bRestartRecord = recordAgain;
    if (!device || !channel || !m_hWnd) return;
    // Whatever this window waited for before is no longer wanted.
    ChannelPlayers().Cancel(this);
    wallcore::RealPlayArgs args;
    if (!wallcore::RealPlayArguments(device->DevType, channel->SaveCodeStream, device->NewDevInfo.deviceMode, &args))
        return;
    const vistrel::model::DeviceKind& kind = KindOf(device->DevType);
    if (kind.accountRights && device->Rights && !device->Rights->CheckRight(kRightLiveView, channel->ChNo)) {
        AddEventLog(LOG_OPERATION, device, channel, GetLangString(lang::kNoPermission));
        return;
    }
    LivePlayers::Request r;
    r.role = LivePlayers::Role::Wall;
    r.device = device;
    r.channel = channel;
    r.video = VideoWindow();
    r.notify = m_hWnd;
    r.stream = args.stream;
    r.last = args.last;
    r.index = m_nIndex;
    r.draw = OverlayOf(kind.live.overlay);
    r.drawUser = this;
    switch (ChannelPlayers().Open(this, r)) {
    case LivePlayers::Opened::Joined: OnPlayStarted(); break;
    case LivePlayers::Opened::Refused: OnRealPlayFailed(); break;  // a device not logged in: no answer comes
    case LivePlayers::Opened::Busy:
    case LivePlayers::Opened::Asked: break;
    }
}

BOOL CDlgPreVideo::IsOpening() const { return ChannelPlayers().Opening(this); }

LRESULT CDlgPreVideo::OnRealPlayResult(WPARAM wParam, LPARAM) {
    switch (ChannelPlayers().Answer(this, LONG(wParam))) {
    case LivePlayers::Answered::Started: OnPlayStarted(); break;
    case LivePlayers::Answered::Failed: OnRealPlayFailed(); break;
    case LivePlayers::Answered::Dropped: break;
    }
    return 0;
}

void CDlgPreVideo::OnRealPlayFailed() {
    AddEventLog(LOG_OPERATION, m_pDevice, m_pChannel, GetLangString(lang::kFailedStartLivePreview));
    m_pChannel = nullptr;
    m_pDevice = nullptr;
}

void CDlgPreVideo::OnPlayStarted() {
    _SERVER_INFO__* device = m_pDevice;
    _CHANNEL_INFO__* channel = m_pChannel;
    if (!device || !channel) return;
    DeviceTreeModel::ShowChannel(channel, ChannelState::kLive);
    m_bPlaying = 1;
    MarkSaved(1, m_nIndex);
    EnableButtons(TRUE);
    UpdateTitle();
    if (Selected()) m_pWall->PostPanelRefresh();
    AddEventLog(LOG_OPERATION, device, channel, GetLangString(lang::kLivePreviewStarted));
    if (m_pWall && m_pWall->SoundOn() && !m_bAudioOn) m_pWall->StartLiveAudio();
    if (m_bRestartRecord) {
        StartRecording();
        m_bRestartRecord = 0;
    }
}

// ---- stop ----

void CDlgPreVideo::CloseChannel(bool mustEnd) { StopChannel(mustEnd); }

void CDlgPreVideo::StopChannel(bool mustEnd) {
    _SERVER_INFO__* device = m_pDevice;
    _CHANNEL_INFO__* channel = m_pChannel;
    if (!channel) return;
    // An idle window may name a channel another window plays: its recordings are that window's.
    if (!m_bPlaying) {
        if (m_bShowBitRate) HideBitRate();
        return;
    }
    if (channel->Recording) StopRecording();
    // A refused stop keeps the recording going, and so the window playing.
    if (channel->Recording && !mustEnd) return;
    const bool unended = channel->Recording != 0;
    using Kind = Recordings::Kind;
    ChannelRecordings().Stop(Kind::Alarm, channel->ChannelID, channel->LiveHandle);
    if (m_bShowBitRate) HideBitRate();
    if (!device) return;
    if (m_bAudioOn && m_pWall) m_pWall->StopLiveAudio();
    // A pad press held on the channel is let go while its player can still carry the stop.
    CDlgPreSetPtz::ReleaseHeldOn(channel->ChannelID);
    // The player is taken off the record before it stops: an alarm's recording checks it under
    // the lock, so one that began meanwhile is ended here and none begins from now on.
    const LivePlayers::Left left = ChannelPlayers().Leave(
        this, true, [&](LONG player) { ChannelRecordings().Stop(Kind::Alarm, channel->ChannelID, player); });
    if (left == LivePlayers::Left::Refused) {
        AddEventLog(LOG_OPERATION, device, channel, GetLangString(lang::kFailedStopLivePreview));
        return;
    }
    // The player's stop closed the recordings their own stops left open.
    if (left != LivePlayers::Left::Removed) {
        ChannelRecordings().Ended(Kind::Alarm, channel->ChannelID);
        if (unended) {
            ChannelRecordings().Ended(Kind::Window, channel->ChannelID);
            ClearRecording(!m_host.Closing());
        }
    }
    ShowStopped(!m_host.Closing());
}

void CDlgPreVideo::ShowStopped(bool store) {
    _CHANNEL_INFO__* channel = m_pChannel;
    AddEventLog(LOG_OPERATION, m_pDevice, channel, GetLangString(lang::kLivePreviewStopped));
    if (m_stcVideo.m_hWnd) m_stcVideo.Invalidate(TRUE);
    // Idle again, unless its device is offline or a login did not take its view up again.
    if (!channel->Offline && !channel->StaleLive) DeviceTreeModel::ShowChannel(channel, ChannelState::kIdle);
    if (store) MarkSaved(0, -1);
    m_pDevice = nullptr;
    m_pChannel = nullptr;
    m_bPlaying = m_bHasAudio = m_bAudioOn = m_bRegionZoomed = m_nDisplayType = 0;
    EnableButtons(FALSE);
    SetIdleTitle();
    if (Selected()) m_pWall->ClearPanelLists();
}

void CDlgPreVideo::ForgetChannel() {
    StopChannel(true);
    // A refused stop leaves the player drawing on: it goes on unseen, its overlay taken off.
    ChannelPlayers().Forget(this);
    const bool wasPlaying = m_bPlaying != 0;
    m_pDevice = nullptr;
    m_pChannel = nullptr;
    m_bPlaying = m_bHasAudio = m_bAudioOn = m_bRegionZoomed = m_nDisplayType = 0;
    if (wasPlaying) {
        EnableButtons(FALSE);
        SetIdleTitle();
    }
}

void CDlgPreVideo::PlayerEnded() {
    _CHANNEL_INFO__* channel = m_pChannel;
    if (!m_bPlaying || !channel) return;
    // The player's recordings ended with it: the recordings' owner named their files and told
    // this window of its own already; one left over ends here all the same, with no call.
    if (channel->Recording)
        EndRecording(false, ChannelRecordings().Ended(Recordings::Kind::Window, channel->ChannelID));
    if (m_bShowBitRate) HideBitRate();
    channel->AudioHandle = 0;
    CDlgPreSetPtz::ReleaseHeldOn(channel->ChannelID);
    // What the window saved for the next login stays saved.
    ShowStopped(false);
}

void CDlgPreVideo::ReopenChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel) {
    const bool recording = channel && channel->Recording;
    m_bReopening = true;  // the recording goes on in the new stream: no notice of its stop
    if (m_bPlaying) CloseChannel();
    OpenChannel(device, channel, recording);
    m_bReopening = false;
    m_bRestarting = 0;
}

void CDlgPreVideo::OnClose() { CloseChannel(); }

void CDlgPreVideo::ToggleZoom() {
    if (!m_pWall) return;
    m_bZoomed = !m_bZoomed;
    m_pWall->ShowZoom(m_nIndex, m_bZoomed != 0);
}

void CDlgPreVideo::MoveTo(int position, const CRect& cell) {
    m_rcCell = cell;
    MoveWindow(&m_rcCell, TRUE);
    m_nIndex = position;
    ChannelPlayers().Move(this, position);  // the record's WallIndex follows while it shows a player
}

// ---- overlays (device library's thread) ----

DVR_DrawCallback CDlgPreVideo::OverlayOf(vistrel::model::LiveOverlay overlay) {
    using vistrel::model::LiveOverlay;
    switch (overlay) {
    case LiveOverlay::Band: return DVR_DrawCallback(&DrawLiveOverlayType0);
    case LiveOverlay::PictureMarks: return DVR_DrawCallback(&DrawLiveOverlayType2);
    case LiveOverlay::RecordMark: return DVR_DrawCallback(&DrawLiveOverlayType3);
    case LiveOverlay::None: break;
    }
    return nullptr;
}

void CALLBACK CDlgPreVideo::DrawLiveOverlayType0(LONG, HDC dc, void* user) {
    auto* w = static_cast<CDlgPreVideo*>(user);
    if (w && w->m_bMoved && w->m_pWall && w->m_pWall->DigitalZoom())
        DrawRubberBand(dc, RECT{w->m_ptStart.x, w->m_ptStart.y, w->m_ptCurrent.x, w->m_ptCurrent.y});
}

void CALLBACK CDlgPreVideo::DrawLiveOverlayType2(HDC dc, LONG width, LONG height, void* user) {
    auto* w = static_cast<CDlgPreVideo*>(user);
    _CHANNEL_INFO__* channel = w ? w->m_pChannel : nullptr;
    if (!channel) return;
    const bool recording = channel->Recording != 0;
    const bool alarmL = channel->AlarmState[ALARM_STATE_L] != 0;
    if (recording) DrawRecordMark(dc, wallcore::OverlayTextType2(width));
    bool sensor = false;
    if (channel->AlarmState[ALARM_STATE_S] && w->m_pImgSensor) {
        CDC* cdc = CDC::FromHandle(dc);
        DrawImageTiled(cdc, CRect(35, 50, 57, 72), 0, w->m_pImgSensor);
        sensor = true;
    }
    if (channel->AlarmState[ALARM_STATE_M] && w->m_pImgMotion) {
        CDC* cdc = CDC::FromHandle(dc);
        DrawImageTiled(cdc, sensor ? CRect(62, 50, 84, 72) : CRect(35, 50, 57, 72), 0, w->m_pImgMotion);
    }
    if (w->m_bMoved && !alarmL && w->m_pWall && w->m_pWall->DigitalZoom()) {
        const CRect area = w->m_rcVideo;
        int ax = w->m_ptStart.x, ay = w->m_ptStart.y, bx = w->m_ptCurrent.x, by = w->m_ptCurrent.y;
        wallcore::ScaleToPicture(area.Width(), area.Height(), width, height, &ax, &ay);
        wallcore::ScaleToPicture(area.Width(), area.Height(), width, height, &bx, &by);
        DrawRubberBand(dc, RECT{ax, ay, bx, by});
    }
}

void CALLBACK CDlgPreVideo::DrawLiveOverlayType3(LONG, HDC dc, void* user) {
    auto* w = static_cast<CDlgPreVideo*>(user);
    _CHANNEL_INFO__* channel = w ? w->m_pChannel : nullptr;
    if (!channel) return;
    RECT bounds = {};
    ::GetClipBox(dc, &bounds);
    if (channel->Recording) DrawRecordMark(dc, wallcore::OverlayTextType3(bounds.right - bounds.left));
}

// ---- painting and layout ----

// The video area paints itself and the device library draws into it: the window's
// own painting leaves it out.
BOOL CDlgPreVideo::OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->ExcludeClipRect(&m_rcVideo);
    pDC->FillSolidRect(&r, RGB(0, 0, 0));
    return TRUE;
}

void CDlgPreVideo::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.ExcludeClipRect(&m_rcVideo);
    CPen pen(PS_SOLID, 2, RGB(100, 100, 100));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.Rectangle(&r);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    HBITMAP title = FullScreen() ? nullptr : TitlePicture();
    BITMAP bm = {};
    if (!title || !::GetObjectW(title, sizeof(bm), &bm) || bm.bmWidth <= 10) return;
    HDC src = ::CreateCompatibleDC(dc.m_hDC);
    HGDIOBJ old = ::SelectObject(src, title);
    ::BitBlt(dc.m_hDC, r.left, r.top, 5, bm.bmHeight, src, 0, 0, SRCCOPY);
    ::BitBlt(dc.m_hDC, r.right - 5, r.top, 5, bm.bmHeight, src, bm.bmWidth - 5, 0, SRCCOPY);
    const int mode = ::SetStretchBltMode(dc.m_hDC, HALFTONE);
    ::StretchBlt(dc.m_hDC, r.left + 5, r.top, r.Width() - 7, kBarHeight, src, 5, 0, bm.bmWidth - 10, bm.bmHeight,
                 SRCCOPY);
    ::SetStretchBltMode(dc.m_hDC, mode);
    ::SelectObject(src, old);
    ::DeleteDC(src);
}

void CDlgPreVideo::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_stcVideo.m_hWnd) return;
    const bool full = FullScreen();
    const int show = full ? SW_HIDE : SW_SHOW;
    for (CWnd* c : std::initializer_list<CWnd*>{&m_stcTitle, &m_stcBitRate, &m_btnClose, &m_btnRecord, &m_btnCapture})
        c->ShowWindow(show);
    const int bar = full ? 0 : kBarHeight;
    m_rcVideo = CRect(1, full ? 1 : bar, cx - 1, cy - 1);
    m_stcVideo.MoveWindow(&m_rcVideo);
    m_btnClose.MoveWindow(cx - 19, 0, 14, 14);
    m_btnCapture.MoveWindow(cx - 33, 0, 14, 14);
    m_btnRecord.MoveWindow(cx - 47, 0, 14, 14);
    m_stcBitRate.MoveWindow(cx - 127, 0, 80, 14);
    m_stcTitle.MoveWindow(10, 0, std::max(0, cx - 132 - 10), 14);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- mouse ----

void CDlgPreVideo::OnLButtonDown(UINT nFlags, CPoint point) {
    CDialog::OnLButtonDown(nFlags, point);
    if (!m_rcVideo.PtInRect(point)) return;
    if (m_host.Polling()) return;
    // In digital-zoom mode only a playing window starts a drag.
    if (!m_pWall || !m_pWall->DigitalZoom() || m_bPlaying) {
        SetCapture();
        m_dwDownTick = ::GetTickCount();
        m_bLButtonDown = 1;
        m_ptStart = m_ptCurrent = CPoint(point.x - m_rcVideo.left, point.y - m_rcVideo.top);
    }
    if (m_pWall && !Selected()) {
        m_pWall->SelectWindow(m_nIndex);
        m_pWall->PostPanelRefresh();
    }
    if (m_bRegionZoomed) RestorePicture();
}

void CDlgPreVideo::OnRButtonDown(UINT nFlags, CPoint point) {
    CDialog::OnRButtonDown(nFlags, point);
    ShowContextMenu();
}

void CDlgPreVideo::OnMouseMove(UINT nFlags, CPoint point) {
    CDialog::OnMouseMove(nFlags, point);
    if (!m_bLButtonDown) return;
    m_ptCurrent = CPoint(point.x - m_rcVideo.left, point.y - m_rcVideo.top);
    if (::GetTickCount() - m_dwDownTick > 20) m_bMoved = 1;
    if (m_bMoved && (!m_pWall || !m_pWall->DigitalZoom()))
        ::SetCursor(::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDC_CURSOR_WALL_DRAG)));
}

void CDlgPreVideo::OnLButtonUp(UINT nFlags, CPoint point) {
    CDialog::OnLButtonUp(nFlags, point);
    // Read before the capture goes back: its loss ends the drag.
    const int moved = m_bMoved, down = m_bLButtonDown;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (moved && m_pWall && !m_pWall->DigitalZoom()) {
        CPoint screen = point;
        ClientToScreen(&screen);
        const int target = m_pWall->HitTest(screen);
        if (target != -1) m_pWall->SwapWindows(m_nIndex, target);
    } else if (moved && down && m_pWall) {
        ZoomDragEnd(CPoint(point.x - m_rcVideo.left, point.y - m_rcVideo.top));
    }
    m_bMoved = 0;
    m_bLButtonDown = 0;
}

void CDlgPreVideo::OnCaptureChanged(CWnd* pWnd) {
    // The drag is over, with its button-up or without it (another window took the mouse):
    // the draw hooks stop drawing its band and no later button-up swaps or zooms.
    m_bMoved = 0;
    m_bLButtonDown = 0;
    CDialog::OnCaptureChanged(pWnd);
}

void CDlgPreVideo::OnLButtonDblClk(UINT nFlags, CPoint point) {
    CDialog::OnLButtonDblClk(nFlags, point);
    if (m_rcVideo.PtInRect(point)) ToggleZoom();
}

BOOL CDlgPreVideo::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    if (m_bMoved && m_bLButtonDown) return TRUE;  // the drag cursor stays
    return CDialog::OnSetCursor(pWnd, nHitTest, message);
}
