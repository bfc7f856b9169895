// Writes and reads back a recording through PSWriter and CPSFile and compares each with a
// plain sequential write and read of the same bytes, measured in the same run.
//   sorvik_ps_bench [--size_mib=N] [--dir=PATH] [--reps=N] [benchmark flags]
// Default: 1024 MiB in the system's temporary folder, 5 repetitions of each, run in
// random order; the ratios use the fastest repetition of each (the first writes of a
// run also pay for the system's first use of the memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vistrel/file_io.h"
#include "sorvik/ps_file.h"
#include "sorvik/ps_writer.h"

using namespace sorvik;
using vistrel::FileMode;
using vistrel::IFile;
using vistrel::MemoryFileSystem;
using vistrel::StdFileSystem;

namespace {

uint64_t g_size = 1024ull << 20;
std::string g_dir;

// The reading benchmarks read files written before any benchmark runs, so that the
// benchmarks can run in any order; the writing ones write files of their own.
std::string PlainPath(bool reading) { return g_dir + (reading ? "/plain_read.bin" : "/plain_write.bin"); }
std::string PsPath(bool reading) { return g_dir + (reading ? "/read.ps" : "/write.ps"); }

// A camera stream: 25 video frames a second (a 64 KiB key frame every 2 s, predicted
// frames of 6 to 24 KiB), 25 audio packets of 320 bytes. The same packets in the same
// order for both ways of writing.
class Stream {
public:
    Stream() {
        key_ = Make(kPacketVideo, 64 << 10);
        for (uint32_t i = 0; i < 16; ++i) predicted_.push_back(Make(kPacketVideo, (6 << 10) + i * 1200));
        audio_ = Make(kPacketAudio, 320);
    }

    // Calls f(data, length) for packets until size bytes have been produced.
    template <class F>
    void Produce(uint64_t size, F&& f) {
        uint64_t done = 0;
        for (uint32_t frame = 0; done < size; ++frame) {
            const uint32_t second = frame / 25;
            std::vector<uint8_t>& v = frame % 50 == 0 ? key_ : predicted_[frame * 7 % 16];
            Stamp(v, second, frame);
            if (!f(v.data(), uint32_t(v.size()))) return;
            Stamp(audio_, second, frame);
            if (!f(audio_.data(), uint32_t(audio_.size()))) return;
            done += v.size() + audio_.size();
        }
    }

private:
    static std::vector<uint8_t> Make(uint8_t type, uint32_t payload) {
        std::vector<uint8_t> p(kPesPacketHeaderSize + payload);
        for (uint32_t i = 0; i < payload; ++i) p[kPesPacketHeaderSize + i] = uint8_t(i * 131 + payload);
        PesPacketHeader h;
        h.type = type;
        h.audioLink = type == kPacketVideo ? 1 : 0;
        h.length = payload;
        WritePesPacketHeader(h, p.data());
        return p;
    }
    void Stamp(std::vector<uint8_t>& p, uint32_t second, uint32_t frame) {
        p[11] = (&p == &key_) ? 0 : (p[7] == kPacketVideo ? 1 : 0);
        StoreU32(&p[12], frame * 40);
        StoreU32(&p[16], 1700000000 + second);
    }
    std::vector<uint8_t> key_;
    std::vector<std::vector<uint8_t>> predicted_;
    std::vector<uint8_t> audio_;
};

void Fresh(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

// Writes the stream with stdio through a 1 MiB buffer; returns the bytes written, 0 on failure.
uint64_t WritePlain(Stream& stream, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    static std::vector<char> buf(1 << 20);
    std::setvbuf(f, buf.data(), _IOFBF, buf.size());  // written out in 1 MiB blocks
    uint64_t bytes = 0;
    bool ok = true;
    stream.Produce(g_size, [&](const uint8_t* p, uint32_t n) {
        bytes += n;
        return ok = std::fwrite(p, 1, n, f) == n;
    });
    return std::fclose(f) == 0 && ok ? bytes : 0;
}

// Writes the stream as a live recording; returns the bytes of packets written, 0 on failure.
uint64_t WriteRecording(Stream& stream, const std::string& path) {
    StdFileSystem fs;
    PSWriter w(fs);
    uint8_t header[kPsFileHeaderSize];
    BuildLiveRecordingHeader(0, 1, "bench", 0, 1700000000, header);
    if (!w.Open(path.c_str(), header, kPsFileHeaderSize, 1, 0, 0, 0)) return 0;
    uint64_t bytes = 0;
    bool ok = true;
    stream.Produce(g_size, [&](const uint8_t* p, uint32_t n) {
        bytes += n;
        return ok = w.PushPacket(p, n);
    });
    w.Close(false);
    return ok ? bytes : 0;
}

void BM_PlainWrite(benchmark::State& state) {
    Stream stream;
    for (auto _ : state) {
        Fresh(state, PlainPath(false));
        const uint64_t bytes = WritePlain(stream, PlainPath(false));
        if (!bytes) return state.SkipWithError("cannot write the plain file");
        state.SetBytesProcessed(int64_t(bytes));
    }
}

void BM_PSWriterWrite(benchmark::State& state) {
    Stream stream;
    for (auto _ : state) {
        Fresh(state, PsPath(false));
        const uint64_t bytes = WriteRecording(stream, PsPath(false));
        if (!bytes) return state.SkipWithError("cannot write the recording");
        state.SetBytesProcessed(int64_t(bytes));
    }
}

void BM_PlainRead(benchmark::State& state) {
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        std::FILE* f = std::fopen(PlainPath(true).c_str(), "rb");
        if (!f) return state.SkipWithError("no plain file");
        uint64_t bytes = 0;
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) bytes += n;
        std::fclose(f);
        benchmark::DoNotOptimize(buf.data());
        state.SetBytesProcessed(int64_t(bytes));
    }
}

