// Vistrel.exe's own wall against the stand-in's devices: for 4, 16 and 64 live D1 channels
// (a device of that many channels, opened with the device menu's "open all" on a wall of as many
// windows), the frames the stand-in drew into the wall per stream and second first, then the
// client process's CPU per drawn frame against two bare decodes of the same clips with the same
// FFmpeg DLLs, measured in the same run once the client has ended: the clips one after the
// other on this program's thread, and the wall's streams decoded at once as the stand-in's
// render threads decode them (a thread and a decoder per stream, paced at the frame rate,
// nothing shown). Then where a drawn frame's time went: the stand-in's render threads' steps
// and CPU, and the rest of the client's CPU. A benchmark, not a test.
//
//   vistrel_wall_bench.exe [SECONDS] [WALL...]   (default 10 s, every wall: nvr4 nvr16 dvr4 dvr16 dvr64)
//
// Run from build/win64/bin through ../wine-run with VISTREL_WINE_DESKTOP=1.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_helpers.h"
#include "ffmpeg_codec.h"

using namespace e2e;
using nlohmann::json;

namespace {

constexpr int kOpenAll = 30012;  // the device menu's "open all"
constexpr int kFrameRate = 25;

// Type 2 devices (NVRs) show at most 16 channels live (the account's rights cover 16), so the 64
// channels are a DVR's (type 0); 4 and 16 go both ways. The two types draw differently: the
// client's drawing of an NVR's window gets a picture-sized surface, a DVR's the window-sized one.
struct WallDevice {
    const char* key;  // as the command line names it
    int type;
    int channels;
    const char* name;
    const char* address;
    int port;
};
const WallDevice kDevices[] = {{"nvr4", 2, 4, "Wall NVR Four", "192.0.2.41", 6000},
                               {"nvr16", 2, 16, "Wall NVR Sixteen", "192.0.2.42", 6000},
                               {"dvr4", 0, 4, "Wall DVR Four", "192.0.2.44", 8000},
                               {"dvr16", 0, 16, "Wall DVR Sixteen", "192.0.2.45", 8000},
                               {"dvr64", 0, 64, "Wall DVR Sixty-four", "192.0.2.46", 8000}};

std::string World() {
    std::string devices;
    for (const WallDevice& d : kDevices) {
        if (!devices.empty()) devices += ",";
        devices += std::string(R"({"name": ")") + d.name + R"(", "type": )" + std::to_string(d.type) +
                   R"(, "address": ")" + d.address + R"(", "port": )" + std::to_string(d.port) + R"(, "channels": )" +
                   std::to_string(d.channels) + R"(, "users": [{"name": "admin", "password": "57395184"}])" +
                   (d.type == 2 ? R"(, "version": "3.1.0", "build": "2430.1")" : "") + "}";
    }
    return R"({"frame_rate": )" + std::to_string(kFrameRate) + R"(, "devices": [)" + devices + "]}";
}

// The split of the next start; the devices once, and every channel on the main stream (D1) with
// none remembered on the wall (a start reopens what the last one showed).
bool Seed(const ProgramFolder& folder, int split) {
    auto conn = folder.OpenDatabase();
    if (!conn) return false;
    using vistrel::db::Value;
    if (!conn->Execute("UPDATE [VideoInfo] SET VideoChannelNum = ?", {Value(std::to_string(split))}) ||
        !conn->Execute("UPDATE [CarmeraInfoMng] SET SavePreview = '0', SaveCodeStream = '0'"))
        return false;
    for (const WallDevice& d : kDevices)
        if (!conn->Execute("INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, "
                           "AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) SELECT "
                           "'admin', ?, ?, ?, 'admin', '57395184', 1, '1', ?, '0', '', '', -1 "
                           "WHERE NOT EXISTS (SELECT 1 FROM [DeviceInfoMng] WHERE DevIP = ?)",
                           {Value(d.name), Value(d.address), Value(std::to_string(d.port)),
                            Value(std::to_string(d.type)), Value(d.address)}))
            return false;
    return true;
}

// New channels of the devices' first login on the main stream: the settings file's default.
bool MainStreamByDefault(const ProgramFolder& folder) {
    const std::wstring path = folder.Dir() + L"Vistrel.xml";
    std::string text;
    {
        std::ifstream in(path.c_str(), std::ios::binary);
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::string open = "<DefaultCodeStream>", close = "</DefaultCodeStream>";
    const size_t a = text.find(open), b = text.find(close);
    if (a == std::string::npos || b == std::string::npos || b < a) return false;
    text.replace(a + open.size(), b - a - open.size(), "0");
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

double Seconds(const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; }

// The client's CPU time from the host's /proc (Wine shows the host's root as drive Z:): under
// Wine, GetProcessTimes of another process counts only a small part of its threads' time. The
// process is the one whose command line is the program's path in the folder.
std::string ProcStatOf(const std::wstring& exe) {
    const std::string want = Narrow(exe);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string found;
    do {
        const std::string name = fd.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(("Z:\\proc\\" + name + "\\cmdline").c_str(), std::ios::binary);
        std::string cmd;
        std::getline(in, cmd, '\0');
        if (cmd == want) found = "Z:\\proc\\" + name + "\\stat";
    } while (found.empty() && FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

// User and system seconds of the process (all its threads), -1 when unreadable.
double ProcessCpu(const std::string& stat) {
    std::ifstream in(stat.c_str());
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    double user = -1, system = -1;
    for (int i = 0; fields >> f; ++i) {
        if (i == 11) user = std::atof(f.c_str());
        if (i == 12) system = std::atof(f.c_str());
    }
    return user < 0 || system < 0 ? -1 : (user + system) / 100.0;  // clock ticks of 10 ms
}

double ThreadCpu() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    return Seconds(kernel) + Seconds(user);
}

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// The host's load average (Wine shows the host's root as drive Z:), "" elsewhere.
std::string LoadAverage() {
    std::ifstream in("Z:\\proc\\loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a.empty() ? std::string() : a + " " + b + " " + c;
}

// The stand-in's render threads' steps, as its players query names them (microseconds of wall
// time summed over the threads; spans of one thread never overlap).
const char* const kSteps[][2] = {
    {"us_decode", "decode (FFmpeg)"},
    {"us_convert", "conversion to BGR at the picture's size"},
    {"us_effects", "picture adjustment"},
    {"us_load", "copy into the picture's DIB"},
    {"us_captions", "captions (from masks; DrawText at full size)"},
    {"us_keep", "kept for captures (the picture, or the frame's planes)"},
    {"us_record", "recording"},
    {"us_callback", "draw callbacks (the client's drawing)"},
    {"us_scale", "scaling into the window's back buffer (with the conversion, from the frame)"},
    {"us_show", "GetDC, BitBlt to the window, ReleaseDC (Wine's GDI, X11)"},
};
constexpr size_t kStepCount = std::size(kSteps);

// Frames drawn by every player of the stand-in, and how many players play the main stream.
struct Drawn {
    int64_t frames = 0;
    int players = 0, main = 0, drawing = 0;
    int64_t steps[kStepCount] = {};
    int64_t threadCpu = 0;  // microseconds, -1 when a thread's was unreadable
};

bool Players(const ProgramFolder& folder, Drawn* out) {
    const std::string reply = folder.Control(R"({"op": "players"})");
    if (reply.empty() || reply[0] == '!') return false;
    const json j = json::parse(reply, nullptr, false);
    if (!j.is_object() || !j.contains("players")) return false;
    *out = Drawn();
    for (const json& p : j["players"]) {
        const int64_t n = p.value("frames_drawn", int64_t(0));
        out->frames += n;
        ++out->players;
        out->main += p.value("stream", std::string()) == "main";
        out->drawing += n > 0;
        for (size_t i = 0; i < kStepCount; ++i) out->steps[i] += p.value(kSteps[i][0], int64_t(0));
        const int64_t cpu = p.value("us_thread_cpu", int64_t(-1));
        out->threadCpu = cpu < 0 || out->threadCpu < 0 ? -1 : out->threadCpu + cpu;
    }
    return true;
}

// ---- the bare decode: the clips the stand-in plays, through the same FFmpeg DLLs ----

using dremshell::Codec;
using Units = std::vector<std::vector<uint8_t>>;  // a clip's access units

Units AccessUnits(const Codec& c, const std::wstring& path) {
    Units units;
    std::ifstream in(path.c_str(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return units;
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVCodecParserContext* parser = c.parserInit(AV_CODEC_ID_H264);
    AVCodecContext* ctx = c.allocContext(c.findDecoder(AV_CODEC_ID_H264));
    const uint8_t* at = bytes.data();
    int left = int(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = c.parse(parser, ctx, &out, &outSize, at, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) units.emplace_back(out, out + outSize);
        if (left == 0) break;
        at += used;
        left -= used;
    }
    c.parserClose(parser);
    c.freeContext(&ctx);
    return units;
}

// A decoder context set as the stand-in's render thread sets it (one thread of FFmpeg's own).
class BareDecoder {
public:
    explicit BareDecoder(const Codec& c) : c_(c) {
        const AVCodec* h264 = c.findDecoder(AV_CODEC_ID_H264);
        ctx_ = h264 ? c.allocContext(h264) : nullptr;
        if (!ctx_) return;
        ctx_->thread_count = 1;
        if (c.open(ctx_, h264, nullptr) < 0) c.freeContext(&ctx_);
        packet_ = c.packetAlloc();
        frame_ = c.frameAlloc();
    }
    ~BareDecoder() {
        if (ctx_) c_.freeContext(&ctx_);
        if (frame_) c_.frameFree(&frame_);
        if (packet_) {
            packet_->data = nullptr;
            packet_->size = 0;
            c_.packetFree(&packet_);
        }
    }
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    bool Opened() const { return ctx_ && packet_ && frame_; }
    // Sends one access unit; the pictures that came out.
    int Decode(const std::vector<uint8_t>& unit) {
        padded_.assign(unit.begin(), unit.end());
        padded_.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet_->data = padded_.data();
        packet_->size = int(unit.size());
        return c_.sendPacket(ctx_, packet_) < 0 ? 0 : Receive();
    }
    // The pictures the decoder still held.
    int Drain() { return c_.sendPacket(ctx_, nullptr) < 0 ? 0 : Receive(); }

private:
    int Receive() {
        int n = 0;
        while (c_.receiveFrame(ctx_, frame_) == 0) ++n;
        return n;
    }

    const Codec& c_;
    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    std::vector<uint8_t> padded_;
};

// Thread CPU seconds per decoded picture, the clips one after the other on this thread, each
// looped as often as given; -1 when the decoder does not open.
double BareDecode(const Codec& c, const std::vector<Units>& clips, int loops, int* pictures) {
    *pictures = 0;
    const double start = ThreadCpu();
    for (const Units& units : clips) {
        BareDecoder d(c);
        if (!d.Opened()) {
            *pictures = 0;
            return -1;
        }
        for (int loop = 0; loop < loops; ++loop)
            for (const auto& u : units) *pictures += d.Decode(u);
        *pictures += d.Drain();
    }
    const double spent = ThreadCpu() - start;
    return *pictures > 0 ? spent / *pictures : -1;
}

// Thread CPU seconds per decoded picture with the streams decoded at once as the stand-in's
// render threads decode them: each stream on a thread of its own with its own decoder, one
// access unit every 1/kFrameRate s around its clip for the given seconds, the threads' starts
// spread over one frame's time. Nothing is shown. -1 when a decoder does not open. inDecoder
// gets the seconds spent in the decoder's calls per picture (wall time, as the stand-in's
// decode step counts it).
double BareDecodeAtOnce(const Codec& c, const std::vector<const Units*>& streams, double seconds, int* pictures,
                        double* inDecoder) {
    using Clock = std::chrono::steady_clock;
    struct Tally {
        double cpu = 0, inDecoder = 0;
        int pictures = 0;
        bool opened = false;
    };
    std::vector<Tally> tallies(streams.size());
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kFrameRate;
    // Later than every thread's decoder is open.
    const auto start = Clock::now() + std::chrono::milliseconds(500);
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < streams.size(); ++i)
        threads.emplace_back([&, i] {
            BareDecoder d(c);
            Tally& t = tallies[i];
            t.opened = d.Opened();
            if (!t.opened || streams[i]->empty()) return;
            const Units& units = *streams[i];
            auto next = start + period * int(i) / int(streams.size());
            std::this_thread::sleep_until(next);
            const double cpu0 = ThreadCpu();
            for (size_t at = 0; next < end; at = (at + 1) % units.size()) {
                std::this_thread::sleep_until(next);
                const double t0 = Now();
                t.pictures += d.Decode(units[at]);
                t.inDecoder += Now() - t0;
                next += period;
                if (next < Clock::now()) next = Clock::now();  // late: no catching up, as the stand-in
            }
            t.cpu = ThreadCpu() - cpu0;
        });
    for (std::thread& t : threads) t.join();
    double cpu = 0, spent = 0;
    *pictures = 0;
    for (const Tally& t : tallies) {
        if (!t.opened) return -1;
        cpu += t.cpu;
        spent += t.inDecoder;
        *pictures += t.pictures;
    }
    *inDecoder = *pictures > 0 ? spent / *pictures : -1;
    return *pictures > 0 ? cpu / *pictures : -1;
}

// ---- one wall ----

struct Figures {
    double perStreamPerSecond = 0, cpuPerFrame = 0, cores = 0, idleCores = 0;
    double bare = 0, bareAtOnce = 0;  // CPU seconds per picture: one thread; every stream at once
    double bareAtOnceInDecoder = 0;   // the latter's decoder calls, wall time
    double steps[kStepCount] = {};  // ms per drawn frame
    double renderCpu = -1;          // the render threads' CPU, ms per drawn frame; -1 unknown
    int players = 0, main = 0;
    std::string load;
};

bool RunWall(const ProgramFolder& folder, const WallDevice& device, double seconds, const Codec& codec, Figures* out) {
    if (!Seed(folder, device.channels)) {
        std::fprintf(stderr, "the database could not be prepared\n");
        return false;
    }
    {
        Client client(folder);
        if (!client.Started()) return false;
        HWND main = client.Login(L"Pass1");
        if (!main) return false;
        if (!rig::PumpUntil([&] { return Count(folder.CallLog(), "event 201 ") >= int(std::size(kDevices)); }, 60000)) {
            std::fprintf(stderr, "the devices did not log in\n");
            return false;
        }
        HWND tree = nullptr;
        rig::PumpUntil([&] { return (tree = TreeOf(main, kDeviceTree)) != nullptr; }, 20000);
        if (!tree) return false;
        RemoteBuffer buf(client.Pid(), 4096);
        HTREEITEM item = nullptr;
        const std::wstring name(device.name, device.name + std::strlen(device.name));
        // The device with its channels under it.
        rig::PumpUntil(
            [&] {
                item = DeviceItem(tree, buf, name);
                return item && SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item)) != 0;
            },
            30000);
        if (!item) {
            std::fprintf(stderr, "no tree item of %s\n", device.name);
            return false;
        }
        // The client's own CPU with the devices logged in and nothing open.
        const std::string stat = ProcStatOf(folder.Dir() + L"Vistrel.exe");
        if (stat.empty() || ProcessCpu(stat) < 0) {
            std::fprintf(stderr, "the client's process is not found under Z:\\proc\n");
            return false;
        }
        {
            const double cpu0 = ProcessCpu(stat), t0 = Now();
            rig::PumpUntil([] { return false; }, DWORD(seconds * 500));
            out->idleCores = (ProcessCpu(stat) - cpu0) / (Now() - t0);
        }
        // The device becomes the pane's current item by a double-click (which opens no channel),
        // then the menu's command opens every channel on the wall from the selected window on.
        Drawn d;
        // Another try only while nothing opened: the starts of many channels take a while.
        for (int attempt = 0; attempt < 5 && !(Players(folder, &d) && d.players > 0); ++attempt) {
            DoubleClickAt(PointAtItem(tree, buf, item));
            rig::PumpUntil([&] { return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) == item; }, 3000);
            PostMessageW(GetParent(tree), WM_COMMAND, kOpenAll, 0);
            rig::PumpUntil([&] { return Players(folder, &d) && d.players > 0; }, 20000);
        }
        rig::PumpUntil([&] { return Players(folder, &d) && d.players >= device.channels; }, 120000);
        if (d.players < device.channels) {
            std::fprintf(stderr, "%d of %d channels opened; the last of the stand-in's log:\n", d.players,
                         device.channels);
            const std::vector<std::string> log = folder.CallLog();
            for (size_t i = log.size() > 8 ? log.size() - 8 : 0; i < log.size(); ++i)
                std::fprintf(stderr, "  %s\n", log[i].c_str());
            return false;
        }
        ParkPointer(main);
        // The clock starts once every window has shown a picture.
        if (!rig::PumpUntil([&] { return Players(folder, &d) && d.drawing >= device.channels; }, 120000)) {
            std::fprintf(stderr, "%d of %d windows drew a picture\n", d.drawing, device.channels);
            return false;
        }
        Drawn before, after;
        Players(folder, &before);
        const double cpu0 = ProcessCpu(stat), t0 = Now();
        rig::PumpUntil([] { return false; }, DWORD(seconds * 1000));
        Players(folder, &after);
        const double cpu1 = ProcessCpu(stat), t1 = Now();
        out->load = LoadAverage();
        const double frames = double(after.frames - before.frames);
        out->players = after.players;
        out->main = after.main;
        out->perStreamPerSecond = frames / after.players / (t1 - t0);
        out->cpuPerFrame = frames > 0 ? (cpu1 - cpu0) / frames : 0;
        out->cores = (cpu1 - cpu0) / (t1 - t0);
        for (size_t i = 0; i < kStepCount; ++i)
            out->steps[i] = frames > 0 ? double(after.steps[i] - before.steps[i]) / 1000 / frames : 0;
        if (after.threadCpu >= 0 && before.threadCpu >= 0 && frames > 0)
            out->renderCpu = double(after.threadCpu - before.threadCpu) / 1000 / frames;
    }  // the client ends here

    // The same clips decoded bare once the client is gone: one after the other on this thread,
    // then every stream of the wall at once (channels past the 16th play the clips again).
    std::vector<Units> clips;
    for (int ch = 0; ch < std::min(device.channels, 16); ++ch) {
        wchar_t name[64];
        swprintf(name, 64, L"DremlibMedia\\CH%02d-main.h264", ch + 1);
        clips.push_back(AccessUnits(codec, rig::ProgramDir() + name));
    }
    int pictures = 0;
    out->bare = BareDecode(codec, clips, 3, &pictures);
    std::vector<const Units*> streams;
    for (int ch = 0; ch < out->players; ++ch) streams.push_back(&clips[size_t(ch) % clips.size()]);
    out->bareAtOnce = BareDecodeAtOnce(codec, streams, seconds, &pictures, &out->bareAtOnceInDecoder);
    return out->bare > 0 && out->bareAtOnce > 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    std::vector<const WallDevice*> walls;
    for (int i = 2; i < argc; ++i) {
        const WallDevice* found = nullptr;
        for (const WallDevice& d : kDevices)
            if (std::strcmp(d.key, argv[i]) == 0) found = &d;
        if (!found) {
            std::fprintf(stderr, "unknown wall %s (nvr4 nvr16 dvr4 dvr16 dvr64)\n", argv[i]);
            return 2;
        }
        walls.push_back(found);
    }
    if (walls.empty())
        for (const WallDevice& d : kDevices) walls.push_back(&d);
    std::string why;
    const Codec* loaded = dremshell::LoadCodec(why);
    if (!loaded) {
        std::fprintf(stderr, "FFmpeg beside the program: %s\n", why.c_str());
        return 1;
    }
    const Codec& codec = *loaded;
    ProgramFolder folder(L"wall_bench");
    RegisterAdmin(folder);
    if (!folder.SetWorld(World()) || !MainStreamByDefault(folder)) {
        std::fprintf(stderr, "the program folder could not be prepared\n");
        return 1;
    }
    std::printf("Vistrel.exe's wall, the stand-in's devices at %d fps, D1 main streams, %.0f s each\n", kFrameRate,
                seconds);
    std::printf("%-6s  %28s  %26s  %28s  %13s  %s\n", "wall", "frames drawn/stream/s (goal)", "CPU/frame / bare decode",
                "/ same streams bare at once", "cores (idle)", "load average");
    int failed = 0;
    for (const WallDevice* device : walls) {
        Figures f;
        if (!RunWall(folder, *device, seconds, codec, &f)) {
            std::printf("%-6s  (no figures: see above)\n", device->key);
            ++failed;
            continue;
        }
        std::printf("%-6s  %20.1f (%d)  %10.2f (%.2f / %.2f ms)  %19.2f (%.2f ms)  %5.2f (%4.2f)  %s%s\n",
                    device->key, f.perStreamPerSecond, kFrameRate, f.cpuPerFrame / f.bare, f.cpuPerFrame * 1e3,
                    f.bare * 1e3, f.cpuPerFrame / f.bareAtOnce, f.bareAtOnce * 1e3, f.cores, f.idleCores,
                    f.load.c_str(),
                    f.main == f.players ? "" : "  (not every player on the main stream)");
        // Where a drawn frame's time goes: the render threads' steps (wall time) and CPU, and the
        // rest of the client's CPU (its window thread, Wine's other threads).
        double stepsSum = 0;
        for (double v : f.steps) stepsSum += v;
        std::printf("        split, ms per drawn frame: the stand-in's render threads' steps %.3f (wall time), their CPU "
                    "%.3f, the rest of the client's CPU %.3f (both CPU figures in the host's 10 ms ticks)\n",
                    stepsSum, f.renderCpu, f.renderCpu >= 0 ? std::max(0.0, f.cpuPerFrame * 1e3 - f.renderCpu) : -1.0);
        for (size_t i = 0; i < kStepCount; ++i) std::printf("          %7.3f  %s\n", f.steps[i], kSteps[i][1]);
        std::printf("          %7.3f  bare decode of the same streams at once, CPU per picture (in the decoder's "
                    "calls, wall time: %.3f; one thread: %.3f)\n",
                    f.bareAtOnce * 1e3, f.bareAtOnceInDecoder * 1e3, f.bare * 1e3);
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
