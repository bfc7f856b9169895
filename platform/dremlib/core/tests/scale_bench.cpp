// The stand-in's per-call cost against the size of its world: 8, 500 and 5,000
// devices, each road of a big installation (world load, log in all, the config
// reads of each device, live starts, alarms raised by control, LAN search answers,
// log out all) as the DLL's shell drives the core. Prints microseconds per call at
// each size and the ratios 500 / 8 and 5,000 / 500: near 1 is a per-call cost that
// does not grow with the world.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dremsim/call_log.h"
#include "dremsim/config_store.h"
#include "dremsim/control.h"
#include "dremsim/engine.h"
#include "dremsim/lan.h"
#include "dremsim/world.h"
#include "vistrel/devcfg/newer_records.h"

using namespace dremsim;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSizes[] = {8, 500, 5000};
constexpr int kPort = 6000;

std::string AddressOf(int i) {
    const int n = i + 1;
    return "10." + std::to_string(n >> 16) + "." + std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255);
}

std::string NameOf(int i) { return "Site " + std::to_string(i + 1); }

// A device entry as a site's world file would give it: a recorder of 16 channels with
// two users, alarm inputs and a week of recordings.
std::string DeviceJson(int i) {
    return R"({"name": ")" + NameOf(i) + R"(", "type": 2, "address": ")" + AddressOf(i) + R"(", "port": )" +
           std::to_string(kPort) +
           R"(, "users": [{"name": "admin", "password": "pw"}, {"name": "guest", "password": "guest"}],
 "channels": 16, "alarm_in": 4, "alarm_out": 1, "lan": true,
 "record_days": [{"last_days": 7, "start_hour": 6, "end_hour": 22, "file_minutes": 30, "gap_minutes": 2,
                  "events": [{"at": "09:30:00", "minutes": 3, "type": 3}]}]})";
}

std::string WorldJson(int n) {
    std::string s = R"({"search_gap_ms": 0, "devices": [)";
    for (int i = 0; i < n; ++i) s += (i ? ",\n" : "") + DeviceJson(i);
    return s + "]}";
}

World MakeWorld(int n) {
    const std::string text = WorldJson(n);
    World w;
    std::string error;
    if (!ParseWorld(text.data(), text.size(), w, error)) std::fprintf(stderr, "world: %s\n", error.c_str());
    return w;
}

class NullSink : public Sink {
public:
    void OnDeviceEvent(const DeviceEvent& e) override { events += e.code == kEvtLoginOk; }
    void OnMessage(int32_t, int32_t, const std::vector<uint8_t>&) override { ++messages; }
    std::atomic<int> events{0}, messages{0};
};

LoginRequest RequestOf(int i) {
    LoginRequest r;
    r.key = uint64_t(0x10000 + i * 16);  // one login block per device
    r.type = 2;
    r.address = AddressOf(i);
    r.port = kPort;
    r.user = "admin";
    r.password = "pw";
    return r;
}

// An engine with every device of a world of n logged in; ids[i] is device i's login id.
struct LoggedIn {
    explicit LoggedIn(int n) : engine(MakeWorld(n), sink, log) {
        for (int i = 0; i < n; ++i) {
            std::string why;
            engine.Login(RequestOf(i), why);
        }
        engine.Flush();
        for (const Connection& c : engine.Connections()) ids.push_back(c.loginId);
    }
    CallLog log;
    NullSink sink;
    Engine engine;
    std::vector<int32_t> ids;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Micro-seconds per call over the run, for the ratio table.
void PerCall(benchmark::State& state, double seconds, double calls) {
    state.counters["us_per_call"] = calls > 0 ? seconds * 1e6 / calls : 0;
}

void BM_WorldLoad(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string text = WorldJson(n);
    double total = 0, calls = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        World w;
        std::string error;
        benchmark::DoNotOptimize(ParseWorld(text.data(), text.size(), w, error));
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += n;
    }
    PerCall(state, total, calls);
}

// The same devices from one counted entry.
void BM_WorldLoadCounted(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string text =
        R"({"search_gap_ms": 0, "devices": [{"name": "Site {n}", "type": 2, "address": "10.0.0.1",
 "port": 6000, "count": )" +
        std::to_string(n) +
        R"(, "users": [{"name": "admin", "password": "pw"}, {"name": "guest", "password": "guest"}],
 "channels": 16, "alarm_in": 4, "alarm_out": 1, "lan": true,
 "record_days": [{"last_days": 7, "start_hour": 6, "end_hour": 22, "file_minutes": 30, "gap_minutes": 2,
                  "events": [{"at": "09:30:00", "minutes": 3, "type": 3}]}]}]})";
    double total = 0, calls = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        World w;
        std::string error;
        benchmark::DoNotOptimize(ParseWorld(text.data(), text.size(), w, error));
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += n;
    }
    PerCall(state, total, calls);
}

