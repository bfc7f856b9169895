// The clip decoder on its own: CH01's sub stream through the FFmpeg DLLs beside the program.
#include "decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dremshell {
namespace {

// The planes' pixels, rows packed.
std::vector<uint8_t> Packed(const dremsim::Planes& p) {
    std::vector<uint8_t> bytes;
    auto rows = [&](const uint8_t* from, int stride, int w, int h) {
        for (int r = 0; r < h; ++r) bytes.insert(bytes.end(), from + size_t(r) * stride, from + size_t(r) * stride + w);
    };
    rows(p.y, p.yStride, p.width, p.height);
    rows(p.u, p.uStride, (p.width + 1) / 2, (p.height + 1) / 2);
    rows(p.v, p.vStride, (p.width + 1) / 2, (p.height + 1) / 2);
    return bytes;
}

TEST(ClipDecoder, HeldPlanesKeepTheirFrameWhileDecodingGoesOnAndAfterTheDecoder) {
    std::string why;
    std::unique_ptr<ClipDecoder> d = ClipDecoder::Open(ClipPath(0, true), why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->HoldPlanes(), nullptr) << "nothing decoded yet";
    dremsim::Planes now;
    const std::vector<uint8_t>* unit = nullptr;
    bool key = false;
    ASSERT_TRUE(d->NextPlanes(now, unit, key));
    const std::shared_ptr<const dremsim::Planes> held = d->HoldPlanes();
    ASSERT_TRUE(held);
    const std::vector<uint8_t> first = Packed(*held);
    EXPECT_EQ(first, Packed(now)) << "the frame just decoded";
    EXPECT_EQ(held->width, 352);
    EXPECT_EQ(held->height, 288);
    // Around the whole clip and on: later frames never land in the held one's buffer.
    for (size_t i = 0; i < d->Frames() + 3; ++i) {
        ASSERT_TRUE(d->NextPlanes(now, unit, key)) << "frame " << i;
        EXPECT_NE(now.y, held->y) << "frame " << i;
    }
    EXPECT_NE(Packed(now), first) << "the clip moves on";
    EXPECT_EQ(Packed(*held), first) << "after a loop of the clip";
    d.reset();
    EXPECT_EQ(Packed(*held), first) << "after the decoder's end";
}

}  // namespace
}  // namespace dremshell
