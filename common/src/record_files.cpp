/*
 * Builds names and paths for saved pictures and recordings, and renames finished recordings to
 * carry their end time. A path is put together from a root, a subfolder for the media kind,
 * usually a device folder, and a file name made from channel and time. It must fit both a wide and
 * a code page 936 length limit. Failures come back as an empty string or false, and an empty file
 * name makes the path builders fail in turn.
 */
#include "vistrel/record_files.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "vistrel/calendar.h"
#include "vistrel/date_time.h"
#include "vistrel/helper_env.h"
#include "vistrel/text_convert.h"

namespace vistrel {
namespace {

std::filesystem::path FsPath(const std::wstring& path) {
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    return std::filesystem::path(WideToUtf8(std::wstring_view(path)));
#endif
}

// True for characters that may not stand in a file or folder name.
bool Unsafe(wchar_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    // wcschr also finds the terminating zero, but a zero character has already returned above.
    if (c < 0x80) return std::wcschr(L"<>:\"/\\|?*", c) != nullptr;
    // The path reaches the library in code page 936, which has no surrogates;
    // a character it cannot carry would arrive as '?'.
    if (c >= 0xD800 && c <= 0xDFFF) return true;
    // A real question mark was caught by the ASCII test, so this result can only mean a replaced
    // character.
    return WideToGbk(std::wstring_view(&c, 1)) == "?";
}

bool Trimmed(wchar_t c) { return c == L'.' || c == L' '; }

std::wstring Name(const wchar_t* channelFormat, int channel, const FileTime& t, const wchar_t* tail) {
    wchar_t buf[160];
    int n = std::swprintf(buf, 160, channelFormat, channel);
    if (n < 0) return {};
    int m = std::swprintf(buf + n, size_t(160 - n), L"_%04d%02d%02d_%02d%02d%02d%ls", t.year, t.month, t.day, t.hour,
                          t.minute, t.second, tail);
    return m < 0 ? std::wstring() : std::wstring(buf);
}

FileTime Now(bool persian) {
    FileTime t;
    std::tm tm{};
    // An impossible time marks a failed clock conversion.
    if (!LocalTimeParts(GetHelperEnvironment().Now(), &tm)) return FileTime{0, 0, 0, -1, -1, -1};
    t = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    if (persian) GregorianToPersian(t.year, t.month, t.day, &t.year, &t.month, &t.day);
    return t;
}

}  // namespace

const wchar_t* MediaSubfolder(MediaKind kind) {
    switch (kind) {
    case MediaKind::LivePicture: return L"Preview";
    case MediaKind::AlarmPicture: return L"Alarm";
    case MediaKind::RemotePicture: return L"Remote Playback";
    case MediaKind::LocalPicture: return L"Playback Local";
    case MediaKind::LiveRecord: return L"Preview Record";
    // Same folder name as for alarm pictures; MediaInVideoRoot tells the two kinds apart.
    case MediaKind::AlarmRecord: return L"Alarm";
    case MediaKind::RemoteClip: return L"Remote Playback Record";
    case MediaKind::Download: return L"Remote Playback Download";
    }
    return L"";
}

// Depends on the enum order: LiveRecord and the kinds after it count as video.
bool MediaInVideoRoot(MediaKind kind) { return kind >= MediaKind::LiveRecord; }

bool MediaHasDeviceFolder(MediaKind kind) { return kind != MediaKind::LocalPicture; }

// Replaces unsafe characters first and trims dots and spaces at both ends afterwards, so " a:b. "
// becomes "a_b". A name with nothing left, such as "..", becomes "_", so the result is never empty
// or a parent folder.
std::wstring SanitizePathPart(std::wstring_view name) {
    size_t end = name.find(L'\0');
    if (end != std::wstring_view::npos) name = name.substr(0, end);
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) out += Unsafe(c) ? L'_' : c;
    size_t first = 0;
    while (first < out.size() && Trimmed(out[first])) ++first;
    size_t last = out.size();
    while (last > first && Trimmed(out[last - 1])) --last;
    out = out.substr(first, last - first);
    if (out.empty()) out = L"_";
    return out;
}

// The port is padded to five digits: Gate with port 80 gives Gate_00080.
std::wstring DeviceFolderName(std::wstring_view deviceName, int port) {
    wchar_t tail[24];
    std::swprintf(tail, 24, L"_%05d", port);
    return SanitizePathPart(deviceName) + tail;
}

std::wstring PictureFileName(int channel, const FileTime& t) { return Name(L"CH%d", channel, t, L".bmp"); }

std::wstring LiveRecordFileName(int channel, const FileTime& t, int devType) {
    static const wchar_t* const kExt[] = {L".mp4", L".h264", L".avi", L".avi"};
    // Guards the kExt index; the empty name makes BuildMediaPath fail.
    if (devType < 0 || devType > 3) return {};
    return Name(L"CH%02d", channel, t, kExt[devType]);
}

std::wstring AlarmRecordFileName(int channel, const FileTime& t) { return Name(L"CH%02d", channel, t, L".avi"); }

std::wstring RemoteClipFileName(int channel, const FileTime& t, int devType) {
    if (devType != 2 && devType != 3) return {};
    return Name(L"CH%02d", channel, t, L".avi");
}

// The end adds only its time of day, as in CH01_20240506_070000-073000.avi.
std::wstring DownloadFileName(int channel, const FileTime& start, const FileTime& end, int devType) {
    if (devType < 1 || devType > 3) return {};
    wchar_t tail[48];
    std::swprintf(tail, 48, L"-%02d%02d%02d%ls", end.hour, end.minute, end.second, devType == 1 ? L".h264" : L".avi");
    return Name(L"CH%02d", channel, start, tail);
}

