/*
 * Runs one window of the remote playback page: it starts, pauses, steps, seeks and stops a
 * recording through the DVR library, shows its clock and paints its frame. The device kind's
 * PlayStart rule decides the path: Window and Notified open one channel, while Files and Answered
 * share one handle among the page's windows of a device. An Answered start or stop holds the
 * device's open event until its WM_PLAYBACK message comes back, or until the call is refused.
 * MarkPlaying and MarkStopped keep the state, the handle (-1 for none) and the channel's copy of
 * it in step.
 */
#include "pb_remote_video.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "client_seams.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "open_event.h"
#include "record_time_bar.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;
using vistrel::model::PlayStart;

// The device must not be null here, whereas SetOpenEvent accepts null because an answer may look
// up a device that is already gone.
bool TryTakeOpenEvent(_SERVER_INFO__* device) { return TakeOpenEvent(&device->OpenEvent); }

void SetOpenEvent(_SERVER_INFO__* device) {
    if (device) GiveOpenEvent(&device->OpenEvent);
}

namespace {

// Per device: the handle whose stop (the operator's, or the release of a playback
// that ended by itself) the library is still to answer. The library may send an
// end for that handle twice: its own end, crossing the stop, and the stop's answer.
// The first one frees the device; a later one is nothing to do.
std::map<LONG, LONG>& AwaitedStops() {
    static std::map<LONG, LONG> awaited;
    return awaited;
}

// One handle is kept per device, so a later stop replaces an earlier one. The key is DevID rather
// than the pointer, so the entry does not depend on the device object.
void AwaitStop(const _SERVER_INFO__* d, LONG handle) { AwaitedStops()[d->DevID] = handle; }

// Succeeds once per awaited stop. With device 7 waiting on handle 3, the first end for 3 erases
// the entry and returns true, and a second end for 3, or an end for handle 4, returns false and
// changes nothing.
bool TakeAwaitedStop(const _SERVER_INFO__* d, LONG handle) {
    if (!d) return false;
    auto it = AwaitedStops().find(d->DevID);
    if (it == AwaitedStops().end() || it->second != handle) return false;
    AwaitedStops().erase(it);
    return true;
}

// The kinds hold the library's codes.
constexpr bool Codes(int type, LONG start, LONG pause, LONG resume, LONG frame, LONG leaveFrame, LONG stop) {
    const vistrel::model::PlayRules& c = vistrel::model::KindOf(type).play;
    return c.startCode == start && c.pause == pause && c.resume == resume && c.frame == frame &&
           c.leaveFrame == leaveFrame && c.stop == stop;
}
// These asserts stop the build when the kinds' table and the library's constants drift apart. Some
// kinds use one code for several steps: type 1 resumes and leaves frame stepping with its start
// code.
static_assert(Codes(0, DVR_PB_START, DVR_PB_PAUSE, DVR_PB_RESUME, DVR_PB_STEP, DVR_PB_NORMAL, -1), "DevType 0");
static_assert(Codes(1, DVR_PB1_START, DVR_PB1_PAUSE, DVR_PB1_START, DVR_PB1_STEP, DVR_PB1_START, DVR_PB1_STOP),
              "DevType 1");
static_assert(Codes(2, -1, DVR_PB2_PAUSE, DVR_PB2_RESUME, DVR_PB2_STEP, DVR_PB2_RESUME, -1), "DevType 2");
static_assert(Codes(3, DVR_PB_START, DVR_PB_PAUSE, DVR_PB_RESUME, DVR_PB_STEP, DVR_PB_NORMAL, DVR_PB_STOPPING),
              "DevType 3");

// "PreViewTitle.bmp", loaded by the first paint and kept for the program's life.
struct TitlePicture {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    int width = 0, height = 0;
    // Set before the load is tried, so a missing picture costs one attempt and not one at every
    // paint.
    bool tried = false;
};
TitlePicture& Title() {
    static TitlePicture t;
    if (!t.tried) {
        t.tried = true;
        t.bitmap = HBITMAP(::LoadImageW(nullptr, theApp.m_strSkinDir + L"PreViewTitle.bmp", IMAGE_BITMAP, 0, 0,
                                        LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        if (t.bitmap) {
            BITMAP bm{};
            ::GetObjectW(t.bitmap, sizeof bm, &bm);
            t.width = bm.bmWidth;
            t.height = bm.bmHeight;
            // The bitmap stays selected in this memory context, so each paint can stretch from it
            // without selecting it again.
            t.dc = ::CreateCompatibleDC(nullptr);
            ::SelectObject(t.dc, t.bitmap);
        }
    }
    return t;
}

void ShowBox(int langIndex, bool withCaption) {
    ClientDialogs().showMessageBox(GetLangString(langIndex), withCaption ? GetLangString(lang::kVistrel) : CString(),
                                   0);
}

}  // namespace

void CDlgPbRemoteVideo::ShowError(int langIndex, bool withCaption) { ShowBox(langIndex, withCaption); }

BEGIN_MESSAGE_MAP(CDlgPbRemoteVideo, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_WM_RBUTTONDOWN()
    ON_MESSAGE(WM_TIMEBAR_CLICK, &CDlgPbRemoteVideo::OnTimeBarClick)
    ON_MESSAGE(WM_PLAYBACK_STARTED, &CDlgPbRemoteVideo::OnPlaybackStarted)
    ON_MESSAGE(WM_PLAYBACK_FAILED, &CDlgPbRemoteVideo::OnPlaybackFailed)
END_MESSAGE_MAP()

CDlgPbRemoteVideo::~CDlgPbRemoteVideo() {
    ChannelRecordings().Drop(this);
    ClearRecordFiles();
}

void CDlgPbRemoteVideo::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PB_TITLE, m_stcTitle);
    DDX_Control(pDX, IDC_PB_TIME, m_stcTime);
    DDX_Control(pDX, IDC_PB_BIT_RATE, m_stcBitRate);
    DDX_Control(pDX, IDC_PB_VIDEO, m_stcVideo);
}

// Runs before a message is dispatched. Returning TRUE ends its handling, so the picture control
// never sees the mouse messages passed on here.
BOOL CDlgPbRemoteVideo::PreTranslateMessage(MSG* pMsg) {
    // The picture's mouse messages are the window's.
    if (pMsg->hwnd == m_stcVideo.m_hWnd && pMsg->message >= WM_LBUTTONDOWN && pMsg->message <= WM_RBUTTONDOWN) {
        // The GET_X_LPARAM pair keeps the sign, which matters because positions can be negative
        // while the mouse is captured.
        CPoint p(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
        // Shifts the point from the picture's coordinates to this window's. With the picture
        // placed at (1, 14) by OnSize, its point (10, 20) becomes (11, 34).
        m_stcVideo.MapWindowPoints(this, &p, 1);
        SendMessage(pMsg->message, pMsg->wParam, MAKELPARAM(p.x, p.y));
        return TRUE;
    }
    // WM_MOUSEMOVE lies just below WM_LBUTTONDOWN in the message numbers, so the range test above
    // does not include it.
    if (pMsg->hwnd == m_stcVideo.m_hWnd && pMsg->message == WM_MOUSEMOVE) {
        CPoint p(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
        m_stcVideo.MapWindowPoints(this, &p, 1);
        SendMessage(WM_MOUSEMOVE, pMsg->wParam, MAKELPARAM(p.x, p.y));
        return TRUE;
    }
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPbRemoteVideo::OnInitDialog() {
    CDialog::OnInitDialog();
    m_stcTitle.m_crTextColor = m_stcTime.m_crTextColor = m_stcBitRate.m_crTextColor = RGB(255, 255, 255);
    SetIdleTitle();
    m_stcTime.SetWindowText(L"00:00:00");
    m_stcBitRate.SetWindowText(L"");
    return TRUE;
}

void CDlgPbRemoteVideo::OnDestroy() {
    // This has to come while the window handle still exists, since StopOsdTimer kills the timer
    // only with a valid m_hWnd.
    StopOsdTimer();
    CDialog::OnDestroy();
}

// The number shown counts from one, so window 0 reads "01". The handle test allows a call before
// the control exists.
void CDlgPbRemoteVideo::SetIdleTitle() {
    CString t;
    t.Format(L"%s %02d", GetLangString(lang::kWindowRemotePlaybackIdle).GetString(), m_nIndex + 1);
    if (m_stcTitle.m_hWnd) m_stcTitle.SetWindowText(t);
}

// Without both a device and a channel the old title stays. SetIdleTitle is what puts the idle text
// back.
void CDlgPbRemoteVideo::UpdateTitle() {
    if (!m_pDevice || !m_pChannel || !m_stcTitle.m_hWnd) return;
    CString t;
    t.Format(L"%s-%s", m_pDevice->ServerName, m_pChannel->ChName);
    m_stcTitle.SetWindowText(t);
}

// The list owns a heap copy of the entry until ClearRecordFiles deletes it. The caller's entry is
// not kept.
void CDlgPbRemoteVideo::AddRecordFile(const RecordFileEntry& entry) { m_arrRecords.Add(new RecordFileEntry(entry)); }

void CDlgPbRemoteVideo::ClearRecordFiles() {
    for (INT_PTR i = 0; i < m_arrRecords.GetSize(); ++i) delete m_arrRecords[i];
    m_arrRecords.RemoveAll();
}

// The day is copied here and then used by Rules, StartPlay and the seek, so a later change of the
// page's search day has no effect on this window until the next call.
void CDlgPbRemoteVideo::SetPlayDay() { m_dtPlayDay = m_page.SearchDay(); }

// The window's index is also its row in the time bar. A missing bar or row counts as no segments,
// and StartPlay then refuses to start. The size is read under the lock that ShowEmptyRow holds
// while it clears the row.
int CDlgPbRemoteVideo::RowSegments() const {
    CVideoRecordTimeCtrl* bar = m_page.TimeBar();
    if (!bar || !bar->m_pRows || m_nIndex < 0 || m_nIndex >= bar->m_nRowCount) return 0;
    CSingleLock lock(&bar->m_csRows, TRUE);
    return int(bar->m_pRows[m_nIndex].m_pSegments->GetSize());
}

// Gathers what the time conversions in pb need: the chosen day, the calendar setting and whether
// the device is one of mode 2. Without a device, utcDevice is false.
pb::DateRules CDlgPbRemoteVideo::Rules() const {
    pb::DateRules r;
    r.chosen = m_dtPlayDay;
    r.persia = vistrel::GetHelperEnvironment().Persia();
    r.utcDevice = m_pDevice && m_pDevice->NewDevInfo.deviceMode == 2;
    return r;
}

// Only an explicit refusal gives false. A window without a device, a kind that has no account
// rights, or a device without a Rights object passes before the channel is looked at; otherwise
// m_pChannel must be set.
bool CDlgPbRemoteVideo::Granted(CDlgPbRemoteVideo* w, bool log) {
    _SERVER_INFO__* d = w->m_pDevice;
    if (!d || !KindOf(d->DevType).accountRights || !d->Rights ||
        d->Rights->CheckRight(kRightPlayback, w->m_pChannel->ChNo))
        return true;
    if (log) AddEventLog(LOG_OPERATION, d, w->m_pChannel, GetLangString(lang::kNoPermission));
    return false;
}

// Both the device and the channel must be set. The channel number has to be below the kind's reach
// and also have a bit in the mask, or it could not be named to the library.
bool CDlgPbRemoteVideo::Reached(const CDlgPbRemoteVideo* w) {
    const int ch = w->m_pChannel->ChNo;
    return ch < KindOf(w->m_pDevice->DevType).play.channelReach && pb::ChannelBit(ch);
}

// Visits the windows in page order, this one included. The callback can count on a device and a
// channel in each window it gets, which Reached and Granted need.
template <class F>
void CDlgPbRemoteVideo::ForDeviceWindows(F f) {
    for (int i = 0; i < PbRemotePage::kWindows; ++i) {
        CDlgPbRemoteVideo* w = m_page.Window(i);
        if (w && w->m_pChannel && w->m_pDevice && w->m_pDevice == m_pDevice) f(w);
    }
}

// Returns the channel mask and fills refs, and the list if there is one, in ascending channel
// order. Windows showing channels 5, 1 and 3 come out as the second, the third and then the first.
// Entries past the last taken window keep what the caller put there, so callers pass zeroed
// arrays.
DWORD CDlgPbRemoteVideo::CollectDeviceWindows(PlaybackWindowList* list, CDlgPbRemoteVideo* refs[16]) {
    DWORD mask = 0;
    std::vector<CDlgPbRemoteVideo*> taken;
    ForDeviceWindows([&](CDlgPbRemoteVideo* w) {
        // A channel the library cannot name plays nowhere rather than as another.
        if (!Reached(w) || !Granted(w, true)) return;
        mask |= pb::ChannelBit(w->m_pChannel->ChNo);
        taken.push_back(w);
        m_page.SelectWindow(w->m_nIndex);
    });
    // The library shows the k-th channel of the mask in the k-th window.
    std::stable_sort(taken.begin(), taken.end(), [](const CDlgPbRemoteVideo* a, const CDlgPbRemoteVideo* b) {
        return a->m_pChannel->ChNo < b->m_pChannel->ChNo;
    });
    for (size_t k = 0; k < taken.size(); ++k) {
        if (list) list->windows[k] = taken[k]->VideoWnd();
        refs[k] = taken[k];
    }
    return mask;
}

// With seek false the row's seek setting is left as it is, which suits the timer's updates. A
// start passes true to enable seeking.
void CDlgPbRemoteVideo::SetRowPlay(int hour, int minute, int second, bool seek) {
    if (CVideoRecordTimeCtrl* bar = m_page.TimeBar()) {
        bar->SetPlayPosition(m_nIndex, hour, minute, second);
        if (seek) bar->EnableSeek(m_nIndex, TRUE);
    }
}

void CDlgPbRemoteVideo::SetRowSeek(BOOL enable) {
    if (CVideoRecordTimeCtrl* bar = m_page.TimeBar()) bar->EnableSeek(m_nIndex, enable);
}

// The interval is read once, on the first call, and kept for all windows. A timer that already
// runs is not set again, so repeated starts are harmless to its rhythm.
void CDlgPbRemoteVideo::StartOsdTimer() {
    static const UINT interval = UINT(TestSetting(L"PLAYBACK_OSD_MS", 50, 1000, 1000));
    if (m_hWnd && !m_nOsdTimer) m_nOsdTimer = SetTimer(kOsdTimer, interval, nullptr);
}

void CDlgPbRemoteVideo::StopOsdTimer() {
    if (m_nOsdTimer && m_hWnd) KillTimer(m_nOsdTimer);
    // Cleared even when the window is gone, because StartOsdTimer takes a nonzero id as a running
    // timer.
    m_nOsdTimer = 0;
}

void CDlgPbRemoteVideo::ShowStoppedLook() {
    if (m_stcVideo.m_hWnd) m_stcVideo.Invalidate();
    if (m_stcTime.m_hWnd) m_stcTime.SetWindowText(L"00:00:00");
}

// Resets only this side and sends no stop to the library, so a caller that still needs the handle
// must copy or use it first. It leaves m_bSoundOn alone, and StopSound does nothing in a stopped
// window, so the sound has to be stopped before this call.
void CDlgPbRemoteVideo::MarkStopped() {
    m_nState = kStopped;
    if (m_pChannel) {
        m_pChannel->PlaybackIndex = -1;
        m_pChannel->PlaybackHandle = -1;
    }
    m_hPlayback = -1;
    m_bSingleFrame = 0;
    m_bRegionZoomed = 0;
    // A drag over the picture ends with its playback: the next one shows no band.
    if (m_hWnd && GetCapture() == this) ::ReleaseCapture();
    // When the capture was held here, ReleaseCapture has already sent WM_CAPTURECHANGED, and its
    // handler ran while these flags still had the drag's values.
    m_bButtonDown = 0;
    m_bMoved = 0;
    ShowStoppedLook();
    SetRowSeek(FALSE);
}

// The channel must be set. The index is stored in a signed char, where -1 stands for no playback,
// so it has to stay between 0 and 127.
void CDlgPbRemoteVideo::MarkPlaying(LONG handle, int index, int hour, int minute, int second) {
    m_nState = kPlaying;
    m_hPlayback = handle;
    m_pChannel->PlaybackIndex = static_cast<signed char>(index);
    m_pChannel->PlaybackHandle = handle;
    SetRowPlay(hour, minute, second, true);
}

void CDlgPbRemoteVideo::ShowPlayingSetWhenSelected(LONG handle) {
    // A start from the time bar may be of another window than the selected one.
    const CDlgPbRemoteVideo* selected = m_page.Window(m_page.SelectedIndex());
    // Handles are compared rather than windows, so a selected window that shares this playback
    // with the starting one also gets the buttons.
    if (selected && selected->m_hPlayback == handle) m_page.ShowButtonSet(pb::ButtonSet::Playing);
}

// The callers mark windows as playing first, because StartSound ignores a window that is still
// stopped.
void CDlgPbRemoteVideo::AnnounceStarted(_SERVER_INFO__* d) {
    m_page.ShowButtonSet(pb::ButtonSet::Playing);
    AddEventLog(LOG_OPERATION, d, m_pChannel, GetLangString(lang::kRemotePlaybackStarted));
    if (m_page.SoundOn() && !m_bSoundOn) m_page.StartWindowSound(this);
}

void CDlgPbRemoteVideo::StopClipIfRecording() {
    if (m_pChannel && m_pChannel->RemoteClipping) StopClip();
}

// Returns 0 when the start is refused or fails. For Window, Files and Notified a 1 means that the
// playback runs, but for Answered it only means that the request went out: m_hPlayback stays -1
// until OnPlaybackStarted brings the handle.
int CDlgPbRemoteVideo::StartPlay(int fileIndex, int hour, int minute, int second) {
    _SERVER_INFO__* d = m_pDevice;
    if (!d || !m_pChannel || RowSegments() == 0) return 0;
    // Kept for OnPlaybackStarted, which marks the windows with this time when the answer arrives.
    m_tPlayTime[0] = hour;
    m_tPlayTime[1] = minute;
    m_tPlayTime[2] = second;
    const vistrel::model::PlayRules& play = KindOf(d->DevType).play;
    const pb::DateRules rules = Rules();
    PlaybackCond cond;
    PlaybackWindowList list{};
    CDlgPbRemoteVideo* refs[16] = {};
    // Builds the library's condition from the play day, the time and one field. The field holds a
    // channel number where one channel is opened and a channel mask where the whole device is.
    auto fill = [&](int32_t field) {
        const auto bytes = pb::PlaybackCondBytes(rules, field, m_dtPlayDay, hour, minute, second);
        static_assert(sizeof cond == bytes.size(), "PlaybackCond size");
        std::memcpy(&cond, bytes.data(), sizeof cond);
    };
    switch (play.start) {
    case PlayStart::Window: {
        // The library is given the channel number plus one, so ChNo 0 goes out as 1.
        fill(m_pChannel->ChNo + 1);
        list.windows[0] = VideoWnd();
        const LONG handle = DVR_PlayBackByTime_V40(d->Instance, d->LoginID, &list, &cond, 0, 0);
        if (play.StartFailed(handle)) {
            ShowBox(lang::kPlaybackFailed, false);
            return 0;
        }
        MarkPlaying(handle, m_nIndex, hour, minute, second);
        DVR_PlayBackControl(d->Instance, handle, play.startCode, 0);
        StartOsdTimer();
        ShowPlayingSetWhenSelected(handle);
        return 1;
    }
    case PlayStart::Files: {
        // No list is passed because this kind gets the windows by their place on the page, filled
        // in below, and not in channel order.
        const DWORD mask = CollectDeviceWindows(nullptr, refs);
        // This also ends a run of files: after the last one OnTimer asks for an index equal to the
        // list's size, gets 0 here and the playback stays stopped.
        if (fileIndex < 0 || fileIndex >= m_arrRecords.GetSize()) return 0;
        // OnTimer counts on from this index when the file ends.
        m_nFileIndex = fileIndex;
        fill(int32_t(mask));
        for (int i = 0; i < PbRemotePage::kWindows; ++i)
            if (CDlgPbRemoteVideo* w = m_page.Window(i)) list.windows[i] = w->VideoWnd();
        // Exactly 64 bytes are copied whatever the length of the name, so fileName must hold at
        // least that many.
        char name[64];
        std::memcpy(name, m_arrRecords[fileIndex]->fileName, sizeof name);
        const LONG handle = DVR_PlayBackByTime_V40(d->Instance, d->LoginID, &list, &cond, LONG_PTR(name), 0);
        if (play.StartFailed(handle)) {
            ShowBox(lang::kPlaybackFailed, false);
            return 0;
        }
        DVR_SetRemotePlayChannel(d->Instance, handle, mask);
        DVR_PlayBackControl(d->Instance, handle, play.startCode, 0);
        ForDeviceWindows([&](CDlgPbRemoteVideo* w) { w->MarkPlaying(handle, m_nIndex, hour, minute, second); });
        // Only the window that started the playback runs the timer, so a finished file is followed
        // by one start of the next and not by one from each window.
        StartOsdTimer();
        ShowPlayingSetWhenSelected(handle);
        return 1;
    }
    case PlayStart::Answered: {
        // A start or stop of this device that is still waiting for its answer holds the event, and
        // then this start is dropped. On success the event stays taken until OnPlaybackStarted
        // gives it back.
        if (!TryTakeOpenEvent(d)) return 0;
        const DWORD mask = CollectDeviceWindows(&list, refs);
        fill(int32_t(mask));
        // The id is kept rather than the pointer, so the answer's handler can find out that the
        // device has been removed in the meantime.
        m_nPendingDevId = d->DevID;
        // Refused at once (no link): no answer follows.
        if (play.StartFailed(DVR_PlayBackByTime_V40(d->Instance, d->LoginID, &list, &cond, LONG_PTR(m_hWnd),
                                                    d->NewDevInfo.deviceMode == 1 ? 1 : 0))) {
            SetOpenEvent(d);
            ShowBox(lang::kPlaybackFailed, false);
            return 0;
        }
        // While this is set, PlaybackEnded notes the loss in m_bStartEnded, since there is no
        // handle yet to mark as stopped.
        m_bStartPending = true;
        m_bStartEnded = false;
        return 1;
    }
    case PlayStart::Notified: {
        fill(m_pChannel->ChNo + 1);
        list.windows[0] = VideoWnd();
        const LONG handle = DVR_PlayBackByTime_V40(d->Instance, d->LoginID, &list, &cond, LONG_PTR(m_hWnd), 0);
        // Without a handle there is nothing to start or stop.
        if (play.StartFailed(handle)) {
            ShowBox(lang::kPlaybackFailed, false);
            m_nState = kStopped;
            return 0;
        }
        DVR_PlayBackControl(d->Instance, handle, play.startCode, 0);
        MarkPlaying(handle, m_nIndex, hour, minute, second);
        StartOsdTimer();
        AnnounceStarted(d);
        return 1;
    }
    case PlayStart::None: break;
    }
    return 1;
}

LRESULT CDlgPbRemoteVideo::OnPlaybackStarted(WPARAM wParam, LPARAM) {
    // The device of the start this answers, looked up again: the search may have
    // emptied the windows, or the device may be gone, since the start.
    _SERVER_INFO__* d = m_nPendingDevId ? FindServerInfo(m_nPendingDevId) : nullptr;
    // Given back ahead of the early returns below, so a failed, ended or orphaned start does not
    // leave the device taken. A null device is accepted.
    SetOpenEvent(d);
    m_bStartPending = false;
    // A playback of a connection that ended since: nothing to show, nothing to ask of it.
    if (m_bStartEnded) {
        m_bStartEnded = false;
        return 0;
    }
    const LONG handle = LONG(wParam);
    // In this message a handle of 0 reports failure, unlike the -1 that means no playback in
    // m_hPlayback.
    if (handle == 0) {
        AddEventLog(LOG_OPERATION, d, m_pChannel, GetLangString(lang::kRemotePlaybackFailed));
        ShowBox(lang::kPlaybackFailed, true);
        return 0;
    }
    if (!d || m_pDevice != d || !m_pChannel) {
        // Nothing shows this playback any more.
        if (d) {
            // The answer to this stop comes to OnPlaybackFailed, which finds the device by this id
            // because the window may no longer have one.
            m_nPendingDevId = d->DevID;
            AwaitStop(d, handle);  // its answer is logged as the stop
            DVR_StopPlayBack(d->Instance, handle, m_hWnd);
        }
        return 0;
    }
    PlaybackWindowList list{};
    CDlgPbRemoteVideo* refs[16] = {};
    // Collected anew because the windows may have changed since the request. The mask and refs
    // belong together: refs[k] is the window of the k-th channel in the mask.
    const DWORD mask = CollectDeviceWindows(&list, refs);
    DVR_RigisterDrawFun(d->Instance, handle, reinterpret_cast<DVR_DrawCallback>(&DrawPlaybackOverlay), LONG(mask), 0,
                        refs, DVR_SOURCE_PLAYBACK);
    bool hidden = false;
    ForDeviceWindows([&](CDlgPbRemoteVideo* w) {
        // The same two tests as in CollectDeviceWindows, so the windows marked as playing are
        // those the mask was made from.
        if (!Reached(w) || !Granted(w, true)) return;
        w->MarkPlaying(handle, w->m_nIndex, m_tPlayTime[0], m_tPlayTime[1], m_tPlayTime[2]);
        w->StartOsdTimer();
        // The page was left while the start was on its way: it waits paused, without sound.
        if (m_page.HoldWhileHidden(w)) hidden = true;
    });
    // A hidden page gets the log entry alone, without the button change and the sound that
    // AnnounceStarted brings.
    if (hidden)
        AddEventLog(LOG_OPERATION, d, m_pChannel, GetLangString(lang::kRemotePlaybackStarted));
    else
        AnnounceStarted(d);
    return 1;
}

// Handles both an answer to a stop and an end that nobody asked for. The windows that hold the
// handle are collected first, since MarkStopped wipes the handle they are found by.
LRESULT CDlgPbRemoteVideo::OnPlaybackFailed(WPARAM wParam, LPARAM) {
    _SERVER_INFO__* d = m_nPendingDevId ? FindServerInfo(m_nPendingDevId) : m_pDevice;
    const LONG handle = LONG(wParam);
    CDlgPbRemoteVideo* held[PbRemotePage::kWindows] = {};
    int n = 0;
    for (int i = 0; d && i < PbRemotePage::kWindows; ++i) {
        CDlgPbRemoteVideo* w = m_page.Window(i);
        if (w && w->m_pDevice == d && w->m_pChannel && w->m_hPlayback == handle) held[n++] = w;
    }
    // A device that is gone also ends here: the loop did not run, and TakeAwaitedStop returns
    // false for null. Below this block d is therefore set.
    if (n == 0) {
        // The answer to a stop of a playback no window shows any more; an end
        // whose stop was already answered (or that no stop waits for) changes nothing.
        if (!TakeAwaitedStop(d, handle)) return 0;
        SetOpenEvent(d);
        AddEventLog(LOG_OPERATION, d, nullptr, GetLangString(lang::kRemotePlaybackStopped));
        return 0;
    }
    // No start or stop pending: the playback ended by itself (end of data, link
    // lost) and stays in the library until released.
    const bool byItself = TryTakeOpenEvent(d);
    bool selected = false;
    for (int i = 0; i < n; ++i) {
        CDlgPbRemoteVideo* w = held[i];
        selected = selected || w->m_nIndex == m_page.SelectedIndex();
        w->StopOsdTimer();
        w->HideBitRate();
        // Before MarkStopped: the clip and the sound are stopped on the handle.
        w->StopClipIfRecording();
        if (w->m_bSoundOn) m_page.StopWindowSound(w);
        w->MarkStopped();
    }
    if (byItself) {
        if (selected) m_page.ShowButtonSet(pb::ButtonSet::Stopped);
        // The release's answer frees the device and logs the stop.
        m_nPendingDevId = d->DevID;
        AwaitStop(d, handle);
        // When the release is accepted, its answer enters this handler again. The windows are
        // already marked, so it finds none, matches the awaited handle and frees the device there.
        if (DVR_StopPlayBack(d->Instance, handle, m_hWnd)) return 1;
    }
    // Reached when the event was already taken, or when the release above was refused. The entry
    // is dropped together with giving the event back, so a second end for the same handle does
    // nothing.
    TakeAwaitedStop(d, handle);
    SetOpenEvent(d);
    AddEventLog(LOG_OPERATION, d, nullptr, GetLangString(lang::kRemotePlaybackStopped));
    return 1;
}

// Window and Files are marked as stopped before this returns. An accepted Answered stop leaves the
// handle and state in place until OnPlaybackFailed gets the answer. Clips of the Answered kind and
// the selected window's sound are stopped first, while the handle is still valid.
void CDlgPbRemoteVideo::StopPlay() {
    _SERVER_INFO__* d = m_pDevice;
    if (!d) return;
    if (m_hPlayback == -1) {
        // Nothing runs: only the look of a stopped window.
        StopOsdTimer();
        if (m_nState != kStopped) MarkStopped();
        return;
    }
    const vistrel::model::PlayRules& play = KindOf(d->DevType).play;
    if (play.start == PlayStart::Answered) {
        if (!TryTakeOpenEvent(d)) return;
        ForDeviceWindows([&](CDlgPbRemoteVideo* w) {
            if (w->m_nState == kStopped) return;
            w->HideBitRate();
            w->StopOsdTimer();
            w->StopClipIfRecording();
        });
    }
    if (CDlgPbRemoteVideo* sel = m_page.Window(m_page.SelectedIndex()))
        if (sel->m_bSoundOn && sel->m_nState != kStopped) m_page.StopWindowSound(sel);
    // Copied because MarkStopped sets m_hPlayback to -1, and the loops below still compare other
    // windows with the old handle.
    const LONG handle = m_hPlayback;
    switch (play.start) {
    case PlayStart::Window: {
        StopClipIfRecording();
        const LONG player = DVR_GetPlayBackPlayerIndex(d->Instance, handle);
        // The decoder callback is removed while the playback still exists, since the player index
        // is obtained from its handle.
        DVR_SetDecCallBack(d->Instance, player, nullptr);
        DVR_StopPlayBack(d->Instance, handle, nullptr);
        MarkStopped();
        StopOsdTimer();
        break;
    }
    case PlayStart::Files:
        StopClipIfRecording();
        DVR_PlayBackControl(d->Instance, handle, play.stop, 0);
        DVR_StopPlayBack(d->Instance, handle, nullptr);
        ForDeviceWindows([&](CDlgPbRemoteVideo* w) {
            if (w->m_hPlayback == handle || w == this) w->MarkStopped();
        });
        StopOsdTimer();
        break;
    case PlayStart::Answered:
        m_nPendingDevId = d->DevID;
        // Recorded before the call, so the entry is there whenever the answer comes. A refused
        // call takes it back.
        AwaitStop(d, handle);
        if (!DVR_StopPlayBack(d->Instance, handle, m_hWnd)) {
            // Not running in the library: no answer follows.
            TakeAwaitedStop(d, handle);
            SetOpenEvent(d);
            // OnPlaybackFailed will not run for this stop, so the windows that share the handle
            // are marked here.
            ForDeviceWindows([&](CDlgPbRemoteVideo* w) {
                if (w->m_hPlayback == handle) w->MarkStopped();
            });
        }
        m_page.ShowButtonSet(pb::ButtonSet::Stopped);
        break;
    case PlayStart::Notified:
        StopOsdTimer();
        HideBitRate();
        DVR_PlayBackControl(d->Instance, handle, play.stop, 0);
        if (!DVR_StopPlayBack(d->Instance, handle, m_hWnd)) return;
        MarkStopped();
        AddEventLog(LOG_OPERATION, d, m_pChannel, GetLangString(lang::kRemotePlaybackStopped));
        break;
    case PlayStart::None: break;
    }
}

// The state changes only if the library accepts the pause. The Stopped button set serves for a
// paused window too, and Play then resumes it.
void CDlgPbRemoteVideo::Pause() {
    if (!m_pDevice || m_hPlayback == -1) return;
    if (DVR_PlayBackControl(m_pDevice->Instance, m_hPlayback, KindOf(m_pDevice->DevType).play.pause, 0)) {
        m_nState = kPaused;
        m_page.ShowButtonSet(pb::ButtonSet::Stopped);
    }
}

void CDlgPbRemoteVideo::Resume() {
    if (!m_pDevice || m_hPlayback == -1) return;
    if (DVR_PlayBackControl(m_pDevice->Instance, m_hPlayback, KindOf(m_pDevice->DevType).play.resume, 0))
        m_nState = kPlaying;
}

void CDlgPbRemoteVideo::SingleFrame() {
    if (!m_pDevice || m_hPlayback == -1) return;
    const vistrel::model::PlayRules& play = KindOf(m_pDevice->DevType).play;
    if (DVR_PlayBackControl(m_pDevice->Instance, m_hPlayback, play.frame, 0)) {
        // The state stays as it was. This flag makes the next Play send the kind's leaveFrame code
        // instead of resuming.
        m_bSingleFrame = 1;
        if (play.refreshAfterFrame) DVR_RefreshPlay(m_pDevice->Instance, m_hPlayback);
    }
}

// True comes only from the two branches that carry on an existing playback. A fresh start returns
// false even when it succeeds, because StartPlay or OnPlaybackStarted changes the buttons itself.
bool CDlgPbRemoteVideo::Play() {
    _SERVER_INFO__* d = m_pDevice;
    if (!d) return false;
    // Tested before the paused state, so a window that was paused and then stepped leaves by
    // leaveFrame and not by Resume.
    if (m_bSingleFrame && m_nState != kStopped) {
        if (!DVR_PlayBackControl(d->Instance, m_hPlayback, KindOf(d->DevType).play.leaveFrame, 0)) return false;
        m_bSingleFrame = 0;
        m_nState = kPlaying;
        return true;
    }
    if (m_nState == kStopped) {
        if (d->Downloading) {
            ShowBox(lang::kDownloadDeviceRunning, false);
            return false;
        }
        // Some kinds begin at their first record and others at midnight. Elements 3 to 5 of start
        // are hour, minute and second, so a first record from 08:15:30 gives StartPlay(0, 8, 15,
        // 30).
        if (KindOf(d->DevType).play.fromFirstRecord) {
            if (m_arrRecords.IsEmpty()) return false;
            const RecordFileEntry* e = m_arrRecords[0];
            StartPlay(0, e->start[3], e->start[4], e->start[5]);
        } else {
            StartPlay(0, 0, 0, 0);
        }
        return false;
    }
    if (m_nState == kPaused) {
        Resume();
        return true;
    }
    return false;
}

void CDlgPbRemoteVideo::StartSound(int volume) {
    if (m_nState == kStopped || m_bSoundOn) return;
    _SERVER_INFO__* d = m_pDevice;
    if (d && KindOf(d->DevType).play.sound && m_pChannel) {
        const LONG ch = m_pChannel->ChNo;
        DVR_StartPlayAudio(d->Instance, m_hPlayback, ch, DVR_SOURCE_PLAYBACK);
        DVR_SetPlayVolume_s(d->Instance, m_pChannel->PlaybackHandle, volume, DVR_SOURCE_PLAYBACK,
                            KindOf(d->DevType).play.soundOnZero ? 0 : ch);
    }
    // Set also for kinds without sound, where no library call is made. StopSound follows the same
    // rule and clears it.
    m_bSoundOn = 1;
}

void CDlgPbRemoteVideo::StopSound() {
    if (m_nState == kStopped || !m_bSoundOn) return;
    _SERVER_INFO__* d = m_pDevice;
    if (d && KindOf(d->DevType).play.sound && m_pChannel)
        DVR_StopPlayAudio(d->Instance, m_hPlayback, KindOf(d->DevType).play.soundOnZero ? 0 : m_pChannel->ChNo,
                          DVR_SOURCE_PLAYBACK);
    m_bSoundOn = 0;
}

// Acts only while this window's sound is on. The value is not stored here, so StartSound has to be
// given the volume again.
void CDlgPbRemoteVideo::SetVolume(int volume) {
    _SERVER_INFO__* d = m_pDevice;
    if (d && m_hPlayback != -1 && m_bSoundOn && KindOf(d->DevType).play.sound && m_pChannel)
        DVR_SetPlayVolume_s(d->Instance, m_pChannel->PlaybackHandle, LONG(volume), DVR_SOURCE_PLAYBACK,
                            m_pChannel->ChNo);
}

void CDlgPbRemoteVideo::Assign(_SERVER_INFO__* device, _CHANNEL_INFO__* channel) {
    m_pChannel = channel;
    m_pDevice = device;
    // Called after both fields are set, since UpdateTitle reads them. Assigning null leaves the
    // old title in place.
    UpdateTitle();
}

// Only drops the pointers and the records. Unlike Forget, it does not stop a playback, empty the
// time bar row or restore the idle title.
void CDlgPbRemoteVideo::ClearChannel() {
    m_pChannel = nullptr;
    m_pDevice = nullptr;
    ClearRecordFiles();
}

// The stop comes first because StopPlay needs the device and MarkStopped resets the channel's
// handle. m_nPendingDevId is kept, so a late answer can still find the device and free it after
// the window is emptied.
void CDlgPbRemoteVideo::Forget() {
    if (m_nState != kStopped || m_hPlayback != -1) StopPlay();
    StopOsdTimer();
    MarkStopped();
    m_bStartPending = false;  // its answer finds the window empty and stops the orphan
    m_pChannel = nullptr;
    m_pDevice = nullptr;
    ClearRecordFiles();
    ShowEmptyRow();
}

// For a playback the library has already closed: it sends no stop and waits for no answer. A start
// still on its way has no handle yet, so it is flagged for OnPlaybackStarted to ignore.
void CDlgPbRemoteVideo::PlaybackEnded() {
    if (m_bStartPending) m_bStartEnded = true;
    if (m_hPlayback == -1) return;
    StopOsdTimer();
    HideBitRate();
    // The playback's end closed its clip: the recordings' owner names it, no call.
    if (m_pChannel && m_pChannel->RemoteClipping)
        EndClip(ChannelRecordings().Ended(Recordings::Kind::Clip, m_pChannel->ChannelID, m_hPlayback));
    // Cleared directly, because StopSound would call the library with the handle of a playback
    // that has ended.
    m_bSoundOn = 0;
    MarkStopped();
}

void CDlgPbRemoteVideo::ShowEmptyRow() {
    if (CVideoRecordTimeCtrl* bar = m_page.TimeBar()) {
        {
            // The lock ends with this block, so the bar is invalidated without holding it.
            CSingleLock lock(&bar->m_csRows, TRUE);
            if (bar->m_pRows && m_nIndex >= 0 && m_nIndex < bar->m_nRowCount)
                bar->m_pRows[m_nIndex].m_pSegments->RemoveAll();
        }
        if (bar->m_hWnd) bar->Invalidate();
    }
    SetIdleTitle();
}

// An Answered kind seeks inside the running playback. The other kinds cannot, so they stop and
// start again at the clicked time.
LRESULT CDlgPbRemoteVideo::OnTimeBarClick(WPARAM, LPARAM) {
    _SERVER_INFO__* d = m_pDevice;
    CVideoRecordTimeCtrl* bar = m_page.TimeBar();
    if (!d || !bar) return 0;
    const PlayStart start = KindOf(d->DevType).play.start;
    SYSTEMTIME t{};
    if (!bar->GetTimeAtCursor(m_nIndex, &t)) {
        if (start == PlayStart::Answered) SetRowSeek(TRUE);
        return 0;
    }
    if (m_nState == kPlaying) {
        // A value out of range keeps the previous one: an hour of 24 leaves m_tPlayTime[0]
        // unchanged.
        if (t.wHour < 24) m_tPlayTime[0] = t.wHour;
        if (t.wMinute < 60) m_tPlayTime[1] = t.wMinute;
        if (t.wSecond < 60) m_tPlayTime[2] = t.wSecond;
    }
    switch (start) {
    case PlayStart::Answered: {
        if (m_hPlayback == -1) break;
        PackedDateTime at = pb::SeekTarget(Rules(), m_dtPlayDay, t.wHour, t.wMinute, t.wSecond);
        DVR_PlayBackControl(d->Instance, m_hPlayback, DVR_PB2_SEEK, LONG_PTR(&at));
        SetRowSeek(TRUE);
        break;
    }
    case PlayStart::Window:
    case PlayStart::Notified:
        // The old playback has to be stopped first, because StartPlay overwrites m_hPlayback with
        // the new handle.
        StopPlay();
        StartPlay(0, t.wHour, t.wMinute, t.wSecond);
        break;
    case PlayStart::Files: {
        // Built in the order of m_arrRecords, so the index found in it can be used as the file
        // index for StartPlay.
        std::vector<pb::DaySegment> files;
        for (INT_PTR i = 0; i < m_arrRecords.GetSize(); ++i) {
            const RecordFileEntry& e = *m_arrRecords[i];
            files.push_back({{e.start[0], e.start[1], e.start[2], e.start[3], e.start[4], e.start[5]},
                             {e.end[0], e.end[1], e.end[2], e.end[3], e.end[4], e.end[5]}});
        }
        const int index = pb::FindRecordIndex(files, {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
        StopPlay();
        // A negative index means that no record was found for the clicked time, and the first file
        // is taken instead.
        StartPlay(index < 0 ? 0 : index, t.wHour, t.wMinute, t.wSecond);
        break;
    }
    case PlayStart::None: break;
    }
    return 0;
}

void CDlgPbRemoteVideo::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kClipSizeTimer || nIDEvent == kBitRateTimer) {
        OnToolTimer(nIDEvent);
        return;
    }
    if (nIDEvent != kOsdTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    _SERVER_INFO__* d = m_pDevice;
    if (m_hPlayback == -1 || !d || m_page.FullScreen()) return;
    // Read in one of two ways: as a PackedDateTime, or as six 4-byte LONGs that fill the 24 bytes,
    // with hour, minute and second in the last three.
    BYTE buffer[24] = {};
    if (!DVR_GetPlayBackOsdTime(d->Instance, m_hPlayback, buffer)) return;
    int h, m, s;
    const vistrel::model::PlayRules& play = KindOf(d->DevType).play;
    if (play.packedOsdTime) {
        PackedDateTime osd;
        std::memcpy(&osd, buffer, sizeof osd);
        osd = pb::OsdToLocal(Rules(), osd);
        h = osd.hour, m = osd.minute, s = osd.second;
        // The packed kinds move the row's mark and m_tPlayTime only while playing, so both stay
        // put in a paused window. The clock text below is updated in either case.
        if (m_nState == kPlaying) {
            SetRowPlay(h, m, s, false);
            if (h < 24) m_tPlayTime[0] = h;
            if (m < 60) m_tPlayTime[1] = m;
            if (s < 60) m_tPlayTime[2] = s;
        }
    } else {
        LONG v[6];
        std::memcpy(v, buffer, sizeof v);
        h = v[3], m = v[4], s = v[5];
        SetRowPlay(h, m, s, false);
    }
    CString text;
    text.Format(L"%02d:%02d:%02d", h, m, s);
    m_stcTime.SetWindowText(text);
    // A kind that plays file after file goes on with the next one.
    if (play.start == PlayStart::Files && DVR_PlayIsEnd(d->Instance, m_hPlayback)) {
        // After file 0 of two, this is 1 and StopPlay and StartPlay open the second file. StopPlay
        // also kills this timer, and a successful StartPlay sets it again.
        const int next = m_nFileIndex + 1;
        StopPlay();
        StartPlay(next, 0, 0, 0);
    }
}

void CDlgPbRemoteVideo::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before the controls are attached.
    if (!m_stcVideo.m_hWnd) return;
    const bool full = m_page.FullScreen();
    const int show = full ? SW_HIDE : SW_SHOW;
    // At a width of 300 the title gets 150 pixels and ends at 160, where the bit rate begins. At
    // 400 it is capped at 190, and at 100 the outer max keeps the width from going negative.
    m_stcTitle.MoveWindow(10, 0, std::max(0, std::min(190, cx - 140 - 10)), 14);  // ends before the bit rate
    m_stcTime.MoveWindow(cx - 60, 0, 50, 14);
    m_stcBitRate.MoveWindow(cx - 140, 0, 60, 14);
    m_stcTitle.ShowWindow(show);
    m_stcTime.ShowWindow(show);
    m_stcBitRate.ShowWindow(show);
    const int top = full ? 1 : 14;
    // Leaves a pixel at the sides and bottom for the frame from OnPaint. With a height of 200
    // outside full screen the picture is 185 high and ends at 199, below the 14-pixel title strip.
    m_stcVideo.MoveWindow(1, top, cx - 2, cy - 1 - top);
}

// Reporting the background as erased keeps Windows from clearing it before each paint, which would
// flicker.
BOOL CDlgPbRemoteVideo::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgPbRemoteVideo::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CPen pen(PS_SOLID, 2, RGB(0x64, 0x64, 0x64));
    CPen* oldPen = dc.SelectObject(&pen);
    // The null brush makes Rectangle draw the outline alone, leaving the inside untouched.
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.Rectangle(&rc);
    // The old objects go back before the pen is destroyed, since GDI must not delete a pen that is
    // still selected.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    if (m_page.FullScreen()) return;
    const TitlePicture& t = Title();
    // The strip is drawn in three parts: 5 pixels at each end keep their width and the middle is
    // stretched. A picture of 10 pixels or less has no middle, so it gets the plain fill, as does
    // a missing one.
    if (!t.dc || t.width <= 10) {
        dc.FillSolidRect(rc.left, rc.top, rc.Width(), 14, RGB(60, 66, 80));
        return;
    }
    ::StretchBlt(dc.m_hDC, rc.left, rc.top, 5, 14, t.dc, 0, 0, 5, t.height, SRCCOPY);
    ::StretchBlt(dc.m_hDC, rc.left + 5, rc.top, rc.Width() - 12, 14, t.dc, 5, 0, t.width - 10, t.height, SRCCOPY);
    ::StretchBlt(dc.m_hDC, rc.right - 5, rc.top, 5, 14, t.dc, t.width - 5, 0, 5, t.height, SRCCOPY);
}
