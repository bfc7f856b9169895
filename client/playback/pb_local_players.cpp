// The ways a local-playback window plays a file, one record of calls each: the file
// on the window's port, a dump over the page's windows, a file by key frames, and no
// file. The window asks its kind's record; none of them asks which kind it is.
#include "pb_local_players.h"

#include "client_messages.h"
#include "lang_ids.h"
#include "local_play_core.h"

namespace pb = vistrel::pbcore;
using vistrel::model::DeviceKind;
using vistrel::model::LocalPlayer;

// No file: the none row's record. Nothing is taken; the window goes idle.
struct CDlgPbLocalVideo::Player::NoFile {
    static constexpr bool kByPort = false, kPageWide = false, kEndNotice = false, kBackward = false;
    static bool Take(CDlgPbLocalVideo&, const DeviceKind&, const char*, LONG*, DWORD*) { return false; }
    static int Start(CDlgPbLocalVideo&) { return 0; }
    static bool Tick(CDlgPbLocalVideo&) { return true; }
    static BOOL Seek(CDlgPbLocalVideo&, int) { return TRUE; }
    static void Close(CDlgPbLocalVideo& w) { w.BecomeIdle(true); }
};

// The file on the window's port, which names it from then on; progress in milliseconds
// played, the end by the play position.
struct CDlgPbLocalVideo::Player::OnPort {
    static constexpr bool kByPort = true, kPageWide = false, kEndNotice = false, kBackward = true;
    static bool Take(CDlgPbLocalVideo& w, const DeviceKind& kind, const char* path, LONG* handle, DWORD* channels) {
        if (!DVR_OpenLocalPlay(kind.devType, w.m_nPort, path, nullptr, 0, handle, channels)) return false;
        *handle = w.m_nPort;
        return true;
    }
    static int Start(CDlgPbLocalVideo& w) {
        if (w.m_nTotalTime == 0) return w.RefuseOpen(lang::kFileEmptyNoKey, true);
        if (!w.HookFrames()) return w.RefuseOpen(lang::kFailedSetUpDisplay, false);
        if (!DVR_LocalPlayControl(w.m_nInstance, w.m_hPlay, w.VideoWnd(), nullptr, 0, w.m_pKind->local.play))
            return w.RefuseOpen(lang::kPlaybackCouldNotStart, false);
        w.Started(100);
        return 1;
    }
    static bool Tick(CDlgPbLocalVideo& w) {
        const LONG played = DVR_GetPlayedTime(w.m_nInstance, w.m_nPort);
        w.ShowProgress(pb::SliderPercent(played, w.m_nTotalTime), pb::ProgressText(played, w.m_nTotalTime));
        if (!pb::PositionAtEnd(DVR_GetPlayPos(w.m_nInstance, w.m_nPort, 0, 0))) return true;
        w.ClosePlay();
        return false;
    }
    static BOOL Seek(CDlgPbLocalVideo& w, int percent) {
        return DVR_SetPlayedTime(w.m_nInstance, w.m_nPort, LONG(pb::SeekMilliseconds(w.m_nTotalTime, percent)));
    }
    // A file of the window's own: closed, the window idle without its speed and zoom; the
    // tool bar goes off when the window is the selected one.
    static void Close(CDlgPbLocalVideo& w) {
        w.CloseFile();
        w.BecomeIdle(true);
        w.m_nSpeedCode = DVR_SPEED_NORMAL;
        w.m_bZoomed = false;
        if (w.m_page.SelectedWindow() == &w) w.m_page.DisablePlayingControls();
    }
};

