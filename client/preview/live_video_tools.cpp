// What a wall window does with its live stream besides showing it: capture,
// recording with its disk guard and size roll-over, bit rate, digital zoom,
// display type and the context menu.
#include <string>

#include "client_db.h"
#include "client_messages.h"
#include "client_seams.h"
#include "device_tree_model.h"
#include "device_tree_rules.h"
#include "event_log.h"
#include "lang_ids.h"
#include "live_tools.h"
#include "live_video.h"
#include "mfc_helpers.h"
#include "pb_page_core.h"
#include "users_base.h"
#include "video_wall.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel/text_helpers.h"
#include "vistrel_app.h"

namespace {

using vistrel::model::ChannelState;
using vistrel::model::LiveZoom;
// Both timers end up in OnTimer, which tells them apart by these ids. The size timer is set by
// StartRecording and killed in ClearRecording; the bit rate timer runs between ShowBitRate and
// HideBitRate.
enum : UINT_PTR { kSizeTimer = 5, kBitRateTimer = 6 };
using Kind = Recordings::Kind;
// The kinds' restore argument is the library's show argument.
static_assert(vistrel::model::KindOf(0).live.restoreShow == DVR_REGION_SHOW &&
                  vistrel::model::KindOf(1).live.restoreShow == DVR_REGION_HIDE,
              "restore show");

void Log(_SERVER_INFO__* d, _CHANNEL_INFO__* c, int text) { AddEventLog(LOG_OPERATION, d, c, GetLangString(text)); }

// Saves whether the channel was recording, in the row keyed by ChannelID. StartRecording writes 1,
// and ClearRecording writes 0 only when told to store, so an ending that must not be remembered
// leaves the 1 in place.
void MarkRecord(const _CHANNEL_INFO__* c, int on) {
    ExecuteSql(L"UPDATE CarmeraInfoMng SET SaveRecord = ? WHERE ChannelID = ?", {on, int(c->ChannelID)});
}

}  // namespace

// Milliseconds that Capture sleeps before it announces the picture; the calling thread is blocked
// for that time.
DWORD CDlgPreVideo::s_nCaptureNoticeDelay = 200;
// Milliseconds between two looks at the size of the growing file. With 2000, a file can run past
// its limit for about two seconds before a check notices.
UINT CDlgPreVideo::s_nSizeCheckPeriod = 2000;

// ---- capture ----

void CDlgPreVideo::Capture() {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c || !m_bPlaying) return;
    std::wstring path;
    // ChNo counts from zero while file names count from one, so channel 0 is written as 1.
    const int channel = c->ChNo + 1;
    // The file name goes in as a function of the time, not as a finished string, so the path
    // builder chooses the time that appears in it.
    bool ok = vistrel::BuildFreeMediaPath(
        theApp.m_strCapturePath.str(), vistrel::MediaKind::LivePicture, d->ServerName, d->DevPort,
        [channel](const vistrel::FileTime& t) { return vistrel::PictureFileName(channel, t); }, vistrel::WritingTime(),
        &path);
    if (ok) {
        // The folder has to exist before the library is asked to write the picture into it.
        CreateDirectoryPath(CString(path.c_str()));
        ok = DVR_CapturePicture(d->Instance, c->LiveHandle, vistrel::WideToGbk(path).c_str()) != 0;
        // For kinds with checkPicture, the library's success is not enough: the written file is
        // examined too, and a bad one takes the same failure branch as a refused capture.
        if (ok && KindOf(d->DevType).live.checkPicture && !vistrel::IsRecordFileValid(path)) ok = false;
    }
    if (!ok) {
        Log(d, c, lang::kCaptureFailedOperationLog);
        return;
    }
    ::Sleep(s_nCaptureNoticeDelay);
    const CString full(path.c_str());
    // Adding 1 to the position keeps the trailing backslash: "D:\Pic\a.bmp" gives the folder
    // "D:\Pic\". FolderOfRecordings, by contrast, cuts it off.
    m_host.ShowInfo(1, full.Left(full.ReverseFind(L'\\') + 1), full);
    Log(d, c, lang::kPictureCaptured);
}

// Lets a posted or sent message trigger a capture. The result is 0 either way, so the sender
// learns nothing about success.
LRESULT CDlgPreVideo::OnCaptureRequest(WPARAM, LPARAM) {
    Capture();
    return 0;
}

