// A live stream connection against the run's device simulator: the stream request and its
// answer, frames into the fifo and the list, RSL_2_4 on the wire while nobody drains, and a
// fifo shared by a putter and a getter on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "sim_device.h"
#include "sorvik/device_stream.h"
#include "sorvik/stream_socket.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

StreamTimings Fast() {
    StreamTimings t;
    t.connectWaitMs = 1000;
    t.receiveExactWaitMs = 300;
    t.readableWaitMs = 50;
    t.fullPauseMs = 20;
    return t;
}

uint32_t Loopback() {
    uint32_t ipv4 = 0;
    ParseIpv4("127.0.0.1", &ipv4);
    return ipv4;
}

TEST(StreamConnection, OpensWithTheLinkAndDeliversTheChosenChannel) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"pace", "realtime"}});
    const uint16_t port = uint16_t(dev.port() - 2);
    StreamFifo fifo;
    StreamSocket s(Fast());
    EXPECT_FALSE(OpenStream(s, Loopback(), port, &fifo, nullptr, dev.idCode(), dev.linkWord() + 1, 0))
        << "a wrong link word is refused";
    EXPECT_FALSE(s.connected());
    EXPECT_EQ(s.Send("x", 1), 1) << "closed: nothing sent";
    ASSERT_TRUE(OpenStream(s, Loopback(), port, &fifo, nullptr, dev.idCode(), dev.linkWord(), 7));
    const auto requests = dev.Log("packet", 7);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["payload"].get<std::string>().substr(16, 8), "00000000") << "kind 7 goes out as 0";
    EXPECT_EQ(SendStreamControl(s, dev.idCode(), 29, 1u << 1), 1);
    std::vector<uint8_t> out(kStreamFifoCapacity);
    uint32_t n = 0;
    ASSERT_TRUE(Eventually([&] { return (n = fifo.Get(out.data(), uint32_t(out.size()))) != 0; }, 5000));
    EXPECT_EQ(vistrel::LoadU32(out.data()), 1u) << "channel 2, 0-based";
    EXPECT_EQ(out[7], 2);
    EXPECT_EQ(out[11], 0) << "a chosen channel starts with a key frame";
    EXPECT_EQ(vistrel::LoadU32(out.data() + 20), n - 24);
    s.Close();
    EXPECT_FALSE(s.connected());

    CVideoDataList list;
    StreamSocket l(Fast());
    ASSERT_TRUE(OpenStream(l, Loopback(), port, nullptr, &list, dev.idCode(), dev.linkWord(), 1));
    EXPECT_EQ(SendStreamControl(l, dev.idCode(), 29, 1), 1);
    EXPECT_TRUE(Eventually([&] { return list.GetFrame() != nullptr; }, 5000)) << "six frames queued";
}

TEST(StreamConnection, RefusesAnAnswerShorterThanAPacket) {
    SimDevice dev(nlohmann::json{{"channels", 1}});
    dev.Faults({{{"kind", "total_size"}, {"conn", "stream"}, {"info_type", 8}, {"value", 16}}});
    StreamFifo fifo;
    StreamSocket s(Fast());
    EXPECT_FALSE(OpenStream(s, Loopback(), uint16_t(dev.port() - 2), &fifo, nullptr, dev.idCode(), dev.linkWord(), 0));
}

TEST(StreamConnection, AsksForLowerRatesWhileTheFifoStaysFull) {
    SimDevice dev(nlohmann::json{{"channels", 1}, {"pace", "fast"}});
    StreamFifo fifo(0x20000);
    StreamSocket s(Fast());
    ASSERT_TRUE(OpenStream(s, Loopback(), uint16_t(dev.port() - 2), &fifo, nullptr, dev.idCode(), dev.linkWord(), 0));
    EXPECT_EQ(SendStreamControl(s, dev.idCode(), 29, 1), 1);
    std::vector<nlohmann::json> rsl;
    ASSERT_TRUE(Eventually([&] { return (rsl = dev.Log("packet", 56)).size() >= 3; }, 20000));
    const char* levels[] = {"03000000", "04000000", "05000000"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rsl[i]["payload"].get<std::string>(), std::string("08000000") + levels[i]) << i;
        EXPECT_EQ(rsl[i]["idcode"].get<uint32_t>(), 0u);
        EXPECT_FALSE(rsl[i].contains("problem") && !rsl[i]["problem"].is_null()) << rsl[i].dump();
    }
    EXPECT_EQ(s.dropRule().level(), 5u);
    s.Close();
}

