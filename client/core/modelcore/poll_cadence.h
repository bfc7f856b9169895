// The loop of a group-polling thread, apart from threads, windows and the
// database: what to show next, when, and when to stop. Both polling forms run
// it: group by group (stop checks every 200 ms) and entry by entry of one group
// (every 100 ms).
#pragma once
#include <cstdint>
#include <vector>

namespace vistrel::model {

// The smallest dwell time the poll-group editor offers, in seconds; used for a
// dwell of 0 or below, for a group that is gone, and as the pause before asking
// again when there is nothing to show.
constexpr int kSmallestDwellSeconds = 5;

// A group's DelayTime in milliseconds, kSmallestDwellSeconds for 0, a negative
// value and -1 (no such group); large values are capped at one day.
uint32_t PollDwellMs(int delaySeconds);

class PollSource {
public:
    virtual ~PollSource() = default;
    // The id to show after last (-1 at the start), -1 when nothing can be shown.
    virtual int Next(int last) = 0;
    // DelayTime of what id belongs to, in seconds; -1 when it is gone.
    virtual int DelaySeconds(int id) = 0;
    virtual void Show(int id) = 0;
    // The stop flag: false ends the loop at the next check.
    virtual bool Running() = 0;
    // Milliseconds of a free-running 32-bit tick count.
    virtual uint32_t Now() = 0;
    // Pauses up to ms; false when the loop must end at once.
    virtual bool Wait(uint32_t ms) = 0;
};

// Shows Next(-1) at once, then each following id when the dwell time of the
// one shown last has passed (at the first check after it), until Running()
// turns false (seen within checkMs) or Wait() says stop. When Next() gives -1
// nothing is shown and it is asked again after kSmallestDwellSeconds.
void RunPollLoop(PollSource& source, uint32_t checkMs);

// One entry of a poll group as the page polling sees it.
struct PollEntry {
    int entryId = 0;
    int groupId = 0;
    bool playing = false;  // its channel exists and plays live
};
// The group's next playing entry after the entry id after (-1 at the start),
// in list order; wraps once to the first playing entry, so a lone playing
// entry comes again. -1 when none of the group's entries plays.
int NextGroupEntry(const std::vector<PollEntry>& entries, int groupId, int after);

}  // namespace vistrel::model
