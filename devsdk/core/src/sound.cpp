/*
 * Plays and records PCM sound through wave devices handed in by the caller. On the way out, Write
 * puts bytes in a ring, and a writer thread moves them into device buffers that are idle. On the
 * way in, the device signals, and a capture thread empties the recorded buffers into a ring and
 * queues them again. lock_ guards the flags shared with the device callbacks, and both classes
 * join their thread before they close the device.
 */
#include "sorvik/sound.h"

#include <new>

namespace sorvik {

PcmFormat MakePcmFormat(int channels, int rate, int bits) {
    PcmFormat f;
    f.tag = 1;
    f.channels = static_cast<uint16_t>(channels);
    f.rate = static_cast<uint32_t>(rate);
    f.bits = static_cast<uint16_t>(bits);
    f.align = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytes = static_cast<uint32_t>(channels) * f.rate * f.bits / 8;
    return f;
}

namespace {
// These bounds keep the size products inside 32 bits (8 * 192000 * 32 is 49152000), and a rate of
// at least 8 keeps rate / 8 above zero.
bool Usable(int channels, int rate, int bits) {
    return channels >= 1 && channels <= 8 && rate >= 8 && rate <= 192000 && bits >= 8 && bits <= 32 &&
           bits % 8 == 0;
}
}  // namespace

// ---- PcmPlayer

PcmPlayer::PcmPlayer(std::unique_ptr<IWaveOut> device, const PcmFormat& format)
    : device_(std::move(device)),
      format_(format),
      block_(static_cast<uint32_t>(format.align) * (format.rate / 8)),
      ring_(format.avgBytes) {}

std::unique_ptr<PcmPlayer> PcmPlayer::Create(std::unique_ptr<IWaveOut> device, int channels, int rate, int bits) {
    if (!device || !Usable(channels, rate, bits)) return nullptr;
    std::unique_ptr<PcmPlayer> p(new (std::nothrow) PcmPlayer(std::move(device), MakePcmFormat(channels, rate, bits)));
    if (!p || !p->ring_.ok() || p->block_ == 0) return nullptr;
    for (auto& b : p->buffers_) {
        b.reset(new (std::nothrow) uint8_t[p->block_]());
        if (!b) return nullptr;
    }
    // The callback keeps this raw pointer, which stays valid when the unique_ptr is returned,
    // since the object itself does not move.
    PcmPlayer* self = p.get();
    if (!p->device_->Open(p->format_, [self](int index) { self->Done(index); })) return nullptr;
    // Set before the remaining steps, so that an early return makes the destructor reset and close
    // the device.
    p->open_ = true;
    for (int i = 0; i < kBuffers; ++i) {
        if (!p->device_->Prepare(i, p->buffers_[i].get(), p->block_)) return nullptr;
    }
    p->writer_ = std::thread(&PcmPlayer::Writer, self);
    return p;
}

PcmPlayer::~PcmPlayer() {
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
    if (open_) {
        device_->Reset();
        device_->Close();
    }
}

// Takes a full block, or what there is cut down to whole sample frames: with align 2 and 1501
// bytes stored, 1500 go out and 1 stays.
uint32_t PcmPlayer::Fill(ByteRing& ring, uint8_t* out, uint32_t block, uint32_t align) {
    uint32_t n = ring.stored();
    if (n >= block) {
        n = block;
    } else if (align > 1) {
        n -= n % align;
    }
    if (n) ring.Take(out, n);
    return n;
}

// The caller holds lock_, also through Submit, so Done on another thread clears busy_ only after
// it was set here. The device must not call back on this same thread inside Submit.
void PcmPlayer::FillAndSubmit(int index) {
    const uint32_t n = Fill(ring_, buffers_[index].get(), block_, format_.align);
    if (n == 0) return;
    busy_[index] = true;
    if (!device_->Submit(index, n)) busy_[index] = false;
}

// Takes the whole piece or nothing and does not wait for room: on false the caller has to try
// again.
bool PcmPlayer::Write(const void* pcm, uint32_t n) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (n > ring_.room()) return false;
        if (n == 0) return true;
        ring_.Put(static_cast<const uint8_t*>(pcm), n);
        // Playback starts once two blocks are stored: at 8000 Hz, mono, 16 bits that is 4000
        // bytes, a quarter of a second.
        if (!started_ && ring_.stored() >= 2 * block_) {
            for (int i = 0; i < kBuffers; ++i) FillAndSubmit(i);
            started_ = true;
        }
    }
    wake_.notify_all();
    return true;
}

