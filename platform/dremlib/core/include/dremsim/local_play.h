// The stand-in's local file player: one clock per open file over its frame
// index (LocalMedia), in the four families' forms. Families 0 and 3 are keyed
// by the caller's port (100-115), families 1 and 2 by a handle of the table.
// Positions, seeks, key frames, the control codes, speed and direction; which
// frame of which channel goes to which window. Pure state with its own lock;
// time comes in as milliseconds of the caller's clock. Windows are opaque
// words. Any thread.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dremsim/local_media.h"

namespace dremsim {

constexpr int32_t kFirstLocalPort = 100;
constexpr int32_t kLastLocalPort = 115;

enum class LocalState {
    Opened,    // before the start code: nothing shown
    Playing,
    Paused,
    Stepping,  // held, one frame per single-frame code
    Stopped,   // after the stop code
    Ended,     // the clock reached the end
};
const char* LocalStateName(LocalState s);

// Play-rate factor of a speed code as num / den; false for an unknown code.
// 1 normal; 4, 5, 6, 7 are 1/2, 1/4, 1/8, 1/16; 16 to 23 are 2x to 9x.
bool SpeedFactor(int code, int* num, int* den);
constexpr int kSpeedNormal = 1, kSpeedHalf = 4, kSpeedSixteenth = 7, kSpeedDouble = 16, kSpeedNinefold = 23;

// The control codes of families 0, 2 and 3, and of family 1.
struct LocalCodes {
    int play, pause, resume, step, stop;  // resume -1: play resumes
};
constexpr LocalCodes kLocalCodes = {1, 3, 4, 8, 2};
constexpr LocalCodes kLocalCodes1 = {3, 7, -1, 6, 8};

struct LocalView {
    int family = 0;
    int32_t key = 0;
    LocalState state = LocalState::Opened;
    int64_t positionMs = 0;
    int64_t durationMs = 0;
    bool backward = false;
    int speed = 1;
    uint32_t channelMask = 0;       // channels shown (family 1: set by the caller)
    std::vector<uintptr_t> windows;  // family 1: the caller's array; else the video window (or none)
    uintptr_t notify = 0;
    uint32_t notifyMessage = 0;
    // (channel, window, index into the media's frames) of each picture shown now.
    struct Target {
        int channel;
        uintptr_t window;
        size_t frame;
    };
    std::vector<Target> targets;
};

class LocalPlayTable {
public:
    // Takes a file the family accepts (media.family == family). The key (the
    // port for families 0 and 3, a handle from 20000 for 1 and 2), or 0 and why:
    // a file of another family, a port outside 100-115 or in use, no frame.
    int32_t Open(int family, int32_t port, LocalMedia media, std::vector<uintptr_t> windows, std::string* why);
    bool Close(int family, int32_t key);
    std::vector<std::pair<int, int32_t>> Keys() const;

    // The file's length in whole seconds (rounded up), and its start and end:
    // family 1 the first frame's civil seconds and start + length, else 0 and
    // the length. False for an unknown key.
    bool FileTime(int family, int32_t key, int64_t* total, int64_t* start, int64_t* end) const;
    // Key frames of the shown channel (family 2's slider unit).
    int KeyFrameCount(int family, int32_t key) const;
    // The key frame shown (0-based), the count once ended; -1 for an unknown key.
    int CurrentKeyFrame(int family, int32_t key, int64_t nowMs);
    // Seconds played (family 1: start + seconds played); -1 for an unknown key.
    int64_t PlayedSeconds(int family, int32_t key, int64_t nowMs);
    // Position 0 to 1, exactly 1 at the end; negative for an unknown key.
    float Position(int family, int32_t key, int64_t nowMs);

    // The control codes: family 1 3 play, 7 pause, 6 single frame, 8 stop;
    // others 1 play, 3 pause, 4 resume, 8 single frame, 2 stop. A nonzero
    // video window replaces the shown window (families 0, 2, 3); family 2's
    // code 1 keeps the notify window and message. 1 done, 0 and why.
    int Control(int family, int32_t key, int code, uintptr_t video, uintptr_t notify, uint32_t message,
                int64_t nowMs, std::string* why);
    bool SetBackward(int family, int32_t key, bool backward, int64_t nowMs);
    bool SetSpeed(int family, int32_t key, int code, int64_t nowMs, std::string* why);
    bool SetChannels(int family, int32_t key, uint32_t mask);
    // Seeks: families 0 and 3 milliseconds from the start, family 1 an
    // absolute second in [start, end], family 2 a key-frame number. A value
    // outside the file is refused. A seek from the end goes on paused.
    bool Seek(int family, int32_t key, int64_t value, int64_t nowMs, std::string* why);

    std::optional<LocalView> View(int family, int32_t key, int64_t nowMs);
    // True once per file when it has ended (for its end notice).
    bool TakeEnd(int family, int32_t key, int64_t nowMs);
    // The media of an open file (copied); none for an unknown key.
    std::optional<LocalMedia> Media(int family, int32_t key) const;

private:
    struct Entry {
        LocalView view;
        LocalMedia media;
        std::vector<std::vector<size_t>> byChannel;  // frame indexes per channel of media.channels
        std::vector<size_t> keys;                    // timeline frames of the key frames (first channel)
        int64_t lastMs = 0;
        int64_t start = 0;  // family 1: civil seconds of the first frame
        bool endTaken = false;
    };
    static uint64_t Id(int family, int32_t key) { return (uint64_t(uint32_t(family)) << 32) | uint32_t(key); }
    Entry* Find(int family, int32_t key);
    const Entry* Find(int family, int32_t key) const;
    void Update(Entry& e, int64_t nowMs) const;
    int64_t FrameMs(const Entry& e, size_t n) const;
    size_t TimelineFrame(const Entry& e) const;
    void Fill(Entry& e) const;

    mutable std::mutex mu_;
    std::map<uint64_t, Entry> entries_;
    int32_t next_ = 20000;
};

}  // namespace dremsim
