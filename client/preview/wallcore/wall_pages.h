// Arithmetic of the live wall and its windows, apart from any window: pages and
// the window shown in each cell, the wall area, hit tests and zoom rectangles,
// the live-start arguments per device type and the overlay's text placement. The
// wall shell calls it on the user-interface thread; the overlay helpers are also
// called from the device library's drawing threads (they only compute).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "vistrel/wall_layout.h"

namespace wallcore {

using vistrel::WallRect;

constexpr int kWindows = 64;
constexpr int kToolBarHeight = 46;
// Cell margins of the wall: left, top, right, bottom.
constexpr WallRect kCellMargins = {2, 2, 0, 0};

// Pages of a split count: 64 / split, one more when it leaves a remainder;
// 0 for a count that is not a wall size.
int PageCount(int split);
// Position of the window in cell (0-based) of page: page * split + cell, less 64
// past 63 (the last page of a count that does not divide 64 wraps). -1 for a
// cell or page out of range.
int WindowAtCell(int page, int split, int cell);
// The cell of page that shows position, or -1 when it is not on that page.
int CellOfWindow(int page, int split, int position);

// The area the cells share: the client rectangle with its top 1 pixel lower, its
// right 1 pixel further left and 46 pixels left at the bottom for the tool bar;
// the whole client rectangle in full-screen mode.
WallRect WallArea(const WallRect& client, bool fullScreen);
// Cells of a page in the wall area (margins above); false for a bad count.
bool PageCells(const WallRect& area, int split, WallRect* out);
// Where a zoomed window goes: the client rectangle less 2 pixels on each side in
// full-screen mode, else with left, top and right moved in 1 pixel and the bottom
// up 47.
WallRect ZoomRect(const WallRect& client, bool fullScreen);
// Where the zoomed window goes when a page is laid out: the wall area less 2
// pixels on each side.
WallRect ZoomedLayoutRect(const WallRect& area);
// The rectangle the selection frame goes round while zoomed: the client
// rectangle less 1 pixel on each side, less the tool-bar strip unless full screen.
WallRect ZoomedFrameRect(const WallRect& client, bool fullScreen);

// Position under a point in wall client coordinates, or -1: zoomed, the selected
// position anywhere in the wall area; else the first cell of the page holding it.
int HitTest(const WallRect& client, bool fullScreen, int split, int page, bool zoomed, int selected, int x, int y);

// The stream and last arguments of the live start by device type; false for a
// type the window does not open.
struct RealPlayArgs {
    uint32_t stream;
    int32_t last;
};
bool RealPlayArguments(int devType, int32_t saveCodeStream, uint8_t deviceMode, RealPlayArgs* out);

// Text of the overlay: font height 25 * n with n = width / 300 (at least 1), and
// where "R" goes.
struct OverlayText {
    int fontHeight;
    int x, y;
};
// Type 2: "R" at three quarters of the picture width, 10 * n down.
OverlayText OverlayTextType2(int pictureWidth);
// Type 3: "R" at (110, 15), the font from the device context's width.
OverlayText OverlayTextType3(int width);
// A point of the video area in picture coordinates (whole quotients); an empty
// area leaves it unchanged.
void ScaleToPicture(int areaW, int areaH, int pictureW, int pictureH, int* x, int* y);

// The preview's lower tabs (PTZ, presets, cruise, picture) in a row w pixels wide:
// 0.268, 0.232, 0.232 and 0.268 of w, each product cut to whole pixels.
struct TabPlace {
    int x, width;
};
void LowerTabPlaces(int w, TabPlace (&out)[4]);

// The square split count for count windows (1, 4, 9 ... 64); 0 (no change) for 0
// or more than 64.
int SplitForCount(int count);
// The smallest n*n (n 1..8) with (n-1)^2 <= channels <= n^2; 0 above 64.
int SplitForChannels(int channels);

// The picture panel's rules: values a device is sent (contrast 20 or more and
// b*b + 2*c*c + 8*s at least 10000), the label of a slider position (DevType 1 in
// percent of 255, remainder dropped, with "%"; others the position), and the
// models whose sliders a refresh leaves as they were.
bool PicturePlausible(int brightness, int contrast, int saturation);
std::string PictureLabel(int devType, int position);
bool PictureModelListed(int modelCode);

}  // namespace wallcore
