// The play engine's paced chain on real threads: a ticking thread and a work thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "qdplay/play_engine.h"

namespace qdplay {
namespace {

// Serves as both hosts of the engine and adds two threads: ticker ticks the timers with a 1 ms
// sleep between ticks, and worker runs one DecodeStep for each entry QueueDecode puts in work. The
// mutex m guards work, quit and shown. The threads start in the constructor body, when every
// member they use exists.
class ThreadedStream : public StreamHost, public EngineHost {
public:
    ThreadedStream() : engine(this, true) {
        timers.Start();
        ticker = std::thread([this] {
            while (timers.Tick()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            timers.Finish();
        });
        worker = std::thread([this] {
            std::unique_lock<std::mutex> lock(m);
            while (!quit) {
                if (work.empty()) {
                    // The wait has no predicate, so the loop tests quit and work again after each
                    // wake, which makes a spurious wake harmless.
                    cv.wait(lock);
                    continue;
                }
                work.pop_front();
                // m is released for the step because Show and QueueDecode lock it too, and a
                // std::mutex must not be locked twice by one thread.
                lock.unlock();
                engine.DecodeStep();
                lock.lock();
            }
        });
    }
    ~ThreadedStream() override {
        // The engine stops first, while both threads still run to serve it. Both are joined before
        // the members go, as destroying a joinable std::thread terminates the program.
        engine.Stop();
        timers.RequestStop();
        ticker.join();
        {
            // quit changes under m so the worker cannot test it, miss the notify and then sleep
            // for good.
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        cv.notify_all();
        worker.join();
    }
    bool HasWindow() const override { return true; }
    void Post(uintptr_t, uint32_t, uintptr_t, uintptr_t) override {}
    FramePtr TakeFrame() override { return input.TakeNextFrame(); }
    void GiveBack(FramePtr) override {}
    int32_t WaitingFrames() override { return input.Count(); }
    bool DecodeFrame(const Frame& f, PictureDesc* p) override {
        // The frame's number travels as the width, so Show can record which frame it was given.
        p->width = f.header.number;
        return true;
    }
    void Show(const PictureDesc& p) override {
        std::lock_guard<std::mutex> lock(m);
        shown.push_back(p.width);
    }
    void ClearFrames() override { input.Clear(); }
    void Flush() override {}
    void Cleanup() override { input.Clear(); }
    void EndOfInput() override { input.ClearEndOfInput(); }
    void ClearOverflow() override {}
    void UnderListLock(const std::function<void()>& f) override { input.Locked(f); }
    bool UnderListLockIfFree(const std::function<void()>& f) override { return input.TryLocked(f); }
    bool QueueDecode() override {
        std::lock_guard<std::mutex> lock(m);
        work.push_back(1);
        cv.notify_all();
        return true;
    }
    bool AddTimer(TimerRecord* r) override { return timers.Add(r); }
    void RemoveTimer(TimerRecord* r) override { timers.Remove(r); }
    bool TimerRunning(const TimerRecord* r) override { return timers.IsRunning(r); }
    bool OnTimerThread() override { return timers.OnTickThread(); }
    void Feed(uint32_t number) {
        NetFrameHeader h = MakeFrameHeader(kFrameP, 4);
        h.number = number;
        h.rateOrChannels = 30;
        uint8_t bytes[44] = {};
        std::memcpy(bytes, &h, sizeof h);
        input.Input(bytes, sizeof bytes);
    }
    size_t Shown() {
        std::lock_guard<std::mutex> lock(m);
        return shown.size();
    }

    TimerCore timers{[] {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }};
    FrameInput input{this, 800, [] { return std::unique_ptr<IFileWriter>(); }, [] { return nullptr; }};
    PlayEngine engine;
    std::mutex m;
    std::condition_variable cv;
    std::deque<int> work;
    bool quit = false;
    std::vector<uint32_t> shown;
    std::thread ticker, worker;
};

TEST(PlayEngineThreads, PacedChainShowsInOrderAndStopsWhileFramesArriveAndModesChange) {
    for (int round = 0; round < 3; ++round) {
        ThreadedStream s;
        s.engine.SetMode(23);
        ASSERT_EQ(s.engine.Start(), kOk);
        std::thread feeder([&] {
            for (uint32_t n = 1; n <= 200; ++n) s.Feed(n);
        });
        std::thread modes([&] {
            for (int i = 0; i < 20; ++i) {
                // Even i sets 22 and odd i sets 23, so the last mode before the final flush is 23,
                // at i = 19.
                s.engine.SetMode(i % 2 ? 23 : 22);
                s.engine.SetMode(kModeFlush);
            }
        });
        feeder.join();
        modes.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(s.engine.Stop(), kOk);
        EXPECT_FALSE(s.engine.playing());
        // The ticker and worker run until s is destroyed, so shown is read under m. Strictly
        // rising numbers allow dropped frames: 1, 2, 5 passes, while 2, 2 or 3, 2 fails.
        std::lock_guard<std::mutex> lock(s.m);
        for (size_t i = 1; i < s.shown.size(); ++i) EXPECT_LT(s.shown[i - 1], s.shown[i]);
    }
}

}  // namespace
}  // namespace qdplay
