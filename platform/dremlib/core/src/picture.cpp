#include "dremsim/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vistrel/bytes.h"

namespace dremsim {

namespace {

inline uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Fixed point, 16 fractional bits, truncated as ffmpeg's own converter does.
constexpr int kY = 76309;    // 1.164
constexpr int kRv = 104597;  // 1.596
constexpr int kGu = 25675;   // 0.392
constexpr int kGv = 53279;   // 0.813
constexpr int kBu = 132201;  // 2.017

}  // namespace

void I420ToBgr(const Planes& in, Picture& out) {
    out.width = in.width;
    out.height = in.height;
    out.bgr.resize(size_t(in.width) * size_t(in.height) * 3);
    for (int row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + size_t(row) * in.yStride;
        const uint8_t* u = in.u + size_t(row / 2) * in.uStride;
        const uint8_t* v = in.v + size_t(row / 2) * in.vStride;
        uint8_t* o = out.bgr.data() + size_t(row) * in.width * 3;
        for (int x = 0; x < in.width; ++x, o += 3) {
            const int l = (y[x] - 16) * kY;
            const int cu = u[x / 2] - 128, cv = v[x / 2] - 128;
            o[0] = Clamp((l + kBu * cu) >> 16);
            o[1] = Clamp((l - kGu * cu - kGv * cv) >> 16);
            o[2] = Clamp((l + kRv * cv) >> 16);
        }
    }
}

void ApplyEffects(const Effects& e, Picture& picture) {
    if (e.Neutral()) return;
    // One 3 x 3 matrix (RGB order) and offset: hue rotation about the grey
    // axis, then saturation towards luma, then contrast about mid-grey and brightness.
    const double pi = 3.14159265358979323846;
    const double a = (e.hue - 128) / 128.0 * pi;
    const double c = std::cos(a), s = std::sin(a);
    const double lr = 0.299, lg = 0.587, lb = 0.114;
    const double hue[3][3] = {
        {lr + 0.701 * c + 0.168 * s, lg - 0.587 * c + 0.330 * s, lb - 0.114 * c - 0.497 * s},
        {lr - 0.299 * c - 0.328 * s, lg + 0.413 * c + 0.035 * s, lb - 0.114 * c + 0.292 * s},
        {lr - 0.300 * c + 1.250 * s, lg - 0.588 * c - 1.050 * s, lb + 0.886 * c - 0.203 * s},
    };
    const double sat = e.saturation / 128.0, con = e.contrast / 128.0;
    int m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double luma = j == 0 ? lr : j == 1 ? lg : lb;
            double v = 0;
            for (int k = 0; k < 3; ++k) {
                const double satKj = (k == j ? sat : 0) + (1 - sat) * luma;
                v += hue[i][k] * satKj;
            }
            m[i][j] = int(std::lround(v * con * 256));
        }
    const int offset = int(std::lround((128 * (1 - con) + (e.brightness - 128)) * 256)) + 128;
    uint8_t* p = picture.bgr.data();
    for (size_t n = picture.bgr.size() / 3; n--; p += 3) {
        const int r = p[2], g = p[1], b = p[0];
        p[2] = Clamp((m[0][0] * r + m[0][1] * g + m[0][2] * b + offset) >> 8);
        p[1] = Clamp((m[1][0] * r + m[1][1] * g + m[1][2] * b + offset) >> 8);
        p[0] = Clamp((m[2][0] * r + m[2][1] * g + m[2][2] * b + offset) >> 8);
    }
}

Picture Resized(const Picture& picture, int width, int height) {
    if (width <= 0 || height <= 0 || (width == picture.width && height == picture.height) || picture.width <= 0 ||
        picture.height <= 0)
        return picture;
    Picture out;
    out.width = width;
    out.height = height;
    out.bgr.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = picture.bgr.data() + size_t(int64_t(y) * picture.height / height) * picture.width * 3;
        uint8_t* to = out.bgr.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const uint8_t* from = row + size_t(int64_t(x) * picture.width / width) * 3;
            to[3 * x] = from[0];
            to[3 * x + 1] = from[1];
            to[3 * x + 2] = from[2];
        }
    }
    return out;
}

std::vector<uint8_t> BmpFile(const Picture& picture) {
    const uint32_t stride = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * uint32_t(picture.height);
    vistrel::ByteWriter w;
    w.u8('B');
    w.u8('M');
    w.u32(14 + 40 + dataSize);
    w.u32(0);
    w.u32(14 + 40);
    w.u32(40);
    w.u32(uint32_t(picture.width));
    w.u32(uint32_t(picture.height));
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(dataSize);
    w.u32(2835);
    w.u32(2835);
    w.u32(0);
    w.u32(0);
    std::vector<uint8_t> out = w.data();
    out.reserve(out.size() + dataSize);
    const size_t row = size_t(picture.width) * 3;
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* src = picture.bgr.data() + size_t(y) * row;
        out.insert(out.end(), src, src + row);
        out.insert(out.end(), stride - row, 0);
    }
    return out;
}

bool IsKeyFrame(const uint8_t* unit, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1F) == 5) return true;
    return false;
}

// No zero bytes, so that no emulation prevention is needed around it.
const uint8_t kFamilyRecordId[16] = {0x44, 0x72, 0x65, 0x6D, 0x46, 0x61, 0x6D, 0x69,
                                     0x6C, 0x79, 0x52, 0x65, 0x63, 0x6F, 0x72, 0x64};

std::vector<uint8_t> FamilyRecord(int devType, const std::vector<int>& channels) {
    std::string text = "DevType=" + std::to_string(devType) + " channels=";
    for (size_t i = 0; i < channels.size(); ++i) text += (i ? "," : "") + std::to_string(channels[i]);
    std::vector<uint8_t> out = {0, 0, 0, 1, 0x06, 0x05};
    size_t payload = sizeof kFamilyRecordId + text.size();
    for (; payload >= 255; payload -= 255) out.push_back(0xFF);
    out.push_back(uint8_t(payload));
    out.insert(out.end(), kFamilyRecordId, kFamilyRecordId + sizeof kFamilyRecordId);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x80);
    return out;
}

std::string ReadFamilyRecord(const uint8_t* unit, size_t size) {
    size_t i = 0;
    while (i < size && unit[i] == 0) ++i;
    if (i < 2 || i >= size || unit[i] != 1) return {};
    ++i;
    if (i + 2 > size || unit[i] != 0x06 || unit[i + 1] != 0x05) return {};
    i += 2;
    size_t payload = 0;
    while (i < size && unit[i] == 0xFF) payload += unit[i++];
    if (i >= size) return {};
    payload += unit[i++];
    if (payload < sizeof kFamilyRecordId || payload > size - i) return {};
    if (std::memcmp(unit + i, kFamilyRecordId, sizeof kFamilyRecordId) != 0) return {};
    return std::string(reinterpret_cast<const char*>(unit + i + sizeof kFamilyRecordId),
                       payload - sizeof kFamilyRecordId);
}

std::vector<uint8_t> FillerUnit(size_t size) {
    size = std::max<size_t>(size, 6);
    std::vector<uint8_t> out(size, 0xFF);
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    out[4] = 0x0C;
    out[size - 1] = 0x80;
    return out;
}

}  // namespace dremsim
