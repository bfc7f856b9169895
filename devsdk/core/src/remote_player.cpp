/*
 * Plays a recorded file that stays on the device, fetching it packet by packet through file_. The
 * play thread runs Loop, and each Cycle picks a position by state_, asks for the packet, waits for
 * the reply, then decodes it to a view or to the sound output. Control, Seek and SetChannel steer
 * this from outside by changing flags and state_; playLock_ keeps seeks and channel choice apart
 * from the choice of the next request, and audioLock_ covers the sound output. file_ must have
 * been opened before Open, and the thread must end before decoders and views are released.
 */
#include "sorvik/remote_player.h"

#include "hisi/hi_voice.h"
#include "sorvik/talk.h"
#include "sorvik/trace.h"

namespace sorvik {

namespace {

constexpr int kIdleMs = 10;
constexpr int kBackwardPauseMs = 80;
constexpr uint32_t kPcmBytes = 2048;

}  // namespace

RemoteFilePlayer::RemoteFilePlayer(RemoteLink* link, PlayDeps deps)
    : FilePlayerBase(std::move(deps), kNoCode), file_(link) {
    for (int i = 0; i < kPlayChannels; ++i) {
        slotChannel_[i] = -1;
        keySeen_[i] = false;
    }
}

// ClosePlayer ends the play thread first, so no cycle is still writing sound when audio_ goes.
RemoteFilePlayer::~RemoteFilePlayer() {
    Trace("\n>>>>Start---->CRemoteFilePlayer::~CRemoteFilePlayer()>>>\n");
    ClosePlayer();
    std::lock_guard<std::mutex> lock(audioLock_);
    audio_.reset();  // the owner stops the sound on the device while the connection lives
    Trace("\n>>>>End---->CRemoteFilePlayer::~CRemoteFilePlayer()>>>\n");
}

void RemoteFilePlayer::InitDecoder(int channel, int width, int height) {
    Trace("\n>>>CRemoteFilePlayer InitDecoder chnnl = %d width = %d height = %d>>>>>\n", channel, width, height);
    decoders_[channel].reset();
    // Cleared with the decoder, so that RedrawShown does not paint a picture of the previous file
    // into the new view.
    havePicture_[channel] = false;
    if (deps_.makeDecoder) decoders_[channel] = deps_.makeDecoder(width, height);
}

// Prepares decoders and views and starts the thread, but leaves state_ at kNoCode: the loop idles
// until a control chooses a direction. Returns false when no file is open or the frame buffer
// cannot be allocated.
bool RemoteFilePlayer::Open(void* const* windows, const uint32_t* channelMask, uint32_t windowCount) {
    StopPlay();
    if (!file_.fileOpened()) return false;
    if (!frame_) frame_.reset(new (std::nothrow) uint8_t[kMaxReadPayload]);  // with the first open
    if (!frame_) return false;
    const uint8_t* h = file_.header();
    int n = Popcount16(LoadU32(h + kHdrSlotMask));
    if (uint32_t(n) > windowCount) n = int(windowCount);
    for (int& c : slotChannel_) c = -1;
    const bool lines480 = h[kHdrVideoStandard] == 0;
    for (int i = 0; i < n; ++i) {
        switch (h[kHdrResolution + i]) {
        case 0:
            width_[i] = 704, height_[i] = lines480 ? 480 : 576;
            break;
        case 1:
            width_[i] = 352, height_[i] = lines480 ? 240 : 288;
            break;
        case 2:
            width_[i] = 704, height_[i] = lines480 ? 240 : 288;
            break;
        default:
            break;
        }
    }
    const uint32_t requested = channelMask ? *channelMask : 0;
    int count = 0;
    for (int i = 0; i < kPlayChannels; ++i) {
        if ((requested >> i) & 1) {
            slotChannel_[i] = i;
            ++count;
        }
    }
    // k counts windows handed out, not channels, so windows are filled without gaps: with channels
    // 0 and 2 requested, channel 0 gets windows[0] and channel 2 gets windows[1].
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (slotChannel_[i] < 0 || k >= count || uint32_t(k) >= windowCount || !windows || !windows[k]) continue;
        const int ch = slotChannel_[i];
        InitDecoder(ch, width_[i], height_[i]);
        if (views_[ch]) views_[ch]->Init(width_[i], height_[i], windows[k]);
        ++k;
    }
    // Video of a channel is skipped until its next key frame arrives, since the new decoder has
    // nothing to build other pictures on.
    for (auto& s : keySeen_) s = false;
    stepping_ = true;
    system_->Wake();
    stop_ = false;
    state_ = kNoCode;
    lastCode_ = -1;
    endIdle_ = false;
    file_.AllowRequest();
    // ADPCM decoding carries state from one block to the next; what the last file left would
    // distort the first sound of this one.
    if (voiceState_) HI_VOICE_DecReset(voiceState_.get(), HI_VOICE_ADPCM);
    // Started last, because the loop reads the flags and the state set above at once.
    if (deps_.thread) {
        Trace("****CreateThread(NULL, 0, RemoteFilePlayer, this, 0, 0);\n");
        StartThread(&RemoteFilePlayer::Loop, this);
    }
    return true;
}

