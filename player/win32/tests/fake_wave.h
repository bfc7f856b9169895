// A wave device for tests: capture buffers come back in order filled with the PCM a test
// injects, wave-out buffers are kept, and the mixer offers the lines and controls given.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "wave_api.h"

namespace qdplay {

class FakeWave : public IWaveApi {
public:
    struct Control {
        DWORD type = 0;
        DWORD maximum = 0;
        DWORD value = 0;
        bool readable = true;
        std::vector<std::wstring> items = {};  // list controls
        std::vector<DWORD> itemValues = {};
    };
    struct Line {
        DWORD componentType;
        std::wstring name;
        std::vector<Control> controls;
    };
    std::vector<Line> lines;
    bool mixerPresent = true;
    bool inOpenFails = false;
    std::vector<uint8_t> played;  // what wave-out was given
    int outOpens = 0;
    WAVEFORMATEX lastOutFormat{};
    std::vector<std::pair<HWAVEOUT, DWORD>> volumes;  // every volume set, with its device
    MMRESULT volumeResult = MMSYSERR_NOERROR;

    // Fills the oldest queued capture buffers with pcm (whole buffers only) and signals.
    void Capture(const std::vector<int16_t>& pcm);
    size_t queuedCapture() {
        std::lock_guard<std::mutex> lock(m_);
        return inQueue_.size();
    }
    Control* Find(DWORD lineType, DWORD controlType);

    MMRESULT OutOpen(HWAVEOUT* out, const WAVEFORMATEX* format) override;
    MMRESULT OutPrepare(HWAVEOUT, WAVEHDR* hdr) override;
    MMRESULT OutWrite(HWAVEOUT, WAVEHDR* hdr) override;
    MMRESULT OutUnprepare(HWAVEOUT, WAVEHDR* hdr) override;
    MMRESULT OutReset(HWAVEOUT) override { return MMSYSERR_NOERROR; }
    MMRESULT OutClose(HWAVEOUT) override { return MMSYSERR_NOERROR; }
    MMRESULT OutSetVolume(HWAVEOUT h, DWORD volume) override {
        volumes.push_back({h, volume});
        return volumeResult;
    }
    MMRESULT InOpen(HWAVEIN* in, const WAVEFORMATEX* format, HANDLE event) override;
    MMRESULT InPrepare(HWAVEIN, WAVEHDR* hdr) override;
    MMRESULT InAdd(HWAVEIN, WAVEHDR* hdr) override;
    MMRESULT InStart(HWAVEIN) override { return MMSYSERR_NOERROR; }
    MMRESULT InReset(HWAVEIN) override;
    MMRESULT InUnprepare(HWAVEIN, WAVEHDR* hdr) override;
    MMRESULT InClose(HWAVEIN) override;
    MMRESULT MixerOpen(HMIXER* mixer) override;
    MMRESULT MixerClose(HMIXER) override { return MMSYSERR_NOERROR; }
    MMRESULT MixerLineInfo(HMIXER, MIXERLINEW* line, DWORD flags) override;
    MMRESULT MixerLineControls(HMIXER, MIXERLINECONTROLSW* controls, DWORD flags) override;
    MMRESULT MixerGetDetails(HMIXER, MIXERCONTROLDETAILS* details, DWORD flags) override;
    MMRESULT MixerSetDetails(HMIXER, MIXERCONTROLDETAILS* details, DWORD flags) override;

private:
    Control* ById(DWORD id);
    std::mutex m_;
    HANDLE event_ = nullptr;
    std::deque<WAVEHDR*> inQueue_;
};

}  // namespace qdplay
