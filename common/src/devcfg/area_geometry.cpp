/*
 * Converts rectangles between device units and pixels of a window or picture: cover areas on a
 * fixed coordinate space, masks in thousandths, and motion grids in cells. Drags run from pixels
 * to a record, and the matching picture functions turn records back into rectangles for drawing.
 * The functions keep no state, and most give an empty result when a size is zero or negative.
 * Divisions drop the fraction, so a trip to the device units and back can lose a pixel.
 */
#include "vistrel/devcfg/area_geometry.h"

#include <cstdint>
#include <utility>

namespace vistrel::devcfg {

namespace {
int Trunc(double v) { return static_cast<int>(v); }
// Saturates instead of wrapping: -3 becomes 0 and 70000 becomes 65535, so an oversized drag can't
// turn into a small record value.
uint16_t ToU16(double v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<uint16_t>(v); }
}  // namespace

PixelRect Normalised(PixelRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The right and bottom edges may equal w and h, because they are exclusive ends. A rectangle
// wholly outside collapses to zero width or height.
PixelRect ClampedTo(PixelRect r, int w, int h) {
    return {ClampInt(r.left, 0, w), ClampInt(r.top, 0, h), ClampInt(r.right, 0, w), ClampInt(r.bottom, 0, h)};
}

PixelRect ScaleAreaToWindow(const CoverArea& a, int w, int h) {
    if (w <= 0 || h <= 0) return {};
    PixelRect r;
    r.left = Trunc(double(a.x) * w / kCoverSpaceWidth);
    r.top = Trunc(double(a.y) * h / kCoverSpaceHeight);
    r.right = Trunc(r.left + double(a.width) * w / kCoverSpaceWidth);
    r.bottom = Trunc(r.top + double(a.height) * h / kCoverSpaceHeight);
    return r;
}

CoverArea ScaleWindowToArea(PixelRect r, int w, int h) {
    if (w <= 0 || h <= 0) return {};
    // Ordering the corners first keeps both differences below non-negative; ToU16 would otherwise
    // store 0 for a drag made leftwards or upwards.
    r = Normalised(r);
    CoverArea a;
    a.x = ToU16(double(r.left) * kCoverSpaceWidth / w);
    a.y = ToU16(double(r.top) * kCoverSpaceHeight / h);
    a.width = ToU16(double(r.right - r.left) * kCoverSpaceWidth / w);
    a.height = ToU16(double(r.bottom - r.top) * kCoverSpaceHeight / h);
    return a;
}

void MarkMotionCells(MotionGrid& grid, PixelRect drag, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const PixelRect r = ClampedTo(Normalised(drag), w, h);
    // The end cell is excluded, so a cell that the drag only enters at its right or bottom stays
    // unmarked, while the cell it starts in counts. A drag within one cell marks nothing.
    for (int row = r.top / kMotionCellPixels; row < r.bottom / kMotionCellPixels; ++row)
        for (int column = r.left / kMotionCellPixels; column < r.right / kMotionCellPixels; ++column)
            grid.SetWatched(size_t(row), size_t(column), true);
}

MaskRect MaskFromDrag(int sx, int sy, int ex, int ey, int ww, int wh) {
    MaskRect m{};
    if (ww <= 0 || wh <= 0) return m;
    const PixelRect r = Normalised({sx, sy, ex, ey});
    // Gives thousandths of the whole: 100 of 352 pixels is 100000 / 352 = 284. The 64-bit argument
    // keeps v * 1000 from overflowing an int.
    auto part = [](int64_t v, int whole) { return ToU16(double(v * 1000 / whole)); };
    m.inUse = 1;
    m.x = part(r.left, ww);
    m.y = part(r.top, wh);
    m.width = part(int64_t(r.right) - r.left, ww);
    m.height = part(int64_t(r.bottom) - r.top, wh);
    return m;
}

PixelRect MaskInPicture(const MaskRect& m, int w, int h) {
    if (w <= 0 || h <= 0) return {};
    PixelRect r;
    // Reverses MaskFromDrag with truncation: 284 in a picture 352 wide gives 99968 / 1000 = 99,
    // one less than the 100 it came from.
    r.left = int(int64_t(m.x) * w / 1000);
    r.top = int(int64_t(m.y) * h / 1000);
    r.right = r.left + int(int64_t(m.width) * w / 1000);
    r.bottom = r.top + int(int64_t(m.height) * h / 1000);
    return r;
}

PixelRect WindowRectInPicture(PixelRect r, int ww, int wh, int w, int h) {
    if (ww <= 0 || wh <= 0) return {};
    return {int(int64_t(r.left) * w / ww), int(int64_t(r.top) * h / wh), int(int64_t(r.right) * w / ww),
            int(int64_t(r.bottom) * h / wh)};
}

// Returns -1 for bad input, otherwise 0 to count. With span 704 and count 22, position 703 gives
// 21 and position 704 gives 22, which is valid only as an exclusive end.
int CellIndexAt(int span, int count, int position) {
    if (span <= 0 || count <= 0 || position < 0) return -1;
    // i * span <= position * count, in integers: a cell edge at the window's edge is reached exactly.
    const int64_t i = int64_t(position) * count / span;
    return int(i > count ? count : i);
}

CellRange MotionDragCells(const NewMotionCfg& cfg, int sx, int sy, int ex, int ey, int ww, int wh) {
    const cfg::GridShape g = cfg.Grid();
    if (g.rows == 0 || g.columns == 0 || ww <= 0 || wh <= 0) return {};
    const int rows = int(g.rows), columns = int(g.columns);
    // Only the end point is clamped, and the corners are not reordered. A drag to the left
    // therefore gives an endColumn no greater than firstColumn.
    ex = ex > ww ? ww : ex;
    ey = ey > wh ? wh : ey;
    CellRange r;
    r.firstColumn = CellIndexAt(ww, columns, sx);
    r.endColumn = CellIndexAt(ww, columns, ex);
    r.firstRow = CellIndexAt(wh, rows, sy);
    r.endRow = CellIndexAt(wh, rows, ey);
    if (r.firstColumn < 0 || r.firstRow < 0) return {};
    return r;
}

bool ToggleMotionCells(NewMotionCfg& cfg, const CellRange& range) {
    if (range.Empty()) return false;
    // The first cell decides for the whole range: all cells take the opposite of its state, so a
    // mixed range becomes uniform. It must be read before the loop changes it.
    const bool on = !cfg.Cell(size_t(range.firstRow), size_t(range.firstColumn));
    for (int row = range.firstRow; row < range.endRow; ++row)
        for (int column = range.firstColumn; column < range.endColumn; ++column)
            cfg.SetCell(size_t(row), size_t(column), on);
    return true;
}

PixelRect MotionCellInPicture(int row, int column, int rows, int columns, int w, int h) {
    if (rows <= 0 || columns <= 0) return {};
    const double cw = double(w) / columns, ch = double(h) / rows;
    PixelRect r;
    r.left = Trunc(column * cw);
    r.top = Trunc(row * ch);
    // Adds the cell width to the truncated left edge. With 100 pixels and 3 columns, column 2 runs
    // from 66 to 99, not to 100.
    r.right = Trunc(r.left + cw);
    r.bottom = Trunc(r.top + ch);
    return r;
}

}  // namespace vistrel::devcfg
