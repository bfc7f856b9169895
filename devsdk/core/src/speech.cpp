/*
 * Runs a two-way voice talk with a device over one TCP connection. Three threads share the work:
 * Receive decodes incoming packets into fifo_, Playback moves blocks from fifo_ to the player, and
 * Capture encodes recorded sound and sends it. Start brings the parts up in order and calls Stop
 * when a later step fails. The stop flags end the threads, while ended_ notes that the connection
 * is gone and makes Capture quit.
 */
#include "sorvik/speech.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "hisi/hi_voice.h"
#include "sorvik/talk.h"

namespace sorvik {

namespace {
constexpr int kChannels = 1, kRate = 8000, kBits = 16;
// This comes to 4000 bytes. The player starts at two of its 2000 byte blocks, so one write of this
// size into its empty ring starts the sound.
constexpr uint32_t kPlaybackBlock = kChannels * kRate * kBits / 32;  // a quarter of a second
constexpr uint32_t kReceiveBuffer = 51200;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
std::mutex gDevicesLock;
// Callers hold gDevicesLock while they use the reference.
SpeechIo& Devices() {
    static SpeechIo io;
    return io;
}
}  // namespace

void SetSpeechDevices(const SpeechIo& io) {
    std::lock_guard<std::mutex> g(gDevicesLock);
    Devices() = io;
}

SpeechIo SpeechDevices() {
    std::lock_guard<std::mutex> g(gDevicesLock);
    return Devices();
}

DvrSpeech::DvrSpeech(SpeechIo io, uint32_t fifoCapacity) : io_(std::move(io)), fifo_(fifoCapacity) {}

DvrSpeech::~DvrSpeech() { Stop(); }

bool DvrSpeech::Connect(const char* address, uint16_t port) {
    uint32_t ip = 0;
    if (!address || !ParseIpv4(address, &ip)) return false;
    int error = 0;
    socket_ = TcpSocket::Create(&error);
    if (!socket_) return false;
    socket_->SetReceiveBuffer(32 * 1024);
    // A failed connect can also make the socket writable, so the pending error decides.
    if (socket_->StartConnect(ip, port) == 0 && socket_->WaitWritable(io_.connectWaitMs) == TcpSocket::Wait::Ready &&
        socket_->PendingError() == 0)
        return true;
    socket_.reset();
    return false;
}

int DvrSpeech::Start(const char* address, uint16_t port, const void* request, uint32_t requestLength) {
    if (!ok() || running()) return 1;
    if (!Connect(address, port)) return 1;
    // Stop leaves the stop flags true, so each is cleared before its thread starts. The socket,
    // player or recorder a thread works on also has to exist by then.
    stopReceive_ = false;
    ended_ = false;
    receive_ = std::thread(&DvrSpeech::Receive, this);
    player_ = io_.makeOut ? PcmPlayer::Create(io_.makeOut(), kChannels, kRate, kBits) : nullptr;
    if (!player_) {
        Stop();
        return 1;
    }
    if (request && requestLength && !socket_->SendAll(request, requestLength, io_.sendWaitMs, 1)) {
        Stop();  // the device never heard of the talk
        return 1;
    }
    stopPlayback_ = false;
    playback_ = std::thread(&DvrSpeech::Playback, this);
    capture_ = io_.makeIn ? WaveInCapture::Open(io_.makeIn(), kChannels, kRate, kBits) : nullptr;
    if (!capture_) {
        Stop();
        return 1;
    }
    stopCapture_ = false;
    capture_thread_ = std::thread(&DvrSpeech::Capture, this);
    return 0;
}

// Each thread is joined before the object it uses is destroyed: the player after Playback, the
// recorder after Capture, the socket after both its users. The flags come first so that the
// waiting loops end. A repeated call finds nothing left to join.
void DvrSpeech::Stop() {
    stopPlayback_ = true;
    stopCapture_ = true;
    stopReceive_ = true;
    if (socket_) socket_->Shutdown();  // a send waiting for a hung device returns now
    if (playback_.joinable()) playback_.join();
    player_.reset();
    if (capture_thread_.joinable()) capture_thread_.join();
    capture_.reset();
    if (receive_.joinable()) receive_.join();
    socket_.reset();
    fifo_.Reset();
}

void DvrSpeech::Receive() {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    if (HI_VOICE_DecReset(state.data(), HI_VOICE_ADPCM) != 0) return;
    int16_t pcm[kTalkPcmBytes / 2];
    TalkReceiver receiver([&](const uint8_t* payload, uint32_t length) {
        // The decoder state is kept from one payload to the next, because ADPCM builds on the
        // samples before.
        const uint32_t samples = DecodeVoice(state.data(), payload, length, pcm, kTalkPcmBytes / 2);
        if (samples == 0) return;
        while (!stopReceive_ && fifo_.Put(pcm, samples * 2) == 0) Pause(io_.pauseMs);
    });
    std::vector<uint8_t> buffer(kReceiveBuffer);
    if (!receiver.ok()) return;
    while (!stopReceive_) {
        const TcpSocket::Wait w = socket_->WaitReadable(100);
        if (w == TcpSocket::Wait::Timeout) continue;
        // Starting from kFailed sends a wait that ended in an error down the same path as a failed
        // receive.
        long n = TcpSocket::kFailed;
        if (w == TcpSocket::Wait::Ready) n = socket_->Receive(buffer.data(), buffer.size());
        if (n == TcpSocket::kWouldBlock) continue;
        if (n <= 0) {  // the device closed the talk, or the connection failed
            if (!stopReceive_) ended_ = true;
            return;
        }
        receiver.Feed(buffer.data(), static_cast<size_t>(n));
    }
}

void DvrSpeech::Playback() {
    std::vector<uint8_t> block(kPlaybackBlock);
    while (!stopPlayback_) {
        if (fifo_.Get(block.data(), kPlaybackBlock) == 0) {
            Pause(io_.pauseMs);
            continue;
        }
        while (!stopPlayback_ && !player_->Write(block.data(), kPlaybackBlock)) Pause(io_.pauseMs);
    }
}

void DvrSpeech::Capture() {
    std::vector<uint8_t> state(HI_VOICE_STATE_SIZE);
    if (HI_VOICE_EncReset(state.data(), HI_VOICE_ADPCM) != 0) return;
    int16_t pcm[kTalkSamples];
    uint8_t encoded[HI_VOICE_FRAME_BYTES];
    uint8_t frame[kTalkFrameSize];
    capture_->Start();
    while (!stopCapture_ && !ended_) {
        int got = 0;
        if (capture_->Dump(pcm, sizeof pcm, &got) != 0) {
            Pause(io_.pauseMs);
            continue;
        }
        if (HI_VOICE_EncodeFrame(state.data(), pcm, encoded, kTalkSamples) != HI_VOICE_OK) continue;
        BuildTalkFrame(frame, encoded, io_.tickMs ? io_.tickMs() : 0, io_.unixTime ? io_.unixTime() : 0);
        // A failed send counts as the end of the talk only while no stop is asked for, since Stop
        // itself breaks sends by its shutdown.
        if (!socket_->SendAll(frame, sizeof frame, io_.sendWaitMs, 1) && !stopCapture_) ended_ = true;
    }
}

}  // namespace sorvik
