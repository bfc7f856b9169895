/*
 * Keeps the playback state of open local files, found by family and key. It has no clock of its
 * own: callers pass the current time, and Update moves the position by what has passed since the
 * last call. Open sorts the frames by channel, and the first channel's list becomes the timeline
 * that duration, key frames and seeking are measured on. Control, SetSpeed, SetBackward and Seek
 * change the state, and View turns the position into the frames to show. The table's entry points
 * take the mutex; Find, Update, Fill and TimelineFrame count on the caller holding it.
 */
#include "dremsim/local_play.h"

#include <algorithm>

#include "dremsim/numbers.h"

namespace dremsim {

const char* LocalStateName(LocalState s) {
    switch (s) {
    case LocalState::Opened: return "opened";
    case LocalState::Playing: return "playing";
    case LocalState::Paused: return "paused";
    case LocalState::Stepping: return "stepping";
    case LocalState::Stopped: return "stopped";
    case LocalState::Ended: return "ended";
    }
    return "?";
}

// Gives the speed as the fraction num/den. An unknown code still leaves 1/1 behind, so Update can
// ignore the result.
bool SpeedFactor(int code, int* num, int* den) {
    *num = 1;
    *den = 1;
    if (code == kSpeedNormal) return true;
    // Each code doubles the divisor: kSpeedHalf gives 2, the next one 4, then 8.
    if (code >= kSpeedHalf && code <= kSpeedSixteenth) {
        *den = 2 << (code - kSpeedHalf);
        return true;
    }
    if (code >= kSpeedDouble && code <= kSpeedNinefold) {
        *num = 2 + code - kSpeedDouble;
        return true;
    }
    return false;
}

LocalPlayTable::Entry* LocalPlayTable::Find(int family, int32_t key) {
    auto it = entries_.find(Id(family, key));
    return it == entries_.end() ? nullptr : &it->second;
}

const LocalPlayTable::Entry* LocalPlayTable::Find(int family, int32_t key) const {
    auto it = entries_.find(Id(family, key));
    return it == entries_.end() ? nullptr : &it->second;
}

// Returns the key of the new entry, or 0 with the reason in why. The media is checked and indexed
// before the lock is taken, as that work touches no shared state.
int32_t LocalPlayTable::Open(int family, int32_t port, LocalMedia media, std::vector<uintptr_t> windows,
                             std::string* why) {
    if (family < 0 || family > 3) {
        *why = "no player family " + std::to_string(family);
        return 0;
    }
    if (media.family != family) {
        *why = "the file is of family " + std::to_string(media.family);
        return 0;
    }
    if (media.frames.empty() || media.channels.empty()) {
        *why = "the file holds no frame";
        return 0;
    }
    Entry e;
    // byChannel runs parallel to media.channels, and its lists hold indexes into media.frames.
    // Channels {2, 5} with frames of channels 2, 5, 2 give {0, 2} and {1}.
    for (int c : media.channels) {
        std::vector<size_t> list;
        for (size_t i = 0; i < media.frames.size(); ++i)
            if (media.frames[i].channel == c) list.push_back(i);
        e.byChannel.push_back(std::move(list));
    }
    if (e.byChannel[0].empty()) {
        *why = "the file's first channel has no frame";
        return 0;
    }
    // Key frames are kept as positions on the timeline, not as indexes into media.frames. They
    // come out ascending, which the binary search in CurrentKeyFrame needs.
    for (size_t t = 0; t < e.byChannel[0].size(); ++t)
        if (media.frames[e.byChannel[0][t]].key) e.keys.push_back(t);
    // The rate is a divisor from here on, so zero or an absurd value must be replaced first.
    if (media.frameRate <= 0 || media.frameRate > 1000) media.frameRate = 25;
    const int64_t first = media.frames[e.byChannel[0][0]].second;
    // Only family 1 counts from the recorded time; for the others, or when the first frame has no
    // time (-1), positions count from 0.
    e.start = family == 1 && first >= 0 ? first : 0;

    std::lock_guard<std::mutex> lock(mu_);
    int32_t key;
    // Families 0 and 3 use the caller's port as the key, while 1 and 2 are given a number.
    if (family == 0 || family == 3) {
        if (port < kFirstLocalPort || port > kLastLocalPort) {
            *why = "port " + std::to_string(port) + " outside 100-115";
            return 0;
        }
        if (Find(family, port)) {
            *why = "port " + std::to_string(port) + " in use";
            return 0;
        }
        key = port;
    } else {
        // A number used by either family 1 or 2 counts as taken, so a key is never shared between
        // the two.
        key = TakeNumber(next_, kLocalKeys, [&](int32_t n) { return Find(1, n) || Find(2, n); });
        if (!key) {
            *why = "every local file key is in use";
            return 0;
        }
    }
    e.view.family = family;
    e.view.key = key;
    // 251 frames at 25 per second give 10040 ms.
    e.view.durationMs = int64_t(e.byChannel[0].size()) * 1000 / media.frameRate;
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    for (int c : media.channels)
        if (c >= 0 && c < 32) e.view.channelMask |= 1u << c;
    e.view.windows = std::move(windows);
    // Moved last, because the duration and the mask above still read media.
    e.media = std::move(media);
    entries_[Id(family, key)] = std::move(e);
    return key;
}

bool LocalPlayTable::Close(int family, int32_t key) {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_.erase(Id(family, key)) > 0;
}

std::vector<std::pair<int, int32_t>> LocalPlayTable::Keys() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::pair<int, int32_t>> keys;
    for (const auto& [id, e] : entries_) keys.emplace_back(e.view.family, e.view.key);
    return keys;
}

