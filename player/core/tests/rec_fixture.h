// Test fixtures: recording files made from frames (the library has no writer of them), and the
// generated clip with voice audio as such frames. Shared by the native and the Windows tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qdplay_test {

using Bytes = std::vector<uint8_t>;

struct RecFrame {
    std::string id;  // "00vi", "00vb", "00ai", "text"
    uint64_t time;   // microseconds
    Bytes payload;
};

struct RecLayout {
    bool complete = true;  // state 0; otherwise "still being written": no count, end time 0
    uint32_t width = 352, height = 288;
    uint32_t sampleRate = 8000;
    uint8_t channels = 1, bits = 16;
    int64_t indexCount = -1;  // the header's count; -1: the number of I frames
};

// Offsets inside a written file, for tests that spoil it.
struct RecPlaces {
    uint32_t index = 0;
    std::vector<uint32_t> frames;  // each frame header, in order
};

// Header (128 bytes), video block, audio block, index (the 64 KiB area of a file still being
// written), frames chained both ways. Start and end times are the first and last frame's.
Bytes WriteRecording(const std::vector<RecFrame>& frames, const RecLayout& layout = RecLayout(),
                     RecPlaces* places = nullptr);

// Five voice frames (840 bytes) encoding 1600 samples of a 440 Hz tone from sample first.
Bytes VoicePayload(uint32_t first);
// The samples of every audio frame, decoded in order by one voice decoder from its reset.
std::vector<int16_t> DecodeAudio(const std::vector<RecFrame>& frames);

// A clip's access units as a recording: units n at n x 40 ms from start, "00vi" for IDR units;
// with audio, one 840-byte voice frame of tone every 200 ms after the video frame at that time.
std::vector<RecFrame> ClipFrames(const std::vector<Bytes>& units, uint64_t start, bool audio);

}  // namespace qdplay_test
