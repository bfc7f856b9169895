// Sound output, capture and talk without a sound device: PcmPlayer and WaveInCapture over fake
// wave devices, the byte rings' edges, the talk frame byte for byte and the talk receiver.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "hisi/hi_voice.h"
#include "sorvik/sound.h"
#include "sorvik/speech.h"
#include "sorvik/talk.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

using Bytes = std::vector<uint8_t>;

// The condition runs about once a millisecond and once more after the last sleep, so ms is a lower
// bound on the wait. It is not called again after it returns true, so tests may pass a step with
// side effects such as FakeIn::Record and have it succeed exactly once.
template <typename F>
bool WaitFor(F done, int ms = 3000) {
    for (int i = 0; i < ms; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Records what the player hands over; plays a buffer when the test says so.
class FakeOut : public IWaveOut {
public:
    // Lives on the test's stack, declared before the player that owns the FakeOut, so it outlives
    // the device and can still be read after the player is gone. The lock is there because Submit
    // and Play can run on different threads.
    struct State {
        std::mutex lock;
        bool openFails = false;
        Bytes played;
        std::vector<uint32_t> submits;  // lengths
        // 1 from Submit until Play finishes that buffer; it keeps a buffer from being reported
        // done twice.
        int queued[2] = {};
        uint16_t left = 0, right = 0;
        int volumeCalls = 0;
        std::function<void(int)> done;
        uint8_t* data[2] = {};
    };
    explicit FakeOut(State* s) : s_(s) {}
    // The callback is stored even when the open is set to fail, so a failed open differs only in
    // its result.
    bool Open(const PcmFormat&, std::function<void(int)> done) override {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->done = std::move(done);
        return !s_->openFails;
    }
    bool Prepare(int i, uint8_t* data, uint32_t) override {
        s_->data[i] = data;
        return true;
    }
    // The bytes are copied at submission, not when Play finishes the buffer, so played shows the
    // submission order and needs no Play call to fill up.
    bool Submit(int i, uint32_t length) override {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->submits.push_back(length);
        s_->played.insert(s_->played.end(), s_->data[i], s_->data[i] + length);
        s_->queued[i] = 1;
        return true;
    }
    // Finishes both buffers as a real wave device does on reset: whatever is still queued comes
    // back through the callback, and a buffer that is not queued stays silent.
    void Reset() override {
        for (int i = 0; i < 2; ++i) Play(s_, i);
    }
    void Close() override {}
    void SetVolume(uint16_t l, uint16_t r) override {
        s_->left = l;
        s_->right = r;
        ++s_->volumeCalls;
    }
    // The device finished buffer i.
    static void Play(State* s, int i) {
        // The callback is copied under the lock but called after it is released. Submit takes the
        // same non-recursive mutex, so a callback that submits the next block from this thread
        // would otherwise deadlock.
        std::function<void(int)> done;
        {
            std::lock_guard<std::mutex> g(s->lock);
            if (!s->queued[i]) return;
            s->queued[i] = 0;
            done = s->done;
        }
        done(i);
    }
    static size_t Submits(State* s) {
        std::lock_guard<std::mutex> g(s->lock);
        return s->submits.size();
    }

private:
    State* s_;
};

// Byte i is from + 7 * i modulo 256, so Ramp(2, 9) gives 9, 16. As 7 is odd, the pattern repeats
// only after 256 bytes, which makes lost, doubled or swapped bytes show in a comparison.
Bytes Ramp(size_t n, uint8_t from = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i * 7);
    return b;
}

// Mono 16-bit sound at 8000 Hz is 16000 bytes a second, so the ring holds one second and a block
// 125 ms. The first write of 3998 bytes is one sample short of two blocks; the next 2 bytes reach
// 4000 and start the output.
TEST(PcmPlayer, OutputStartsAtTwoBlocksAndPlaysEverythingInOrder) {
    FakeOut::State s;
    auto p = PcmPlayer::Create(std::make_unique<FakeOut>(&s), 1, 8000, 16);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->blockSize(), 2000u);
    EXPECT_EQ(p->ringSize(), 16000u);
    const Bytes a = Ramp(3998), b = Ramp(2, 9), c = Ramp(1500, 3);
    ASSERT_TRUE(p->Write(a.data(), a.size()));
    // That something does not happen cannot be polled for, so a fixed pause gives an unwanted
    // submission the time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(p->started());
    EXPECT_EQ(FakeOut::Submits(&s), 0u);  // an empty ring cycles nothing through the device
    ASSERT_TRUE(p->Write(b.data(), b.size()));
    EXPECT_TRUE(p->started());
    EXPECT_EQ(FakeOut::Submits(&s), 2u);  // the write itself hands both blocks over
    ASSERT_TRUE(p->Write(c.data(), c.size()));
    // Buffer 0 comes back while 1500 bytes wait in the ring, so the third submission is a short
    // block: 2000 + 2000 + 1500 = 5500 bytes in all.
    FakeOut::Play(&s, 0);
    ASSERT_TRUE(WaitFor([&] { return FakeOut::Submits(&s) == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Both buffers finish with the ring empty, which must not lead to another submission.
    FakeOut::Play(&s, 1);
    FakeOut::Play(&s, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(FakeOut::Submits(&s), 3u);  // nothing left: no empty buffers
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    // Declared after p, the guard is destroyed first. The lock is therefore free again when the
    // player goes and its device may still call back through Play.
    std::lock_guard<std::mutex> g(s.lock);
    EXPECT_EQ(s.submits, (std::vector<uint32_t>{2000, 2000, 1500}));
    EXPECT_EQ(s.played, all);
}

// 3000 bytes are below the two-block start, so nothing drains and exactly 13000 stay free. A write
// of 13001 is refused whole, leaving 3000 stored, and 13000 then fits.
TEST(PcmPlayer, WriteOfExactlyTheFreeSpaceOnly) {
    FakeOut::State s;
    auto p = PcmPlayer::Create(std::make_unique<FakeOut>(&s), 1, 8000, 16);
    ASSERT_TRUE(p);
    const Bytes first = Ramp(3000);
    ASSERT_TRUE(p->Write(first.data(), first.size()));
    const Bytes rest = Ramp(16000 - 3000 + 1);
    EXPECT_FALSE(p->Write(rest.data(), rest.size()));
    EXPECT_EQ(p->stored(), 3000u);
    EXPECT_TRUE(p->Write(rest.data(), rest.size() - 1));
}

TEST(PcmPlayer, FillTakesWholeSampleFrames) {
    ByteRing ring(16);
    const uint8_t three[3] = {1, 2, 3};
    ring.Put(three, 3);
    uint8_t out[8] = {};
    // Three bytes hold one whole 2-byte frame. The odd byte stays in the ring, and the next call
    // returns 0 because half a frame is not handed out.
    EXPECT_EQ(PcmPlayer::Fill(ring, out, 8, 2), 2u);
    EXPECT_EQ(ring.stored(), 1u);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(PcmPlayer::Fill(ring, out, 8, 2), 0u);
    // More than a block: one block, wrapping round the ring.
    const Bytes ten = Ramp(14);
    ring.Put(ten.data(), 14);
    // 1 + 14 = 15 bytes are stored, seven whole frames, but the 8-byte block limits the result to
    // four.
    EXPECT_EQ(PcmPlayer::Fill(ring, out, 8, 2), 8u);
    EXPECT_EQ(out[0], 1 + 2);  // the byte left over leads
}

// Full volume is 65500, or 655 a step. At that rate 250 would give 163750, past the 16-bit limit
// of 65535, so values above 100 are held at 100.
TEST(PcmPlayer, VolumeAndOpenFailure) {
    FakeOut::State s;
    auto p = PcmPlayer::Create(std::make_unique<FakeOut>(&s), 1, 8000, 16);
    ASSERT_TRUE(p);
    p->SetVolume(0);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 0);
    p->SetVolume(100);
    EXPECT_EQ(s.left, 65500);
    EXPECT_EQ(s.right, 65500);
    p->SetVolume(250);  // no wrap past 16 bits
    EXPECT_EQ(s.left, 65500);
    // One device call for each SetVolume: creating the player sets no volume by itself.
    EXPECT_EQ(s.volumeCalls, 3);

    FakeOut::State failing;
    failing.openFails = true;
    EXPECT_FALSE(PcmPlayer::Create(std::make_unique<FakeOut>(&failing), 1, 8000, 16));
    EXPECT_EQ(failing.volumeCalls, 0);
    // Zero channels are refused although this device would open.
    EXPECT_FALSE(PcmPlayer::Create(std::make_unique<FakeOut>(&s), 0, 8000, 16));
}

// Both directions refuse a request they cannot meet in full: 8 + 3 exceeds the capacity of 10, and
// 9 exceeds the 8 stored. A refused call returns 0 and changes nothing.
TEST(AudioFifo, AllOrNothing) {
    AudioFifo f(10);
    const Bytes b = Ramp(8);
    EXPECT_EQ(f.Put(b.data(), 8), 8u);
    EXPECT_EQ(f.Put(b.data(), 3), 0u);
    uint8_t out[10];
    EXPECT_EQ(f.Get(out, 9), 0u);
    EXPECT_EQ(f.stored(), 8u);
    EXPECT_EQ(f.Get(out, 6), 6u);
    EXPECT_EQ(f.Put(b.data(), 8), 8u);  // wraps
    // After 6 bytes were taken, b[6] and b[7] are left and 8 more follow, so the full read gives
    // b[6], b[7], b[0] to b[7]. That is why out[2] is b[0] and out[9] is b[7].
    EXPECT_EQ(f.Get(out, 10), 10u);
    EXPECT_EQ(out[0], b[6]);
    EXPECT_EQ(out[2], b[0]);
    EXPECT_EQ(out[9], b[7]);
    f.Reset();
    EXPECT_EQ(f.stored(), 0u);
    // A capacity of 0 gives an object that reports not ok and takes no bytes; DvrSpeech is tested
    // with the same size below.
    AudioFifo none(0);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.Put(b.data(), 1), 0u);
}

// Unlike AudioFifo, Append takes the part that fits: of 12 bytes the first 10 stay and the last 2
// are lost.
TEST(CaptureRing, DumpEdgesAndFullRingKeepsOldest) {
    CaptureRing r(10);
    const Bytes b = Ramp(12);
    EXPECT_EQ(r.Append(b.data(), 12), 10u);
    int got = -5;
    uint8_t out[12] = {};
    // Asking for more than is stored returns 1, leaves the length untouched and removes nothing;
    // the preset -5 proves the first. A request for 0 bytes also returns 1 but does set the length
    // to 0.
    EXPECT_EQ(r.Dump(out, 11, &got), 1);
    EXPECT_EQ(got, -5);
    EXPECT_EQ(r.stored(), 10u);
    EXPECT_EQ(r.Dump(out, 0, &got), 1);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(r.Dump(out, -3, &got), 1);
    EXPECT_EQ(r.Dump(out, 10, &got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::memcmp(out, b.data(), 10), 0);
    EXPECT_EQ(r.stored(), 0u);
}

// A microphone whose buffers the test fills.
class FakeIn : public IWaveIn {
public:
    struct State {
        std::mutex lock;
        std::function<void()> signal;
        uint8_t* data[4] = {};
        uint32_t size[4] = {};
        uint32_t recorded[4] = {};
        // True while the device holds the buffer, from Add until Record fills it.
        bool added[4] = {};
        int starts = 0, resets = 0, closes = 0;
    };
    explicit FakeIn(State* s) : s_(s) {}
    bool Open(const PcmFormat&, std::function<void()> signal) override {
        s_->signal = std::move(signal);
        return true;
    }
    bool Prepare(int i, uint8_t* d, uint32_t n) override {
        s_->data[i] = d;
        s_->size[i] = n;
        return true;
    }
    bool Add(int i) override {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->added[i] = true;
        return true;
    }
    // A buffer still queued reports 0, so a length shows up only once the device has given the
    // buffer back.
    uint32_t Recorded(int i) override {
        std::lock_guard<std::mutex> g(s_->lock);
        return s_->added[i] ? 0 : s_->recorded[i];
    }
    void ClearRecorded(int i) override {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->recorded[i] = 0;
    }
    void Start() override { ++s_->starts; }
    void Stop() override {}
    // Counts the call only; queued buffers stay queued and the signal is not raised.
    void Reset() override { ++s_->resets; }
    void Close() override { ++s_->closes; }
    // The device fills its next queued buffer with bytes.
    static bool Record(State* s, const uint8_t* bytes, uint32_t n) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            // Takes the queued buffer with the lowest index, whatever the order of the Add calls.
            int i = 0;
            while (i < 4 && !s->added[i]) ++i;
            // Fails when no buffer is queued or the bytes do not fit. Callers retry through
            // WaitFor, which gives the capture time to add a buffer back.
            if (i == 4 || n > s->size[i]) return false;
            std::memcpy(s->data[i], bytes, n);
            s->recorded[i] = n;
            s->added[i] = false;
        }
        // Raised after the lock is released, because whoever reacts to it reads the buffer through
        // Recorded, which takes the same lock.
        s->signal();
        return true;
    }

private:
    State* s_;
};

// The ring holds three seconds, and four buffers of 12000 bytes add up to it. Six recordings go
// through four slots at most, so the test passes only if emptied buffers are queued again.
TEST(WaveInCapture, BuffersReachTheRingInOrder) {
    FakeIn::State s;
    {
        auto c = WaveInCapture::Open(std::make_unique<FakeIn>(&s), 1, 8000, 16);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->ringSize(), 48000u);
        EXPECT_EQ(c->bufferSize(), 12000u);
        EXPECT_EQ(s.starts, 1);
        Bytes all;
        for (int k = 0; k < 6; ++k) {
            const Bytes part = Ramp(700, static_cast<uint8_t>(k));
            ASSERT_TRUE(WaitFor([&] { return FakeIn::Record(&s, part.data(), 700); }));
            all.insert(all.end(), part.begin(), part.end());
        }
        Bytes out(all.size());
        int got = 0;
        // Dump gives nothing until all 6 * 700 = 4200 bytes are in the ring, so the poll cannot
        // take a part of them.
        ASSERT_TRUE(WaitFor([&] { return c->Dump(out.data(), static_cast<int>(out.size()), &got) == 0; }));
        EXPECT_EQ(out, all);
        c->Reset();
        EXPECT_EQ(s.resets, 1);
    }
    // The capture went out of scope above: its end closes the device once, and the state outside
    // the block is still there to show it.
    EXPECT_EQ(s.closes, 1);
}

