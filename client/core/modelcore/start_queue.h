// The live starts one view of a channel waits for, in the order the device library
// answers them (it answers in request order). A new start cancels the earlier ones:
// their answers are still taken, and the players they name are not shown. A start
// whose device's connection ended before its answer is marked so: the player its
// answer names ended with the connection. Portable; the live players' owner keeps
// one queue per view on the user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vistrel::model {

struct PendingStart {
    int32_t channelId = -1;
    int32_t devId = 0;
    int32_t instance = 0;
    int32_t loginId = 0;
    bool cancelled = false;
    // The channel's open event is held until the answer (kinds that share players).
    bool holdsEvent = false;
    // Its connection ended: the answer is dropped without a call on the player it names.
    bool ended = false;
};

class StartQueue {
public:
    // Cancels every earlier start and queues this one, not cancelled.
    void Push(PendingStart start);
    // Every start cancelled; returns the channels whose open events they held (now no longer held).
    std::vector<int32_t> CancelAll();
    // Takes back the start queued last (one the library refused at once: no answer comes).
    void DropLast();
    // The front start, taken out; false when none waits.
    bool Pop(PendingStart* out);
    // A start not cancelled still waits.
    bool Opening() const;
    size_t Size() const { return m_queue.size(); }
    // The device's connection ended: its starts are marked ended (a wanted one stays
    // wanted until its answer, which then fails); returns the channels whose open events
    // they held (no longer held).
    std::vector<int32_t> EndDevice(int32_t devId);

private:
    std::deque<PendingStart> m_queue;
};

}  // namespace vistrel::model
