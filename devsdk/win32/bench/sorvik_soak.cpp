// Soak run of Sorvik.dll against the run's QDSY simulator (not a test): 16 live streams on four
// devices, two downloads and a remote playback, for a given time while the devices are dropped
// and rebooted in turn. Afterwards everything is closed and the process's committed private
// memory, heap blocks in use, handles and threads are compared with the figures taken before
// the run (after a warm-up round, so that one-time set-ups do not count); handles left open
// are listed by type, threads by the module they began in. Every download that finished is read back
// packet by packet and its video written out as an H.264 stream for ffprobe (scripts/soak).
//   sorvik_soak.exe [SECONDS] [OUT_FOLDER]          default 600 s, the temporary folder
// Exit code 0 when nothing leaked and every finished download was whole.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qdsysim_control.h"
#include "sorvik.h"
#include "sorvik/ps_file.h"
#include "handle_census.h"
#include "sorvik_dll_access.h"
#include "vistrel/file_io.h"

namespace {

using Clock = std::chrono::steady_clock;
using sorvik_test::OpenHandles;
using sorvik_test::Threads;

// One snapshot of the process. The two memory figures overlap, since heap blocks lie in committed
// private pages, so they are compared separately and not added up. The peak in main is also kept
// in this form.
struct Figures {
    size_t privateBytes = 0;  // committed private pages
    size_t heapBytes = 0;     // blocks in use in every heap of the process
    DWORD handles = 0;
    int threads = 0;
};

// Wine gives no private-usage or handle-count figure (both read 0): the address space is walked
// for committed private pages, the heaps for blocks in use, and the handle table is probed.
Figures Measure() {
    Figures f;
    MEMORY_BASIC_INFORMATION mbi;
    // The walk starts at address zero and goes from region to region, each step beginning where
    // the last region ended, until VirtualQuery refuses an address past the user range.
    for (const char* p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
        // Reserved pages have no storage behind them, and mapped files and loaded modules are not
        // MEM_PRIVATE, so neither counts here.
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) f.privateBytes += mbi.RegionSize;
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        // An end address that wraps round would start the walk again from the bottom and never
        // finish.
        if (next <= p) break;
        p = next;
    }
    // Sixteen spare places allow for heaps created between the two calls; the second call's result
    // then cuts the list to the heaps really there.
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(DWORD(heaps.size()), heaps.data()));
    for (HANDLE heap : heaps) {
        // The lock keeps other threads from allocating or freeing during the walk. A heap that
        // cannot be locked is left out of the figure.
        if (!HeapLock(heap)) continue;
        // HeapWalk begins at the heap's first block only when the entry's data pointer is null,
        // hence the zeroed entry for each heap.
        PROCESS_HEAP_ENTRY e{};
        while (HeapWalk(heap, &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) f.heapBytes += e.cbData;
        HeapUnlock(heap);
    }
    f.handles = DWORD(OpenHandles().size());
    f.threads = Threads();
    return f;
}

// Waits while still dispatching this thread's messages, which a plain Sleep would leave in the
// queue. The loop body runs at least once, even for 0 ms.
void Pump(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    } while (Clock::now() < until);
}

// Messages are dispatched before each test, so a condition that depends on a handler sees its
// effect. The condition is tested before the clock, so it gets at least one try and still wins
// when it comes true right at the deadline.
template <class F>
bool PumpUntil(F cond, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (cond()) return true;
        if (Clock::now() > until) return false;
        Sleep(10);
    }
}

