// Downloads of Dremlib.dll over the core's transfer table: DVR_GetFileByTime
// (DevType 2 and 3), DVR_DumpOpen (DevType 1), their positions, stops and the
// resume after a reconnection. The table writes on threads of its own; these
// exports only check arguments, convert times and log.
#define DREMLIB_BUILD
#include "dremlib.h"

#include <map>
#include <memory>
#include <mutex>

#include "decoder.h"
#include "dremsim/downloads.h"
#include "dremsim/search.h"
#include "shell.h"

using namespace dremshell;

namespace {

// The channel clips beside the DLL, split once.
std::shared_ptr<const dremsim::ClipUnits> ClipOf(int channel, bool sub) {
    // Held during the file read as well, so two threads asking for the same clip do not both load
    // it.
    static std::mutex mu;
    // Allocated once and never destroyed, so a transfer thread still running at the process's end
    // does not meet a dead map.
    static auto& cache = *new std::map<std::pair<int, bool>, std::shared_ptr<const dremsim::ClipUnits>>;
    std::lock_guard<std::mutex> lock(mu);
    // The same modulo as in ClipPath: channels 0 and 16 use one file and therefore share one
    // entry.
    auto key = std::make_pair(channel % 16, sub);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    HANDLE f =
        CreateFileW(ClipPath(channel, sub).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size{};
    // A file of exactly 64 MiB is already refused here. A refused or partly read file goes on as
    // an empty buffer.
    if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
        bytes.resize(size_t(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
    }
    CloseHandle(f);
    auto clip = dremsim::SplitClip(bytes.data(), bytes.size());
    // A clip that could not be opened or split is not remembered, so the next call tries the file
    // again.
    if (clip) cache[key] = clip;
    return clip;
}

WindowsFileSystem g_fileSystem;

}  // namespace

dremsim::DownloadTable& dremshell::Downloads() {
    // Never destroyed: a process may end without DVR_Cleanup.
    static dremsim::DownloadTable& table = *new dremsim::DownloadTable(g_fileSystem, ClipOf, [](int32_t loginId) {
        // The engine is looked up at each query instead of being kept, because the table outlives
        // it; without an engine the link counts as Gone.
        auto engine = CurrentEngine();
        switch (engine ? engine->LinkOf(loginId) : dremsim::Link::Gone) {
        case dremsim::Link::Up: return dremsim::TransferLink::Up;
        case dremsim::Link::Lost: return dremsim::TransferLink::Lost;
        case dremsim::Link::Gone: break;
        }
        return dremsim::TransferLink::Gone;
    });
    return table;
}

void dremshell::StopAllDownloads() {
    // Logged before StopAll, while the table can still list the transfers the caller left open.
    for (const auto& d : Downloads().List())
        g_log.Warn("download " + std::to_string(d.handle) + " still open at cleanup: " + Quoted(d.path));
    Downloads().StopAll();
}

namespace {

// What one export call carries along: its name and argument text for the log, then the engine and
// device that DownloadDevice fills in. The shared pointer keeps the engine alive until the call
// returns.
struct DownloadCall {
    DownloadCall(const char* n, std::string a) : name(n), args(std::move(a)) {}
    const char* name;
    std::string args;
    std::shared_ptr<dremsim::Engine> engine;
    dremsim::DeviceRef device;
};

// The engine and the logged-in device; false when either is missing (the call logged).
template <class R>
bool DownloadDevice(DownloadCall& c, LONG instance, LONG loginId, R fail, R* out) {
    c.engine = CurrentEngine();
    // The comma expression stores the export's failure value in out and then returns false, so the
    // caller just passes that value on.
    if (!c.engine) return *out = Fail(c.name, c.args, fail, DVR_ERR_NOT_INIT, "DVR_Init not called"), false;
    c.device = c.engine->OnlineDeviceOf(loginId);
    if (!c.device) return *out = Fail(c.name, c.args, fail, DVR_ERR_NOT_LOGGED_IN, "login id not logged in"), false;
    // Only a warning: the device behind the login id decides the type from here on, not the
    // instance.
    if (TypeOf(instance) != c.device->type)
        g_log.Warn(std::string(c.name) + ": instance " + std::to_string(instance) + " is not of device type " +
                   std::to_string(c.device->type));
    return true;
}

// Fills what both kinds of download share. Channels and times are left to the caller, which must
// set them before Start.
dremsim::DownloadRequest Request(const DownloadCall& c, LONG loginId, const std::wstring& path) {
    dremsim::DownloadRequest r;
    r.devType = c.device->type;
    r.loginId = loginId;
    r.path = Utf8(path);
    // A frame rate of 0 or less in the engine falls back to 25.
    r.frameRate = c.engine->FrameRate() > 0 ? c.engine->FrameRate() : 25;
    r.sub = c.device->playbackSub;
    // The sub stream is taken as 352x288 and the main stream as 704x576, following the device's
    // playback setting.
    r.width = r.sub ? 352 : 704;
    r.height = r.sub ? 288 : 576;
    return r;
}

std::string DownloadTimeText(int64_t civil) {
    const dremsim::CivilTime t = dremsim::FromCivilSeconds(civil);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return b;
}

// Writes out only on success. A null pointer, a year before 1970 or a field above its range, such
// as hour 24 or second 60, gives false.
bool Civil(const PackedDateTime* p, int64_t* out) {
    if (!p) return false;
    dremsim::CivilTime t{p->year, p->month, p->day, p->hour, p->minute, p->second};
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return false;
    *out = dremsim::ToCivilSeconds(t);
    return true;
}

}  // namespace

// Returns the transfer's handle, with 0 for failure. Checks run in a fixed order: engine and
// login, device type, channel, span, path; the table is asked last.
LONG WINAPI DVR_GetFileByTime(LONG instance, LONG loginId, LONG channel, PackedDateTime* start, PackedDateTime* end,
                              const char* path, LONG flag) {
    DownloadCall c{"DVR_GetFileByTime", Args(instance, loginId, channel, static_cast<const void*>(start),
                                             static_cast<const void*>(end), path, flag)};
    LONG fail = 0;
    if (!DownloadDevice(c, instance, loginId, LONG(0), &fail)) return fail;
    if (c.device->type != 2 && c.device->type != 3)
        return Fail(c.name, c.args, LONG(0), DVR_ERR_NOT_SUPPORTED,
                    "device type " + std::to_string(c.device->type) + " downloads with DVR_DumpOpen");
    if (channel < 0 || channel >= c.device->channels) {
        // On a device with 4 channels the valid arguments are 0 to 3, so a 4 suggests a caller
        // counting from 1. It gets an extra warning and is refused all the same.
        if (channel == c.device->channels)
            g_log.Warn(std::string(c.name) + ": channel argument " + std::to_string(channel) +
                       " in the wrong base (channels from 0)");
        return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "no such channel");
    }
    int64_t from = 0, to = 0;
    if (!Civil(start, &from) || !Civil(end, &to))
        return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "not a real span");
    // A device of mode 2 reads the span as UTC.
    from = dremsim::WireToDevice(*c.device, from, nullptr);
    to = dremsim::WireToDevice(*c.device, to, nullptr);
    std::wstring wide;
    if (!PathOf(path, wide))
        return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, "path missing, empty or not terminated");
    dremsim::DownloadRequest r = Request(c, loginId, wide);
    r.channels = {int(channel)};
    r.start = from;
    r.end = to;
    std::string why;
    const int32_t h = Downloads().Start(r, &why);
    if (!h) return Fail(c.name, c.args, LONG(0), DVR_ERR_PARAMETER, why + ": " + ShownPath(wide));
    // The log shows the span after conversion, which can differ from the times the caller passed.
    return Done(c.name, c.args, LONG(h),
                DownloadTimeText(from) + " to " + DownloadTimeText(to) + " " + ShownPath(wide));
}

