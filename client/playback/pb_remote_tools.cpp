// What the operator does with a running remote playback besides steering it:
// enlargement, capture, clips (through the recordings' owner) with their size split,
// bit rate, the digital zoom and its rubber band, the recording mark and the context menu.
#include <string>

#include "client_seams.h"
#include "core_helpers.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "open_event.h"
#include "pb_menu.h"
#include "pb_page_core.h"
#include "pb_remote_video.h"
#include "pb_zoom_band.h"
#include "users_base.h"
#include "vistrel/disk_guard.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

namespace {

// Mouse points count from the top of the window, zoom points from the top of the video below this
// strip, so the mouse handlers subtract it: y = 114 becomes 100.
constexpr int kTitleHeight = 14;

void Box(int langIndex, int captionIndex = -1) {
    ClientDialogs().showMessageBox(GetLangString(langIndex), captionIndex < 0 ? CString() : GetLangString(captionIndex),
                                   0);
}

// The library takes narrow file names, so paths are converted to GBK at the call and stay wide
// everywhere else.
std::string LibraryPath(const std::wstring& path) { return vistrel::WideToGbk(path); }

using Kind = Recordings::Kind;

}  // namespace

// The press and the move both read the clock through this pointer. A substitute must serve both,
// or the drag delay would compare two different clocks.
DWORD (*CDlgPbRemoteVideo::s_pfnTickCount)() = [] { return ::GetTickCount(); };

// The flag changes before the page is told, so a page that looks at it finds the new state.
void CDlgPbRemoteVideo::ToggleEnlarge() {
    m_bEnlarged = m_bEnlarged ? 0 : 1;
    m_page.EnlargeChanged(this);
}

// ---- capture ----

void CDlgPbRemoteVideo::CapturePicture() {
    _SERVER_INFO__* d = m_pDevice;
    // -1 is the handle of a window with no playback.
    if (m_hPlayback == -1 || !d || !m_pChannel) return;
    std::wstring path;
    // Channels count from 0 in the model and from 1 in file names: ChNo 0 becomes 1.
    const int channel = m_pChannel->ChNo + 1;
    const bool formed = vistrel::BuildFreeMediaPath(
        theApp.m_strCapturePath.str(), vistrel::MediaKind::RemotePicture, d->ServerName, d->DevPort,
        [channel](const vistrel::FileTime& t) { return vistrel::PictureFileName(channel, t); }, vistrel::WritingTime(),
        &path);
    // Starts as a failure, so a path that could not be formed ends in the same message as a
    // refused capture.
    BOOL ok = FALSE;
    if (formed) {
        CreateDirectoryPath(CString(path.c_str()));
        const vistrel::model::PlayRules& play = KindOf(d->DevType).play;
        const pb::CaptureChannel capture = play.capture;
        const LONG ch = m_pChannel->ChNo;
        // Device kinds differ in the channel number they expect: ChNo 3 is sent as 4 when counting
        // from one, as 3 when counting from zero, and as 0 for the rest.
        const LONG arg = capture == pb::CaptureChannel::FromOne    ? ch + 1
                         : capture == pb::CaptureChannel::FromZero ? ch
                                                                   : 0;
        ok = DVR_PlayBackCaptureFile(d->Instance, m_hPlayback, arg, LibraryPath(path).c_str());
        // For kinds with checkFiles the library's success is not enough: the written file is
        // examined too, and an invalid one counts as a failed capture.
        if (ok && play.checkFiles && !vistrel::IsRecordFileValid(path)) ok = FALSE;
    }
    if (!ok) {
        Box(lang::kCaptureFailedRemotePlayback);
        return;
    }
    ::Sleep(100);
    const CString full(path.c_str());
    m_page.ShowInfo(1, full.Left(full.ReverseFind(L'\\') + 1), full);
}

// ---- clips ----

bool CDlgPbRemoteVideo::FormClipPath(std::wstring* path) {
    path->clear();
    // Device and channel are used untested, so callers check them first. The name is built from
    // the current writing time, so a later call does not return the path of a clip already
    // running.
    return vistrel::BuildMediaPath(
        theApp.m_strVideoPath.str(), vistrel::MediaKind::RemoteClip, m_pDevice->ServerName, m_pDevice->DevPort,
        vistrel::RemoteClipFileName(m_pChannel->ChNo + 1, vistrel::WritingTime(), m_pDevice->DevType), path,
        vistrel::kRemoteClipPathChars);
}