// A dump: the library plays each channel of the file in its window of the page, which
// the page joins to the file; the opener runs the progress in the file's own time.
struct CDlgPbLocalVideo::Player::Dump {
    static constexpr bool kByPort = false, kPageWide = true, kEndNotice = false, kBackward = false;
    static bool Take(CDlgPbLocalVideo& w, const DeviceKind& kind, const char* path, LONG* handle, DWORD* channels) {
        HWND areas[PbLocalPage::kWindows] = {};
        for (int i = 0; i < PbLocalPage::kWindows; ++i)
            if (CDlgPbLocalVideo* o = w.m_page.Window(i)) areas[i] = o->VideoWnd();
        if (!DVR_OpenLocalPlay(kind.devType, 0, path, areas, PbLocalPage::kWindows, handle, channels)) return false;
        w.m_page.CloseAll();  // every window of the page plays this file
        return true;
    }
    static int Start(CDlgPbLocalVideo& w) {
        if (w.m_nTotalTime == 0) return w.RefuseOpen(lang::kFileEmptyNoKey, true);
        if (!w.HookFrames()) return w.RefuseOpen(lang::kFailedSetUpDisplay, false);
        DVR_SetLocalPlayChannel(w.m_nInstance, w.m_hPlay, w.m_nChannelMask);
        DVR_LocalPlayControl(w.m_nInstance, w.m_hPlay, nullptr, nullptr, 0, w.m_pKind->local.play);
        const LocalDump dump{
            w.m_pKind,      w.m_nInstance, w.m_hPlay,      w.m_nChannelMask,
            w.m_nStartTime, w.m_nEndTime,  w.m_nTotalTime, w.m_strPath.Mid(w.m_strPath.ReverseFind(L'\\') + 1)};
        w.m_page.OpenDump(dump);
        w.m_nState = kPlaying;
        w.m_bTimerReady = true;
        w.SetTimer(kProgressTimer, 501, nullptr);
        if (w.m_page.SoundOn() && !w.m_bSoundOn) w.StartSound(w.m_page.Volume());
        return 1;
    }
    static bool Tick(CDlgPbLocalVideo& w) {
        const LONG now = DVR_GetPlayedTime(w.m_nInstance, w.m_hPlay);
        const float position = DVR_GetPlayPos(w.m_nInstance, w.m_hPlay, w.m_nStartTime, w.m_nEndTime);
        const LONG played = now - w.m_nStartTime;
        w.m_page.ShowDumpProgress(w.m_nChannelMask, pb::SliderPercent(played, w.m_nTotalTime),
                                  pb::ProgressText(played, w.m_nTotalTime));
        if (!pb::PositionAtEnd(position)) return true;
        w.ClosePlay();
        return false;
    }
    static BOOL Seek(CDlgPbLocalVideo& w, int percent) {
        return DVR_SetPlayedTime(w.m_nInstance, w.m_hPlay,
                                 LONG(pb::SeekAbsolute(w.m_nStartTime, w.m_nEndTime, percent)));
    }
    // Whichever window of the dump closes it, every window of the page stops, the selected one too.
    static void Close(CDlgPbLocalVideo& w) {
        w.CloseFile();
        w.m_page.CloseDump(w.m_nChannelMask);
        w.m_page.DisablePlayingControls();
    }
};

// A file by the library's handle: progress in key frames, its end by a notice to the
// window, the zoom drag drawn by the library's draw hook.
struct CDlgPbLocalVideo::Player::KeyFrames {
    static constexpr bool kByPort = false, kPageWide = false, kEndNotice = true, kBackward = true;
    static bool Take(CDlgPbLocalVideo&, const DeviceKind& kind, const char* path, LONG* handle, DWORD* channels) {
        return DVR_OpenLocalPlay(kind.devType, 0, path, nullptr, 0, handle, channels) != 0;
    }
    static int Start(CDlgPbLocalVideo& w) {
        w.m_nIFrameCount = DVR_GetPlayFileIFrameCount(w.m_nInstance, w.m_hPlay);
        if (w.m_nIFrameCount <= 0) return w.RefuseOpen(lang::kFileEmptyNoKey, false);
        if (!w.HookFrames()) return w.RefuseOpen(lang::kFailedSetUpDisplay, false);
        if (!DVR_LocalPlayControl(w.m_nInstance, w.m_hPlay, w.VideoWnd(), w.m_hWnd, WM_LOCAL_PLAY_NOTIFY,
                                  w.m_pKind->local.play))
            return w.RefuseOpen(lang::kPlaybackCouldNotStart, false);
        DVR_RigisterDrawFun(w.m_nInstance, w.m_hPlay, reinterpret_cast<DVR_DrawCallback>(LocalDrawCallback), 0, 0, &w,
                            DVR_SOURCE_LOCAL);
        w.Started(w.m_nIFrameCount > 1 ? int(w.m_nIFrameCount) : 0);
        return 1;
    }
    static bool Tick(CDlgPbLocalVideo& w) {
        const LONG current = DVR_GetPlayFileCurrentIFrameNo(w.m_nInstance, w.m_hPlay);
        w.ShowProgress(int(current), pb::KeyFramePercentText(current, w.m_nIFrameCount));
        return true;
    }
    // The key-frame seek's answer is not judged.
    static BOOL Seek(CDlgPbLocalVideo& w, int percent) {
        DVR_SetPlayFileCurrentIFrameNo(w.m_nInstance, w.m_hPlay, percent);
        return TRUE;
    }
    static void Close(CDlgPbLocalVideo& w) { OnPort::Close(w); }
};

