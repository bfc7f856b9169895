#include "pb_local_video.h"

#include <windowsx.h>

#include <mutex>
#include <vector>

#include "client_messages.h"
#include "client_seams.h"
#include "lang_ids.h"
#include "local_play_core.h"
#include "mfc_helpers.h"
#include "pb_menu.h"
#include "pb_page_core.h"
#include "pb_zoom_band.h"
#include "playback_pages.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

namespace {

// The page's table holds the library's codes.
constexpr bool FamilyCodes(int family, LONG play, LONG pause, LONG resume, LONG step, LONG stop, LONG leaveFrame) {
    const pb::LocalFamilyRules& c = pb::kLocalFamilyTable[family];
    return c.play == play && c.pause == pause && c.resume == resume && c.step == step && c.stop == stop &&
           c.leaveFrame == leaveFrame;
}
static_assert(FamilyCodes(0, DVR_LP_PLAY, DVR_LP_PAUSE, DVR_LP_RESUME, DVR_LP_STEP, DVR_LP_STOP, DVR_LP_PLAY),
              "family 0");
static_assert(FamilyCodes(1, DVR_LP1_PLAY, DVR_LP1_PAUSE, DVR_LP1_PLAY, DVR_LP1_STEP, DVR_LP1_STOP, DVR_LP1_PLAY),
              "family 1");
static_assert(FamilyCodes(2, DVR_LP_PLAY, DVR_LP_PAUSE, DVR_LP_RESUME, DVR_LP_STEP, DVR_LP_STOP, DVR_LP_RESUME),
              "family 2");
static_assert(FamilyCodes(3, DVR_LP_PLAY, DVR_LP_PAUSE, DVR_LP_RESUME, DVR_LP_STEP, DVR_LP_STOP, DVR_LP_PLAY),
              "family 3");

constexpr int kCaption = 14;

// The progress tick moves the position thumb unless the operator pressed it since the last
// seek. A press that ended with no seek (the mouse taken away) gives the thumb back a tick later.
bool ThumbFollowsPlayback(CBitmapSlider& slider) {
    if (slider.m_bAutoPosAllowed) return true;
    if (!slider.m_bDragging) slider.m_bAutoPosAllowed = TRUE;
    return false;
}

// The family-0 picture request: one for the whole client, tied to the asking window's port.
struct CaptureRequest {
    std::mutex mu;
    bool wanted = false;
    HWND window = nullptr;
    LONG port = 0;
    wchar_t path[260] = {};  // the last picture written, read by the asking window
};
CaptureRequest& Request() {
    static CaptureRequest r;
    return r;
}

void DropRequest(LONG port) {
    std::lock_guard<std::mutex> lock(Request().mu);
    if (Request().port == port) Request().wanted = false;
}

// A picture path below the capture folder; false when it does not fit.
bool PicturePath(int family, int window, std::wstring* path) {
    if (!vistrel::BuildFreeMediaPath(
            theApp.CapturePathSnapshot(), vistrel::MediaKind::LocalPicture, L"", 0,
            [family, window](const vistrel::FileTime& t) { return vistrel::LocalPictureFileName(family, window, t); },
            vistrel::LocalPictureTime(), path))
        return false;
    CreateDirectoryPath(CString(path->substr(0, path->find_last_of(L'\\') + 1).c_str()));
    return true;
}

CString FolderOf(const CString& path) { return path.Left(path.ReverseFind(L'\\') + 1); }

}  // namespace

void CALLBACK LocalDisplayCallback(LONG port, char* buffer, LONG size, LONG width, LONG height, LONG, LONG type,
                                   LONG) {
    HWND window;
    {
        std::lock_guard<std::mutex> lock(Request().mu);
        if (!Request().wanted || Request().port != port) return;
        Request().wanted = false;
        window = Request().window;
    }
    std::wstring path;
    char gbk[vistrel::kLibraryPathBytes] = {};
    bool ok = PicturePath(0, 0, &path) && vistrel::WideToGbk(path.c_str(), gbk, sizeof gbk) > 0 &&
              DVR_ConvertToBmpFile(DVR_GetInstance(0), buffer, size, width, height, type, gbk);
    if (ok) {
        std::lock_guard<std::mutex> lock(Request().mu);
        wcsncpy(Request().path, path.c_str(), 259);
    }
    ::PostMessageW(window, WM_LOCAL_CAPTURE_DONE, 0, ok ? 0 : 1);
}

