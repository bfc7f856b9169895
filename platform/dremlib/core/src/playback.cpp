/*
 * Keeps a clock that can be real or set by hand, and a table of playbacks moving through recorded
 * time. No thread drives a playback: Control, Seek and View pass in the current time, and Update
 * then moves the position by what has elapsed since the last call. Positions run through sorted
 * spans of recorded time and jump over the gaps between them. Each playback belongs to a device
 * type, which decides how files are chosen, what control codes mean and which window shows a
 * channel. One mutex guards the table, and another guards the clock.
 */
#include "dremsim/playback.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "dremsim/numbers.h"
#include "vistrel/bytes.h"
#include "vistrel/date_time.h"

namespace dremsim {

namespace {

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemWallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Rounds towards minus infinity where plain division rounds towards zero: FloorDiv(-1, 1000) is
// -1, not 0. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

// Monotonic time for measuring playback, separate from the wall clock, so changes to the system
// time do not move a playback.
int64_t SimClock::NowMs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return manual_ ? manualMs_ : SteadyMs();
}

int64_t SimClock::WallSeconds() const {
    std::lock_guard<std::mutex> lock(mu_);
    return FloorDiv(manual_ ? manualWallMs_ : SystemWallMs(), 1000);
}

// Day number of the local date, or 0 if the local time cannot be worked out. The lock is taken
// inside WallSeconds and must not be held here, since the mutex is not recursive.
int64_t SimClock::Today() const {
    std::tm tm{};
    if (!vistrel::LocalTimeParts(WallSeconds(), &tm)) return 0;
    return ToCivilSeconds({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0}) / 86400;
}

void SimClock::SetManual(int64_t wallSeconds) {
    std::lock_guard<std::mutex> lock(mu_);
    // The first switch to manual continues from the real clocks. Later calls leave the monotonic
    // value alone, so running playbacks see no jump.
    if (!manual_) {
        manualMs_ = SteadyMs();
        manualWallMs_ = SystemWallMs();
    }
    // Zero means keep the present wall time, so it cannot be used to set the clock to second 0.
    if (wallSeconds) manualWallMs_ = wallSeconds * 1000;
    manual_ = true;
}

// Moves both manual clocks by the same amount. It does nothing on the real clock or for a negative
// step.
void SimClock::Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!manual_ || ms < 0) return;
    manualMs_ += ms;
    manualWallMs_ += ms;
}

void SimClock::SetReal() {
    std::lock_guard<std::mutex> lock(mu_);
    manual_ = false;
}

const char* PlayStateName(PlayState s) {
    switch (s) {
    case PlayState::Waiting: return "waiting";
    case PlayState::Playing: return "playing";
    case PlayState::Paused: return "paused";
    case PlayState::Stepping: return "stepping";
    case PlayState::Ended: return "ended";
    }
    return "?";
}

// Writes the time in the device's own layout and returns its length, so out needs room for 8 bytes
// for types 2 and 3 and 24 for the others.
size_t WriteOsdTime(int devType, int64_t wireSeconds, uint8_t* out) {
    const CivilTime t = FromCivilSeconds(wireSeconds);
    if (devType == 2 || devType == 3) {
        // Smallest unit first, with the year split low byte first: 2024 is stored as E8 07.
        const uint8_t b[8] = {uint8_t(t.second), uint8_t(t.minute), uint8_t(t.hour), 0,
                              uint8_t(t.day),    uint8_t(t.month),  uint8_t(t.year), uint8_t(t.year >> 8)};
        std::memcpy(out, b, 8);
        return 8;
    }
    const int v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) vistrel::StoreU32(out + 4 * i, uint32_t(v[i]));
    return 24;
}

// Pairs each channel in the mask with its window, or with 0 where the window list is too short.
// For channels 1 and 3, type 1 uses entries 1 and 3, type 2 uses entries 0 and 1, and types 0 and
// 3 use entry 0 for both.
std::vector<std::pair<int, uintptr_t>> PlaybackView::Targets() const {
    std::vector<std::pair<int, uintptr_t>> out;
    size_t k = 0;
    for (int ch = 0; ch < 32; ++ch) {
        if (!(channelMask >> ch & 1)) continue;
        // Type 1: channel N into entry N; type 2: the k-th channel into the k-th entry; 0 and 3: their one window.
        const size_t slot = devType == 1 ? size_t(ch) : devType == 2 ? k : 0;
        ++k;
        out.emplace_back(ch, slot < windows.size() ? windows[slot] : 0);
    }
    return out;
}

void PlaybackTable::SetFrameRate(int frameRate) {
    std::lock_guard<std::mutex> lock(mu_);
    // Values that are not positive are ignored, as Control divides by the rate.
    if (frameRate > 0) frameRate_ = frameRate;
}

