/*
 * Frames enter through Input, which checks the header, turns audio into PCM, writes the frame to
 * the running recordings and queues it in list_. TakeNextFrame empties the queue from the front:
 * it descrambles, plays audio as it passes and returns the next video frame. PassOn goes round the
 * queue, straight to the recordings and the sound output. listLock_ guards the queue, the
 * recordings, the end-of-input flags and the callback target. soundLock_ guards the sound output
 * and is taken second when both are needed.
 */
#include "qdplay/frame_input.h"

#include <cstring>
#include <new>

#include "hisi/hi_voice.h"

namespace qdplay {

namespace {

constexpr uint32_t kVoiceFrames = 5;
constexpr uint32_t kVoiceInput = kVoiceFrames * HI_VOICE_FRAME_BYTES;                    // 840
constexpr uint32_t kVoicePcm = kVoiceFrames * HI_VOICE_FRAME_SAMPLES * sizeof(int16_t);  // 3200

// Shared by all instances, so the missing key is traced once per process and not once per dropped
// frame.
std::atomic<bool> g_noKeyTraced{false};

bool IsVideo(uint8_t type) { return type == kFrameI || type == kFrameP; }

}  // namespace

// Returns null when memory runs out. The payload may be null if header.length is 0. The zeroed
// padding behind the payload is for parsers that read past its end.
FramePtr CopyFrame(const NetFrameHeader& header, const uint8_t* payload) {
    FramePtr f(new (std::nothrow) Frame);
    if (!f) return nullptr;
    f->header = header;
    f->payload.reset(new (std::nothrow) uint8_t[size_t(header.length) + kPayloadPadding]);
    if (!f->payload) return nullptr;
    if (header.length) std::memcpy(f->payload.get(), payload, header.length);
    std::memset(f->payload.get() + header.length, 0, kPayloadPadding);
    return f;
}

FrameInput::FrameInput(StreamHost* host, int32_t limit, WriterFactory writers, std::function<const AesDecryptor*()> key)
    : host_(host),
      writers_(std::move(writers)),
      key_(std::move(key)),
      limit_(limit),
      voiceState_(new uint8_t[HI_VOICE_STATE_SIZE]()) {
    // ADPCM decoding builds on the samples before it, so this one state is kept from call to call
    // and the audio must reach it in order.
    HI_VOICE_DecReset(voiceState_.get(), HI_VOICE_ADPCM);
}

FrameInput::~FrameInput() = default;

// A null frame marks the end of input, and any valid frame after it takes the mark back.
// kOutOfMemory means that older frames were dropped to make room (or the limit is 0); the frame
// passed in has still been queued.
int32_t FrameInput::Input(const uint8_t* frame, int32_t length) {
    if (!frame) {
        std::lock_guard<std::recursive_mutex> lock(listLock_);
        endOfInput_ = true;
        return kOk;
    }
    NetFrameHeader header;
    const int32_t read = ReadInputFrame(frame, length, &header);
    if (read != kOk) return read;
    const uint8_t* payload = frame + kFrameHeaderSize;

    std::lock_guard<std::recursive_mutex> lock(listLock_);
    endOfInput_ = false;
    endPosted_ = false;
    if (header.type != kFrameI && header.type != kFrameP && header.type != kFrameAudio) return kOk;

    FramePtr work;
    if (header.type == kFrameAudio) {
        // Audio is decoded before the window is looked at, since a recording needs the PCM even
        // when nothing is shown.
        int32_t r = DecodeAudio(header, payload, &work);
        if (r != kOk) return r;
    } else {
        work = CopyFrame(header, payload);
        if (!work) return kFail;
    }

    bool dropped = false;
    // Without a window nothing is queued for display, but a waiting capture still needs video to
    // decode. It gets a copy, because work is written to the recordings below.
    if (!host_->HasWindow() && host_->CaptureWaiting() && IsVideo(header.type)) {
        FramePtr copy = CopyFrame(work->header, work->payload.get());
        if (copy) dropped = Append(std::move(copy)) != AppendResult::Kept;
    }
    // Recordings are written before TakeNextFrame descrambles, so scrambled video is stored here
    // as it came in.
    if (records_[0].on || records_[1].on) WriteRecordings(*work);
    if (!host_->HasWindow()) return dropped ? kOutOfMemory : kOk;
    if (host_->RefusesFrames()) return kFail;

    dropped = Append(std::move(work)) != AppendResult::Kept || dropped;
    // This runs with listLock_ held; the mutex is recursive so that steps on this thread can come
    // back and take frames.
    if (host_->DirectMode()) host_->RunDirectSteps();
    if (dropped) {
        // Set only after the direct steps, and kept until TakeNextFrame finds the list below half
        // its limit or ClearOverflow is called.
        overflow_ = true;
        return kOutOfMemory;
    }
    return kOk;
}

int32_t FrameInput::DecodeAudio(const NetFrameHeader& in, const uint8_t* payload, FramePtr* out) {
    // With no recording and no open sound output nobody would use the samples, so the frame is
    // refused before the decoder state is touched.
    if (!records_[0].on && !records_[1].on && !SoundOpen()) return kFail;
    return DecodeVoiceFrame(voiceState_.get(), in, payload, out);
}

// A length of 0 means the caller does not know the size: only kMaxPayload is checked then, and the
// buffer must really hold the header and the payload it announces.
int32_t ReadInputFrame(const uint8_t* frame, int32_t length, NetFrameHeader* header) {
    // A negative length is a caller's fault, not an unknown one: the header is not trusted then.
    if (length < 0 || (length > 0 && size_t(length) < kFrameHeaderSize)) return kInvalidArg;
    std::memcpy(header, frame, sizeof *header);
    if (header->length > kMaxPayload) return kFail;
    // Added in 64 bits, so a large header.length cannot wrap round and pass. More bytes than
    // needed are accepted.
    if (length > 0 && uint64_t(length) < kFrameHeaderSize + uint64_t(header->length)) return kInvalidArg;
    return kOk;
}

// Unlike Input, a null frame is an error here and anything but audio is refused.
int32_t CheckTalkFrame(const uint8_t* frame, int32_t length, NetFrameHeader* header) {
    if (!frame) return kFail;
    const int32_t read = ReadInputFrame(frame, length, header);
    if (read != kOk) return read;
    return header->type == kFrameAudio ? kOk : kFail;
}

// Expands the first 840 bytes to 3200 bytes of PCM and keeps what follows them unchanged behind
// it. An input of 900 bytes gives 3200 + 60 = 3260. out is set only on success, but voiceState may
// have moved on even after a failure.
int32_t DecodeVoiceFrame(void* voiceState, const NetFrameHeader& in, const uint8_t* payload, FramePtr* out) {
    if (in.length < kVoiceInput) return kFail;
    NetFrameHeader h = in;
    h.length = in.length - kVoiceInput + kVoicePcm;
    // The copy holds PCM now: a recording must not store it under the voice codec's tag.
    h.codec = 0;
    h.subFrameLength = HI_VOICE_FRAME_SAMPLES * sizeof(int16_t);
    FramePtr f(new (std::nothrow) Frame);
    if (!f) return kFail;
    f->header = h;
    f->payload.reset(new (std::nothrow) uint8_t[size_t(h.length) + kPayloadPadding]);
    if (!f->payload) return kFail;
    for (uint32_t k = 0; k < kVoiceFrames; ++k) {
        int16_t pcm[HI_VOICE_FRAME_SAMPLES];
        int32_t samples = 0;
        if (HI_VOICE_DecodeFrame(voiceState, payload + k * HI_VOICE_FRAME_BYTES, pcm, &samples) != 0 ||
            samples != HI_VOICE_FRAME_SAMPLES) {
            return kFail;
        }
        std::memcpy(f->payload.get() + k * sizeof pcm, pcm, sizeof pcm);
    }
    std::memcpy(f->payload.get() + kVoicePcm, payload + kVoiceInput, in.length - kVoiceInput);
    std::memset(f->payload.get() + h.length, 0, kPayloadPadding);
    *out = std::move(f);
    return kOk;
}

// A full list is thinned from the front until it starts with an I-frame and holds fewer than a
// tenth of the limit, so decoding can resume without the lost frames. With a limit of 100 at most
// 9 old frames stay; if no I-frame is found among the last ones, the list is emptied. The new
// frame is added in every case.
FrameInput::AppendResult FrameInput::Append(FramePtr frame) {
    AppendResult result = AppendResult::Kept;
    const int32_t limit = limit_;
    if (int32_t(list_.size()) >= limit) {
        while (!list_.empty()) {
            if (list_.front()->header.type == kFrameI && int32_t(list_.size()) < limit / 10) break;
            list_.pop_front();
            result = AppendResult::Dropped;
        }
        // Only a limit of 0 leaves the list full here.
        if (int32_t(list_.size()) >= limit) result = AppendResult::Full;
    }
    list_.push_back(std::move(frame));
    return result;
}

bool FrameInput::WriteRecordings(const Frame& frame) {
    bool ok = true;
    // The call stands left of && so that the second recording is written even when the first has
    // failed.
    for (Recording_& rec : records_) ok = WriteRecording(rec, frame) && ok;
    return ok;
}

bool FrameInput::WriteRecording(Recording_& rec, const Frame& frame) {
    if (!rec.on || !rec.writer) return true;
    // A switch waits for an I-frame, so the new file starts with a picture that decodes on its
    // own.
    if (rec.switchPending && frame.header.type == kFrameI) {
        if (rec.pendingKind == 1 || rec.pendingKind == 2) {
            std::unique_ptr<IFileWriter> next = writers_();
            // The new file is opened before the old one is closed. If it cannot be opened, the
            // recording goes on in the old file and the switch is given up.
            if (next && next->Open(rec.pendingPath)) {
                if (rec.writer->Close() != 0) rec.failed = true;
                rec.writer = std::move(next);
                rec.writer->SetKind(rec.pendingKind);
            }
        }
        rec.switchPending = false;
    }
    if (rec.writer->WriteFrame(frame.header, frame.payload.get())) return true;
    // Remembered until StopRecord, which reports it; later frames are still written.
    rec.failed = true;
    return false;
}

int32_t FrameInput::SetLimit(int32_t limit) {
    if (limit < 0) return kInvalidArg;
    limit_ = limit;
    return kOk;
}

int32_t FrameInput::Count() const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return int32_t(list_.size());
}