void CALLBACK LocalDrawCallback(HDC dc, LONG width, LONG height, void* window) {
    auto* w = static_cast<CDlgPbLocalVideo*>(window);
    if (!dc || !w || !w->DragMoved() || !w->m_page.ZoomMode()) return;
    w->DrawDragBand(dc, int(width), int(height));
}

void CDlgPbLocalVideo::DrawDragBand(HDC dc, int width, int height) const {
    DrawZoomBand(dc, m_ptStart, m_ptCurrent, m_szArea, width, height);
}

void CDlgPbLocalVideo::SetDragForTest(POINT start, POINT current, SIZE area, bool moved) {
    SetZoomDrag(m_ptStart, m_ptCurrent, m_szArea, m_bMoved, start, current, area, moved);
}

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
    m_nPort = m_nIndex + 100;
    const CString skin = theApp.m_strSkinDir;
    m_sliderPos.m_bFitToChannel = TRUE;  // the rail spans the window, not the picture's width
    m_sliderPos.SetChannelImages(skin + L"slider_backgnd.bmp", skin + L"slider_foregnd.bmp", L"");
    m_sliderPos.SetThumbImages(skin + L"slider_Thumb1.bmp", skin + L"slider_Thumb2.bmp", skin + L"slider_Thumb1.bmp");
    m_sliderPos.m_nMarginLeft = m_sliderPos.m_nMarginRight = 4;
    m_sliderPos.SetRange(0, 100);
    m_sliderPos.SetPos(0);
    m_sliderPos.EnableWindow(FALSE);
    DragAcceptFiles(TRUE);
    return TRUE;
}

void CDlgPbLocalVideo::OnDestroy() {
    if (m_nState != kStopped) ClosePlay();
    CDialog::OnDestroy();
}

void CDlgPbLocalVideo::SetIdleTitle() {
    CString title;
    title.Format(L"%s %02d", (LPCWSTR)GetLangString(lang::kWindowLocalPlaybackIdle), m_nIndex + 1);
    if (m_stcTitle.m_hWnd) m_stcTitle.SetWindowText(title);
}