// ---- talk

Bytes EncodeTone(int frames) {
    // One codec state runs through all frames, so a later frame depends on those before it and the
    // frames must be decoded in the same order.
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    EXPECT_EQ(HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM), 0);
    Bytes out;
    for (int f = 0; f < frames; ++f) {
        // A frame is 320 samples, 40 ms at 8000 Hz or 640 bytes, and encodes to 168 bytes. The
        // sine's phase counts on over f * 320 + i, so frame borders make no jump.
        int16_t pcm[320];
        for (int i = 0; i < 320; ++i)
            pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * (f * 320 + i) / 8000.0));
        uint8_t frame[168];
        EXPECT_EQ(HI_VOICE_EncodeFrame(state.data(), pcm, frame, 320), 0);
        out.insert(out.end(), frame, frame + 168);
    }
    return out;
}

// Builds 4 mark bytes, a 24-byte header, the payload and 4 tail bytes; a 168-byte payload makes
// 200. Header offsets count from behind the mark, so h[5] is byte 9 of the frame and the length at
// 20 is at byte 24. Without tail only the last byte is wrong.
Bytes Frame(uint8_t byte5, const Bytes& payload, bool tail = true) {
    Bytes f = {'Q', 'D', 'S', 'Y'};
    Bytes h(24, 0);
    h[5] = byte5;
    h[7] = 3;
    vistrel::StoreU32(h.data() + 20, static_cast<uint32_t>(payload.size()));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), payload.begin(), payload.end());
    const Bytes t = tail ? Bytes{'q', 'd', 's', 'y'} : Bytes{'q', 'd', 's', 'x'};
    f.insert(f.end(), t.begin(), t.end());
    return f;
}