template <class Way>
constexpr CDlgPbLocalVideo::Player CDlgPbLocalVideo::Player::Of() {
    return {&Way::Take,   &Way::Start,    &Way::Tick,      &Way::Seek,    &Way::Close,
            Way::kByPort, Way::kPageWide, Way::kEndNotice, Way::kBackward};
}

const CDlgPbLocalVideo::Player& CDlgPbLocalVideo::PlayerOf(LocalPlayer player) {
    static constexpr Player kNoFile = Player::Of<Player::NoFile>(), kOnPort = Player::Of<Player::OnPort>(),
                            kDump = Player::Of<Player::Dump>(), kKeyFrames = Player::Of<Player::KeyFrames>();
    switch (player) {
    case LocalPlayer::Port: return kOnPort;
    case LocalPlayer::Dump: return kDump;
    case LocalPlayer::KeyFrames: return kKeyFrames;
    case LocalPlayer::None: break;
    }
    return kNoFile;
}

// ---- the window's part in a dump (the page's calls) ----

void CDlgPbLocalVideo::JoinDump(const LocalDump& dump, bool shown) {
    m_nState = kPlaying;
    m_hPlay = dump.handle;
    m_pKind = dump.kind;
    m_nInstance = dump.instance;
    m_nChannelMask = dump.channels;
    if (!shown || !m_hWnd) return;
    m_sliderPos.SetRange(0, 100);
    m_sliderPos.SetPos(0);
    m_sliderPos.m_bAutoPosAllowed = TRUE;
    m_sliderPos.EnableWindow(TRUE);
    m_nStartTime = dump.start;
    m_nEndTime = dump.end;
    m_nTotalTime = dump.total;
    CString title;
    title.Format(L"%s - ch%02d", (LPCWSTR)dump.name, m_nIndex + 1);
    m_stcTitle.SetWindowText(title);
}

void CDlgPbLocalVideo::LeaveDump(bool shown) {
    // The file took its sound, speed, single frame and zoom with it, whichever window had them.
    m_bSoundOn = false;
    m_nSpeedCode = DVR_SPEED_NORMAL;
    m_bStepping = false;
    m_bZoomed = false;
    if (shown) {
        BecomeIdle(false);
    } else {
        m_nState = kStopped;
        m_hPlay = -1;
        m_pKind = &vistrel::model::KindOf(-1);
        m_nInstance = 0;
        m_bTimerReady = false;
        EndDrag();
        if (m_hWnd) KillTimer(kProgressTimer);  // the opener's, when its channel is not in the file
    }
    m_nChannelMask = 0;
}

bool CDlgPbLocalVideo::SharesDumpWith(const CDlgPbLocalVideo& other) const {
    return &other != this && Calls().pageWide && other.Calls().pageWide && m_hPlay == other.m_hPlay;
}

void CDlgPbLocalVideo::TakeDumpState(const CDlgPbLocalVideo& from) {
    m_nState = from.m_nState;
    m_nSpeedCode = from.m_nSpeedCode;
    m_bStepping = from.m_bStepping;
}
