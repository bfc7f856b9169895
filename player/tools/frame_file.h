// Frame files for the player library's tests and benchmarks: a stream as the player's callers
// hand it in, one 40-byte frame header plus payload per frame, video and audio in time order.
//   video: one H.264 access unit per frame, type 'I' (IDR) or 'P', the codec byte given,
//          picture size (from decoding the unit), frame rate;
//   audio: type 'A', codec 3, 8000 Hz, 1 channel, 16 bits, five 168-byte voice frames
//          encoded by our voice codec (sub-frame length 168).
// Time stamps in microseconds from the start time; frame numbers count each kind from 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qdplay/net_frame.h"

namespace hisi {

struct FrameFileOptions {
    uint8_t frameRate = 25;
    uint8_t videoCodec = 0;  // 2 = FFmpeg's decoder in the player, else the decoder kit
    uint64_t startMicros = 0;
};

constexpr size_t kFrameHeaderSize = qdplay::kFrameHeaderSize;
constexpr int kAudioSamplesPerFrame = 5 * 320;

// The frame file of an Annex B clip (split at access-unit delimiters) and, when pcm is not
// empty, of 8000 Hz 16-bit mono audio cut to the video's length. Returns false with *error set
// when the clip has no access unit or a unit gives no picture.
bool MakeFrameFile(const std::vector<uint8_t>& clip, const std::vector<int16_t>& pcm, const FrameFileOptions& options,
                   std::vector<uint8_t>* out, std::string* error);

}  // namespace hisi