TEST(Talk, SentFrameByteForByte) {
    Bytes encoded = Ramp(200);  // an encoder reporting more: 168 are sent
    uint8_t f[kTalkFrameSize];
    BuildTalkFrame(f, encoded.data(), 0x12345678u, 0x5F000000u);
    Bytes expect = {'Q', 'D', 'S', 'Y', 0, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0};
    expect.resize(28);
    // The tick is multiplied by 1000 in 32 bits and wraps: 0x12345678 * 1000 leaves 477217984.
    vistrel::StoreU32(expect.data() + 16, 0x12345678u * 1000u);
    vistrel::StoreU32(expect.data() + 20, 0x5F000000u);
    vistrel::StoreU32(expect.data() + 24, 168);
    expect.insert(expect.end(), encoded.begin(), encoded.begin() + 168);
    expect.insert(expect.end(), {'q', 'd', 's', 'y'});
    // 28 bytes of mark and header + 168 of voice + 4 of tail.
    ASSERT_EQ(expect.size(), 200u);
    EXPECT_EQ(Bytes(f, f + 200), expect);
}

TEST(Talk, ReceiverTakesVoiceFramesInAnySplit) {
    const Bytes tone = EncodeTone(3);
    // The stream opens with a broken-off mark directly before a real one, so the receiver must
    // find its start again after a false match.
    Bytes stream = {'x', 'Q', 'D'};
    const Bytes v1(tone.begin(), tone.begin() + 168), v2(tone.begin() + 168, tone.begin() + 336);
    for (const Bytes& f : {Frame(2, v1), Frame(1, v2), Frame(2, v2, false), Frame(2, v2)})
        stream.insert(stream.end(), f.begin(), f.end());
    // The stream is 3 + 4 * 200 = 803 bytes. Single bytes split every field, and pieces of 200
    // stay 3 bytes off the frame borders.
    for (size_t chunk : {size_t(1), size_t(7), size_t(200), stream.size()}) {
        std::vector<Bytes> got;
        TalkReceiver r([&](const uint8_t* p, uint32_t n) { got.emplace_back(p, p + n); });
        for (size_t i = 0; i < stream.size(); i += chunk)
            r.Feed(stream.data() + i, std::min(chunk, stream.size() - i));
        ASSERT_EQ(got.size(), 2u) << chunk;  // byte 5 other than 2 and a lost tail are silent
        EXPECT_EQ(got[0], v1);
        EXPECT_EQ(got[1], v2);
    }
}