// Logs every device in, each answer delivered, then out again (not timed).
void BM_LoginAll(benchmark::State& state) {
    const int n = int(state.range(0));
    CallLog log;
    NullSink sink;
    Engine engine(MakeWorld(n), sink, log);
    double total = 0, calls = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < n; ++i) {
            std::string why;
            engine.Login(RequestOf(i), why);
        }
        engine.Flush();
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += n;
        for (int i = 0; i < n; ++i) engine.Logout(RequestOf(i).key);
        engine.Flush();
        log.Clear();
    }
    PerCall(state, total, calls);
}

void BM_LogoutAll(benchmark::State& state) {
    const int n = int(state.range(0));
    CallLog log;
    NullSink sink;
    Engine engine(MakeWorld(n), sink, log);
    double total = 0, calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            std::string why;
            engine.Login(RequestOf(i), why);
        }
        engine.Flush();
        const auto a = Clock::now();
        for (int i = 0; i < n; ++i) engine.Logout(RequestOf(i).key);
        engine.Flush();
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += n;
        log.Clear();
    }
    PerCall(state, total, calls);
}

// What the shell does for DVR_GetDVRConfig: the connection and device of the login id,
// then the store's read of one user record (the rights read after each login).
void BM_ConfigGet(benchmark::State& state) {
    const int n = int(state.range(0));
    LoggedIn world(n);
    ConfigService cfg(world.log);
    vistrel::devcfg::NewUserCfg record{};
    size_t next = 0;
    double total = 0, calls = 0;
    for (auto _ : state) {
        const int32_t id = world.ids[next];
        next = (next + 1) % world.ids.size();
        const auto a = Clock::now();
        const auto target = world.engine.TargetOf(id);
        uint32_t got = 0;
        if (target && target->online && target->dev)
            cfg.Get(id, target->device, *target->dev, vistrel::devcfg::NewUserCfg::kCommand, 0, &record, sizeof record,
                    &got);
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += 1;
    }
    PerCall(state, total, calls);
    world.log.Clear();
}

// DVR_RealPlay of channel 1 on 64 devices in turn, each answer taking the device as the
// shell's does, then the players stopped (not timed).
void BM_LiveStart(benchmark::State& state) {
    const int n = int(state.range(0));
    LoggedIn world(n);
    constexpr int kBatch = 64;
    size_t next = 0;
    double total = 0, calls = 0;
    std::vector<int32_t> handles;
    for (auto _ : state) {
        handles.assign(kBatch, 0);
        const auto a = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            PlayRequest req;
            req.devType = 2;
            req.loginId = world.ids[next];
            next = (next + 1) % world.ids.size();
            Engine& engine = world.engine;
            engine.RequestPlay(req, [&engine, &handles, k, id = req.loginId](int32_t handle, const std::string&) {
                handles[size_t(k)] = handle;
                auto device = engine.DeviceOf(id);
                benchmark::DoNotOptimize(device);
            });
        }
        world.engine.Flush();
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += kBatch;
        for (int32_t h : handles) world.engine.StopPlayer(h);
    }
    PerCall(state, total, calls);
}

// An alarm raised through the control entry, the device named by its address, delivered
// to the message callback.
void BM_ControlAlarm(benchmark::State& state) {
    const int n = int(state.range(0));
    LoggedIn world(n);
    for (int32_t id : world.ids) world.engine.SetupAlarm(id);
    constexpr int kBatch = 64;
    int next = 0;
    double total = 0, calls = 0;
    std::vector<std::string> commands;
    for (int i = 0; i < n; ++i)
        commands.push_back(R"({"op":"alarm","address":")" + AddressOf(i) + R"(","port":)" + std::to_string(kPort) +
                           R"(,"entries":[{"kind":1,"channel":0,"state":1}]})");
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            const std::string& cmd = commands[size_t(next)];
            next = (next + 1) % n;
            std::string reply;
            RunControl(&world.engine, world.log, cmd.data(), cmd.size(), reply);
        }
        world.engine.Flush();
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += kBatch;
        world.log.Clear();
    }
    PerCall(state, total, calls);
}