// A consumer that waits for data is woken for the frames of every receive, the last ones before
// the device goes silent included: a wake the receive thread keeps held would leave it asleep
// until its wait ends.
TEST(StreamConnection, AWaitingConsumerGetsEveryFrameBeforeASilence) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"pace", "realtime"}});
    constexpr int kFrames = 6;  // three ticks of two channels
    dev.Faults({{{"kind", "silence"},
                 {"conn", "stream"},
                 {"info_type", nlohmann::json::array({nullptr})},
                 {"skip", kFrames}}});
    StreamFifo fifo;
    StreamSocket s(Fast());
    ASSERT_TRUE(OpenStream(s, Loopback(), uint16_t(dev.port() - 2), &fifo, nullptr, dev.idCode(), dev.linkWord(), 0));
    EXPECT_EQ(SendStreamControl(s, dev.idCode(), 29, 3), 1);
    // Far longer than a frame takes to come: a wait that runs to its end was not woken.
    constexpr int kGuardMs = 10000;
    std::vector<uint8_t> out(kStreamFifoCapacity);
    for (int i = 0; i < kFrames; ++i) {
        uint32_t n;
        while ((n = fifo.Get(out.data(), uint32_t(out.size()))) == 0) {
            const auto start = std::chrono::steady_clock::now();
            fifo.WaitForData(kGuardMs);
            const auto waited = std::chrono::steady_clock::now() - start;
            ASSERT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), kGuardMs)
                << "frame " << i << ": no wake";
        }
        EXPECT_EQ(vistrel::LoadU32(out.data()), uint32_t(i % 2)) << "frame " << i << ": channels take turns";
        EXPECT_EQ(vistrel::LoadU32(out.data() + 20), n - 24) << "frame " << i;
    }
    ASSERT_TRUE(Eventually([&] { return !dev.Log("fault").empty(); }, 5000)) << "the device never went silent";
    EXPECT_EQ(fifo.stored(), 0u) << "a frame past the silence";
    EXPECT_TRUE(s.connected()) << "silent, not closed";
    s.Close();
}

TEST(StreamFifoThreads, RecordsArriveWholeAndInOrderAcrossThreads) {
    StreamFifo fifo(4096);
    constexpr int kRecords = 20000;
    std::thread putter([&] {
        std::vector<uint8_t> r(4 + 300);
        for (int i = 0; i < kRecords; ++i) {
            const uint32_t len = 1 + uint32_t(i * 37) % 300;
            vistrel::StoreU32(r.data(), len);
            for (uint32_t k = 0; k < len; ++k) r[4 + k] = uint8_t(i + k);
            while (fifo.Put(r.data(), 4 + len) == 0) fifo.WaitForRoom(4 + len, 5);
        }
    });
    std::vector<uint8_t> out(4096);
    for (int i = 0; i < kRecords; ++i) {
        uint32_t n;
        while ((n = fifo.Get(out.data(), uint32_t(out.size()))) == 0) fifo.WaitForData(5);
        ASSERT_EQ(n, 1 + uint32_t(i * 37) % 300) << i;
        for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(out[k], uint8_t(i + k)) << i;
    }
    putter.join();
    EXPECT_EQ(fifo.stored(), 0u);
}

TEST(StreamFifoThreads, AWaitingGetterWakesForEveryRecord) {
    // One record at a time, put at staggered moments: before the getter waits, as it goes to
    // wait, and while it sleeps. A lost wake-up hangs the getter.
    StreamFifo fifo(64);
    constexpr int kRecords = 3000;
    std::atomic<int> taken{0};
    std::thread getter([&] {
        uint8_t out[64];
        for (int i = 0; i < kRecords; ++i) {
            while (fifo.Get(out, sizeof out) == 0) fifo.WaitForData(600000);
            taken.store(i + 1);
        }
    });
    const uint8_t record[8] = {4, 0, 0, 0, 1, 2, 3, 4};
    for (int i = 0; i < kRecords; ++i) {
        while (taken.load() < i) std::this_thread::yield();
        for (volatile int k = 0; k < (i * 7919) % 40000; k = k + 1) {}
        EXPECT_EQ(fifo.Put(record, sizeof record), sizeof record) << i;
    }
    getter.join();
    EXPECT_EQ(fifo.stored(), 0u);
}

