/*
 * Sorts free disk space into three states, checks a reserve given as text, lists the folders from
 * a path up to its root, and notices a recording whose byte count stops growing. The free
 * functions share no state. The watch keeps its baseline between calls and counts looks, not time,
 * so it relies on being asked at a steady interval.
 */
#include "vistrel/disk_guard.h"

#include <algorithm>
#include <climits>

namespace vistrel {

// 4096 kbit/s for 2 s is 1,024,000 bytes; for 144 files that makes 147,456,000 bytes, or 140.6 MB,
// rounded up.
static_assert(kLeastReserveMB == 141, "144 files at 4096 kbit/s for 2 s");

DiskRoom RoomForRecording(float freeMB, int reserveMB) {
    if (freeMB < 1.0f) return DiskRoom::Full;
    return freeMB < float(reserveMB) ? DiskRoom::BelowReserve : DiskRoom::Enough;
}

DiskRoom RoomLeft(DiskRoom room, bool writeFailed) { return writeFailed ? DiskRoom::Full : room; }

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// A whole number of MB, or -1 (also for one too large for an int).
long long ReadMegabytes(std::wstring_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    // The unit is optional and its case is free: "500 MB" and "500mb" both leave "500".
    if (t.size() >= 2 && (t[t.size() - 2] == L'M' || t[t.size() - 2] == L'm') &&
        (t.back() == L'B' || t.back() == L'b')) {
        t.remove_suffix(2);
        while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    }
    if (t.empty()) return -1;
    long long v = 0;
    for (wchar_t c : t) {
        if (c < L'0' || c > L'9') return -1;
        v = v * 10 + (c - L'0');
        // Tested after each digit, so v is still small enough for the next multiplication by ten.
        if (v > INT_MAX) return -1;
    }
    return v;
}

}  // namespace

ReserveCheck CheckReserveText(std::wstring_view text, uint64_t diskMB) {
    ReserveCheck r;
    // A disk size of 0 switches off both comparisons with the disk.
    if (diskMB && diskMB < uint64_t(kLeastReserveMB)) {
        r.fault = ReserveFault::DiskTooSmall;
        return r;
    }
    const long long v = ReadMegabytes(text);
    if (v < 0) {
        r.fault = ReserveFault::NotANumber;
        return r;
    }
    if (v < kLeastReserveMB || (diskMB && uint64_t(v) > diskMB)) {
        r.fault = ReserveFault::OutOfBounds;
        return r;
    }
    r.megabytes = int(v);
    return r;
}

// Goes from the path itself up to its root: "C:\a\b" gives "C:\a\b\", then "C:\a\", then "C:\".
std::vector<std::wstring> DiskQueryFolders(std::wstring_view path) {
    std::vector<std::wstring> out;
    std::wstring p(path);
    while (!p.empty() && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    if (p.empty()) return out;
    // The root: a drive's letter and colon, or a share's "\\server\share".
    size_t root = 0;
    if (p.size() >= 2 && p[1] == L':') {
        root = 2;
    } else if (p.compare(0, 2, L"\\\\") == 0) {
        const size_t server = p.find(L'\\', 2);
        root = server == std::wstring::npos ? p.size() : p.find(L'\\', server + 1);
        if (root == std::wstring::npos) root = p.size();
    }
    for (;;) {
        out.push_back(p + L"\\");
        if (p.size() <= root) break;
        const size_t cut = p.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut < root) {
            // A relative path ends with its first folder; a rooted one goes on to its root.
            if (root == 0) break;
            p.resize(root);
            continue;
        }
        p.resize(cut);
        while (p.size() > root && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
        if (p.empty()) break;
    }
    return out;
}

int RecordingWatch::LooksOf(int seconds) {
    const uint64_t ms = seconds > 0 ? uint64_t(seconds) * 1000 : 0;
    // Rounds up to whole looks, and gives one look even for zero or negative seconds.
    return std::max(1, int((ms + kRecordingCheckMs - 1) / kRecordingCheckMs));
}

// The first look, and any look with a changed byte count, only sets the baseline. With stillLooks
// at 3, the fourth equal look in a row returns true, and told_ then keeps later calls quiet. A
// stream that is not running starts the count again.
bool RecordingWatch::StandsStill(uint64_t bytes, int stillLooks, const std::function<bool()>& streamRuns) {
    if (!seen_ || bytes != bytes_) {
        seen_ = true;
        bytes_ = bytes;
        still_ = 0;
        return false;
    }
    if (told_) return false;
    if (!streamRuns()) {
        still_ = 0;
        return false;
    }
    if (++still_ < stillLooks) return false;
    told_ = true;
    return true;
}

void RecordingWatch::Restart() {
    seen_ = false;
    bytes_ = 0;
    still_ = 0;
}

}  // namespace vistrel