int CDlgPbLocalVideo::OpenFamily(int family, const char* path) {
    LONG handle = 0;
    DWORD mask = 0;
    if (family == 1) {
        HWND areas[16] = {};
        for (int i = 0; i < 16; ++i)
            if (CDlgPbLocalVideo* w = m_page.Window(i)) areas[i] = w->VideoWnd();
        if (!DVR_OpenLocalPlay(1, 0, path, areas, 16, &handle, &mask)) return -1;
    } else {
        const LONG port = family == 0 || family == 3 ? m_nPort : 0;
        if (!DVR_OpenLocalPlay(family, port, path, nullptr, 0, &handle, &mask)) return -1;
        if (family != 2) handle = m_nPort;
    }
    m_nChannelMask = mask;
    const LONG instance = DVR_GetInstance(family);
    auto fail = [&](int message, bool closeFirst) {
        if (closeFirst) DVR_CloseLocalPlay(instance, handle);
        if (message) m_page.ShowMessage(message);
        if (!closeFirst) DVR_CloseLocalPlay(instance, handle);
        m_hPlay = -1;
        m_nFamily = -1;
        return 0;
    };
    m_nInstance = instance;
    m_nFamily = family;
    m_hPlay = handle;
    if (family == 1) {
        m_page.CloseAll();  // every window of the page plays this file
        m_nInstance = instance;
        m_nFamily = 1;
        m_hPlay = handle;
        m_nChannelMask = mask;
    }
    m_nTotalTime = DVR_GetFileTime(instance, handle, &m_nStartTime, &m_nEndTime);
    if (family == 2) {
        m_nIFrameCount = DVR_GetPlayFileIFrameCount(instance, handle);
        if (m_nIFrameCount <= 0) return fail(lang::kFileEmptyNoKey, false);
    } else if (m_nTotalTime == 0) {
        return fail(lang::kFileEmptyNoKey, true);
    }
    if (family == 0 && !DVR_SetDisplayCallBack(instance, handle, LocalDisplayCallback))
        return fail(lang::kFailedSetUpDisplay, false);
    if (family == 1) {
        DVR_SetLocalPlayChannel(instance, handle, mask);
        DVR_LocalPlayControl(instance, handle, nullptr, nullptr, 0, DVR_LP1_PLAY);
        const CString name = m_strPath.Mid(m_strPath.ReverseFind(L'\\') + 1);
        for (int n = 0; n < PbLocalPage::kWindows; ++n) {
            CDlgPbLocalVideo& w = *m_page.Window(n);
            w.m_nState = kPlaying;
            w.m_hPlay = handle;
            w.m_nFamily = 1;
            w.m_nInstance = instance;
            w.m_nChannelMask = mask;
            if (!(mask >> n & 1) || !w.m_hWnd) continue;
            w.m_sliderPos.SetRange(0, 100);
            w.m_sliderPos.SetPos(0);
            w.m_sliderPos.m_bAutoPosAllowed = TRUE;
            w.m_sliderPos.EnableWindow(TRUE);
            w.m_nStartTime = m_nStartTime;
            w.m_nEndTime = m_nEndTime;
            w.m_nTotalTime = m_nTotalTime;
            CString title;
            title.Format(L"%s - ch%02d", (LPCWSTR)name, n + 1);
            w.m_stcTitle.SetWindowText(title);
        }
        m_nState = kPlaying;
        m_bTimerReady = true;
        SetTimer(kProgressTimer, 501, nullptr);
        if (m_page.SoundOn() && !m_bSoundOn) StartSound(m_page.Volume());
        return 1;
    }
    HWND notify = family == 2 ? m_hWnd : nullptr;
    if (!DVR_LocalPlayControl(instance, handle, VideoWnd(), notify, family == 2 ? WM_LOCAL_PLAY_NOTIFY : 0,
                              pb::kLocalFamilyTable[family].play))
        return fail(lang::kPlaybackCouldNotStart, false);
    if (family == 2)
        DVR_RigisterDrawFun(instance, handle, reinterpret_cast<DVR_DrawCallback>(LocalDrawCallback), 0, 0, this,
                            DVR_SOURCE_LOCAL);
    Started();
    if (family == 2 && m_nIFrameCount > 1) m_sliderPos.SetRange(0, m_nIFrameCount);
    return 1;
}

int CDlgPbLocalVideo::OpenLocalFile(const CString& path) {
    m_strPath = path;
    // A path whose code page 936 form does not fit is refused, not cut.
    char gbk[vistrel::kLibraryPathBytes] = {};
    if (!vistrel::PathFits((LPCWSTR)path, 0, sizeof gbk) || vistrel::WideToGbk(path, gbk, sizeof gbk) <= 0) return 0;
    for (int family = 0; family < 4; ++family) {
        const int r = OpenFamily(family, gbk);
        if (r >= 0) return r;
    }
    return 0;
}

void CDlgPbLocalVideo::Started() {
    m_bTimerReady = true;
    SetTimer(kProgressTimer, 501, nullptr);
    m_nState = kPlaying;
    if (m_nFamily == 0 || m_nFamily == 3) m_sliderPos.SetRange(0, 100);
    m_sliderPos.SetPos(0);
    m_sliderPos.m_bAutoPosAllowed = TRUE;
    m_sliderPos.EnableWindow(TRUE);
    m_stcTitle.SetWindowText(m_strPath.Mid(m_strPath.ReverseFind(L'\\') + 1));
    if (m_page.SoundOn() && !m_bSoundOn) StartSound(m_page.Volume());
}

void CDlgPbLocalVideo::BecomeIdle(bool clearTimeText) {
    m_nState = kStopped;
    m_hPlay = -1;
    m_nFamily = -1;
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
    m_bMoved = 0;
    m_bDragging = false;
}