// The library works on the login record by address for as long as the login lasts, so a Device
// must stay where it is between Login and Logout. The vectors in main get their full size at once
// and never grow for this reason.
struct Device {
    nlohmann::json dev;
    DvsLoginInfo login = {};
    HANDLE stopped = nullptr;
    // Success is judged by the device being online within 20 s, not by what DVS_Login returns. A
    // false result does not end the login: it is left running and may still succeed later.
    bool Login() {
        login = sorvik_test::SimulatorLogin(dev["port"].get<uint16_t>(), &stopped);
        FN(DVS_Login)(&login);
        return PumpUntil([&] { return login.handle && FN(DVS_IsOnline)(login.handle); }, 20000);
    }
    // The event handle doubles as the mark that a login was begun, so a second call does nothing.
    // It is closed only after DVS_Logout, because the library signals it when the login thread
    // ends.
    void Logout() {
        if (!stopped) return;
        FN(DVS_Logout)(&login);
        CloseHandle(stopped);
        stopped = nullptr;
    }
    // The handle is null until the first accepted login, so it is tested before the library is
    // asked.
    bool Online() { return login.handle && FN(DVS_IsOnline)(login.handle); }
};

// A download that starts again when it ends; finished files are checked.
struct Download {
    Device* device = nullptr;
    std::string folder;
    size_t wantPackets = 0;
    uint64_t wantBytes = 0;
    bool running = false;
    // A damaged download is counted in finished as well, so the whole ones are finished minus
    // damaged. One that failed midway counts only in broken, and one cut short by Stop in neither.
    int started = 0, finished = 0, broken = 0, damaged = 0;
    std::string target;
    std::vector<std::string> videos;  // H.264 of each whole download

    // Called over and over by the main loop, each call takes at most one step: open a download, or
    // look at the running one and close it when it ended. The next download is opened by a later
    // call.
    void Step() {
        DvsDeviceHandle* h = device->login.handle;
        if (!h) return;
        if (!running) {
            if (!device->Online()) return;
            // The count goes up only after a successful open, so a refused one tries the same name
            // again. Device 5 with two downloads started writes soak_5_2.ps.
            target = folder + "\\soak_" + std::to_string(device->dev["id"].get<int>()) + "_" + std::to_string(started) +
                     ".ps";
            char file[124] = "rec01.ps";
            if (FN(DVS_DumpOpen)(h, file, target.c_str(), 0, 0, 0, 0, 0)) {
                running = true;
                ++started;
            }
            return;
        }
        // Any value other than 65535 and -1 is the amount so far, and the download is left to run
        // on.
        const int progress = FN(DVS_DumpProgress)(h);
        if (progress == 65535) {
            // Closed before Check, which reads the target and then deletes it.
            FN(DVS_DumpClose)(h);
            running = false;
            ++finished;
            Check();
        } else if (progress == -1) {
            FN(DVS_DumpClose)(h);
            running = false;
            ++broken;
            DeleteFileA(target.c_str());
        }
    }
    // Must come before the device's Logout, since the close goes through the device handle.
    void Stop() {
        if (!running) return;
        FN(DVS_DumpClose)(device->login.handle);
        running = false;
        DeleteFileA(target.c_str());
    }
    // The file holds every packet of the recording; its video goes out for ffprobe.
    void Check() {
        vistrel::StdFileSystem fs;
        sorvik::CPSFile r(fs);
        uint32_t mask = 0;
        size_t packets = 0;
        uint64_t bytes = 0;
        // Dropping the three characters of ".ps" turns soak_5_2.ps into soak_5_2.h264.
        const std::string video = target.substr(0, target.size() - 3) + ".h264";
        std::ofstream out(video, std::ios::binary);
        // A file that cannot be opened or has no first packet leaves both totals at zero, and the
        // comparison below then reports it as damaged.
        bool ok = r.Open(target.c_str(), &mask) && r.First();
        while (ok) {
            // Index packets are left out of both totals. Audio packets count in them but stay out
            // of the video stream.
            if (r.GetFrameType() != sorvik::kPacketIndex) {
                ++packets;
                bytes += sorvik::kPesPacketHeaderSize + r.GetPayloadLength();
                if (r.GetFrameType() != sorvik::kPacketAudio)
                    out.write(reinterpret_cast<const char*>(r.GetPayload()), std::streamsize(r.GetPayloadLength()));
            }
            // The end of the file and a packet that cannot be read both end the loop; only the
            // totals tell them apart.
            ok = r.ReadNext() != 0;
        }
        // The reader lets go of the file here so that DeleteFileA below can remove it.
        r.CloseFile();
        out.close();
        if (packets != wantPackets || bytes != wantBytes) {
            ++damaged;
            std::printf("soak: DAMAGED download %s: %zu of %zu packets, %llu of %llu bytes\n", target.c_str(), packets,
                        wantPackets, (unsigned long long)bytes, (unsigned long long)wantBytes);
        } else {
            videos.push_back(video);
        }
        DeleteFileA(target.c_str());
    }
};

}  // namespace