// At 30 frames per second frame 1 starts at 33.3 ms: 34 maps back to frame 1 in TimelineFrame,
// while 33 would give frame 0.
int64_t LocalPlayTable::FrameMs(const Entry& e, size_t n) const {
    // Rounded up, so that the position lands inside frame n.
    return (int64_t(n) * 1000 + e.media.frameRate - 1) / e.media.frameRate;
}

// At the end the position equals the duration, which would be one frame too far, hence the limit
// to n - 1. Open refuses a file whose first channel is empty, so n is at least 1.
size_t LocalPlayTable::TimelineFrame(const Entry& e) const {
    const size_t n = e.byChannel[0].size();
    const size_t t = size_t(std::max<int64_t>(0, e.view.positionMs) * e.media.frameRate / 1000);
    return std::min(t, n - 1);
}

// Brings the position up to nowMs. Methods that read or change the position, speed or direction
// call it first, so that the time already passed counts under the old settings.
void LocalPlayTable::Update(Entry& e, int64_t nowMs) const {
    // A clock that steps back counts as no time passed.
    const int64_t delta = std::max<int64_t>(0, nowMs - e.lastMs);
    // Set even when not playing, so that a pause is not added to the position on resuming.
    e.lastMs = nowMs;
    if (e.view.state != LocalState::Playing) return;
    int num = 1, den = 1;
    SpeedFactor(e.view.speed, &num, &den);
    const int64_t moved = delta * num / den;
    if (e.view.backward) {
        e.view.positionMs -= moved;
        // Running backward into the start pauses the file; only the far end counts as Ended.
        if (e.view.positionMs <= 0) {
            e.view.positionMs = 0;
            e.view.state = LocalState::Paused;
        }
    } else {
        e.view.positionMs += moved;
        if (e.view.positionMs >= e.view.durationMs) {
            e.view.positionMs = e.view.durationMs;
            e.view.state = LocalState::Ended;
        }
    }
}

// The length is rounded up to whole seconds: 10040 ms gives a total of 11, and end is start plus
// 11.
bool LocalPlayTable::FileTime(int family, int32_t key, int64_t* total, int64_t* start, int64_t* end) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Entry* e = Find(family, key);
    if (!e) return false;
    *total = (e->view.durationMs + 999) / 1000;
    *start = e->start;
    *end = e->start + *total;
    return true;
}

int LocalPlayTable::KeyFrameCount(int family, int32_t key) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Entry* e = Find(family, key);
    return e ? int(e->keys.size()) : -1;
}