// The thread is stopped before the file is emptied. Forgetting lastCode_ lets the first control
// after a new open through, even if it repeats the last one.
void RemoteFilePlayer::ClosePlayer() {
    StopPlay();
    file_.Reset();
    lastCode_ = -1;
    Trace("CRemoteFilePlayer::ClosePlayer()\n");
}

void RemoteFilePlayer::StopPlay() {
    // Has to come first: Cycle uses decoders_ and views_ without a lock.
    EndThread();
    for (int i = 0; i < kPlayChannels; ++i) {
        decoders_[i].reset();
        havePicture_[i] = false;
        if (views_[i]) views_[i]->Close();
    }
}

void RemoteFilePlayer::SetSpeed(int speed) {
    speed_ = speed;
    pacer_.ResyncAll();
}

// Wake comes last, so that a loop held by a pause or a step finds the new flags and state when it
// goes on.
void RemoteFilePlayer::NormalPlay() {
    pause_ = false;
    stepping_ = false;
    backward_ = false;
    pacer_.ResyncAll();
    state_ = kForward;
    file_.AllowRequest();
    system_->Wake();
}

// Repeating 2, 3, 7 or 8 does nothing. Repeating 1 or 4 moves to the next speed step, and
// repeating 5 or 6 steps once more.
void RemoteFilePlayer::Control(int code) {
    if ((code == 2 || code == 3 || code == 7 || code == 8) && code == lastCode_) return;
    switch (code) {
    case 1: {
        // Command 1 also clears the file's position flag, so Cycle waits for a fresh report before
        // it looks for the previous key frame.
        file_.SendCommand(1, 0);
        const int next = NextSpeedStep(speed_);
        SetSpeed(next);
        PlayBackward();
        Label(true, next);
        break;
    }
    case 2:
        Label(false, 0);
        file_.SendCommand(1, 0);
        SetSpeed(1);
        PlayBackward();
        break;
    case 3:
        Label(false, 0);
        file_.SendCommand(1, 0);
        SetSpeed(1);
        // Set before NormalPlay wakes the loop, so that its next cycle does not still jump between
        // key frames.
        keyMode_ = false;
        NormalPlay();
        file_.SendCommand(8, 0);
        break;
    case 4: {
        const int next = NextSpeedStep(speed_);
        SetSpeed(next);
        file_.SendCommand(1, 0);
        // In this mode Cycle goes from key frame to key frame instead of taking packets in
        // sequence.
        keyMode_ = true;
        NormalPlay();
        Label(true, next);
        break;
    }
    case 5:
        // The command and the speed change are needed on the first step alone; further steps just
        // move on.
        if (lastCode_ != 5) {
            Label(false, 0);
            file_.SendCommand(1, 0);
            SetSpeed(1);
        }
        StepBackward();
        break;
    case 6:
        if (lastCode_ != 6) {
            Label(false, 0);
            file_.SendCommand(8, 0);
        }
        StepForward();
        break;
    case 7:
        Label(false, 0);
        // Nothing is stopped here: the loop holds itself in HoldWhilePaused after the picture it
        // is working on.
        pause_ = true;
        break;
    case 8:
        Label(false, 0);
        system_->Wake();
        file_.SendCommand(2, 0);
        pacer_.ResyncAll();
        // Lasts for one cycle, which asks for the first key frame and goes over to kForward.
        state_ = kToStart;
        break;
    default:
        Label(false, 0);
        // Leaves without storing the code, so an unknown one does not disturb the repeat check.
        return;
    }
    lastCode_ = code;
}

// seconds counts from the file's begin time: with a begin of 1000, a seek to 60 looks for time
// 1060.
void RemoteFilePlayer::Seek(uint32_t seconds) {
    file_.SendCommand(1, 0);
    {
        std::lock_guard<std::mutex> lock(playLock_);
        for (auto& s : keySeen_) s = false;
        // Must precede SeekToTime, which moves the position but sends nothing while an earlier
        // request is still out.
        file_.AllowRequest();
        file_.SeekToTime(LoadU32(file_.header() + kHdrTimeBegin) + seconds);
        pacer_.ResyncAll();
    }
    // A paused player shows the new position by one picture.
    if (pause_ || stepping_) system_->Wake();
    // The command 1 sent above replaced the running mode, so the one belonging to the last control
    // is sent again.
    if (lastCode_ == 3 || lastCode_ == 6) file_.SendCommand(8, 0);
    else if (lastCode_ == 4) file_.SendCommand(1, 0);
}

