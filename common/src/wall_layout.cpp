/*
 * Divides a rectangle into the windows of a video wall. A fixed table gives, for each supported
 * size, a grid and the first and last grid cell of each window. CalcWallLayout looks the size up,
 * has SplitRectGrid cut the rectangle into cells, then joins cells into windows and insets them by
 * the margins. Cells are numbered row by row from 0.
 */
#include "vistrel/wall_layout.h"

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vistrel {
namespace {

// A window spans from the top-left corner of its first cell to the
// bottom-right corner of its last cell; windows in wall order.
struct Layout {
    int size, rows, columns;
    std::vector<std::pair<int, int>> windows;
};

std::vector<std::pair<int, int>> Cells(std::initializer_list<int> cells) {
    std::vector<std::pair<int, int>> v;
    for (int c : cells) v.push_back({c, c});
    return v;
}

std::vector<std::pair<int, int>> CellRange(int from, int to) {
    std::vector<std::pair<int, int>> v;
    for (int c = from; c <= to; ++c) v.push_back({c, c});
    return v;
}

std::vector<std::pair<int, int>> Join(std::vector<std::pair<int, int>> a,
                                      const std::vector<std::pair<int, int>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The table is built at the first call and lives on, so the returned pointer stays valid. Each
// entry must list exactly size windows, as CalcWallLayout indexes that many. In size 6, {0, 4} is
// a window of two by two cells in the 3 x 3 grid, covering 0, 1, 3 and 4.
const Layout* FindLayout(int size) {
    static const std::vector<Layout> kLayouts = {
        {1, 1, 1, CellRange(0, 0)},
        {4, 2, 2, CellRange(0, 3)},
        {6, 3, 3, Join({{0, 4}}, Cells({2, 5, 6, 7, 8}))},
        {7, 4, 4, Join({{0, 5}, {2, 7}, {8, 13}}, Cells({10, 11, 14, 15}))},
        {8, 4, 4, Join({{0, 10}}, Cells({3, 7, 11, 12, 13, 14, 15}))},
        {9, 3, 3, CellRange(0, 8)},
        {13, 4, 4, Join(Join(CellRange(0, 4), {{5, 10}}), Cells({7, 8, 11, 12, 13, 14, 15}))},
        {16, 4, 4, CellRange(0, 15)},
        {20, 5, 6, Join({{0, 8}, {3, 11}}, CellRange(12, 29))},
        {25, 5, 5, CellRange(0, 24)},
        {36, 6, 6, CellRange(0, 35)},
        {49, 7, 7, CellRange(0, 48)},
        {64, 8, 8, CellRange(0, 63)},
    };
    for (const Layout& l : kLayouts)
        if (l.size == size) return &l;
    return nullptr;
}

}  // namespace

bool IsWallSize(int size) { return FindLayout(size) != nullptr; }

// out must have room for rows * columns cells.
void SplitRectGrid(const WallRect& rect, int rows, int columns, WallRect* out) {
    if (rows <= 0 || columns <= 0 || !out) return;
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    int32_t cw = w / columns, remW = w % columns, ch = h / rows, remH = h % rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            WallRect& cell = out[r * columns + c];
            cell.left = rect.left + c * cw;
            cell.top = rect.top + r * ch;
            // The last column takes the division's remainder less 2: a width of 103 in 3 columns
            // gives 34, 34 and 33. The last row does the same with the height.
            cell.right = cell.left + cw + (c == columns - 1 ? remW - 2 : 0);
            cell.bottom = cell.top + ch + (r == rows - 1 ? remH - 2 : 0);
        }
    }
}

// out needs size entries and stays untouched when the result is false. The fields of margins are
// distances taken off each side, not coordinates.
bool CalcWallLayout(const WallRect& rect, int size, const WallRect& margins, WallRect* out) {
    const Layout* l = FindLayout(size);
    if (!l || !out) return false;
    std::vector<WallRect> cells(size_t(l->rows * l->columns));
    SplitRectGrid(rect, l->rows, l->columns, cells.data());
    for (int i = 0; i < size; ++i) {
        const WallRect& a = cells[size_t(l->windows[size_t(i)].first)];
        const WallRect& b = cells[size_t(l->windows[size_t(i)].second)];
        out[i] = {a.left + margins.left, a.top + margins.top, b.right - margins.right,
                  b.bottom - margins.bottom};
    }
    return true;
}

// Takes the first entry of kWallSizes that holds count, so the result is the smallest fitting size
// only while that list rises. Larger counts get kMaxWallSize.
int GetWallSizeForCount(int count) {
    for (int s : kWallSizes)
        if (count <= s) return s;
    return kMaxWallSize;
}

}  // namespace vistrel
