// Exports of live audio streams, talk, record search and download, configuration, rights,
// alarms and device control. Device-handle exports check their handle as every export does and
// ask the device object; talk starts through the device object with the talk port of the
// network record. Live audio streams are known by a registry, so a freed or foreign stream
// pointer counts as null.
#define SORVIK_BUILD
#include <afxwin.h>

#include "handed_out.h"
#include "sorvik.h"
#include "sorvik_internal.h"

#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sorvik/audio_stream.h"
#include "sorvik/speech.h"
#include "vistrel/bytes.h"
#include "vistrel/helper_env.h"
#include "wave_devices.h"

using sorvik_dll::Find;
using sorvik_dll::Held;
using sorvik_dll::HandedOut;
using sorvik_dll::HoldDevice;
using sorvik_dll::SetLastErrorCode;

// Exports open with this so that MFC code running during the call uses this DLL's module state
// rather than the calling program's. It declares a local object that restores the previous state
// when the export returns, so it has to stay ahead of the work in the body.
#define MODULE_STATE AFX_MANAGE_STATE(AfxGetStaticModuleState())

namespace {

// Live audio streams handed out. A call holds its stream by a count, so a close that comes
// meanwhile waits for it before the stream is destroyed.
HandedOut<sorvik::AudioStream> g_audio;
// Filled by the callback given to g_audio.Add and emptied by the one given to Take, so it changes
// together with the registry. The handle pointer is only compared by address, never dereferenced.
std::map<const void*, const sorvik::DeviceHandle*> g_audioOwners;  // the handle each was opened on (g_audio.lock)

// Must be a named local: the count it takes lasts until the export returns. It tests false when
// the pointer is not a registered stream.
class AudioHold : public HandedOut<sorvik::AudioStream>::Hold {
public:
    explicit AudioHold(const void* p) : Hold(g_audio, p) {}
};

sorvik::AudioStream::Deps AudioDeps() {
    sorvik::AudioStream::Deps deps;
    deps.makeOut = sorvik_dll::MakeWaveOut;
    return deps;
}

// An unknown object counts as a null handle.
template <typename T>
T UnknownObject(T failure) {
    // The failure value comes back unchanged, so an export can set the error and return in one
    // statement.
    SetLastErrorCode(DVS_ERR_HANDLE);
    return failure;
}

// Exports answering 0 for success and a code otherwise: 3 null handle, 1 no device object.
int CodeCall(DVS_HANDLE h, Held* d) {
    // A result of 0 guarantees a non-null d->device, which the callers then use without testing it
    // again.
    if (!Find(h, d)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return 3;
    }
    // A missing device object is told by the code alone; the last error is left as it was.
    return d->device ? 0 : 1;
}

constexpr uint32_t kNetworkRecord = 4;

// The network record's size for a firmware version.
uint32_t NetworkRecordSize(uint32_t firmware) {
    // The tests run from the highest version down and the first match wins: 0x30010 misses
    // 0x30020, passes 0x3000b and gives 844. A version below 0x20800, 0 included, gives 484. A new
    // size has to be inserted in descending order.
    if (firmware >= 0x30020) return 848;
    if (firmware >= 0x3000b) return 844;
    if (firmware >= 0x2080b) return 592;
    if (firmware >= 0x20800) return 564;
    return 484;
}

// Talk plays and captures through the platform's wave devices.
void UseWaveDevices() {
    // The factories are installed at the first talk, once per process; a thread that arrives
    // meanwhile waits until they are in place.
    static std::once_flag once;
    std::call_once(once, [] {
        sorvik::SpeechIo io;
        io.makeOut = sorvik_dll::MakeWaveOut;
        io.makeIn = sorvik_dll::MakeWaveIn;
        // GetTickCount wraps to 0 after about 49.7 days, so only unsigned differences between two
        // readings are meaningful.
        io.tickMs = [] { return static_cast<uint32_t>(GetTickCount()); };
        io.unixTime = [] { return static_cast<uint32_t>(vistrel::GetHelperEnvironment().Now()); };
        sorvik::SetSpeechDevices(io);
    });
}

}  // namespace

namespace sorvik_dll {

// DVS_Login installs this as the session's handle reconnect hook. The lock is held for the whole
// walk, so a close cannot take a stream out and delete it while SetLink runs on it.
void SetAudioLinks(const sorvik::DeviceHandle* handle, uint32_t idCode, uint32_t linkWord) {
    std::lock_guard<std::mutex> guard(g_audio.lock);
    for (const auto& o : g_audioOwners) {
        if (o.second != handle) continue;
        // The cast back is valid because DVS_OpenAudioStream is the only place that adds keys, and
        // it adds AudioStream pointers.
        static_cast<sorvik::AudioStream*>(const_cast<void*>(o.first))->SetLink(idCode, linkWord);
    }
}

}  // namespace sorvik_dll