// Collects the recorded spans that match the request and stores a playback placed at the first of
// them. Returns its handle, or 0 with the reason in why and nothing stored.
int32_t PlaybackTable::Start(const PlaybackStart& req, const std::vector<RecordFile>& files, int64_t nowMs,
                             std::string* why) {
    Entry e;
    // Stop is an inclusive second, so start 10 and stop 10 cover 10000 to 11000 ms. File ends are
    // treated the same way below.
    const int64_t from = req.start * 1000, to = (req.stop + 1) * 1000;
    for (const auto& f : files) {
        // Type 1 plays a named file; the others play by channel. The range check comes first
        // because shifting by a negative count or by 32 is undefined.
        const bool mine = req.devType == 1 ? f.name == req.fileName
                                           : f.channel >= 0 && f.channel < 32 && (req.channelMask >> f.channel & 1);
        const int64_t a = std::max(f.start * 1000, from), b = std::min((f.end + 1) * 1000, to);
        if (mine && a < b) e.spans.push_back({a, b});
    }
    if (e.spans.empty()) {
        *why = req.devType == 1 ? "no file \"" + req.fileName + "\" in the span" : "nothing recorded in the span";
        return 0;
    }
    // Sorting lets one pass join spans that overlap or touch, whichever channels they come from.
    // Files covering seconds 0 to 9 and 10 to 19 become one span from 0 to 20000 ms. Place and
    // Move rely on this order.
    std::sort(e.spans.begin(), e.spans.end(), [](const Span& x, const Span& y) { return x.fromMs < y.fromMs; });
    std::vector<Span> merged;
    for (const Span& s : e.spans) {
        if (!merged.empty() && s.fromMs <= merged.back().toMs)
            merged.back().toMs = std::max(merged.back().toMs, s.toMs);
        else
            merged.push_back(s);
    }
    e.spans = std::move(merged);
    PlaybackView& v = e.view;
    v.devType = req.devType;
    v.loginId = req.loginId;
    // A playback by file has no channels until SetChannels names them, so Targets returns nothing
    // for it before that.
    v.channelMask = req.devType == 1 ? 0 : req.channelMask;
    v.windows = req.windows;
    v.notify = req.notify;
    // Type 2 runs at once; the others wait for their start code.
    v.state = req.devType == 2 ? PlayState::Playing : PlayState::Waiting;
    e.lastMs = nowMs;
    Place(e, from);
    // Held from choosing the numbers to storing the entry, so two simultaneous starts cannot take
    // the same one.
    std::lock_guard<std::mutex> lock(mu_);
    v.handle = TakeNumber(next_, kPlaybacks, [&](int32_t n) { return entries_.count(n) != 0; });
    if (req.devType == 0)
        v.playerIndex = TakeNumber(nextIndex_, kPlaybackIndexes, [&](int32_t n) {
            for (const auto& [h, other] : entries_)
                if (other.view.playerIndex == n) return true;
            return false;
        });
    if (!v.handle || (req.devType == 0 && !v.playerIndex)) {
        *why = "every playback handle is in use";
        return 0;
    }
    // Read before the move, because v refers into e.
    const int32_t h = v.handle;
    entries_[h] = std::move(e);
    return h;
}

// Changes which channels are shown, not the recorded spans, which stay as Start chose them.
bool PlaybackTable::SetChannels(int32_t handle, uint32_t mask) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) return false;
    it->second.view.channelMask = mask;
    return true;
}

// Goes to the first span ending after the position. With spans 0 to 10000 and 20000 to 30000,
// position 15000 lands on 20000, and 30000 ends the playback. The span list must not be empty.
void PlaybackTable::Place(Entry& e, int64_t positionMs) const {
    for (size_t i = 0; i < e.spans.size(); ++i) {
        if (e.spans[i].toMs > positionMs) {
            e.at = i;
            e.view.positionMs = std::max(positionMs, e.spans[i].fromMs);
            return;
        }
    }
    e.at = e.spans.size() - 1;
    e.view.positionMs = e.spans.back().toMs;
    e.view.ended = true;
    e.view.state = PlayState::Ended;
}

// Moves forward by ms of recorded time; gaps cost nothing. With the same spans, 3000 ms from 9000
// uses up 1000, jumps to 20000 and stops at 22000. Landing exactly on a span's end goes on to the
// next one, or ends the playback after the last.
void PlaybackTable::Move(Entry& e, int64_t ms) const {
    while (ms > 0 && !e.view.ended) {
        const Span& s = e.spans[e.at];
        const int64_t room = s.toMs - e.view.positionMs;
        if (ms < room) {
            e.view.positionMs += ms;
            return;
        }
        ms -= room;
        if (e.at + 1 < e.spans.size()) {
            e.view.positionMs = e.spans[++e.at].fromMs;  // the gap is skipped
        } else {
            e.view.positionMs = s.toMs;
            e.view.ended = true;
            e.view.state = PlayState::Ended;
        }
    }
}

