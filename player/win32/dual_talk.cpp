/*
 * Runs two audio paths that share one lock-guarded Playback block. Outgoing speech goes from the
 * wave-in buffers through the capture thread, the framer and the encoder to the caller's callback.
 * Incoming frames are checked and decoded on the caller's thread, queued, and written to the sound
 * output by a pool worker. A start creates both the capture and its callback slot, so registering
 * a callback and feeding frames fail until a start has succeeded. A stop takes the capture out
 * under the lock but ends it outside, because its thread may be in a callback that calls this
 * instance.
 */
#include "dual_talk.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "hisi/hi_voice.h"
#include "qdplay/sound_core.h"
#include "wave_api.h"

namespace qdplay {

namespace {

constexpr int kCaptureBuffers = 5;
constexpr DWORD kListClass = 0x70000000;  // multiplexer and mixer list controls

// Makes the microphone the recording source of mixer device 0: on the wave-in destination
// line, every item of its first list control named as the microphone line is set, every other
// cleared. Any failure leaves the selection as it was.
void SelectMicrophone() {
    IWaveApi& api = WaveApi();
    HMIXER mixer = nullptr;
    if (api.MixerOpen(&mixer) != MMSYSERR_NOERROR) return;
    // This line is looked up for its name, which is compared with the list items below; the id and
    // the controls come from the wave-in line.
    MIXERLINEW mic{};
    mic.cbStruct = sizeof mic;
    mic.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    MIXERLINEW waveIn{};
    waveIn.cbStruct = sizeof waveIn;
    waveIn.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    if (api.MixerLineInfo(mixer, &mic, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR &&
        api.MixerLineInfo(mixer, &waveIn, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR &&
        waveIn.cControls > 0) {
        std::vector<MIXERCONTROLW> controls(waveIn.cControls);
        MIXERLINECONTROLSW lc{};
        lc.cbStruct = sizeof lc;
        lc.dwLineID = waveIn.dwLineID;
        lc.cControls = waveIn.cControls;
        lc.cbmxctrl = sizeof(MIXERCONTROLW);
        lc.pamxctrl = controls.data();
        for (MIXERCONTROLW& c : controls) c.cbStruct = sizeof c;
        if (api.MixerLineControls(mixer, &lc, MIXER_GETLINECONTROLSF_ALL) == MMSYSERR_NOERROR) {
            for (const MIXERCONTROLW& c : controls) {
                // The top four bits of a control type are its class: 0x71010001 masks to
                // 0x70000000 and is taken, while a volume control, 0x50030001, masks to 0x50000000
                // and is passed over.
                if ((c.dwControlType & 0xF0000000) != kListClass) continue;
                const DWORD items = c.cMultipleItems;
                // The driver's count sizes the two vectors, so an empty list or one of more than
                // 256 items ends the search without a change.
                if (items == 0 || items > 256) break;
                std::vector<MIXERCONTROLDETAILS_LISTTEXTW> texts(items);
                std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(items);
                // One structure serves all three calls: the control id and item count stay, while
                // cbDetails and paDetails must be switched together from the texts to the values.
                MIXERCONTROLDETAILS d{};
                d.cbStruct = sizeof d;
                d.dwControlID = c.dwControlID;
                d.cChannels = 1;
                d.cMultipleItems = items;
                d.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXTW);
                d.paDetails = texts.data();
                if (api.MixerGetDetails(mixer, &d, MIXER_GETCONTROLDETAILSF_LISTTEXT) != MMSYSERR_NOERROR) break;
                d.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
                d.paDetails = values.data();
                if (api.MixerGetDetails(mixer, &d, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) break;
                for (DWORD i = 0; i < items; ++i)
                    values[i].fValue = std::wcsncmp(texts[i].szName, mic.szName, MIXER_LONG_NAME_CHARS) == 0 ? 1 : 0;
                api.MixerSetDetails(mixer, &d, MIXER_SETCONTROLDETAILSF_VALUE);
                break;
            }
        }
    }
    api.MixerClose(mixer);
}

}  // namespace

// The microphone capture: 5 buffers of 160 bytes cycled through the wave input device. The
// device signals an event; the capture thread copies each returned buffer, adds it again and
// feeds the talk framer, which calls the caller's callback with every talk frame.
class CDualTalk::Capture {
public:
    Capture(uint32_t rate, uint32_t bits, std::shared_ptr<Callback> callback)
        : rate_(rate),
          bits_(bits),
          encoder_(new uint8_t[HI_VOICE_STATE_SIZE]()),
          framer_(
              rate, uint8_t(bits),
              [this](const int16_t* pcm, uint8_t* out, uint32_t room) -> int32_t {
                  if (room < HI_VOICE_FRAME_BYTES) return -1;
                  if (HI_VOICE_EncodeFrame(encoder_.get(), pcm, out, HI_VOICE_FRAME_SAMPLES) != 0) return -1;
                  // The third output byte counts two-byte units after the first four bytes, so a
                  // value of 80 gives a length of 164.
                  return int32_t(4 + 2 * out[2]);
              },
              [this](const uint8_t* frame, uint32_t length) {
                  // Once a stop has cleared running_, a frame still being completed is dropped
                  // instead of reaching the caller.
                  if (running_) callback_->Call(int(length), const_cast<unsigned char*>(frame));
              },
              TalkClockNow),
          callback_(std::move(callback)) {}
    ~Capture() { Stop(); }

    // 0 when the device runs; otherwise kFail with everything undone.
    int Start() {
        SelectMicrophone();
        IWaveApi& api = WaveApi();
        // Auto-reset: one wait consumes the signal, however many buffers came back meanwhile,
        // which is why Run drains all finished ones per wake.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event_) return kFail;
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = 1;
        wf.nSamplesPerSec = rate_;
        wf.wBitsPerSample = WORD(bits_);
        // For 8000 Hz and 16 bits this gives 2 bytes per sample and 16000 bytes per second, so a
        // 160-byte buffer holds 10 ms and the five together 50 ms.
        wf.nBlockAlign = WORD(bits_ / 8);
        wf.nAvgBytesPerSec = rate_ * wf.nBlockAlign;
        if (api.InOpen(&device_, &wf, event_) != MMSYSERR_NOERROR) {
            device_ = nullptr;
            OutputDebugStringA("waveInOpen failed\n");
            Stop();
            return kFail;
        }
        for (int i = 0; i < kCaptureBuffers; ++i) {
            WAVEHDR& h = headers_[i];
            std::memset(&h, 0, sizeof h);
            h.lpData = reinterpret_cast<LPSTR>(buffers_[i]);
            h.dwBufferLength = TalkFramer::kBufferBytes;
            if (api.InPrepare(device_, &h) != MMSYSERR_NOERROR || api.InAdd(device_, &h) != MMSYSERR_NOERROR) {
                Stop();
                return kFail;
            }
        }
        // Encoder, framer and running_ must be ready before the thread exists: Run uses the first
        // two without a lock and returns at once if running_ is false.
        if (HI_VOICE_EncReset(encoder_.get(), HI_VOICE_ADPCM) != 0) {
            Stop();
            return kFail;
        }
        framer_.Reset();
        running_ = true;
        thread_ = CreateThread(nullptr, 0, &Capture::ThreadMain, this, 0, &threadId_);
        if (!thread_ || api.InStart(device_) != MMSYSERR_NOERROR) {
            Stop();
            return kFail;
        }
        return kOk;
    }

    // Frees the capture; from the capture thread (the caller's callback) that thread frees it
    // once the callback has returned.
    static void Release(std::unique_ptr<Capture> capture) {
        // On another thread the early return is what frees the capture: the by-value parameter
        // goes out of scope, and the destructor's Stop waits for the capture thread. On the
        // capture thread itself ownership is given up here, and ThreadMain deletes the object
        // after Run returns.
        if (!capture || GetCurrentThreadId() != capture->threadId_) return;
        capture->running_ = false;
        capture->orphaned_ = true;
        capture.release();
    }

    // Undoes whatever part of Start was reached, so it serves failed starts as well as the
    // destructor, and a second call finds nothing left to close.
    void Stop() {
        running_ = false;
        if (thread_) {
            // When ThreadMain deletes the object, this runs on the capture thread, which would
            // wait for itself forever. Otherwise the event wakes a Run blocked in its endless wait
            // so that it sees running_ cleared.
            if (GetCurrentThreadId() != threadId_) {
                SetEvent(event_);
                WaitForSingleObject(thread_, INFINITE);
            }
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (device_) {
            IWaveApi& api = WaveApi();
            // The reset makes the device hand back queued buffers, which cannot be unprepared
            // while queued; closing comes last. The flag test skips headers that a failed Start
            // never prepared.
            api.InReset(device_);
            for (WAVEHDR& h : headers_)
                if (h.dwFlags & WHDR_PREPARED) api.InUnprepare(device_, &h);
            api.InClose(device_);
            device_ = nullptr;
        }
        if (event_) CloseHandle(event_);
        event_ = nullptr;
        framer_.Reset();
        next_ = 0;
    }

private:
    static DWORD WINAPI ThreadMain(void* p) {
        auto* self = static_cast<Capture*>(p);
        self->Run();
        if (self->orphaned_) delete self;  // released from its own callback
        return 0;
    }

    // Buffers come back in the order they were added.
    void Run() {
        IWaveApi& api = WaveApi();
        while (running_) {
            WaitForSingleObject(event_, INFINITE);
            // running_ is tested again for each buffer, so a callback that stops the talk ends the
            // loop before the next one.
            while (running_ && (headers_[next_].dwFlags & WHDR_DONE)) {
                WAVEHDR& h = headers_[next_];
                // Zero-filled, so a partly recorded buffer is padded with silence: 100 recorded
                // bytes are followed by 60 zeros. The copy must come before InAdd, after which the
                // device may overwrite the buffer.
                uint8_t data[TalkFramer::kBufferBytes] = {};
                std::memcpy(data, buffers_[next_], std::min<DWORD>(h.dwBytesRecorded, sizeof data));
                h.dwFlags &= ~WHDR_DONE;
                h.dwBytesRecorded = 0;
                api.InAdd(device_, &h);
                next_ = (next_ + 1) % kCaptureBuffers;
                // Framing comes after the buffer is back with the device, so time spent in the
                // caller's callback does not hold that buffer out of the cycle.
                framer_.Add(data);
            }
        }
    }

    const uint32_t rate_, bits_;
    std::unique_ptr<uint8_t[]> encoder_;
    TalkFramer framer_;
    HWAVEIN device_ = nullptr;
    HANDLE event_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    bool orphaned_ = false;  // set and read on the capture thread
    std::atomic<bool> running_{false};
    WAVEHDR headers_[kCaptureBuffers] = {};
    uint8_t buffers_[kCaptureBuffers][TalkFramer::kBufferBytes] = {};
    int next_ = 0;
    const std::shared_ptr<Callback> callback_;
};

CDualTalk::CDualTalk() : playback_(std::make_shared<Playback>()) {
    playback_->voiceState.reset(new uint8_t[HI_VOICE_STATE_SIZE]());
    HI_VOICE_DecReset(playback_->voiceState.get(), HI_VOICE_ADPCM);
}

// StopDualTalk returns early when no talk is running, so the worker is waited for separately.
CDualTalk::~CDualTalk() {
    StopDualTalk();
    WaitWorkerIdle();
}

int CDualTalk::StartDualTalk(AudioTalkConfig_t* config) {
    if (!config || config->bitsPerSample != 16 || config->sampleRate == 0) return kInvalidArg;
    Playback& p = *playback_;
    std::unique_lock<std::mutex> lock(p.lock);
    if (p.capturing) return kOk;  // the first configuration holds
    // A sound output that fails to open does not fail the start: the microphone side still runs,
    // and InputNetFrame answers kFail.
    p.soundOpen = p.sound.Open();
    std::shared_ptr<Callback> callback(new (std::nothrow) Callback);
    std::unique_ptr<Capture> capture(
        callback ? new (std::nothrow) Capture(config->sampleRate, config->bitsPerSample, callback) : nullptr);
    if (!capture || capture->Start() != kOk) {
        capture.reset();
        p.sound.Close();
        p.soundOpen = false;
        return kFail;
    }
    // The capture thread is already running here, but its slot is still empty, so no callback can
    // enter the instance while this thread holds the lock.
    capture_ = std::move(capture);
    callback_ = std::move(callback);
    p.capturing = true;
    return kOk;
}

int CDualTalk::StopDualTalk() {
    Playback& p = *playback_;
    std::unique_ptr<Capture> capture;
    {
        std::lock_guard<std::mutex> lock(p.lock);
        if (!p.capturing) return kOk;
        // Frames not yet played are discarded; the worker then finds the queue empty and goes
        // idle.
        p.queue.clear();
        capture = std::move(capture_);
        p.capturing = false;
        p.sound.Close();
        p.soundOpen = false;
    }
    // Outside the lock: the capture thread may be inside the caller's callback.
    Capture::Release(std::move(capture));
    WaitWorkerIdle();
    return kOk;
}

int CDualTalk::RegisterSetDualCallback(QDDualFun fn, unsigned int user) {
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard<std::mutex> lock(playback_->lock);
        if (!capture_) return kFail;
        callback = callback_;
    }
    // Outside the talk lock: the call in progress may call the instance.
    callback->Set(fn, user);
    return kOk;
}

int CDualTalk::CallbackReplacementsWaiting() {
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard<std::mutex> lock(playback_->lock);
        // Read without asking for a capture: the slot outlives a stop, so a replacement still
        // waiting then is counted too.
        callback = callback_;
    }
    return callback ? callback->Waiting() : 0;
}

int CDualTalk::InputNetFrame(const uint8_t* frame, int length) {
    NetFrameHeader h;
    const int32_t checked = CheckTalkFrame(frame, length, &h);  // never reads past the caller's bytes
    if (checked != kOk) return checked;
    Playback& p = *playback_;
    std::lock_guard<std::mutex> lock(p.lock);
    if (!p.capturing || !p.soundOpen) return kFail;
    FramePtr copy;
    // Decoding stays under the lock because the decoder state is shared by successive frames, and
    // so decoding order equals queue order.
    if (DecodeVoiceFrame(p.voiceState.get(), h, frame + kFrameHeaderSize, &copy) != kOk) return kFail;
    p.queue.push_back(std::move(copy));
    // At most one worker is active, which keeps playback in order; while it runs, a new frame just
    // joins the queue. The heap-allocated shared_ptr passes to the worker, or is deleted here if
    // queueing fails.
    if (p.workerIdle) {
        auto* keep = new (std::nothrow) std::shared_ptr<Playback>(playback_);
        if (!keep) return kOk;  // the next frame tries again
        p.workerIdle = false;
        if (!QueueUserWorkItem(&CDualTalk::Worker, keep, WT_EXECUTELONGFUNCTION)) {
            p.workerIdle = true;
            delete keep;
        }
    }
    return kOk;
}

DWORD WINAPI CDualTalk::Worker(void* param) {
    std::unique_ptr<std::shared_ptr<Playback>> keep(static_cast<std::shared_ptr<Playback>*>(param));
    Playback& p = **keep;
    for (;;) {
        // The lock is taken anew for each frame, giving InputNetFrame and StopDualTalk a chance to
        // enter between two writes.
        std::lock_guard<std::mutex> lock(p.lock);
        // The empty test and the idle mark share one hold of the lock, so no frame is stranded: a
        // frame is either seen here or its sender finds workerIdle set and queues a new worker.
        if (p.queue.empty()) {
            p.workerIdle = true;
            p.idleChanged.notify_all();
            return 0;
        }
        FramePtr frame = std::move(p.queue.front());
        p.queue.pop_front();
        p.sound.Write(frame->header, frame->payload.get());
        p.sound.Flush();
    }
}

void CDualTalk::WaitWorkerIdle() {
    Playback& p = *playback_;
    std::unique_lock<std::mutex> lock(p.lock);
    p.idleChanged.wait(lock, [&] { return p.workerIdle; });
}

}  // namespace qdplay