void CDlgPbLocalVideo::ClosePlay() {
    if (m_bSoundOn) m_page.SelectedWindow()->StopSound();
    m_bSoundOn = false;
    const int family = m_nFamily;
    if (family < 0) {
        BecomeIdle(true);
        return;
    }
    const pb::LocalFamilyRules& rules = pb::kLocalFamilyTable[family];
    LONG handle = m_hPlay;
    LONG code = rules.stop;
    if (rules.byPort) {
        DropRequest(m_nPort);
        handle = m_nPort;
    } else if (handle == -1) {
        handle = 0;
        code = DVR_LP_NONE;
    }
    DVR_LocalPlayControl(m_nInstance, handle, nullptr, nullptr, 0, code);
    DVR_CloseLocalPlay(m_nInstance, handle);
    if (family == 2 && m_hWnd) {
        // The close has ended the file's thread: an end notice still queued is this file's,
        // and must not close the next file opened here.
        MSG stale;
        while (::PeekMessageW(&stale, m_hWnd, WM_LOCAL_PLAY_NOTIFY, WM_LOCAL_PLAY_NOTIFY, PM_REMOVE)) {
        }
    }
    if (family == 1) {
        const DWORD mask = m_nChannelMask;
        for (int n = 0; n < PbLocalPage::kWindows; ++n) {
            CDlgPbLocalVideo& w = *m_page.Window(n);
            // The file took its sound, speed, single frame and zoom with it, whichever window had them.
            w.m_bSoundOn = false;
            w.m_nSpeedCode = DVR_SPEED_NORMAL;
            w.m_bStepping = false;
            w.m_bZoomed = false;
            if (mask >> n & 1) {
                w.BecomeIdle(false);
            } else {
                w.m_nState = kStopped;
                w.m_hPlay = -1;
                w.m_nFamily = -1;
                w.m_nInstance = 0;
                w.m_bTimerReady = false;
                w.EndDrag();
                if (w.m_hWnd) w.KillTimer(kProgressTimer);  // the opener's, when its channel is not in the file
            }
        }
        for (int n = 0; n < PbLocalPage::kWindows; ++n) m_page.Window(n)->m_nChannelMask = 0;
    } else {
        BecomeIdle(true);
        m_nSpeedCode = DVR_SPEED_NORMAL;
        m_bZoomed = false;
    }
    // A dump stops every window of the page, the selected one too, whichever window closed it.
    if (family == 1 || m_page.SelectedWindow() == this) m_page.DisablePlayingControls();
}

void CDlgPbLocalVideo::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kProgressTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (!m_bTimerReady || m_page.FullScreen()) return;
    m_bTimerReady = false;
    if (m_nFamily == 2) {
        const LONG current = DVR_GetPlayFileCurrentIFrameNo(m_nInstance, m_hPlay);
        if (ThumbFollowsPlayback(m_sliderPos)) m_sliderPos.SetPos(int(current));
        m_stcTime.SetWindowText(pb::KeyFramePercentText(current, m_nIFrameCount).c_str());
    } else if (m_nFamily == 0 || m_nFamily == 3) {
        const LONG played = DVR_GetPlayedTime(m_nInstance, m_nPort);
        if (ThumbFollowsPlayback(m_sliderPos)) m_sliderPos.SetPos(pb::SliderPercent(played, m_nTotalTime));
        m_stcTime.SetWindowText(pb::ProgressText(played, m_nTotalTime).c_str());
        if (pb::PositionAtEnd(DVR_GetPlayPos(m_nInstance, m_nPort, 0, 0))) {
            ClosePlay();
            return;
        }
    } else if (m_nFamily == 1) {
        const LONG now = DVR_GetPlayedTime(m_nInstance, m_hPlay);
        const float position = DVR_GetPlayPos(m_nInstance, m_hPlay, m_nStartTime, m_nEndTime);
        const std::wstring text = pb::ProgressText(now - m_nStartTime, m_nTotalTime);
        for (int n = 0; n < PbLocalPage::kWindows; ++n) {
            CDlgPbLocalVideo& w = *m_page.Window(n);
            if (!(m_nChannelMask >> n & 1) || !w.m_hWnd) continue;
            if (ThumbFollowsPlayback(w.m_sliderPos))
                w.m_sliderPos.SetPos(pb::SliderPercent(now - m_nStartTime, m_nTotalTime));
            w.m_stcTime.SetWindowText(text.c_str());
        }
        if (pb::PositionAtEnd(position)) {
            ClosePlay();
            return;
        }
    }
    m_bTimerReady = true;
}