extern "C" {

BOOL WINAPI DVS_OpenAudioStream(DVS_HANDLE h, DWORD, DWORD, DVS_STREAM* audio) {
    MODULE_STATE;
    Held d;
    if (!Find(h, &d)) {
        SetLastErrorCode(DVS_ERR_HANDLE);
        return FALSE;
    }
    // A slot that already holds a pointer counts as open: nothing is opened, and the answer is
    // TRUE even without a device object. Callers must therefore set the slot to null before the
    // first open.
    if (audio && *audio) return TRUE;
    if (!audio || !d.device) {
        SetLastErrorCode(DVS_ERR_STREAM);
        return FALSE;
    }
    // With nothrow, a failed allocation becomes an error code instead of an exception leaving a C
    // export. The unique_ptr frees the stream if opening fails below.
    std::unique_ptr<sorvik::AudioStream> s(new (std::nothrow) sorvik::AudioStream(AudioDeps()));
    if (!s) {
        SetLastErrorCode(DVS_ERR_CREATE);
        return FALSE;
    }
    s->SetLink(d.core->idCode(), d.core->linkWord());
    const std::string address(d.core->address(), strnlen(d.core->address(), 64));
    // Audio is opened two ports below the device's own: a device on port 5000 gives 4998.
    if (!s->OpenAudioStream(address, uint16_t(d.device->port() - 2))) {
        SetLastErrorCode(DVS_ERR_STREAM);
        return FALSE;
    }
    // Registered before the caller sees the pointer, so an export that is handed it can already
    // find it. After the release no smart pointer owns the stream; DVS_CloseAudioStream deletes
    // it.
    g_audio.Add(s.get(), [&d](sorvik::AudioStream* a) { g_audioOwners[a] = d.core.get(); });
    *audio = s.release();
    return TRUE;
}
BOOL WINAPI DVS_CloseAudioStream(DVS_STREAM a) {
    MODULE_STATE;
    // Once taken, the stream is no longer found, so a second close of the same pointer gets null
    // here and ends in DVS_ERR_HANDLE instead of a second delete.
    sorvik::AudioStream* s = g_audio.Take(a, [](const void* p) { g_audioOwners.erase(p); });
    if (!s) return UnknownObject(FALSE);
    delete s;
    return TRUE;
}
BOOL WINAPI DVS_PlayRealAudio(DVS_HANDLE h, DVS_STREAM a, DWORD channel) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    AudioHold s(a);
    if (!s) return UnknownObject(FALSE);
    // The device information's audio byte of the caller's video channel; 0 keeps the channel.
    uint8_t audioByte = 0;
    const int video = int(channel & 0xFF);
    // Only the low byte selects the channel, so 0x0103 asks for channel 3. Outside 1 to 16 the
    // device is not asked, and after a failed call the byte is set back to 0 in case it was
    // written.
    if (video >= 1 && video <= 16 && !d.device->GetChannelAudioByte(video, &audioByte)) audioByte = 0;
    s->PlayRealAudio(audioByte);
    return TRUE;
}
// The answer is FALSE whether or not a stream was stopped, and an unknown stream sets no error.
BOOL WINAPI DVS_StopRealAudio(DVS_STREAM a) {
    MODULE_STATE;
    AudioHold s(a);
    if (s) s->StopRealAudio();
    return FALSE;
}
BOOL WINAPI DVS_SetAudioVolume(DVS_STREAM a, DWORD volume) {
    MODULE_STATE;
    AudioHold s(a);
    if (s) s->SetVolume(volume);
    return FALSE;
}

BOOL WINAPI DVS_SpeechStart(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    // A start during a running talk acts as a stop and answers FALSE; a further call is needed to
    // talk again.
    if (d.device->IsOnSpeech()) {
        d.device->SpeechStop();
        return FALSE;
    }
    UseWaveDevices();
    std::vector<uint8_t> record(NetworkRecordSize(d.device->GetDvrVersion()));
    const uint32_t read = d.device->GetConfig(kNetworkRecord, record.data(), static_cast<uint32_t>(record.size()));
    // Both results end the start before the port is read from the record.
    if (read == 0 || read == 101) return FALSE;
    // The talk port is the 16-bit value at offset 52, which lies inside even the smallest record
    // of 484 bytes.
    const uint16_t port = vistrel::LoadU16(record.data() + 52);
    const std::string address(d.core->address(), strnlen(d.core->address(), 64));
    return d.device->SpeechStart(address.c_str(), port) == 1;
}
void WINAPI DVS_SpeechStop(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (HoldDevice(h, &d)) d.device->SpeechStop();
}
BOOL WINAPI DVS_IsOnSpeech(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    return HoldDevice(h, &d) && d.device->IsOnSpeech();
}
BOOL WINAPI DVS_PTZCruise(DVS_HANDLE h, void* cruise) {
    MODULE_STATE;
    Held d;
    // The result of the device call is dropped: FALSE comes back even for a good handle.
    if (HoldDevice(h, &d)) d.device->PTZCruise(cruise);
    return FALSE;
}

