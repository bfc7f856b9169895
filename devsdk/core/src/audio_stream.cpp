/*
 * Plays a device's live audio. OpenAudioStream connects a StreamSocket that is handed fifo_, and
 * DecodeTask takes frames from that FIFO on its own thread; HandleFrame offers each matching frame
 * to the current recording, decodes it and writes the PCM to the player. SetLink has to come
 * before the open, which sends its values. playerLock_ guards the player and recordLock_ the
 * recording flag; they are taken one after the other, never nested.
 */
#include "sorvik/audio_stream.h"

#include <chrono>
#include <cstring>
#include <new>

#include "hisi/hi_voice.h"
#include "sorvik/device_stream.h"
#include "sorvik/ps_format.h"
#include "sorvik/talk.h"
#include "sorvik/tcp_socket.h"
#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {

AudioStream::AudioStream(Deps deps)
    : deps_(std::move(deps)), decoderState_(new (std::nothrow) uint8_t[HI_VOICE_STATE_SIZE]) {
    if (decoderState_) HI_VOICE_DecReset(decoderState_.get(), HI_VOICE_ADPCM);
}

AudioStream::~AudioStream() {
    Trace("\n>>>>Start---->CAudioStream::~CAudioStream()>>>\n");
    CloseAudioStream();
    Trace("\n>>>>End---->CAudioStream::~CAudioStream()>>>\n");
}

void AudioStream::SetLink(uint32_t idCode, uint32_t linkWord) {
    idCode_ = idCode;
    linkWord_ = linkWord;
}

// Returns 1 when the stream runs, else 0 with no socket kept. A thread that ended by itself is
// still joinable, so CloseAudioStream must come before another open.
int AudioStream::OpenAudioStream(const std::string& address, uint16_t port) {
    if (address.empty() || !decoderState_ || thread_.joinable()) return 0;
    uint32_t ipv4 = 0;
    if (!ParseIpv4(address.substr(0, 16).c_str(), &ipv4)) {
        Trace("Get domain ip failed!\n");
        return 0;
    }
    if (!socket_) socket_.reset(new (std::nothrow) StreamSocket(deps_.timings));
    if (!socket_) return 0;
    if (!OpenStream(*socket_, ipv4, port, &fifo_, nullptr, idCode_, linkWord_, kAudioStream)) {
        socket_.reset();
        return 0;
    }
    // Cleared before the thread starts, because a close leaves it true and DecodeTask would end at
    // once.
    stop_ = false;
    try {
        thread_ = std::thread(&AudioStream::DecodeTask, this);
    } catch (const std::system_error&) {
        socket_->Close();
        socket_.reset();
        return 0;
    }
    return 1;
}

int AudioStream::AudioControl(uint8_t channel) {
    return socket_ ? SendStreamControl(*socket_, idCode_, kAudioControl, channel) : 0;
}

// Channels count from 1 here; 0 keeps the channel chosen before. An existing player is reused, and
// it is dropped again when the device cannot be told the channel.
int AudioStream::PlayRealAudio(uint8_t audioChannel) {
    std::lock_guard<std::mutex> guard(playerLock_);
    if (!player_ && deps_.makeOut) {
        std::unique_ptr<IWaveOut> device = deps_.makeOut();
        if (device) player_ = PcmPlayer::Create(std::move(device), 1, 8000, 16);
    }
    if (player_) {
        if (audioChannel != 0) audioChannel_ = audioChannel;
        if (AudioControl(audioChannel_) == 1) return 1;
    }
    player_.reset();
    return 0;
}

void AudioStream::StopRealAudio() {
    {
        std::lock_guard<std::mutex> guard(playerLock_);
        player_.reset();
    }
    // A recording feeds on the same stream, so the device is told to stop sending only if the last
    // frame was not recorded. audioChannel_ is kept, which lets HandleFrame go on passing frames
    // to a recording without a player.
    std::lock_guard<std::mutex> guard(recordLock_);
    if (!recording_) AudioControl(0);
}

void AudioStream::SetVolume(uint32_t volume) {
    std::lock_guard<std::mutex> guard(playerLock_);
    if (player_) player_->SetVolume(volume);
}

// The thread is joined before the player and socket go, since it may still be using them. Joining
// can take one idle pause. A second call finds nothing left to close.
void AudioStream::CloseAudioStream() {
    AudioControl(0);
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard<std::mutex> guard(playerLock_);
        player_.reset();
    }
    if (socket_) socket_->Close();
    socket_.reset();
}

bool AudioStream::playing() const {
    std::lock_guard<std::mutex> guard(playerLock_);
    return player_ != nullptr;
}

uint32_t AudioStream::queuedPcm() const {
    std::lock_guard<std::mutex> guard(playerLock_);
    return player_ ? player_->stored() : 0;
}

void AudioStream::HandleFrame(uint8_t* frame, uint32_t length) {
    if (length < kPesPacketHeaderSize || length > kStreamFifoCapacity) return;
    const uint32_t channel = vistrel::LoadU32(frame);
    // Read once, so the comparison and the byte stored below agree even if PlayRealAudio changes
    // the channel meanwhile.
    const uint8_t chosen = audioChannel_;
    // The frame counts channels from 0 and the choice from 1: frame channel 2 matches choice 3.
    if (frame[7] != kPacketAudio || chosen == 0 || channel + 1 != chosen) return;
    frame[8] = chosen;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        recording_ = current_recording::Push(frame, length);
    }
    // The payload as far as the header announces it and the frame holds it.
    uint32_t payload = vistrel::LoadU32(frame + 20);
    // If the header announces 400 bytes but 160 follow it, 160 are decoded. The length check at
    // the top keeps this subtraction from wrapping.
    if (payload > length - kPesPacketHeaderSize) payload = length - kPesPacketHeaderSize;
    int16_t pcm[kPcmBufferSize / 2];
    const uint32_t samples =
        DecodeVoice(decoderState_.get(), frame + kPesPacketHeaderSize, payload, pcm, kPcmBufferSize / 2);
    if (samples == 0) return;
    std::lock_guard<std::mutex> guard(playerLock_);
    if (player_) player_->Write(pcm, samples * 2);  // a full ring drops this PCM
}

void AudioStream::DecodeTask() {
    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[kStreamFifoCapacity]);
    // Each new thread starts from a fresh decoder state, so nothing of an earlier stream affects
    // its first frame.
    if (!frame || HI_VOICE_DecReset(decoderState_.get(), HI_VOICE_ADPCM) != HI_VOICE_OK) return;
    while (!stop_) {
        const uint32_t length = fifo_.Get(frame.get(), kStreamFifoCapacity);
        if (length == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(deps_.idlePauseMs));
            continue;
        }
        HandleFrame(frame.get(), length);
    }
}

}  // namespace sorvik
