/*
 * Builds the file paths of alarm recordings and pictures. Both public builders go through Format,
 * which cleans the device name with SanitizePathPart but takes the folder as given. PathFits is a
 * separate check: the builders do not call it and do not limit the length.
 */
#include "alarm_paths.h"

#include <cwchar>

#include "vistrel/text_convert.h"

namespace vistrel::model {

namespace {

bool Unsafe(wchar_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    // A zero would match the terminator wcschr also searches, but the line above has already
    // caught it.
    if (c < 0x80) return std::wcschr(L"<>:\"/\\|?*", c) != nullptr;
    // The path reaches the library in code page 936, which has no surrogates;
    // a character it cannot carry would arrive as '?'.
    if (c >= 0xD800 && c <= 0xDFFF) return true;
    // A real '?' was refused above, so "?" here means the character has no form in the code page.
    return WideToGbk(std::wstring_view(&c, 1)) == "?";
}

bool Trimmed(wchar_t c) { return c == L'.' || c == L' '; }

std::wstring Format(std::wstring_view folder, std::wstring_view device, int port, const wchar_t* channelFormat,
                    int channelNumber, const AlarmTimeParts& t, const wchar_t* extension) {
    wchar_t tail[96];
    std::swprintf(tail, 96, L"_%05d\\", port);
    std::wstring path(folder);
    path += L"\\Alarm\\";
    path += SanitizePathPart(device);
    path += tail;
    // The widths are minimums: with %02d channel 5 gives CH05 and channel 128 gives CH128.
    std::swprintf(tail, 96, channelFormat, channelNumber);
    path += tail;
    std::swprintf(tail, 96, L"_%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    path += tail;
    path += extension;
    return path;
}

}  // namespace

std::wstring SanitizePathPart(std::wstring_view name) {
    size_t end = name.find(L'\0');
    if (end != std::wstring_view::npos) name = name.substr(0, end);
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) out += Unsafe(c) ? L'_' : c;
    // Trimming follows the replacement, so " cam:1. " becomes "cam_1".
    size_t first = 0;
    while (first < out.size() && Trimmed(out[first])) ++first;
    size_t last = out.size();
    while (last > first && Trimmed(out[last - 1])) --last;
    out = out.substr(first, last - first);
    if (out.empty()) out = L"_";
    return out;
}

std::wstring AlarmRecordPath(std::wstring_view videoFolder, std::wstring_view deviceName, int port,
                             int channelNumber, const AlarmTimeParts& t) {
    return Format(videoFolder, deviceName, port, L"CH%02d", channelNumber, t, L".avi");
}

std::wstring AlarmCapturePath(std::wstring_view captureFolder, std::wstring_view deviceName, int port,
                              int channelNumber, const AlarmTimeParts& t) {
    return Format(captureFolder, deviceName, port, L"CH%d", channelNumber, t, L".bmp");
}

bool PathFits(std::wstring_view path, size_t wideChars, size_t gbkBytes) {
    if (path.find(L'\0') != std::wstring_view::npos) return false;
    // The added 1 is the terminating zero: 259 characters fit 260, 260 do not.
    if (wideChars && path.size() + 1 > wideChars) return false;
    if (gbkBytes && WideToGbk(path).size() + 1 > gbkBytes) return false;
    return true;
}

}  // namespace vistrel::model
