/*
 * Converts areas between device units (twice the preview's), preview pixels and the video surface,
 * and holds what is painted over the preview. AreaOverlay guards its sizes, areas, grid and ratios
 * with one mutex. Press starts an area, Drag moves its free corner, and Take hands out a scaled
 * copy for painting. SetPreviewSize has to come first, because points are clamped to that size and
 * the ratios are taken from it. The remaining functions map stored grids, levels and mask areas to
 * page values and back.
 */
#include "zrremote/area_overlay.h"

#include <algorithm>
#include <cstdlib>

namespace zrremote {

using vistrel::devcfg::RemoteMotionCfg;
using vistrel::devcfg::RemoteRect;

AreaRect PreviewRectOf(const RemoteRect& r) {
    // The right edge halves the sum instead of adding two halves, which loses less: x 101 and
    // width 101 give 202 / 2 = 101, not 50 + 50 = 100.
    return {r.x / 2, r.y / 2, (int(r.x) + r.width) / 2, (int(r.y) + r.height) / 2};
}

// Accepts corners in either order, as a drag up or to the left leaves them: (50,40) to (10,20)
// gives x 20, y 40, width 80, height 40. Preview values must lie in 0-32767 for the doubled number
// to fit its 16 bits.
RemoteRect DeviceRectOf(const AreaRect& r) {
    RemoteRect d{};
    d.x = uint16_t(2 * std::min(r.left, r.right));
    d.y = uint16_t(2 * std::min(r.top, r.bottom));
    d.width = uint16_t(2 * std::abs(r.right - r.left));
    d.height = uint16_t(2 * std::abs(r.bottom - r.top));
    return d;
}

int ScaleToSurface(int v, double ratio) { return int(v * ratio); }

AreaRect ScaleRect(const AreaRect& r, double ratioX, double ratioY) {
    return {ScaleToSurface(r.left, ratioX), ScaleToSurface(r.top, ratioY), ScaleToSurface(r.right, ratioX),
            ScaleToSurface(r.bottom, ratioY)};
}

AreaRect CellRect(int row, int column, uint32_t width, uint32_t height) {
    const uint32_t c = uint32_t(column), r = uint32_t(row);
    // Offset and cell size are truncated separately, so neighbours may leave a pixel between them:
    // at width 100 column 1 spans 4 to 8 and column 2 starts at 9. MarkCells computes its own
    // edges and does not use these.
    return {int(c * width / kGridColumns), int(r * height / kGridRows),
            int(width / kGridColumns + c * width / kGridColumns), int(height / kGridRows + r * height / kGridRows)};
}

// Only sets cells, so calls for several areas add up; start from an empty grid to replace a
// selection.
void MarkCells(MotionGrid& grid, const AreaRect& r, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const long long left = std::min(r.left, r.right), top = std::min(r.top, r.bottom);
    // A click without a drag has no extent; treating it as one pixel wide and high lets it still
    // mark the cell it hits.
    const long long right = std::max<long long>(std::max(r.left, r.right), left + 1);
    const long long bottom = std::max<long long>(std::max(r.top, r.bottom), top + 1);
    // Cell c covers [c * w / 22, (c + 1) * w / 22): the cells tile the preview.
    for (int row = 0; row < kGridRows; ++row) {
        const long long y0 = 1LL * row * height / kGridRows, y1 = 1LL * (row + 1) * height / kGridRows;
        if (top >= y1 || bottom <= y0) continue;
        for (int col = 0; col < kGridColumns; ++col) {
            const long long x0 = 1LL * col * width / kGridColumns, x1 = 1LL * (col + 1) * width / kGridColumns;
            // Both ranges exclude their right end: at width 220, an area from 15 to 20 marks
            // column 1 only, one from 15 to 21 also column 2.
            if (left < x1 && right > x0) grid[size_t(row)][size_t(col)] = true;
        }
    }
}

int WatchedCells(const MotionGrid& grid) {
    int n = 0;
    for (const auto& row : grid)
        for (bool cell : row) n += cell;
    return n;
}

MotionGrid GridOf(const RemoteMotionCfg& r) {
    MotionGrid g{};
    for (int row = 0; row < kGridRows; ++row)
        for (int col = 0; col < kGridColumns; ++col) g[size_t(row)][size_t(col)] = r.grid[row][col] == 1;
    return g;
}

void StoreGrid(RemoteMotionCfg& r, const MotionGrid& grid) {
    for (int row = 0; row < kGridRows; ++row)
        for (int col = 0; col < kGridColumns; ++col) r.grid[row][col] = grid[size_t(row)][size_t(col)] ? 1 : 0;
}

void ClearGrid(RemoteMotionCfg& r) { StoreGrid(r, MotionGrid{}); }

// ---- AreaOverlay -----------------------------------------------------------------

void AreaOverlay::SetPreviewSize(int width, int height) {
    std::lock_guard<std::mutex> lock(mu_);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
}

int AreaOverlay::PreviewWidth() const {
    std::lock_guard<std::mutex> lock(mu_);
    // The methods that already hold mu_ read width_ directly; calling this getter from them would
    // lock a non-recursive mutex twice.
    return width_;
}

int AreaOverlay::PreviewHeight() const {
    std::lock_guard<std::mutex> lock(mu_);
    return height_;
}

void AreaOverlay::SetShown(const std::vector<AreaRect>& areas) {
    std::lock_guard<std::mutex> lock(mu_);
    shown_ = areas;
}

void AreaOverlay::SetGrid(const MotionGrid& grid) {
    std::lock_guard<std::mutex> lock(mu_);
    grid_ = grid;
}

MotionGrid AreaOverlay::Grid() const {
    std::lock_guard<std::mutex> lock(mu_);
    return grid_;
}

void AreaOverlay::ClearDrawn() {
    std::lock_guard<std::mutex> lock(mu_);
    // List and count are reset together, since Drag takes count_ - 1 as an index into drawn_.
    drawn_.clear();
    count_ = 0;
}

void AreaOverlay::Press(int x, int y, int grow) {
    std::lock_guard<std::mutex> lock(mu_);
    // After maxDrawn_ areas the next press starts over at the first slot. The list keeps its
    // length, so the older areas stay until they are overwritten one by one.
    if (count_ >= maxDrawn_) count_ = 0;
    x = Clamp(x, width_);
    y = Clamp(y, height_);
    // grow gives the new area a starting size before any drag, cut at the preview's edge.
    AreaRect r{x, y, Clamp(x + grow, width_), Clamp(y + grow, height_)};
    if (size_t(count_) < drawn_.size())
        drawn_[size_t(count_)] = r;
    else
        drawn_.push_back(r);
    ++count_;
}

bool AreaOverlay::Drag(int x, int y) {
    std::lock_guard<std::mutex> lock(mu_);
    if (count_ == 0) return false;
    // The area pressed last, which after a wrap is not the last in the list. Its right or bottom
    // may end up below left or top; DeviceRectOf and MarkCells sort the corners.
    AreaRect& r = drawn_[size_t(count_ - 1)];
    r.right = Clamp(x, width_);
    r.bottom = Clamp(y, height_);
    return true;
}

std::vector<AreaRect> AreaOverlay::Drawn() const {
    std::lock_guard<std::mutex> lock(mu_);
    return drawn_;
}

AreaOverlay::Snapshot AreaOverlay::Take(uint32_t width, uint32_t height) {
    Snapshot s;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A surface 704 wide over a preview of 352 gives 2.0. Without a preview size the ratio is
        // 0, which avoids the division and collapses the areas to the origin.
        ratioX_ = width_ > 0 ? double(width) / width_ : 0;
        ratioY_ = height_ > 0 ? double(height) / height_ : 0;
        s.ratioX = ratioX_;
        s.ratioY = ratioY_;
        s.shown = shown_;
        s.drawn = drawn_;
        s.grid = grid_;
    }
    // Scaling works on the copies after the lock is released, and with the snapshot's own ratios,
    // as a later Take may already have replaced the members.
    for (AreaRect& r : s.shown) r = ScaleRect(r, s.ratioX, s.ratioY);
    for (AreaRect& r : s.drawn) r = ScaleRect(r, s.ratioX, s.ratioY);
    return s;
}