int LocalPlayTable::CurrentKeyFrame(int family, int32_t key, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return -1;
    Update(*e, nowMs);
    // One past the last index stands for the end, the same value Seek takes for it in family 2.
    if (e->view.state == LocalState::Ended) return int(e->keys.size());
    // Finds the first key frame after the current frame; the one before it is current. With keys
    // {0, 25, 50} and frame 30 it finds index 2, so the result is 1.
    auto it = std::upper_bound(e->keys.begin(), e->keys.end(), TimelineFrame(*e));
    return it == e->keys.begin() ? 0 : int(it - e->keys.begin()) - 1;
}

// For family 1 with a recorded time this is a civil second, not an offset into the file.
int64_t LocalPlayTable::PlayedSeconds(int family, int32_t key, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return -1;
    Update(*e, nowMs);
    return e->start + e->view.positionMs / 1000;
}

float LocalPlayTable::Position(int family, int32_t key, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return -1.0f;
    Update(*e, nowMs);
    if (e->view.state == LocalState::Ended || e->view.positionMs >= e->view.durationMs) return 1.0f;
    if (e->view.durationMs <= 0) return 0.0f;
    return float(double(e->view.positionMs) / double(e->view.durationMs));
}

// Returns 1 when the code was accepted, even if the state did not change, and 0 with the reason in
// why.
int LocalPlayTable::Control(int family, int32_t key, int code, uintptr_t video, uintptr_t notify, uint32_t message,
                            int64_t nowMs, std::string* why) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) {
        *why = "not an open local file";
        return 0;
    }
    Update(*e, nowMs);
    LocalView& v = e->view;
    const bool one = family == 1;
    // Family 1 has its own code table, and resume is not accepted for it.
    const LocalCodes& codes = one ? kLocalCodes1 : kLocalCodes;
    const int play = codes.play, pause = codes.pause, step = codes.step, stop = codes.stop, resume = codes.resume;
    if (code != play && code != pause && code != step && code != stop && (one || code != resume)) {
        *why = "control code " + std::to_string(code) + " unknown for family " + std::to_string(family);
        return 0;
    }
    // Stopped is final: no control code leaves it, and Seek refuses it too.
    if (v.state == LocalState::Stopped) {
        *why = "the file is stopped";
        return 0;
    }
    // Any accepted code can move the picture to another window, not only play. Family 1 keeps the
    // window list given to Open.
    if (!one && video) v.windows = {video};
    if (family == 2 && code == play && notify) {
        v.notify = notify;
        v.notifyMessage = message;
    }
    if (code == play || (!one && code == resume)) {
        // Play at the end is accepted but does not restart the file; that takes a Seek back.
        if (v.state != LocalState::Ended) v.state = LocalState::Playing;
    } else if (code == pause) {
        if (v.state != LocalState::Ended) v.state = LocalState::Paused;
    } else if (code == step) {
        // The first step only enters Stepping and holds the current frame; each later one moves a
        // frame forward, and stepping past the last frame ends the file.
        if (v.state == LocalState::Stepping) {
            const size_t next = TimelineFrame(*e) + 1;
            if (next >= e->byChannel[0].size()) {
                v.positionMs = v.durationMs;
                v.state = LocalState::Ended;
            } else {
                v.positionMs = FrameMs(*e, next);
            }
        } else if (v.state != LocalState::Ended) {
            v.state = LocalState::Stepping;
        }
    } else {
        v.state = LocalState::Stopped;
    }
    return 1;
}

bool LocalPlayTable::SetBackward(int family, int32_t key, bool backward, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return false;
    // Time up to now still runs in the old direction.
    Update(*e, nowMs);
    e->view.backward = backward;
    return true;
}

bool LocalPlayTable::SetSpeed(int family, int32_t key, int code, int64_t nowMs, std::string* why) {
    int num, den;
    if (!SpeedFactor(code, &num, &den)) {
        *why = "speed code " + std::to_string(code) + " unknown";
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) {
        *why = "not an open local file";
        return false;
    }
    Update(*e, nowMs);
    e->view.speed = code;
    return true;
}

// The mask selects channels only for family 1; Fill does not look at it for the others.
bool LocalPlayTable::SetChannels(int family, int32_t key, uint32_t mask) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return false;
    e->view.channelMask = mask;
    return true;
}