LRESULT CDlgPbLocalVideo::OnSliderMoved(WPARAM, LPARAM lParam) {
    const int p = int(lParam);
    BOOL ok = TRUE;
    if (m_nFamily == 0 || m_nFamily == 3)
        ok = DVR_SetPlayedTime(m_nInstance, m_nPort, LONG(pb::SeekMilliseconds(m_nTotalTime, p)));
    else if (m_nFamily == 1)
        ok = DVR_SetPlayedTime(m_nInstance, m_hPlay, LONG(pb::SeekAbsolute(m_nStartTime, m_nEndTime, p)));
    else if (m_nFamily == 2)
        DVR_SetPlayFileCurrentIFrameNo(m_nInstance, m_hPlay, p);
    m_sliderPos.m_bAutoPosAllowed = TRUE;  // the seek is made: the thumb follows playback again
    if (!ok) m_page.ShowMessage(lang::kSeekingFailed);
    m_bTimerReady = true;
    return 0;
}

LRESULT CDlgPbLocalVideo::OnPlayNotify(WPARAM wParam, LPARAM) {
    if (wParam == kEndOfFile && m_nFamily == 2) ClosePlay();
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
        std::lock_guard<std::mutex> lock(Request().mu);
        path = Request().path;
    }
    if (path.IsEmpty()) return 0;
    Sleep(100);
    m_page.ShowInfo(1, FolderOf(path), path);
    return 0;
}

void CDlgPbLocalVideo::ShareDumpState(const CDlgPbLocalVideo& from) {
    m_nState = from.m_nState;
    m_nSpeedCode = from.m_nSpeedCode;
    m_bStepping = from.m_bStepping;
}

void CDlgPbLocalVideo::ShareWithDump() {
    if (m_nFamily != 1) return;
    for (int i = 0; i < PbLocalPage::kWindows; ++i) {
        CDlgPbLocalVideo& o = *m_page.Window(i);
        if (&o != this && o.m_nFamily == 1 && o.m_hPlay == m_hPlay) o.ShareDumpState(*this);
    }
}

bool CDlgPbLocalVideo::Play() {
    bool playing = LeaveSingleFrame();
    if (m_nState == kPaused && Resume()) playing = true;
    ReapplySpeed();
    ShareWithDump();
    return playing;
}

bool CDlgPbLocalVideo::SpeedAndVolume() const {
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    return rules && rules->speedAndVolume;
}

void CDlgPbLocalVideo::ReapplySpeed() {
    if (m_nSpeedCode != DVR_SPEED_NORMAL && SpeedAndVolume())
        DVR_SetPlayMode(m_nInstance, m_hPlay, m_nSpeedCode, DVR_SPEED_RESERVED);
}

void CDlgPbLocalVideo::SetVolume(int volume) {
    if (m_hPlay != -1 && m_bSoundOn && SpeedAndVolume())
        DVR_SetPlayVolume_s(m_nInstance, m_hPlay, volume, DVR_SOURCE_LOCAL, 0);
}

void CDlgPbLocalVideo::SetSpeed(int code) {
    if (!SpeedAndVolume()) return;
    DVR_SetPlayMode(m_nInstance, m_hPlay, code, DVR_SPEED_RESERVED);
    m_nSpeedCode = WORD(code);
}

void CDlgPbLocalVideo::ResetSpeed() {
    if (SpeedAndVolume()) DVR_SetPlayMode(m_nInstance, m_hPlay, DVR_SPEED_NORMAL, DVR_SPEED_RESERVED);
    m_nSpeedCode = DVR_SPEED_NORMAL;
}

bool CDlgPbLocalVideo::PlayOnAtNewSpeed() {
    if (m_nState != kPaused && !m_bStepping) return false;
    if (m_nState == kPaused) Resume();
    m_nState = kPlaying;
    return true;
}

LONG CDlgPbLocalVideo::FileHandle() const {
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    return rules && rules->byPort ? m_nPort : m_hPlay;
}

int CDlgPbLocalVideo::Pause() {
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    if (!rules) return 0;
    if (!DVR_LocalPlayControl(m_nInstance, FileHandle(), nullptr, nullptr, 0, rules->pause)) return 0;
    m_nState = kPaused;
    return 1;
}

int CDlgPbLocalVideo::Resume() {
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    if (!rules) return 0;
    const LONG handle = FileHandle();
    if (m_nFamily != 1) DVR_SetBackwardFlag(m_nInstance, handle, 0);
    DVR_LocalPlayControl(m_nInstance, handle, VideoWnd(), nullptr, 0, rules->resume);
    m_nState = kPlaying;
    return 1;
}

