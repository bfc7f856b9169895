// The conversion path (recording reader, voice decoding, AVI writer) on ten minutes of a 25 fps
// D1 recording, against ffmpeg copying the same H.264 stream into an AVI file, in the same
// run: frames per second of each and their ratio (above 1.0: ours is faster). The export itself,
// through the library's calls and timer, is measured by player/win32/bench/export_bench.sh.
// Meaningful only from an optimised build (native-release).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media.h"
#include "qdplay/avi_writer.h"
#include "qdplay/file_fetch.h"
#include "qdplay/rec_reader.h"
#include "rec_fixture.h"

namespace {

using namespace qdplay;
using Clock = std::chrono::steady_clock;

struct ToWriter : FetchHost {
    QDAVIFileWriter* writer;
    bool SoundOpen() override { return false; }
    bool Recording() override { return true; }
    bool PassOn(const Frame& f) override { return writer->WriteFrame(f.header, f.payload.get()); }
    const AesDecryptor* Key() override { return nullptr; }
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string dir = "/tmp/qdplay_convert_bench";
    std::system(("mkdir -p " + dir).c_str());
    const std::vector<hisi_test::Bytes> clip = hisi_test::AccessUnits(hisi_test::ReadMedia("d1.h264"));
    std::vector<hisi_test::Bytes> units;
    while (units.size() < 15000) units.insert(units.end(), clip.begin(), clip.end());
    const auto frames = qdplay_test::ClipFrames(units, 1000000, true);
    vistrel::StdFileSystem disk;
    {
        auto f = disk.Open(dir + "/rec.h264", vistrel::FileMode::CreateReadWrite);
        const auto bytes = qdplay_test::WriteRecording(frames);
        f->WriteAt(0, bytes.data(), bytes.size());
        auto g = disk.Open(dir + "/raw.h264", vistrel::FileMode::CreateReadWrite);
        uint64_t at = 0;
        for (const auto& u : units) {
            g->WriteAt(at, u.data(), u.size());
            at += u.size();
        }
    }
    const double n = double(units.size());
    std::vector<double> ours, theirs;
    for (int round = 0; round < 5; ++round) {
        Clock::time_point t = Clock::now();
        {
            CRecReader reader(disk);
            if (!reader.Open(dir + "/rec.h264")) return 1;
            QDAVIFileWriter writer(disk);
            writer.Open(dir + "/ours.avi");
            writer.SetKind(1);
            ToWriter host;
            host.writer = &writer;
            FileFetch fetch(&host);
            uint32_t number;
            ConvertStep s;
            while ((s = fetch.ConvertNext(reader, false, &number)) != ConvertStep::End)
                if (s == ConvertStep::Failed) return 1;
        }
        ours.push_back(n / Seconds(t));
        t = Clock::now();
        const std::string cmd =
            "ffmpeg -v error -y -f h264 -r 25 -i " + dir + "/raw.h264 -c copy " + dir + "/theirs.avi";
        if (std::system(cmd.c_str()) != 0) return 1;
        theirs.push_back(n / Seconds(t));
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("%.0f D1 frames, median of 5 runs\n", n);
    std::printf("conversion path (reader -> writer): %10.0f frames/s\n", a);
    std::printf("ffmpeg -c copy into AVI:            %10.0f frames/s\n", b);
    std::printf("ratio ours / ffmpeg:                %10.2f (goal >= 1.0)\n", a / b);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