// The family selects the layout, and only family 1 puts the window number in the name. An unknown
// family leaves n at -1 and gives an empty name.
std::wstring LocalPictureFileName(int family, int window, const FileTime& t) {
    wchar_t buf[96];
    int n = -1;
    switch (family) {
    case 0:
        n = std::swprintf(buf, 96, L"%04d%02d%02d_%02d%02d%02d.bmp", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
        break;
    case 1:
        n = std::swprintf(buf, 96, L"%d_%04d_%02d_%02d_%02d%02d%02d.bmp", window, t.year, t.month, t.day, t.hour,
                          t.minute, t.second);
        break;
    case 2:
        n = std::swprintf(buf, 96, L"%04d_%02d_%02d_%02d%02d%02d.bmp", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
        break;
    default: break;
    }
    return n < 0 ? std::wstring() : std::wstring(buf);
}

// Both limits count the terminating zero, so 259 characters fit a wideChars of 260. A limit of 0
// turns that check off.
bool PathFits(std::wstring_view path, size_t wideChars, size_t gbkBytes) {
    if (path.find(L'\0') != std::wstring_view::npos) return false;
    if (wideChars && path.size() + 1 > wideChars) return false;
    if (gbkBytes && WideToGbk(path).size() + 1 > gbkBytes) return false;
    return true;
}

bool BuildMediaPath(std::wstring_view root, MediaKind kind, std::wstring_view deviceName, int port,
                    std::wstring_view fileName, std::wstring* out, size_t wideChars) {
    // Cleared first, so every failure leaves an empty path.
    out->clear();
    if (fileName.empty()) return false;
    std::wstring path(root);
    path += L'\\';
    path += MediaSubfolder(kind);
    if (MediaHasDeviceFolder(kind)) {
        path += L'\\';
        path += DeviceFolderName(deviceName, port);
    }
    path += L'\\';
    path += fileName;
    if (!PathFits(path, wideChars, kLibraryPathBytes)) return false;
    *out = std::move(path);
    return true;
}

// Moves the time forward a second at a time until no file has the resulting name: 10:59:59 is
// followed by 11:00:00. The date never changes, so the search ends with the day. makeName has to
// use the time it is given, or each try yields the same name.
bool BuildFreeMediaPath(std::wstring_view root, MediaKind kind, std::wstring_view deviceName, int port,
                        const std::function<std::wstring(const FileTime&)>& makeName, FileTime t, std::wstring* out,
                        size_t wideChars) {
    for (;;) {
        if (!BuildMediaPath(root, kind, deviceName, port, makeName(t), out, wideChars)) return false;
        std::error_code ec;
        // If the existence check itself fails, the path is accepted as it is.
        if (!std::filesystem::exists(FsPath(*out), ec) || ec) return true;
        if (t.second < 59) {
            ++t.second;
        } else if (t.minute < 59) {
            t.second = 0;
            ++t.minute;
        } else if (t.hour < 23) {
            t.second = t.minute = 0;
            ++t.hour;
        } else {
            out->clear();  // the day's last second is taken: no free name left
            return false;
        }
    }
}

FileTime WritingTime() { return Now(GetHelperEnvironment().Persia()); }

FileTime LocalPictureTime() { return Now(false); }

// Type 1 keeps the entry's own date; the others combine the chosen day with the entry's time of
// day.
FileTime DownloadStartTime(int devType, const FileTime& entryStart, const FileTime& chosenDay) {
    if (devType == 1) return entryStart;
    FileTime t = entryStart;
    t.year = chosenDay.year;
    t.month = chosenDay.month;
    t.day = chosenDay.day;
    return t;
}

bool IsRecordFileValid(const std::wstring& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FsPath(path), ec)) return false;
    std::ifstream f(FsPath(path), std::ios::binary | std::ios::ate);
    if (!f) return false;
    std::streamoff size = f.tellg();
    // Opening at the end makes tellg the file size. Division drops part of a KiB, so 2047 bytes
    // count as 1.
    return size >= 0 && uint64_t(size) / 1024 >= kMinRecordFileKiB;
}

std::wstring MakeEndTimeFileName(std::wstring_view path, int devType, int hour, int minute, int second) {
    // The extension length follows from the type, 5 for .h264 and 4 otherwise, without looking for
    // a dot. At 07:08:09, a.avi becomes a-070809.avi.
    size_t extLen = devType == 1 ? 5 : 4;
    if (extLen > path.size()) extLen = path.size();
    std::wstring_view name = path.substr(0, path.size() - extLen), ext = path.substr(path.size() - extLen);
    wchar_t time[32];
    std::swprintf(time, 32, L"-%02d%02d%02d", hour, minute, second);
    return std::wstring(name) + time + std::wstring(ext);
}

// Type 0 selects a four-character extension, which suits the .avi that AlarmRecordFileName gives.
bool AppendAlarmEndTimeToFileName(const std::wstring& path) { return AppendEndTimeToFileName(path, 0); }

bool AppendEndTimeToFileName(const std::wstring& path, int devType) {
    if (!IsRecordFileValid(path)) return false;
    FileTime now = WritingTime();
    std::filesystem::path to = FsPath(MakeEndTimeFileName(path, devType, now.hour, now.minute, now.second));
    std::error_code ec;
    // Never over another recording of the same name.
    if (std::filesystem::exists(to, ec) || ec) return false;
    std::filesystem::rename(FsPath(path), to, ec);
    return !ec;
}

// Compares whole MiB, so a limit of 10 is reached at 10485760 bytes. Zero or less turns splitting
// off.
bool RecordSplitDue(uint64_t fileBytes, int recFileSizeMiB) {
    return recFileSizeMiB > 0 && (fileBytes >> 20) >= uint64_t(recFileSizeMiB);
}

}  // namespace vistrel
