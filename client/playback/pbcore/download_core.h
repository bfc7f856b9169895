// The portable rules of the remote download dialog: which record entries a
// range lists, the progress poller of one transfer (run on a thread-pool
// thread against the library through DownloadPollIo, so tests drive it with
// a fake library and clock), and the target names. Stateless; any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vistrel/record_files.h"

namespace vistrel::pbcore {

// An entry is listed when it overlaps the range: its end is not before the
// range's begin and its start is before the range's end (seconds of one calendar).
bool ListedInRange(int64_t entryStart, int64_t entryEnd, int64_t begin, int64_t end);

// What a poller uses; every member is called on the poller's thread.
struct DownloadPollIo {
    std::function<long()> position;       // DVR_GetDownloadPos
    std::function<void()> stopTransfer;   // DVR_StopGetFile
    std::function<void(int value)> post;  // WM_DOWNLOAD_POS of the row: percent, 100 or -1
    std::function<void(int ms)> sleep;
    std::function<int64_t()> nowMs;  // the client's clock
    std::function<bool()> stopped;   // the operator stopped the downloads
    std::function<bool()> present;   // types 2 and 3: the row's transfer is still listed (may be unset)
    std::function<void()> remove;    // takes the row's transfer off the list before its end is posted (may be unset)
    std::function<void()> discard;   // deletes what a failed transfer wrote (may be unset)
};

enum class PollEnd { Finished, Failed, Stopped, Gone };

// A transfer that stays at 0 this long after its poller started ends as failed.
constexpr int64_t kDownloadStartDeadlineMs = 60000;

// Polls once a second until the transfer ends. DevType 1 posts a position of
// 0-99 only when it changed; types 2 and 3 post 1-99 every time and nothing
// for 0. 100 stops the transfer, removes it and posts 100; any other answer,
// or 0 past the deadline, stops and removes it, discards its file and posts -1.
// A stop of the operator (seen before and after each position call, and after
// the removal) ends the poller without a post, a discard or a further call.
PollEnd RunDownloadPoller(int devType, const DownloadPollIo& io, int64_t deadlineMs = kDownloadStartDeadlineMs);

// The target name of a listed entry: type 1 the entry's own dates, types 2
// and 3 the day chosen on the calendar (as the calendar holds it) with the
// entry's times; empty for type 0.
std::wstring DownloadTargetName(int devType, int channel, const FileTime& entryStart, const FileTime& entryEnd,
                                const FileTime& chosenDay);

// A target name with "_<copy>" before its extension, for a name already taken
// by a file; the characters the local list reads keep their places. Copy 0: the name.
std::wstring NumberedTargetName(std::wstring_view name, int copy);

}  // namespace vistrel::pbcore
