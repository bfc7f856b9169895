// Fakes for the player tests: a clock that moves only when the player sleeps or waits, views
// that log what they show, a sound device that keeps what reaches it, and voice frames.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sorvik/play_core.h"

namespace sorvik::test {

class FakeSystem : public PlaySystem {
public:
    uint32_t now = 1000;
    bool signalled = false;
    int pausedWaits = 0;      // WaitWake calls that found no signal
    int giveUpAfter = 3;      // a wait without signal ends after this many (a paused test)
    uint32_t NowMs() override { return now; }
    void SleepMs(int ms) override { now += uint32_t(ms > 0 ? ms : 0); }
    void WaitTimer(int) override { now += 1; }
    bool WaitWake(int ms) override {
        if (signalled) {
            signalled = false;
            return true;
        }
        now += uint32_t(ms);
        return ++pausedWaits % giveUpAfter == 0;
    }
    void Wake() override { signalled = true; }
};

struct Shown {
    int slot;
    uint32_t ltime;
    uint32_t at;      // fake clock when shown
    uint8_t first;    // first payload byte (local) or picture width (remote)
    bool drawn;
};

struct ViewLog {
    FakeSystem* clock = nullptr;
    std::mutex lock;
    std::vector<Shown> shown;
    int redraws = 0;
    std::vector<std::string> events;
    std::vector<Shown> Take() {
        std::lock_guard<std::mutex> g(lock);
        auto s = shown;
        shown.clear();
        return s;
    }
};

class FakeView : public IPlayView {
public:
    FakeView(ViewLog* log, int slot) : log_(log), slot_(slot) {}
    bool Init(int w, int h, void* window) override {
        Event("init " + std::to_string(w) + "x" + std::to_string(h) + " " +
              std::to_string(reinterpret_cast<uintptr_t>(window)));
        return true;
    }
    void Close() override {}
    void SetChannelName(const std::wstring&) override {}
    void DecodeAndShow(const uint8_t* data, uint32_t length, int, int, uint32_t ltime, bool show) override {
        Add(ltime, length ? data[0] : 0, show);
    }
    void Render(const DecodedPicture& p, uint32_t ltime) override { Add(ltime, uint8_t(p.width), true); }
    void Redraw(const DecodedPicture*) override {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->redraws;
    }
    int Capture(const char*) override { return 1; }
    int GetPictureSize(uint32_t* w, uint32_t* h) override {
        *w = 1;
        *h = 2;
        return 1;
    }
    int SetDisplayRegion(uint32_t, uintptr_t, uint32_t, uint32_t) override { return 1; }
    void SetImageInfo(const int v[5]) override { Event("image " + std::to_string(v[0]) + std::to_string(v[4])); }

private:
    void Add(uint32_t ltime, uint8_t first, bool drawn) {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->shown.push_back({slot_, ltime, log_->clock ? log_->clock->now : 0, first, drawn});
    }
    void Event(const std::string& e) {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->events.push_back(std::to_string(slot_) + " " + e);
    }
    ViewLog* log_;
    int slot_;
};

// A sound device that keeps the bytes of the buffers it gets. It never returns them, unless
// made `returning`: then a thread of its own gives every buffer back a moment later.
class FakeSound : public IWaveOut {
public:
    struct State {
        std::mutex lock;
        std::vector<uint8_t> played;
        std::atomic<int> opened{0};
    };
    explicit FakeSound(State* s, bool returning = false) : s_(s), returning_(returning) {}
    ~FakeSound() override { Close(); }
    bool Open(const PcmFormat&, std::function<void(int)> done) override {
        done_ = std::move(done);
        ++s_->opened;
        if (returning_) thread_ = std::thread([this] { Return(); });
        return true;
    }
    bool Prepare(int i, uint8_t* data, uint32_t) override {
        data_[i] = data;
        return true;
    }
    bool Submit(int i, uint32_t length) override {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->played.insert(s_->played.end(), data_[i], data_[i] + length);
        pending_[i] = true;
        return true;
    }
    void Reset() override {}
    void Close() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void SetVolume(uint16_t, uint16_t) override {}

private:
    void Return() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int i = 0; i < 2; ++i) {
                bool was;
                {
                    std::lock_guard<std::mutex> g(s_->lock);
                    was = pending_[i];
                    pending_[i] = false;
                }
                if (was) done_(i);
            }
        }
    }
    State* s_;
    const bool returning_;
    std::function<void(int)> done_;
    uint8_t* data_[2] = {};
    bool pending_[2] = {};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One 168-byte voice frame of a tone (320 samples).
std::vector<uint8_t> VoiceFrame(int frameNumber);

// The share of the samples' energy at hz (8000 samples per second), 0 to 1, averaged over
// 320-sample frames.
double ToneShare(const int16_t* samples, size_t count, double hz);

}  // namespace sorvik::test
