/*
 * Supplies the clock, the waits, the frame pacing and the voice output for playback, and a base
 * class that holds the state of a file player. Control calls change flags such as pause_ and
 * stepping_ and call Wake, which ends a wait in HoldWhilePaused. EndThread sets stop_, wakes the
 * thread and joins it.
 */
#include "sorvik/play_core.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "hisi/hi_voice.h"
#include "sorvik/ps_format.h"
#include "vistrel/text_convert.h"

namespace sorvik {

// Wraps to 0 after 2^32 ms, about 49.7 days, so times must be compared by unsigned difference.
uint32_t PlaySystem::NowMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlaySystem::SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlaySystem::WaitTimer(int maxMs) { SleepMs(maxMs < 2 ? maxMs : 2); }

// The signal is remembered: a Wake that comes before the wait ends it at once. Several Wakes
// before one wait count as one, and false means the time ran out.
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

// Repeated calls from 1 give 2, 4, 8, 16, 32 and then 2 again. Any other speed falls back to 1.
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
        // A stamp that runs backward or leaps too far starts a new time line. Both sums are then
        // 0, so that frame passes without a wait.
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
            // The lock is dropped between attempts, so that SetVolume can get in while the output
            // is full.
            std::lock_guard<std::mutex> lock(audioLock);
            if (!out || out->Write(pcm, samples * 2)) return;
        }
        if (stop) return;
        system.SleepMs(1);
    }
}

int Popcount16(uint32_t v) {
    int n = 0;
    for (int i = 0; i < 16; ++i) n += (v >> i) & 1;
    return n;
}

std::wstring ChannelName(const uint8_t* header, uint32_t channel) {
    // The 17th byte stays zero and ends a name that fills all 16 bytes.
    char name[17] = {};
    std::memcpy(name, header + kHdrChannelNames + 16 * channel, 16);
    wchar_t wide[17] = {};
    vistrel::GbkToWide(name, wide, 17);
    return wide;
}

namespace {
constexpr int kEndRedrawMs = 40;
constexpr int kPauseStepMs = 40;
}  // namespace

FilePlayerBase::FilePlayerBase(PlayDeps deps, int initialState)
    : deps_(std::move(deps)), state_(initialState), voiceState_(new (std::nothrow) uint8_t[HI_VOICE_STATE_SIZE]) {
    for (int i = 0; i < kPlayChannels; ++i)
        if (deps_.makeView) views_[i] = deps_.makeView(i);
    system_ = deps_.makeSystem ? deps_.makeSystem() : nullptr;
    // Other methods use system_ without a test, so there must be one even when no factory is
    // given.
    if (!system_) system_.reset(new PlaySystem);
}

void FilePlayerBase::SetVolume(uint32_t volume) {
    std::lock_guard<std::mutex> lock(audioLock_);
    if (audio_) audio_->SetVolume(volume);
}

void FilePlayerBase::Label(bool on, int speed) {
    if (deps_.speedLabel) deps_.speedLabel(on, speed);
}

void FilePlayerBase::EndThread() {
    // stop_ must be set before the Wake, or a woken thread could miss it and wait again. A
    // repeated call finds nothing to join.
    stop_ = true;
    system_->Wake();
    if (thread_.joinable()) {
        thread_.join();
        system_->StopTimer();
    }
}

void FilePlayerBase::OpenAudioOutput() {
    std::lock_guard<std::mutex> lock(audioLock_);
    if (!audio_ && deps_.makeOut) audio_ = PcmPlayer::Create(deps_.makeOut(), 1, 8000, 16);
}

void FilePlayerBase::PlayBackward() {
    pause_ = false;
    stepping_ = false;
    system_->Wake();
    backward_ = true;
    state_ = kBackward;
}

void FilePlayerBase::StepBackward() {
    state_ = kBackward;
    // The first step just turns stepping on; a later one wakes the held thread.
    if (stepping_) system_->Wake();
    stepping_ = true;
}

void FilePlayerBase::StepForward() {
    if (state_ == kBackward && stepping_) {
        state_ = kForward;
        system_->Wake();
        // Gives the thread time to use up the first Wake. Without the pause, the second one below
        // could merge with it into a single signal.
        system_->SleepMs(100);
    }
    state_ = kForward;
    if (stepping_) system_->Wake();
    keyMode_ = false;
    stepping_ = true;
}

void FilePlayerBase::IdleAtEnd() {
    system_->SleepMs(kEndRedrawMs);
    RedrawPictures();
    if (!endIdle_) {
        endIdle_ = true;
        system_->SleepMs(5);
    }
}

void FilePlayerBase::HoldWhilePaused() {
    // The flags are tested once, so one Wake ends the hold even while stepping_ is still set. The
    // next call holds again, which gives one release per step.
    if (pause_ || stepping_) {
        while (!stop_ && !system_->WaitWake(kPauseStepMs)) RedrawPictures();
    }
}

}  // namespace sorvik