// ---- recording ----

bool CDlgPreVideo::FormRecordPath(std::wstring* path) {
    // A path the channel record cannot hold is refused, never cut.
    return vistrel::BuildMediaPath(
        theApp.m_strVideoPath.str(), vistrel::MediaKind::LiveRecord, m_pDevice->ServerName, m_pDevice->DevPort,
        vistrel::LiveRecordFileName(m_pChannel->ChNo + 1, vistrel::WritingTime(), m_pDevice->DevType), path,
        sizeof m_pChannel->RecordFileName / sizeof(WCHAR));
}

// Changes only the look of the button, not the recording itself. The pressed state and weight are
// stored even without a window; repainting and the tooltip need the handle. The tooltip names what
// the next click will do, hence the stop text while recording is on.
void CDlgPreVideo::ShowRecording(bool on) {
    m_btnRecord.m_bPressed = on ? 1 : 0;
    m_btnRecord.m_nFontWeight = on ? 700 : 400;
    if (m_btnRecord.m_hWnd) {
        m_btnRecord.Invalidate();
        m_btnRecord.SetToolTip(GetLangString(on ? lang::kStopRecording : lang::kStartRecording));
    }
}

// The file is opened by ChannelRecordings, and the button, the saved mark, the device tree and the
// size timer change only after it reports Started. A refusal at any step therefore leaves the
// window as it was.
void CDlgPreVideo::StartRecording() {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c || !m_bPlaying || c->Recording) return;
    if (KindOf(d->DevType).accountRights && d->Rights && !d->Rights->CheckRight(kRightLocalRecord, c->ChNo)) {
        Log(d, c, lang::kNoPermission);
        return;
    }
    std::wstring path;
    // Starting from Refused makes a path that cannot be formed end in the same branch as a start
    // the recorder turned down.
    Recordings::Started started = Recordings::Started::Refused;
    if (FormRecordPath(&path)) {
        Recordings::Request r;
        r.kind = Kind::Window;
        r.view = this;
        r.devId = d->DevID;
        r.channelId = c->ChannelID;
        r.instance = d->Instance;
        r.handle = c->LiveHandle;
        r.devType = d->DevType;
        r.path = path;
        started = ChannelRecordings().Start(r);
    }
    // A full disk is only logged, without a message box, so it has to be sorted out before the
    // general failure test below.
    if (started == Recordings::Started::NoRoom) {
        Log(d, c, lang::kNotEnoughFreeDiskOperationLog);
        return;
    }
    if (started != Recordings::Started::Started) {
        Log(d, c, lang::kFailedStartRecording);
        ClientDialogs().showMessageBox(GetLangString(lang::kFailedStartRecording), CString(), MB_OK);
        return;
    }
    ShowRecording(true);
    MarkRecord(c, 1);
    DeviceTreeModel::ShowChannel(c, ChannelState::kRecording);
    // The null callback makes the ticks arrive as WM_TIMER in OnTimer. Setting the same id again
    // would restart this timer, not add a second one.
    SetTimer(kSizeTimer, s_nSizeCheckPeriod, nullptr);
    Log(d, c, lang::kRecordingStarted);
}

void CDlgPreVideo::StopRecording() {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c || !m_bPlaying || !c->Recording) return;
    bool kept = false;
    // Only Stopped goes on to the clean-up. After Nothing or Refused the button, the timer and the
    // saved mark stay untouched, so a refused stop can be tried again.
    switch (ChannelRecordings().Stop(Kind::Window, c->ChannelID, -1, &kept)) {
    case Recordings::Stopped::Nothing: return;
    case Recordings::Stopped::Refused: Log(d, c, lang::kFailedStopRecording); return;
    case Recordings::Stopped::Stopped: break;
    }
    // While the host is closing, store is false and SaveRecord keeps its 1, so the channel is
    // still marked as recording.
    EndRecording(!m_host.Closing(), kept);
}

// The common end for a stop asked for here and one reported through RecordingStopped. Both callers
// have checked device and channel, which are used here without a test. The notice appears only for
// a kept file, outside a reopening, and when the folder is known.
void CDlgPreVideo::EndRecording(bool store, bool kept) {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    const std::wstring folder = FolderOfRecordings();
    ClearRecording(store);
    if (kept && !m_bReopening && !folder.empty()) m_host.ShowInfo(2, CString(folder.c_str()), CString());
    Log(d, c, lang::kRecordingStopped);
}