// Reports this window's own m_bClipping, while the tool bar's toggle, the menu and the overlay
// read the channel's RemoteClipping. Code that starts or ends a clip must keep the two in step.
void CDlgPbRemoteVideo::SetClipLook() { m_page.ShowClipping(m_bClipping != 0); }

// Checks disk room, then the account's right, then the path, and only then asks the recordings'
// owner to start. The timer and the clipping flag are set after a successful answer, so an early
// return has nothing to undo.
void CDlgPbRemoteVideo::StartClip() {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c) return;
    if (ChannelRecordings().Room() != vistrel::DiskRoom::Enough) {
        Box(lang::kNotEnoughFreeDiskDownloadClipRefused, lang::kWarning);
        return;
    }
    // The right is asked only for kinds that have account rights and when the device carries a
    // rights record; otherwise the clip goes on without this check.
    if (KindOf(d->DevType).accountRights && d->Rights && !d->Rights->CheckRight(kRightDownload, c->ChNo)) {
        AddEventLog(LOG_OPERATION, d, c, GetLangString(lang::kNoPermission));
        Box(lang::kNoPermission);
        return;
    }
    // Kinds without clips have no clip name, and a path the channel cannot hold is not cut.
    std::wstring path;
    if (!KindOf(d->DevType).play.clips || !FormClipPath(&path)) {
        Box(lang::kFailedStartRecording);
        return;
    }
    Recordings::Request r;
    r.kind = Kind::Clip;
    r.view = this;
    r.devId = d->DevID;
    r.channelId = c->ChannelID;
    r.instance = d->Instance;
    r.handle = m_hPlayback;
    r.channel = c->ChNo;
    r.devType = d->DevType;
    r.path = path;
    // Only Started leaves the switch and goes on to the timer; the other answers show their
    // message and return.
    switch (ChannelRecordings().Start(r)) {
    case Recordings::Started::Started: break;
    case Recordings::Started::NoRoom: Box(lang::kNotEnoughFreeDiskDownloadClipRefused, lang::kWarning); return;
    case Recordings::Started::Refused:
    case Recordings::Started::Left: Box(lang::kFailedStartRecording); return;
    }
    // Every two seconds OnToolTimer compares the file's size with the limit, so a clip can exceed
    // it by about what is written in that time.
    SetTimer(kClipSizeTimer, 2000, nullptr);
    m_bClipping = 1;
    SetClipLook();
}

// Returns true only when the owner really stopped a clip. With any other answer the timer and the
// clipping flag stay untouched.
bool CDlgPbRemoteVideo::StopClip() {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !KindOf(d->DevType).play.clips || !c) return false;
    bool kept = false;
    if (ChannelRecordings().Stop(Kind::Clip, c->ChannelID, -1, &kept) != Recordings::Stopped::Stopped) return false;
    EndClip(kept);
    return true;
}

// The common end of a clip, reached from StopClip and RecordingStopped. The pop-up needs a kept
// file; the timer and the button's look are put back in either case.
void CDlgPbRemoteVideo::EndClip(bool kept) {
    KillTimer(kClipSizeTimer);
    std::wstring path;
    if (kept && m_pDevice && m_pChannel && FormClipPath(&path)) {
        // Only the folder of the newly formed path is shown, this time without the closing
        // backslash: D:\clip\a.mp4 gives D:\clip. No file is passed along.
        const CString full(path.c_str());
        m_page.ShowInfo(2, full.Left(full.ReverseFind(L'\\')), CString());
    }
    m_bClipping = 0;
    SetClipLook();
}

// The tests run left to right, so the library is asked for a bit rate only with a device, a
// channel and a playback that is running and not stepping by frames. A rate of 0 counts as not
// running.
bool CDlgPbRemoteVideo::StreamRuns() {
    return m_pDevice && m_pChannel && m_nState == kPlaying && !m_bSingleFrame &&
           DVR_GetpPlaybackBitRate(m_pDevice->Instance, m_hPlayback, m_pChannel->ChNo) > 0;
}