// DVR_SearchDevice as the shell starts it, every device answering, no gap: per answer.
void BM_LanSearch(benchmark::State& state) {
    const int n = int(state.range(0));
    LoggedIn world(n);
    LanSearch search;
    double total = 0, calls = 0;
    for (auto _ : state) {
        std::mutex mu;
        std::condition_variable cv;
        bool ended = false;
        size_t answers = 0;
        const auto a = Clock::now();
        const std::shared_ptr<const World> w = world.engine.CurrentWorld();
        search.Start(w->lan, std::chrono::milliseconds(w->searchGapMs), [&](const uint8_t* record) {
            std::lock_guard<std::mutex> lock(mu);
            if (record) {
                ++answers;
                return;
            }
            ended = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mu);
            cv.wait(lock, [&] { return ended; });
        }
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += double(answers);
    }
    PerCall(state, total, calls);
}

// One line of the call log: in memory only, and mirrored to a file the way the DLL does
// with DREMLIB_SIM_LOG (each line flushed, so that a killed client leaves it whole) and,
// for reference, without the flush.
void CallLogLines(benchmark::State& state, int mirror) {
    CallLog log;
    FILE* f = mirror ? std::tmpfile() : nullptr;
    if (f)
        log.SetMirror([f, mirror](const std::string& line) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fwrite("\r\n", 1, 2, f);
            if (mirror == 2) std::fflush(f);
        });
    const std::string line = "DVR_GetDVRConfig(258, 17, 0x701, 0, 0x7ffc0000, 352, 0x7ffc0200) = 1 (crc=0a1b2c3d)";
    double total = 0, calls = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int k = 0; k < 1000; ++k) log.Add(line);
        const double s = Seconds(a, Clock::now());
        state.SetIterationTime(s);
        total += s, calls += 1000;
        log.Clear();
    }
    PerCall(state, total, calls);
    if (f) std::fclose(f);
}

// Keeps the least microseconds per call of each benchmark and size.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            auto it = r.counters.find("us_per_call");
            if (it == r.counters.end()) continue;
            double& best = best_[r.run_name.function_name][r.run_name.args];
            if (best == 0 || it->second < best) best = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintTable() const {
        std::printf("\nmicroseconds per call (least of the repetitions) and their growth:\n");
        std::printf("%-16s %12s %12s %12s %10s %10s\n", "road", "8", "500", "5000", "500/8", "5000/500");
        for (const auto& entry : best_) {
            const std::string& name = entry.first;
            const auto& bySize = entry.second;
            auto at = [&](int n) {
                auto it = bySize.find(std::to_string(n));
                return it == bySize.end() ? 0.0 : it->second;
            };
            const double a = at(8), b = at(500), c = at(5000);
            if (a == 0 && b == 0 && c == 0) {
                for (const auto& [args, v] : bySize) std::printf("%-16s %12.3f  (%s)\n", name.c_str(), v, args.c_str());
                continue;
            }
            std::printf("%-16s %12.3f %12.3f %12.3f %10.2f %10.2f\n", name.c_str(), a, b, c, a > 0 ? b / a : 0,
                        b > 0 ? c / b : 0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> best_;
};

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--reps=", 0) == 0)
            reps = std::max(1, std::stoi(a.substr(7)));
        else
            rest.push_back(argv[i]);
    }
    const std::pair<const char*, void (*)(benchmark::State&)> sized[] = {
        {"world_load", BM_WorldLoad},       {"world_counted", BM_WorldLoadCounted},
        {"login_all", BM_LoginAll},         {"logout_all", BM_LogoutAll},
        {"config_get", BM_ConfigGet},       {"live_start", BM_LiveStart},
        {"control_alarm", BM_ControlAlarm}, {"lan_answer", BM_LanSearch}};
    for (const auto& [name, fn] : sized) {
        auto* b =
            benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Repetitions(reps)->Unit(benchmark::kMicrosecond);
        for (int n : kSizes) b->Arg(n);
        // The whole-world roads run once per iteration: a few iterations are enough.
        if (fn == BM_WorldLoad || fn == BM_WorldLoadCounted || fn == BM_LoginAll || fn == BM_LogoutAll ||
            fn == BM_LanSearch)
            b->MinTime(0.2);
    }
    for (int mirror : {0, 1, 2})
        benchmark::RegisterBenchmark(mirror == 0   ? "log_line"
                                     : mirror == 1 ? "log_line_file"
                                                   : "log_line_flushed",
                                     [mirror](benchmark::State& s) { CallLogLines(s, mirror); })
            ->UseManualTime()
            ->Repetitions(reps)
            ->Unit(benchmark::kMicrosecond);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    collector.PrintTable();
    benchmark::Shutdown();
    return 0;
}
