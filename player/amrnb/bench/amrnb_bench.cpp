// Ten minutes of speech per mode through our codec and through Debian's
// libopencore-amrnb in the same run; the table at the end gives our time
// over the library's per mode (below 1.0: ours is faster). Meaningful only
// from an optimised build without sanitizers (preset native-release).
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "amr_decoder.h"
#include "amr_encoder.h"
#include "frame_format.h"

namespace {

constexpr int kFrame = 160;
constexpr size_t kFrames = 10 * 60 * 50;  // ten minutes
const char* const kModeNames[8] = {"MR475", "MR515", "MR59",  "MR67",
                                   "MR74",  "MR795", "MR102", "MR122"};

// The build's speech signal repeated to ten minutes.
const std::vector<int16_t>& speech() {
  // The lambda runs on the first call and later calls reuse the samples. Both benchmarks reach it
  // before interleave starts its clock, so reading the file is not timed.
  static const std::vector<int16_t> pcm = [] {
    std::ifstream in(std::string(AMRNB_SIGNAL_DIR) + "/speech.raw", std::ios::binary);
    if (!in) throw std::runtime_error("missing test signal speech.raw");
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> one(raw.size() / 2);
    // Bytes are joined low byte first. The casts to uint8_t stop a byte of 0x80 or more from being
    // sign-extended over the high half: FE FF becomes 0xFFFE, which is -2. An odd last byte is
    // dropped by the halved size.
    for (size_t i = 0; i < one.size(); i++)
      one[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                    (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    std::vector<int16_t> out(kFrames * kFrame);
    for (size_t i = 0; i < out.size(); i++) out[i] = one[i % one.size()];
    return out;
  }();
  return pcm;
}

using Frames = std::vector<std::vector<uint8_t>>;

// The library's storage-format frames of the speech in one mode.
const Frames& frames(int mode) {
  // A mode is encoded once and kept for the repetitions. A std::map does not move its elements, so
  // references handed out earlier stay valid when another mode is added.
  static std::map<int, Frames> cache;
  auto it = cache.find(mode);
  if (it != cache.end()) return it->second;
  Frames f;
  void* st = Encoder_Interface_init(0);
  const std::vector<int16_t>& pcm = speech();
  for (size_t i = 0; i < kFrames; i++) {
    uint8_t out[64];
    int16_t work[kFrame];
    std::copy(&pcm[i * kFrame], &pcm[i * kFrame] + kFrame, work);
    int n = Encoder_Interface_Encode(st, static_cast<enum Mode>(mode), work, out, 0);
    f.emplace_back(out, out + n);
  }
  Encoder_Interface_exit(st);
  return cache.emplace(mode, std::move(f)).first->second;
}

// Thread CPU time in seconds.
double cpu_now() {
  timespec ts;
  // This clock stands still while the thread is descheduled, so time given to other processes is
  // not counted.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs ours and the library's over the same blocks of frames in turn
// (alternating which goes first), so that the load of the shared machine
// falls on both alike. Reports our time as the benchmark's time and both
// totals as counters.
template <class Ours, class Library>
void interleave(benchmark::State& state, Ours ours, Library library) {
  constexpr size_t kBlock = 250;
  for (auto _ : state) {
    double t_ours = 0, t_lib = 0;
    for (size_t b = 0; b < kFrames; b += kBlock) {
      const size_t e = std::min(kFrames, b + kBlock);
      for (int k = 0; k < 2; k++) {
        // Even blocks start with ours and odd blocks with the library's: at b = 0 the first pass
        // gives true == true, at b = 250 it gives true == false. The second pass takes the other
        // one, so both run once over each of the 120 blocks.
        const bool ours_now = (k == 0) == ((b / kBlock) % 2 == 0);
        const double t0 = cpu_now();
        if (ours_now)
          ours(b, e);
        else
          library(b, e);
        (ours_now ? t_ours : t_lib) += cpu_now() - t0;
      }
    }
    // The benchmarks are registered with UseManualTime, so the time reported is the one set here,
    // without the library's share.
    state.SetIterationTime(t_ours);
    state.counters["ours_s"] = t_ours;
    state.counters["library_s"] = t_lib;
    state.counters["ratio"] = t_ours / t_lib;
  }
}

// Both decoders get the same frames, made by the library's encoder before the timing. Each keeps
// its state from block to block and so hears one unbroken stream, despite the alternation.
void BM_Decode(benchmark::State& state) {
  const Frames& f = frames(static_cast<int>(state.range(0)));
  int16_t out[kFrame];
  amrnb::AmrDecoder* ours = amrnb::amr_decoder_create();
  void* lib = Decoder_Interface_init();
  interleave(
      state,
      [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
          amrnb::amr_decoder_frame(ours, f[i].data(), f[i].size(), amrnb::FORMAT_MMS, out);
          benchmark::DoNotOptimize(out);
        }
      },
      [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
          Decoder_Interface_Decode(lib, f[i].data(), out, 0);
          benchmark::DoNotOptimize(out);
        }
      });
  Decoder_Interface_exit(lib);
  amrnb::amr_decoder_destroy(ours);
}

// DTX is off for both encoders, so neither replaces speech frames with comfort noise.
void BM_Encode(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::vector<int16_t>& pcm = speech();
  amrnb::AmrEncoder* ours = amrnb::amr_encoder_create(0);
  void* lib = Encoder_Interface_init(0);
  uint8_t out[64];
  int16_t work[kFrame];
  interleave(
      state,
      [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
          // amr_encoder_frame changes its input in place, so it gets a fresh copy and the shared
          // samples stay intact for later runs. The library's loop makes the same copy and so
          // bears the same cost.
          std::copy(&pcm[i * kFrame], &pcm[i * kFrame] + kFrame, work);
          benchmark::DoNotOptimize(amrnb::amr_encoder_frame(
              ours, work, static_cast<amrnb::Mode>(mode), amrnb::FORMAT_MMS, out));
        }
      },
      [&](size_t b, size_t e) {
        for (size_t i = b; i < e; i++) {
          std::copy(&pcm[i * kFrame], &pcm[i * kFrame] + kFrame, work);
          benchmark::DoNotOptimize(
              Encoder_Interface_Encode(lib, static_cast<enum Mode>(mode), work, out, 0));
        }
      });
  Encoder_Interface_exit(lib);
  amrnb::amr_encoder_destroy(ours);
}

// Sums both totals over the repetitions for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // With repetitions the framework also reports aggregates such as the mean. Adding those
      // would count the same time again, so only real iterations are summed.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto ours = r.counters.find("ours_s");
      auto lib = r.counters.find("library_s");
      if (ours == r.counters.end() || lib == r.counters.end()) continue;
      // The key has the form BM_Encode/7, which Ratio builds again from the function name and
      // mode.
      Totals& t = totals_[r.run_name.function_name + "/" + r.run_name.args];
      t.ours += ours->second;
      t.lib += lib->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\nCPU time of ours / CPU time of the library, ten minutes of speech per mode:\n");
    std::printf("%-7s %8s %8s\n", "mode", "encode", "decode");
    for (int m = 0; m < 8; m++)
      std::printf("%-7s %8s %8s\n", kModeNames[m], Ratio("BM_Encode", m).c_str(),
                  Ratio("BM_Decode", m).c_str());
  }

 private:
  struct Totals {
    double ours = 0, lib = 0;
  };

  std::string Ratio(const char* what, int mode) const {
    auto it = totals_.find(std::string(what) + "/" + std::to_string(mode));
    // A mode with no summed run, for example one left out by a benchmark filter, shows a dash.
    if (it == totals_.end() || it->second.lib <= 0) return "-";
    char buf[32];
    // This is a ratio of sums: 2.0, 2.2 and 1.8 s of ours against three times 2.5 s gives 6.0 /
    // 7.5 = 0.80.
    std::snprintf(buf, sizeof buf, "%.2f", it->second.ours / it->second.lib);
    return buf;
  }

  std::map<std::string, Totals> totals_;
};

}  // namespace

int main(int argc, char** argv) {
  for (auto fn : {BM_Encode, BM_Decode})
    benchmark::RegisterBenchmark(fn == BM_Encode ? "BM_Encode" : "BM_Decode", fn)
        ->DenseRange(0, 7)
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The totals are filled through ReportRuns while the benchmarks run, so the table must come
  // after them.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
