/*
 * Plays one recording from disk in a window of the local-playback page. Opening offers the file to
 * the player of each device kind in turn; the first to take it fixes the kind, instance and
 * handle, and from then on the kind's rules choose the library codes while its player record
 * handles start, progress, seek and close. Going idle puts the window back on the row for no file,
 * so most controls first check for the stopped state. Pictures are either written by the library
 * at once or taken from the next decoded frame through one request shared by the whole client; the
 * display callback fills it under a lock and reports back by a posted message. Zoom drags go from
 * the mouse handlers to a region in picture pixels.
 */
#include "pb_local_video.h"

#include <windowsx.h>

#include <mutex>
#include <vector>

#include "client_messages.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "local_play_core.h"
#include "mfc_helpers.h"
#include "pb_local_players.h"
#include "pb_menu.h"
#include "pb_page_core.h"
#include "pb_zoom_band.h"
#include "playback_pages.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;
using vistrel::model::LocalPicture;
using vistrel::model::LocalRules;
using vistrel::model::LocalSound;
using vistrel::model::LocalZoom;

namespace {

// The kinds' rows hold the library's codes.
constexpr bool LocalCodes(const LocalRules& c, LONG play, LONG pause, LONG resume, LONG step, LONG stop,
                          LONG leaveFrame) {
    return c.play == play && c.pause == pause && c.resume == resume && c.step == step && c.stop == stop &&
           c.leaveFrame == leaveFrame;
}
namespace kinds = vistrel::model::kinds;
// A change in a row or in the library's codes stops the build here. The rows differ: ORX has codes
// of its own and resumes with its play code, and NVR leaves single-frame mode with the resume code
// where DVR and IPC use play.
static_assert(LocalCodes(kinds::Dvr().local, DVR_LP_PLAY, DVR_LP_PAUSE, DVR_LP_RESUME, DVR_LP_STEP, DVR_LP_STOP,
                         DVR_LP_PLAY) &&
                  LocalCodes(kinds::Orx().local, DVR_LP1_PLAY, DVR_LP1_PAUSE, DVR_LP1_PLAY, DVR_LP1_STEP, DVR_LP1_STOP,
                             DVR_LP1_PLAY) &&
                  LocalCodes(kinds::Nvr().local, DVR_LP_PLAY, DVR_LP_PAUSE, DVR_LP_RESUME, DVR_LP_STEP, DVR_LP_STOP,
                             DVR_LP_RESUME) &&
                  LocalCodes(kinds::Ipc().local, DVR_LP_PLAY, DVR_LP_PAUSE, DVR_LP_RESUME, DVR_LP_STEP, DVR_LP_STOP,
                             DVR_LP_PLAY),
              "local play codes of the DVR, ORX, NVR and IPC rows");

// Height in pixels of the title strip. OnSize puts the picture right below it and OnPaint
// stretches the skin's strip to it, so both must use the same value.
constexpr int kCaption = 14;

// The progress tick moves the position thumb unless the operator pressed it since the last
// seek. A press that ended with no seek (the mouse taken away) gives the thumb back a tick later.
bool ThumbFollowsPlayback(CBitmapSlider& slider) {
    if (slider.m_bAutoPosAllowed) return true;
    if (!slider.m_bDragging) slider.m_bAutoPosAllowed = TRUE;
    return false;
}

// The picture request of a window whose pictures come from decoded frames: one for the whole
// client, tied to the asking window's port.
struct CaptureRequest {
    // Guards the members below, which the windows' methods and the library's display callback both
    // use.
    std::mutex mu;
    // Good for one picture: the callback clears it as soon as it takes the request.
    bool wanted = false;
    HWND window = nullptr;
    LONG port = 0;
    wchar_t path[260] = {};  // the last picture written, read by the asking window
};
// Built at the first call; C++ makes that safe when two threads come at once.
CaptureRequest& Request() {
    static CaptureRequest r;
    return r;
}

// Takes back the request of one port and leaves another window's alone. If the window on port 100
// has asked and the file on port 101 closes, the request stands.
void DropRequest(LONG port) {
    std::lock_guard<std::mutex> lock(Request().mu);
    if (Request().port == port) Request().wanted = false;
}

// A picture path below the capture folder; false when it does not fit.
bool PicturePath(int devType, int window, std::wstring* path) {
    if (!vistrel::BuildFreeMediaPath(
            theApp.CapturePathSnapshot(), vistrel::MediaKind::LocalPicture, L"", 0,
            [devType, window](const vistrel::FileTime& t) { return vistrel::LocalPictureFileName(devType, window, t); },
            vistrel::LocalPictureTime(), path))
        return false;
    // The folder is created from the path up to and including its last backslash: D:\pics\a.bmp
    // gives D:\pics\.
    CreateDirectoryPath(CString(path->substr(0, path->find_last_of(L'\\') + 1).c_str()));
    return true;
}

// The trailing backslash is kept. A path without one gives an empty string, as ReverseFind returns
// -1 and Left(0) is taken.
CString FolderOf(const CString& path) { return path.Left(path.ReverseFind(L'\\') + 1); }

}  // namespace

