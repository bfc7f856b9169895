/*
 * Turns test streams into decoder calls and the decoder's answers into bytes that can be compared.
 * ReadMedia loads a stream, AccessUnits cuts it, DecodeUnits feeds the pieces and Capture copies
 * each picture before the next call, so that results do not depend on the decoder's buffers.
 * Frames then joins fields into whole frames for a comparison with ffmpeg's output.
 */
#include "media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "hisi/annexb.h"

#ifndef HISI_MEDIA_DIR
// Relative to the working directory, for builds that do not define the folder.
#define HISI_MEDIA_DIR "testdata/hisi"
#endif

namespace hisi_test {

Bytes ReadMedia(const std::string& name) {
    std::string path = std::string(HISI_MEDIA_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << "missing test stream " << path;
    return bytes;
}

std::vector<Bytes> AccessUnits(const Bytes& stream) {
    std::vector<Bytes> units;
    for (const hisi::ByteRange& r : hisi::SplitAtDelimiters(stream.data(), stream.size())) {
        units.emplace_back(stream.begin() + r.offset, stream.begin() + r.offset + r.size);
    }
    return units;
}

namespace {

// Copies width bytes of each line and skips the rest of the stride, so padding does not enter
// comparisons.
void AppendPlane(Bytes& out, const uint8_t* plane, uint32_t width, uint32_t height, uint32_t stride) {
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* line = plane + size_t(row) * stride;
        out.insert(out.end(), line, line + width);
    }
}

}  // namespace

Picture Capture(const PictureDesc& d) {
    Picture p{d.pictureFlag, d.width, d.height, d.yStride, d.uvStride, {}, {}};
    AppendPlane(p.planes, d.y, d.width, d.height, d.yStride);
    AppendPlane(p.planes, d.u, (d.width + 1) / 2, (d.height + 1) / 2, d.uvStride);
    AppendPlane(p.planes, d.v, (d.width + 1) / 2, (d.height + 1) / 2, d.uvStride);
    for (const Hi264UserData* e = d.userData; e; e = e->next) {
        EXPECT_EQ(e->type, uint32_t(HI_USERDATA_UNREGISTERED));
        // Built with the entry's size, so zero bytes inside it or at its end are kept.
        p.userData.emplace_back(reinterpret_cast<const char*>(e->data), e->size);
    }
    return p;
}

std::vector<Picture> DecodeUnits(const std::vector<Bytes>& units, const FrameCall& frame) {
    std::vector<Picture> pictures;
    auto drain = [&](const uint8_t* data, uint32_t length) {
        for (;;) {
            PictureDesc out;
            int32_t r = frame(data, length, &out);
            if (r == HI_H264DEC_NEED_MORE) return;
            EXPECT_EQ(r, HI_H264DEC_OK);
            if (r != HI_H264DEC_OK) return;
            pictures.push_back(Capture(out));
            // After the first picture the unit has been handed over; passing it again would feed
            // it twice.
            data = nullptr;
            length = 0;
        }
    };
    for (const Bytes& unit : units) drain(unit.data(), uint32_t(unit.size()));
    return pictures;
}

Bytes Frames(const std::vector<Picture>& pictures) {
    Bytes out;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        if (p.flag == HI_PICTURE_FRAME) {
            out.insert(out.end(), p.planes.begin(), p.planes.end());
            continue;
        }
        EXPECT_EQ(p.flag, uint32_t(HI_PICTURE_TOP_FIELD)) << "picture " << i;
        // A broken pair ends the join, since the later fields could no longer be matched reliably.
        if (i + 1 >= pictures.size() || pictures[i + 1].flag != HI_PICTURE_BOTTOM_FIELD) {
            ADD_FAILURE() << "field " << i << " without its second field";
            return out;
        }
        // Taking the bottom field here moves i past it. Its planes are read with the top field's
        // sizes, so both must be equal in size.
        const Picture& b = pictures[++i];
        // Interleave plane by plane: rows of the top field go to even lines.
        uint32_t w[3] = {p.width, (p.width + 1) / 2, (p.width + 1) / 2};
        uint32_t h[3] = {p.height, (p.height + 1) / 2, (p.height + 1) / 2};
        size_t at = 0;
        for (int plane = 0; plane < 3; ++plane) {
            for (uint32_t row = 0; row < h[plane]; ++row) {
                const uint8_t* top = &p.planes[at + size_t(row) * w[plane]];
                const uint8_t* bottom = &b.planes[at + size_t(row) * w[plane]];
                out.insert(out.end(), top, top + w[plane]);
                out.insert(out.end(), bottom, bottom + w[plane]);
            }
            // Moves to the next packed plane: for a 704x288 field, U starts at 704 * 288 = 202752.
            at += size_t(w[plane]) * h[plane];
        }
    }
    return out;
}

}  // namespace hisi_test
