#include "sorvik/play_core.h"

#include <chrono>
#include <thread>

namespace sorvik {

uint32_t PlaySystem::NowMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlaySystem::SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlaySystem::WaitTimer(int maxMs) { SleepMs(maxMs < 2 ? maxMs : 2); }

bool PlaySystem::WaitWake(int ms) {
    std::unique_lock<std::mutex> lock(lock_);
    const bool got = cond_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return signalled_; });
    signalled_ = false;
    return got;
}

void PlaySystem::Wake() {
    std::lock_guard<std::mutex> lock(lock_);
    signalled_ = true;
    cond_.notify_all();
}

int NextSpeedStep(int speed) {
    switch (speed) {
    case 1:
    case 32:
        return 2;
    case 2:
        return 4;
    case 4:
        return 8;
    case 8:
        return 16;
    case 16:
        return 32;
    default:
        return 1;
    }
}

void FramePacer::Pace(uint32_t channel, uint32_t stamp, double speed, PlaySystem& system,
                      const std::atomic<bool>& stop) {
    if (channel >= kPlayChannels) return;
    Channel& c = ch_[channel];
    if (!c.resync) {
        if (stamp < c.previous || stamp - c.previous > kMaxJumpMs) {
            c.resync = true;
        } else {
            const uint32_t step = stamp - c.previous;
            if (whole_) {
                const uint32_t s = speed >= 1 ? uint32_t(speed) : 1;
                c.media += step / s;
            } else {
                c.media = uint64_t(double(c.media) + double(step) / (speed > 0 ? speed : 1));
            }
            c.previous = stamp;
        }
    }
    for (;;) {
        const uint32_t now = system.NowMs();
        if (c.resync) {
            c.start = now;
            c.previous = stamp;
            c.media = 0;
            c.wall = 0;
            c.resync = false;
        }
        c.wall += uint32_t(now - c.start);  // unsigned difference: the clock's wrap included
        c.start = now;
        if (c.wall >= c.media || stop) return;
        system.WaitTimer(waitMs_);
    }
}

void WriteVoice(std::mutex& audioLock, std::unique_ptr<PcmPlayer>& out, const int16_t* pcm, uint32_t samples,
                PlaySystem& system, const std::atomic<bool>& stop) {
    if (!samples) return;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(audioLock);
            if (!out || out->Write(pcm, samples * 2)) return;
        }
        if (stop) return;
        system.SleepMs(1);
    }
}

}  // namespace sorvik
