// Motion-adaptive deinterlacer for the decoder kit's field pictures: two fields in, one frame
// out. Created and used by one StreamDecoder on its decode thread; owns its buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qdplay {

// Processor level: 0 none, 1 MMX, 2 with conditional moves, 3 SSE, 4 SSE2, 5 SSE3.
int ProcessorLevel();

class FieldFilter {
public:
    enum Result : int { kOk = 0, kNoCpu = -1, kBadSize = -2, kNoPlace = -3, kBadFlag = -4 };
    enum class Impl { kAuto, kScalar, kSse2 };

    // Width >= 128, field height >= 4, Y strides >= width, U/V strides >= width / 2.
    static int Create(int width, int fieldHeight, int inYStride, int inUvStride, int outYStride, int outUvStride,
                      std::unique_ptr<FieldFilter>* out, Impl impl = Impl::kAuto);
    ~FieldFilter();

    // Flag 1: the first field is kept. Flag 2: the frame (2 x field height lines) is written to
    // the out planes, U and V field height lines each.
    int Process(const uint8_t* y, const uint8_t* u, const uint8_t* v, int flag, uint8_t* outY, uint8_t* outU,
                uint8_t* outV);

    int width() const { return width_; }
    int fieldHeight() const { return fieldHeight_; }

private:
    FieldFilter() = default;
    void InterpolateLine(int i, uint8_t* out);
    void InterpolateScalar(int i, int from, int to, uint8_t* out);
    void InterpolateSse2(int i, int from, int to, uint8_t* out);

    int width_ = 0, fieldHeight_ = 0, inY_ = 0, inUv_ = 0, outY_ = 0, outUv_ = 0;
    int stride_ = 0;  // ring and counter stride: the input Y stride rounded up to 16
    bool sse2_ = false;
    uint8_t* ring_[4] = {};  // ring_[cur_] is the newest field during a call
    int cur_ = 0;
    uint8_t* keptU_ = nullptr;
    uint8_t* keptV_ = nullptr;
    uint8_t* counters_ = nullptr;
    int uvStride_ = 0;
    std::unique_ptr<uint8_t[]> storage_;
};

}  // namespace qdplay