TEST(Talk, OversizeBodyDropsEverythingBuffered) {
    int voices = 0;
    TalkReceiver r([&](const uint8_t*, uint32_t) { ++voices; });
    Bytes big = Frame(2, Bytes(10));
    // Byte 24 is the length field. The announced 51197 makes a body of 51201, one too many, and is
    // refused although only 10 payload bytes follow.
    vistrel::StoreU32(big.data() + 24, kTalkMaxBody - 3);  // body = payload + 4 > 51200
    Bytes ok = Frame(2, Bytes(10));
    big.insert(big.end(), ok.begin(), ok.end());  // buffered behind it: thrown away too
    r.Feed(big.data(), big.size());
    EXPECT_EQ(voices, 0);
    EXPECT_EQ(r.dropped(), 1u);
    EXPECT_EQ(r.buffered(), 0u);
    // The same frame that was lost behind the oversized one is taken when fed afresh, so the drop
    // leaves the receiver working.
    r.Feed(ok.data(), ok.size());
    EXPECT_EQ(voices, 1);
    // The largest body passes.
    Bytes max = Frame(2, Bytes(kTalkMaxBody - 4, 0x11));
    r.Feed(max.data(), max.size());
    EXPECT_EQ(voices, 2);
}

// The result counts samples, not bytes: a whole 168-byte frame gives 320. A frame one byte short
// gives 0 rather than a part.
TEST(Talk, DecodeOnlyWhatTheHeaderAnnounced) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    ASSERT_EQ(HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM), 0);
    const Bytes tone = EncodeTone(1);
    int16_t pcm[kTalkPcmBytes / 2];
    EXPECT_EQ(DecodeVoice(state.data(), tone.data(), 168, pcm, kTalkPcmBytes / 2), 320u);
    EXPECT_EQ(DecodeVoice(state.data(), tone.data(), 167, pcm, kTalkPcmBytes / 2), 0u);  // cut short
    EXPECT_EQ(DecodeVoice(state.data(), tone.data(), 3, pcm, kTalkPcmBytes / 2), 0u);
    // One element beyond the 100 passed as the limit serves as a guard; if the decoder wrote all
    // 320 samples, its value would change.
    int16_t small[100 + 1];
    small[100] = 0x5A5A;
    EXPECT_EQ(DecodeVoice(state.data(), tone.data(), 168, small, 100), 100u);  // bounded by the buffer
    EXPECT_EQ(small[100], 0x5A5A);
}


