#include "qdplay/field_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace qdplay {
namespace {

using Plane = std::vector<uint8_t>;

// Field planes of width x field height (Y) with U and V of half size, strides padded.
struct Field {
    int width, height, yStride, uvStride;
    Plane y, u, v;
    Field(int w, int h, const std::function<uint8_t(int x, int line)>& luma)
        : width(w), height(h), yStride(w + 3), uvStride(w / 2 + 5), y(size_t(yStride) * h),
          u(size_t(uvStride) * h / 2), v(size_t(uvStride) * h / 2) {
        for (int line = 0; line < h; ++line)
            for (int x = 0; x < w; ++x) y[size_t(line) * yStride + x] = luma(x, line);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(i * 7);
            v[i] = uint8_t(255 - i * 3);
        }
    }
};

struct Frame {
    int yStride, uvStride;
    Plane y, u, v;
    Frame(int w, int fieldHeight)
        : yStride(w + 16), uvStride(w / 2 + 16), y(size_t(yStride) * 2 * fieldHeight, 0xEE),
          u(size_t(uvStride) * fieldHeight, 0xEE), v(size_t(uvStride) * fieldHeight, 0xEE) {}
    uint8_t Y(int x, int line) const { return y[size_t(line) * yStride + x]; }
};

// Runs the fields (alternating flags 1 and 2) and returns every output frame.
std::vector<Frame> RunFields(FieldFilter::Impl impl, const std::vector<Field>& fields) {
    std::unique_ptr<FieldFilter> f;
    const Field& first = fields.front();
    Frame shape(first.width, first.height);
    EXPECT_EQ(FieldFilter::Create(first.width, first.height, first.yStride, first.uvStride, shape.yStride,
                                  shape.uvStride, &f, impl),
              FieldFilter::kOk);
    std::vector<Frame> frames;
    for (size_t n = 0; n < fields.size(); ++n) {
        const Field& fd = fields[n];
        int flag = n % 2 ? 2 : 1;
        Frame out(fd.width, fd.height);
        EXPECT_EQ(f->Process(fd.y.data(), fd.u.data(), fd.v.data(), flag, out.y.data(), out.u.data(), out.v.data()),
                  FieldFilter::kOk);
        if (flag == 2) frames.push_back(out);
    }
    return frames;
}

TEST(FieldFilter, RefusesWhatItCannotFilter) {
    std::unique_ptr<FieldFilter> f;
    struct Case {
        int w, h, inY, inUv, outY, outUv, result;
    } cases[] = {
        {127, 4, 128, 64, 128, 64, FieldFilter::kBadSize},  {128, 3, 128, 64, 128, 64, FieldFilter::kBadSize},
        {128, 4, 127, 64, 128, 64, FieldFilter::kBadSize},  {128, 4, 128, 63, 128, 64, FieldFilter::kBadSize},
        {128, 4, 128, 64, 127, 64, FieldFilter::kBadSize},  {128, 4, 128, 64, 128, 63, FieldFilter::kBadSize},
        {128, 4, 128, 64, 128, 64, FieldFilter::kOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldFilter::Create(c.w, c.h, c.inY, c.inUv, c.outY, c.outUv, &f), c.result) << c.w << "x" << c.h;
        EXPECT_EQ(f != nullptr, c.result == FieldFilter::kOk);
    }
    uint8_t plane[128 * 4] = {};
    EXPECT_EQ(f->Process(plane, plane, plane, 0, plane, plane, plane), FieldFilter::kBadFlag);
    EXPECT_EQ(f->Process(plane, plane, plane, 3, plane, plane, plane), FieldFilter::kBadFlag);
    EXPECT_EQ(f->Process(plane, nullptr, plane, 1, plane, plane, plane), FieldFilter::kNoPlace);
    EXPECT_EQ(f->Process(plane, plane, plane, 2, plane, nullptr, plane), FieldFilter::kNoPlace);
}

