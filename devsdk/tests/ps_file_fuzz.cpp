// Fuzzes the PS file reader with arbitrary files, opened both as a plain recording and
// as a self-playing one, then read every way the players read.
#include <cstring>
#include <vector>

#include "vistrel/file_io.h"
#include "sorvik/ps_file.h"

using namespace sorvik;
using vistrel::FileMode;
using vistrel::IFile;
using vistrel::MemoryFileSystem;
using vistrel::StdFileSystem;

namespace {

void Exercise(CPSFile& r, const char* path) {
    uint32_t mask = 0;
    if (!r.Open(path, &mask)) return;
    const uint32_t count = r.IndexCount();
    if (count == 0 || r.GetFormatTag() != kPsFormatTag) __builtin_trap();
    // Sequential reading ends: every packet read moves the offset forward.
    for (int i = 0; i < 20000 && r.ReadNext(); ++i) {
        if (r.GetPayloadLength() > kMaxReadPayload) __builtin_trap();
        volatile uint8_t sink = r.GetPayload()[r.GetPayloadLength() ? r.GetPayloadLength() - 1 : 0];
        (void)sink;
    }
    r.FirstKeyFrame();
    for (uint32_t i = 0; i <= count && r.NextKeyFrame(); ++i) {
    }
    for (uint32_t i = 0; i <= count && r.PrevKeyFrame(); ++i) {
    }
    const auto& items = r.IndexItems();
    for (uint32_t t : {0u, items.front().time, items.back().time, items.back().time + 1, 0xFFFFFFFFu}) {
        if (r.SeekToTime(t)) {
            if (r.Position() >= count) __builtin_trap();
            r.ReadNext();
        }
    }
    r.SeekToIndex(count - 1);
    r.ReadNext();
    if (r.SeekToIndex(count)) __builtin_trap();
    for (uint32_t ch = 0; ch < 20; ++ch) r.GetAudioChannel(ch);
    r.CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One reader for all runs, as a player keeps one: its 512 KiB buffer is made once.
    static MemoryFileSystem fs;
    static CPSFile reader(fs);
    fs.Put("f.ps", std::vector<uint8_t>(data, data + size));
    Exercise(reader, "f.ps");
    fs.Put("f.exe", std::vector<uint8_t>(data, data + size));
    Exercise(reader, "f.exe");
    return 0;
}