int32_t FrameInput::SetCallbackMessage(uintptr_t window, uint32_t message, uintptr_t user) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    cbWindow_ = window;
    cbMessage_ = message;
    cbUser_ = user;
    return kOk;
}

FramePtr FrameInput::TakeNextFrame() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    size_t toLook = list_.size();
    // The owner is told once per overflow, when the list has fallen below half the limit: at 24
    // frames for a limit of 50.
    if (overflow_ && int32_t(toLook) < (limit_ >> 1)) {
        if (cbWindow_) host_->Post(cbWindow_, cbMessage_, kMsgDrained, cbUser_);
        overflow_ = false;
    }
    for (; toLook > 0; --toLook) {
        FramePtr f = std::move(list_.front());
        list_.pop_front();
        if (f->header.scrambled()) {
            // The key is fetched only for payloads of 64 bytes or more; shorter ones go to
            // Descramble with a null key.
            const AesDecryptor* key = f->header.length > 63 && key_ ? key_() : nullptr;
            if (Descramble(key, &f->header, f->payload.get()) == DescrambleResult::NoKey) {
                if (!g_noKeyTraced.exchange(true)) host_->Trace("QDPlay: scrambled frames dropped: no key configured");
                continue;
            }
        }
        if (f->header.type == kFrameAudio) {
            std::lock_guard<std::mutex> soundLock(soundLock_);
            // Audio leaves the list even when it is not played, so it cannot hold up the video
            // behind it.
            if (sound_ && !soundHeld_) sound_->Play(*f);
            continue;
        }
        if (IsVideo(f->header.type)) return f;
    }
    return nullptr;
}

