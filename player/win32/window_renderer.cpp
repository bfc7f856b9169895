#include "window_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qdplay {

namespace {

using ddpresent::SafeRelease;

RECT ToRect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

using Span = RenderSpan;

// Nothing drawn over the picture and no mirror: it can go to the screen as converted.
bool Plain(const RenderSettings& settings) {
    if (settings.drawFun || settings.effect == 1 || settings.effect == 2) return false;
    for (int slot = 0; slot < kOsdSlots; ++slot)
        if (settings.osdOn[slot]) return false;
    return true;
}

}  // namespace

RenderTimes& RenderClock() {
    static RenderTimes times;
    return times;
}

WindowRenderer::WindowRenderer(const std::vector<Monitor>& monitors) : targets_(monitors.size()) {
    for (size_t i = 0; i < monitors.size(); ++i) targets_[i].monitor = monitors[i];
}

WindowRenderer::~WindowRenderer() { Release(); }

void WindowRenderer::ReleaseTarget(Target& t) {
    SafeRelease(t.stretch);
    SafeRelease(t.picture);
    SafeRelease(t.clipper);
    t.display.reset();
    t.stretchRect = Rect{};
    t.unsupported = false;
}

void WindowRenderer::Release() {
    for (Target& t : targets_) ReleaseTarget(t);
    gdi_ = false;
    window_ = nullptr;
    windowRect_ = Rect{};
    width_ = height_ = 0;
}

bool WindowRenderer::CreateTarget(Target& t, HWND window) {
    t.display = ddpresent::Display::Of(t.monitor.device);
    if (!t.display) return false;
    t.clipper = t.display->CreateClipper(window);
    return t.clipper != nullptr;
}

