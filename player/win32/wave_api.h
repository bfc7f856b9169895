// The wave-out, wave-in and mixer calls of the sound output, the talk capture and the mixer
// exports, behind one small interface: the platform's by default, a fake in tests that need
// captured content or mixer values (Wine captures only silence and does not read mixer values
// back). Set the interface before any instance uses it; it is read on any thread.
#pragma once
#include <windows.h>
#include <mmsystem.h>

namespace qdplay {

class IWaveApi {
public:
    virtual ~IWaveApi() = default;
    virtual MMRESULT OutOpen(HWAVEOUT* out, const WAVEFORMATEX* format) = 0;  // no notification
    virtual MMRESULT OutPrepare(HWAVEOUT h, WAVEHDR* hdr) = 0;
    virtual MMRESULT OutWrite(HWAVEOUT h, WAVEHDR* hdr) = 0;
    virtual MMRESULT OutUnprepare(HWAVEOUT h, WAVEHDR* hdr) = 0;
    virtual MMRESULT OutReset(HWAVEOUT h) = 0;
    virtual MMRESULT OutClose(HWAVEOUT h) = 0;
    // Both channels' volume (low word left); a null device is waveform output device 0.
    virtual MMRESULT OutSetVolume(HWAVEOUT h, DWORD volume) = 0;

    virtual MMRESULT InOpen(HWAVEIN* in, const WAVEFORMATEX* format, HANDLE event) = 0;  // event callback
    virtual MMRESULT InPrepare(HWAVEIN h, WAVEHDR* hdr) = 0;
    virtual MMRESULT InAdd(HWAVEIN h, WAVEHDR* hdr) = 0;
    virtual MMRESULT InStart(HWAVEIN h) = 0;
    virtual MMRESULT InReset(HWAVEIN h) = 0;
    virtual MMRESULT InUnprepare(HWAVEIN h, WAVEHDR* hdr) = 0;
    virtual MMRESULT InClose(HWAVEIN h) = 0;

    virtual MMRESULT MixerOpen(HMIXER* mixer) = 0;  // device 0, no notification
    virtual MMRESULT MixerClose(HMIXER mixer) = 0;
    virtual MMRESULT MixerLineInfo(HMIXER mixer, MIXERLINEW* line, DWORD flags) = 0;
    virtual MMRESULT MixerLineControls(HMIXER mixer, MIXERLINECONTROLSW* controls, DWORD flags) = 0;
    virtual MMRESULT MixerGetDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
    virtual MMRESULT MixerSetDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
};

IWaveApi& WaveApi();
// Tests: null restores the platform's.
void SetWaveApi(IWaveApi* api);

// The eight mixer exports' work: line is the component type, control the control type.
int MixerSetValue(DWORD lineType, DWORD controlType, int value, bool scaled);
int MixerGetValue(DWORD lineType, DWORD controlType, bool scaled);

}  // namespace qdplay