// Forms a path as for a new recording and drops the name: "D:\Rec\a.mp4" gives "D:\Rec". The
// result is empty without a device or channel, or when the path is refused; EndRecording then
// shows no notice.
std::wstring CDlgPreVideo::FolderOfRecordings() {
    std::wstring path;
    if (!m_pDevice || !m_pChannel || !FormRecordPath(&path)) return std::wstring();
    return path.substr(0, path.find_last_of(L'\\'));
}

// Judges the stream by its data, not by its handle: a live handle whose bit rate reads 0 counts as
// not running.
bool CDlgPreVideo::StreamRuns() {
    return m_pDevice && m_pChannel && DVR_GetLiveBitRate(m_pDevice->Instance, m_pChannel->LiveHandle) > 0;
}

// Brings the window up to date after a recording that has already ended, so it does not call Stop
// again.
void CDlgPreVideo::RecordingStopped(Recordings::Why why, bool kept) {
    if (!m_pDevice || !m_pChannel) return;
    // What the window saved for the next login stays saved when its connection ended.
    EndRecording(why != Recordings::Why::ConnectionEnded && !m_host.Closing(), kept);
}

// Takes back what StartRecording set up. The channel pointer must not be null here.
void CDlgPreVideo::ClearRecording(bool store) {
    _CHANNEL_INFO__* c = m_pChannel;
    ShowRecording(false);
    // A roll-over still waiting for the timer belongs to the recording that just ended and must
    // not split the next one.
    m_bRestarting = 0;
    if (store) MarkRecord(c, 0);
    DeviceTreeModel::ShowChannel(c, ChannelState::kLive);
    KillTimer(kSizeTimer);
}

// Used when the old file was closed but no new one began. The timer is killed before the message
// box opens, so no further size check can start while it waits for an answer.
void CDlgPreVideo::EndFailedRestart() {
    ClearRecording(true);
    Log(m_pDevice, m_pChannel, lang::kFailedStartRecording);
    ClientDialogs().showMessageBox(GetLangString(lang::kFailedStartRecording), CString(), MB_OK);
}

// Only raises a flag; the file is split by OnTimer at its next size check, not here.
LRESULT CDlgPreVideo::OnRecordRollover(WPARAM, LPARAM) {
    // Posted while recording; by the time it arrives the recording may have ended.
    if (m_pChannel && m_pChannel->Recording) m_bRestarting = 1;
    return 0;
}

void CDlgPreVideo::OnTimer(UINT_PTR nIDEvent) {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c) return;
    if (nIDEvent == kBitRateTimer) {
        // The timer keeps running in full screen, so the text picks up again by itself after
        // leaving it.
        if (FullScreen()) return;
        const std::string text = vistrel::pbcore::BitRateText(DVR_GetLiveBitRate(d->Instance, c->LiveHandle));
        m_stcBitRate.SetWindowText(CString(text.c_str()));
    } else if (nIDEvent == kSizeTimer) {
        if (!c->Recording ||
            !wallcore::RollOverDue(FileSizeOf(c->RecordFileName), theApp.m_nRecFileSize, m_bRestarting))
            return;
        std::wstring path;
        // An empty path still goes to Restart, which then decides how the recording continues.
        if (!FormRecordPath(&path)) path.clear();
        // A successful split lowers the roll-over flag here and Ended lowers it through
        // ClearRecording. Refused leaves it up, so a requested roll-over stays pending.
        switch (ChannelRecordings().Restart(Kind::Window, c->ChannelID, path)) {
        case Recordings::Split::Refused: return;  // the old file goes on; the next check tries again
        case Recordings::Split::Split: m_bRestarting = 0; return;
        case Recordings::Split::Ended: EndFailedRestart(); return;
        case Recordings::Split::Nothing: return;
        }
    }
}

// ---- bit rate, zoom, display type ----

void CDlgPreVideo::ShowBitRate() {
    if (!m_pDevice && !m_pChannel) return;
    // The first figure appears about a second later, because the text is written only by the
    // timer.
    SetTimer(kBitRateTimer, 1000, nullptr);
    m_bShowBitRate = 1;
}