static_assert(DVS_MAX_RECORD_FILES == sorvik::kMaxRecordFileItems, "the header states the search's most items");

BOOL WINAPI DVS_QueryRecordFile(DVS_HANDLE h, DWORD y1, DWORD mo1, DWORD d1, DWORD h1, DWORD mi1, DWORD s1, DWORD y2,
                                DWORD mo2, DWORD d2, DWORD h2, DWORD mi2, DWORD s2, DWORD type, void* result) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    if (!result) {
        SetLastErrorCode(DVS_ERR_ARGUMENT);
        return FALSE;
    }
    // The search's start comes first, then its end, each from year down to second; the order is
    // what tells the core which is which.
    const uint32_t times[12] = {y1, mo1, d1, h1, mi1, s1, y2, mo2, d2, h2, mi2, s2};
    const int r = d.device->QueryRecordFile(times, type, result);
    SetLastErrorCode(r == 0 ? 0 : DVS_ERR_CONNECT);
    return r == 0;
}
BOOL WINAPI DVS_GetRemoteFileInfo(DVS_HANDLE h, void* file) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    return d.device->GetRemoteFileInfo(file);
}
BOOL WINAPI DVS_DumpOpen(DVS_HANDLE h, void* file, const char* target, DWORD word1, DWORD word2, DWORD channelMask,
                         DWORD selfPlaying, DWORD systemFolder) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    // Only the low byte of selfPlaying counts, so 0x100 means false, while a bit set anywhere in
    // systemFolder means true.
    return d.device->DumpOpen(file, target, word1, word2, channelMask, (selfPlaying & 0xFF) != 0, systemFolder != 0);
}
void WINAPI DVS_DumpClose(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (HoldDevice(h, &d)) d.device->DumpClose();
}
int WINAPI DVS_DumpProgress(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return -1;
    const int progress = d.device->DumpProgress();
    // -1 has several causes, told apart by the last error: DVS_ERR_HANDLE from the check above,
    // DVS_ERR_CONNECT for a failed download, DVS_OK otherwise.
    if (progress == -1) SetLastErrorCode(d.device->DumpFailed() ? DVS_ERR_CONNECT : DVS_OK);
    return progress;
}

BOOL WINAPI DVS_GetUserNetRight(DVS_HANDLE h, void* rights16) {
    MODULE_STATE;
    Held d;
    if (!Find(h, &d)) {
        // This export reports a bad handle as 11, unlike its neighbours. A missing device object
        // or null buffer gives FALSE with no error set.
        SetLastErrorCode(11);
        return FALSE;
    }
    return d.device && rights16 && d.device->GetUserNetRight(static_cast<uint8_t*>(rights16));
}
int WINAPI DVS_GetLinkNum(DVS_HANDLE h, DWORD* count) {
    MODULE_STATE;
    Held d;
    const int c = CodeCall(h, &d);
    if (c != 0) return c;
    uint32_t n = 0;
    const int r = d.device->GetLinkNum(&n);
    // The caller's count is written only on success, and a null pointer is accepted.
    if (r == 0 && count) *count = n;
    return r;
}
int WINAPI DVS_RequestEmailTest(DVS_HANDLE h) {
    MODULE_STATE;
    Held d;
    const int c = CodeCall(h, &d);
    return c != 0 ? c : d.device->RequestEmailTest();
}
int WINAPI DVS_SetAlarmIn(DVS_HANDLE h, DWORD channel, DWORD state) {
    MODULE_STATE;
    Held d;
    const int c = CodeCall(h, &d);
    return c != 0 ? c : d.device->SetAlarmIn(channel, state);
}
int WINAPI DVS_SetAlarmOut(DVS_HANDLE h, DWORD channel, DWORD state) {
    MODULE_STATE;
    Held d;
    const int c = CodeCall(h, &d);
    return c != 0 ? c : d.device->SetAlarmOut(channel, state);
}
BOOL WINAPI DVS_DVRControl(DVS_HANDLE h, DWORD code, DWORD) {
    MODULE_STATE;
    Held d;
    const int c = CodeCall(h, &d);
    if (c == 3) return FALSE;
    // Without a device object the control counts as done, so TRUE does not prove that a command
    // was sent.
    if (c == 1) return TRUE;
    return d.device->DVRControl(code);
}
DWORD WINAPI ORX_GetConfig(DVS_HANDLE h, DWORD command, void* buffer, DWORD size, DWORD) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return 0;
    return d.device->GetConfig(command, buffer, size);
}
BOOL WINAPI ORX_SetConfig(DVS_HANDLE h, DWORD command, const void* record, DWORD size) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    return d.device->SetConfig(command, record, size);
}
BOOL WINAPI ORX_GetConfig_CheckCruise_Ex(DVS_HANDLE h, void* buffer1040) {
    MODULE_STATE;
    Held d;
    if (!HoldDevice(h, &d)) return FALSE;
    return d.device->GetCruise(buffer1040);
}

}  // extern "C"