void RemoteFilePlayer::SetChannel(uint32_t mask) {
    std::lock_guard<std::mutex> lock(playLock_);
    const uint32_t fileMask = LoadU32(file_.header() + kHdrChannelMask);
    // Channels the file lacks are dropped: asking for 0x0005 of a file with 0x0003 leaves 0x0001.
    // A result of 0 makes Cycle idle.
    mask_ = uint16_t(mask & fileMask);
    for (int i = 0; i < kPlayChannels; ++i)
        if ((mask >> i) & 1 && !((fileMask >> i) & 1)) keySeen_[i] = false;
    file_.SetChannelMask(mask_);
    pacer_.ResyncAll();
}

void RemoteFilePlayer::StartAudio(uint32_t channel) {
    if (int(channel) == audioChannel_) return;
    OpenAudioOutput();
    audioChannel_ = int(channel);
    file_.SendCommand(28, channel + 1);
}

// The exchange hands the selected channel to one caller, so two stops at the same time send the
// command once.
void RemoteFilePlayer::StopAudio() {
    {
        std::lock_guard<std::mutex> lock(audioLock_);
        audio_.reset();
    }
    const int selected = audioChannel_.exchange(-1);
    if (selected >= 0) file_.SendCommand(28, uint32_t(selected) + 1);
}

void RemoteFilePlayer::SetImageInfo(uint32_t channel, const int values[5]) {
    if (channel < kPlayChannels && views_[channel]) views_[channel]->SetImageInfo(values);
}

void RemoteFilePlayer::RedrawShown() {
    for (uint32_t i = 0; i < kPlayChannels; ++i)
        if (Shown(i) && views_[i] && havePicture_[i]) {
            const PictureCopy& c = pictures_[i];
            // Refers to the planes kept in pictures_ without copying them.
            const DecodedPicture picture{c.y(), c.u(), c.v(), c.width(), c.height(), c.yStride(), c.uvStride()};
            views_[i]->Redraw(&picture);
        }
}

// Polls until the flag is set. Returns false on stop, a lost link or after the reply wait.
bool RemoteFilePlayer::WaitFor(bool (RemotePSFile::*flag)() const) {
    const uint32_t start = system_->NowMs();
    // A negative wait becomes 0; cast directly, it would turn into weeks.
    const uint32_t limit = uint32_t(file_.replyWaitMs() > 0 ? file_.replyWaitMs() : 0);
    while (!(file_.*flag)()) {
        // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 makes 32
        // ms.
        if (stop_ || !file_.linkOnline() || system_->NowMs() - start >= limit) return false;
        system_->SleepMs(1);
    }
    return !stop_;
}

void RemoteFilePlayer::Loop() {
    while (!stop_) Cycle();
}

