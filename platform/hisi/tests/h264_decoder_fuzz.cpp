// Decoder input: the fuzz input is cut into calls (a 2-byte length before each piece) and fed
// to one decoder. Whatever the bytes, a call returns 0, -1 or a failure, and a reported picture
// has planes as large as the record states (the sanitizer reads their last bytes).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "h264_decoder.h"

namespace {

void CheckPicture(const PictureDesc& d) {
    if (d.width == 0 || d.height == 0 || d.yStride < d.width || d.uvStride < (d.width + 1) / 2) std::abort();
    if (d.pictureFlag > HI_PICTURE_BOTTOM_FIELD) std::abort();
    volatile uint8_t sink = 0;
    sink ^= d.y[size_t(d.yStride) * (d.height - 1) + d.width - 1];
    uint32_t ch = (d.height + 1) / 2, cw = (d.width + 1) / 2;
    sink ^= d.u[size_t(d.uvStride) * (ch - 1) + cw - 1];
    sink ^= d.v[size_t(d.uvStride) * (ch - 1) + cw - 1];
    for (const Hi264UserData* e = d.userData; e; e = e->next) {
        if (e->size) sink ^= e->data[e->size - 1];
    }
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static hisi::DecoderKit kit(hisi::KitVariant::Watermark);
    static const char key[8] = {'F', 'U', 'Z', 'Z', 'E', 'R', 0, 0};
    static const Hi264UserKey userKey = {0, 8, key, 0};
    Hi264DecAttr attr = {0, 0, 22, 18, 16, 3, &userKey, 0};
    HI_HDL h = kit.Create(&attr);
    if (!h) std::abort();
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at) n = size - at;
        std::vector<uint8_t> piece(data + at, data + at + n);  // exactly sized: reads past it are caught
        at += n;
        for (int call = 0; call < 4; ++call) {
            PictureDesc out;
            int32_t r = kit.Frame(h, call == 0 ? piece.data() : nullptr, call == 0 ? uint32_t(n) : 0, &out);
            if (r == HI_H264DEC_OK) {
                CheckPicture(out);
            } else if (r != HI_H264DEC_NEED_MORE && r != HI_H264DEC_ERR_DATA) {
                std::abort();
            } else {
                break;
            }
        }
    }
    kit.Destroy(h);
    return 0;
}
