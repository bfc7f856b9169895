/*
 * Computes where the map picture and its pins appear at a zoom level, and decides the rules around
 * them: alarm climb, tree placement, copy names, openable maps and folder membership. The
 * placement functions chain: a scaled size gives the picture rectangle, which gives the visible
 * part and the pin corners, and ViewToMap goes the other way. No state is kept between calls, and
 * results come back as return values or through the caller's pointers and callback.
 */
#include "emap_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "vistrel/record_files.h"

namespace vistrel::emap {

// Level 2 gives 20 and level 3 gives 60, so the scale jumps there; level 5 gives 100 and level 10
// gives 200. ScaledSize and Scale repeat this rule and must change with it, or pins drift off the
// picture.
int ZoomPercent(int level) { return level <= 2 ? level * 10 : level * 20; }

Point ScaledSize(int width, int height, int level) {
    // The product is formed in 64 bits before the division, so large pictures do not overflow. A
    // width of 1023 at level 1 gives 10230 / 100 = 102.
    const int step = level <= 2 ? 10 : 20;
    return {int(static_cast<long long>(width) * level * step / 100),
            int(static_cast<long long>(height) * level * step / 100)};
}

Rect PictureRect(int clientWidth, int clientHeight, int scaledWidth, int scaledHeight) {
    // In a client 800 wide, a picture of 600 runs from 100 to 700; one of 1000 starts at 0 and
    // runs past the edge to 1000.
    const int left = std::max(0, (clientWidth - scaledWidth) / 2);
    const int top = std::max(0, (clientHeight - scaledHeight) / 2);
    return {left, top, left + scaledWidth, top + scaledHeight};
}

Rect VisibleMapRect(int clientWidth, int clientHeight, const Rect& picture) {
    Rect r;
    if (picture.Width() > clientWidth)
        r.left = 0, r.right = clientWidth;
    else
        r.left = picture.left, r.right = picture.right;
    if (picture.Height() > clientHeight)
        r.top = 0, r.bottom = clientHeight;
    else
        r.top = picture.top, r.bottom = picture.bottom;
    return r;
}

static double Scale(int level) { return level <= 2 ? level * 10 / 100.0 : level * 20 / 100.0; }

Point PinTopLeft(int x, int y, int level, const Rect& picture, int pw, int ph) {
    const double s = Scale(level);
    // The pin's half size is a whole number. At level 5 with the picture at 100, x = 150 and a pin
    // 33 wide give 150 + 100 - 16 = 234.
    return {int(std::trunc(x * s + picture.left - pw / 2)), int(std::trunc(y * s + picture.top - ph / 2))};
}

std::vector<int> PinRooms(const std::vector<PinBox>& pins, int widest) {
    std::vector<int> rooms(pins.size(), widest);
    for (size_t i = 0; i < pins.size(); ++i)
        for (size_t j = 0; j < pins.size(); ++j) {
            const long long dy = std::llabs(static_cast<long long>(pins[i].centre.y) - pins[j].centre.y);
            // Compares doubled distances to avoid halving odd heights. Two pins 20 high and 15
            // apart vertically overlap, as 30 < 40; if their centres are 60 apart across, each
            // gets at most 60. Pins that just touch do not count, and equal centres leave a room
            // of 0.
            if (j == i || 2 * dy >= static_cast<long long>(pins[i].height) + pins[j].height) continue;
            const long long dx = std::llabs(static_cast<long long>(pins[i].centre.x) - pins[j].centre.x);
            rooms[i] = static_cast<int>(std::min<long long>(rooms[i], dx));
        }
    return rooms;
}

Point ViewToMap(Point p, const Rect& visible, Point scroll, int level) {
    // At level 10 the inverse is 0.5: view x 100 with the visible part at 0 and a scroll of 200
    // gives map x 150.
    const double inv = 1 / Scale(level);
    return {int(std::trunc((p.x - visible.left + scroll.x) * inv)),
            int(std::trunc((p.y - visible.top + scroll.y) * inv))};
}

void ClimbAlarm(const std::vector<PinLink>& pins, int mapId, std::vector<int>* visited,
                const std::function<void(size_t)>& mark) {
    // The first matching hot area in pin order wins when several open the same map.
    auto leadingTo = [&](int map) -> long {
        for (size_t i = 0; i < pins.size(); ++i)
            if (pins[i].kind == 1 && pins[i].linkedMap == map) return long(i);
        return -1;
    };
    visited->push_back(mapId);
    for (long a = leadingTo(mapId); a >= 0; a = leadingTo(pins[size_t(a)].mapId)) {
        const int on = pins[size_t(a)].mapId;
        // Tested before marking, so an area lying on a visited map is not marked. Each round adds
        // a new map, which ends the climb even in a ring. Since visited is not cleared here, maps
        // passed in an earlier climb stop this one too.
        if (std::find(visited->begin(), visited->end(), on) != visited->end()) break;
        mark(size_t(a));
        visited->push_back(on);
    }
}

int TextToInt(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        // Checked at each digit, so v itself cannot overflow. Text beyond 2147483647 in size, with
        // either sign, reads as 0; "12ab" reads as 12.
        if (v > 0x7fffffffLL) return 0;
    }
    return int(negative ? -v : v);
}

