/*
 * Paces a polling thread: RunPollLoop asks the source for an id, shows it and waits out its dwell
 * in short steps, checking the stop flag before each. NextGroupEntry picks the next entry within a
 * group.
 */
#include "poll_cadence.h"

namespace vistrel::model {

uint32_t PollDwellMs(int delaySeconds) {
    constexpr int kDay = 24 * 60 * 60;
    if (delaySeconds <= 0) delaySeconds = kSmallestDwellSeconds;
    // The cap keeps the product within 32 bits: 86400 seconds give 86400000 ms.
    if (delaySeconds > kDay) delaySeconds = kDay;
    return uint32_t(delaySeconds) * 1000u;
}

void RunPollLoop(PollSource& source, uint32_t checkMs) {
    int last = -1;
    for (;;) {
        if (!source.Running()) return;
        const int id = source.Next(last);
        uint32_t dwell = PollDwellMs(kSmallestDwellSeconds);
        if (id != -1) {
            source.Show(id);
            dwell = PollDwellMs(source.DelaySeconds(id));
            // Left alone when nothing was shown, so the next request continues after the same id.
            last = id;
        }
        const uint32_t t0 = source.Now();
        // Unsigned difference: a wrap of the tick count does no harm.
        while (source.Now() - t0 <= dwell) {
            if (!source.Running()) return;
            if (!source.Wait(checkMs)) return;
        }
    }
}

int NextGroupEntry(const std::vector<PollEntry>& entries, int groupId, int after) {
    for (const PollEntry& e : entries)
        if (e.groupId == groupId && e.entryId > after && e.playing) return e.entryId;
    // A start from -1 has already scanned from the beginning. With 4 and 7 playing, after 7 finds
    // nothing above and wraps to 4.
    if (after == -1) return -1;
    for (const PollEntry& e : entries)
        if (e.groupId == groupId && e.playing) return e.entryId;
    return -1;
}

}  // namespace vistrel::model
