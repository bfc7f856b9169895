// The stand-in DLL's shared pieces, for its own sources only: the call log,
// the last error, the logged-call formatting and the Windows file system the
// recordings are written through. Exports call these on the caller's thread;
// the log and the last error are safe from any thread.
#pragma once
#include "dremlib.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "dremsim/call_log.h"
#include "dremsim/config_store.h"
#include "dremsim/downloads.h"
#include "dremsim/engine.h"
#include "dremsim/recorder.h"
#include "vistrel/file_io.h"

namespace dremshell {

constexpr LONG kInstanceBase = 0x100;  // instance of device type t: base + t
constexpr size_t kPathBytes = 260;

extern dremsim::CallLog g_log;
extern std::atomic<LONG> g_lastError;

std::string Hex(const void* p);

inline std::string Arg(int v) { return std::to_string(v); }
inline std::string Arg(long v) { return std::to_string(v); }
inline std::string Arg(long long v) { return std::to_string(v); }
inline std::string Arg(unsigned v) { return std::to_string(v); }
inline std::string Arg(unsigned long v) { return std::to_string(v); }
inline std::string Arg(unsigned long long v) { return std::to_string(v); }
inline std::string Arg(float v) { return std::to_string(v); }
inline std::string Arg(const char* s) { return dremsim::Quote(s, kPathBytes); }
inline std::string Arg(const void* p) { return Hex(p); }
template <class R, class... A>
std::string Arg(R(CALLBACK* f)(A...)) {
    return Hex(reinterpret_cast<const void*>(f));
}

template <class... A>
std::string Args(const A&... args) {
    std::string s;
    bool first = true;
    ((s += (first ? "" : ", ") + Arg(args), first = false), ...);
    return s;
}

void LogCall(const char* name, const std::string& args, const std::string& result, const char* note = nullptr);

template <class R>
R Fail(const char* name, const std::string& args, R result, LONG error, const std::string& why) {
    LogCall(name, args, Arg(result));
    g_log.Warn(std::string(name) + ": " + why);
    g_lastError = error;
    return result;
}

// The device type of an instance handle, -1 for none.
inline int TypeOf(LONG instance) {
    return instance >= kInstanceBase && instance <= kInstanceBase + 3 ? int(instance - kInstanceBase) : -1;
}

// The engine while the library is initialised, else null.
std::shared_ptr<dremsim::Engine> CurrentEngine();
// The configuration records and device tests (win32/config.cpp; never destroyed).
dremsim::ConfigService& Config();
// The recordings of live players and live streams (never destroyed).
dremsim::Recorder& Recordings();
// The transfers of DVR_GetFileByTime and DVR_DumpOpen (win32/downloads.cpp; never destroyed).
dremsim::DownloadTable& Downloads();
// Ends every transfer, with a warning for each still open (DVR_Cleanup).
void StopAllDownloads();
// Ends a running LAN search and waits for its worker (win32/lan.cpp).
void StopLanSearch();
// Ends every conversion to AVI, with a warning for each (win32/convert.cpp).
void StopAllConversions();
// The caller's path (code page 936 within kPathBytes) as UTF-8; false when missing or unusable.
bool PathOf(const char* path, std::wstring& out);
std::string Utf8(const std::wstring& path);
std::string ShownPath(const std::wstring& path);
std::string Quoted(const std::string& utf8);
// Warns, as `where`, when a closed recording lost data (a write, the finish or the flush failed).
void WarnIfLost(const std::string& where, const dremsim::Recorder::Finished& r);

// A logged answer with the last error set to none.
template <class R>
R Done(const char* name, const std::string& args, R result, const std::string& note = std::string()) {
    LogCall(name, args, Arg(result), note.empty() ? nullptr : note.c_str());
    g_lastError = DVR_ERR_NONE;
    return result;
}

// Files by UTF-8 path, opened unbuffered and readable by others while written
// (a recording can be watched as it grows); writing creates no folder. Its writes can
// be made to fail as on a full disk (ERROR_DISK_FULL), for every file it opened.
class WindowsFileSystem : public vistrel::IFileSystem {
public:
    std::unique_ptr<vistrel::IFile> Open(const std::string& path, vistrel::FileMode mode) override;
    bool Remove(const std::string& path) override;
    void SetWritesFail(bool fail) { writesFail_->store(fail); }

private:
    std::shared_ptr<std::atomic<bool>> writesFail_ = std::make_shared<std::atomic<bool>>(false);
};
// The recordings' writes fail as on a full disk (the fault "disk_full"), or work again.
void SetRecordingDiskFull(bool full);

}  // namespace dremshell
