// Fuzzes the answers of the configuration channel and the record search: any bytes as a
// configuration answer, a date list and a day list. Properties: a read writes the caller's
// buffer only when it succeeds and never past its size; the search writes no more items than
// the lists hold.
#include <cstring>
#include <vector>

#include "sorvik/answers.h"

using namespace sorvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t readSize = data[0] * 13u;
    const int version = data[1] % 4 + 1;
    const size_t cut = size_t(data[2]) * size / 256;  // where the date list ends and the day list starts
    const uint32_t kind = data[3] % 6;
    data += 4;
    size -= 4;
    if (cut > size) return 0;

    const std::vector<uint8_t> answer(data, data + size);
    std::vector<uint8_t> buffer(readSize + 8, 0xAB);
    const uint32_t wire =
        size >= 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24 : 0;
    const uint32_t r = TakeConfigAnswer(answer, wire, version, buffer.data(), readSize);
    if (r != 0 && r != 1 && r != 101) __builtin_trap();
    for (size_t i = r == 1 ? readSize : 0; i < buffer.size(); ++i)
        if (buffer[i] != 0xAB) __builtin_trap();

    // The lists: every date may name the day searched, so room for all of them.
    const size_t dates = cut >= 4 ? (cut - 4) / 4 : 0;
    const size_t entries = size - cut >= 8 ? (size - cut - 8) / 100 : 0;
    std::vector<RecordFileItem> items(dates * entries + 1);
    RecordSearchResult result{};
    result.items = items.data();
    const uint32_t times[12] = {2025, 12, 14, 0, 0, 0, 2025, 12, 14, 23, 59, 59};
    auto list = [](const uint8_t* p, size_t n, std::vector<uint8_t>* out, size_t* received) {
        out->assign(p, p + n);
        *received = n < 16388 ? n : 16388;
        out->resize(16388);
        return true;
    };
    SearchRecordLists(
        times, kind, &result, 0, [&](std::vector<uint8_t>* out, size_t* got) { return list(data, cut, out, got); },
        [&](uint32_t, std::vector<uint8_t>* out, size_t* got) { return list(data + cut, size - cut, out, got); });
    if (result.count > dates * entries) __builtin_trap();
    return 0;
}
