/*
 * Maps times of day to pixels on a zoomable bar and back, and works out scrolling, gradient bands,
 * painted spans and the seek time of a click. No state is kept here: the caller owns the scroll
 * offset and the CellPass. LayoutCells has to run first, as it settles the offset and fills the
 * pass that OffsetToTime searches. TimeToOffset is the one forward mapping, shared by anchoring
 * and RowSpans, so both round alike.
 */
#include "timebar_math.h"

#include <algorithm>
#include <cwchar>

namespace vistrel::timebar {

namespace {
// Cells per hour of each level.
constexpr int kPerHour[kMaxZoom + 1] = {0, 1, 2, 4, 6, 12};

// Out-of-range levels go to the nearest end, -1 to 0 and 9 to 5, so the tables can be indexed
// without a further check.
int ClampLevel(int level) { return level < 0 ? 0 : level > kMaxZoom ? kMaxZoom : level; }
}  // namespace

int CellCount(int level) {
    static const int counts[kMaxZoom + 1] = {13, 25, 49, 97, 145, 289};
    return counts[ClampLevel(level)];
}

int CellSeconds(int level) {
    static const int seconds[kMaxZoom + 1] = {7200, 3600, 1800, 900, 600, 300};
    return seconds[ClampLevel(level)];
}

int CellWidth(int clientWidth) { return (clientWidth - kLeftMargin - kRightMargin) / 12; }

void CellStart(int level, int k, int* hour, int* minute) {
    level = ClampLevel(level);
    // kPerHour[0] is 0, so the two-hour cells of level 0 must leave before the division by it.
    if (level == 0) {
        *hour = 2 * k;
        *minute = 0;
        return;
    }
    int per = kPerHour[level];
    *hour = k / per;
    *minute = (60 / per) * (k % per);
}

std::wstring CellLabel(int level, int k) {
    int h = 0, m = 0;
    CellStart(level, k, &h, &m);
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%02d:%02d", h, m);
    return buf;
}

int TimeToOffset(int level, int cellWidth, int hour, int minute, int second) {
    level = ClampLevel(level);
    int cell, into;
    if (level == 0) {
        cell = hour / 2;
        // An odd hour is the second half of a two-hour cell: 23:59:59 is cell 11 plus 7199
        // seconds.
        into = ((hour % 2) * 60 + minute) * 60 + second;
    } else {
        int per = kPerHour[level];
        int span = 60 / per;  // minutes of one cell
        cell = per * hour + minute / span;
        into = (minute % span) * 60 + second;
    }
    double v = double(into) / CellSeconds(level) * cellWidth;
    int n = int(v);
    // Rounding up may reach the full cell width, which is the left edge of the next cell.
    if (float(v) - n > 0.5f) ++n;
    return cell * cellWidth + n;
}

void LayoutCells(int level, int cellWidth, int clientWidth, int* scrollOffset, const Anchor* anchor, CellPass* pass) {
    if (anchor)
        *scrollOffset = ClampLevel(level) == 0
                            ? 0
                            : anchor->x - kLeftMargin -
                                  TimeToOffset(level, cellWidth, anchor->hour, anchor->minute, anchor->second);
    int n = CellCount(level);
    // A reset offset moves every cell, so the positions and the visible range are computed once
    // more; the second round has offset 0 and ends.
    for (int round = 0; round < 2; ++round) {
        pass->count = n;
        pass->firstVisible = pass->lastVisible = -1;
        for (int k = 0; k < n; ++k) {
            int x = kLeftMargin + cellWidth * k + *scrollOffset;
            pass->left[k] = x;
            pass->right[k] = x + cellWidth - 1;
            // Only the left edge counts: a cell cut by the left margin is not visible.
            if (x >= kLeftMargin && x < clientWidth - kRightMargin) {
                if (pass->firstVisible < 0) pass->firstVisible = k;
                pass->lastVisible = k;
            }
        }
        // Scrolled past the start of the day: back to 0, and lay out again.
        if (pass->firstVisible == 0 && *scrollOffset != 0)
            *scrollOffset = 0;
        else
            break;
    }
}

bool OffsetToTime(int level, int cellWidth, const CellPass& pass, int x, int* hour, int* minute, int* second) {
    int n = pass.count < kLookupCells ? pass.count : kLookupCells;
    for (int k = 0; k < n; ++k) {
        if (pass.left[k] > x || x > pass.right[k]) continue;
        // Whole seconds per pixel, truncated: 300 / 40 gives 7, so times inside a cell may read
        // slightly early.
        int perPixel = cellWidth > 0 ? CellSeconds(level) / cellWidth : 0;
        int t = perPixel * (x - pass.left[k]);
        int bh = 0, bm = 0;
        CellStart(level, k, &bh, &bm);
        int h = t / 3600 + bh, m = (t % 3600) / 60 + bm, s = t % 60;
        *hour = (h >= 0 && h <= 23) ? h : 0;
        *minute = (m >= 0 && m <= 59) ? m : 0;
        *second = (s >= 0 && s <= 59) ? s : 0;
        return true;
    }
    return false;
}

Anchor ParseAnchorText(int x, const std::wstring& text) {
    Anchor a;
    a.x = x;
    auto two = [&](size_t at) {
        if (text.size() < at + 2) return 0;
        int v = 0;
        for (size_t i = at; i < at + 2; ++i) {
            if (text[i] < L'0' || text[i] > L'9') return 0;
            v = v * 10 + (text[i] - L'0');
        }
        return v;
    };
    a.hour = two(0);
    a.minute = two(3);
    a.second = two(6);
    return a;
}

int ScrollForKey(ScrollKey key, int offset, int w, int n, int firstVisible, int lastVisible) {
    switch (key) {
    case ScrollKey::Left:
    case ScrollKey::Up:
        return lastVisible == n - 1 ? offset : offset - w;
    case ScrollKey::Right:
    case ScrollKey::Down:
        return firstVisible == 0 ? offset : offset + w;
    case ScrollKey::Home:
        return 0;
    case ScrollKey::End:
        // Cell n - 13 lands on the left margin, so twelve whole cells fill the view and the 24:00
        // mark starts where they end.
        return -(n - 13) * w;
    case ScrollKey::PageUp:
        if (firstVisible >= 12) return offset + 12 * w;
        return firstVisible > 0 ? 0 : offset;
    case ScrollKey::PageDown:
        if (lastVisible + 12 <= n - 1) return offset - 12 * w;
        return -(n - 13) * w;
    }
    return offset;
}

int ScrollForDrag(int dx, int offset, int n, int firstVisible, int lastVisible) {
    if (dx < 0 && lastVisible == n - 1) return offset;
    if (dx > 0 && firstVisible == 0) return offset;
    // The sum can be positive: -3 dragged by 7 gives 4. The next LayoutCells sees cell 0 and
    // returns the offset to 0.
    return offset + dx;
}

std::vector<Band> GradientBands(int h, uint32_t top, uint32_t bottom) {
    std::vector<Band> bands;
    if (h <= 0) return bands;
    int b = h / 128;
    // A band height of 0 would keep r from falling and the loop below from ending.
    if (b < 1) b = 1;
    auto channel = [&](int shift, int e) {
        int vb = int(bottom >> shift & 0xFF), vt = int(top >> shift & 0xFF);
        // Working on the difference as a positive number makes the division truncate towards the
        // bottom colour in both directions.
        int v = vb > vt ? vb - (vb - vt) * e / h : vb + (vt - vb) * e / h;
        return uint32_t(v) << shift;
    };
    for (int r = h; r > 0;) {
        r -= b;
        int e = h - r;
        bands.push_back(Band{r, b, channel(0, e) | channel(8, e) | channel(16, e)});
    }
    return bands;
}

std::vector<Span> RowSpans(const std::vector<PaintedSegment>& segments, int level, int cellWidth, int scrollOffset,
                           int clientWidth) {
    std::vector<Span> spans;
    const int width = clientWidth - kLeftMargin;
    if (width <= 0 || segments.empty()) return spans;
    // The colour each column of the row ends with: the last segment over it wins, so
    // the segments are taken last first and each fills only columns still empty
    // (next[] skips the filled ones).
    std::vector<uint32_t> colour(size_t(width), 0);
    // next[x] is x while the column is empty and otherwise leads to the right. The extra entry at
    // width is never filled, so every search ends there at the latest.
    std::vector<int> next(size_t(width) + 1);
    for (int i = 0; i <= width; ++i) next[size_t(i)] = i;
    auto empty = [&](int x) {  // the first empty column at or after x
        int root = x;
        while (next[size_t(root)] != root) root = next[size_t(root)];
        // Points every column passed straight at the root, so later searches over a filled run
        // take few steps.
        while (next[size_t(x)] != root) {
            const int up = next[size_t(x)];
            next[size_t(x)] = root;
            x = up;
        }
        return root;
    };
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        const PaintedSegment& s = *it;
        int xs = kLeftMargin + scrollOffset + TimeToOffset(level, cellWidth, s.startHour, s.startMinute, s.startSecond);
        int xe = kLeftMargin + scrollOffset + TimeToOffset(level, cellWidth, s.endHour, s.endMinute, s.endSecond);
        if (xs == xe) xe = xs + 1;
        xs = std::max(xs, kLeftMargin) - kLeftMargin;
        xe = std::min(xe, clientWidth) - kLeftMargin;
        // A segment right of the client can have xs beyond next[], so empty() may be called only
        // once xs < xe holds.
        for (int x = xs < xe ? empty(xs) : xe; x < xe; x = empty(x + 1)) {
            colour[size_t(x)] = s.colour;
            next[size_t(x)] = x + 1;
        }
    }
    for (int x = 0; x < width;) {
        if (next[size_t(x)] == x) {  // never filled
            ++x;
            continue;
        }
        // The emptiness test is needed beside the colour one, because an empty column holds 0 and
        // would extend a black run.
        int end = x + 1;
        while (end < width && next[size_t(end)] != end && colour[size_t(end)] == colour[size_t(x)]) ++end;
        spans.push_back(Span{x + kLeftMargin, end + kLeftMargin, colour[size_t(x)]});
        x = end;
    }
    return spans;
}

int CompareStamp(const Stamp& a, const Stamp& b) {
    const int av[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int bv[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
    return 0;
}

bool FindSeekTime(const std::vector<Segment>& segments, int hour, int minute, int second, Stamp* out) {
    for (const Segment& s : segments) {
        Stamp t = s.start;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        // Both ends are inclusive, and the first match in list order wins where recordings
        // overlap.
        if (CompareStamp(s.start, t) <= 0 && CompareStamp(t, s.end) <= 0) {
            *out = t;
            return true;
        }
    }
    return false;
}

}  // namespace vistrel::timebar