TEST(FieldFilter, StillPicturesTurnToTemporalAverageAfterThreeFields) {
    // The first field has a vertical edge; the second field is flat. Moving at first: lines
    // are interpolated within the first field; still for three fields: the second fields'.
    auto first = [](int x, int) { return uint8_t(x < 64 ? 20 : 200); };
    auto second = [](int, int) { return uint8_t(90); };
    std::vector<Field> fields;
    for (int n = 0; n < 12; ++n) fields.emplace_back(130, 6, n % 2 ? std::function<uint8_t(int, int)>(second) : first);
    auto frames = RunFields(FieldFilter::Impl::kScalar, fields);
    ASSERT_EQ(frames.size(), 6u);
    const Frame& early = frames[0];
    const Frame& late = frames[5];  // the counters reach 3 at the fifth frame
    EXPECT_EQ(early.Y(10, 0), 20);
    EXPECT_EQ(early.Y(10, 1), 20);   // line 0 twice
    EXPECT_EQ(early.Y(100, 11), 200);  // the last line twice
    EXPECT_EQ(early.Y(10, 3), 20);   // interpolated inside the first field
    EXPECT_EQ(late.Y(10, 3), 90);    // still: the second fields' average
    EXPECT_EQ(late.Y(0, 3), 20);     // the first two pixels are copied
    EXPECT_EQ(late.Y(129, 3), 200);  // and the last two
    EXPECT_EQ(late.Y(10, 4), 20);    // even lines are the first field
    // Chroma: the first field's lines, each twice.
    EXPECT_EQ(late.u[0], fields[0].u[0]);
    EXPECT_EQ(late.u[size_t(late.uvStride)], fields[0].u[0]);
    EXPECT_EQ(late.v[size_t(2 * late.uvStride) + 5], fields[0].v[size_t(fields[0].uvStride) + 5]);
}

TEST(FieldFilter, EdgeDirectionPrefersVerticalThenLeftThenRight) {
    // One interpolated line between line 1 (a) and line 2 (b) of the first field.
    struct Case {
        const char* name;
        uint8_t a[3], b[3];  // x - 1, x, x + 1
        uint8_t want;
    } cases[] = {
        {"vertical", {10, 50, 90}, {10, 52, 90}, 51},
        {"b(x-1) with a(x+1)", {0, 200, 100}, {101, 0, 250}, 101},
        {"b(x+1) with a(x-1)", {100, 200, 0}, {250, 0, 101}, 101},
        {"tie: vertical first", {0, 20, 40}, {50, 30, 20}, 25},
        {"tie: left before right", {40, 0, 60}, {50, 255, 30}, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto impl : {FieldFilter::Impl::kScalar, FieldFilter::Impl::kSse2}) {
            if (impl == FieldFilter::Impl::kSse2 && ProcessorLevel() < 4) continue;
            auto first = [&](int x, int line) -> uint8_t {
                const uint8_t* row = line == 1 ? c.a : line == 2 ? c.b : nullptr;
                if (!row) return uint8_t(line * 60 + (x & 7) * 20);  // busy elsewhere: moving
                return x >= 19 && x <= 21 ? row[x - 19] : uint8_t(x * 37);
            };
            auto second = [](int x, int line) { return uint8_t(x * 13 + line * 101); };
            std::vector<Field> fields{Field(136, 4, first), Field(136, 4, second)};
            auto frames = RunFields(impl, fields);
            EXPECT_EQ(frames[0].Y(20, 3), c.want);
        }
    }
}

TEST(FieldFilter, Sse2EqualsTheScalarReference) {
    if (ProcessorLevel() < 4) GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(5);
    // Fields mixing still, slowly and fast moving parts, sharp edges and noise; widths that
    // leave a tail after the 8-pixel groups.
    for (int width : {128, 131, 142, 200}) {
        SCOPED_TRACE(width);
        std::vector<Field> fields;
        for (int n = 0; n < 16; ++n) {
            fields.emplace_back(width, 10, [&](int x, int line) -> uint8_t {
                if (x < 40) return uint8_t(x * 3 + line);                       // still
                if (x < 70) return uint8_t((x + n) * 5);                        // slow motion
                if (x < 100) return uint8_t(rng() & 0xFF);                      // noise
                return uint8_t(((x + 4 * n) / 6 + line) % 2 ? 250 : 5);          // moving edges
            });
        }
        auto scalar = RunFields(FieldFilter::Impl::kScalar, fields);
        auto sse2 = RunFields(FieldFilter::Impl::kSse2, fields);
        ASSERT_EQ(scalar.size(), sse2.size());
        for (size_t k = 0; k < scalar.size(); ++k) {
            EXPECT_TRUE(scalar[k].y == sse2[k].y) << "frame " << k;
            EXPECT_TRUE(scalar[k].u == sse2[k].u && scalar[k].v == sse2[k].v) << "frame " << k;
        }
    }
}

}  // namespace
}  // namespace qdplay
