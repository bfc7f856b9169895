// Device kinds: everything that differs between the device types the client
// stores with a device (DevType 0 to 3), one named row per kind. Every part of
// the client asks KindOf(devType) for the row and reads what it needs; none
// compares the number. A type the client does not know gets the none row, whose
// defaults open, start and send nothing. The Windows side maps the few enums that
// stand for windows or callbacks (ConfigOpener, LiveOverlay, LocalPlayer) in one place each.
// Constant data, any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lang_ids.h"
#include "vistrel/devcfg/ptz_records.h"

namespace vistrel::model {

enum class DevKind : int8_t {
    None,  // a type the client does not know
    Dvr,   // DevType 0
    Orx,   // DevType 1
    Nvr,   // DevType 2 (the V2 variant by its version text)
    Ipc,   // DevType 3
};

// ---- login and device tree ----

// The device-information record a login hands to the library.
enum class LoginInfo {
    kNone,        // none: the counts are read after the login (DVR_GetDeviceInfo)
    kLoginInfo,   // LoginDeviceInfo, the device record's own counts
    kNewInfo,     // NewDeviceInfo (it also brings the model code and capability flags)
    kRemoteInfo,  // LoginDeviceInfo kept apart (RemoteDevInfo)
};

struct LoginPlan {
    bool known = false;  // false: no protocol; the login is not asked for
    int startLog = 0;    // language string logged as the login starts, 0 for none
    int portOffset = 0;  // added to the stored port of an address login
    int flag = 0;        // the login block's flag
    LoginInfo info = LoginInfo::kNone;
};

// The number of device counts and their place in LoginDeviceInfo.
constexpr size_t kDeviceCounts = 8;
constexpr size_t kDeviceCountsOffset = 48;
constexpr int16_t kCountKept = -1;

struct LoginRules {
    LoginPlan plan;
    // Byte of the kind's device information (OrxDeviceInfo, NewDeviceInfo or
    // LoginDeviceInfo) each device count is taken from after a login; kCountKept
    // keeps the count.
    int16_t counts[kDeviceCounts] = {kCountKept, kCountKept, kCountKept, kCountKept,
                                     kCountKept, kCountKept, kCountKept, kCountKept};
    bool failureEnds = false;   // a failed login ends "logging in"; else it lasts until a logout
    bool alarmChannel = false;  // the alarm channel is opened after a login
    bool passwordCut = false;   // the login block takes the password cut to its short field
};

// When a device whose tree item shows "logging in" offers the logout.
enum class LogoutRule : int8_t {
    Offered,
    NotBeforeAnswer,    // not while it logs in without ever having logged in
    NotWithoutLoginId,  // not while it has no login id
};

struct TreeRules {
    LogoutRule logout = LogoutRule::Offered;
    bool deviceStreams = false;    // the device menu switches every channel to main or sub stream
    bool channelStreams = false;   // the channel menu chooses main or sub stream
    bool alarmLinkage = false;     // the channel menu offers the alarm linkage
    bool shownAfterLogin = false;  // a channel whose live view survived shows it after a login
};

// The remote configuration a device opens from the device tree.
enum class ConfigOpener : int8_t {
    None,
    ClassicFrame,  // the classic setup frame
    NewerFrame,    // in configuration mode, the newer setup frame, or the V2 frame for version v2Version
    OrxPlugin,     // orxConfig.dll
    ZrPlugin,      // ZRRemoteConfig.dll
};

// ---- live view ----

// The stream and last arguments of a live start.
enum class LiveStream : int8_t {
    None,     // the kind is not opened
    Main,     // the main stream, whatever the channel asks for; last 0
    SubFlag,  // 0x80000000 when the channel asks for its sub stream; last 0
    Choice,   // the channel's stored choice as it stands; last 1 in device mode 1
};

// The stream and last arguments of a live start by the rule for the channel's
// stored choice (0 main, 1 sub) and the device mode; false for None.
constexpr bool LiveStartArguments(LiveStream rule, int32_t saveCodeStream, uint8_t deviceMode, uint32_t* stream,
                                  int32_t* last) {
    switch (rule) {
    case LiveStream::Main: *stream = 0, *last = 0; return true;
    case LiveStream::SubFlag: *stream = saveCodeStream != 0 ? 0x80000000u : 0u, *last = 0; return true;
    case LiveStream::Choice: *stream = uint32_t(saveCodeStream), *last = deviceMode == 1 ? 1 : 0; return true;
    case LiveStream::None: break;
    }
    return false;
}

// What the library draws over a started live player (the Windows side maps each
// to its callback).
enum class LiveOverlay : int8_t {
    None,
    Band,          // the zoom's rubber band in window pixels
    PictureMarks,  // the record mark, alarm icons and band, sized by the picture
    RecordMark,    // the record mark at a fixed place
};

enum class LiveZoom : int8_t {
    None,    // no digital zoom
    Window,  // a region of the picture in the video window (channel number, show 1)
    Stream,  // a region of the stream (channel 0, no window), undone by an empty region
};

// How a wall window's sound is played.
enum class LiveSound : int8_t {
    None,          // no sound
    Stream,        // the player's audio stream (DVR_OpenAudioStream on the player); no volume
    StreamVolume,  // the same, with DVR_SetAudioVolume on the player
    RealAudio,     // an audio handle of the login (DVR_OpenAudioStream, DVR_PlayRealAudio) when the stream has sound
    PlayAudio,     // DVR_StartPlayAudio and DVR_SetPlayVolume_s on the player
};

struct LiveRules {
    LiveStream stream = LiveStream::None;       // a wall window's start
    LiveStream popupStream = LiveStream::None;  // an e-map pop-up's start
    // Players are shared between the wall, the e-map pop-ups and the setup pages
    // (DVR_InsertPlayWnd); a start takes the channel's open event.
    bool sharedPlayers = false;
    bool playStream = false;  // a started player's stream is played (DVR_PlayRealStream), nothing drawn
    LiveOverlay overlay = LiveOverlay::None;
    bool checkPicture = false;  // a capture counts only when its file reads back
    LiveZoom zoom = LiveZoom::None;
    bool playerIndex = false;   // picture size and region go to the library's player index
    int8_t restoreShow = -1;    // show argument restoring a Window zoom's whole picture; -1 none
    bool displayTypes = false;  // the window offers display types
    LiveSound sound = LiveSound::None;
    bool controlsOnPlayer = false;  // PTZ and picture calls name the live player, else the login
    bool reopenOnSwitch = false;    // a stream switch reopens the view instead of DVR_ChangeCodeStream
    bool percentPicture = false;    // picture values show in percent of 255
};

// ---- PTZ ----

// What a pad release sends.
enum class PadRelease : int8_t {
    Repeat,        // the press's command again, with stop 1
    StopEntry,     // the stop entry
    StopOrPanEnd,  // the stop entry, or the automatic pan's stop after an automatic pan
};

// How the preset panel reaches a kind's presets.
enum class PresetStore : int8_t {
    None,
    Commands,  // PTZ commands; the list shows which of 255 presets the cruise record holds
    Names,     // the preset-name record (enabled flags and names); the device user's PTZ right is asked
};

// How the cruise panel reaches a kind's cruises.
enum class CruiseStore : int8_t {
    None,
    Record,  // one default route: the cruise record's points (DVR_PTZGetCruise, PTZ request commands)
    Lines,   // the channel's cruise line table (DVR_GetCruise, DVR_SetCruise, DVR_DeleteCruise)
};

struct PtzRules {
    bool pad = false;  // the pad sends DVR_PTZControl calls
    uint32_t padCommands[devcfg::kPadEntries] = {};
    PadRelease release = PadRelease::Repeat;
    bool logRefusal = false;  // a press the library refuses is logged
    int32_t base = 0;         // channel and preset numbers are sent from this (0 or 1)
    PresetStore presets = PresetStore::None;
    uint32_t gotoPreset = 0, setPreset = 0;  // DVR_PTZControl's
    CruiseStore cruise = CruiseStore::None;
};

// ---- remote search and playback ----

// The way a kind's recordings are searched.
enum class SearchRoad { None, V40, List, FindFile };

// How a playback starts, and so how it is stopped and moved.
enum class PlayStart : int8_t {
    None,      // no playback: a start does nothing
    Window,    // the window's channel in the window; the handle comes back at once
    Files,     // the chosen file on every window of the device, by channel mask; played file after file
    Answered,  // the device's granted windows by channel mask; the handle comes by message
    Notified,  // the window's channel, the window notified; the handle comes back at once
};

// The value of a start that failed.
enum class StartFailure : int8_t {
    Negative,        // below 0
    Zero,            // 0
    ZeroOrMinusOne,  // 0 or -1
};

enum class CaptureChannel : int8_t { None, FromZero, FromOne };  // a capture's channel: 0, the number, the number + 1

enum class PbDownload : int8_t {
    None,    // recordings are not downloaded
    Dump,    // DVR_DumpOpen of the entry over the device's shown channels; progress by the login id
    ByTime,  // DVR_GetFileByTime of the entry's times
};

enum class PbZoom : int8_t {
    None,
    Window,  // a region drawn in the video window (show 1)
    Stream,  // a region of the stream, no window (size and region mode 3)
};

// A channel reach for calls that take any channel number.
constexpr int kAnyChannel = 0x7FFFFFFF;

struct PlayRules {
    SearchRoad road = SearchRoad::None;
    // How many channels (from 0) the library's remote search, playback and download
    // calls can name: 32 where they pass 32-bit masks, 16 where channel N goes into
    // entry N of a 16-window list; kAnyChannel where every call takes a channel number.
    int channelReach = kAnyChannel;
    PlayStart start = PlayStart::None;
    StartFailure failure = StartFailure::Zero;
    // The library's play-control codes (DVR_PB_*, DVR_PB1_*, DVR_PB2_* of its
    // header), -1 where the kind sends none.
    int32_t startCode = -1;  // after a start that gave a handle
    int32_t pause = -1, resume = -1, frame = -1;
    int32_t leaveFrame = -1;         // leaves single-frame mode
    int32_t stop = -1;               // before the stop
    bool refreshAfterFrame = false;  // a single frame is shown by DVR_RefreshPlay
    CaptureChannel capture = CaptureChannel::None;
    bool checkFiles = false;  // a picture counts only when its file reads back
    bool clips = false;       // records clips of the playback
    PbZoom zoom = PbZoom::None;
    bool playerIndex = false;      // picture size and region go to the library's player index
    bool packedOsdTime = false;    // the OSD time is a packed date-time, else six LONGs
    bool fromFirstRecord = false;  // the play button starts at the first record's time, else at 00:00:00
    bool sound = false;            // a window plays its channel's sound
    bool soundOnZero = false;      // the sound's start volume and stop name channel 0, else the channel
    PbDownload download = PbDownload::None;
    bool windowCount = false;       // a download walks the device's window count, else its channel rows
    bool resumeDownload = false;    // a download cut by a lost link is resumed after the reconnection
    bool gregorianEntries = false;  // found entries carry Gregorian dates, else the calendar in use