void FrameInput::Clear() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    list_.clear();
}

void FrameInput::ClearOverflow() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    overflow_ = false;
}

bool FrameInput::Overflow() const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return overflow_;
}

bool FrameInput::EndOfInput() const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return endOfInput_;
}

void FrameInput::ClearEndOfInput() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    endOfInput_ = false;
}

void FrameInput::SetEndOfInput(bool end) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    endOfInput_ = end;
}

void FrameInput::RearmEndOfStream() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    endPosted_ = false;
}

bool FrameInput::PostCallback(uintptr_t wParam) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    if (!cbWindow_) return false;
    host_->Post(cbWindow_, cbMessage_, wParam, cbUser_);
    return true;
}

bool FrameInput::PassOn(const Frame& frame) {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    const bool written = !(records_[0].on || records_[1].on) || WriteRecordings(frame);
    if (frame.header.type != kFrameAudio) return written;
    std::lock_guard<std::mutex> soundLock(soundLock_);
    if (sound_ && !soundHeld_) sound_->Play(frame);
    return written;
}

bool FrameInput::AnyRecording() const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return records_[0].on || records_[1].on;
}

bool FrameInput::PostEndOfStream() {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    // The message waits until the queued frames are taken and is sent once; a new frame or
    // RearmEndOfStream allows it again.
    if (!endOfInput_ || endPosted_ || !list_.empty() || !cbWindow_) return false;
    endPosted_ = true;
    host_->Post(cbWindow_, cbMessage_, kMsgEndOfStream, cbUser_);
    return true;
}