TEST(StreamFifoThreads, AWaitingGetterWakesForHeldPuts) {
    // Bursts of records put with wakes held, at staggered moments as above. A wake lost at the
    // end of the hold hangs the getter; one lost at a refused put hangs both, the putter waiting
    // for the room only the getter makes.
    const uint8_t record[8] = {4, 0, 0, 0, 1, 2, 3, 4};
    struct Case {
        const char* name;
        int perBurst;
    } cases[] = {
        {"a burst that fits", 3},
        {"a burst past a full fifo", 12},  // eight fit
    };
    for (const Case& c : cases) {
        StreamFifo fifo(64);
        constexpr int kBursts = 2000;
        const int total = kBursts * c.perBurst;
        std::atomic<int> taken{0};
        std::thread getter([&] {
            uint8_t out[64];
            for (int i = 0; i < total; ++i) {
                while (fifo.Get(out, sizeof out) == 0) fifo.WaitForData(600000);
                taken.store(i + 1);
            }
        });
        for (int burst = 0; burst < kBursts; ++burst) {
            while (taken.load() < burst * c.perBurst) std::this_thread::yield();
            for (volatile int k = 0; k < (burst * 7919) % 40000; k = k + 1) {}
            fifo.HoldWakes(true);
            for (int i = 0; i < c.perBurst; ++i)
                while (fifo.Put(record, sizeof record) == 0) fifo.WaitForRoom(sizeof record, 600000);
            fifo.HoldWakes(false);
        }
        getter.join();
        EXPECT_EQ(taken.load(), total) << c.name;
        EXPECT_EQ(fifo.stored(), 0u) << c.name;
    }
}

class CountingRenderer : public IStreamRenderer {
public:
    bool Init(int, int, void*) override { return true; }
    void Close() override {}
    void Render(const DecodedPicture&, uint32_t) override { ++shown; }
    void SetChannelName(const std::wstring&) override {}
    void SetRecordMark(bool) override {}
    std::atomic<int> shown{0};
};

class AnyPictureDecoder : public IStreamDecoder {
public:
    bool Decode(const uint8_t*, uint32_t length, DecodedPicture* out) override {
        out->y = out->u = out->v = plane_;
        out->width = int(length % 7) + 16;
        out->height = 16;
        return true;
    }

private:
    uint8_t plane_[1] = {};
};

// The whole channel stream on its own threads: receive, render pass, recording, close.
TEST(DeviceStreamLive, ShowsRecordsAndClosesInBothModes) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"pace", "realtime"}});
    for (bool fluency : {false, true}) {
        CountingRenderer renderer;
        vistrel::MemoryFileSystem fs;
        DeviceStream::Deps deps;
        deps.renderer = &renderer;
        deps.decoder.reset(new AnyPictureDecoder);
        deps.fs = &fs;
        deps.timings = Fast();
        DeviceStream stream(std::move(deps));
        stream.SetLink(dev.idCode(), dev.linkWord());
        stream.SetChannelName(L"CH1", "CH1");
        ASSERT_EQ(stream.OpenRealStream(nullptr, "127.0.0.1", uint16_t(dev.port() - 2), 1, 1, 0, fluency), 1);
        ASSERT_EQ(stream.PlayRealStream(nullptr), 1) << fluency;
        ASSERT_EQ(stream.SaveRealDataStart("live.ps"), 0);
        EXPECT_TRUE(Eventually([&] { return renderer.shown >= 5; }, 5000)) << fluency;
        stream.SaveRealDataStop();
        EXPECT_FALSE(stream.recording());
        stream.StopRealStream();
        stream.CloseRealStream();
        EXPECT_GT(fs.Get("live.ps").size(), 1428u + 24) << fluency;
    }
}

struct LiveRig {
    CountingRenderer renderer;
    vistrel::MemoryFileSystem fs;
    std::unique_ptr<DeviceStream> stream;
    LiveRig(SimDevice& dev, StreamTimings timings, uint32_t silenceMs = DeviceStream::kSilenceMs,
            StreamClock* clock = nullptr) {
        DeviceStream::Deps deps;
        deps.clock = clock;
        deps.renderer = &renderer;
        deps.decoder.reset(new AnyPictureDecoder);
        deps.fs = &fs;
        deps.timings = timings;
        deps.silenceMs = silenceMs;
        stream.reset(new DeviceStream(std::move(deps)));
        stream->SetLink(dev.idCode(), dev.linkWord());
        stream->SetChannelName(L"CH1", "CH1");
    }
};

size_t StreamConnects(SimDevice& dev) {
    size_t n = 0;
    for (const auto& e : dev.Log("connect"))
        if (e.value("conn", "") == "stream") ++n;
    return n;
}

// Stopping the live view leaves a running recording its frames, and a stream gone silent
// is still reconnected for it.
TEST(DeviceStreamLive, StoppingTheViewKeepsTheRecordingGoing) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"pace", "realtime"}});
    LiveRig r(dev, Fast(), 300);
    ASSERT_EQ(r.stream->OpenRealStream(nullptr, "127.0.0.1", uint16_t(dev.port() - 2), 1, 1, 0, false), 1);
    ASSERT_EQ(r.stream->PlayRealStream(nullptr), 1);
    ASSERT_EQ(r.stream->SaveRealDataStart("live.ps"), 0);
    ASSERT_TRUE(Eventually([&] { return r.renderer.shown >= 2; }, 5000));
    r.stream->StopRealStream();
    const uint64_t writes = r.fs.WriteCount();
    EXPECT_TRUE(Eventually([&] { return r.fs.WriteCount() > writes + 10; }, 5000)) << "frames after the stop";
    dev.Faults({{{"kind", "silence"}, {"conn", "stream"}}});
    EXPECT_TRUE(Eventually([&] { return StreamConnects(dev) >= 2; }, 5000)) << "no reconnect for the recording";
    dev.Faults(nlohmann::json::array());
    EXPECT_TRUE(r.stream->SaveRealDataStop());
    r.stream->CloseRealStream();
}

