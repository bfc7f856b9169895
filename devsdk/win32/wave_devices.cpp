/*
 * Wraps the Windows waveOut and waveIn calls as the core's sound interfaces. The caller opens a
 * device with a callback, prepares its own buffers by index, then queues them; the device reports
 * each finished buffer through a static callback, which finds the object through the user value
 * given at opening. The buffers stay the caller's and must outlive their use by the device. Reset
 * comes before Close, since Windows refuses to unprepare a queued buffer or close a device that
 * still holds one.
 */
#include "wave_devices.h"

#include <windows.h>
#include <mmsystem.h>

#include <utility>

namespace sorvik_dll {
namespace {

WAVEFORMATEX ToWave(const sorvik::PcmFormat& f) {
    WAVEFORMATEX w = {};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = f.channels;
    w.nSamplesPerSec = f.rate;
    w.nAvgBytesPerSec = f.avgBytes;
    w.nBlockAlign = f.align;
    w.wBitsPerSample = f.bits;
    w.cbSize = 0;
    return w;
}

class WaveOut : public sorvik::IWaveOut {
public:
    ~WaveOut() override { Close(); }
    bool Open(const sorvik::PcmFormat& format, std::function<void(int)> done) override {
        // Stored before the device opens, so it is in place for the first notice.
        done_ = std::move(done);
        WAVEFORMATEX w = ToWave(format);
        return waveOutOpen(&h_, WAVE_MAPPER, &w, reinterpret_cast<DWORD_PTR>(&WaveOut::Callback),
                           reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) == MMSYSERR_NOERROR;
    }
    bool Prepare(int i, uint8_t* data, uint32_t size) override {
        WAVEHDR& hdr = hdr_[i];
        hdr = WAVEHDR{};
        hdr.lpData = reinterpret_cast<LPSTR>(data);
        hdr.dwBufferLength = size;
        // The index travels in the header, and Callback reads it back to tell which buffer
        // finished.
        hdr.dwUser = static_cast<DWORD_PTR>(i);
        prepared_[i] = waveOutPrepareHeader(h_, &hdr, sizeof hdr) == MMSYSERR_NOERROR;
        // Submit may shorten dwBufferLength, so the prepared size is kept apart as the upper
        // limit.
        if (prepared_[i]) size_[i] = size;
        return prepared_[i];
    }
    bool Submit(int i, uint32_t length) override {
        // With 4096 bytes prepared, 1000 is played as 1000 and 5000 is cut to 4096.
        hdr_[i].dwBufferLength = length <= size_[i] ? length : size_[i];
        return waveOutWrite(h_, &hdr_[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    }
    void Reset() override {
        if (h_) waveOutReset(h_);
    }
    void Close() override {
        if (!h_) return;
        for (int i = 0; i < 2; ++i) {
            if (!prepared_[i]) continue;
            // Gives the header back the length it was prepared with.
            hdr_[i].dwBufferLength = size_[i];
            waveOutUnprepareHeader(h_, &hdr_[i], sizeof(WAVEHDR));
            prepared_[i] = false;
        }
        waveOutClose(h_);
        // A null handle makes a second Close, such as the destructor's, do nothing.
        h_ = nullptr;
    }
    void SetVolume(uint16_t left, uint16_t right) override {
        if (h_) waveOutSetVolume(h_, MAKELONG(left, right));
    }

private:
    static void CALLBACK Callback(HWAVEOUT, UINT msg, DWORD_PTR user, DWORD_PTR p1, DWORD_PTR) {
        // Opening and closing the device also send messages here, and those carry no header in p1.
        if (msg != WOM_DONE) return;
        auto* self = reinterpret_cast<WaveOut*>(user);
        self->done_(static_cast<int>(reinterpret_cast<WAVEHDR*>(p1)->dwUser));
    }

    HWAVEOUT h_ = nullptr;
    WAVEHDR hdr_[2] = {};
    uint32_t size_[2] = {};
    bool prepared_[2] = {};
    std::function<void(int)> done_;
};

class WaveIn : public sorvik::IWaveIn {
public:
    ~WaveIn() override { Close(); }
    bool Open(const sorvik::PcmFormat& format, std::function<void()> signal) override {
        signal_ = std::move(signal);
        WAVEFORMATEX w = ToWave(format);
        return waveInOpen(&h_, WAVE_MAPPER, &w, reinterpret_cast<DWORD_PTR>(&WaveIn::Callback),
                          reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) == MMSYSERR_NOERROR;
    }
    bool Prepare(int i, uint8_t* data, uint32_t size) override {
        WAVEHDR& hdr = hdr_[i];
        hdr = WAVEHDR{};
        hdr.lpData = reinterpret_cast<LPSTR>(data);
        hdr.dwBufferLength = size;
        prepared_[i] = waveInPrepareHeader(h_, &hdr, sizeof hdr) == MMSYSERR_NOERROR;
        return prepared_[i];
    }
    bool Add(int i) override { return waveInAddBuffer(h_, &hdr_[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR; }
    // Gives 0 until the device has marked the buffer done; the indexes run from 0 to 3.
    uint32_t Recorded(int i) override {
        const WAVEHDR& hdr = hdr_[i];
        if (!(hdr.dwFlags & WHDR_DONE)) return 0;
        return hdr.dwBytesRecorded <= hdr.dwBufferLength ? hdr.dwBytesRecorded : hdr.dwBufferLength;
    }
    void ClearRecorded(int i) override { hdr_[i].dwBytesRecorded = 0; }
    void Start() override {
        if (h_) waveInStart(h_);
    }
    // Stopping returns only the buffer being filled; the others stay queued until Reset.
    void Stop() override {
        if (h_) waveInStop(h_);
    }
    void Reset() override {
        if (h_) waveInReset(h_);
    }
    void Close() override {
        if (!h_) return;
        for (int i = 0; i < 4; ++i) {
            if (prepared_[i]) waveInUnprepareHeader(h_, &hdr_[i], sizeof(WAVEHDR));
            prepared_[i] = false;
        }
        waveInClose(h_);
        h_ = nullptr;
    }

private:
    static void CALLBACK Callback(HWAVEIN, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        // No index is passed on, so the receiver must ask Recorded about the buffers.
        if (msg == WIM_DATA) reinterpret_cast<WaveIn*>(user)->signal_();
    }

    HWAVEIN h_ = nullptr;
    WAVEHDR hdr_[4] = {};
    bool prepared_[4] = {};
    std::function<void()> signal_;
};

}  // namespace

std::unique_ptr<sorvik::IWaveOut> MakeWaveOut() { return std::make_unique<WaveOut>(); }
std::unique_ptr<sorvik::IWaveIn> MakeWaveIn() { return std::make_unique<WaveIn>(); }

}  // namespace sorvik_dll
