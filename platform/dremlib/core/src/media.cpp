/*
 * Makes synthetic media in memory: a colour bar picture, and a bare AVI stream from a header
 * followed by numbered chunks. The same arguments give the same bytes. RecordingHeader leaves its
 * two sizes zero; RiffSize and MoviSize give their values for a known total length.
 */
#include "dremsim/media.h"

#include "dremsim/picture.h"
#include "vistrel/bytes.h"

namespace dremsim {

std::vector<uint8_t> PictureBmp(int channel, uint32_t frame) {
    // Bytes are in blue, green, red order, so {0, 255, 255} is yellow.
    static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                       {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const uint8_t shade = uint8_t(channel * 37 + frame * 11);
    Picture p;
    p.width = kPictureWidth;
    p.height = kPictureHeight;
    p.bgr.resize(size_t(kPictureWidth) * kPictureHeight * 3);
    uint8_t* o = p.bgr.data();
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const uint8_t* bar = bars[x * 8 / kPictureWidth];
            const bool band = y >= kPictureHeight * 3 / 4;  // a lower band in the channel's shade
            for (int c = 0; c < 3; ++c) *o++ = band ? uint8_t(shade + c * 60 + x) : bar[c];
        }
    return BmpFile(p);
}

std::vector<uint8_t> RecordingHeader() {
    vistrel::ByteWriter w;
    w.u32(0x46464952);  // "RIFF"
    w.u32(0);
    w.u32(0x20495641);  // "AVI "
    w.u32(0x5453494C);  // "LIST"
    w.u32(0);
    w.u32(0x69766F6D);  // "movi"
    return w.data();
}

std::vector<uint8_t> RecordingChunk(int channel, uint32_t index, uint32_t totalBytes) {
    if (totalBytes < 16) totalBytes = 16;
    // Rounded up to even, as RIFF chunks are word aligned: 17 becomes 18.
    totalBytes = (totalBytes + 1) & ~1u;
    vistrel::ByteWriter w;
    w.u32(0x63643030);  // "00dc"
    w.u32(totalBytes - 8);
    w.u32(uint32_t(channel));
    w.u32(index);
    // The 1 keeps index 0 of channel 0 from seeding zero, which xorshift never leaves.
    uint32_t x = index * 2654435761u + uint32_t(channel) + 1;
    for (uint32_t i = 16; i < totalBytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        w.u8(uint8_t(x));
    }
    return w.data();
}

// The sizes exclude what precedes them: the 24-byte header alone gives 16 and 4.
uint32_t RiffSize(uint64_t totalBytes) { return totalBytes >= 8 ? uint32_t(totalBytes - 8) : 0; }
uint32_t MoviSize(uint64_t totalBytes) { return totalBytes >= 20 ? uint32_t(totalBytes - 20) : 0; }

}  // namespace dremsim
