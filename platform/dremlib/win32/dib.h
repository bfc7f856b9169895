// A picture-sized drawing surface of the stand-in's renderers (a top-down
// 24-bit DIB section with its memory DC) and the caption they write on it.
// Owned by one render thread.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>

#include "dremsim/picture.h"

namespace dremshell {

// A top-down 24-bit DIB section with its memory DC.
class Dib {
public:
    ~Dib() { Release(); }
    bool Ensure(int w, int h) {
        if (dc_ && w == w_ && h == h_) return true;
        Release();
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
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
        stride_ = (w * 3 + 3) & ~3;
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
    int w_ = 0, h_ = 0, stride_ = 0;
};

// White bold text in the picture, placed by DrawText flags within an 8-pixel margin.
inline void CaptionAt(HDC dc, int w, int h, const std::string& text, UINT flags) {
    HFONT font =
        CreateFontW(-(h / 14 > 10 ? h / 14 : 10), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::wstring wide(text.begin(), text.end());
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (n > 0) {
        wide.assign(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], n);
    }
    RECT rc{8, 8, w - 8, h - 8};
    DrawTextW(dc, wide.c_str(), int(wide.size()), &rc, flags);
    SelectObject(dc, old);
    DeleteObject(font);
}

inline void Caption(HDC dc, int w, int h, const std::string& text, bool centre) {
    CaptionAt(dc, w, h, text, centre ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_RIGHT | DT_TOP | DT_SINGLELINE);
}

}  // namespace dremshell
