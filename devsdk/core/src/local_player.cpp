/*
 * Plays a recorded file on a thread that runs Cycle over and over: pick a packet, then decode and
 * show it or pass it to HandleAudio, then wait. Control turns numeric codes into speed, direction
 * and pause flags, which Cycle reads on its next pass. Open must come first, and the thread stays
 * idle until Control has accepted a code. playLock_ keeps a seek from moving the reader while a
 * packet is being chosen, the reader's own lock covers header and key frame state, and audioLock_
 * covers the audio output.
 */
#include "sorvik/local_player.h"

#include "hisi/hi_voice.h"
#include "sorvik/talk.h"
#include "sorvik/trace.h"

namespace sorvik {

namespace {

constexpr int kIdleMs = 10;  // nothing to play yet: the thread looks again after this
constexpr int kDecodeWidth = 720;
constexpr int kDecodeHeight = 576;
constexpr uint32_t kPcmBytes = 2048;

}  // namespace

LocalFilePlayer::LocalFilePlayer(vistrel::IFileSystem& fs, PlayDeps deps)
    : FilePlayerBase(std::move(deps), kForward), reader_(fs) {
    for (auto& e : enabled_) e = true;
}

LocalFilePlayer::~LocalFilePlayer() {
    Trace("\n>>>>Start---->CLocalFilePlayer::~CLocalFilePlayer()>>>\n");
    Close();
    Trace("\n>>>>Start---->CLocalFilePlayer::~CLocalFilePlayer()>>>\n");
}

// Closing first ends the previous thread before the reader, the views and the flags are set up
// again. channelMask is optional and receives the mask the reader reports.
bool LocalFilePlayer::Open(const char* path, void* const* windows, uint32_t windowCount, uint32_t* channelMask) {
    Close();
    uint32_t mask = 0;
    if (!reader_.Open(path, &mask)) return false;
    if (channelMask) *channelMask = mask;
    const uint8_t* h = reader_.GetFileHeader();
    int n = Popcount16(LoadU32(h + kHdrSlotMask));
    // The count is cut to the windows supplied, since windows is indexed by i below. A slot mask
    // of 0x000F with a windowCount of 2 sets up two views.
    if (uint32_t(n) > windowCount) n = int(windowCount);
    for (int i = 0; i < n; ++i) {
        switch (h[kHdrResolution + i]) {
        case 0:
            width_[i] = 720, height_[i] = 576;
            break;
        case 1:  // CIF: 288 lines whatever the video standard byte says
            width_[i] = 352, height_[i] = 288;
            break;
        case 2:
            width_[i] = 720, height_[i] = 288;
            break;
        default:
            break;
        }
        if (views_[i]) views_[i]->Init(width_[i], height_[i], windows ? windows[i] : nullptr);
        enabled_[i] = true;
    }
    stepping_ = true;
    system_->Wake();
    stop_ = false;
    lastCode_ = -1;
    state_ = kForward;
    endIdle_ = false;
    fresh_ = true;
    // ADPCM decoding carries state from one packet to the next, so what remains from the previous
    // file has to be cleared.
    if (voiceState_) HI_VOICE_DecReset(voiceState_.get(), HI_VOICE_ADPCM);
    // The thread may run before mask_ is set below. lastCode_ is already -1 at this point, so
    // Cycle just sleeps and reads no packet.
    StartThread(&LocalFilePlayer::Loop, this);
    mask_ = uint16_t(mask);
    StopAudio();
    if (mask_ == 0) Close();
    return true;
}

void LocalFilePlayer::Close() {
    // The thread has to end first, because Cycle uses the views, the reader and the audio output
    // that are closed next.
    EndThread();
    for (auto& v : views_)
        if (v) v->Close();
    reader_.CloseFile();
    StopAudio();
}

void LocalFilePlayer::SetSpeed(double speed) {
    speed_ = speed;
    // The pacer's timing belongs to the old speed, so each change starts it afresh.
    pacer_.ResyncAll();
}

void LocalFilePlayer::PlayForward() {
    pause_ = false;
    stepping_ = false;
    backward_ = false;
    pacer_.ResyncAll();
    state_ = kForward;
    // The wake comes last, so a thread held by pause or stepping finds the new flags already in
    // place.
    system_->Wake();
}

bool LocalFilePlayer::Control(int code) {
    // Repeating one of these codes does nothing and still reports success. The others act again
    // each time: code 1 moves on to another speed step, and codes 5 and 6 step once more.
    if ((code == 2 || code == 3 || code == 7 || code == 8) && code == lastCode_) return true;
    switch (code) {
    case 1: {
        const int next = NextSpeedStep(int(speed_));
        SetSpeed(next);
        PlayBackward();
        backInterval_ = 40;
        Label(true, next);
        break;
    }
    case 2:
        Label(false, 0);
        SetSpeed(1);
        PlayBackward();
        backInterval_ = 150;
        break;
    case 3:
        Label(false, 0);
        SetSpeed(1);
        keyMode_ = false;
        PlayForward();
        break;
    case 5:
        // The speed is reset on the first backward step of a run, not on the steps that follow it.
        if (lastCode_ != 5) {
            Label(false, 0);
            SetSpeed(1);
        }
        StepBackward();
        break;
    case 6:
        Label(false, 0);
        StepForward();
        break;
    case 7:
        Label(false, 0);
        pause_ = true;
        break;
    case 8:
        Label(false, 0);
        system_->Wake();
        state_ = kToStart;
        pause_ = true;
        break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: {
        static const double kSpeeds[] = {0.5, 0.25, 0.125, 0.0625, 2, 4, 8, 16};
        // Codes 11 to 14 slow down and 15 to 18 speed up: 11 gives 0.5, 14 gives 0.0625, 15 gives
        // 2 and 18 gives 16.
        SetSpeed(kSpeeds[code - 11]);
        keyMode_ = true;
        PlayForward();
        break;
    }
    default:
        Label(false, 0);
        // An unknown code clears the label but leaves lastCode_ as it was, so it cannot start an
        // idle player.
        return false;
    }
    lastCode_ = code;
    return true;
}

void LocalFilePlayer::SetChannel(uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(reader_.Lock());
    const uint32_t fileMask = reader_.IsOpen() ? LoadU32(reader_.GetFileHeader() + kHdrChannelMask) : 0;
    // mask_ keeps just the channels the file has, while enabled_ follows the request. Asking for
    // 0x7 from a file with 0x5 leaves mask_ at 0x5; a result of 0 makes Cycle idle.
    mask_ = uint16_t(mask & fileMask);
    for (uint32_t i = 0; i < kPlayChannels; ++i) {
        if ((mask >> i) & 1 && !((fileMask >> i) & 1)) reader_.ClearKeyFrameSeen(i);
        enabled_[i] = (mask >> i) & 1;
    }
}

bool LocalFilePlayer::hasAudio() const {
    std::lock_guard<std::mutex> lock(audioLock_);
    return audio_ != nullptr;
}

uint32_t LocalFilePlayer::audioBytes() const {
    std::lock_guard<std::mutex> lock(audioLock_);
    return audio_ ? audio_->stored() : 0;
}

void LocalFilePlayer::StartAudio(uint32_t channel) {
    if (int(channel) == audioChannel_) return;
    // The output is opened before audioChannel_ is set, because HandleAudio drops packets while
    // that is negative.
    OpenAudioOutput();
    audioChannel_ = int(channel);
}

void LocalFilePlayer::StopAudio() {
    std::lock_guard<std::mutex> lock(audioLock_);
    audio_.reset();
    audioChannel_ = -1;
}

void LocalFilePlayer::Seek(uint32_t time) {
    {
        // Cycle picks its packet under the same lock, so the reader cannot move halfway through
        // that choice.
        std::lock_guard<std::mutex> lock(playLock_);
        reader_.SeekToTime(time);
        // The packet read by the open belongs to the old position and must not be played after the
        // jump.
        fresh_ = false;
        system_->SleepMs(10);
        pacer_.ResyncAll();
        // If the jump lands at the end of the file, this makes Cycle position the reader again
        // instead of idling there at once.
        seekPending_ = true;
    }
    // A paused player shows the new position by one frame.
    if (pause_ || stepping_) system_->Wake();
}

bool LocalFilePlayer::IsAtEnd() {
    std::lock_guard<std::recursive_mutex> lock(reader_.Lock());
    return reader_.IsAtEnd();
}

uint32_t LocalFilePlayer::CurrentTime() {
    std::lock_guard<std::recursive_mutex> lock(reader_.Lock());
    const uint32_t t = reader_.GetCurLtime();
    Trace("\n>>>>CLocalFilePlayer GetCurPlayTime yyyyy = %d>>>>>\n", int(t));
    return t;
}

bool LocalFilePlayer::Duration(uint32_t* begin, uint32_t* end) {
    std::lock_guard<std::recursive_mutex> lock(reader_.Lock());
    // Without an open file there is no header to read the times from, and neither output is
    // written.
    if (!reader_.IsOpen()) return false;
    if (begin) *begin = LoadU32(reader_.GetFileHeader() + kHdrTimeBegin);
    if (end) *end = LoadU32(reader_.GetFileHeader() + kHdrTimeEnd);
    return true;
}

void LocalFilePlayer::RedrawAll() {
    for (int i = 0; i < kPlayChannels; ++i)
        if (enabled_[i] && views_[i]) views_[i]->Redraw(nullptr);
}

void LocalFilePlayer::Loop() {
    while (!stop_) Cycle();
}

void LocalFilePlayer::Cycle() {
    if (mask_ == 0 || lastCode_ == -1) {
        system_->SleepMs(kIdleMs);
        return;
    }
    const int state = state_;
    if (IsAtEnd() && state != kToStart) {
        if (seekPending_) {
            std::lock_guard<std::mutex> lock(playLock_);
            reader_.SeekToIndex(reader_.Position());
            seekPending_ = false;
        } else {
            IdleAtEnd();
            // Backward play goes on from the end, as there are earlier key frames to show; other
            // states wait for the next pass.
            if (state != kBackward) return;
        }
    }

    uint32_t type, channel, kind, stamp, ltime;
    {
        std::lock_guard<std::mutex> lock(playLock_);
        bool got = false;
        // The flag is taken and cleared in one step, so the opening packet is used at most once,
        // even when another branch is chosen.
        const bool fresh = fresh_.exchange(false);
        if (state == kBackward) {
            if (reader_.IsAtStart()) {
                system_->SleepMs(10);
                return;
            }
            // Key frames of channels that are not shown are skipped. The loop also stops at the
            // start of the file, possibly on such a channel, which is why Shown is tested again
            // before drawing.
            do got = reader_.PrevKeyFrame() != 0;
            while (got && !reader_.IsAtStart() && !Shown(reader_.GetChannel()));
        } else if (state == kToStart) {
            got = reader_.FirstKeyFrame() != 0;
            while (got && !Shown(reader_.GetChannel()))
                if (!reader_.NextKeyFrame()) break;
            state_ = kForward;
        } else if (fresh && Shown(reader_.GetChannel())) {
            got = true;  // the first packet, read by the open
        } else if (keyMode_) {
            do got = reader_.NextKeyFrame() != 0;
            while (got && !reader_.IsAtEnd() && !Shown(reader_.GetChannel()));
        } else {
            do got = reader_.ReadNext() != 0;
            // An audio packet ends the search whatever its channel, because HandleAudio makes its
            // own channel choice.
            while (got && !reader_.IsAtEnd() && reader_.GetFrameType() != kPacketAudio &&
                   !Shown(reader_.GetChannel()));
        }
        if (!got) return;
        endIdle_ = false;
        seekPending_ = false;
        // These are copied under playLock_ so that they all describe the same packet.
        type = reader_.GetFrameType();
        channel = reader_.GetChannel();
        kind = reader_.GetFrameKind();
        stamp = reader_.GetTimeStamp();
        ltime = reader_.GetCurLtime();
    }

    bool seen;
    {
        std::lock_guard<std::recursive_mutex> lock(reader_.Lock());
        // The first key frame of a channel opens it for decoding and restarts its pacing. Video
        // packets before it are dropped below, since they depend on a picture the decoder never
        // had.
        if (type == kPacketVideo && kind == 0 && !reader_.KeyFrameSeen(channel)) {
            reader_.SetKeyFrameSeen(channel);
            pacer_.Resync(channel);
        }
        seen = reader_.KeyFrameSeen(channel);
    }
    if (type == kPacketAudio) {
        HandleAudio();
        return;
    }
    if (type != kPacketVideo || channel >= kPlayChannels || !seen) return;
    if (Shown(channel) && views_[channel]) {
        std::lock_guard<std::recursive_mutex> lock(reader_.Lock());
        views_[channel]->SetChannelName(ChannelName(reader_.GetFileHeader(), channel));
        views_[channel]->DecodeAndShow(reader_.GetPayload(), reader_.GetPayloadLength(), kDecodeWidth, kDecodeHeight,
                                       ltime, enabled_[channel]);
    }
    // Holding comes after the drawing, so a paused player still shows the frame it has reached.
    HoldWhilePaused();
    // state_ is read again here because it may have changed during the hold. Backward play skips
    // the pacer and sleeps a fixed time: an interval of 40 gives 38 ms, and 150 gives 148 ms.
    if (!stepping_ && !backward_ && state_ != kBackward) pacer_.Pace(channel, stamp, speed_, *system_, stop_);
    if (state_ == kBackward) system_->SleepMs(backInterval_ - 2);
}

void LocalFilePlayer::HandleAudio() {
    // One copy serves the whole call. Read again after StopAudio, the field could be -1 and turn
    // into a huge channel number in the cast.
    const int selected = audioChannel_;
    if (selected < 0) return;
    int16_t pcm[kPcmBytes / 2];
    uint32_t samples = 0;
    {
        std::lock_guard<std::mutex> lock(playLock_);
        if (reader_.GetChannel() != reader_.GetAudioChannel(uint32_t(selected))) return;
        if (stepping_ || backward_ || state_ == kBackward || !voiceState_) return;
        samples = DecodeVoice(voiceState_.get(), reader_.GetPayload(), reader_.GetPayloadLength(), pcm,
                              kPcmBytes / 2);
    }
    // The samples are written after playLock_ is released, so waiting for the audio output does
    // not hold up a seek.
    WriteVoice(audioLock_, audio_, pcm, samples, *system_, stop_);
}

}  // namespace sorvik
