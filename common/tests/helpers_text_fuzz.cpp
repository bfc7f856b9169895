// Device texts and outside bytes through the decoders, the cuts into small
// buffers and the fixed-position parsers; a device's name as a folder of a media path.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel/text_helpers.h"

using namespace vistrel;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

template <typename C>
void CheckBuffer(const std::vector<C>& buf, size_t size) {
    Check(buf[size] == C('#'));  // nothing written past the size
    if (size == 0) return;
    size_t n = 0;
    while (n < size && buf[n]) ++n;
    Check(n < size);  // terminated inside
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t room = data[0] % 24;
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

    std::wstring fromGbk = cp936::Decode(in), fromUtf8 = utf::DecodeUtf8(in);
    // Decoded text holds only characters that convert back unchanged.
    Check(cp936::Decode(cp936::Encode(fromGbk)) == fromGbk);
    Check(utf::DecodeUtf8(utf::EncodeUtf8(fromUtf8)) == fromUtf8);

    std::vector<char> narrow(room + 1, '#');
    WideToGbk(fromGbk.c_str(), narrow.data(), room);
    CheckBuffer(narrow, room);
    std::fill(narrow.begin(), narrow.end(), '#');
    WideToUtf8(fromUtf8.c_str(), narrow.data(), room);
    CheckBuffer(narrow, room);

    std::vector<wchar_t> wide(room + 1, L'#');
    std::string terminated(in);
    GbkToWide(terminated.c_str(), wide.data(), room);
    CheckBuffer(wide, room);
    std::fill(wide.begin(), wide.end(), L'#');
    Utf8ToWide(terminated.c_str(), wide.data(), room);
    CheckBuffer(wide, room);

    // In place, in a buffer exactly as long as the input (not terminated).
    std::vector<char> field(in.begin(), in.end());
    field.push_back('#');
    GbkToUtf8(field.data(), in.size());
    CheckBuffer(field, in.size());

    // A device's name becomes one folder: no separator, reserved or control character, no dot
    // or space at either end (so never "." or ".."), nothing code page 936 cannot carry.
    const std::wstring part = SanitizePathPart(fromGbk);
    Check(!part.empty() && part.find_first_of(L"<>:\"/\\|?*") == std::wstring::npos);
    for (wchar_t c : part) Check(c >= 0x20);
    for (wchar_t end : {part.front(), part.back()}) Check(end != L'.' && end != L' ');
    Check(cp936::Decode(cp936::Encode(part)) == part);
    const auto kind = MediaKind(data[0] % 8);
    const std::wstring root = L"C:\\Vistrel\\video";
    std::wstring path;
    if (BuildMediaPath(root, kind, fromGbk, int(room) * 4099, L"CH01_20250101_000000.avi", &path)) {
        const std::wstring head = root + L"\\" + MediaSubfolder(kind) + L"\\";
        Check(path.compare(0, head.size(), head) == 0 && PathFits(path, 0, kLibraryPathBytes));
        const std::wstring rest = path.substr(head.size());
        Check(std::count(rest.begin(), rest.end(), L'\\') == (MediaHasDeviceFolder(kind) ? 1 : 0));
    }

    uint8_t b[6];
    ParseIPv4Text(in, &b[0], &b[1], &b[2], &b[3]);
    ParseMacText(in, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    ParseHtmlColor(fromGbk);
    MidByPosition(fromGbk, int(data[0]) - 8, int(room));
    return 0;
}
