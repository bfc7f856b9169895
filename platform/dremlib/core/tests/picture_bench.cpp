// The stand-in's conversion of a decoded D1 picture to BGR: the eight-pixel groups against the
// per-pixel reference, in the same run (each the least of five passes of 200 pictures). Prints
// both and their ratio; not a test. Usage: dremsim_picture_bench
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dremsim/picture.h"

using Clock = std::chrono::steady_clock;

int main() {
    const int w = 704, h = 576;
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
    // A picture with texture: gradients and noise.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = uint8_t((r + c) / 5 + (next() & 15));
    for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(100 + (next() & 63)), v[i] = uint8_t(90 + (next() & 63));
    const dremsim::Planes in{y.data(), u.data(), v.data(), w, w / 2, w / 2, w, h};
    dremsim::Picture out;
    auto time = [&](void (*convert)(const dremsim::Planes&, dremsim::Picture&)) {
        double best = 1e9;
        for (int pass = 0; pass < 5; ++pass) {
            const auto t0 = Clock::now();
            for (int i = 0; i < 200; ++i) convert(in, out);
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 200);
        }
        return best;
    };
    const double pixelwise = time(&dremsim::I420ToBgrPixelwise), groups = time(&dremsim::I420ToBgr);
    std::printf("D1 picture to BGR: per pixel %.3f ms, eight-pixel groups %.3f ms, ratio %.2f\n", pixelwise, groups,
                groups / pixelwise);
    return 0;
}