// Runs for the frames of a file hooked by HookFrames. A frame that nobody asked for, or that
// belongs to another port, is let go at once; the first that matches the request is written as a
// bitmap.
void CALLBACK LocalDisplayCallback(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG, LONG type,
                                   LONG) {
    HWND window;
    {
        std::lock_guard<std::mutex> lock(Request().mu);
        if (!Request().wanted || Request().port != port) return;
        // Cleared under the lock, so that the following frames do not write the same picture
        // again. The target window is copied here too, and the slow conversion below then runs
        // without the lock.
        Request().wanted = false;
        window = Request().window;
    }
    std::wstring path;
    char gbk[vistrel::kLibraryPathBytes] = {};
    // The conditions run in order: a path is built, it must have a code page 936 form that fits
    // the buffer, and then the file is written. The first failure skips the rest.
    bool ok = PicturePath(0, 0, &path) && vistrel::WideToGbk(path.c_str(), gbk, sizeof gbk) > 0 &&
              DVR_ConvertToBmpFile(DVR_GetInstance(0), buffer, size, width, height, type, gbk);
    // The path is stored before the message is posted, so OnCaptureDone finds it. The buffer
    // starts zeroed and at most 259 of its 260 characters are written, which keeps it terminated.
    // Posting rather than sending means the callback does not wait for the window.
    if (ok) {
        std::lock_guard<std::mutex> lock(Request().mu);
        wcsncpy(Request().path, path.c_str(), 259);
    }
    ::PostMessageW(window, WM_LOCAL_CAPTURE_DONE, 0, ok ? 0 : 1);
}

void CALLBACK LocalDrawCallback(HDC dc, LONG width, LONG height, void* window) {
    auto* w = static_cast<CDlgPbLocalVideo*>(window);
    // The band is drawn only while a drag has really moved and zoom mode is on; the other frames
    // pass untouched.
    if (!dc || !w || !w->DragMoved() || !w->m_page.ZoomMode()) return;
    w->DrawDragBand(dc, int(width), int(height));
}

void CDlgPbLocalVideo::DrawDragBand(HDC dc, int width, int height) const {
    DrawZoomBand(dc, m_ptStart, m_ptCurrent, m_szArea, width, height);
}

void CDlgPbLocalVideo::SetDragForTest(POINT start, POINT current, SIZE area, bool moved) {
    SetZoomDrag(m_ptStart, m_ptCurrent, m_szArea, m_bMoved, start, current, area, moved);
}

// The mouse handlers read the time through this pointer, so the clock can be replaced.
DWORD (*CDlgPbLocalVideo::s_pfnTickCount)() = [] { return ::GetTickCount(); };

BEGIN_MESSAGE_MAP(CDlgPbLocalVideo, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_DROPFILES()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONUP()
    ON_MESSAGE(WM_SLIDER_MOVED, OnSliderMoved)
    ON_MESSAGE(WM_LOCAL_CAPTURE_DONE, OnCaptureDone)
    ON_MESSAGE(WM_LOCAL_PLAY_NOTIFY, OnPlayNotify)
END_MESSAGE_MAP()

void CDlgPbLocalVideo::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PB_TITLE, m_stcTitle);
    DDX_Control(pDX, IDC_PB_TIME, m_stcTime);
    DDX_Control(pDX, IDC_PB_VIDEO, m_stcVideo);
    DDX_Control(pDX, IDC_PBL_POSITION, m_sliderPos);
}