// The clip's state is cleared before any message appears. A lost connection ends it silently; a
// full disk has its own text, and every other reason is reported as too little free space.
void CDlgPbRemoteVideo::RecordingStopped(Recordings::Why why, bool kept) {
    EndClip(kept);
    if (why == Recordings::Why::ConnectionEnded) return;
    const bool full = why == Recordings::Why::DiskFull;
    Box(full ? lang::kRecordingStoppedDiskFull : lang::kNotEnoughFreeDiskDownloadClipRefused, lang::kWarning);
}

// ---- bit rate, region ----

void CDlgPbRemoteVideo::ShowBitRate() {
    if (!m_pDevice && !m_pChannel) return;
    // A second call keeps the running timer. The label gets its first text when the timer fires,
    // about a second later.
    if (!m_nBitRateTimer) m_nBitRateTimer = SetTimer(kBitRateTimer, 1000, nullptr);
    m_bShowBitRate = 1;
}

void CDlgPbRemoteVideo::HideBitRate() {
    if (m_nBitRateTimer && m_hWnd) KillTimer(m_nBitRateTimer);
    // The id is cleared even without a window, so a later ShowBitRate starts a new timer.
    m_nBitRateTimer = 0;
    if (m_stcBitRate.m_hWnd) m_stcBitRate.SetWindowText(L"");
    m_bShowBitRate = 0;
}

void CDlgPbRemoteVideo::RestorePicture() {
    if (!m_bRegionZoomed || !m_pDevice || !m_pChannel) return;
    // Region 0 is set back to the whole picture through the same call that narrowed it in
    // OnLButtonUp. The size is asked for each time, not stored: a 1920 by 1080 picture gives the
    // rectangle 0, 0, 1920, 1080.
    LONG w = 0, h = 0;
    DVR_GetPictureSize(m_pDevice->Instance, m_hPlayback, m_pChannel->ChNo, &w, &h, DVR_SOURCE_PLAYBACK);
    RECT whole{0, 0, w, h};
    DVR_SetDisplayRegion(m_pDevice->Instance, m_hPlayback, m_pChannel->ChNo, 0, &whole, nullptr, DVR_REGION_HIDE,
                         DVR_SOURCE_PLAYBACK);
    m_bRegionZoomed = 0;
}

void CDlgPbRemoteVideo::OnToolTimer(UINT_PTR id) {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c) return;
    if (id == kBitRateTimer) {
        // In full screen the label is not refreshed and the library is not asked; the timer runs
        // on and updating resumes afterwards.
        if (m_page.FullScreen()) return;
        const std::string text = pb::BitRateText(DVR_GetpPlaybackBitRate(d->Instance, m_hPlayback, c->ChNo));
        m_stcBitRate.SetWindowText(CString(text.c_str()));
    } else if (id == kClipSizeTimer) {
        if (!vistrel::RecordSplitDue(FileSizeOf(c->RemoteClipPath), theApp.m_nRecFileSize)) return;
        std::wstring path;
        // With no playback or no usable name, Restart is still called with an empty path, and its
        // answer decides whether the clip goes on.
        if (m_hPlayback == -1 || !FormClipPath(&path)) path.clear();
        switch (ChannelRecordings().Restart(Kind::Clip, c->ChannelID, path)) {
        case Recordings::Split::Split:
        case Recordings::Split::Refused:  // the old file goes on; the next check tries again
        case Recordings::Split::Nothing: return;
        case Recordings::Split::Ended: break;
        }
        // Ends as a failed start does: nothing is shown recording that writes nothing.
        KillTimer(kClipSizeTimer);
        m_bClipping = 0;
        SetClipLook();
        Box(lang::kFailedStartRecording);
    }
}

// ---- mouse: selection, zoom, enlargement, menu ----

