// The renderer's geometry as pure functions: view area, source and destination rectangles,
// which monitors a window is drawn on. Used by the Windows renderer on its drawing thread.
#pragma once
#include <cstdint>
#include <vector>

namespace qdplay {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
Rect Intersect(const Rect& a, const Rect& b);

struct ViewArea {
    bool on = false;
    Rect area;
};
// AdjustViewArea: an area without width or height with left and top non-zero changes
// nothing (false); all zeros switches it off; anything else is kept and switched on.
bool AdjustViewArea(int left, int right, int top, int bottom, ViewArea* view);

// The part of the picture shown: the view area's edges that lie strictly inside the picture.
Rect SourceRect(int pictureWidth, int pictureHeight, const ViewArea& view);

// Display types: 0 the window's shape, 1 4:3, 2 16:9, 3 the picture's own ratio.
// window is the window's rectangle in the monitor's coordinates; the one-pixel border is not
// taken off here.
Rect DestinationRect(const Rect& window, int displayType, bool keepProportions, int pictureWidth,
                     int pictureHeight);

// Per monitor: whether the window is drawn there and its rectangle in the monitor's coordinates.
struct MonitorPlacement {
    bool drawn = false;
    Rect window;
};
std::vector<MonitorPlacement> PlaceOnMonitors(const Rect& windowOnDesktop, const std::vector<Rect>& monitors);

}  // namespace qdplay
