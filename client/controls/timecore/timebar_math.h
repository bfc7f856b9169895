// Arithmetic of the 24-hour record time bar: zoom levels and their cells,
// time of day to pixel offset and back, the cell pass of a paint (scroll
// clamping and re-anchoring after a zoom), the scrolling keys, the bands of
// the vertical gradient, and the choice of the seek time for a click.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::timebar {

constexpr int kRowCount = 16;
constexpr int kLeftMargin = 80;
constexpr int kRightMargin = 10;
constexpr int kHeaderHeight = 36;
constexpr int kRowHeight = 25;
constexpr int kMaxZoom = 5;
constexpr int kMaxCells = 289;
// Cells that a click can land in (the last cell of level 5 is the 24:00 mark).
constexpr int kLookupCells = 288;

// Cells of a zoom level, the last one being the 24:00 mark: 13, 25, 49, 97, 145, 289.
int CellCount(int level);
// Seconds that one cell spans: 7200, 3600, 1800, 900, 600, 300.
int CellSeconds(int level);
// Twelve cells always span the width between the margins.
int CellWidth(int clientWidth);
// Hour and minute at the left edge of cell k.
void CellStart(int level, int k, int* hour, int* minute);
// Header label of cell k ("%02d:%02d").
std::wstring CellLabel(int level, int k);

// Offset in pixels of a time of day from the start of the day. The fraction
// of a pixel rounds up only when above one half.
int TimeToOffset(int level, int cellWidth, int hour, int minute, int second);

// Left and right x of every cell at the last paint, and which were visible.
struct CellPass {
    int left[kMaxCells] = {};
    int right[kMaxCells] = {};
    int count = 0;
    int firstVisible = -1;
    int lastVisible = -1;
};

struct Anchor {
    int x = 0;
    int hour = 0, minute = 0, second = 0;
};

// Lays the cells of a paint out. A pending anchor (after a zoom) first moves
// the scroll offset so that the anchor's time lies under its x (level 0 always
// shows the whole day: offset 0). When cell 0 is visible the offset returns to
// 0, so it is never positive afterwards.
void LayoutCells(int level, int cellWidth, int clientWidth, int* scrollOffset, const Anchor* anchor, CellPass* pass);

// Time of day at x by the cells of the last paint (both cell ends included);
// false, and nothing written, when no cell holds x. Out-of-range parts become 0.
bool OffsetToTime(int level, int cellWidth, const CellPass& pass, int x, int* hour, int* minute, int* second);

// "hh:mm:ss" read back from the cursor-time text; empty or short text gives 0s.
Anchor ParseAnchorText(int x, const std::wstring& text);

enum class ScrollKey { Left, Up, Right, Down, Home, End, PageUp, PageDown };
// New scroll offset for a key at zoom level >= 1.
int ScrollForKey(ScrollKey key, int offset, int cellWidth, int cellCount, int firstVisible, int lastVisible);
// Header drag by dx pixels: the new offset (unchanged at the ends of the day).
int ScrollForDrag(int dx, int offset, int cellCount, int firstVisible, int lastVisible);

// One band of a vertical gradient: rows [top, top + height) of the rectangle
// (top may be negative for the highest band), filled with colour 0x00BBGGRR.
struct Band {
    int top;
    int height;
    uint32_t colour;
};
std::vector<Band> GradientBands(int height, uint32_t topColour, uint32_t bottomColour);

// A recording of a row as painted: its times of day and its colour (0x00BBGGRR).
struct PaintedSegment {
    int startHour = 0, startMinute = 0, startSecond = 0;
    int endHour = 0, endMinute = 0, endSecond = 0;
    uint32_t colour = 0;
};
// Columns [left, right) of a row filled with one colour's gradient.
struct Span {
    int left = 0, right = 0;
    uint32_t colour = 0;
};
// The spans that paint a row's segments, in paint order. Painted in turn, each
// segment fills from its start to its end (one pixel at least) at the scroll
// offset, cut at the left margin and at the client width; a later one covers
// an earlier one.
std::vector<Span> RowSpans(const std::vector<PaintedSegment>& segments, int level, int cellWidth, int scrollOffset,
                           int clientWidth);

// A recording of a row: start and end as date and time.
struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
struct Segment {
    Stamp start, end;
};
int CompareStamp(const Stamp& a, const Stamp& b);

// Where a click at hour:minute:second seeks to: the click's time on the date of
// the segment that holds it. Only a click inside a segment finds a time; every
// gap (before the first, between two, after the last) finds nothing alike: the
// playback window takes "nothing found" as "do not seek" and re-arms the row,
// so a gap must never turn into a jump to some other recording.
bool FindSeekTime(const std::vector<Segment>& segments, int hour, int minute, int second, Stamp* out);

}  // namespace vistrel::timebar
