/*
 * Passes wave-out, wave-in and mixer calls through a replaceable interface, and reads or sets one
 * mixer control on top of it. WaveApi() returns the installed implementation, or the platform
 * object while none is installed. MixerSetValue and MixerGetValue each build a short-lived
 * MixerControl, which opens the mixer, looks up the line and then the control on it, and closes
 * the mixer when it goes out of scope. The installed pointer is the only state kept between calls.
 */
#include "wave_api.h"

#include <atomic>

namespace qdplay {

namespace {

class PlatformWave : public IWaveApi {
public:
    MMRESULT OutOpen(HWAVEOUT* out, const WAVEFORMATEX* format) override {
        // With CALLBACK_NULL the driver reports nothing back, so a finished buffer shows only in
        // its header's WHDR_DONE flag.
        return waveOutOpen(out, WAVE_MAPPER, format, 0, 0, CALLBACK_NULL);
    }
    MMRESULT OutPrepare(HWAVEOUT h, WAVEHDR* hdr) override { return waveOutPrepareHeader(h, hdr, sizeof *hdr); }
    MMRESULT OutWrite(HWAVEOUT h, WAVEHDR* hdr) override { return waveOutWrite(h, hdr, sizeof *hdr); }
    MMRESULT OutUnprepare(HWAVEOUT h, WAVEHDR* hdr) override { return waveOutUnprepareHeader(h, hdr, sizeof *hdr); }
    MMRESULT OutReset(HWAVEOUT h) override { return waveOutReset(h); }
    MMRESULT OutClose(HWAVEOUT h) override { return waveOutClose(h); }
    MMRESULT OutSetVolume(HWAVEOUT h, DWORD volume) override { return waveOutSetVolume(h, volume); }

    MMRESULT InOpen(HWAVEIN* in, const WAVEFORMATEX* format, HANDLE event) override {
        // The event handle travels in the callback argument, and CALLBACK_EVENT is what makes the
        // driver read it as one.
        return waveInOpen(in, WAVE_MAPPER, format, DWORD_PTR(event), 0, CALLBACK_EVENT);
    }
    MMRESULT InPrepare(HWAVEIN h, WAVEHDR* hdr) override { return waveInPrepareHeader(h, hdr, sizeof *hdr); }
    MMRESULT InAdd(HWAVEIN h, WAVEHDR* hdr) override { return waveInAddBuffer(h, hdr, sizeof *hdr); }
    MMRESULT InStart(HWAVEIN h) override { return waveInStart(h); }
    MMRESULT InReset(HWAVEIN h) override { return waveInReset(h); }
    MMRESULT InUnprepare(HWAVEIN h, WAVEHDR* hdr) override { return waveInUnprepareHeader(h, hdr, sizeof *hdr); }
    MMRESULT InClose(HWAVEIN h) override { return waveInClose(h); }

    MMRESULT MixerOpen(HMIXER* mixer) override { return mixerOpen(mixer, 0, 0, 0, MIXER_OBJECTF_MIXER); }
    MMRESULT MixerClose(HMIXER mixer) override { return mixerClose(mixer); }
    MMRESULT MixerLineInfo(HMIXER mixer, MIXERLINEW* line, DWORD flags) override {
        // The flag tells the mixer API that the object argument is an open mixer handle, not a
        // device number. The other mixer calls below add it for the same reason.
        return mixerGetLineInfoW(HMIXEROBJ(mixer), line, flags | MIXER_OBJECTF_HMIXER);
    }
    MMRESULT MixerLineControls(HMIXER mixer, MIXERLINECONTROLSW* controls, DWORD flags) override {
        return mixerGetLineControlsW(HMIXEROBJ(mixer), controls, flags | MIXER_OBJECTF_HMIXER);
    }
    MMRESULT MixerGetDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) override {
        return mixerGetControlDetailsW(HMIXEROBJ(mixer), details, flags | MIXER_OBJECTF_HMIXER);
    }
    MMRESULT MixerSetDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) override {
        return mixerSetControlDetails(HMIXEROBJ(mixer), details, flags | MIXER_OBJECTF_HMIXER);
    }
};