double AreaOverlay::RatioX() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ratioX_;
}

double AreaOverlay::RatioY() const {
    std::lock_guard<std::mutex> lock(mu_);
    return ratioY_;
}

// ---- Page values ---------------------------------------------------------------

int MotionSensitivityPosition(uint8_t stored) {
    if (stored == RemoteMotionCfg::kSensitivityOff) return 0;
    // Stored 0-5 take positions 1-6 because position 0 is the off entry; other values show no
    // selection.
    return stored <= 5 ? stored + 1 : -1;
}

uint8_t MotionSensitivityValue(int position, uint8_t stored) {
    // Without a valid selection the stored byte goes back unchanged, even one the list cannot
    // show.
    if (position < 0 || position > 6) return stored;
    return position == 0 ? RemoteMotionCfg::kSensitivityOff : uint8_t(position - 1);
}

TamperLevel ShowTamperLevel(uint32_t stored) {
    if (stored == 0) return {false, 0};
    // Levels 1-3 become positions 0-2; a higher level still shows as enabled, but without a
    // selection.
    return {true, stored <= 3 ? int(stored) - 1 : -1};
}

uint32_t TamperLevelValue(bool enabled, int position, uint32_t stored) {
    if (!enabled) return 0;
    // Zero means disabled, so switching on without a choice stores level 1; any other stored level
    // is kept.
    if (position < 0 || position > 2) return stored == 0 ? 1 : stored;
    return uint32_t(position + 1);
}

std::vector<AreaRect> MaskPreviewAreas(const vistrel::devcfg::RemoteMaskCfg& r) {
    std::vector<AreaRect> areas;
    // Unused areas are kept as empty rectangles, so positions match those in the record.
    for (const RemoteRect& a : r.areas) areas.push_back(PreviewRectOf(a));
    return areas;
}

void ApplyMaskAreas(vistrel::devcfg::RemoteMaskCfg& r, const std::vector<AreaRect>& drawn) {
    // Rewrites all slots: those without a drawn area are zeroed, and drawn areas beyond kAreas are
    // ignored.
    for (size_t i = 0; i < vistrel::devcfg::RemoteMaskCfg::kAreas; ++i)
        r.areas[i] = i < drawn.size() ? DeviceRectOf(drawn[i]) : RemoteRect{};
}

int AlarmOutputSlots(int deviceOutputs) { return deviceOutputs < 0 ? 0 : deviceOutputs > 4 ? 4 : deviceOutputs; }

}  // namespace zrremote