void CDlgPbLocalVideo::SingleFrame() {
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    if (!rules) return;
    DVR_LocalPlayControl(m_nInstance, FileHandle(), nullptr, nullptr, 0, rules->step);
    m_bStepping = true;
}

bool CDlgPbLocalVideo::LeaveSingleFrame() {
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    BOOL ok;
    if (!m_bStepping || m_nState == kStopped || !rules)
        ok = DVR_LocalPlayControl(m_nInstance, 0, nullptr, nullptr, 0, DVR_LP_NONE);
    else
        ok = DVR_LocalPlayControl(m_nInstance, FileHandle(), rules->leaveInWindow ? VideoWnd() : nullptr, nullptr, 0,
                                  rules->leaveFrame);
    if (ok) m_bStepping = false;
    return ok != 0;
}

void CDlgPbLocalVideo::Capture() {
    if (m_nState == kStopped) return;
    if (m_nFamily == 0 || m_nFamily == 3) {
        std::lock_guard<std::mutex> lock(Request().mu);
        Request().wanted = true;
        Request().window = m_hWnd;
        Request().port = m_nPort;
        return;
    }
    std::wstring path;
    if (!PicturePath(m_nFamily, m_nIndex + 1, &path)) {
        m_page.ShowMessage(lang::kCaptureFailedRemotePlayback);
        return;
    }
    char gbk[vistrel::kLibraryPathBytes] = {};
    vistrel::WideToGbk(path.c_str(), gbk, sizeof gbk);
    BOOL ok = FALSE;
    if (m_hPlay != -1) ok = DVR_PlayBackCaptureFile(m_nInstance, m_hPlay, m_nFamily == 1 ? m_nIndex : -1, gbk);
    if (m_nFamily == 2) ok = vistrel::IsRecordFileValid(path.c_str());
    const CString full(path.c_str());
    if (ok) m_page.ShowInfo(1, FolderOf(full), full);
    else if (!ok)
        m_page.ShowMessage(lang::kCaptureFailedRemotePlayback);
}

void CDlgPbLocalVideo::RestoreRegion() {
    LONG width = 0, height = 0;
    if (m_nFamily == 0) {
        DVR_SetDisplayRegion(m_nInstance, m_nPort, 0, 0, nullptr, VideoWnd(), DVR_REGION_SHOW, DVR_SOURCE_LIVE);
    } else if (m_nFamily == 1) {
        DVR_SetDisplayRegion(m_nInstance, m_hPlay, m_nIndex, 0, nullptr, VideoWnd(), DVR_REGION_HIDE, DVR_SOURCE_LIVE);
    } else if (m_nFamily == 2) {
        DVR_GetPictureSize(m_nInstance, m_hPlay, 0, &width, &height, DVR_SOURCE_LOCAL);
        RECT whole{0, 0, width, height};
        DVR_SetDisplayRegion(m_nInstance, m_hPlay, 0, 0, &whole, nullptr, DVR_REGION_HIDE, DVR_SOURCE_LOCAL);
    }
    m_bZoomed = false;
}

void CDlgPbLocalVideo::StartSound(int volume) {
    if (m_nState == kStopped || m_bSoundOn) return;
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    const pb::LocalSound sound = rules ? rules->sound : pb::LocalSound::None;
    if (sound == pb::LocalSound::Window) {
        DVR_StartPlayAudio(m_nInstance, m_hPlay, m_nIndex, DVR_SOURCE_LOCAL);
        DVR_SetPlayVolume_s(m_nInstance, m_hPlay, volume, DVR_SOURCE_LIVE, 0);
    } else if (sound == pb::LocalSound::File) {
        DVR_StartPlayAudio(m_nInstance, FileHandle(), 0, DVR_SOURCE_LOCAL);
        DVR_SetPlayVolume_s(m_nInstance, FileHandle(), volume, DVR_SOURCE_LOCAL, 0);
    }
    m_bSoundOn = true;
}

void CDlgPbLocalVideo::StopSound() {
    if (m_nState == kStopped || !m_bSoundOn) return;
    const pb::LocalFamilyRules* rules = pb::LocalFamilyOf(m_nFamily);
    if (!rules || rules->sound != pb::LocalSound::None)
        DVR_StopPlayAudio(m_nInstance, FileHandle(), 0, DVR_SOURCE_LOCAL);
    m_bSoundOn = false;
}

