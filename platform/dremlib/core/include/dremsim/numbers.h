// Handle numbers: each kind has a range of its own, so that no number names two
// things at once; a kind counts on through its range, wraps, and skips the
// numbers still in use.
#pragma once
#include <cstdint>

namespace dremsim {

struct NumberRange {
    int32_t first, last;
};

constexpr NumberRange kLivePlayers{1000, 2999};    // live players and control live streams
constexpr NumberRange kPlaybacks{3000, 3999};
constexpr NumberRange kDownloads{4000, 4999};
constexpr NumberRange kLiveIndexes{5000, 5999};    // type-0 player indexes
constexpr NumberRange kPlaybackIndexes{6000, 6999};
constexpr NumberRange kAudioHandles{7000, 7999};
constexpr NumberRange kConversions{8000, 8999};     // raw recordings converted to AVI
constexpr NumberRange kTalks{9000, 9999};
constexpr NumberRange kLocalKeys{20000, 29999};

// The next number of the range from next on that is not in use, next moved past it;
// 0 when every number of the range is in use.
template <class InUse>
int32_t TakeNumber(int32_t& next, NumberRange range, InUse inUse) {
    if (next < range.first || next > range.last) next = range.first;
    for (int64_t n = 0; n <= int64_t(range.last) - range.first; ++n) {
        const int32_t number = next;
        next = next == range.last ? range.first : next + 1;
        if (!inUse(number)) return number;
    }
    return 0;
}

}  // namespace dremsim
