// What the window exports set on each of an instance's three renderers: on-screen text slots,
// view area, proportions, display type, render effect and the draw callback. The instance
// guards them with its render lock; the renderer reads them while drawing under the same lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qdplay/geometry.h"

namespace qdplay {

// The 180-byte text record of SetOsdString.
struct OsdInfo {
    char face[24];     // zero-terminated
    int32_t width;     // font width, as for CreateFont
    int32_t height;    // font height
    uint8_t red, green, blue, unused;
    int32_t left, top, right, bottom;  // text rectangle in picture pixels
    char text[128];    // zero-terminated
};
static_assert(sizeof(OsdInfo) == 180 && offsetof(OsdInfo, red) == 32 && offsetof(OsdInfo, left) == 36 &&
                  offsetof(OsdInfo, text) == 52,
              "OsdInfo layout");

constexpr int kOsdSlots = 5;

struct RenderSettings {
    OsdInfo osd[kOsdSlots] = {};
    bool osdOn[kOsdSlots] = {};
    ViewArea view;
    bool keepProportions = false;
    int displayType = 0;
    bool relayout = false;
    int effect = 0;  // 0 none, 1 mirror left to right, 2 top to bottom
    bool erase = false;
    void* drawFun = nullptr;
    void* drawUser = nullptr;
    int pictureWidth = 0, pictureHeight = 0;

    // Copies the record with its face name and text cut to their fields and terminated.
    // False for slots outside 0 to 4 or a null record.
    bool SetOsd(int slot, const OsdInfo* record);
    bool RemoveOsd(int slot);
    // Takes the type and sets the relayout flag when it differs.
    void SetDisplayType(int type);
    void KeepProportions(bool keep);
};

}  // namespace qdplay
