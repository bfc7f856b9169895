// hisi_frames OUTPUT CLIP.h264 [--audio PCM.raw] [--rate FPS] [--codec N] [--start-us N]
//   Writes the frame file of a clip (see frame_file.h); PCM.raw is 8000 Hz 16-bit mono,
//   little-endian. Exits 1 with a message on stderr when something is wrong.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "frame_file.h"

namespace {

// False only when the file cannot be opened; an empty file gives true and no bytes.
bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Returns the exit code, so that main can print and leave in one statement.
int Fail(const std::string& why) {
    std::fprintf(stderr, "hisi_frames: %s\n", why.c_str());
    return 1;
}

// The whole text has to be a number: "12x" fails at the x and "" because nothing was read. *value
// is written even when the result is false.
bool Number(const char* text, unsigned long long max, unsigned long long* value) {
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return end && *end == 0 && end != text && *value <= max;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Fail("usage: hisi_frames OUTPUT CLIP.h264 [--audio PCM.raw] [--rate FPS] [--codec N] [--start-us N]");
    }
    hisi::FrameFileOptions options;
    std::vector<uint8_t> clip, raw;
    if (!ReadFile(argv[2], &clip)) return Fail(std::string("cannot read ") + argv[2]);
    // Options come in pairs of name and value, hence the step of two.
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return Fail(std::string("no value for ") + argv[i]);
        unsigned long long v = 0;
        if (!std::strcmp(argv[i], "--audio")) {
            if (!ReadFile(argv[i + 1], &raw)) return Fail(std::string("cannot read ") + argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--rate") && Number(argv[i + 1], 30, &v) && v > 0) {
            // The limit of 30 given to Number makes the narrowing lossless, as 255 does for the
            // codec.
            options.frameRate = uint8_t(v);
        } else if (!std::strcmp(argv[i], "--codec") && Number(argv[i + 1], 255, &v)) {
            options.videoCodec = uint8_t(v);
        } else if (!std::strcmp(argv[i], "--start-us") && Number(argv[i + 1], ~0ull, &v)) {
            options.startMicros = v;
        } else {
            // A known option with a refused value, such as --rate 0 or --rate 31, ends here too,
            // so the message shows both words.
            return Fail(std::string("bad option ") + argv[i] + " " + argv[i + 1]);
        }
    }
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> pcm(raw.size() / 2);
    // Low byte first whatever the host's order: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1.
    for (size_t k = 0; k < pcm.size(); ++k) pcm[k] = int16_t(uint16_t(raw[2 * k] | raw[2 * k + 1] << 8));
    std::vector<uint8_t> frames;
    std::string error;
    if (!hisi::MakeFrameFile(clip, pcm, options, &frames, &error)) return Fail(std::string(argv[2]) + ": " + error);
    // Opened only once the frames exist, so a bad clip does not truncate an earlier output file.
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));
    // Closing flushes the buffer, so a write error that appears only then is caught by the check
    // below.
    out.close();
    if (!out) return Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
