/*
 * Works out which part of a picture is shown and where it lands. AdjustViewArea stores the user's
 * cut-out, SourceRect applies it to the picture size, DestinationRect fits the picture into the
 * window, and PlaceOnMonitors translates the window to each monitor's own coordinates. Nothing
 * here keeps state.
 */
#include "qdplay/geometry.h"

#include <algorithm>

namespace qdplay {

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return r.empty() ? Rect{} : r;
}

bool AdjustViewArea(int left, int right, int top, int bottom, ViewArea* view) {
    // The check is skipped when left or top is 0, which lets the all-zero call through to switch
    // the view off. A refusal leaves the view unchanged.
    if (left != 0 && top != 0 && (left == right || top == bottom)) return false;
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        view->on = false;
        return true;
    }
    view->area = Rect{left, top, right, bottom};
    view->on = true;
    return true;
}

Rect SourceRect(int pictureWidth, int pictureHeight, const ViewArea& view) {
    Rect s{0, 0, pictureWidth, pictureHeight};
    if (!view.on) return s;
    const Rect& a = view.area;
    // An edge counts only strictly inside the picture; otherwise the picture's own edge stays. For
    // a width of 704, an area from 100 to 800 gives 100 to 704.
    if (a.left > 0 && a.left < pictureWidth) s.left = a.left;
    if (a.right > 0 && a.right < pictureWidth) s.right = a.right;
    if (a.top > 0 && a.top < pictureHeight) s.top = a.top;
    if (a.bottom > 0 && a.bottom < pictureHeight) s.bottom = a.bottom;
    return s;
}

namespace {

// Shrinks one side and centres the result. 400x200 at 4:3 becomes 266 wide, moved right by 67. A
// ratio of 0 changes nothing.
void FitToRatio(Rect* d, double ratio) {
    int w = d->width(), h = d->height();
    if (w == 0 || h == 0 || ratio <= 0) return;
    double shape = double(w) / double(h);
    if (shape > ratio) {
        int narrow = int(h * ratio);
        if (narrow > 0 && narrow < w) {
            d->left += (w - narrow) / 2;
            d->right = d->left + narrow;
        }
    } else if (shape < ratio) {
        int low = int(w / ratio);
        if (low > 0 && low < h) {
            d->top += (h - low) / 2;
            d->bottom = d->top + low;
        }
    }
}

}  // namespace

Rect DestinationRect(const Rect& window, int displayType, bool keepProportions, int pictureWidth,
                     int pictureHeight) {
    Rect d = window;
    double ratio = 0;
    if (displayType == 1) ratio = double(4.0f / 3.0f);
    if (displayType == 2) ratio = double(16.0f / 9.0f);
    if (displayType == 3 && pictureWidth > 0 && pictureHeight > 0) ratio = double(pictureWidth) / pictureHeight;
    FitToRatio(&d, ratio);
    if (keepProportions && pictureWidth > 0 && pictureHeight > 0) {
        int64_t pw = pictureWidth, ph = pictureHeight;
        // A wide picture of 288 lines counts as 576 high, so 704x288 gets the proportions of
        // 704x576.
        if (pw > 700 && ph == 288) ph = 576;
        int64_t W = window.width(), H = window.height();
        // Cross-multiplied in 64 bits, without rounding or overflow. 704x576 in an 800x800 window:
        // 460800 < 563200, so 73 is cut at top and bottom.
        if (ph * W < pw * H) {
            int cut = int((H - W * ph / pw) / 2);
            d.top += cut;
            d.bottom -= cut;
        } else {
            int cut = int((W - H * pw / ph) / 2);
            d.left += cut;
            d.right -= cut;
        }
    }
    return d;
}

// Returns one entry per monitor in the order given, also for those the window misses. The window
// is not clipped: left 1800 on a monitor starting at 1920 becomes -120.
std::vector<MonitorPlacement> PlaceOnMonitors(const Rect& windowOnDesktop, const std::vector<Rect>& monitors) {
    std::vector<MonitorPlacement> out;
    for (const Rect& m : monitors) {
        MonitorPlacement p;
        p.drawn = !Intersect(windowOnDesktop, m).empty();
        if (p.drawn) {
            p.window = Rect{windowOnDesktop.left - m.left, windowOnDesktop.top - m.top, windowOnDesktop.right - m.left,
                            windowOnDesktop.bottom - m.top};
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace qdplay