bool WindowRenderer::Prepare(HWND window, int width, int height, RenderSettings& settings) {
    RECT client;
    POINT corner{0, 0};
    {
        Span span(RenderClock().geometry);
        if (!GetClientRect(window, &client)) return false;
        ClientToScreen(window, &corner);
    }
    Rect rect{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    bool windowChanged = window != window_;
    bool rectChanged = windowChanged || !(rect == windowRect_) || settings.relayout;
    bool pictureChanged = width != width_ || height != height_;
    // Bars beside a fitted or cut picture are the window's background: erase it when the layout
    // or the picture's shape changes.
    if (rectChanged && (settings.keepProportions || settings.view.on || settings.relayout)) settings.erase = true;
    settings.relayout = false;
    if (pictureChanged && width_ && settings.keepProportions) settings.erase = true;
    window_ = window;
    windowRect_ = rect;
    width_ = width;
    height_ = height;
    std::vector<Rect> monitors;
    for (const Target& t : targets_) {
        const RECT& m = t.monitor.rect;
        monitors.push_back(Rect{m.left, m.top, m.right, m.bottom});
    }
    auto places = PlaceOnMonitors(rect, monitors);
    for (size_t i = 0; i < targets_.size(); ++i) {
        Target& t = targets_[i];
        if (!places[i].drawn) {
            ReleaseTarget(t);
            continue;
        }
        t.window = places[i].window;
        // A display replaced after a mode change: the surfaces are remade from its successor.
        if (t.display && t.display->retired()) ReleaseTarget(t);
        if (t.unsupported && !rectChanged) continue;
        t.unsupported = false;
        bool fresh = !t.display;
        if (fresh && !CreateTarget(t, window)) return false;
        if (fresh) ++RenderClock().created;
        if (!fresh && windowChanged && FAILED(t.clipper->SetHWnd(0, window))) return false;
        // The window's part of the picture at the window's size where that holds at most half
        // its pixels (by default a kScaledFrom-th of it each way, and only for plain pictures: a draw
        // callback and the texts keep drawing in picture pixels), for everything but captures;
        // otherwise the blit scales.
        Rect src, dst;
        Place(t, settings, &src, &dst);
        const bool fits = scaledConversion_ == Scaling::kOn
                              ? 2 * int64_t(dst.width()) * dst.height() <= int64_t(src.width()) * src.height()
                              : kScaledFrom * dst.width() <= src.width() && kScaledFrom * dst.height() <= src.height();
        const bool scaled = scaledConversion_ != Scaling::kOff && !capture_ && !dst.empty() && fits &&
                            (scaledConversion_ == Scaling::kOn || Plain(settings));
        const int outWidth = scaled ? dst.width() : width, outHeight = scaled ? dst.height() : height;
        bool made = false;
        if (fresh || !t.picture || outWidth != t.outWidth || outHeight != t.outHeight) {
            SafeRelease(t.picture);
            t.picture = makeSurface_ ? makeSurface_(*t.display, i, outWidth, outHeight)
                                     : t.display->CreateOffscreen(outWidth, outHeight);
            if (!t.picture) return false;
            made = true;
        }
        t.scaled = scaled;
        t.part = src;
        t.outWidth = outWidth;
        t.outHeight = outHeight;
        // Each surface has its monitor's depth, asked when it is made (each call into DirectDraw
        // waits for every other window's blit).
        if (made) {
            Span span(RenderClock().format);
            ++RenderClock().formats;
            DDPIXELFORMAT format{};
            format.dwSize = sizeof format;
            if (FAILED(t.picture->GetPixelFormat(&format))) return false;
            switch (format.dwRGBBitCount) {
                case 16: t.depth = SurfaceDepth::k16; break;
                case 24: t.depth = SurfaceDepth::k24; break;
                case 32: t.depth = SurfaceDepth::k32; break;
                default:  // a depth the conversion cannot write: this monitor shows nothing
                    SafeRelease(t.picture);
                    t.unsupported = true;
                    break;
            }
        }
    }
    return true;
}

void WindowRenderer::Place(const Target& t, const RenderSettings& settings, Rect* src, Rect* dst) const {
    *src = SourceRect(width_, height_, settings.view);
    if (src->width() <= 0) src->right = src->left + 1;
    if (src->height() <= 0) src->bottom = src->top + 1;
    *dst = DestinationRect(t.window, settings.displayType, settings.keepProportions, width_, height_);
    dst->left += 1, dst->top += 1, dst->right -= 1, dst->bottom -= 1;
}

int WindowRenderer::bytesPerPixel() const {
    for (const Target& t : targets_)
        if (t.display && t.picture) return int(t.depth);
    return int(SurfaceDepth::k32);
}

int WindowRenderer::surfaceWidth() const {
    for (const Target& t : targets_)
        if (t.display && t.picture) return t.outWidth;
    return 0;
}

IDirectDraw7* WindowRenderer::directDraw() const {
    for (const Target& t : targets_)
        if (t.display) return t.display->dd();
    return nullptr;
}

int WindowRenderer::surfaceHeight() const {
    for (const Target& t : targets_)
        if (t.display && t.picture) return t.outHeight;
    return 0;
}

bool WindowRenderer::Draw(HWND window, const PictureDesc& picture, RenderSettings& settings, bool save) {
    if (overlaying_) return false;
    if (picture.width == 0 || picture.height == 0 || picture.width > kMaxPictureSide ||
        picture.height > kMaxPictureSide)
        return false;
    {
        Span span(RenderClock().check);
        if (!window || !IsWindow(window) || !IsWindowVisible(window)) return false;
    }
    if (save) {
        Span span(RenderClock().save);
        Save(picture);
    }
    // Nobody sees it: the picture is kept for repaints and captures, not converted. A seen
    // window is asked again after 100 ms (each question is several calls to the window
    // server), an unseen one every time, so that it shows again at once.
    bool unseen;
    {
        Span span(RenderClock().check);
        unseen = !capture_ && unseen_.Unseen(window, GetTickCount());
    }
    if (unseen) {
        ++RenderClock().unseen;
        return false;
    }
    bool prepared;
    {
        Span span(RenderClock().prepare);
        prepared = Prepare(window, int(picture.width), int(picture.height), settings);
    }
    if (!prepared) {
        Release();
        return false;
    }
    // Converted into the renderer's own buffers, kept for refilling a lost surface.
    YuvPlanes planes{picture.y, picture.u, picture.v, int(picture.yStride), int(picture.uvStride)};
    for (Target& t : targets_) {
        if (!t.display || !t.picture) continue;
        Span span(RenderClock().convert);
        const int bpp = int(t.depth);
        t.pixels.resize(size_t(t.outWidth) * size_t(t.outHeight) * size_t(bpp));
        if (t.scaled)
            scaler_.Convert(planes, width_, height_, t.part, t.pixels.data(), t.outWidth * bpp, t.outWidth,
                            t.outHeight, t.depth);
        else
            ConvertPicture(planes, width_, height_, t.pixels.data(), t.outWidth * bpp, t.depth);
        ++RenderClock().converted;
    }
    // A plain picture stays in the renderer's buffer for the window's DC.
    gdi_ = GdiTarget(settings) != nullptr;
    if (gdi_) return true;
    Span span(RenderClock().copy);
    for (Target& t : targets_) {
        if (!t.display || !t.picture) continue;
        if (FAILED(Upload(t))) {
            Release();
            return false;
        }
    }
    return true;
}

HRESULT WindowRenderer::Upload(Target& t) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    HRESULT hr;
    {
        Span span(RenderClock().lock);
        if (!ddpresent::RestoreIfLost(t.picture)) return DDERR_SURFACELOST;
        hr = t.picture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
        if (hr == DDERR_SURFACELOST && ddpresent::RestoreIfLost(t.picture))
            hr = t.picture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    }
    if (FAILED(hr)) return hr;
    const size_t row = size_t(t.outWidth) * size_t(t.depth);
    // Never past a row of the surface, whatever it was made as.
    const size_t copied = std::min(row, size_t(std::max<LONG>(desc.lPitch, 0)));
    const int rows = std::min(t.outHeight, int(desc.dwHeight));
    if (t.pixels.size() >= row * size_t(t.outHeight))
        for (int y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + ptrdiff_t(y) * desc.lPitch, t.pixels.data() + y * row,
                        copied);
    Span span(RenderClock().lock);
    t.picture->Unlock(nullptr);
    return DD_OK;
}