BOOL CDlgPbLocalVideo::PreTranslateMessage(MSG* pMsg) {
    // The picture's clicks are the window's.
    if (pMsg->hwnd == m_stcVideo.m_hWnd && pMsg->message >= WM_LBUTTONDOWN && pMsg->message <= WM_RBUTTONUP) {
        // The range takes in the left button's messages and the right button's down and up, but
        // not WM_MOUSEMOVE. Moves during a zoom drag reach the window anyway, because it has
        // captured the mouse. The point is converted from the picture's coordinates to the
        // window's before it is sent on.
        CPoint p(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
        m_stcVideo.MapWindowPoints(this, &p, 1);
        SendMessage(pMsg->message, pMsg->wParam, MAKELPARAM(p.x, p.y));
        return TRUE;
    }
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPbLocalVideo::OnInitDialog() {
    CDialog::OnInitDialog();
    m_stcTitle.m_crTextColor = RGB(255, 255, 255);
    m_stcTime.m_crTextColor = RGB(255, 255, 255);
    m_stcTime.SetWindowText(L"");
    SetIdleTitle();
    // Gives each window index its own port: index 0 has port 100, index 5 has port 105.
    m_nPort = m_nIndex + 100;
    const CString skin = theApp.m_strSkinDir;
    m_sliderPos.m_bFitToChannel = TRUE;  // the rail spans the window, not the picture's width
    m_sliderPos.SetChannelImages(skin + L"slider_backgnd.bmp", skin + L"slider_foregnd.bmp", L"");
    m_sliderPos.SetThumbImages(skin + L"slider_Thumb1.bmp", skin + L"slider_Thumb2.bmp", skin + L"slider_Thumb1.bmp");
    m_sliderPos.m_nMarginLeft = m_sliderPos.m_nMarginRight = 4;
    m_sliderPos.SetRange(0, 100);
    m_sliderPos.SetPos(0);
    // Stays disabled until Started has a file to seek in.
    m_sliderPos.EnableWindow(FALSE);
    DragAcceptFiles(TRUE);
    return TRUE;
}

void CDlgPbLocalVideo::OnDestroy() {
    // The file is closed while the window still exists, so the close can still reset the controls
    // and stop the timer.
    if (m_nState != kStopped) ClosePlay();
    CDialog::OnDestroy();
}

void CDlgPbLocalVideo::SetIdleTitle() {
    CString title;
    // The title counts from 1: the window with index 0 shows 01.
    title.Format(L"%s %02d", (LPCWSTR)GetLangString(lang::kWindowLocalPlaybackIdle), m_nIndex + 1);
    if (m_stcTitle.m_hWnd) m_stcTitle.SetWindowText(title);
}

// Expects that an earlier file has been closed; the callers here do that first. Returns 1 when the
// file plays and 0 when it was refused.
int CDlgPbLocalVideo::OpenLocalFile(const CString& path) {
    m_strPath = path;
    // A path whose code page 936 form does not fit is refused, not cut.
    char gbk[vistrel::kLibraryPathBytes] = {};
    if (!vistrel::PathFits((LPCWSTR)path, 0, sizeof gbk) || vistrel::WideToGbk(path, gbk, sizeof gbk) <= 0) return 0;
    // Each kind's player in the table's order; the first that takes the file plays it.
    for (const vistrel::model::DeviceKind& kind : vistrel::model::kDeviceKinds) {
        const Player& player = PlayerOf(kind.local.player);
        LONG handle = 0;
        DWORD channels = 0;
        // A player that does not take the file passes it to the next kind. Once one takes it the
        // search ends, even if its start then refuses the file.
        if (!player.take(*this, kind, gbk, &handle, &channels)) continue;
        // These members are filled before start runs, because the calls it makes work on the
        // window's kind, instance and handle.
        m_nChannelMask = channels;
        m_nInstance = DVR_GetInstance(kind.devType);
        m_pKind = &kind;
        m_hPlay = handle;
        m_nTotalTime = DVR_GetFileTime(m_nInstance, m_hPlay, &m_nStartTime, &m_nEndTime);
        return player.start(*this);
    }
    m_page.ShowMessage(lang::kNotALocalRecording);
    return 0;
}

// Undoes an open that failed after the file was taken. The file is closed exactly once, before the
// message or after it as closeFirst says, and message 0 shows nothing. The window then has no
// handle and the row for no file, and the 0 returned can be passed on as the start's result.
int CDlgPbLocalVideo::RefuseOpen(int message, bool closeFirst) {
    if (closeFirst) DVR_CloseLocalPlay(m_nInstance, m_hPlay);
    if (message) m_page.ShowMessage(message);
    if (!closeFirst) DVR_CloseLocalPlay(m_nInstance, m_hPlay);
    m_hPlay = -1;
    m_pKind = &vistrel::model::KindOf(-1);
    return 0;
}

// Succeeds without a library call for kinds whose pictures do not come from decoded frames.
bool CDlgPbLocalVideo::HookFrames() {
    return m_pKind->local.picture != LocalPicture::Frame ||
           DVR_SetDisplayCallBack(m_nInstance, m_hPlay, LocalDisplayCallback);
}

// The common end of a successful start. A range of 0 or less keeps the slider's present range.
void CDlgPbLocalVideo::Started(int range) {
    m_bTimerReady = true;
    SetTimer(kProgressTimer, 501, nullptr);
    m_nState = kPlaying;
    if (range > 0) m_sliderPos.SetRange(0, range);
    m_sliderPos.SetPos(0);
    m_sliderPos.m_bAutoPosAllowed = TRUE;
    m_sliderPos.EnableWindow(TRUE);
    m_stcTitle.SetWindowText(m_strPath.Mid(m_strPath.ReverseFind(L'\\') + 1));
    // Comes after the state is set, since StartSound does nothing in a stopped window.
    if (m_page.SoundOn() && !m_bSoundOn) StartSound(m_page.Volume());
}

// Resets the file's state first and the controls after it, so that it also works for a window that
// no longer has a handle. The time text becomes either empty or a row of zeros.
void CDlgPbLocalVideo::BecomeIdle(bool clearTimeText) {
    m_nState = kStopped;
    m_hPlay = -1;
    m_pKind = &vistrel::model::KindOf(-1);
    m_nInstance = 0;
    m_bStepping = false;
    m_bZoomed = false;  // the region went with the file
    EndDrag();
    if (!m_hWnd) return;
    m_stcVideo.Invalidate();
    m_sliderPos.SetPos(0);
    m_sliderPos.EnableWindow(FALSE);
    m_stcTime.SetWindowText(clearTimeText ? L"" : L"00:00:00/00:00:00");
    m_nStartTime = m_nEndTime = m_nTotalTime = 0;
    m_strPath.Empty();
    KillTimer(kProgressTimer);
    m_bTimerReady = false;
    SetIdleTitle();
}

void CDlgPbLocalVideo::EndDrag() {
    // A zoom drag ends with the file: the mouse goes back and a next file shows no band.
    if (m_hWnd && GetCapture() == this) ::ReleaseCapture();
    // Releasing the capture already clears these through OnCaptureChanged; they are cleared here
    // too for a drag that no longer holds the mouse.
    m_bMoved = 0;
    m_bDragging = false;
}

void CDlgPbLocalVideo::ClosePlay() {
    // Sound ends before the close, which makes the window idle and so resets the state, kind and
    // handle that StopSound works with.
    if (m_bSoundOn) m_page.SelectedWindow()->StopSound();
    m_bSoundOn = false;
    Calls().close(*this);
}

void CDlgPbLocalVideo::CloseFile() {
    LONG handle = m_hPlay;
    LONG code = m_pKind->local.stop;
    // A file named by port may still have a picture request waiting. It is dropped, or the next
    // file on the same port would answer it.
    if (Calls().byPort) {
        DropRequest(m_nPort);
        handle = m_nPort;
    } else if (handle == -1) {
        // With no handle the calls below still run, but on handle 0 and with the code DVR_LP_NONE
        // in place of a stop.
        handle = 0;
        code = DVR_LP_NONE;
    }
    DVR_LocalPlayControl(m_nInstance, handle, nullptr, nullptr, 0, code);
    DVR_CloseLocalPlay(m_nInstance, handle);
    if (Calls().endNotice && m_hWnd) {
        // The close has ended the file's thread: an end notice still queued is this file's,
        // and must not close the next file opened here.
        MSG stale;
        // Empties the queue of this one message; the loop needs no body because PM_REMOVE takes
        // out what it finds.
        while (::PeekMessageW(&stale, m_hWnd, WM_LOCAL_PLAY_NOTIFY, WM_LOCAL_PLAY_NOTIFY, PM_REMOVE)) {
        }
    }
}

void CDlgPbLocalVideo::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kProgressTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // Full screen hides the slider and the time text, so the tick is skipped there.
    if (!m_bTimerReady || m_page.FullScreen()) return;
    // Cleared while the tick runs, so a timer message handled inside it does not start a second
    // one. It stays false when the tick met the end and closed the file; Started sets it for the
    // next one.
    m_bTimerReady = false;
    if (Calls().tick(*this)) m_bTimerReady = true;
}

void CDlgPbLocalVideo::ShowProgress(int position, const std::wstring& text) {
    if (!m_hWnd) return;
    // The time text goes on changing while the operator holds the thumb; only the thumb waits.
    if (ThumbFollowsPlayback(m_sliderPos)) m_sliderPos.SetPos(position);
    m_stcTime.SetWindowText(text.c_str());
}

LRESULT CDlgPbLocalVideo::OnSliderMoved(WPARAM, LPARAM lParam) {
    // lParam is the slider's position as a percentage, which the player turns into a seek in its
    // own way.
    const BOOL ok = Calls().seek(*this, int(lParam));
    m_sliderPos.m_bAutoPosAllowed = TRUE;  // the seek is made: the thumb follows playback again
    if (!ok) m_page.ShowMessage(lang::kSeekingFailed);
    // Progress ticks go on whether or not the library took the seek.
    m_bTimerReady = true;
    return 0;
}

LRESULT CDlgPbLocalVideo::OnPlayNotify(WPARAM wParam, LPARAM) {
    // The endNotice test ignores the message for ways that find the end by their own tick.
    if (wParam == kEndOfFile && Calls().endNotice) ClosePlay();
    return 0;
}

LRESULT CDlgPbLocalVideo::OnCaptureDone(WPARAM, LPARAM lParam) {
    // The path comes from the client's own buffer, never from the message.
    if (lParam) {
        m_page.ShowMessage(lang::kFailedSavePicture);
        return 0;
    }
    CString path;
    {
        // The path is copied under the lock, as the display callback may be storing another one.
        std::lock_guard<std::mutex> lock(Request().mu);
        path = Request().path;
    }
    if (path.IsEmpty()) return 0;
    Sleep(100);
    m_page.ShowInfo(1, FolderOf(path), path);
    return 0;
}

bool CDlgPbLocalVideo::Play() {
    // Both ways back to playing are tried, first out of single frames and then out of a pause, and
    // either makes the result true. The speed is sent again afterwards, since the window may have
    // been given one other than normal.
    bool playing = LeaveSingleFrame();
    if (m_nState == kPaused && Resume()) playing = true;
    ReapplySpeed();
    ShareWithDump();
    return playing;
}

bool CDlgPbLocalVideo::SpeedAndVolume() const { return m_pKind->local.speedAndVolume; }

void CDlgPbLocalVideo::ReapplySpeed() {
    if (m_nSpeedCode != DVR_SPEED_NORMAL && SpeedAndVolume())
        DVR_SetPlayMode(m_nInstance, m_hPlay, m_nSpeedCode, DVR_SPEED_RESERVED);
}

// Has an effect only while the window's sound is on. A volume chosen in silence is not kept here:
// StartSound is handed the volume when the sound begins.
void CDlgPbLocalVideo::SetVolume(int volume) {
    if (m_hPlay != -1 && m_bSoundOn && SpeedAndVolume())
        DVR_SetPlayVolume_s(m_nInstance, m_hPlay, volume, DVR_SOURCE_LOCAL, 0);
}

void CDlgPbLocalVideo::SetSpeed(int code) {
    // A kind without speed control keeps its old code, so m_nSpeedCode does not show a speed that
    // was not sent. ResetSpeed differs: it records normal speed for any kind.
    if (!SpeedAndVolume()) return;
    DVR_SetPlayMode(m_nInstance, m_hPlay, code, DVR_SPEED_RESERVED);
    m_nSpeedCode = WORD(code);
}

void CDlgPbLocalVideo::ResetSpeed() {
    if (SpeedAndVolume()) DVR_SetPlayMode(m_nInstance, m_hPlay, DVR_SPEED_NORMAL, DVR_SPEED_RESERVED);
    m_nSpeedCode = DVR_SPEED_NORMAL;
}

bool CDlgPbLocalVideo::PlayOnAtNewSpeed() {
    // A window that is simply playing, or has no file, returns false, and the tool bar then keeps
    // its look. BecomeIdle clears the stepping flag, so a stopped window does not get past this
    // test.
    if (m_nState != kPaused && !m_bStepping) return false;
    if (m_nState == kPaused) Resume();
    m_nState = kPlaying;
    return true;
}

// The way decides how the library knows the file, and commands must use that same name: the
// window's port or the handle from the open.
LONG CDlgPbLocalVideo::FileHandle() const { return Calls().byPort ? m_nPort : m_hPlay; }

// A stopped window has no file: its controls send nothing.
int CDlgPbLocalVideo::Pause() {
    if (m_nState == kStopped) return 0;
    // The state changes only when the library has accepted the pause.
    if (!DVR_LocalPlayControl(m_nInstance, FileHandle(), nullptr, nullptr, 0, m_pKind->local.pause)) return 0;
    m_nState = kPaused;
    return 1;
}

// Returns 1 when the command was sent, which does not mean that the library took it. It works for
// kinds whose resume code is the play code as well, since the code comes from the row.
int CDlgPbLocalVideo::Resume() {
    if (m_nState == kStopped) return 0;
    const LONG handle = FileHandle();
    // Ways that have the flag clear it before the resume command.
    if (Calls().backward) DVR_SetBackwardFlag(m_nInstance, handle, 0);
    DVR_LocalPlayControl(m_nInstance, handle, VideoWnd(), nullptr, 0, m_pKind->local.resume);
    m_nState = kPlaying;
    return 1;
}

void CDlgPbLocalVideo::SingleFrame() {
    if (m_nState == kStopped) return;
    DVR_LocalPlayControl(m_nInstance, FileHandle(), nullptr, nullptr, 0, m_pKind->local.step);
    // The state stays kPlaying; this flag alone tells stepping from ordinary playing, and
    // LeaveSingleFrame and PlayOnAtNewSpeed look at it.
    m_bStepping = true;
}

bool CDlgPbLocalVideo::LeaveSingleFrame() {
    const LocalRules& rules = m_pKind->local;
    BOOL ok;
    // With nothing to leave, DVR_LP_NONE goes out on handle 0 and its answer becomes the result.
    if (!m_bStepping || m_nState == kStopped)
        ok = DVR_LocalPlayControl(m_nInstance, 0, nullptr, nullptr, 0, DVR_LP_NONE);
    else
        ok = DVR_LocalPlayControl(m_nInstance, FileHandle(), rules.leaveInWindow ? VideoWnd() : nullptr, nullptr, 0,
                                  rules.leaveFrame);
    // When the library refuses, the flag stays set, so the next Play tries again to leave single
    // frames.
    if (ok) m_bStepping = false;
    return ok != 0;
}

// The kind's row decides the way. A library picture is written and reported before this returns; a
// frame picture is only requested here, and its result comes later in OnCaptureDone.
void CDlgPbLocalVideo::Capture() {
    if (m_nState == kStopped) return;
    const LocalRules& rules = m_pKind->local;
    switch (rules.picture) {
    case LocalPicture::None: return;
    case LocalPicture::Frame: {
        std::lock_guard<std::mutex> lock(Request().mu);
        // There is one request for the whole client, so a new one replaces one still waiting, even
        // another window's.
        Request().wanted = true;
        Request().window = m_hWnd;
        Request().port = m_nPort;
        return;
    }
    case LocalPicture::Library: break;
    }
    std::wstring path;
    if (!PicturePath(m_pKind->devType, m_nIndex + 1, &path)) {
        m_page.ShowMessage(lang::kCaptureFailedRemotePlayback);
        return;
    }
    char gbk[vistrel::kLibraryPathBytes] = {};
    vistrel::WideToGbk(path.c_str(), gbk, sizeof gbk);
    BOOL ok = FALSE;
    // A dump's picture is of the window's channel.
    if (m_hPlay != -1) ok = DVR_PlayBackCaptureFile(m_nInstance, m_hPlay, Calls().pageWide ? m_nIndex : -1, gbk);
    // For kinds marked checkPicture the file on disk decides, whatever the library call returned.
    if (rules.checkPicture) ok = vistrel::IsRecordFileValid(path.c_str());
    const CString full(path.c_str());
    if (ok) m_page.ShowInfo(1, FolderOf(full), full);
    else if (!ok)
        m_page.ShowMessage(lang::kCaptureFailedRemotePlayback);
}

// Shows the whole picture again. The Port and Channel ways pass no rectangle, while Stream asks
// for the picture's size and passes all of it: a 704 x 576 picture gives 0, 0, 704, 576.
void CDlgPbLocalVideo::RestoreRegion() {
    LONG width = 0, height = 0;
    switch (m_pKind->local.zoom) {
    case LocalZoom::Port:
        DVR_SetDisplayRegion(m_nInstance, m_nPort, 0, 0, nullptr, VideoWnd(), DVR_REGION_SHOW, DVR_SOURCE_LIVE);
        break;
    case LocalZoom::Channel:
        DVR_SetDisplayRegion(m_nInstance, m_hPlay, m_nIndex, 0, nullptr, VideoWnd(), DVR_REGION_HIDE, DVR_SOURCE_LIVE);
        break;
    case LocalZoom::Stream: {
        DVR_GetPictureSize(m_nInstance, m_hPlay, 0, &width, &height, DVR_SOURCE_LOCAL);
        RECT whole{0, 0, width, height};
        DVR_SetDisplayRegion(m_nInstance, m_hPlay, 0, 0, &whole, nullptr, DVR_REGION_HIDE, DVR_SOURCE_LOCAL);
        break;
    }
    case LocalZoom::None: break;
    }
    m_bZoomed = false;
}

void CDlgPbLocalVideo::StartSound(int volume) {
    if (m_nState == kStopped || m_bSoundOn) return;
    const LocalSound sound = m_pKind->local.sound;
    if (sound == LocalSound::Window) {
        // Here the window's index names the channel to be heard, whereas a File sound names the
        // file and uses channel 0.
        DVR_StartPlayAudio(m_nInstance, m_hPlay, m_nIndex, DVR_SOURCE_LOCAL);
        DVR_SetPlayVolume_s(m_nInstance, m_hPlay, volume, DVR_SOURCE_LIVE, 0);
    } else if (sound == LocalSound::File) {
        DVR_StartPlayAudio(m_nInstance, FileHandle(), 0, DVR_SOURCE_LOCAL);
        DVR_SetPlayVolume_s(m_nInstance, FileHandle(), volume, DVR_SOURCE_LOCAL, 0);
    }
    // Set even for a kind without sound, so the flag follows the page's switch. StopSound likewise
    // clears it without a library call for such a kind.
    m_bSoundOn = true;
}

void CDlgPbLocalVideo::StopSound() {
    if (m_nState == kStopped || !m_bSoundOn) return;
    if (m_pKind->local.sound != LocalSound::None) DVR_StopPlayAudio(m_nInstance, FileHandle(), 0, DVR_SOURCE_LOCAL);
    m_bSoundOn = false;
}

void CDlgPbLocalVideo::OpenFromDialog() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                       L"avi Files(*.avi)|*.avi|dat Files(*.dat)|*.dat|All Files (*.*)|*.*||", this);
    const CString title = GetLangString(lang::kOpen);
    // The dialog keeps a pointer to the text, so title must live until DoModal has returned.
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.lpstrInitialDir = theApp.m_strVideoPath;
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    // The old file is closed after the dialog is confirmed; a cancel leaves it playing.
    if (m_hPlay != -1 || m_nState != kStopped) ClosePlay();
    if (OpenLocalFile(path)) m_page.EnablePlayingControls();
}