void PlaybackTable::Update(Entry& e, int64_t nowMs) const {
    if (e.view.state == PlayState::Playing && nowMs > e.lastMs) Move(e, nowMs - e.lastMs);
    // Set in every state, so time spent paused or waiting is not made up on resuming. If the clock
    // went backwards, counting simply restarts from the new time.
    e.lastMs = nowMs;
}

int PlaybackTable::Control(int32_t handle, int32_t code, int64_t nowMs, std::string* why) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) {
        *why = "no playback " + std::to_string(handle);
        return 0;
    }
    Entry& e = it->second;
    // Settles the time passed under the old state before the code changes it.
    Update(e, nowMs);
    enum Act { Start, Pause, Resume, Step, Normal, PreStop, Unknown };
    Act act = Unknown;
    // The same code means different things by type: 3 is pause for types 0 and 3, start for type 1
    // and resume for type 2.
    switch (e.view.devType) {
    case 0:
    case 3:
        act = code == 1                          ? Start
              : code == 3                        ? Pause
              : code == 4                        ? Resume
              : code == 8                        ? Step
              : code == 7                        ? Normal
              : code == 2 && e.view.devType == 3 ? PreStop
                                                 : Unknown;
        break;
    case 1: act = code == 3 ? Start : code == 7 ? Pause : code == 6 ? Step : code == 8 ? PreStop : Unknown; break;
    case 2: act = code == 0 ? Pause : code == 3 ? Resume : code == 5 ? Step : Unknown; break;
    default: break;
    }
    if (act == Unknown) {
        *why = "control code " + std::to_string(code) + " unknown for device type " + std::to_string(e.view.devType);
        return 0;
    }
    if (e.view.state == PlayState::Waiting && act != Start && act != PreStop) {
        *why = "playback " + std::to_string(handle) + " not started yet (start code first)";
        return 0;
    }
    // A playback at its end accepts any known code without effect; it takes a Seek to leave that
    // state.
    if (e.view.ended) return 1;
    switch (act) {
    case Start:
    case Resume:
    case Normal: e.view.state = PlayState::Playing; break;
    case Pause: e.view.state = PlayState::Paused; break;
    case Step:
        // The state is set before moving, since Move may replace it with Ended.
        e.view.state = PlayState::Stepping;
        // One frame's length in whole milliseconds: 40 at 25 frames a second, 33 at 30.
        Move(e, 1000 / frameRate_);
        break;
    default: break;
    }
    return 1;
}

bool PlaybackTable::Seek(int32_t handle, int64_t deviceSeconds, int64_t nowMs, std::string* why) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) {
        *why = "no playback " + std::to_string(handle);
        return false;
    }
    Entry& e = it->second;
    Update(e, nowMs);
    // Taken after Update, so a playback that has just run out counts as ended.
    const PlayState before = e.view.state;
    e.view.ended = false;
    Place(e, deviceSeconds * 1000);
    // Seeking back from the end plays again, while a paused or waiting playback keeps its state. A
    // target past the last span leaves it ended.
    if (!e.view.ended) e.view.state = before == PlayState::Ended ? PlayState::Playing : before;
    return true;
}

bool PlaybackTable::Refresh(int32_t handle) const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_.count(handle) != 0;
}

bool PlaybackTable::Stop(int32_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_.erase(handle) != 0;
}

// Returns a copy brought up to nowMs, so the caller can use it without the lock.
std::optional<PlaybackView> PlaybackTable::View(int32_t handle, int64_t nowMs) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) return std::nullopt;
    Update(it->second, nowMs);
    return it->second.view;
}

// A loginId of 0 lists the playbacks of every login.
std::vector<int32_t> PlaybackTable::Handles(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<int32_t> out;
    for (const auto& [h, e] : entries_)
        if (!loginId || e.view.loginId == loginId) out.push_back(h);
    return out;
}

int64_t PlaybackTable::FrameAt(int64_t positionMs, int64_t clipFrames) const {
    if (clipFrames <= 0) return 0;
    std::lock_guard<std::mutex> lock(mu_);
    // Maps the position to a frame of a clip that repeats. At 25 frames a second 12340 ms is frame
    // 308, which in a clip of 100 is frame 8. Rounding down keeps the result in range for negative
    // positions too: frame -1 becomes 99.
    const int64_t frame = FloorDiv(positionMs * frameRate_, 1000);
    return frame - FloorDiv(frame, clipFrames) * clipFrames;
}

}  // namespace dremsim