void PcmPlayer::Done(int index) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (index >= 0 && index < kBuffers) busy_[index] = false;
    }
    wake_.notify_all();
}

// Waits for an idle buffer and stored bytes (never cycles empty buffers through the device).
void PcmPlayer::Writer() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [this] {
            // Asking for one whole sample frame makes sure Fill gets something; a stray odd byte
            // would otherwise keep this loop spinning.
            return stop_ || (started_ && ring_.stored() >= format_.align && (!busy_[0] || !busy_[1]));
        });
        if (stop_) return;
        for (int i = 0; i < kBuffers; ++i) {
            if (!busy_[i]) FillAndSubmit(i);
        }
    }
}

void PcmPlayer::SetVolume(uint32_t volume) {
    if (!open_) return;
    if (volume > 100) volume = 100;
    // 100 * 655 is 65500, so the top volume still fits 16 bits.
    const uint16_t v = static_cast<uint16_t>(volume * 655);
    device_->SetVolume(v, v);
}

uint32_t PcmPlayer::stored() const {
    std::lock_guard<std::mutex> g(lock_);
    return ring_.stored();
}

bool PcmPlayer::started() const {
    std::lock_guard<std::mutex> g(lock_);
    return started_;
}

// ---- WaveInCapture

WaveInCapture::WaveInCapture(std::unique_ptr<IWaveIn> device, const PcmFormat& format)
    : device_(std::move(device)),
      format_(format),
      ringSize_(3 * format.avgBytes),
      bufferSize_(ringSize_ / 4),
      ring_(ringSize_) {}

std::unique_ptr<WaveInCapture> WaveInCapture::Open(std::unique_ptr<IWaveIn> device, int channels, int rate,
                                                   int bits) {
    if (!device || !Usable(channels, rate, bits)) return nullptr;
    std::unique_ptr<WaveInCapture> c(
        new (std::nothrow) WaveInCapture(std::move(device), MakePcmFormat(channels, rate, bits)));
    if (!c || !c->ring_.ok() || c->bufferSize_ == 0) return nullptr;
    WaveInCapture* self = c.get();
    auto signal = [self] {
        {
            std::lock_guard<std::mutex> g(self->lock_);
            self->signalled_ = true;
        }
        self->wake_.notify_all();
    };
    if (!c->device_->Open(c->format_, signal)) return nullptr;
    c->open_ = true;
    for (int i = 0; i < kBuffers; ++i) {
        c->buffers_[i].reset(new (std::nothrow) uint8_t[c->bufferSize_]());
        if (!c->buffers_[i] || !c->device_->Prepare(i, c->buffers_[i].get(), c->bufferSize_) || !c->device_->Add(i))
            return nullptr;
    }
    c->device_->Start();
    c->thread_ = std::thread(&WaveInCapture::Capture, self);
    return c;
}

WaveInCapture::~WaveInCapture() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (open_) {
        device_->Reset();
        device_->Stop();
        device_->Close();
    }
}

void WaveInCapture::Capture() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        wake_.wait(g, [this] { return stop_ || signalled_; });
        if (stop_) return;
        // Cleared before the scan, so a buffer that fills meanwhile sets it again and gets another
        // pass. The lock is let go so that the device's signal need not wait for the copying.
        signalled_ = false;
        g.unlock();
        for (int i = 0; i < kBuffers; ++i) {
            const uint32_t n = device_->Recorded(i);
            if (n == 0) continue;
            ring_.Append(buffers_[i].get(), n < bufferSize_ ? n : bufferSize_);
            // The count is cleared before the buffer goes back; the other way round could wipe the
            // count of a new recording.
            device_->ClearRecorded(i);
            device_->Add(i);
        }
        g.lock();
    }
}

void WaveInCapture::Start() { device_->Start(); }
void WaveInCapture::Stop() { device_->Stop(); }

void WaveInCapture::Reset() {
    device_->Reset();
    ring_.Reset();
}

}  // namespace sorvik
