// Rules of the remote-playback page, free of windows: which window a page slot
// shows, the tool bar's button sets and the set a selected window asks for, the
// bit-rate text, the recording mark's size and place, the zoom region of a drag,
// the rubber band in picture pixels and the playback window's menu. Pure
// functions; the page calls them on the user-interface thread, the overlay
// (MarkOf, RubberBand) on a library thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "client_commands.h"

namespace vistrel::pbcore {

constexpr int kPbWindows = 16;

// The last page index for a count of windows per page (ceil(16 / n) - 1); 0 for n <= 0.
int LastPage(int perPage);
// The window of a slot: (page x perPage + slot) mod 16.
int WindowInSlot(int page, int perPage, int slot);
// The window lies among the perPage slots of the page.
bool OnPage(int window, int page, int perPage);

enum class ButtonSet { AllDisabled, Stopped, Playing, Paused, Downloading, PlayOnly, DownloadOnly };
enum class Btn : int8_t { Keep = -1, Off = 0, On = 1 };
struct ButtonStates {
    Btn play, pause, stop, frame, zoom, download, capture, clip;
    Btn downloadActive;  // the download button's look
};
// The enabled states of a set; the play button keeps its state while the download dialog is open.
ButtonStates StatesOf(ButtonSet set, bool downloadOpen);

enum { kWndPlaying = 0, kWndPaused = 2, kWndStopped = 3 };
// The set for the selected window: its state, single-frame flag, segments on its
// time-bar row and rights 12 (play) and 13 (download) for its channel.
ButtonSet SetForWindow(int state, bool singleFrame, int rowSegments, bool canPlay, bool canDownload);

// What remote playback does differently per DevType (0-3).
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
struct RemotePlayType {
    // The library's play-control codes (DVR_PB_*, DVR_PB1_*, DVR_PB2_* of its
    // header), -1 where the type sends none.
    int32_t start;  // after a start that gave a handle
    int32_t pause, resume, frame;
    int32_t leaveFrame;  // leaves single-frame mode
    int32_t stop;        // before the stop
    CaptureChannel capture;
    bool checkFiles;  // a picture counts only when its file reads back
    bool rights;      // the device user's rights to play and to clip are asked
    bool clips;       // records clips of the playback
    PbZoom zoom;
    bool playerIndex;      // picture size and region go to the library's player index
    bool packedOsdTime;    // the OSD time is a packed date-time, else six LONGs
    bool fromFirstRecord;  // the play button starts at the first record's time, else at 00:00:00
    bool sound;            // a window plays its channel's sound
    bool soundOnZero;      // the sound's start volume and stop name channel 0, else the channel
    PbDownload download;
    bool windowCount;  // a download walks the device's window count, else its channel rows
};
inline constexpr RemotePlayType kRemotePlayTable[4] = {
    {1, 3, 4, 8, 7, -1, CaptureChannel::None, false, false, false, PbZoom::Window, true, false, false, false, false,
     PbDownload::None, false},
    {3, 7, 3, 6, 3, 8, CaptureChannel::FromOne, false, false, false, PbZoom::Window, false, false, false, true, true,
     PbDownload::Dump, false},
    {-1, 0, 3, 5, 3, -1, CaptureChannel::FromZero, true, true, true, PbZoom::Stream, false, true, true, true, false,
     PbDownload::ByTime, true},
    {1, 3, 4, 8, 7, 2, CaptureChannel::None, false, false, true, PbZoom::None, false, true, true, true, false,
     PbDownload::ByTime, false},
};
// The row of a DevType; nullptr past 3.
inline const RemotePlayType* RemotePlayOf(int devType) {
    return devType >= 0 && devType < 4 ? &kRemotePlayTable[devType] : nullptr;
}

// The play-control code that leaves single-frame mode (3 for DevType 1 and 2, 7 otherwise).
int32_t LeaveSingleFrameCode(int devType);

// "%d Byte/S" below 1024 bytes per second, otherwise "%.1f KB/S" of whole kibibytes.
std::string BitRateText(uint64_t bitsPerSecond);

// The "R" mark on a picture of the width: font height 25 k at ((w / 4) x 3, 20 k),
// k = w / 300 for w >= 300, else 1.
struct MarkPlace {
    int height, x, y;
};
MarkPlace MarkOf(int pictureWidth);

struct Point {
    int x, y;
};
struct Region {
    int32_t left, top, right, bottom;
};
static_assert(sizeof(Region) == 16, "the library's region record");
// The picture region of a drag from start to end in a video area of the size: the
// points as fractions of the area, put in order, times the picture size (truncated).
// False when nothing is zoomed (no movement, or an empty area or picture).
bool ZoomRegion(Point start, Point end, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
                Region* out);
// The rubber band's corners in picture pixels (unsigned division); false for an empty area.
bool RubberBand(Point start, Point current, int areaWidth, int areaHeight, int pictureWidth, int pictureHeight,
                Region* out);

// The playback window's context menu.
struct MenuInput {
    bool stopped = true;
    bool clipping = false;     // the channel's clip flag
    bool bitRateShown = false;
    bool fullScreen = false;   // the main frame's remote full screen
    bool regionZoomed = false;
    int page = 0, perPage = 4;
};
struct MenuItem {
    int id;          // 0: separator
    int langIndex;   // -1: separator
    bool greyed;
};
std::vector<MenuItem> PlaybackMenu(const MenuInput& in);

}  // namespace vistrel::pbcore
