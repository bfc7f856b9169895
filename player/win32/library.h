// QDPlay's library-wide state: the handle table of live instances, the deployment settings with
// the descrambling key, the optional libraries loaded at start, the monitor list, the watermark
// flags and the process-wide timer service. Exports call in from any thread; start and stop
// are called by one thread while no instance exists.
#pragma once
#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "play_instance.h"
#include "qdplay/descramble.h"
#include "qdplay/settings.h"
#include "qdplay/stream_decoder.h"
#include "qdplay/timer_core.h"

namespace qdplay {

// Handles name live instances; 0, unknown and destroyed handles find the default instance,
// whose every operation gives the interface's default result.
unsigned int AddInstance(std::shared_ptr<CPlayInstance> instance);  // 0 when the table is full
std::shared_ptr<CPlayInstance> FindInstance(unsigned int handle);
bool RemoveInstance(unsigned int handle);

// The settings file beside the module (SettingsPath), read once on first use.
const PlayerSettings& Settings();
std::wstring SettingsPath();
PlayerSettings LoadSettings(const std::wstring& path);  // defaults when the file is missing
const AesDecryptor* ScrambleKey();  // null without a configured key
void Trace(const std::string& text);
// Traces "QDPlay: <where> ended by an exception: <what>"; never throws.
void TraceException(const char* where, const std::exception& e) noexcept;

// The process-wide timer service over up to three 3 ms multimedia timers.
class TimerService {
public:
    static TimerService& Instance();
    bool Start();  // true when running afterwards (it may have been running already)
    void Stop();   // returns once the timers are killed and every record is dropped
    bool Add(TimerRecord* record) { return core_.Add(record); }
    void Remove(TimerRecord* record) { core_.Remove(record); }
    bool Running() const { return core_.Running(); }
    bool IsRunning(const TimerRecord* record) const { return core_.IsRunning(record); }
    bool OnTickThread() const { return core_.OnTickThread(); }
    int TimerCount() const { return timerCount_; }

private:
    TimerService();
    static void CALLBACK OnTimer(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    TimerCore core_;
    UINT timers_[3] = {};
    int timerCount_ = 0;
    LONG killing_ = 0;
};

struct Monitor {
    GUID device;  // all zero: the primary display
    RECT rect;
};

struct Library {
    std::vector<Monitor> monitors;
    HMODULE watermarkDecoder = nullptr, avutil = nullptr, avcodec = nullptr;
    // The decoders' environment: the plain kit bound at load, the watermark kit and FFmpeg from
    // the libraries loaded at start, the decoder lock and the two watermark flags.
    DecoderEnv decoders;
};
Library& Lib();

// Names of the optional libraries loaded at start; tests replace them.
void SetOptionalLibraries(const std::vector<std::wstring>& names);

int InitPlayLib();
int DeinitPlayLib();

}  // namespace qdplay
