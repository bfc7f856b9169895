// A drawing surface of the stand-in's renderers (a top-down DIB section with
// its memory DC: 24-bit for pictures, 32-bit for windows' back buffers); the
// captions they write on pictures are in captions.h. Owned by one render thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "captions.h"
#include "dremsim/picture.h"

namespace dremshell {

// A top-down DIB section with its memory DC, 24 or 32 bits a pixel. Load, Store and CopyFrom
// are of 24-bit ones.
class Dib {
public:
    Dib() = default;
    ~Dib() { Release(); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    bool Ensure(int w, int h, int bitCount = 24) {
        if (dc_ && w == w_ && h == h_ && bitCount == bitCount_) return true;
        Release();
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(bitCount);
        bi.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bmp_ = dc_ ? CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0) : nullptr;
        if (!bmp_) {
            Release();
            return false;
        }
        old_ = SelectObject(dc_, bmp_);
        w_ = w;
        h_ = h;
        bitCount_ = bitCount;
        stride_ = (w * (bitCount / 8) + 3) & ~3;
        return true;
    }
    void Load(const dremsim::Picture& p) {
        GdiFlush();
        for (int y = 0; y < h_; ++y)
            std::memcpy(static_cast<uint8_t*>(bits_) + size_t(y) * stride_, p.bgr.data() + size_t(y) * w_ * 3,
                        size_t(w_) * 3);
    }
    void Store(dremsim::Picture& p) const {
        GdiFlush();
        p.width = w_;
        p.height = h_;
        p.bgr.resize(size_t(w_) * h_ * 3);
        for (int y = 0; y < h_; ++y)
            std::memcpy(p.bgr.data() + size_t(y) * w_ * 3, static_cast<const uint8_t*>(bits_) + size_t(y) * stride_,
                        size_t(w_) * 3);
    }
    void CopyFrom(const Dib& other) {
        GdiFlush();
        std::memcpy(bits_, other.bits_, size_t(stride_) * h_);
    }
    HDC dc() const { return dc_; }
    // The pixels, for writing after GdiFlush; rows stride bytes apart, top row first.
    uint8_t* bits() const { return static_cast<uint8_t*>(bits_); }
    int stride() const { return stride_; }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    void Release() {
        if (dc_ && old_) SelectObject(dc_, old_);
        if (bmp_) DeleteObject(bmp_);
        if (dc_) DeleteDC(dc_);
        dc_ = nullptr;
        bmp_ = nullptr;
        old_ = nullptr;
        bits_ = nullptr;
    }
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
    int w_ = 0, h_ = 0, stride_ = 0, bitCount_ = 0;
};

}  // namespace dremshell
