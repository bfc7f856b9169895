/*
 * Feeds arbitrary bytes to the access-unit splitter, the picture-size parser and the AVI
 * converter, and traps when a result breaks a rule. The splitter gets the input in two halves; the
 * converter gets it as a memory file. A source that Open refuses ends the run, while an accepted
 * one must convert and be read back.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dremsim/access_units.h"
#include "dremsim/h264_to_avi.h"
#include "dremsim/local_media.h"

// Whatever the bytes: the units the splitter gives lie in order inside the
// stream; an accepted source converts to an AVI file that the local player's
// index reads back with every frame written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* expected = data;
    dremsim::AccessUnitSplitter split;
    const dremsim::AccessUnitSplitter::Sink check = [&](const uint8_t* unit, size_t n, bool) {
        // The length is checked before the compare, so a unit too long traps instead of reading
        // past the input.
        if (n == 0 || n > size_t(data + size - expected) || !std::equal(unit, unit + n, expected)) __builtin_trap();
        expected += n;
    };
    split.Feed(data, size / 2, check);
    split.Feed(data + size / 2, size - size / 2, check);
    split.Finish(check);

    int w = 0, h = 0;
    if (size > 1 && dremsim::SpsPictureSize(data, size, &w, &h) && (w <= 0 || h <= 0 || w > 16384 || h > 32768))
        __builtin_trap();

    vistrel::MemoryFileSystem fs;
    fs.Put("in", std::vector<uint8_t>(data, data + size));
    auto in = fs.Open("in", vistrel::FileMode::Read);
    auto out = fs.Open("out", vistrel::FileMode::CreateReadWrite);
    dremsim::H264ToAvi c(*in);
    std::string why;
    if (!c.Open(&why)) return 0;
    int last = 0;
    const auto result = c.Run(
        *out,
        [&](int p) {
            // Percents must come as 1, 2, 3 with no gap or repeat, ending at 100.
            if (p != last + 1) __builtin_trap();
            last = p;
        },
        nullptr, &why);
    if (result != dremsim::H264ToAvi::Result::Done || last != 100) __builtin_trap();
    if (c.Channels().empty()) return 0;
    dremsim::LocalMedia m;
    auto avi = fs.Open("out", vistrel::FileMode::Read);
    const bool read = dremsim::ReadLocalMedia(*avi, &m, &why);
    // With no frames written the reader must refuse the file; otherwise the counts must match.
    if (c.Frames() ? !read || m.frames.size() != c.Frames() : read) __builtin_trap();
    return 0;
}
