// The Hi264Dec* calls over one DecoderKit per module. Built twice: HISI_WATERMARK=1 makes the
// watermark-capable variant (user key checked, user data reported).
#include <cstdio>

#include "h264_decoder.h"

#ifndef HISI_WATERMARK
#define HISI_WATERMARK 0
#endif

namespace {

struct Module {
    hisi::DecoderKit kit{HISI_WATERMARK ? hisi::KitVariant::Watermark : hisi::KitVariant::Plain};
    ~Module() {
        Hi264DecCounts c{};
        kit.Control(HI_TEST_READ_COUNTS, 0, 0, &c);
        if (c.live > 0) std::fprintf(stderr, "hi_h264dec: warning: %u decoder handle(s) never destroyed\n", c.live);
    }
};

hisi::DecoderKit& Kit() {
    static Module module;
    return module.kit;
}

}  // namespace

extern "C" {

HI_HDL HI_CALL Hi264DecCreate(const Hi264DecAttr* attr) { return Kit().Create(attr); }

int32_t HI_CALL Hi264DecFrame(HI_HDL handle, const uint8_t* data, uint32_t length, uint64_t timeStamp,
                              PictureDesc* out, uint32_t flags) {
    return Kit().Frame(handle, data, length, out);
}

void HI_CALL Hi264DecDestroy(HI_HDL handle) { Kit().Destroy(handle); }

int32_t HI_CALL Hi264DecTestControl(int32_t operation, int32_t value, int32_t value2, Hi264DecCounts* counts) {
    return Kit().Control(operation, value, value2, counts);
}

}  // extern "C"