// Returns 2 when the run could not be set up, apart from the 1 for a leak or a damaged download.
int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = argc > 2 ? argv[2] : std::string(temp) + "sorvik_soak";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Unbuffered output shows each progress line at once, even when redirected to a file.
    setvbuf(stdout, nullptr, _IONBF, 0);

    qdsysim::Control control;
    std::string error;
    if (!control.Connect(&error)) {
        std::printf("soak: no simulator: %s\n", error.c_str());
        return 2;
    }
    const nlohmann::json users = {{"admin", "1234"}};
    std::vector<Device> live(4), loads(2);
    Device remote;
    for (Device& d : live) d.dev = control.Request({{"op", "create_device"}, {"channels", 4}, {"users", users}});
    for (Device& d : loads)
        d.dev = control.Request({{"op", "create_device"},
                                 {"users", users},
                                 {"recordings", {{{"name", "rec01.ps"}, {"channels", {1}}, {"seconds", 4}}}}});
    remote.dev = control.Request(
        {{"op", "create_device"},
         {"channels", 4},
         {"users", users},
         {"recordings", {{{"name", "rec.ps"}, {"channels", {1, 2, 3, 4}}, {"seconds", 4}, {"audio", true}}}}});
    // This order is also the order in which the devices are faulted: four live, two downloading,
    // then the remote one.
    std::vector<Device*> all;
    for (Device& d : live) all.push_back(&d);
    for (Device& d : loads) all.push_back(&d);
    all.push_back(&remote);
    for (Device* d : all)
        if (!d->dev.value("ok", false)) {
            std::printf("soak: the simulator made no device: %s\n", d->dev.dump().c_str());
            return 2;
        }
    // Both download devices were created from the same request, so the first one's description
    // serves for both.
    const nlohmann::json rec = control.Request({{"op", "describe"}, {"id", loads[0].dev["id"]}})["recordings"][0];

    if (!FN(DVS_Init)()) return 2;
    std::vector<DVS_STREAM> streams;
    DVS_PLAY play = nullptr;
    std::vector<Download> downloads(2);
    for (int i = 0; i < 2; ++i) {
        downloads[i].device = &loads[i];
        downloads[i].folder = folder;
        downloads[i].wantPackets = rec["packets"].get<size_t>();
        downloads[i].wantBytes = rec["size"].get<uint64_t>() - 1428;
    }
    int remoteOpens = 0, remoteRefused = 0, faults = 0;

    auto openAll = [&] {
        for (Device* d : all)
            if (!d->Login()) std::printf("soak: device %d did not log in at once\n", d->dev["id"].get<int>());
        for (Device& d : live)
            for (DWORD ch = 0; ch < 4; ++ch) {
                DVS_STREAM s = nullptr;
                if (FN(DVS_OpenRealStream)(d.login.handle, ch, nullptr, &s) && s) {
                    FN(DVS_PlayRealStream)(s, 0);
                    streams.push_back(s);
                }
            }
    };
    // Without reopen, a playback that exists is left alone, even one whose connection was lost;
    // the next reopen replaces it. While the device is offline nothing is tried, so a refusal is
    // counted only when the device looked online.
    auto remoteStep = [&](bool reopen) {
        if (play && reopen) {
            FN(DVS_CloseRemotePlay)(play);
            play = nullptr;
        }
        if (!play && remote.Online()) {
            char file[64] = "rec.ps";
            HWND windows[4] = {};
            DWORD mask = 0xF;
            if (FN(DVS_OpenRemotePlay)(remote.login.handle, file, windows, &mask, 4, &play) && play) {
                FN(DVS_RemotePlayControl)(play, 3);
                ++remoteOpens;
            } else {
                play = nullptr;
                ++remoteRefused;
            }
        }
    };
    // Playback, downloads and streams go first because they depend on the device handles, which
    // the logouts at the end give up.
    auto closeAll = [&] {
        if (play) FN(DVS_CloseRemotePlay)(play);
        play = nullptr;
        for (Download& d : downloads) d.Stop();
        for (size_t i = 0; i < streams.size(); ++i) FN(DVS_CloseRealStream)(streams[i], live[i / 4].login.handle);
        streams.clear();
        for (Device* d : all) d->Logout();
    };
    // Threads may take a while to end after the close, so their count is given up to 15 s to come
    // down, then half a second more for the rest to settle. A timeout is not reported here; it
    // shows in the figures measured next.
    auto settle = [&](const Figures& want) {
        PumpUntil([&] { return Threads() <= want.threads; }, 15000);
        Pump(500);
    };

    // Warm-up: one round of everything, so that first-use allocations are in the baseline.
    const Figures start = Measure();
    openAll();
    remoteStep(false);
    for (Download& d : downloads) d.Step();
    Pump(3000);
    closeAll();
    settle(start);
    // Counters and file numbers start again from zero, keeping only the device, the folder and the
    // expected totals.
    for (Download& d : downloads) {
        Download fresh;
        fresh.device = d.device;
        fresh.folder = d.folder;
        fresh.wantPackets = d.wantPackets;
        fresh.wantBytes = d.wantBytes;
        d = fresh;
    }
    remoteOpens = remoteRefused = 0;
    const Figures base = Measure();
    const std::set<ULONG_PTR> baseHandles = OpenHandles();
    std::printf("soak: before: %zu KiB private, %zu KiB in heaps, %lu handles, %d threads (at start %zu KiB, %zu KiB, "
                "%lu, %d)\n",
                base.privateBytes / 1024, base.heapBytes / 1024, base.handles, base.threads, start.privateBytes / 1024,
                start.heapBytes / 1024, start.handles, start.threads);

    openAll();
    std::printf("soak: %zu live streams, 2 downloads, 1 remote playback for %d s\n", streams.size(), seconds);
    const auto begin = Clock::now();
    auto lastFault = begin, lastReport = begin, lastReopen = begin;
    size_t next = 0;
    Figures peak = Measure();
    while (Clock::now() - begin < std::chrono::seconds(seconds)) {
        Pump(200);
        for (Download& d : downloads) d.Step();
        const auto now = Clock::now();
        // Both tests use the same time, so the clock restarts exactly when a reopen was asked for,
        // whether or not the device was there to open on.
        remoteStep(now - lastReopen > std::chrono::seconds(20));
        if (now - lastReopen > std::chrono::seconds(20)) lastReopen = now;
        // A device drops or reboots every 15 s, in turn.
        if (now - lastFault > std::chrono::seconds(15)) {
            Device* d = all[next % all.size()];
            // Whole rounds alternate between drops and reboots. With seven devices, faults 0 to 6
            // drop each in turn and 7 to 13 reboot them; fault 9 is 9 / 7 = 1, odd, so it reboots
            // all[2].
            if (next / all.size() % 2 == 0)
                control.Request({{"op", "drop"}, {"id", d->dev["id"]}});
            else
                control.Request({{"op", "reboot"}, {"id", d->dev["id"]}, {"down_ms", 3000}});
            ++next;
            ++faults;
            lastFault = now;
        }
        if (now - lastReport > std::chrono::seconds(30)) {
            const Figures f = Measure();
            // Each peak is kept by itself, so the four may come from different moments. They are
            // sampled only with the reports, and a short rise in between is not seen.
            if (f.privateBytes > peak.privateBytes) peak.privateBytes = f.privateBytes;
            if (f.heapBytes > peak.heapBytes) peak.heapBytes = f.heapBytes;
            if (f.handles > peak.handles) peak.handles = f.handles;
            if (f.threads > peak.threads) peak.threads = f.threads;
            int online = 0;
            for (Device* dev : all) online += dev->Online() ? 1 : 0;
            std::printf("soak: %3lld s: %d of %zu devices online, downloads %d+%d whole, %d+%d broken off, remote "
                        "opens %d, %zu KiB private, %zu KiB in heaps, %lu handles, %d threads\n",
                        (long long)std::chrono::duration_cast<std::chrono::seconds>(now - begin).count(), online,
                        all.size(), downloads[0].finished, downloads[1].finished, downloads[0].broken,
                        downloads[1].broken, remoteOpens, f.privateBytes / 1024, f.heapBytes / 1024, f.handles, f.threads);
            lastReport = now;
        }
    }
    closeAll();
    settle(base);
    // Measured before DVS_Cleanup, since the baseline was also taken with the library initialised.
    const Figures after = Measure();
    const std::map<std::string, int> newHandles = sorvik_test::NewHandles(baseHandles);
    FN(DVS_Cleanup)();
    for (Device* d : all) control.Request({{"op", "remove_device"}, {"id", d->dev["id"]}});

    int whole = 0, damaged = 0, broken = 0;
    std::ofstream list(folder + "\\videos.txt");
    for (const Download& d : downloads) {
        whole += d.finished - d.damaged;
        damaged += d.damaged;
        broken += d.broken;
        for (const std::string& v : d.videos) list << v << "\n";
    }
    std::printf("soak: %d faults; downloads: %d whole, %d damaged, %d broken off by a fault; remote playback opened "
                "%d times (%d refused while its device was away)\n",
                faults, whole, damaged, broken, remoteOpens, remoteRefused);
    std::printf("soak: peak: %zu KiB private, %zu KiB in heaps, %lu handles, %d threads\n", peak.privateBytes / 1024,
                peak.heapBytes / 1024, peak.handles, peak.threads);
    // Each side is made signed before subtracting, so that a shrink prints as a negative number:
    // 3000 KiB after 3500 gives -500.
    const auto kib = [](size_t a, size_t b) { return (long long)(a / 1024) - (long long)(b / 1024); };
    std::printf("soak: after: %zu KiB private (%+lld KiB), %zu KiB in heaps (%+lld KiB), %lu handles (%+ld), %d threads "
                "(%+d)\n",
                after.privateBytes / 1024, kib(after.privateBytes, base.privateBytes), after.heapBytes / 1024,
                kib(after.heapBytes, base.heapBytes), after.handles, long(after.handles) - long(base.handles),
                after.threads, after.threads - base.threads);
    // Only a help in finding a leak. The verdict goes by the handle count, so a handle replaced by
    // another is listed here without failing the run.
    if (!newHandles.empty()) {
        std::printf("soak: handles open after the run that were not before:");
        for (const auto& t : newHandles) std::printf(" %d %s", t.second, t.first.c_str());
        std::printf("\n");
    }
    // Memory: heaps keep some freed pages and small caches settle; more than 1 MiB of blocks in
    // use or 8 MiB of committed pages over the start counts as a leak.
    const bool leaked = after.handles > base.handles || after.threads > base.threads ||
                        after.heapBytes > base.heapBytes + 1024 * 1024 ||
                        after.privateBytes > base.privateBytes + 8 * 1024 * 1024;
    // Handles and threads get no allowance. Downloads broken off by a fault are expected and do
    // not fail the run.
    std::printf("soak: %s\n", leaked || damaged ? "FAILED" : "ok");
    return leaked || damaged ? 1 : 0;
}