void CDlgPbRemoteVideo::OnLButtonDown(UINT nFlags, CPoint point) {
    m_page.ClickWindow(m_nIndex);
    // A band drag needs zoom mode and a playback that is not stopped. The capture keeps mouse
    // messages coming when the pointer leaves the window, so the release is seen there as well.
    if (m_page.ZoomMode() && m_nState != kStopped) {
        SetCapture();
        m_dwDownTick = s_pfnTickCount();
        m_bButtonDown = 1;
        m_ptStart[0] = point.x;
        m_ptStart[1] = point.y - kTitleHeight;
        m_ptCurrent[0] = m_ptStart[0];
        m_ptCurrent[1] = m_ptStart[1];
        CRect video;
        m_stcVideo.GetClientRect(&video);
        // Kept with the points, as the overlay's own size may differ from the video control's;
        // DrawDragBand passes on both.
        m_szArea[0] = video.Width();
        m_szArea[1] = video.Height();
        // ZoomRegion is given the full picture's size, so a new band has to be drawn over the
        // whole picture, not over one already narrowed.
        if (m_bRegionZoomed) RestorePicture();
    }
    // The selection has just moved here, so the clip button must show this window's state.
    SetClipLook();
    CDialog::OnLButtonDown(nFlags, point);
}

void CDlgPbRemoteVideo::OnLButtonDblClk(UINT nFlags, CPoint point) {
    ToggleEnlarge();
    CDialog::OnLButtonDblClk(nFlags, point);
}

