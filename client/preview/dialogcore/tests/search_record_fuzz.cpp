// Fuzzes the LAN search record as the search callback reads it, from a block of any size and
// content, and the list row and export line made of it. Properties: a record shorter than 1112
// bytes is refused and leaves the result alone; the name and UID hold at most their field's
// bytes and no zero byte; the port and channel texts are the record's numbers; every export
// line is 145 bytes ending in CR LF with each column's zero byte inside its width.
#include <cstring>
#include <memory>
#include <string>

#include "device_dialog_rules.h"
#include "vistrel/text_convert.h"

using namespace vistrel::devdlg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    std::memcpy(block.get(), data, size);
    FoundDevice d;
    d.name = "kept";
    if (!ReadSearchRecord(block.get(), size, &d)) {
        if (size >= kSearchRecordSize || d.name != "kept") __builtin_trap();
        return 0;
    }
    if (size < kSearchRecordSize) __builtin_trap();
    if (d.name.size() > kSearchNameBytes || d.uid.size() > kSearchUidBytes) __builtin_trap();
    if (d.name.find('\0') != std::string::npos || d.uid.find('\0') != std::string::npos) __builtin_trap();
    if (std::memcmp(d.name.data(), data, d.name.size()) != 0 || std::memcmp(d.uid.data(), data + 66, d.uid.size()) != 0)
        __builtin_trap();
    if (d.mediaPort != (data[38] | data[39] << 8) || d.webPort != (data[40] | data[41] << 8)) __builtin_trap();

    const auto texts = SearchRowTexts(d);
    if (texts[3] != std::to_wstring(d.mediaPort) || texts[4] != std::to_wstring(d.webPort)) __builtin_trap();
    if (texts[5].size() != 17) __builtin_trap();
    std::array<std::string, 7> columns;
    for (size_t c = 0; c < 7; ++c) columns[c] = vistrel::WideToGbk(texts[c]);
    for (const auto& line : {ExportLine(columns), ExportLine(ExportHeader())}) {
        if (line.size() != kExportLineBytes || line.compare(line.size() - 2, 2, "\r\n") != 0) __builtin_trap();
        static const size_t offset[8] = {0, 36, 54, 72, 88, 102, 122, 143};
        for (size_t c = 0; c < 7; ++c)
            if (line.find('\0', offset[c]) >= offset[c + 1]) __builtin_trap();
    }
    return 0;
}
