// Test streams and ffmpeg's pictures of them (made at build time), and the decoding loop the
// decoder kit's callers run: one access unit per call, then calls without data until no
// picture is left.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hisi/hi_h264dec.h"

namespace hisi_test {

using Bytes = std::vector<uint8_t>;

// The bytes of a file in the media folder; empty (and a test failure) when it is missing.
Bytes ReadMedia(const std::string& name);

// The access units of an Annex B stream, each in a vector of its own size (so that the
// sanitizers catch a read past its end).
std::vector<Bytes> AccessUnits(const Bytes& stream);

// One reported picture: its record's numbers and the planes' bytes, packed row by row
// (Y width x height, then U and V of half width and height, rounded up).
struct Picture {
    uint32_t flag, width, height, yStride, uvStride;
    Bytes planes;
    std::vector<std::string> userData;  // each entry's bytes
};
Picture Capture(const PictureDesc& d);

using FrameCall = std::function<int32_t(const uint8_t* data, uint32_t length, PictureDesc* out)>;

// Feeds each unit, then calls without data until the decoder has nothing more. A result other
// than 0 or -1 fails the test.
std::vector<Picture> DecodeUnits(const std::vector<Bytes>& units, const FrameCall& frame);

// Whole frames again: fields re-interleaved (top field's lines even, bottom's odd), frames
// as they came. A field without its partner fails the test.
Bytes Frames(const std::vector<Picture>& pictures);

}  // namespace hisi_test