void CDlgPbLocalVideo::OpenFromDialog() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                       L"avi Files(*.avi)|*.avi|dat Files(*.dat)|*.dat|All Files (*.*)|*.*||", this);
    const CString title = GetLangString(lang::kOpen);
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.lpstrInitialDir = theApp.m_strVideoPath;
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    if (m_hPlay != -1 || m_nState != kStopped) ClosePlay();
    if (OpenLocalFile(path)) m_page.EnablePlayingControls();
}

void CDlgPbLocalVideo::OnDropFiles(HDROP drop) {
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 1) {
        m_page.ShowMessage(lang::kDropOnlyOneFile);
        DragFinish(drop);
        return;
    }
    if (m_hPlay != -1 || m_nState != kStopped) ClosePlay();
    wchar_t path[MAX_PATH] = {};
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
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
        m_ptStart[1] = m_ptCurrent[1] = point.y - video.top;
        m_szArea[0] = video.Width();
        m_szArea[1] = video.Height();
        if (m_bZoomed) RestoreRegion();
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CDlgPbLocalVideo::OnMouseMove(UINT nFlags, CPoint point) {
    const bool zoom = ZoomMode();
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

void CDlgPbLocalVideo::ApplyZoom(CPoint up) {
    CRect video;
    m_stcVideo.GetWindowRect(&video);
    ScreenToClient(&video);
    const pb::Point start{int(m_ptStart[0]), int(m_ptStart[1])}, end{up.x, up.y - video.top};
    if (start.x == end.x && start.y == end.y) return;
    // Family 0 by its port, 1 by the handle and this window's channel, 2 in mode 4; family 3 has no zoom.
    LONG handle = m_hPlay, channel = 0, mode = DVR_SOURCE_LIVE;
    if (m_nFamily == 0)
        handle = m_nPort;
    else if (m_nFamily == 1)
        channel = m_nIndex;
    else if (m_nFamily == 2)
        mode = DVR_SOURCE_LOCAL;
    else
        return;
    LONG width = 0, height = 0;
    pb::Region region{};
    if (!DVR_GetPictureSize(m_nInstance, handle, channel, &width, &height, mode) ||
        !pb::ZoomRegion(start, end, video.Width(), video.Height(), int(width), int(height), &region))
        return;
    RECT r{region.left, region.top, region.right, region.bottom};
    const BOOL ok =
        m_nFamily == 2
            ? DVR_SetDisplayRegion(m_nInstance, handle, 0, 0, &r, nullptr, DVR_REGION_HIDE, DVR_SOURCE_LOCAL)
            : DVR_SetDisplayRegion(m_nInstance, handle, channel, 0, &r, VideoWnd(), DVR_REGION_SHOW, DVR_SOURCE_LIVE);
    if (ok) m_bZoomed = true;
}

void CDlgPbLocalVideo::OnLButtonDblClk(UINT nFlags, CPoint point) {
    ToggleMaximize();
    CDialog::OnLButtonDblClk(nFlags, point);
}

void CDlgPbLocalVideo::OnRButtonUp(UINT nFlags, CPoint point) {
    m_page.SelectWindow(m_nIndex);
    pb::LocalMenuInput in;
    in.stopped = m_nState == kStopped;
    in.family = m_nFamily;
    in.zoomed = m_bZoomed;
    in.fullScreen = m_page.FullScreen();
    m_page.PageAndSplit(&in.page, &in.perPage);
    TrackPlaybackMenu(this, pb::LocalPlaybackMenu(in));
    CDialog::OnRButtonUp(nFlags, point);
}

BOOL CDlgPbLocalVideo::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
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
    CPaintDC dc(this);
    if (m_page.FullScreen()) return;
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
    const int edge = bm.bmWidth > 10 ? 5 : 0;
    ::BitBlt(dc.m_hDC, 0, 0, edge, kCaption, mem, 0, 0, SRCCOPY);
    ::StretchBlt(dc.m_hDC, edge, 0, rc.Width() - 2 * edge, kCaption, mem, edge, 0, bm.bmWidth - 2 * edge, bm.bmHeight,
                 SRCCOPY);
    ::BitBlt(dc.m_hDC, rc.Width() - edge, 0, edge, kCaption, mem, bm.bmWidth - edge, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}