PlatformWave g_platform;
std::atomic<IWaveApi*> g_api{nullptr};

// Mixer device 0 with the line of a component type and its control of a control type.
struct MixerControl {
    // Bound once, so the handle is closed through the interface that opened it even if SetWaveApi
    // runs in between.
    IWaveApi& api = WaveApi();
    HMIXER mixer = nullptr;
    MIXERCONTROLW control{};
    bool found = false;

    MixerControl(DWORD lineType, DWORD controlType) {
        if (api.MixerOpen(&mixer) != MMSYSERR_NOERROR) {
            mixer = nullptr;
            return;
        }
        MIXERLINEW line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = lineType;
        // Returning here leaves found false, and the destructor still closes the mixer that was
        // opened.
        if (api.MixerLineInfo(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return;
        MIXERLINECONTROLSW lc{};
        lc.cbStruct = sizeof lc;
        lc.dwLineID = line.dwLineID;
        lc.dwControlType = controlType;
        lc.cControls = 1;
        lc.cbmxctrl = sizeof control;
        // The lookup writes its single result straight into the member, which later supplies the
        // control's id and bounds.
        lc.pamxctrl = &control;
        control.cbStruct = sizeof control;
        found = api.MixerLineControls(mixer, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
    }
    ~MixerControl() {
        if (mixer) api.MixerClose(mixer);
    }
    // One value for all channels of the control.
    MIXERCONTROLDETAILS Details(MIXERCONTROLDETAILS_UNSIGNED* value) {
        // The result points at the caller's value, which must stay alive until the get or set call
        // has returned.
        MIXERCONTROLDETAILS d{};
        d.cbStruct = sizeof d;
        d.dwControlID = control.dwControlID;
        d.cChannels = 1;
        d.cbDetails = sizeof *value;
        d.paDetails = value;
        return d;
    }
};

}  // namespace

IWaveApi& WaveApi() {
    // Loaded once, so the pointer tested is the pointer used even if another thread swaps it.
    IWaveApi* api = g_api.load();
    return api ? *api : g_platform;
}

// Only the pointer is stored and nothing here deletes it, so the object must outlive its use.
void SetWaveApi(IWaveApi* api) { g_api = api; }

int MixerSetValue(DWORD lineType, DWORD controlType, int value, bool scaled) {
    MixerControl m(lineType, controlType);
    if (!m.found) return int(0x80004005);
    MIXERCONTROLDETAILS_UNSIGNED v{};
    const DWORD maximum = m.control.Bounds.dwMaximum;
    // Volumes outside 0 to 100 are taken as the nearest end.
    if (scaled) value = value < 0 ? 0 : value > 100 ? 100 : value;
    // The product is taken in 64 bits because 100 times a large maximum overflows 32. With a
    // maximum of 65535, 50 becomes 32767.
    v.dwValue = scaled ? DWORD(uint64_t(uint32_t(value)) * maximum / 100) : DWORD(value);
    MIXERCONTROLDETAILS d = m.Details(&v);
    return m.api.MixerSetDetails(m.mixer, &d, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR
               ? 0
               : int(0x80004005);
}

int MixerGetValue(DWORD lineType, DWORD controlType, bool scaled) {
    MixerControl m(lineType, controlType);
    // Without the control, a volume reads as -1 and a switch as 0, whereas a control that is found
    // but fails to read gives 1.
    if (!m.found) return scaled ? -1 : 0;
    MIXERCONTROLDETAILS_UNSIGNED v{};
    MIXERCONTROLDETAILS d = m.Details(&v);
    const bool read = m.api.MixerGetDetails(m.mixer, &d, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
    if (!scaled) return !read || v.dwValue != 0 ? 1 : 0;  // mute: unreadable counts as muted
    const DWORD maximum = m.control.Bounds.dwMaximum;
    // The zero test also guards the division below.
    if (!read || maximum == 0) return -1;
    // Rounds down, as setting does: 32767 of 65535 gives 49, so a volume set as 50 can read back
    // one lower.
    return int(uint64_t(v.dwValue) * 100 / maximum);
}

}  // namespace qdplay
