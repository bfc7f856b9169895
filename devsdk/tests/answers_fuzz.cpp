// Fuzzes the answers of the configuration channel and the record search: any bytes as a
// configuration answer, a date list and a day list. Properties: a read writes the caller's
// buffer only when it succeeds and never past its size; the search writes no more items than
// one day list holds, into an array of exactly kMaxRecordFileItems (whatever the date list
// repeats, and for a range that ends before it starts).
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
    const bool backwards = data[3] / 6 % 2;  // the range's end before its start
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

    // Every date may name the day searched; the array has the room the header states.
    std::vector<RecordFileItem> items(kMaxRecordFileItems);
    RecordSearchResult result{};
    result.items = items.data();
    const uint32_t day[12] = {2025, 12, 14, 0, 0, 0, 2025, 12, 14, 23, 59, 59};
    const uint32_t week[12] = {2025, 12, 20, 0, 0, 0, 2025, 12, 14, 23, 59, 59};
    const uint32_t* times = backwards ? week : day;
    auto list = [](const uint8_t* p, size_t n, std::vector<uint8_t>* out, size_t* received) {
        out->assign(p, p + n);
        *received = n < 16388 ? n : 16388;
        out->resize(16388);
        return true;
    };
    SearchRecordLists(
        times, kind, &result, 0, [&](std::vector<uint8_t>* out, size_t* got) { return list(data, cut, out, got); },
        [&](uint32_t, std::vector<uint8_t>* out, size_t* got) { return list(data + cut, size - cut, out, got); });
    const size_t entries = size - cut >= 8 ? (size - cut - 8) / 100 : 0;
    if (result.count > entries || result.count > kMaxRecordFileItems) __builtin_trap();
    return 0;
}
