// A drawing surface of the stand-in's renderers (a top-down DIB section with
// its memory DC: 24-bit for pictures, 32-bit for windows' back buffers) and the
// caption they write on pictures. Owned by one render thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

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

// Height of the texts written on a picture h pixels high.
inline int CaptionHeight(int h) { return h / 14 > 10 ? h / 14 : 10; }

// Where line n (from 0) of the simulated device's own texts goes: right-aligned lines from
// the top right, as the clips carry the channel's text at the top left and a clock at the
// bottom left.
inline RECT CaptionLine(int w, int h, int line) {
    const int step = CaptionHeight(h) * 5 / 4;
    return RECT{8, 8 + line * step, w - 8, 8 + (line + 1) * step};
}

// White bold text fontHeight pixels high, placed by DrawText flags within the rectangle.
inline void CaptionIn(HDC dc, int fontHeight, const std::string& text, RECT rc, UINT flags) {
    HFONT font = CreateFontW(-fontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::wstring wide(text.begin(), text.end());
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (n > 0) {
        wide.assign(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
    }
    DrawTextW(dc, wide.c_str(), int(wide.size()), &rc, flags);
    SelectObject(dc, old);
    DeleteObject(font);
}

// Where a picture w x h lands on a surface: part (left, top, partWidth x partHeight) of it
// scaled to width x height. The default shows the whole picture at its size.
struct CaptionView {
    int left = 0, top = 0, partWidth = 0, partHeight = 0, width = 0, height = 0;
    static CaptionView Whole(int w, int h) { return CaptionView{0, 0, w, h, w, h}; }
    RECT Map(RECT r) const {
        auto x = [&](LONG v) { return LONG((int64_t(v) - left) * width / partWidth); };
        auto y = [&](LONG v) { return LONG((int64_t(v) - top) * height / partHeight); };
        return RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)};
    }
    // A font height scaled as the rows are, at least one pixel.
    int FontHeight(int h) const {
        const int64_t f = (int64_t(h) * height + partHeight / 2) / partHeight;
        return f < 1 ? 1 : int(f);
    }
};

// Line n of the device's texts (see CaptionLine).
inline void CaptionOnLine(HDC dc, int w, int h, const std::string& text, int line,
                          const CaptionView& view = CaptionView()) {
    const CaptionView v = view.partWidth > 0 ? view : CaptionView::Whole(w, h);
    CaptionIn(dc, v.FontHeight(CaptionHeight(h)), text, v.Map(CaptionLine(w, h, line)),
              DT_RIGHT | DT_TOP | DT_SINGLELINE);
}

// A text in the middle of the picture.
inline void CaptionCentred(HDC dc, int w, int h, const std::string& text, const CaptionView& view = CaptionView()) {
    const CaptionView v = view.partWidth > 0 ? view : CaptionView::Whole(w, h);
    CaptionIn(dc, v.FontHeight(CaptionHeight(h)), text, v.Map(RECT{8, 8, w - 8, h - 8}),
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace dremshell