// Handles at most one packet. Each early return leads back to Loop, which looks at stop_ and
// starts again with the current state.
void RemoteFilePlayer::Cycle() {
    if (mask_ == 0) {
        system_->SleepMs(kIdleMs);
        return;
    }
    const int state = state_;
    // Two states can leave the end: kToStart is let through at once, and kBackward goes on after
    // the idle step.
    if (file_.IsAtEnd() && state != kToStart) {
        IdleAtEnd();
        if (state != kBackward) return;
    }
    if (state == kNoCode) {
        system_->SleepMs(kIdleMs);
        return;
    }
    // The device's position report is awaited outside the play lock, so that seeks and channel
    // choice never queue behind a device that does not answer; no report: nothing is asked.
    const bool keyForward = state == kForward && keyMode_;
    // Both directions search the index from the current position, so the device must have said
    // first where it stands.
    if ((keyForward || (state == kBackward && !file_.IsAtStart())) && !WaitFor(&RemotePSFile::positionReceived)) {
        if (!stop_) system_->SleepMs(kIdleMs);
        return;
    }
    bool requested = true;
    {
        std::lock_guard<std::mutex> lock(playLock_);
        // A control or a seek that came while the report was awaited: the next cycle starts over.
        if (state_ != state || (state == kForward && keyMode_ != keyForward)) return;
        if (state == kBackward) {
            if (file_.IsAtStart() || !file_.positionReceived()) {
                requested = false;
            } else {
                // In mode 0 the getters describe the chosen index item, and position reports no
                // longer move the position.
                file_.SetPacketMode(0);
                requested = file_.PrevKeyFrame();
            }
        } else if (keyForward && !file_.positionReceived()) {
            requested = false;
        } else if (keyForward) {
            file_.SetPacketMode(0);
            requested = file_.NextKeyFrame();
            // Back to 1, so that the getters describe the packet that arrives and later reports
            // count again.
            file_.SetPacketMode(1);
        } else if (state == kToStart) {
            file_.SetPacketMode(0);
            requested = file_.FirstKeyFrame();
            pacer_.Resync(previousChannel_);
            state_ = kForward;
        } else {
            // A request still unanswered counts as made. Otherwise one is tried, and
            // requestAllowed turning false shows that it went out; at the end or offline it does
            // not.
            requested = !file_.requestAllowed() || (file_.RequestCurrent(), !file_.requestAllowed());
            file_.SetPacketMode(1);
        }
    }
    if (!requested) {  // nothing asked for: look again later
        system_->SleepMs(kIdleMs);
        return;
    }
    endIdle_ = false;
    if (!WaitFor(&RemotePSFile::requestAllowed)) {
        if (!stop_) system_->SleepMs(kIdleMs);
        return;
    }
    if (file_.TakePacketAfterSeek()) pacer_.Resync(previousChannel_);

    const uint32_t channel = file_.GetChannel(), kind = file_.GetFrameKind(), type = file_.GetFrameType();
    const uint32_t length = file_.GetPayloadLength();
    // A dropped packet shows up as length 0. The channel check protects the array accesses below.
    if (length == 0 || length > kMaxReadPayload || channel >= kPlayChannels) return;
    previousChannel_ = channel;
    if (type == kPacketVideo && kind == 0 && !keySeen_[channel]) {
        keySeen_[channel] = true;
        pacer_.Resync(channel);
    }
    if (type == kPacketAudio) {
        // Sound is played in plain forward play alone; steps and backward play pass over it.
        if (audioChannel_ < 0 || stepping_ || backward_ || state_ == kBackward || !voiceState_) return;
        int16_t pcm[kPcmBytes / 2];
        uint32_t samples;
        {
            std::lock_guard<std::mutex> lock(playLock_);
            const uint32_t n = file_.CopyPayload(frame_.get(), kMaxReadPayload);
            samples = DecodeVoice(voiceState_.get(), frame_.get(), n, pcm, kPcmBytes / 2);
        }
        // Outside the play lock, so that a seek does not queue behind the sound output.
        WriteVoice(audioLock_, audio_, pcm, samples, *system_, stop_);
        return;
    }
    // Pictures before the channel's first key frame are dropped, as the decoder could not build
    // them.
    if (type != kPacketVideo || !keySeen_[channel] || stop_) return;
    uint32_t n;
    uint32_t ltime;
    {
        // The lock keeps a seek from sending a new request between reading the payload and its
        // time.
        std::lock_guard<std::mutex> lock(playLock_);
        n = file_.CopyPayload(frame_.get(), kMaxReadPayload);
        ltime = file_.GetCurLtime();
    }
    Trace("\n>>>>>>>>>>player->m_hDecoder[%d] = %d player->m_Render[%d] = %d\n", int(channel),
          decoders_[channel] ? 1 : 0, int(channel), views_[channel] ? 1 : 0);
    DecodedPicture picture;
    if (decoders_[channel] && n && decoders_[channel]->Decode(frame_.get(), n, &picture)) {
        Trace("\n>>>>>>>>>>>RemoteFilePlayer player->m_NeedRenderChn = %d\n", int(mask_));
        // Kept for channels that are not shown as well, so that RedrawShown has a picture as soon
        // as one becomes visible.
        havePicture_[channel] = pictures_[channel].Take(picture.y, picture.yStride, picture.u, picture.v,
                                                        picture.uvStride, picture.width, picture.height);
        if (Shown(channel) && views_[channel]) {
            views_[channel]->SetChannelName(ChannelName(file_.header(), channel));
            views_[channel]->Render(picture, ltime);
        }
    }
    // Comes after rendering, so that a single step shows its picture before the loop holds.
    HoldWhilePaused();
    // Backward play jumps between key frames, so a fixed pause replaces pacing by time stamps.
    // state_ is read anew, as a control may have changed it during the hold.
    if (state_ == kBackward) system_->SleepMs(kBackwardPauseMs);
    if (!stepping_ && !backward_ && state_ != kBackward)
        pacer_.Pace(channel, file_.GetTimeStamp(), speed_, *system_, stop_);
}

}  // namespace sorvik
