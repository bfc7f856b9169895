// The bytes of the stand-in's pictures and recordings: a generated picture of
// a channel as a 24-bit BMP, and a recording as a RIFF 'AVI ' file whose
// 'movi' list grows by '00dc' chunks of generated data. Both are well over
// 30 KiB once a recording has its first bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dremsim {

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;

// A picture of the channel (colour bars shaded by channel and frame).
std::vector<uint8_t> PictureBmp(int channel, uint32_t frame);

// Start of a recording: the RIFF and 'movi' list headers (sizes to be patched).
std::vector<uint8_t> RecordingHeader();
constexpr size_t kRecordingHeaderSize = 24;
constexpr size_t kRiffSizeOffset = 4;
constexpr size_t kMoviSizeOffset = 16;
// One '00dc' chunk of the given total size (at least 16 bytes, rounded up to
// an even size), its data generated from channel and index.
std::vector<uint8_t> RecordingChunk(int channel, uint32_t index, uint32_t totalBytes);
// The two size words of a finished recording of totalBytes.
uint32_t RiffSize(uint64_t totalBytes);
uint32_t MoviSize(uint64_t totalBytes);

}  // namespace dremsim