// The unit of value depends on the family: a key frame index for 2, a second counted from the
// file's start time for 1, and milliseconds for 0 and 3. On failure the position does not jump,
// though Update has already advanced it to nowMs.
bool LocalPlayTable::Seek(int family, int32_t key, int64_t value, int64_t nowMs, std::string* why) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) {
        *why = "not an open local file";
        return false;
    }
    Update(*e, nowMs);
    LocalView& v = e->view;
    int64_t to;
    if (family == 2) {
        if (value < 0 || value > int64_t(e->keys.size())) {
            *why = "key frame " + std::to_string(value) + " outside 0-" + std::to_string(e->keys.size());
            return false;
        }
        to = value == int64_t(e->keys.size()) ? v.durationMs : FrameMs(*e, e->keys[size_t(value)]);
    } else if (family == 1) {
        const int64_t total = (v.durationMs + 999) / 1000;
        if (value < e->start || value > e->start + total) {
            *why = "time " + std::to_string(value) + " outside the file";
            return false;
        }
        // The last second can be a partial one: with 10040 ms, 11 seconds after the start is
        // allowed and lands on 10040, the end.
        to = std::min(v.durationMs, (value - e->start) * 1000);
    } else {
        // Up to the whole seconds FileTime gives, the last part landing on the end.
        const int64_t last = (v.durationMs + 999) / 1000 * 1000;
        if (value < 0 || value > last) {
            *why = std::to_string(value) + " ms outside the file";
            return false;
        }
        to = std::min(v.durationMs, value);
    }
    if (v.state == LocalState::Stopped) {
        *why = "the file is stopped";
        return false;
    }
    v.positionMs = to;
    // Landing on the end finishes the file at once. Leaving the end resumes playing and clears
    // endTaken, so TakeEnd can report the next end; other states, such as Paused, are kept.
    if (to >= v.durationMs) {
        v.state = LocalState::Ended;
    } else if (v.state == LocalState::Ended) {
        v.state = LocalState::Playing;
        e->endTaken = false;
    }
    return true;
}

// Rebuilds the list of frames to show. Opened and Stopped files show none.
void LocalPlayTable::Fill(Entry& e) const {
    LocalView& v = e.view;
    v.targets.clear();
    if (v.state == LocalState::Opened || v.state == LocalState::Stopped) return;
    const size_t t = TimelineFrame(e);
    for (size_t i = 0; i < e.media.channels.size(); ++i) {
        const int c = e.media.channels[i];
        const auto& list = e.byChannel[i];
        if (list.empty()) continue;
        // A channel with fewer frames than the timeline stays on its last one.
        const size_t frame = list[std::min(t, list.size() - 1)];
        if (v.family == 1) {
            // In family 1 the channel number is also the index of its window, so a channel without
            // a window is skipped.
            if (c < 0 || c >= 32 || !(v.channelMask & (1u << c)) || size_t(c) >= v.windows.size()) continue;
            v.targets.push_back({c, v.windows[size_t(c)], frame});
        } else {
            // The other families show a single channel, in the first window, or in window 0 when
            // none was given.
            v.targets.push_back({c, v.windows.empty() ? 0 : v.windows[0], frame});
            break;
        }
    }
}

std::optional<LocalView> LocalPlayTable::View(int family, int32_t key, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return std::nullopt;
    Update(*e, nowMs);
    Fill(*e);
    return e->view;
}

// True once for each end reached, so the caller can notify exactly once.
bool LocalPlayTable::TakeEnd(int family, int32_t key, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    Entry* e = Find(family, key);
    if (!e) return false;
    Update(*e, nowMs);
    if (e->view.state != LocalState::Ended || e->endTaken) return false;
    e->endTaken = true;
    return true;
}

std::optional<LocalMedia> LocalPlayTable::Media(int family, int32_t key) const {
    std::lock_guard<std::mutex> lock(mu_);
    const Entry* e = Find(family, key);
    if (!e) return std::nullopt;
    // Returned as a copy, which stays usable after Close.
    return e->media;
}

}  // namespace dremsim
