// The area overlays of the live previews on the mask, motion-detection and
// tampering pages: the rectangles read from a record and those the user
// draws, kept in preview-window pixels, the motion grid, and the maths
// between record (device) coordinates, the preview and the drawing surface.
//
// AreaOverlay is shared by the dialog's thread (it edits) and the library's
// render threads (draw callbacks take a scaled copy with Take and draw outside
// the lock). Every member locks one mutex for a few copies; none calls out.
// The free functions are pure.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vistrel/devcfg/remote_records.h"

namespace zrremote {

struct AreaRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const AreaRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

constexpr int kGridColumns = 22, kGridRows = 18;
using MotionGrid = std::array<std::array<bool, kGridColumns>, kGridRows>;  // [row][column]

// A record rectangle in the preview: x, y, x + width, y + height, each halved.
AreaRect PreviewRectOf(const vistrel::devcfg::RemoteRect& r);
// A preview rectangle for the record: smaller corner first, each value
// doubled (width and height from the absolute differences), cut to 16 bits.
vistrel::devcfg::RemoteRect DeviceRectOf(const AreaRect& r);
// A preview value on the surface: v * ratio, truncated toward zero.
int ScaleToSurface(int v, double ratio);
AreaRect ScaleRect(const AreaRect& r, double ratioX, double ratioY);
// A cell of the grid on a surface of width x height (unsigned division).
AreaRect CellRect(int row, int column, uint32_t width, uint32_t height);
// Sets every cell of the 22 x 18 division of a preview of width x height that
// the rectangle (any corner order, at least one pixel) intersects.
void MarkCells(MotionGrid& grid, const AreaRect& r, int width, int height);
int WatchedCells(const MotionGrid& grid);
// The grid of a motion record (rows 0-17, bytes 0-21; 1 is watched) and back
// (the other bytes of those rows untouched).
MotionGrid GridOf(const vistrel::devcfg::RemoteMotionCfg& r);
void StoreGrid(vistrel::devcfg::RemoteMotionCfg& r, const MotionGrid& grid);
void ClearGrid(vistrel::devcfg::RemoteMotionCfg& r);

class AreaOverlay {
public:
    // maxDrawn: rectangles kept before the next press starts over at the first.
    explicit AreaOverlay(int maxDrawn) : maxDrawn_(maxDrawn < 1 ? 1 : maxDrawn) {}

    void SetPreviewSize(int width, int height);
    int PreviewWidth() const;
    int PreviewHeight() const;

    // The areas shown from the record, in preview pixels.
    void SetShown(const std::vector<AreaRect>& areas);
    void SetGrid(const MotionGrid& grid);
    MotionGrid Grid() const;

    // Forgets the drawn rectangles (count 0).
    void ClearDrawn();
    // A press at a point of the preview (clamped into it) starts a rectangle
    // (x, y, x + grow, y + grow), also clamped, at the count, which starts over when full.
    void Press(int x, int y, int grow);
    // A drag moves the last rectangle's second corner (clamped); false when
    // no rectangle was started since the last ClearDrawn.
    bool Drag(int x, int y);
    std::vector<AreaRect> Drawn() const;

    // What a draw callback draws on a surface of width x height: the ratios
    // (also kept), the shown and drawn areas scaled to it, and the grid.
    struct Snapshot {
        double ratioX = 0, ratioY = 0;
        std::vector<AreaRect> shown, drawn;
        MotionGrid grid{};
    };
    Snapshot Take(uint32_t width, uint32_t height);
    // The ratios the last Take found (0 before any).
    double RatioX() const;
    double RatioY() const;

private:
    int Clamp(int v, int max) const { return v < 0 ? 0 : v > max ? max : v; }
    mutable std::mutex mu_;
    const int maxDrawn_;
    int width_ = 0, height_ = 0;
    double ratioX_ = 0, ratioY_ = 0;
    std::vector<AreaRect> shown_, drawn_;
    int count_ = 0;
    MotionGrid grid_{};
};

// ---- Page values ---------------------------------------------------------------

// Motion sensitivity list ("close", "0--lowest", "1" .. "4", "5--highest"):
// 255 is position 0, 0-5 are 1-6; another byte shows no selection (-1).
int MotionSensitivityPosition(uint8_t stored);
// The byte for a position; no selection keeps the stored byte.
uint8_t MotionSensitivityValue(int position, uint8_t stored);

// Tampering level: 0 off ("low" shown), 1-3 on with "low" .. "high"; a value
// above 3 shows on with no selection.
struct TamperLevel {
    bool enabled = false;
    int position = 0;
};
TamperLevel ShowTamperLevel(uint32_t stored);
// Off writes 0; on writes position + 1, or the stored value without a selection.
uint32_t TamperLevelValue(bool enabled, int position, uint32_t stored);

// The four mask areas in the preview (all-zero ones included).
std::vector<AreaRect> MaskPreviewAreas(const vistrel::devcfg::RemoteMaskCfg& r);
// The drawn rectangles in drawing order into areas 1.., the others cleared.
void ApplyMaskAreas(vistrel::devcfg::RemoteMaskCfg& r, const std::vector<AreaRect>& drawn);

// Alarm-output flags a page reads and writes: at most four.
int AlarmOutputSlots(int deviceOutputs);

}  // namespace zrremote
