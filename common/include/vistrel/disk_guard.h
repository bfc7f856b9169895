// How recordings keep to the disk of the save folder: the room they need on it, the
// bounds of the reserve the storage page takes, the folders its free space is asked of,
// and the watch that notices a recording whose file stands still. Portable; the
// recordings' owner of the client asks the disk and runs the looks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// A running recording looks at its disk this often: the free space, and whether its file grows.
constexpr unsigned kRecordingCheckMs = 2000;
// Files that may be written at once: each of the wall's 64 windows by its own button and by
// an alarm reaction, and each of remote playback's 16 windows as a clip.
constexpr int kMaxRecordingFiles = 64 * 2 + 16;
// The highest record-stream bit rate the devices are set to, kbit/s.
constexpr int kMaxRecordKbps = 4096;
// The least reserve, in MB: what all those files can write between two looks at the free space.
constexpr int kLeastReserveMB =
    int((uint64_t(kMaxRecordingFiles) * kMaxRecordKbps * 1000 / 8 * kRecordingCheckMs / 1000 + (1u << 20) - 1) >> 20);

// What the free space (whole MB) leaves a recording: Full under one MB whatever the
// reserve, BelowReserve under the reserve; as much as the reserve is Enough.
enum class DiskRoom { Enough, BelowReserve, Full };
DiskRoom RoomForRecording(float freeMB, int reserveMB);
// What a running recording is left with: Full when the device library reported a failed write
// of it (or of another recording on the disk), else room. Anything but Enough stops it; a file
// that stands still is no evidence about the disk.
DiskRoom RoomLeft(DiskRoom room, bool writeFailed);

// The storage page's reserve field read against its bounds.
enum class ReserveFault {
    None,
    NotANumber,   // not a whole number of MB
    OutOfBounds,  // below kLeastReserveMB, or more than the disk holds
    DiskTooSmall  // the disk holds less than kLeastReserveMB: no reserve fits
};
struct ReserveCheck {
    ReserveFault fault = ReserveFault::None;
    int megabytes = 0;  // the reserve read (fault None)
};
// text: digits, with spaces around and an optional unit "MB" in any case after them; diskMB:
// the size of the save folder's disk, 0 when it could not be measured (no upper bound then).
ReserveCheck CheckReserveText(std::wstring_view text, uint64_t diskMB);

// The folders asked for the space of path's disk, in order: path itself, then each folder
// above it up to its root ("C:\", or "\\server\share\" for a share), each with a closing
// backslash; the nearest that exists is the one measured. Empty for an empty path.
std::vector<std::wstring> DiskQueryFolders(std::wstring_view path);

// Notices a running recording whose file stands still while its stream delivers, once: a
// device library may hold a low bit rate's writes for long, so it is told, never stopped. One
// look every kRecordingCheckMs.
class RecordingWatch {
public:
    // The looks that make `seconds` (at least one).
    static int LooksOf(int seconds);
    // bytes: the file's size now. streamRuns is asked only when the file did not grow: whether
    // the stream delivers now (not paused, not stalled). True once for the recording: at the
    // look that finds its file still for stillLooks looks in a row while its stream ran.
    bool StandsStill(uint64_t bytes, int stillLooks, const std::function<bool()>& streamRuns);
    // A new file of the same recording: the next look starts afresh (what was told stays told).
    void Restart();

private:
    bool seen_ = false;
    uint64_t bytes_ = 0;
    int still_ = 0;
    bool told_ = false;
};

}  // namespace vistrel
