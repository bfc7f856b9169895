// The texts the stand-in's renderers write on pictures (the device's name, NO SIGNAL, the PTZ
// caption): where they go, drawn with DrawText, and a cache of them for surfaces drawn at every
// frame (CaptionMask). Owned by one render thread.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dremshell {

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

// What goes on a picture: the device's name, NO SIGNAL while the link is lost, where the
// channel's camera was moved to.
struct Captions {
    std::string device, ptz;
    bool lost = false;
    bool operator==(const Captions& o) const { return device == o.device && ptz == o.ptz && lost == o.lost; }
};

// Caption n (0: the device's name, 1: NO SIGNAL, 2: the PTZ caption) of c on a w x h picture
// shown through view; false when c has none such.
inline bool DrawCaption(HDC dc, int w, int h, const Captions& c, int n, const CaptionView& view = CaptionView()) {
    switch (n) {
    case 0: CaptionOnLine(dc, w, h, c.device, 0, view); return true;
    case 1:
        if (c.lost) CaptionCentred(dc, w, h, "NO SIGNAL", view);
        return c.lost;
    case 2:
        if (!c.ptz.empty()) CaptionOnLine(dc, w, h, c.ptz, 1, view);
        return !c.ptz.empty();
    }
    return false;
}
constexpr int kCaptionKinds = 3;

inline void DrawCaptions(HDC dc, int w, int h, const Captions& c, const CaptionView& view = CaptionView()) {
    for (int n = 0; n < kCaptionKinds; ++n) DrawCaption(dc, w, h, c, n, view);
}

// The captions of one surface drawn at every frame, without a GDI call per frame: each caption
// is drawn by DrawCaption, white on black, into a mask of the surface's size once (again only
// when the texts, the picture's size, the view or the surface's size change); the part of each
// mask it touched is kept and laid on the surface's pixels, in the order DrawCaptions draws.
// A mask's channel value c is the text's cover of that channel (0 where it misses, 255 where it
// covers, between on an antialiased edge: that is the GDI's blend of white text on black) and
// takes the surface's channel d to 255 - (255 - d) * (255 - c) / 255, rounded down, as the GDI
// blends white text on any colour: the pixels come out as DrawCaptions makes them, but where two
// glyphs of a caption overlap (a few pixels of bold text): the GDI blends those twice, the mask
// keeps what that made of black, and a channel of theirs may come out one level off.
class CaptionMask {
public:
    // Lays the captions of a w x h picture shown through view on a 32-bit surface (its pixels
    // top row first, rows stride bytes apart, width x height, written after GdiFlush; the fourth
    // byte of a pixel written is zeroed, as DrawText does). false: the masks could not be made,
    // nothing was laid (draw with DrawCaptions instead).
    bool Lay(int w, int h, const Captions& c, const CaptionView& view, uint8_t* bits, int stride, int width,
             int height) {
        const Key key{c, w, h, view, width, height};
        if (!valid_ || !(key == key_)) {
            valid_ = false;
            if (!Draw(key)) return false;
            key_ = key;
            valid_ = true;
        }
        for (const Layer& l : layers_)
            for (int y = 0; y < l.height; ++y) {
                const uint8_t* cover = l.cover.data() + size_t(y) * l.width * 3;
                uint8_t* p = bits + size_t(l.top + y) * stride + size_t(l.left) * 4;
                for (int x = 0; x < l.width; ++x, cover += 3, p += 4) {
                    if (!(cover[0] | cover[1] | cover[2])) continue;
                    for (int k = 0; k < 3; ++k) p[k] = uint8_t(255 - (255 - p[k]) * (255 - cover[k]) / 255);
                    p[3] = 0;
                }
            }
        return true;
    }
    // How many times the masks were drawn.
    int drawn() const { return drawn_; }

private:
    struct Key {
        Captions captions;
        int w = 0, h = 0;
        CaptionView view;
        int width = 0, height = 0;
        bool operator==(const Key& o) const {
            const CaptionView &a = view, &b = o.view;
            return captions == o.captions && w == o.w && h == o.h && width == o.width && height == o.height &&
                   a.left == b.left && a.top == b.top && a.partWidth == b.partWidth &&
                   a.partHeight == b.partHeight && a.width == b.width && a.height == b.height;
        }
    };
    // The part of a mask a caption touched, 3 bytes a pixel.
    struct Layer {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<uint8_t> cover;
    };

    bool Draw(const Key& key) {
        layers_.clear();
        ++drawn_;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = key.width;
        bi.bmiHeader.biHeight = -key.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!bmp) {
            if (dc) DeleteDC(dc);
            return false;
        }
        HGDIOBJ old = SelectObject(dc, bmp);
        const uint8_t* mask = static_cast<const uint8_t*>(bits);
        const size_t stride = size_t(key.width) * 4;
        for (int n = 0; n < kCaptionKinds; ++n) {
            GdiFlush();
            std::memset(bits, 0, stride * key.height);
            if (!DrawCaption(dc, key.w, key.h, key.captions, n, key.view)) continue;
            GdiFlush();
            Layer l;
            int right = -1, bottom = -1;
            l.left = key.width;
            l.top = key.height;
            for (int y = 0; y < key.height; ++y)
                for (int x = 0; x < key.width; ++x) {
                    const uint8_t* p = mask + y * stride + x * 4;
                    if (!(p[0] | p[1] | p[2])) continue;
                    l.left = x < l.left ? x : l.left;
                    l.top = y < l.top ? y : l.top;
                    right = x > right ? x : right;
                    bottom = y > bottom ? y : bottom;
                }
            if (right < 0) continue;
            l.width = right - l.left + 1;
            l.height = bottom - l.top + 1;
            l.cover.resize(size_t(l.width) * l.height * 3);
            for (int y = 0; y < l.height; ++y)
                for (int x = 0; x < l.width; ++x)
                    std::memcpy(&l.cover[(size_t(y) * l.width + x) * 3], mask + (l.top + y) * stride + (l.left + x) * 4,
                                3);
            layers_.push_back(std::move(l));
        }
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        return true;
    }

    Key key_;
    bool valid_ = false;
    std::vector<Layer> layers_;
    int drawn_ = 0;
};

}  // namespace dremshell