void CDlgPbRemoteVideo::OnMouseMove(UINT nFlags, CPoint point) {
    const bool zoom = m_page.ZoomMode();
    if (zoom && m_nState == kStopped) return;
    // A press becomes a drag only after more than 20 ms: a move at 15 ms is ignored, one at 21 ms
    // counts. The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10
    // is 32.
    if (m_bButtonDown && s_pfnTickCount() - m_dwDownTick > 20) {
        if (zoom) {
            m_ptCurrent[0] = point.x;
            m_ptCurrent[1] = point.y - kTitleHeight;
        }
        m_bMoved = 1;
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CDlgPbRemoteVideo::OnLButtonUp(UINT nFlags, CPoint point) {
    const bool zoom = m_page.ZoomMode();
    _SERVER_INFO__* d = m_pDevice;
    // Read before the capture goes back: its loss ends the drag.
    const bool moved = m_bMoved != 0;
    // The capture goes back and the drag ends even when the playback stopped during it.
    if (GetCapture() == this) ::ReleaseCapture();
    // Without zoom mode the press took no capture, so OnCaptureChanged may not run; the flags are
    // cleared here for that case.
    m_bButtonDown = 0;
    m_bMoved = 0;
    if (!m_pChannel || !d || (zoom && m_nState == kStopped)) return;
    if (moved && zoom) {
        CRect video;
        m_stcVideo.GetClientRect(&video);
        m_szArea[0] = video.Width();
        m_szArea[1] = video.Height();
        const pb::Point start{int(m_ptStart[0]), int(m_ptStart[1])}, end{point.x, point.y - kTitleHeight};
        LONG pw = 0, ph = 0;
        const LONG ch = m_pChannel->ChNo;
        const vistrel::model::PlayRules& play = KindOf(d->DevType).play;
        // Some kinds address the player by an index of its own; for the others the playback handle
        // serves.
        const LONG player = play.playerIndex ? DVR_GetPlayBackPlayerIndex(d->Instance, m_hPlayback) : m_hPlayback;
        const bool stream = play.zoom == pb::PbZoom::Stream;
        pb::Region region{};
        // A drag that ends where it began, or a kind without zoom, leaves the picture as it is.
        if (play.zoom != pb::PbZoom::None && !(start.x == end.x && start.y == end.y)) {
            DVR_GetPictureSize(d->Instance, player, ch, &pw, &ph, stream ? DVR_SOURCE_PLAYBACK : DVR_SOURCE_LIVE);
            if (pb::ZoomRegion(start, end, video.Width(), video.Height(), pw, ph, &region)) {
                RECT r{region.left, region.top, region.right, region.bottom};
                if (stream) {
                    // Stream kinds narrow the playback's own picture, and the flag lets
                    // RestorePicture undo it.
                    DVR_SetDisplayRegion(d->Instance, m_hPlayback, ch, 0, &r, nullptr, DVR_REGION_HIDE,
                                         DVR_SOURCE_PLAYBACK);
                    m_bRegionZoomed = 1;
                } else {
                    // The other kinds show the region in the window from VideoWnd. m_bRegionZoomed
                    // stays unset, so RestorePicture does nothing for them.
                    DVR_SetDisplayRegion(d->Instance, player, ch, 0, &r, VideoWnd(), DVR_REGION_SHOW, DVR_SOURCE_LIVE);
                }
            }
        }
    }
    CDialog::OnLButtonUp(nFlags, point);
}

void CDlgPbRemoteVideo::OnCaptureChanged(CWnd* pWnd) {
    // The drag is over, with its button-up or without it (another window took the mouse):
    // the overlay stops drawing its band.
    m_bButtonDown = 0;
    m_bMoved = 0;
    CDialog::OnCaptureChanged(pWnd);
}

void CDlgPbRemoteVideo::OnRButtonDown(UINT nFlags, CPoint point) {
    // Selected first, so that the tool bar and the menu speak of the same window.
    m_page.SelectWindow(m_nIndex);
    pb::MenuInput in;
    in.stopped = m_nState == kStopped;
    in.clipping = m_pChannel && m_pChannel->RemoteClipping;
    in.bitRateShown = m_bShowBitRate != 0;
    in.fullScreen = m_page.FullScreen();
    in.regionZoomed = m_bRegionZoomed != 0;
    m_page.PageAndSplit(&in.page, &in.perPage);
    TrackPlaybackMenu(this, pb::PlaybackMenu(in));
    CDialog::OnRButtonDown(nFlags, point);
}

void CDlgPbRemoteVideo::RunMenuCommand(int id) {
    switch (id) {
    case ID_VIDEO_CAPTURE: CapturePicture(); break;
    case ID_VIDEO_START_RECORD: StartClip(); break;
    case ID_VIDEO_STOP_RECORD: StopClip(); break;
    case ID_PB_SHOW_BIT_RATE: ShowBitRate(); break;
    case ID_PB_HIDE_BIT_RATE: HideBitRate(); break;
    case ID_PB_RESTORE_PICTURE: RestorePicture(); break;
    case ID_VIDEO_PREV_PAGE:
    case ID_VIDEO_NEXT_PAGE: m_page.PageStep(id == ID_VIDEO_NEXT_PAGE); break;
    case ID_VIDEO_FULL_SCREEN:
    case ID_VIDEO_LEAVE_FULL_SCREEN: m_page.ToggleFullScreen(); break;
    default: break;
    }
}

BOOL CDlgPbRemoteVideo::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // An lParam of 0 tells a menu choice from a control's notification. A command added to
    // RunMenuCommand is reached only if its id lies within this range.
    if (id >= ID_VIDEO_CAPTURE && id <= ID_VIDEO_NEXT_PAGE && lParam == 0) {
        RunMenuCommand(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- overlay (library thread) ----

void CALLBACK DrawPlaybackOverlay(HDC dc, LONG width, LONG height, void* window) {
    auto* w = static_cast<CDlgPbRemoteVideo*>(window);
    if (!w || !dc) return;
    // This runs on a library thread while the interface thread may change the window, so device
    // and channel are read once into locals and tested before use.
    _SERVER_INFO__* d = w->Device();
    _CHANNEL_INFO__* c = w->Channel();
    if (!d || !c) return;
    // While the device's open event is held, neither the mark nor the band is drawn.
    if (OpenEventHeld(&d->OpenEvent)) return;
    if (c->RemoteClipping) {
        const pb::MarkPlace m = pb::MarkOf(width);
        DrawRecordMark(dc, m.height, m.x, m.y);
    }
    // The band needs a drag past the 20 ms delay; the release or a lost capture clears that flag,
    // and the next drawing leaves the band out.
    if (w->DragMoved() && w->m_page.ZoomMode()) w->DrawDragBand(dc, int(width), int(height));
}

void CDlgPbRemoteVideo::DrawDragBand(HDC dc, int width, int height) const {
    DrawZoomBand(dc, m_ptStart, m_ptCurrent, m_szArea, width, height);
}

void CDlgPbRemoteVideo::SetDragForTest(POINT start, POINT current, SIZE area, bool moved) {
    // Sets the same fields the mouse handlers fill, so the band can be drawn without mouse input.
    SetZoomDrag(m_ptStart, m_ptCurrent, m_szArea, m_bMoved, start, current, area, moved);
}