#ifndef _WIN32
// One talk peer on the loopback: accepts one connection, sends voice frames until told to stop
// and collects what the library sends.
class TalkPeer {
public:
    // receiveBuffer: the size asked for the accepted connection's receive buffer (0: the system's).
    explicit TalkPeer(int receiveBuffer = 0) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        // Set on the listening socket before listen, because the accepted connection inherits the
        // size and the window is settled while connecting.
        if (receiveBuffer) setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        // The bind left the port at 0, so the system chose one; this reads it back.
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        // Listening from the constructor on lets a client connect before a test thread reaches
        // accept.
        listen(listen_, 1);
    }
    ~TalkPeer() {
        stop_ = true;
        // Shutdown wakes a send or recv that blocks, so the joins return. The descriptor is closed
        // only after them, since its number could otherwise be reused while a thread still works
        // on it.
        if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
        if (sender_.joinable()) sender_.join();
        if (reader_.joinable()) reader_.join();
        if (conn_ >= 0) close(conn_);
        close(listen_);
    }
    uint16_t port() const { return port_; }
    int conn() const { return conn_; }
    // The device ends the talk: accepts, reads the request and closes.
    void AcceptReadAndClose(size_t requestBytes) {
        const int c = accept(listen_, nullptr, nullptr);
        ASSERT_GE(c, 0);
        uint8_t b[64];
        for (size_t got = 0; got < requestBytes;) {
            // Reads the request completely before closing; on Linux a close with unread bytes
            // resets the connection instead of ending it in order.
            const ssize_t n = recv(c, b, std::min(sizeof b, requestBytes - got), 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(c);
    }
    // A hung device: accepts and reads nothing.
    void AcceptAndHang() {
        // The system still takes bytes into the receive buffer, so the sender notices nothing
        // until that is full. The connection stays open until the destructor.
        conn_ = accept(listen_, nullptr, nullptr);
        ASSERT_GE(conn_, 0);
    }
    // The library's end of the accepted connection (a socket of this process); -1 when none.
    int ClientSocket() const {
        sockaddr_in peer = {};
        socklen_t n = sizeof peer;
        if (conn_ < 0 || getpeername(conn_, reinterpret_cast<sockaddr*>(&peer), &n) != 0) return -1;
        // The accepted connection's peer port is the local port of the library's socket, so the
        // scan looks for the descriptor bound to it. Descriptors that are no sockets fail
        // getsockname and are skipped. Call it once the accept has finished.
        for (int fd = 3; fd < 4096; ++fd) {
            sockaddr_in a = {};
            socklen_t an = sizeof a;
            if (fd != conn_ && fd != listen_ && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &an) == 0 &&
                a.sin_family == AF_INET && a.sin_port == peer.sin_port)
                return fd;
        }
        return -1;
    }
    // Accepts, then sends `voice` frames in a loop and reads everything sent to it.
    void Serve(const Bytes& voice) {
        // Returns after the accept with both threads running, so a test can join its serving
        // thread and then rely on conn_ being set.
        conn_ = accept(listen_, nullptr, nullptr);
        ASSERT_GE(conn_, 0);
        sender_ = std::thread([this, voice] {
            // A send of 0 bytes returns 0, so an empty voice ends this thread at once.
            // MSG_NOSIGNAL turns a closed connection into an error instead of a signal that would
            // end the process.
            while (!stop_ && send(conn_, voice.data(), voice.size(), MSG_NOSIGNAL) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        reader_ = std::thread([this] {
            uint8_t b[4096];
            for (;;) {
                const ssize_t n = recv(conn_, b, sizeof b, 0);
                if (n <= 0) return;
                std::lock_guard<std::mutex> g(lock_);
                got_.insert(got_.end(), b, b + n);
            }
        });
    }
    Bytes got() {
        std::lock_guard<std::mutex> g(lock_);
        return got_;
    }

private:
    int listen_ = -1;
    int conn_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread sender_, reader_;
    std::mutex lock_;
    Bytes got_;
};

// The clocks stand still so that sent frames can be checked exactly: tick 5 appears as 5000 in a
// frame. The states are shared by pointer and must outlive the DvrSpeech.
SpeechIo FakeSpeechIo(FakeOut::State* out, FakeIn::State* in) {
    SpeechIo io;
    io.makeOut = [out] { return std::make_unique<FakeOut>(out); };
    io.makeIn = [in] { return std::make_unique<FakeIn>(in); };
    io.tickMs = [] { return 5u; };
    io.unixTime = [] { return 1700000000u; };
    io.connectWaitMs = 1000;
    io.sendWaitMs = 500;
    return io;
}

// The PCM the stand-in gives back for encoded frames, decoded one by one.
Bytes DecodeAll(const Bytes& frames) {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    EXPECT_EQ(HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM), 0);
    Bytes pcm;
    // Frames go through one state in order, each giving up to 640 bytes; a rest shorter than 168
    // bytes is ignored.
    for (size_t i = 0; i + 168 <= frames.size(); i += 168) {
        int16_t s[320];
        int32_t n = 0;
        EXPECT_EQ(HI_VOICE_DecodeFrame(state.data(), frames.data() + i, s, &n), 0);
        pcm.insert(pcm.end(), reinterpret_cast<uint8_t*>(s), reinterpret_cast<uint8_t*>(s + n));
    }
    return pcm;
}

TEST(Speech, TalksBothWaysAndStopsWhileVoiceFlows) {
    FakeOut::State out;
    FakeIn::State in;
    TalkPeer peer;
    DvrSpeech talk(FakeSpeechIo(&out, &in));
    const Bytes request = {'Q', 'D', 'S', 'Y', 1, 2, 3};
    // The device's voice: two frames of the tone per send.
    const Bytes tone = EncodeTone(2);
    Bytes voice = Frame(2, Bytes(tone.begin(), tone.begin() + 168));
    const Bytes second = Frame(2, Bytes(tone.begin() + 168, tone.end()));
    voice.insert(voice.end(), second.begin(), second.end());
    // Serve blocks in accept until Start connects, so it needs its own thread.
    std::thread serve([&] { peer.Serve(voice); });
    ASSERT_EQ(talk.Start("127.0.0.1", peer.port(), request.data(), static_cast<uint32_t>(request.size())), 0);
    serve.join();
    EXPECT_TRUE(talk.running());

    // The microphone's tone, PCM of the same frames the device would decode.
    const Bytes mic = EncodeTone(4);
    const Bytes micPcm = DecodeAll(mic);
    ASSERT_EQ(micPcm.size(), 4u * 640);
    ASSERT_TRUE(WaitFor([&] { return FakeIn::Record(&in, micPcm.data(), static_cast<uint32_t>(micPcm.size())); }));
    // 4 * 640 bytes of PCM make four frames, so the peer must get 7 + 4 * 200 = 807 bytes, the
    // request first.
    ASSERT_TRUE(WaitFor([&] { return peer.got().size() >= request.size() + 4 * 200; }));
    const Bytes got = peer.got();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 7), request);
    Bytes sentFrames;
    for (size_t f = 0; f < 4; ++f) {
        const uint8_t* frame = got.data() + request.size() + f * 200;
        EXPECT_EQ(vistrel::LoadU32(frame + 24), 168u);
        EXPECT_EQ(vistrel::LoadU32(frame + 16), 5000u);
        EXPECT_EQ(vistrel::LoadU32(frame + 20), 1700000000u);
        EXPECT_EQ(std::memcmp(frame + 196, "qdsy", 4), 0);
        // The voice lies between the 28 leading bytes and the tail at 196.
        sentFrames.insert(sentFrames.end(), frame + 28, frame + 196);
    }
    // Re-encoding the decoded tone and decoding it again matches what was captured closely.
    const Bytes back = DecodeAll(sentFrames);
    ASSERT_EQ(back.size(), micPcm.size());
    double err = 0, energy = 0;
    for (size_t i = 0; i + 1 < back.size(); i += 2) {
        const int a = static_cast<int16_t>(back[i] | back[i + 1] << 8);
        const int b = static_cast<int16_t>(micPcm[i] | micPcm[i + 1] << 8);
        err += double(a - b) * (a - b);
        energy += double(b) * b;
    }
    EXPECT_LT(err, energy / 100);  // above 20 dB

    // The device's voice reaches the output, decoded.
    ASSERT_TRUE(WaitFor([&] { return FakeOut::Submits(&out) >= 2; }));
    const Bytes expect = DecodeAll(tone);
    {
        // The block ends before Stop, since stopping may reset the output and FakeOut then needs
        // this lock.
        std::lock_guard<std::mutex> g(out.lock);
        ASSERT_GE(out.played.size(), expect.size());
        // The peer repeats its two frames, so more may have been played; only the first 1280 bytes
        // are compared.
        EXPECT_EQ(Bytes(out.played.begin(), out.played.begin() + expect.size()), expect);
    }

    talk.Stop();  // voice still flowing
    EXPECT_FALSE(talk.running());
    EXPECT_EQ(talk.queuedPcm(), 0u);
    EXPECT_EQ(in.closes, 1);
}

