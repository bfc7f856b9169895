// Folders and names of the pictures, recordings, clips and downloads the
// client writes below its capture and video folders, and the rules for a
// finished recording (validity, end time, size split). The local search reads
// channel, date and times back out of the names by position, so every writer
// builds its path here. Portable, stateless; any thread may call it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vistrel {

struct FileTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

enum class MediaKind {
    LivePicture,    // capture\Preview\<device>
    AlarmPicture,   // capture\Alarm\<device>
    RemotePicture,  // capture\Remote Playback\<device>
    LocalPicture,   // capture\Playback Local
    LiveRecord,     // video\Preview Record\<device>
    AlarmRecord,    // video\Alarm\<device>
    RemoteClip,     // video\Remote Playback Record\<device>
    Download,       // video\Remote Playback Download\<device>
};

// Room for a path handed to the library: code page 936 with its zero.
constexpr size_t kLibraryPathBytes = 260;
// Room of a channel's RemoteClipPath, in wide characters with the zero.
constexpr size_t kRemoteClipPathChars = 128;

const wchar_t* MediaSubfolder(MediaKind kind);
// True for the kinds below the video folder, false for the capture folder.
bool MediaInVideoRoot(MediaKind kind);
bool MediaHasDeviceFolder(MediaKind kind);

// A device name as one part of a path: characters a Windows file name cannot
// hold (< > : " / \ | ? * and control characters) and those code page 936
// cannot carry become '_'; leading and trailing dots and spaces go; a name
// with nothing left becomes "_". An ordinary name comes back unchanged.
std::wstring SanitizePathPart(std::wstring_view name);
// "<sanitised name>_<port, at least five digits>".
std::wstring DeviceFolderName(std::wstring_view deviceName, int port);

// File names; channel counts from 1 (ChNo + 1). Empty when the device type
// gets no file of that kind.
// Live, alarm and remote-playback pictures: "CH%d_%04d%02d%02d_%02d%02d%02d.bmp".
std::wstring PictureFileName(int channel, const FileTime& t);
// Extension by device type: 0 "mp4", 1 "h264", 2 and 3 "avi".
std::wstring LiveRecordFileName(int channel, const FileTime& t, int devType);
std::wstring AlarmRecordFileName(int channel, const FileTime& t);
// Types 2 and 3 only.
std::wstring RemoteClipFileName(int channel, const FileTime& t, int devType);
// Start date and time, end time; type 1 ".h264", types 2 and 3 ".avi".
std::wstring DownloadFileName(int channel, const FileTime& start, const FileTime& end, int devType);
// Player family 0, 1 (window 1 to 16) or 2.
std::wstring LocalPictureFileName(int family, int window, const FileTime& t);

// Room for path with its zero: wideChars wide characters (0: no limit) and
// gbkBytes bytes in code page 936 (0: no limit). A zero inside never fits.
bool PathFits(std::wstring_view path, size_t wideChars, size_t gbkBytes);

// root\subfolder[\device folder]\fileName into *out. False, *out empty, when
// fileName is empty or the path does not fit kLibraryPathBytes (and
// wideChars, when nonzero): a path is refused, never cut.
bool BuildMediaPath(std::wstring_view root, MediaKind kind, std::wstring_view deviceName, int port,
                    std::wstring_view fileName, std::wstring* out, size_t wideChars = 0);
// BuildMediaPath of the file makeName names for t; when a file of that path exists,
// of the name for the next second instead, until one is free (within t's day): two
// files of one second keep apart in the name layout the local search reads. False, *out
// empty, when even the day's last second is taken.
bool BuildFreeMediaPath(std::wstring_view root, MediaKind kind, std::wstring_view deviceName, int port,
                        const std::function<std::wstring(const FileTime&)>& makeName, FileTime t, std::wstring* out,
                        size_t wideChars = 0);

// The date sources of the writers. Every writer but the local-playback
// pictures: the current local time with a Persian date under the Persia
// setting. Local-playback pictures: the local clock, Gregorian always.
FileTime WritingTime();
FileTime LocalPictureTime();
// A download's start: for type 1 the entry's own date and time; for types 2
// and 3 the day chosen on the search calendar (as the calendar holds it) with
// the entry's time.
FileTime DownloadStartTime(int devType, const FileTime& entryStart, const FileTime& chosenDay);

constexpr uint64_t kMinRecordFileKiB = 30;
// True when the file opens for reading and holds at least 30 KiB (whole KiB).
bool IsRecordFileValid(const std::wstring& path);
// path with "-hhmmss" before its extension (".h264" for type 1, four
// characters for the others).
std::wstring MakeEndTimeFileName(std::wstring_view path, int devType, int hour, int minute, int second);
// Renames a stopped recording to carry the current local time as its end.
// True when the file now has its final name; false when it is below 30 KiB,
// when a file of the new name exists or when the move failed: the file keeps
// its start-only name then and nothing is deleted.
bool AppendEndTimeToFileName(const std::wstring& path, int devType);
// The same for an alarm recording, which is ".avi" whatever the device type.
bool AppendAlarmEndTimeToFileName(const std::wstring& path);
// True when a running recording of fileBytes has reached the RecFileSize
// setting (whole MiB). A setting of 0 or below never splits.
bool RecordSplitDue(uint64_t fileBytes, int recFileSizeMiB);

}  // namespace vistrel
