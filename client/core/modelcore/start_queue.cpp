/*
 * Keeps starts in request order and marks cancelled or ended ones instead of removing them,
 * because their answers still arrive and Pop must match each answer to its own start.
 */
#include "start_queue.h"

#include <algorithm>

namespace vistrel::model {

namespace {
void Release(PendingStart& p, std::vector<int32_t>* held) {
    // Clearing the flag makes CancelAll followed by EndDevice report a held channel once.
    if (p.holdsEvent) held->push_back(p.channelId);
    p.holdsEvent = false;
}
}  // namespace

void StartQueue::Push(PendingStart start) {
    // Push leaves holdsEvent alone, so a cancelled start can still hold its event until its
    // answer.
    for (PendingStart& p : m_queue) p.cancelled = true;
    start.cancelled = false;
    m_queue.push_back(start);
}

std::vector<int32_t> StartQueue::CancelAll() {
    std::vector<int32_t> held;
    for (PendingStart& p : m_queue) {
        Release(p, &held);
        p.cancelled = true;
    }
    return held;
}

void StartQueue::DropLast() {
    if (!m_queue.empty()) m_queue.pop_back();
}

bool StartQueue::Pop(PendingStart* out) {
    if (m_queue.empty()) return false;
    *out = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool StartQueue::Opening() const {
    return std::any_of(m_queue.begin(), m_queue.end(), [](const PendingStart& p) { return !p.cancelled; });
}

std::vector<int32_t> StartQueue::EndDevice(int32_t devId) {
    std::vector<int32_t> held;
    for (PendingStart& p : m_queue) {
        if (p.devId != devId) continue;
        Release(p, &held);
        p.ended = true;
    }
    return held;
}

}  // namespace vistrel::model