// Returns no handle, just success or failure. The entry must not be null, but only its file name
// is used, for the log; what is downloaded follows from the mask and the two times.
BOOL WINAPI DVR_DumpOpen(LONG instance, LONG loginId, RecordFileEntry* entry, const char* path, LONG startTime,
                         LONG endTime, DWORD channelMask, LONG reserved) {
    DownloadCall c{"DVR_DumpOpen", Args(instance, loginId, static_cast<const void*>(entry), path, startTime, endTime,
                                        channelMask, reserved)};
    BOOL fail = FALSE;
    if (!DownloadDevice(c, instance, loginId, BOOL(FALSE), &fail)) return fail;
    if (c.device->type != 1)
        return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED,
                    "device type " + std::to_string(c.device->type) + " downloads with DVR_GetFileByTime");
    if (!entry) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "no record entry");
    dremsim::DownloadRequest r;
    std::wstring wide;
    if (!PathOf(path, wide))
        return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing, empty or not terminated");
    r = Request(c, loginId, wide);
    // The mask has 32 bits, so channels from 32 up cannot be chosen. Mask 0x5 on a 4-channel
    // device selects channels 0 and 2.
    for (int ch = 0; ch < 32 && ch < c.device->channels; ++ch)
        if (channelMask >> ch & 1) r.channels.push_back(ch);
    // With 4 channels, mask 0x11 leaves 1 after the shift by 4 and is refused whole, although
    // channel 0 exists. The test for fewer than 32 comes first because shifting a 32-bit value by
    // 32 is undefined.
    if (r.channels.empty() || (c.device->channels < 32 && (channelMask >> c.device->channels) != 0))
        return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, "channel mask outside the device's channels");
    // The times are the device's calendar, as seconds since 1970.
    r.start = int64_t(uint32_t(startTime));
    // Going through uint32_t keeps times after January 2038 positive: a LONG of -1 becomes
    // 4294967295 and not a moment before 1970.
    r.end = int64_t(uint32_t(endTime));
    std::string why;
    if (!Downloads().Start(r, &why)) return Fail(c.name, c.args, BOOL(FALSE), DVR_ERR_PARAMETER, why);
    return Done(c.name, c.args, BOOL(TRUE),
                dremsim::Quote(entry->fileName, sizeof entry->fileName) + " " + DownloadTimeText(r.start) + " to " +
                    DownloadTimeText(r.end) + " " + ShownPath(wide));
}