void CDlgPbLocalVideo::OnDropFiles(HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files dropped. DragFinish frees the drop's
    // memory, so each way out of this method has to pass through it.
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 1) {
        m_page.ShowMessage(lang::kDropOnlyOneFile);
        DragFinish(drop);
        return;
    }
    if (m_hPlay != -1 || m_nState != kStopped) ClosePlay();
    wchar_t path[MAX_PATH] = {};
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    // The length leaves out the terminating zero, so 259 characters still fit in MAX_PATH (260)
    // and 260 do not.
    const UINT n = length < MAX_PATH ? DragQueryFileW(drop, 0, path, MAX_PATH) : 0;
    DragFinish(drop);
    if (n == 0) return;  // a longer path is refused, not cut
    OpenLocalFile(path);
    m_page.SelectWindow(m_nIndex);
}

bool CDlgPbLocalVideo::ZoomMode() const { return m_page.ZoomMode(); }

void CDlgPbLocalVideo::OnLButtonDown(UINT nFlags, CPoint point) {
    m_page.SelectWindow(m_nIndex);
    m_page.ShowSpeedOf(m_nSpeedCode);
    CRect video;
    m_stcVideo.GetWindowRect(&video);
    ScreenToClient(&video);
    if (ZoomMode() && m_nState != kStopped && video.PtInRect(point)) {
        SetCapture();
        m_dwDownTick = s_pfnTickCount();
        m_bDragging = true;
        m_ptStart[0] = m_ptCurrent[0] = point.x;
        // Measured from the top of the picture: with the picture at y 14, a press at y 50 is
        // stored as 36.
        m_ptStart[1] = m_ptCurrent[1] = point.y - video.top;
        m_szArea[0] = video.Width();
        m_szArea[1] = video.Height();
        // An earlier zoom is undone first, so the new area is chosen on the whole picture.
        if (m_bZoomed) RestoreRegion();
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CDlgPbLocalVideo::OnMouseMove(UINT nFlags, CPoint point) {
    const bool zoom = ZoomMode();
    // Moves within 20 ms of the press do not count, so a plain click is not taken for a drag. The
    // unsigned subtraction stays right when the tick count wraps: pressed at 0xFFFFFFF0 and moved
    // at 0x10 gives 32.
    if (m_bDragging && !(zoom && m_nState == kStopped) && s_pfnTickCount() - m_dwDownTick > 20) {
        m_bMoved = 1;
        if (zoom) {
            CRect video;
            m_stcVideo.GetWindowRect(&video);
            ScreenToClient(&video);
            m_ptCurrent[0] = point.x;
            m_ptCurrent[1] = point.y - video.top;
        }
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CDlgPbLocalVideo::OnLButtonUp(UINT nFlags, CPoint point) {
    // Decided before the release below, because ReleaseCapture sends WM_CAPTURECHANGED at once and
    // OnCaptureChanged clears both drag flags.
    const bool apply = m_bDragging && m_bMoved && ZoomMode() && m_nState != kStopped;
    if (GetCapture() == this) ::ReleaseCapture();
    if (apply) ApplyZoom(point);
    m_bMoved = 0;
    m_bDragging = false;
    CDialog::OnLButtonUp(nFlags, point);
}

void CDlgPbLocalVideo::OnCaptureChanged(CWnd* pWnd) {
    // The drag is over, with its button-up or without it (another window took the mouse):
    // the draw hook stops drawing its band.
    m_bMoved = 0;
    m_bDragging = false;
    CDialog::OnCaptureChanged(pWnd);
}

// Turns the drag's two corners, in window pixels, into a region of the picture and has the library
// show it.
void CDlgPbLocalVideo::ApplyZoom(CPoint up) {
    CRect video;
    m_stcVideo.GetWindowRect(&video);
    ScreenToClient(&video);
    const pb::Point start{int(m_ptStart[0]), int(m_ptStart[1])}, end{up.x, up.y - video.top};
    // A drag that ends where it began encloses nothing, so the picture stays as it is.
    if (start.x == end.x && start.y == end.y) return;
    const LocalZoom zoom = m_pKind->local.zoom;
    // These defaults suit most of the cases; each case below changes only what its way of zooming
    // needs.
    LONG handle = m_hPlay, channel = 0, mode = DVR_SOURCE_LIVE;
    switch (zoom) {
    case LocalZoom::Port: handle = m_nPort; break;
    case LocalZoom::Channel: channel = m_nIndex; break;
    case LocalZoom::Stream: mode = DVR_SOURCE_LOCAL; break;
    case LocalZoom::None: return;
    }
    LONG width = 0, height = 0;
    pb::Region region{};
    // The picture's own size is needed to scale the drag from the window to picture pixels. If the
    // size cannot be had, or the corners give no region, nothing is changed.
    if (!DVR_GetPictureSize(m_nInstance, handle, channel, &width, &height, mode) ||
        !pb::ZoomRegion(start, end, video.Width(), video.Height(), int(width), int(height), &region))
        return;
    RECT r{region.left, region.top, region.right, region.bottom};
    const BOOL ok =
        zoom == LocalZoom::Stream
            ? DVR_SetDisplayRegion(m_nInstance, handle, 0, 0, &r, nullptr, DVR_REGION_HIDE, DVR_SOURCE_LOCAL)
            : DVR_SetDisplayRegion(m_nInstance, handle, channel, 0, &r, VideoWnd(), DVR_REGION_SHOW, DVR_SOURCE_LIVE);
    // Set only when the library took the region, as the menu and the next drag rely on it.
    if (ok) m_bZoomed = true;
}

void CDlgPbLocalVideo::OnLButtonDblClk(UINT nFlags, CPoint point) {
    ToggleMaximize();
    CDialog::OnLButtonDblClk(nFlags, point);
}

void CDlgPbLocalVideo::OnRButtonUp(UINT nFlags, CPoint point) {
    // The window is selected before the menu opens, so the menu is about the window under the
    // mouse.
    m_page.SelectWindow(m_nIndex);
    pb::LocalMenuInput in;
    in.stopped = m_nState == kStopped;
    in.family = m_pKind->devType;
    in.zoomed = m_bZoomed;
    in.fullScreen = m_page.FullScreen();
    m_page.PageAndSplit(&in.page, &in.perPage);
    TrackPlaybackMenu(this, pb::LocalPlaybackMenu(in));
    CDialog::OnRButtonUp(nFlags, point);
}

BOOL CDlgPbLocalVideo::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // lParam is 0 for a menu command and holds a window handle for a control. A command numbered
    // outside this range goes to the base class and does not reach RunMenuCommand.
    if (lParam == 0 && id >= ID_VIDEO_CAPTURE && id <= ID_VIDEO_NEXT_PAGE) {
        RunMenuCommand(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgPbLocalVideo::RunMenuCommand(int id) {
    switch (id) {
    case ID_LOCAL_OPEN_FILE: OpenFromDialog(); break;
    case ID_VIDEO_CAPTURE:
        if (m_nState != kStopped) Capture();
        break;
    case ID_LOCAL_RESTORE_PICTURE: RestoreRegion(); break;
    case ID_VIDEO_PREV_PAGE:
        m_page.PageStep(false);
        break;
    case ID_VIDEO_NEXT_PAGE:
        m_page.PageStep(true);
        break;
    case ID_VIDEO_FULL_SCREEN:
    case ID_VIDEO_LEAVE_FULL_SCREEN:
        m_page.ToggleFullScreen();
        break;
    default: break;
    }
}

void CDlgPbLocalVideo::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    const bool full = m_page.FullScreen();
    if (m_stcTitle.m_hWnd) {
        // In a window 400 wide the title runs from 10 to 276 and the time text starts at 280. At a
        // height of 300 the picture takes 300 - 21 - 14 = 265 pixels from y 14 and ends at 279,
        // where the slider begins. Full screen leaves a border of one pixel around the picture.
        m_stcTitle.MoveWindow(10, 0, cx - 120 - 14, kCaption);  // ends before the time text
        m_stcTitle.ShowWindow(full ? SW_HIDE : SW_SHOW);
    }
    if (m_stcTime.m_hWnd) {
        m_stcTime.MoveWindow(cx - 120, 0, 119, kCaption);
        m_stcTime.ShowWindow(full ? SW_HIDE : SW_SHOW);
    }
    if (m_stcVideo.m_hWnd) {
        if (full)
            m_stcVideo.MoveWindow(1, 1, cx - 2, cy - 2);
        else
            m_stcVideo.MoveWindow(1, kCaption, cx - 2, cy - 21 - kCaption);
    }
    if (m_sliderPos.m_hWnd) {
        m_sliderPos.MoveWindow(1, cy - 21, cx - 2, 20);
        m_sliderPos.ShowWindow(full ? SW_HIDE : SW_SHOW);
    }
}

BOOL CDlgPbLocalVideo::OnEraseBkgnd(CDC* pDC) { return EraseBackgroundBlack(this, pDC); }

void CDlgPbLocalVideo::OnPaint() {
    // Made before the full-screen test because its constructor validates the window; without it
    // Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    if (m_page.FullScreen()) return;
    // Loaded once, at the first paint outside full screen, and shared by all windows of this
    // class. If that load fails, the plain fill below is used from then on.
    static HBITMAP strip = HBITMAP(::LoadImageW(nullptr, theApp.m_strSkinDir + L"PreViewTitle.bmp", IMAGE_BITMAP, 0,
                                                0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    CRect rc;
    GetClientRect(&rc);
    if (!strip) {
        dc.FillSolidRect(0, 0, rc.Width(), kCaption, RGB(60, 66, 80));
        return;
    }
    BITMAP bm{};
    ::GetObjectW(strip, sizeof bm, &bm);
    HDC mem = ::CreateCompatibleDC(dc.m_hDC);
    HGDIOBJ old = ::SelectObject(mem, strip);
    // The ends are copied 5 pixels wide and the middle is stretched between them: a strip 100 wide
    // keeps both ends and stretches the 90 in between. One of 10 pixels or less has no ends and is
    // stretched whole.
    const int edge = bm.bmWidth > 10 ? 5 : 0;
    ::BitBlt(dc.m_hDC, 0, 0, edge, kCaption, mem, 0, 0, SRCCOPY);
    ::StretchBlt(dc.m_hDC, edge, 0, rc.Width() - 2 * edge, kCaption, mem, edge, 0, bm.bmWidth - 2 * edge, bm.bmHeight,
                 SRCCOPY);
    ::BitBlt(dc.m_hDC, rc.Width() - edge, 0, edge, kCaption, mem, bm.bmWidth - edge, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}