    // The start's answer is the failure value.
    constexpr bool StartFailed(long handle) const {
        switch (failure) {
        case StartFailure::Negative: return handle < 0;
        case StartFailure::Zero: return handle == 0;
        case StartFailure::ZeroOrMinusOne: return handle == 0 || handle == -1;
        }
        return true;
    }
};

// ---- local playback ----

// How a recording file of the kind is played from the disk by the library's local
// player of the kind's number (DVR_GetInstance); the Windows side keeps one record of
// calls per way (pb_local_players.cpp).
enum class LocalPlayer : int8_t {
    None,       // no file is opened as the kind's
    Port,       // on the window's port, which names the file from then on; progress in played time
    Dump,       // every channel of the file in its window of the page; progress in the file's own time
    KeyFrames,  // by the library's handle; progress in key frames, the end by a notice to the window
};

// How a local window's sound is played.
enum class LocalSound : int8_t {
    None,
    Window,  // the window's channel, volume at mode 0
    File,    // channel 0, volume at the local mode
};

// How a local window takes a picture.
enum class LocalPicture : int8_t {
    None,     // no picture
    Frame,    // the next decoded frame converted (the display callback)
    Library,  // written by the library, of the window's channel where the file has several
};

// What a local window's digital zoom names.
enum class LocalZoom : int8_t {
    None,
    Port,     // the window's port, the region shown in the window
    Channel,  // the file's handle and the window's channel, shown in the window
    Stream,   // a region of the stream by the file's handle, no window
};

struct LocalRules {
    LocalPlayer player = LocalPlayer::None;
    // The library's local play-control codes (DVR_LP_*, DVR_LP1_* of its header).
    int32_t play = -1, pause = -1, resume = -1, step = -1, stop = -1;
    int32_t leaveFrame = -1;     // leaves single-frame mode
    bool leaveInWindow = false;  // leaveFrame names the video window again
    LocalSound sound = LocalSound::None;
    bool speedAndVolume = false;  // the library sets the play speed and the sound volume
    LocalPicture picture = LocalPicture::None;
    bool checkPicture = false;  // a picture counts only when its file reads back
    LocalZoom zoom = LocalZoom::None;
};

// ---- the row ----

struct DeviceKind {
    DevKind kind = DevKind::None;
    int devType = -1;  // the stored value; -1 for the none row
    // The device's account rights (its user records, read after a login) are asked
    // before live view, recording, PTZ, picture changes, playback, clips and downloads.
    bool accountRights = false;
    ConfigOpener config = ConfigOpener::None;
    const char* v2Version = "";  // version text of the devices that open the V2 frame
    LoginRules login;
    TreeRules tree;
    LiveRules live;
    PtzRules ptz;
    PlayRules play;
    LocalRules local;
};

namespace kinds {

constexpr void CopyPad(int row, PtzRules* ptz) {
    ptz->pad = true;
    for (int i = 0; i < devcfg::kPadEntries; ++i) ptz->padCommands[i] = devcfg::kPtzCommandTable[row][i];
}

constexpr DeviceKind Dvr() {
    DeviceKind k{};
    k.kind = DevKind::Dvr;
    k.devType = 0;
    k.config = ConfigOpener::ClassicFrame;
    k.login.plan = {true, lang::kLoggingIn, 0, 0, LoginInfo::kLoginInfo};
    k.login.failureEnds = true;
    k.tree = {LogoutRule::NotBeforeAnswer, true, true, false, false};
    k.live.stream = LiveStream::SubFlag;
    k.live.popupStream = LiveStream::Main;
    k.live.overlay = LiveOverlay::Band;
    k.live.zoom = LiveZoom::Window;
    k.live.playerIndex = true;
    k.live.restoreShow = 1;
    k.live.sound = LiveSound::Stream;
    CopyPad(0, &k.ptz);
    k.play.road = SearchRoad::V40;
    k.play.start = PlayStart::Window;
    k.play.failure = StartFailure::Negative;
    k.play.startCode = 1, k.play.pause = 3, k.play.resume = 4, k.play.frame = 8, k.play.leaveFrame = 7;
    k.play.refreshAfterFrame = true;
    k.play.zoom = PbZoom::Window;
    k.play.playerIndex = true;
    k.local = {LocalPlayer::Port, 1, 3, 4, 8, 2, 1, true, LocalSound::None, false, LocalPicture::Frame, false,
               LocalZoom::Port};
    return k;
}

constexpr DeviceKind Orx() {
    DeviceKind k{};
    k.kind = DevKind::Orx;
    k.devType = 1;
    k.config = ConfigOpener::OrxPlugin;
    k.login.plan = {true, 0, 2, 1, LoginInfo::kNone};
    k.login.counts[0] = 403, k.login.counts[1] = 404, k.login.counts[2] = 405, k.login.counts[3] = 407;
    k.login.counts[4] = 401, k.login.counts[6] = 402, k.login.counts[7] = 401;
    k.login.passwordCut = true;
    k.tree.shownAfterLogin = true;
    k.live.stream = LiveStream::Main;
    k.live.popupStream = LiveStream::Main;
    k.live.playStream = true;
    k.live.zoom = LiveZoom::Window;
    k.live.restoreShow = 0;
    k.live.sound = LiveSound::RealAudio;
    k.live.percentPicture = true;
    CopyPad(1, &k.ptz);
    k.ptz.release = PadRelease::StopEntry;
    k.ptz.base = 1;
    k.ptz.presets = PresetStore::Commands;
    k.ptz.gotoPreset = devcfg::kPtz1GotoPreset, k.ptz.setPreset = devcfg::kPtz1SetPreset;
    k.ptz.cruise = CruiseStore::Record;
    k.play.road = SearchRoad::List;
    k.play.channelReach = 16;
    k.play.start = PlayStart::Files;
    k.play.failure = StartFailure::Zero;
    k.play.startCode = 3, k.play.pause = 7, k.play.resume = 3, k.play.frame = 6, k.play.leaveFrame = 3;
    k.play.stop = 8;
    k.play.capture = CaptureChannel::FromOne;
    k.play.zoom = PbZoom::Window;
    k.play.sound = true;
    k.play.soundOnZero = true;
    k.play.download = PbDownload::Dump;
    k.play.gregorianEntries = true;
    k.local = {LocalPlayer::Dump, 3, 7, 3, 6, 8, 3, false, LocalSound::Window, true, LocalPicture::Library, false,
               LocalZoom::Channel};
    return k;
}

constexpr DeviceKind Nvr() {
    DeviceKind k{};
    k.kind = DevKind::Nvr;
    k.devType = 2;
    k.accountRights = true;
    k.config = ConfigOpener::NewerFrame;
    k.v2Version = "2.6.25";
    k.login.plan = {true, lang::kLoggingIn, 0, 1, LoginInfo::kNewInfo};
    k.login.counts[0] = 2, k.login.counts[1] = 3, k.login.counts[4] = 0, k.login.counts[6] = 1;
    k.login.failureEnds = true;
    k.login.alarmChannel = true;
    k.tree = {LogoutRule::NotWithoutLoginId, true, true, true, true};
    k.live.stream = LiveStream::Choice;
    k.live.popupStream = LiveStream::Choice;
    k.live.sharedPlayers = true;
    k.live.overlay = LiveOverlay::PictureMarks;
    k.live.checkPicture = true;
    k.live.zoom = LiveZoom::Stream;
    k.live.displayTypes = true;
    k.live.sound = LiveSound::PlayAudio;
    CopyPad(2, &k.ptz);
    k.ptz.release = PadRelease::StopOrPanEnd;
    k.ptz.logRefusal = true;
    k.ptz.presets = PresetStore::Names;
    k.ptz.gotoPreset = devcfg::kPtz2GotoPreset, k.ptz.setPreset = devcfg::kPtz2SetPreset;
    k.ptz.cruise = CruiseStore::Lines;
    k.play.road = SearchRoad::FindFile;
    k.play.channelReach = 32;
    k.play.start = PlayStart::Answered;
    k.play.failure = StartFailure::Zero;
    k.play.pause = 0, k.play.resume = 3, k.play.frame = 5, k.play.leaveFrame = 3;
    k.play.capture = CaptureChannel::FromZero;
    k.play.checkFiles = true;
    k.play.clips = true;
    k.play.zoom = PbZoom::Stream;
    k.play.packedOsdTime = true;
    k.play.fromFirstRecord = true;
    k.play.sound = true;
    k.play.download = PbDownload::ByTime;
    k.play.windowCount = true;
    k.play.resumeDownload = true;
    k.local = {LocalPlayer::KeyFrames, 1, 3, 4, 8, 2, 4, true, LocalSound::File, true, LocalPicture::Library, true,
               LocalZoom::Stream};
    return k;
}

constexpr DeviceKind Ipc() {
    DeviceKind k{};
    k.kind = DevKind::Ipc;
    k.devType = 3;
    k.config = ConfigOpener::ZrPlugin;
    k.login.plan = {true, lang::kLoggingIn, 0, 0, LoginInfo::kRemoteInfo};
    for (size_t i = 0; i < kDeviceCounts; ++i) k.login.counts[i] = int16_t(48 + i);
    k.login.counts[5] = kCountKept;  // the start channel
    k.tree.channelStreams = true;
    k.live.stream = LiveStream::SubFlag;
    k.live.popupStream = LiveStream::SubFlag;
    k.live.overlay = LiveOverlay::RecordMark;
    k.live.sound = LiveSound::StreamVolume;
    k.live.controlsOnPlayer = true;
    k.live.reopenOnSwitch = true;
    CopyPad(3, &k.ptz);
    k.play.road = SearchRoad::FindFile;
    k.play.channelReach = 32;
    k.play.start = PlayStart::Notified;
    k.play.failure = StartFailure::ZeroOrMinusOne;
    k.play.startCode = 1, k.play.pause = 3, k.play.resume = 4, k.play.frame = 8, k.play.leaveFrame = 7;
    k.play.stop = 2;
    k.play.clips = true;
    k.play.packedOsdTime = true;
    k.play.fromFirstRecord = true;
    k.play.sound = true;
    k.play.download = PbDownload::ByTime;
    k.local = {LocalPlayer::Port, 1, 3, 4, 8, 2, 1, true, LocalSound::File, true, LocalPicture::None, false,
               LocalZoom::None};
    return k;
}

}  // namespace kinds

// The none row first, then one row per stored type.
inline constexpr DeviceKind kDeviceKinds[] = {DeviceKind{}, kinds::Dvr(), kinds::Orx(), kinds::Nvr(), kinds::Ipc()};

// The row of a stored DevType; the none row for any other value.
constexpr const DeviceKind& KindOf(int devType) {
    for (const DeviceKind& k : kDeviceKinds)
        if (k.devType == devType) return k;
    return kDeviceKinds[0];
}

static_assert(KindOf(-1).kind == DevKind::None && KindOf(4).kind == DevKind::None, "unknown types");
static_assert(KindOf(0).kind == DevKind::Dvr && KindOf(1).kind == DevKind::Orx && KindOf(2).kind == DevKind::Nvr &&
                  KindOf(3).kind == DevKind::Ipc,
              "one row per stored type");

}  // namespace vistrel::model
