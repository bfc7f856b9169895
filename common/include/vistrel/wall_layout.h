// Window rectangles of the video walls: thirteen layouts, several of which
// merge cells of a grid into one large window.
#pragma once
#include <cstdint>

namespace vistrel {

// Same layout as the Windows RECT.
struct WallRect {
    int32_t left, top, right, bottom;
    bool operator==(const WallRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

constexpr int kWallSizes[] = {1, 4, 6, 7, 8, 9, 13, 16, 20, 25, 36, 49, 64};
constexpr int kMaxWallSize = 64;

bool IsWallSize(int size);

// rows x columns cells in row-major order into out (rows * columns entries).
// The last column and row take the remainder and end 2 pixels short.
void SplitRectGrid(const WallRect& rect, int rows, int columns, WallRect* out);

// The first size entries of out get the layout of that size, each shrunk by
// the margins. Returns false and writes nothing for a size that is not a wall size.
bool CalcWallLayout(const WallRect& rect, int size, const WallRect& margins, WallRect* out);

// The smallest wall size that holds count windows (1 for 0 or less, 64 above 64).
int GetWallSizeForCount(int count);

}  // namespace vistrel
