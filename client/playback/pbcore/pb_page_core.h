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
#include "device_kind.h"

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

// What remote playback does differently per device kind: the kind's PlayRules.
using vistrel::model::CaptureChannel;
using vistrel::model::PbDownload;
using vistrel::model::PbZoom;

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
