/*
 * Queues audio frames to the wave output device, reopening it when a frame's format differs from
 * the current one. A write takes back the buffers the device has finished, puts the payload into
 * the ring and hands filled blocks over. Block i of the ring and header i describe the same
 * memory, so both are reset together on opening and closing.
 */
#include "sound_output.h"

#include <cstring>

#include "hisi/hi_voice.h"
#include "qdplay/qdplay.h"
#include "wave_api.h"

namespace qdplay {

SoundOutput::SoundOutput(uint32_t unit) : ring_(unit), voiceState_(new uint8_t[HI_VOICE_STATE_SIZE]()) {}

SoundOutput::~SoundOutput() { Close(); }

bool SoundOutput::Open() {
    if (device_) return true;
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = format_.channels;
    wf.nSamplesPerSec = format_.rate;
    wf.wBitsPerSample = format_.bits;
    // Bytes per sample across the channels: 2 channels of 16 bits give 4, and at 8000 samples a
    // second 32000 bytes a second.
    wf.nBlockAlign = WORD(format_.channels * format_.bits / 8);
    wf.nAvgBytesPerSec = format_.rate * wf.nBlockAlign;
    IWaveApi& api = WaveApi();
    if (api.OutOpen(&device_, &wf) != MMSYSERR_NOERROR) {
        // Cleared first, so that Close makes no device calls and just restores the default format.
        device_ = nullptr;
        Close();
        return false;
    }
    if (volumeSet_) api.OutSetVolume(device_, volume_);
    ring_.Reset();
    for (int i = 0; i < SoundRing::kBuffers; ++i) {
        WAVEHDR& h = headers_[i];
        std::memset(&h, 0, sizeof h);
        h.lpData = reinterpret_cast<LPSTR>(ring_.Block(i));
        h.dwBufferLength = SoundRing::kBlockSize;
        api.OutPrepare(device_, &h);
    }
    int32_t result = 0;
    // Codec 0 needs no decoder set up; a codec outside these ranges fails the opening and closes
    // the device again.
    if (format_.codec >= 1 && (format_.codec <= 7 || format_.codec == 35)) {
        result = HI_VOICE_DecReset(voiceState_.get(), int32_t(format_.codec));
    } else if (format_.codec == 8 || format_.codec == 9) {
        result = AMR_Decode_Init(&amrState_);
    } else if (format_.codec != 0) {
        result = -1;
    }
    if (result != 0) {
        Close();
        return false;
    }
    return true;
}

void SoundOutput::Close() {
    if (device_) {
        IWaveApi& api = WaveApi();
        // The reset makes the device return its queued buffers; one still queued could not be
        // unprepared.
        api.OutReset(device_);
        for (WAVEHDR& h : headers_) api.OutUnprepare(device_, &h);
        api.OutClose(device_);
        device_ = nullptr;
    }
    if (amrState_) AMR_Decode_Exit(&amrState_);
    amrState_ = nullptr;
    format_ = AudioFormat{};
    ring_.Reset();
    std::memset(headers_, 0, sizeof headers_);
}

void SoundOutput::CollectReturned() {
    for (int i = 0; i < SoundRing::kBuffers; ++i)
        if (ring_.WithDevice(i) && (headers_[i].dwFlags & WHDR_DONE)) ring_.Returned(i);
}

bool SoundOutput::Write(const NetFrameHeader& header, const uint8_t* payload) {
    if (ring_.filled() == SoundRing::kBuffers) return false;
    const AudioFormat wanted = FrameAudioFormat(header);
    if (wanted != format_ || !device_) {
        Close();
        // Set after Close, which puts the default format back.
        format_ = wanted;
        if (!Open()) return false;
    }
    CollectReturned();
    ring_.Fill(payload, header.length);
    Flush();
    return true;
}

void SoundOutput::Flush() {
    IWaveApi& api = WaveApi();
    ring_.HandOver([&](int i) {
        if (!device_) return false;
        headers_[i].dwBufferLength = ring_.unit();
        return api.OutWrite(device_, &headers_[i]) == MMSYSERR_NOERROR;
    });
}

MMRESULT SoundOutput::SetVolume(DWORD volume) {
    MMRESULT r = WaveApi().OutSetVolume(device_, volume);
    if (r == MMSYSERR_NOERROR) {
        // Kept on success alone, so a refused volume leaves the earlier one for the next opening.
        volume_ = volume;
        volumeSet_ = true;
    }
    return r;
}

}  // namespace qdplay