void CDlgPreVideo::HideBitRate() {
    if (m_hWnd) KillTimer(kBitRateTimer);
    // Without this the last figure would stay on the picture after the timer has gone.
    if (m_stcBitRate.m_hWnd) m_stcBitRate.SetWindowText(L"");
    m_bShowBitRate = 0;
}

// Turns the rectangle dragged from m_ptStart to end into a region of the picture and has the
// library show just that part. RestorePicture is its counterpart.
void CDlgPreVideo::ZoomDragEnd(CPoint end) {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c || !m_bPlaying) return;
    const vistrel::model::LiveRules& rules = KindOf(d->DevType).live;
    if (rules.zoom == LiveZoom::None || c->AlarmState[ALARM_STATE_L]) return;
    namespace pb = vistrel::pbcore;
    const pb::Point a{m_ptStart.x, m_ptStart.y}, b{end.x, end.y};
    // A click without movement spans no area and must not count as a zoom.
    if (a.x == b.x && a.y == b.y) return;
    const LONG player = c->LiveHandle;
    // Some kinds need a separate player index, looked up from the live handle; for the others the
    // handle itself serves as the index.
    const LONG index = rules.playerIndex ? DVR_GetRealPlayerIndex(d->Instance, player) : player;
    const bool stream = rules.zoom == LiveZoom::Stream;
    const LONG channel = stream ? 0 : c->ChNo;
    LONG w = 0, h = 0;
    DVR_GetPictureSize(d->Instance, index, channel, &w, &h, DVR_SOURCE_LIVE);
    pb::Region region{};
    // The drag is in window coordinates while the region is in picture pixels, so both sizes are
    // needed. When no region comes out, the current view stays.
    if (!pb::ZoomRegion(a, b, m_rcVideo.Width(), m_rcVideo.Height(), w, h, &region)) return;
    RECT r{region.left, region.top, region.right, region.bottom};
    if (stream) {
        DVR_SetDisplayRegion(d->Instance, player, 0, 0, &r, nullptr, DVR_REGION_HIDE, DVR_SOURCE_LIVE);
        // Remembered for the context menu, which is built from this flag; only the stream kind of
        // zoom sets it.
        m_bRegionZoomed = 1;
    } else {
        DVR_SetDisplayRegion(d->Instance, index, channel, 0, &r, VideoWindow(), DVR_REGION_SHOW, DVR_SOURCE_LIVE);
    }
}

void CDlgPreVideo::RestorePicture() {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !c || !m_bPlaying) return;
    const vistrel::model::LiveRules& rules = KindOf(d->DevType).live;
    const LONG player = c->LiveHandle;
    if (rules.zoom == LiveZoom::Stream) {
        // For stream zoom an all-zero rectangle takes the region away again, with the same handle,
        // window and show arguments as in ZoomDragEnd.
        RECT empty{0, 0, 0, 0};
        DVR_SetDisplayRegion(d->Instance, player, 0, 0, &empty, nullptr, DVR_REGION_HIDE, DVR_SOURCE_LIVE);
        m_bRegionZoomed = 0;
    } else if (rules.zoom == LiveZoom::Window && rules.restoreShow >= 0) {
        // The same lookup as in ZoomDragEnd, so the restore reaches the player that was zoomed. A
        // negative restoreShow means this kind gets no restore call.
        const LONG index = rules.playerIndex ? DVR_GetRealPlayerIndex(d->Instance, player) : player;
        DVR_SetDisplayRegion(d->Instance, index, c->ChNo, 0, nullptr, VideoWindow(), rules.restoreShow,
                             DVR_SOURCE_LIVE);
    }
}

void CDlgPreVideo::SetDisplayType(int type) {
    _SERVER_INFO__* d = m_pDevice;
    _CHANNEL_INFO__* c = m_pChannel;
    if (!d || !KindOf(d->DevType).live.displayTypes || !c || !m_bPlaying || type == m_nDisplayType) return;
    // The type is remembered only once the library accepts it. The menu thus marks the type really
    // in use, and a refused one can be chosen again, since the equality test above does not stop
    // it.
    if (DVR_SetDisplayType(d->Instance, c->LiveHandle, type, 0)) m_nDisplayType = type;
}

// ---- context menu ----