void WindowRenderer::Save(const PictureDesc& picture) {
    if (&picture == &savedDesc_) return;
    const size_t ySize = size_t(picture.yStride) * picture.height;
    const size_t cSize = size_t(picture.uvStride) * (picture.height / 2);
    if (saved_.size() != ySize + 2 * cSize) saved_.assign(ySize + 2 * cSize, 0);
    std::memcpy(saved_.data(), picture.y, ySize);
    std::memcpy(saved_.data() + ySize, picture.u, cSize);
    std::memcpy(saved_.data() + ySize + cSize, picture.v, cSize);
    savedDesc_ = picture;
    savedDesc_.y = saved_.data();
    savedDesc_.u = saved_.data() + ySize;
    savedDesc_.v = saved_.data() + ySize + cSize;
    savedDesc_.userData = nullptr;  // it pointed into the decoder's memory
}

bool WindowRenderer::DrawSaved(RenderSettings& settings) {
    if (overlaying_ || saved_.empty() || !window_) return false;
    return Draw(window_, savedDesc_, settings, false);
}

// Text slots in order 0 to 4, later ones over earlier ones, then the caller's drawing. On a
// scaled picture the texts' places and sizes scale with it.
void WindowRenderer::Overlay(const Target& t, const RenderSettings& settings) {
    // Nothing to draw: no DC (two more calls into DirectDraw a picture).
    bool any = settings.drawFun != nullptr;
    for (int slot = 0; slot < kOsdSlots && !any; ++slot) any = settings.osdOn[slot];
    if (!any) return;
    HDC dc = nullptr;
    if (FAILED(t.picture->GetDC(&dc))) return;
    ++RenderClock().overlaid;
    SetBkMode(dc, TRANSPARENT);
    const Rect part = t.scaled ? t.part : Rect{0, 0, width_, height_};
    const double sx = double(t.outWidth) / part.width(), sy = double(t.outHeight) / part.height();
    auto x = [&](int v) { return int(std::lround((v - part.left) * sx)); };
    auto y = [&](int v) { return int(std::lround((v - part.top) * sy)); };
    for (int slot = 0; slot < kOsdSlots; ++slot) {
        if (!settings.osdOn[slot]) continue;
        const OsdInfo& o = settings.osd[slot];
        const int height = t.scaled && o.height ? std::max(1, int(std::lround(o.height * sy))) : o.height;
        const int width = t.scaled && o.width ? std::max(1, int(std::lround(o.width * sx))) : o.width;
        HFONT font = CreateFontA(height, width, 0, 0, 155, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, o.face);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, RGB(o.red, o.green, o.blue));
        RECT r{x(o.left), y(o.top), x(o.right), y(o.bottom)};
        DrawTextA(dc, o.text, -1, &r, 0);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    if (settings.drawFun && !Stopping()) {
        // The function may call back into its instance (a repaint, a capture): this renderer
        // refuses to draw until it has returned, as the surface's DC is out.
        overlaying_ = true;
        reinterpret_cast<QDDrawFun>(settings.drawFun)(dc, unsigned(t.outWidth), unsigned(t.outHeight), settings.drawUser);
        overlaying_ = false;
    }
    t.picture->ReleaseDC(dc);
}