// A stream gone silent reconnects; the device takes the connection and never answers. Closing
// does not wait for the answer.
TEST(DeviceStreamLive, CloseDoesNotWaitForAReconnectTheDeviceLeavesUnanswered) {
    SimDevice dev(nlohmann::json{{"channels", 1}});
    StreamTimings t = Fast();
    t.receiveExactWaitMs = 20000;
    LiveRig r(dev, t, 100);
    ASSERT_EQ(r.stream->OpenRealStream(nullptr, "127.0.0.1", uint16_t(dev.port() - 2), 1, 1, 0, false), 1);
    dev.Faults({{{"kind", "silence"}, {"conn", "stream"}}});
    ASSERT_EQ(r.stream->PlayRealStream(nullptr), 1);
    ASSERT_TRUE(Eventually([&] { return StreamConnects(dev) >= 2; }, 5000)) << "no reconnect";
    auto close = std::async(std::launch::async, [&] { r.stream->CloseRealStream(); });
    // Well inside one receive wait (20 s), however loaded the machine.
    EXPECT_EQ(close.wait_for(std::chrono::milliseconds(10000)), std::future_status::ready);
    close.wait();
    EXPECT_FALSE(r.stream->rendering());
}

// The real clock; counts the render thread's pauses, one after every pass that found nothing.
class PauseCountingClock : public StreamClock {
public:
    void SleepMs(int ms) override {
        ++pauses;
        StreamClock::SleepMs(ms);
    }
    std::atomic<int> pauses{0};
};

// Channel 1 switched on (command 29 with a mask) in the device's log.
size_t ChannelOnRequests(SimDevice& dev) {
    size_t n = 0;
    for (const auto& e : dev.Log("packet", STREAM_CONTROL)) {
        const std::string payload = e.value("payload", "");
        if (payload.size() >= 16 && payload.compare(0, 8, "1d000000") == 0 &&
            payload.compare(8, 8, "00000000") != 0)
            ++n;
    }
    return n;
}

// A recording stops while a silent stream is being reconnected for it: the reconnect does not
// switch the channel back on, which nobody would switch off again before the close.
TEST(DeviceStreamLive, ARecordingStoppedDuringAReconnectLeavesTheChannelOff) {
    SimDevice dev(nlohmann::json{{"channels", 2}, {"pace", "realtime"}});
    StreamTimings t = Fast();
    t.receiveExactWaitMs = 5000;
    PauseCountingClock clock;
    // A second's silence: a loaded machine's gap between frames must not reconnect early.
    LiveRig r(dev, t, 1000, &clock);
    ASSERT_EQ(r.stream->OpenRealStream(nullptr, "127.0.0.1", uint16_t(dev.port() - 2), 1, 1, 0, false), 1);
    ASSERT_EQ(r.stream->SaveRealDataStart("live.ps"), 0);
    ASSERT_TRUE(Eventually([&] { return ChannelOnRequests(dev) == 1; }, 5000));
    // Frames stop; the reconnect's stream is answered four seconds late, so that the stop below
    // comes while it waits even on a loaded machine.
    dev.Faults({{{"kind", "silence"}, {"conn", "stream"}, {"info_type", nlohmann::json::array({nullptr})}},
                {{"kind", "delay"}, {"conn", "stream"}, {"info_type", 8}, {"ms", 4000}, {"count", 1}}});
    ASSERT_TRUE(Eventually([&] { return dev.Log("packet", STREAM_REQUEST).size() >= 2; }, 5000)) << "no reconnect";
    const int pauses = clock.pauses;
    r.stream->SaveRealDataStop();
    dev.Faults(nlohmann::json::array());
    ASSERT_TRUE(Eventually([&] { return clock.pauses > pauses; }, 15000)) << "the reconnect did not end";
    r.stream->CloseRealStream();
    ASSERT_TRUE(Eventually([&] {
        size_t closed = 0;
        for (const auto& e : dev.Log("close"))
            if (e.value("conn", "") == "stream") ++closed;
        return closed >= 2;
    }, 5000));
    EXPECT_EQ(ChannelOnRequests(dev), 1u) << "the channel switched on again after the stop";
    EXPECT_EQ(r.stream->reconnects(), 1);
}

}  // namespace
}  // namespace sorvik