void CDlgPreVideo::BuildMenu(CMenu& menu, CArray<MenuItemData*, MenuItemData*>& data) {
    // Gathers the window's state for LiveMenu, which decides on the entries; the loop below only
    // turns them into owner-drawn menu items.
    wallcore::LiveMenuInput in;
    in.playing = m_bPlaying != 0;
    in.recording = m_bPlaying && m_pChannel && m_pChannel->Recording;
    in.bitRateShown = m_bShowBitRate != 0;
    in.fullScreen = FullScreen();
    in.regionZoomed = m_bRegionZoomed != 0;
    in.devType2 = m_pDevice && KindOf(m_pDevice->DevType).live.displayTypes;
    in.displayType = m_nDisplayType;
    if (m_pWall) {
        in.page = m_pWall->Page();
        // Pages count from zero, so four pages give a last page of 3.
        in.lastPage = wallcore::PageCount(m_pWall->SplitCount()) - 1;
    }
    for (const wallcore::LiveMenuItem& item : wallcore::LiveMenu(in)) {
        // The menu keeps only this pointer for drawing. The array records it so that
        // ShowContextMenu can free it later.
        auto* d = new MenuItemData;
        data.Add(d);
        if (!item.id) {
            d->m_nKind = 0;
            menu.AppendMenu(MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCTSTR>(d));
            continue;
        }
        d->m_strText = GetLangString(item.langIndex);
        const UINT flags = MF_OWNERDRAW | (item.greyed ? MF_GRAYED : MF_ENABLED) | (item.checked ? MF_CHECKED : 0);
        menu.AppendMenu(flags, item.id, reinterpret_cast<LPCTSTR>(d));
    }
}

void CDlgPreVideo::ShowContextMenu() {
    // Selecting first makes the clicked window the wall's current one before any command runs.
    if (m_pWall) m_pWall->SelectWindow(m_nIndex);
    CMyMenu menu(200, 20);
    menu.CreatePopupMenu();
    CArray<MenuItemData*, MenuItemData*> data;
    BuildMenu(menu, data);
    CPoint screen;
    ::GetCursorPos(&screen);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
    // The menu goes before its item data, because its owner-drawn entries still point to that
    // data.
    menu.DestroyMenu();
    for (INT_PTR i = 0; i < data.GetSize(); ++i) delete data[i];
}

void CDlgPreVideo::RunMenuCommand(int id) {
    using namespace wallcore;
    switch (id) {
    case ID_VIDEO_CAPTURE: Capture(); break;
    case ID_VIDEO_START_RECORD: StartRecording(); break;
    case ID_VIDEO_STOP_RECORD: StopRecording(); break;
    case ID_WALL_CLOSE: CloseChannel(); break;
    case ID_WALL_SHOW_BIT_RATE: ShowBitRate(); break;
    case ID_WALL_HIDE_BIT_RATE: HideBitRate(); break;
    case ID_WALL_RESTORE_PICTURE: RestorePicture(); break;
    case ID_VIDEO_PREV_PAGE:
    case ID_VIDEO_NEXT_PAGE:
        if (!m_pWall) break;
        // With one window enlarged there is no page to turn, so both page commands just bring the
        // wall back to its split view.
        if (m_pWall->Zoomed()) {
            if (CDlgPreVideo* w = m_pWall->ZoomedWindow()) w->ToggleZoom();
        } else if (id == ID_VIDEO_PREV_PAGE) {
            m_pWall->PrevPage();
        } else {
            m_pWall->NextPage();
        }
        break;
    case ID_VIDEO_FULL_SCREEN:
    case ID_VIDEO_LEAVE_FULL_SCREEN: m_host.ToggleFullScreen(); break;
    default:
        // Commands outside the display types give a negative number and are ignored.
        if (DisplayTypeOfCommand(id) >= 0) SetDisplayType(DisplayTypeOfCommand(id));
        break;
    }
}

BOOL CDlgPreVideo::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // A zero lParam marks a menu command, as controls send their window handle there. The test
    // takes a whole range of ids, so a new menu id must lie inside it to reach RunMenuCommand.
    if (lParam == 0 && id >= ID_VIDEO_CAPTURE && id <= ID_VIDEO_NEXT_PAGE) {
        RunMenuCommand(id);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_PRE_VIDEO_CAPTURE) {
        Capture();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_PRE_VIDEO_RECORD) {
        // The channel's state decides, not the button's look, so a click always does the opposite
        // of what is really happening.
        if (m_pChannel && m_pChannel->Recording)
            StopRecording();
        else
            StartRecording();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
