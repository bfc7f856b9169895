// The H.264-to-AVI conversion export through QDPlay.dll's calls (QDPlayStartH264ToAvi, its
// timer ticks and progress reports until the end report) on a D1 recording with voice: frames
// per second, the median of five exports. It leaves the recording's H.264 stream in
// export_bench\raw.h264 for export_bench.sh, which runs it and times `ffmpeg -c copy` of that
// stream in the same run (Wine starts a Unix program without waiting for it or learning its exit
// code, so ffmpeg is timed from the host). A benchmark, not a test.
//
//   qdplay_export_bench.exe [FRAMES]     (default 15000: ten minutes at 25 fps)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media.h"
#include "qdplay/qdplay.h"
#include "rec_fixture.h"

namespace {

using qdplay_test::Bytes;

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

bool Save(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::atomic<int> g_state{-1};

void QDCALL OnProgress(unsigned short state, const char*, unsigned int, unsigned int, void*) {
    if (state != 1) g_state = state;
}

// Seconds of one export, -1 when it did not end with state 2.
double Export(const std::string& source, const std::string& target) {
    DeleteFileA(target.c_str());
    const unsigned h = QDPlayCreatePlayInstance(0);
    g_state = -1;
    const double start = Now();
    if (!QDPlayStartH264ToAvi(h, source.c_str(), &OnProgress, 0, target.c_str())) {
        QDPlayDestroyPlayInstance(h);
        return -1;
    }
    // The end report comes from the library's timer thread.
    while (g_state < 0) Sleep(1);
    const double seconds = Now() - start;
    QDPlayStopH264ToAvi(h);
    QDPlayDestroyPlayInstance(h);
    return g_state == 2 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t want = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 15000;
    const std::vector<Bytes> clip = hisi_test::AccessUnits(hisi_test::ReadMedia("d1.h264"));
    if (clip.empty()) {
        std::fprintf(stderr, "the D1 clip is missing (%s)\n", HISI_MEDIA_DIR);
        return 1;
    }
    std::vector<Bytes> units;
    while (units.size() < want) units.insert(units.end(), clip.begin(), clip.end());
    units.resize(want);
    CreateDirectoryA("export_bench", nullptr);
    const std::string rec = "export_bench\\rec.h264", raw = "export_bench\\raw.h264";
    Bytes stream;
    for (const Bytes& u : units) stream.insert(stream.end(), u.begin(), u.end());
    if (!Save(rec, qdplay_test::WriteRecording(qdplay_test::ClipFrames(units, 1000000, true))) || !Save(raw, stream)) {
        std::fprintf(stderr, "the recording could not be written\n");
        return 1;
    }
    if (QDPlayInitPlayLib() != 0) return 1;
    std::vector<double> ours;
    for (int round = 0; round < 5; ++round) {
        const double a = Export(rec, "export_bench\\ours.avi");
        if (a <= 0) {
            std::fprintf(stderr, "the export did not end well\n");
            return 1;
        }
        ours.push_back(double(units.size()) / a);
    }
    QDPlayDeinitPlayLib();
    WIN32_FILE_ATTRIBUTE_DATA avi{};
    if (!GetFileAttributesExA("export_bench\\ours.avi", GetFileExInfoStandard, &avi) ||
        (uint64_t(avi.nFileSizeHigh) << 32 | avi.nFileSizeLow) < stream.size()) {
        std::fprintf(stderr, "the exported file is smaller than the video it should hold\n");
        return 1;
    }
    for (const char* f : {"rec.h264", "ours.avi"}) DeleteFileA((std::string("export_bench\\") + f).c_str());
    std::printf("frames %zu\nexport frames/s %.0f\n", units.size(), Median(ours));
    return 0;
}
