/*
 * Converts between the fixed fields of device records and the forms the program shows: GBK text,
 * work time labels and the motion area grid. An area row is a bit mask in the record and one cell
 * per column in the grid.
 */
#include "vistrel/orxcfg/records.h"

#include <cstring>

#include "vistrel/text_convert.h"

namespace vistrel::orxcfg {

std::wstring ReadOrxText(const char* field, size_t size) { return cfg::ReadGbk(field, size); }

size_t WriteOrxText(char* field, size_t size, std::wstring_view text) {
    if (!field || size == 0) return 0;
    const std::string gbk = WideToGbk(text);
    // Cuts between characters, never inside a two-byte one. Text that fills the field leaves no
    // terminating zero.
    const size_t n = FitGbk(gbk, size);
    std::memcpy(field, gbk.data(), n);
    std::memset(field + n, 0, size - n);
    return n;
}

std::wstring EventWorkTimeText(size_t index) {
    if (index >= sizeof kEventWorkTimeSeconds / sizeof kEventWorkTimeSeconds[0]) return {};
    return std::to_wstring(kEventWorkTimeSeconds[index]) + L"s";
}

AreaGridData MakeAreaGrid(const OrxMotionBlock& block, bool ntsc) {
    AreaGridData g{};
    g.sixteen = 16;
    g.columns = kOrxAreaColumns;
    g.rows = ntsc ? 15 : kOrxAreaRows;
    for (size_t r = 0; r < g.rows; ++r)
        for (size_t c = 0; c < kOrxAreaColumns; ++c) SetAreaCell(g, c, r, block.areaRows[r] >> c & 1);
    return g;
}

uint8_t AreaCell(const AreaGridData& grid, size_t column, size_t row) {
    if (column >= kOrxAreaColumns || row >= kOrxAreaRows) return 0;
    // Columns are mirrored: column 0 lives in the last cells entry. SetAreaCell uses the same
    // mapping, so the two must change together.
    return grid.cells[kOrxAreaColumns - 1 - column][row];
}

void SetAreaCell(AreaGridData& grid, size_t column, size_t row, uint8_t value) {
    if (column >= kOrxAreaColumns || row >= kOrxAreaRows) return;
    grid.cells[kOrxAreaColumns - 1 - column][row] = value;
}

void StoreAreaGrid(const AreaGridData& grid, OrxMotionBlock& block) {
    const size_t rows = grid.rows < kOrxAreaRows ? grid.rows : kOrxAreaRows;
    // Rows beyond grid.rows, such as those after the 15 used for NTSC, end up empty.
    for (uint32_t& row : block.areaRows) row = 0;
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < kOrxAreaColumns; ++c)
            if (AreaCell(grid, c, r)) block.areaRows[r] |= uint32_t(1) << c;
}

}  // namespace vistrel::orxcfg