void BM_CPSFileRead(benchmark::State& state) {
    StdFileSystem fs;
    for (auto _ : state) {
        CPSFile r(fs);
        if (!r.Open(PsPath(true).c_str(), nullptr)) return state.SkipWithError("cannot open the recording");
        uint64_t bytes = kPesPacketHeaderSize + r.GetPayloadLength();
        while (r.ReadNext()) bytes += kPesPacketHeaderSize + r.GetPayloadLength();
        benchmark::DoNotOptimize(r.GetPayload());
        r.CloseFile();
        state.SetBytesProcessed(int64_t(bytes));
    }
}

// Keeps the fastest real time of every benchmark.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const double t = r.GetAdjustedRealTime();
            auto it = best.find(r.run_name.function_name);
            if (it == best.end() || t < it->second) best[r.run_name.function_name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

}  // namespace

int main(int argc, char** argv) {
    int reps = 5;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> rest = {argv[0], interleave};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--size_mib=", 0) == 0) g_size = std::stoull(a.substr(11)) << 20;
        else if (a.rfind("--dir=", 0) == 0) g_dir = a.substr(6);
        else if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::stoi(a.substr(7)));
        else rest.push_back(argv[i]);
    }
    namespace fsys = std::filesystem;
    const fsys::path dir = fsys::path(g_dir.empty() ? fsys::temp_directory_path() : fsys::path(g_dir)) /
                           ("sorvik_bench_" + std::to_string(std::random_device()()));
    fsys::create_directories(dir);
    g_dir = dir.string();

    for (auto [name, fn] : {std::make_pair("BM_PlainWrite", BM_PlainWrite), std::make_pair("BM_PSWriterWrite", BM_PSWriterWrite),
                            std::make_pair("BM_PlainRead", BM_PlainRead), std::make_pair("BM_CPSFileRead", BM_CPSFileRead)})
        benchmark::RegisterBenchmark(name, fn)->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);

    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    std::printf("recording of %llu MiB in %s\n", (unsigned long long)(g_size >> 20), g_dir.c_str());
    {
        Stream stream;
        if (!WritePlain(stream, PlainPath(true)) || !WriteRecording(stream, PsPath(true))) {
            std::fprintf(stderr, "cannot write the files to read in %s\n", g_dir.c_str());
            fsys::remove_all(dir);
            return 1;
        }
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    fsys::remove_all(dir);

    auto ratio = [&](const char* a, const char* b) {
        const auto x = collector.best.find(a), y = collector.best.find(b);
        if (x == collector.best.end() || y == collector.best.end() || y->second <= 0) return;
        std::printf("%-18s / %-14s = %.3f\n", a, b, x->second / y->second);
    };
    ratio("BM_PSWriterWrite", "BM_PlainWrite");
    ratio("BM_CPSFileRead", "BM_PlainRead");
    return 0;
}