void FrameInput::SetSoundOutput(ISoundOutput* output) {
    // The lock waits for a Play in progress, so once this returns the former output is no longer
    // called from here.
    std::lock_guard<std::mutex> lock(soundLock_);
    sound_ = output;
}

bool FrameInput::SoundOpen() const {
    std::lock_guard<std::mutex> lock(soundLock_);
    return sound_ != nullptr;
}

namespace {
bool PathFits(const char* path) { return path && std::strlen(path) <= kMaxRecordPath; }
}  // namespace

int32_t FrameInput::StartRecord(const char* path, uint32_t kind, uint32_t index) {
    if (index > 1 || !PathFits(path)) return kInvalidArg;
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    Recording_& rec = records_[index];
    // A running recording is left as it is, and the new path and kind are ignored.
    if (rec.on) return kOk;
    if (kind != 1 && kind != 2) return kOutOfMemory;
    std::unique_ptr<IFileWriter> writer = writers_();
    if (!writer) return kOutOfMemory;
    if (!writer->Open(path)) return kFail;
    rec.writer = std::move(writer);
    rec.on = true;
    rec.failed = false;
    recordKind_ = uint16_t(kind);
    rec.writer->SetKind(recordKind_);
    // Frames already waiting go to the new recording only: the other one has them.
    for (const FramePtr& f : list_) WriteRecording(rec, *f);
    return kOk;
}

// Only notes the wish: WriteRecording opens the file at the next I-frame. A second switch is
// refused while one is pending.
int32_t FrameInput::SwitchRecord(const char* path, uint32_t kind, uint32_t index) {
    if (index > 1 || !PathFits(path)) return kInvalidArg;
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    Recording_& rec = records_[index];
    if (rec.switchPending || (kind != 1 && kind != 2)) return kFail;
    rec.pendingPath = path;
    rec.pendingKind = uint16_t(kind);
    rec.switchPending = true;
    recordKind_ = uint16_t(kind);
    return kOk;
}

// Fails if any frame was lost or a file did not close properly since the start. Stopping a
// recording that is not running returns kOk.
int32_t FrameInput::StopRecord(uint32_t index) {
    if (index > 1) return kInvalidArg;
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    Recording_& rec = records_[index];
    // Completed even after a lost frame: what was written stays readable.
    const bool closed = !rec.writer || rec.writer->Close() == 0;
    const bool failed = rec.failed || !closed;
    rec.writer.reset();
    rec.on = false;
    rec.switchPending = false;
    rec.failed = false;
    return failed ? kFail : kOk;
}

bool FrameInput::Recording(uint32_t index) const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return index <= 1 && records_[index].on;
}

int32_t FrameInput::SetRecordType(uint16_t kind) {
    if (kind != 1 && kind != 2) return 0;
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    recordKind_ = kind;
    return 1;
}

uint16_t FrameInput::RecordType() const {
    std::lock_guard<std::recursive_mutex> lock(listLock_);
    return recordKind_;
}

}  // namespace qdplay