// Failure is -1, so a position of 0 still reads as a valid answer. The instance goes into the log
// text and plays no part in the lookup.
LONG WINAPI DVR_GetDownloadPos(LONG instance, LONG transfer) {
    const char* name = "DVR_GetDownloadPos";
    const std::string args = Args(instance, transfer);
    auto p = Downloads().Position(transfer);  // no lock of the library held while a test holds it
    if (!p) return Fail(name, args, LONG(-1), DVR_ERR_PARAMETER, "no transfer of that handle or login id");
    return Done(name, args, LONG(*p));
}

BOOL WINAPI DVR_StopGetFile(LONG instance, LONG transfer) {
    const char* name = "DVR_StopGetFile";
    const std::string args = Args(instance, transfer);
    // A repeated or idle stop is harmless.
    if (!Downloads().Stop(transfer)) return Done(name, args, BOOL(TRUE), "nothing to stop");
    return Done(name, args, BOOL(TRUE), "closed");
}

BOOL WINAPI DVR_SetResumeDownload(LONG instance, LONG transfer) {
    const char* name = "DVR_SetResumeDownload";
    const std::string args = Args(instance, transfer);
    // A refused resume is logged through Done, not Fail: FALSE is an ordinary answer here, and no
    // error code is passed.
    if (!Downloads().Resume(transfer)) return Done(name, args, BOOL(FALSE), "not stalled or still disconnected");
    return Done(name, args, BOOL(TRUE), "resumed");
}