std::vector<TreePlacement> PlaceMapRows(const std::vector<MapRow>& rows, int* shown) {
    std::vector<TreePlacement> out;
    *shown = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int parent = TextToInt(rows[i].parent);
        int where = kTopLevel;
        // Only rows already placed count as parents. Rows 1 (parent -1), 3 (parent 2) and 2
        // (parent 1) put 1 below the root, 3 at the top level and 2 below 1.
        if (parent == -1)
            where = kRootItem;
        else if (std::any_of(out.begin(), out.end(), [&](const TreePlacement& p) { return p.mapId == parent; }))
            where = parent;
        out.push_back({rows[i].mapId, where});
        if (rows[i].defaultMap == L"TRUE") *shown = int(i);
    }
    return out;
}

std::wstring PictureCopyName(std::wstring_view title, long tick) {
    // With tick 55, "plan.v2.png" becomes "plan.v2_55.png", and "plan" without a dot becomes
    // "_55plan".
    const size_t dot = title.rfind(L'.');
    std::wstring base = dot == std::wstring_view::npos ? std::wstring() : std::wstring(title.substr(0, dot));
    std::wstring ext(dot == std::wstring_view::npos ? title : title.substr(dot));
    std::wstring name = base + L"_" + std::to_wstring(tick) + ext;
    return vistrel::SanitizePathPart(name);
}

std::vector<int> OpenableMaps(const std::vector<int>& preorderData, int currentData, const std::vector<int>& taken) {
    std::vector<int> out;
    for (int data : preorderData) {
        if (data == kRootItem || data == currentData) continue;
        if (std::find(taken.begin(), taken.end(), data) != taken.end()) continue;
        out.push_back(data);
    }
    return out;
}

static std::vector<std::wstring> Canonical(std::wstring_view path) {
    std::vector<std::wstring> parts;
    std::wstring part;
    auto flush = [&] {
        if (part == L"..") {
            // The first part, such as the drive, is never removed, so extra ".." parts stop there.
            // Empty parts are skipped, so doubled or trailing separators make no difference.
            if (parts.size() > 1) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            std::wstring lower = part;
            for (auto& c : lower) c = wchar_t(std::towlower(c));
            // trailing dots and spaces name the same file on Windows
            while (!lower.empty() && (lower.back() == L'.' || lower.back() == L' ')) lower.pop_back();
            parts.push_back(lower);
        }
        part.clear();
    };
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'/')
            flush();
        else
            part += c;
    }
    flush();
    return parts;
}

bool IsInsideFolder(std::wstring_view path, std::wstring_view folder) {
    if (path.empty() || folder.empty()) return false;
    const auto p = Canonical(path), f = Canonical(folder);
    // The folder itself does not count as inside, and the size test keeps the comparison within p.
    // Whole parts are compared, so "C:\MAP2\a.png" is not inside "C:\MAP".
    if (f.empty() || p.size() <= f.size()) return false;
    return std::equal(f.begin(), f.end(), p.begin());
}

}  // namespace vistrel::emap