bool WindowRenderer::Present(RenderSettings& settings) {
    if (overlaying_) return false;
    Span span(RenderClock().present);
    ++RenderClock().presented;
    if (settings.erase && window_) {
        InvalidateRect(window_, nullptr, TRUE);
        settings.erase = false;
    }
    if (gdi_) {
        if (const Target* t = GdiTarget(settings)) return PresentGdi(*t, settings);
        // No longer plain since it was drawn: the surface gets the picture first.
        gdi_ = false;
        Span copy(RenderClock().copy);
        for (Target& t : targets_) {
            if (!t.display || !t.picture) continue;
            if (FAILED(Upload(t))) {
                Release();
                return false;
            }
        }
    }
    CaptureHook capture = std::move(capture_);
    capture_ = nullptr;
    for (Target& t : targets_) {
        if (Stopping()) break;  // a draw function stopped the play on an earlier monitor
        if (!t.display || !t.picture) continue;
        HRESULT hr = PresentTarget(t, settings, capture);
        // Lost (another DirectDraw user changed the display's state): restored, written again
        // from the kept conversion and presented once more; a retired display is left for
        // the next picture, which remakes the surfaces.
        const bool lost = hr == DDERR_SURFACELOST && !t.display->retired();
        if (lost && (!t.stretch || ddpresent::RestoreIfLost(t.stretch)) && SUCCEEDED(Upload(t))) {
            ++RenderClock().restored;
            hr = PresentTarget(t, settings, capture);
        }
        if (FAILED(hr)) {
            Release();
            return false;
        }
    }
    return true;
}

const WindowRenderer::Target* WindowRenderer::GdiTarget(const RenderSettings& settings) const {
    if (!gdiPresent_ || forceStretch_ || capture_ || !Plain(settings)) return nullptr;
    // One monitor: the window's DC reaches every monitor it is on, DirectDraw only those it has
    // a surface for.
    const Target* one = nullptr;
    for (const Target& t : targets_) {
        if (!t.display) continue;
        if (one) return nullptr;
        one = &t;
    }
    if (!one || !one->picture || one->depth != SurfaceDepth::k32) return nullptr;
    const size_t bytes = size_t(one->outWidth) * size_t(one->outHeight) * 4;
    if (one->pixels.size() < bytes) return nullptr;
    Rect src, dst;
    Place(*one, settings, &src, &dst);
    if (dst.empty() || dst.width() != one->outWidth || dst.height() != one->outHeight) return nullptr;
    // Converted at the window's size, or the whole picture shown 1:1.
    if (one->scaled || src == Rect{0, 0, width_, height_}) return one;
    return nullptr;
}

