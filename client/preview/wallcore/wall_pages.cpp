/*
 * Computes which window each wall cell shows, where cells and zoomed windows lie, and a few
 * device-dependent values for live start, overlay and picture panel. A hit test ties the first
 * parts together: client rectangle to wall area, area to cells, cell to window position. Cell
 * layout and device properties come from the vistrel helpers, while the rest is integer arithmetic
 * on the arguments. No state is kept between calls, and -1, 0 or false reports input that has no
 * answer.
 */
#include "wall_pages.h"

#include <algorithm>

#include "device_kind.h"

namespace wallcore {

int PageCount(int split) {
    if (!vistrel::IsWallSize(split)) return 0;
    return kWindows / split + (kWindows % split ? 1 : 0);
}

int WindowAtCell(int page, int split, int cell) {
    // A bad split needs no test of its own: PageCount gives 0 for it, so any page is out of range.
    if (page < 0 || page >= PageCount(split) || cell < 0 || cell >= split) return -1;
    // Subtracting 64 once is enough, because the last page starts below 64 and a split is at most
    // 64.
    int position = page * split + cell;
    return position > kWindows - 1 ? position - kWindows : position;
}

int CellOfWindow(int page, int split, int position) {
    for (int cell = 0; cell < split; ++cell)
        if (WindowAtCell(page, split, cell) == position) return cell;
    return -1;
}

WallRect WallArea(const WallRect& client, bool fullScreen) {
    if (fullScreen) return client;
    return {client.left, client.top + 1, client.right - 1, client.bottom - kToolBarHeight};
}

bool PageCells(const WallRect& area, int split, WallRect* out) {
    return vistrel::CalcWallLayout(area, split, kCellMargins, out);
}

WallRect ZoomRect(const WallRect& client, bool fullScreen) {
    if (fullScreen) return {client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    return {client.left + 1, client.top + 1, client.right - 1, client.bottom - 47};
}

WallRect ZoomedLayoutRect(const WallRect& area) {
    return {area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
}

WallRect ZoomedFrameRect(const WallRect& client, bool fullScreen) {
    return {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1 - (fullScreen ? 0 : kToolBarHeight)};
}

namespace {
// Left and top belong to the rectangle, right and bottom do not, so two cells sharing an edge
// never both claim a point.
bool Inside(const WallRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

int HitTest(const WallRect& client, bool fullScreen, int split, int page, bool zoomed, int selected, int x, int y) {
    const WallRect area = WallArea(client, fullScreen);
    if (zoomed) return Inside(area, x, y) ? selected : -1;
    // Room for the largest split, since PageCells fills one rectangle per cell.
    WallRect cells[kWindows];
    if (!PageCells(area, split, cells)) return -1;
    for (int cell = 0; cell < split; ++cell)
        if (Inside(cells[cell], x, y)) return WindowAtCell(page, split, cell);
    return -1;
}

bool RealPlayArguments(int devType, int32_t saveCodeStream, uint8_t deviceMode, RealPlayArgs* out) {
    // The device type selects the stream rule, and that rule fills both output fields.
    return vistrel::model::LiveStartArguments(vistrel::model::KindOf(devType).live.stream, saveCodeStream, deviceMode,
                                              &out->stream, &out->last);
}

namespace {
int Scale(int width) { return std::max(1, width / 300); }
}  // namespace

OverlayText OverlayTextType2(int pictureWidth) {
    const int n = Scale(pictureWidth);
    // The width is divided before it is multiplied, so x is a multiple of 3: 299 gives 222, not
    // 224.
    return {25 * n, pictureWidth / 4 * 3, 10 * n};
}

OverlayText OverlayTextType3(int width) { return {25 * Scale(width), 110, 15}; }

void ScaleToPicture(int areaW, int areaH, int pictureW, int pictureH, int* x, int* y) {
    // Avoids a division by zero while the video area has no size.
    if (areaW <= 0 || areaH <= 0) return;
    *x = int(int64_t(*x) * pictureW / areaW);
    *y = int(int64_t(*y) * pictureH / areaH);
}

void LowerTabPlaces(int w, TabPlace (&out)[4]) {
    // In thousandths: 0.732 * 500 in doubles is 365.99...
    const int wide = w * 268 / 1000, narrow = w * 232 / 1000;
    out[0] = {0, wide};
    out[1] = {wide, narrow};
    // Starts at half the row, not at the end of the second tab, so rounding can leave a pixel
    // between them.
    out[2] = {w / 2, narrow};
    out[3] = {w * 732 / 1000, wide};
}

int SplitForCount(int count) {
    // Zero has to be caught here, as SplitForChannels would answer 1 for it.
    if (count <= 0 || count > 64) return 0;
    return SplitForChannels(count);
}

int SplitForChannels(int channels) {
    // Going upwards makes a square settle on its own root: 4 satisfies both n = 2 and n = 3, and 2
    // is met first.
    for (int n = 1; n <= 8; ++n)
        if ((n - 1) * (n - 1) <= channels && channels <= n * n) return n * n;
    return 0;
}

bool PicturePlausible(int brightness, int contrast, int saturation) {
    return contrast >= 20 && brightness * brightness + 2 * contrast * contrast + 8 * saturation >= 10000;
}

std::string PictureLabel(int devType, int position) {
    // Multiplying before dividing keeps the percentage: 128 / 255 alone would be 0.
    return vistrel::model::KindOf(devType).live.percentPicture ? std::to_string(position * 100 / 255) + "%"
                                                               : std::to_string(position);
}

bool PictureModelListed(int code) {
    return code == 8406 || code == 8407 || (code >= 10400 && code <= 10404) || code == 10800 ||
           (code >= 11400 && code <= 11405) || (code >= 11800 && code <= 11803) || code == 11809 || code == 11904 ||
           code == 11905;
}

}  // namespace wallcore
