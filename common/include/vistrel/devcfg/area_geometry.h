// Geometry of the setup windows that draw over live video: the classic area
// editors (cells of 16 x 16 window pixels, the 704 x 576 cover space), the newer
// privacy masks (thousandths of the picture) and the newer motion grid (the
// device's columns and rows over the window or the picture). Pure functions;
// every window or picture size of 0 or less gives an empty result.
#pragma once
#include <cstdint>

#include "vistrel/devcfg/classic_picture.h"
#include "vistrel/devcfg/newer_records.h"

namespace vistrel::devcfg {

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Left <= right and top <= bottom, by swapping.
PixelRect Normalised(PixelRect r);
// Each edge kept within 0..w and 0..h.
PixelRect ClampedTo(PixelRect r, int w, int h);
inline int ClampInt(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// ---- classic (704 x 576 space, 16-pixel cells) ----

constexpr int kCoverSpaceWidth = 704;
constexpr int kCoverSpaceHeight = 576;
constexpr int kMotionCellPixels = 16;

// Cover space into a w x h window, each value truncated toward zero.
PixelRect ScaleAreaToWindow(const CoverArea& area, int w, int h);
// A window rectangle (normalised first) into the cover space; all zero for a bad size.
CoverArea ScaleWindowToArea(PixelRect r, int w, int h);
// A window position down to the edge of its 16-pixel cell.
inline int SnapToCell(int v) { return v & ~(kMotionCellPixels - 1); }
// Sets the cells a drag covers: rows top/16 up to bottom/16 and columns left/16 up to
// right/16 (ends excluded) of the normalised rectangle clamped to the w x h window.
void MarkMotionCells(MotionGrid& grid, PixelRect drag, int w, int h);

// ---- newer privacy masks (thousandths) ----

// The mask of a drag from (sx, sy) to (ex, ey) in a ww x wh window, ends in either order:
// in use, x = left * 1000 / ww, width = (right - left) * 1000 / ww (integer division).
MaskRect MaskFromDrag(int sx, int sy, int ex, int ey, int ww, int wh);
// A mask in a w x h picture: left = x * w / 1000, right = left + width * w / 1000.
PixelRect MaskInPicture(const MaskRect& mask, int w, int h);
// A window point in a w x h picture: x * w / ww, y * h / wh (truncated).
PixelRect WindowRectInPicture(PixelRect r, int ww, int wh, int w, int h);

// ---- newer motion grid ----

struct CellRange {
    int firstRow = 0, endRow = 0, firstColumn = 0, endColumn = 0;  // ends excluded
    bool Empty() const { return firstRow >= endRow || firstColumn >= endColumn; }
};
// Cells of span / count pixels each: the largest i in 0..count with
// i * span / count <= position, compared exactly; -1 when there is none.
int CellIndexAt(int span, int count, int position);
// The cells a drag from (sx, sy) to (ex, ey) in a ww x wh window toggles: from the
// cell of the start up to, not including, the cell of the end (the end is first
// cut to the window). Empty for a drag left, up or within one cell, and for a grid
// without rows or columns (the grid is the record's, cut to its 640 bytes).
CellRange MotionDragCells(const NewMotionCfg& cfg, int sx, int sy, int ex, int ey, int ww, int wh);
// The first cell of the range decides: set, every cell of the range is cleared;
// else every cell is set. False (nothing changed) for an empty range.
bool ToggleMotionCells(NewMotionCfg& cfg, const CellRange& range);
// Cell (row, column) of a rows x columns grid in a w x h picture (floating cell size,
// each edge truncated).
PixelRect MotionCellInPicture(int row, int column, int rows, int columns, int w, int h);

}  // namespace vistrel::devcfg
