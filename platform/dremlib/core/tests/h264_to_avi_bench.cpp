// Throughput of the converter of raw recordings into AVI files against
// `ffmpeg -c copy` of the same stream into AVI, in the same run, on a long
// one-channel recording (an encoder's clip repeated, led by the family
// record; ffmpeg gets the stream without it). Prints both and their ratio;
// not a test. Build: preset native-release. Usage: dremsim_convert_bench [MiB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dremsim/h264_to_avi.h"
#include "dremsim/picture.h"
#include "vistrel/file_io.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Returns the seconds of one conversion, or -1 if a file can't be opened or the conversion or the
// final flush fails. The clock starts before the files are opened, so opening and scanning the
// source count too. frames is set only on success.
double Ours(const std::string& source, const std::string& target, uint32_t* frames) {
    vistrel::StdFileSystem fs;
    const auto start = Clock::now();
    auto in = fs.Open(source, vistrel::FileMode::Read);
    auto out = fs.Open(target, vistrel::FileMode::CreateReadWrite);
    if (!in || !out) return -1;
    dremsim::H264ToAvi c(*in);
    std::string why;
    if (!c.Open(&why) || c.Run(*out, nullptr, nullptr, &why) != dremsim::H264ToAvi::Result::Done || !out->Flush()) {
        std::fprintf(stderr, "conversion failed: %s\n", why.c_str());
        return -1;
    }
    // Closes the output while the clock still runs, as ffmpeg's time also includes closing its
    // file.
    out.reset();
    *frames = c.Frames();
    return Seconds(start);
}

// Times the whole command, process start included; a nonzero status gives -1. The single quotes
// let the paths hold spaces, and -y overwrites the file of the round before.
double Ffmpeg(const std::string& source, const std::string& target) {
    const std::string cmd = "ffmpeg -nostdin -v error -y -f h264 -i '" + source + "' -c copy '" + target + "'";
    const auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument 256 MiB; atoi gives 0 for text that is no number, which max raises to 1.
    const size_t mib = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 256;
    std::ifstream clipFile(DREMSIM_BENCH_CLIP, std::ios::binary);
    const std::vector<uint8_t> clip((std::istreambuf_iterator<char>(clipFile)), std::istreambuf_iterator<char>());
    if (clip.empty()) {
        std::fprintf(stderr, "no clip at %s\n", DREMSIM_BENCH_CLIP);
        return 1;
    }
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const std::string tag = std::to_string(long(std::chrono::system_clock::now().time_since_epoch().count() % 100000));
    const std::string recording = dir + "/convert_bench_" + tag + ".h264";
    const std::string plain = dir + "/convert_bench_plain_" + tag + ".h264";
    const std::string ours = dir + "/convert_bench_ours_" + tag + ".avi";
    const std::string theirs = dir + "/convert_bench_ffmpeg_" + tag + ".avi";
    {
        // The block closes both files at its end, so everything is written out before the size is
        // taken and the rounds read them.
        const auto family = dremsim::FamilyRecord(0, {0});
        std::ofstream r(recording, std::ios::binary), p(plain, std::ios::binary);
        r.write(reinterpret_cast<const char*>(family.data()), std::streamsize(family.size()));
        // Writes whole clips until the target is reached, so the stream may pass it by less than
        // one clip. The shift binds tighter than the comparison: the limit is mib * 2^20 bytes.
        for (size_t written = 0; written < mib << 20; written += clip.size()) {
            r.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
            p.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
        }
    }
    std::ifstream sized(plain, std::ios::binary | std::ios::ate);
    // Opened at its end, so the position is the size. It is the stream without the family record,
    // and both rates are worked out from it.
    const double bytes = double(sized.tellg());
    // Alternating rounds, the best of each: both read a warm page cache.
    double best[2] = {1e30, 1e30};
    uint32_t frames = 0;
    for (int round = 0; round < 3; ++round) {
        const double a = Ours(recording, ours, &frames), b = Ffmpeg(plain, theirs);
        if (a < 0 || b < 0) return 1;
        best[0] = std::min(best[0], a);
        best[1] = std::min(best[1], b);
    }
    for (const auto& f : {recording, plain, ours, theirs}) std::remove(f.c_str());
    std::printf("stream: %.1f MiB, %u frames\n", bytes / (1 << 20), frames);
    std::printf("converter:       %8.1f MiB/s\n", bytes / (1 << 20) / best[0]);
    std::printf("ffmpeg -c copy:  %8.1f MiB/s\n", bytes / (1 << 20) / best[1]);
    // The byte count cancels out, leaving ffmpeg's time over the converter's: 3 s against 1.5 s
    // prints 2.00, and above 1 the converter is faster.
    std::printf("ratio (converter / ffmpeg): %.2f\n", best[1] / best[0]);
    return 0;
}