bool WindowRenderer::PresentGdi(const Target& t, const RenderSettings& settings) {
    Rect src, dst;
    Place(t, settings, &src, &dst);
    // From the monitor's coordinates to the client area's, where the DC draws; GDI clips to
    // the window's visible part.
    const int x = dst.left + t.monitor.rect.left - windowRect_.left;
    const int y = dst.top + t.monitor.rect.top - windowRect_.top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = t.outWidth;
    bi.bmiHeader.biHeight = -t.outHeight;  // rows top-down, as converted
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // A window destroyed since the Draw has no DC. A cache DC, fresh even where the window's
    // class keeps a DC of its own or one per class (whose origin, map mode and clip its owner
    // may have changed, and which only one thread at a time may draw on), clipped to the
    // siblings above and, where the style asks, to the children.
    const bool children = (GetWindowLongW(window_, GWL_STYLE) & WS_CLIPCHILDREN) != 0;
    HDC dc = GetDCEx(window_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | (children ? DCX_CLIPCHILDREN : 0));
    if (!dc) {
        Release();
        return false;
    }
    const int rows = SetDIBitsToDevice(dc, x, y, DWORD(t.outWidth), DWORD(t.outHeight), 0, 0, 0, UINT(t.outHeight),
                                       t.pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(window_, dc);
    ++RenderClock().gdi;
    return rows > 0;
}

HRESULT WindowRenderer::PresentTarget(Target& t, RenderSettings& settings, CaptureHook& capture) {
    if (capture) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        const HRESULT hr = t.picture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
        if (FAILED(hr)) return hr;
        capture(static_cast<const uint8_t*>(desc.lpSurface), int(desc.lPitch), t.outWidth, t.outHeight, int(t.depth));
        t.picture->Unlock(nullptr);
        capture = nullptr;
    }
    {
        Span overlay(RenderClock().overlay);
        Overlay(t, settings);
    }
    // Mirrors are applied by the blit out of the picture surface: a blit of a surface onto
    // itself overlaps and, on some drivers, mirrors only half of it.
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    DWORD flags = DDBLT_WAIT;
    if (settings.effect == 1 || settings.effect == 2) {
        fx.dwDDFX = settings.effect == 1 ? DDBLTFX_MIRRORLEFTRIGHT : DDBLTFX_MIRRORUPDOWN;
        flags |= DDBLT_DDFX;
    }
    DDBLTFX* effect = (flags & DDBLT_DDFX) ? &fx : nullptr;
    Rect src, dst;
    Place(t, settings, &src, &dst);
    if (dst.empty()) return DD_OK;
    if (t.scaled) src = Rect{0, 0, t.outWidth, t.outHeight};
    RECT s = ToRect(src), d = ToRect(dst);
    if (t.display->canStretch() && !forceStretch_)
        return t.display->Present(t.clipper, d, t.picture, &s, flags, effect);
    Rect size{0, 0, dst.width(), dst.height()};
    if (!t.stretch || !(t.stretchRect == size)) {
        SafeRelease(t.stretch);
        t.stretch = t.display->CreateOffscreen(size.width(), size.height());
        if (!t.stretch) return DDERR_OUTOFMEMORY;
        t.stretchRect = size;
    }
    HRESULT hr = t.stretch->Blt(nullptr, t.picture, &s, flags, effect);
    if (SUCCEEDED(hr)) hr = t.display->Present(t.clipper, d, t.stretch, nullptr, DDBLT_WAIT, nullptr);
    return hr;
}

}  // namespace qdplay
