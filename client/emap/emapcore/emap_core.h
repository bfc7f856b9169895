// Portable arithmetic and rules of the electronic map: zoom scale, picture and
// pin placement, view-to-map conversion, the alarm climb through hot areas,
// the map tree's shape from its rows, the name of a picture copy, the maps a
// new hot area may open, and whether a stored picture path lies in the MAP
// folder. Pure functions; the map view, map tree and dialogs call them on the
// user-interface thread (the alarm climb on the flicker thread, under the
// view's locks).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::emap {

constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 10;
constexpr int kRealSizeZoom = 5;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
struct Point {
    int x = 0, y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// Percent shown at a level: level x 10 for 1 and 2, level x 20 for 3 to 10.
int ZoomPercent(int level);
// The picture's size at a level (integer arithmetic, truncated).
Point ScaledSize(int width, int height, int level);
// The scaled picture in the view: centred in the client area, at 0 on an axis
// where it is larger.
Rect PictureRect(int clientWidth, int clientHeight, int scaledWidth, int scaledHeight);
// The part of the client area where the picture shows: per axis the client's
// extent when the picture is larger, else the picture's.
Rect VisibleMapRect(int clientWidth, int clientHeight, const Rect& picture);
// Top-left corner of a pin of pw x ph whose map point is (x, y).
Point PinTopLeft(int x, int y, int level, const Rect& picture, int pw, int ph);
// Map point of a view point, given the visible map rectangle and the scroll position.
Point ViewToMap(Point p, const Rect& visible, Point scroll, int level);

// A pin on the view, centred on its point.
struct PinBox {
    Point centre;
    int height = 0;
};
// The widest each pin may be drawn (at most widest) so that no two pins side by side lie over
// each other: a pin takes at most the distance to the centre of the nearest pin whose height
// overlaps its own, so that two neighbours' halves meet at most.
std::vector<int> PinRooms(const std::vector<PinBox>& pins, int widest);

// What the alarm climb needs of a pin.
struct PinLink {
    int kind;       // 0 hot point, 1 hot area
    int mapId;      // map the pin lies on
    int linkedMap;  // map a hot area opens
};
// Climbs from mapId through the hot area that leads to it, then the one that
// leads to that area's map, and so on; stops at a map already in visited (a
// ring). visited gets every map passed; mark(index) is called for each hot area.
void ClimbAlarm(const std::vector<PinLink>& pins, int mapId, std::vector<int>* visited,
                const std::function<void(size_t index)>& mark);

// One MapPicMng row as the map tree reads it.
struct MapRow {
    int mapId = 0;
    std::wstring name;
    std::wstring parent;  // ParentMapID text
    std::wstring defaultMap;
};
// Where a row's item goes: below the root (-1), below the item of an earlier
// row (its MapID), or at the top level beside the root (kTopLevel) when the
// parent names no map inserted before it.
constexpr int kRootItem = -1;
constexpr int kTopLevel = -2;
struct TreePlacement {
    int mapId;
    int parent;
};
// Placements in row order, and the index of the row shown (the last "TRUE"), -1 none.
std::vector<TreePlacement> PlaceMapRows(const std::vector<MapRow>& rows, int* shown);
// Integer value of a decimal text (0 for text that is not a number), as the tables' text columns are read.
int TextToInt(std::wstring_view text);

// Name of the copy of a chosen picture: "<base>_<tick><ext>"; the extension
// runs from the title's last dot (a title without a dot is all extension);
// characters a file name cannot hold are replaced.
std::wstring PictureCopyName(std::wstring_view title, long tick);

// One item of the map tree in pre-order: its data (-1 the root).
// The MapIDs a new or edited hot area may open: every map item but the root,
// the current item and the taken maps, in pre-order.
std::vector<int> OpenableMaps(const std::vector<int>& preorderData, int currentData, const std::vector<int>& taken);

// Whether a stored picture path, made canonical (separators, "." and ".."),
// lies inside the MAP folder (both full paths; letters compared without case).
bool IsInsideFolder(std::wstring_view path, std::wstring_view folder);

}  // namespace vistrel::emap