// The device ends the talk by closing the connection after the request: the talk counts as
// ended (the device object then reports it off) until Stop ends it.
TEST(Speech, ADeviceClosingTheTalkEndsIt) {
    FakeOut::State out;
    FakeIn::State in;
    TalkPeer peer;
    DvrSpeech talk(FakeSpeechIo(&out, &in));
    const Bytes request = {'Q', 'D', 'S', 'Y', 1, 2, 3};
    std::thread serve([&] { peer.AcceptReadAndClose(request.size()); });
    ASSERT_EQ(talk.Start("127.0.0.1", peer.port(), request.data(), static_cast<uint32_t>(request.size())), 0);
    serve.join();
    // The library notices the close on its own time, so this is polled. running() stays true until
    // Stop.
    EXPECT_TRUE(WaitFor([&] { return talk.ended(); }));
    EXPECT_TRUE(talk.running());
    talk.Stop();
    EXPECT_FALSE(talk.running());
    EXPECT_EQ(in.closes, 1);
}

// A device that takes the connection and reads nothing: once a voice frame waits to be sent,
// Stop ends the talk without waiting out the send.
TEST(Speech, StopDoesNotWaitForASendToAHungDevice) {
    FakeOut::State out;
    FakeIn::State in;
    TalkPeer peer(4096);
    std::atomic<int> frames{0};
    SpeechIo io = FakeSpeechIo(&out, &in);
    // Far longer than the 10 seconds granted to Stop below, so a Stop that sat out the send would
    // be caught.
    io.sendWaitMs = 120000;
    io.tickMs = [&frames] {
        ++frames;
        return 5u;
    };
    DvrSpeech talk(io);
    std::thread serve([&] { peer.AcceptAndHang(); });
    ASSERT_EQ(talk.Start("127.0.0.1", peer.port(), nullptr, 0), 0);
    serve.join();
    const int client = peer.ClientSocket();
    ASSERT_GE(client, 0);
    const int small = 4096;  // a send buffer that stays small: the connection fills up soon
    setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Microphone PCM until the device's receive buffer is half full and the library's end holds
    // bytes it cannot send; then until one more frame is made (its send waits).
    const Bytes pcm(12000, 0x11);
    int rcvbuf = 0;
    socklen_t size = sizeof rcvbuf;
    // Read back because the system may grant another size than the one asked for.
    getsockopt(peer.conn(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, &size);
    // All three must hold: the socket takes no more bytes, some have not left this end, and the
    // peer's buffer is at least half full. The first alone could be a short delay.
    auto stuck = [&] {
        pollfd p = {client, POLLOUT, 0};
        int queued = 0, unsent = 0;
        ioctl(peer.conn(), FIONREAD, &queued);
        ioctl(client, SIOCOUTQNSD, &unsent);
        return poll(&p, 1, 0) == 0 && unsent > 0 && queued >= rcvbuf / 2;
    };
    // Each round that finds a free buffer adds 12000 bytes, one full capture buffer, until the
    // connection is stuck.
    ASSERT_TRUE(WaitFor([&] { return FakeIn::Record(&in, pcm.data(), 12000) && stuck(); }, 60000));
    // Sampled once the connection is stuck, so a higher count means a frame was made while nothing
    // could be sent.
    const int made = frames;
    ASSERT_TRUE(WaitFor([&] { return FakeIn::Record(&in, pcm.data(), 12000) && frames > made; }, 10000));
    // Runs in its own thread so that the wait for it can be limited.
    auto stop = std::async(std::launch::async, [&] { talk.Stop(); });
    const bool ended = stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "Stop waits for the send";
    // Breaking the connection makes the pending send fail; otherwise stop.wait() would hold the
    // failed test for the rest of the send wait.
    if (!ended) shutdown(client, SHUT_RDWR);  // lets it end
    stop.wait();
    EXPECT_FALSE(talk.running());
}

// The talk request cannot go out (the device reads nothing, the send wait runs out): no talk.
TEST(Speech, ATalkRequestThatDoesNotGoOutStartsNothing) {
    FakeOut::State out;
    FakeIn::State in;
    TalkPeer peer;
    SpeechIo io = FakeSpeechIo(&out, &in);
    io.sendWaitMs = 100;
    DvrSpeech talk(io);
    std::thread serve([&] { peer.AcceptAndHang(); });
    const Bytes request(64u << 20, 'Q');  // more than both ends' buffers hold
    EXPECT_EQ(talk.Start("127.0.0.1", peer.port(), request.data(), static_cast<uint32_t>(request.size())), 1);
    serve.join();
    EXPECT_FALSE(talk.running());
    // The request must be out before the microphone starts.
    EXPECT_EQ(in.starts, 0) << "no capture";
}

TEST(Speech, UnreachablePortLeavesNothingRunning) {
    FakeOut::State out;
    FakeIn::State in;
    uint16_t port;
    {
        // Borrows a port from the system; the listener is gone after the block, so a connection
        // there is refused.
        TalkPeer closed;
        port = closed.port();
    }
    DvrSpeech talk(FakeSpeechIo(&out, &in));
    EXPECT_EQ(talk.Start("127.0.0.1", port, nullptr, 0), 1);
    EXPECT_FALSE(talk.running());
    EXPECT_EQ(talk.Start("not an address", port, nullptr, 0), 1);
    // No output device: nothing left either.
    FakeOut::State failing;
    failing.openFails = true;
    TalkPeer peer;
    DvrSpeech noOut(FakeSpeechIo(&failing, &in));
    std::thread serve([&] { peer.Serve(Bytes{}); });
    EXPECT_EQ(noOut.Start("127.0.0.1", peer.port(), nullptr, 0), 1);
    // The accept in Serve returns only after a connection, so this join also shows that Start had
    // connected before the output failed to open.
    serve.join();
    EXPECT_FALSE(noOut.running());
    // A fifo that cannot be had fails the start.
    DvrSpeech noFifo(FakeSpeechIo(&out, &in), 0);
    EXPECT_FALSE(noFifo.ok());
    EXPECT_EQ(noFifo.Start("127.0.0.1", peer.port(), nullptr, 0), 1);
}
#endif

}  // namespace
}  // namespace sorvik
