/*
 * Shows YV12 pictures in a window through DirectDraw 7 and GDI. RenderYV12 is the centre: it
 * converts the planes, stretches them to the window's size, draws the texts and presents the
 * result, calling Init or CreateOverlay again when the picture size, display or client area has
 * changed. DecodeAndShow feeds it from a Hi264 decoder and keeps a copy that Redraw can show
 * later. bmpCap only posts a request and waits, and a later RenderYV12 call writes the file, so a
 * capture needs pictures to keep coming. HiStreamDecoder wraps the same kind of decoder without
 * any drawing.
 */
#include "render.h"

#include <cstring>
#include <vector>

#include "sorvik/trace.h"
#include "sorvik/yv12.h"

using sorvik::Trace;

namespace sorvik_dll {

namespace {

// Shared by all renderers and read in DrawTexts on whichever thread draws, hence atomic.
std::atomic<bool> g_speedOn{false};
std::atomic<int> g_speed{1};

using ddpresent::SafeRelease;

struct ErrorName {
    HRESULT code;
    const char* name;
};
// The # operator takes its operand unexpanded, so the text is the constant's name and not its
// numeric value.
#define N(x) \
    { x, #x }
const ErrorName kErrorNames[] = {
    N(DD_OK),
    N(DDERR_UNSUPPORTED),
    N(DDERR_GENERIC),
    N(DDERR_NOTINITIALIZED),
    N(DDERR_OUTOFMEMORY),
    N(DDERR_INVALIDPARAMS),
    N(DDERR_ALREADYINITIALIZED),
    N(DDERR_CANNOTATTACHSURFACE),
    N(DDERR_CANNOTDETACHSURFACE),
    N(DDERR_CURRENTLYNOTAVAIL),
    N(DDERR_EXCEPTION),
    N(DDERR_HEIGHTALIGN),
    N(DDERR_INCOMPATIBLEPRIMARY),
    N(DDERR_INVALIDCAPS),
    N(DDERR_INVALIDCLIPLIST),
    N(DDERR_INVALIDMODE),
    N(DDERR_INVALIDOBJECT),
    N(DDERR_INVALIDPIXELFORMAT),
    N(DDERR_INVALIDRECT),
    N(DDERR_LOCKEDSURFACES),
    N(DDERR_NO3D),
    N(DDERR_NOALPHAHW),
    N(DDERR_NOCLIPLIST),
    N(DDERR_NOCOLORCONVHW),
    N(DDERR_NOCOOPERATIVELEVELSET),
    N(DDERR_NOCOLORKEY),
    N(DDERR_NOCOLORKEYHW),
    N(DDERR_NODIRECTDRAWSUPPORT),
    N(DDERR_NOEXCLUSIVEMODE),
    N(DDERR_NOFLIPHW),
    N(DDERR_NOGDI),
    N(DDERR_NOMIRRORHW),
    N(DDERR_NOTFOUND),
    N(DDERR_NOOVERLAYHW),
    N(DDERR_NORASTEROPHW),
    N(DDERR_NOROTATIONHW),
    N(DDERR_NOSTRETCHHW),
    N(DDERR_NOT4BITCOLOR),
    N(DDERR_NOT4BITCOLORINDEX),
    N(DDERR_NOT8BITCOLOR),
    N(DDERR_NOTEXTUREHW),
    N(DDERR_NOVSYNCHW),
    N(DDERR_NOZBUFFERHW),
    N(DDERR_NOZOVERLAYHW),
    N(DDERR_OUTOFCAPS),
    N(DDERR_OUTOFVIDEOMEMORY),
    N(DDERR_OVERLAYCANTCLIP),
    N(DDERR_OVERLAYCOLORKEYONLYONEACTIVE),
    N(DDERR_PALETTEBUSY),
    N(DDERR_COLORKEYNOTSET),
    N(DDERR_SURFACEALREADYATTACHED),
    N(DDERR_SURFACEALREADYDEPENDENT),
    N(DDERR_SURFACEBUSY),
    N(DDERR_CANTLOCKSURFACE),
    N(DDERR_SURFACEISOBSCURED),
    N(DDERR_SURFACELOST),
    N(DDERR_SURFACENOTATTACHED),
    N(DDERR_TOOBIGHEIGHT),
    N(DDERR_TOOBIGSIZE),
    N(DDERR_TOOBIGWIDTH),
    N(DDERR_UNSUPPORTEDFORMAT),
    N(DDERR_UNSUPPORTEDMASK),
    N(DDERR_VERTICALBLANKINPROGRESS),
    N(DDERR_WASSTILLDRAWING),
    N(DDERR_XALIGN),
    N(DDERR_INVALIDDIRECTDRAWGUID),
    N(DDERR_DIRECTDRAWALREADYCREATED),
    N(DDERR_NODIRECTDRAWHW),
    N(DDERR_PRIMARYSURFACEALREADYEXISTS),
    N(DDERR_NOEMULATION),
    N(DDERR_REGIONTOOSMALL),
    N(DDERR_CLIPPERISUSINGHWND),
    N(DDERR_NOCLIPPERATTACHED),
    N(DDERR_NOHWND),
    N(DDERR_HWNDSUBCLASSED),
    N(DDERR_HWNDALREADYSET),
    N(DDERR_NOPALETTEATTACHED),
    N(DDERR_NOPALETTEHW),
    N(DDERR_BLTFASTCANTCLIP),
    N(DDERR_NOBLTHW),
    N(DDERR_NODDROPSHW),
    N(DDERR_OVERLAYNOTVISIBLE),
    N(DDERR_NOOVERLAYDEST),
    N(DDERR_INVALIDPOSITION),
    N(DDERR_NOTAOVERLAYSURFACE),
    N(DDERR_EXCLUSIVEMODEALREADYSET),
    N(DDERR_NOTFLIPPABLE),
    N(DDERR_CANTDUPLICATE),
    N(DDERR_NOTLOCKED),
    N(DDERR_CANTCREATEDC),
    N(DDERR_NODC),
    N(DDERR_WRONGMODE),
    N(DDERR_IMPLICITLYCREATED),
    N(DDERR_NOTPALETTIZED),
    N(DDERR_UNSUPPORTEDMODE),
    N(DDERR_NOMIPMAPHW),
    N(DDERR_INVALIDSURFACETYPE),
    N(DDERR_DCALREADYCREATED),
    N(DDERR_CANTPAGELOCK),
    N(DDERR_CANTPAGEUNLOCK),
    N(DDERR_NOTPAGELOCKED),
};
#undef N
static_assert(sizeof kErrorNames / sizeof kErrorNames[0] == 101, "101 DirectDraw result names");

// Maps 1 to 3 to the top row and 4 to 6 to the bottom row, each left, centre, right. DT_LEFT and
// DT_TOP are both zero, so it is DT_SINGLELINE that keeps position 1 distinct from the 0 that
// means no name is drawn.
UINT NameFormat(int position) {
    switch (position) {
    case 1: return DT_LEFT | DT_TOP | DT_SINGLELINE;
    case 2: return DT_CENTER | DT_TOP | DT_SINGLELINE;
    case 3: return DT_RIGHT | DT_TOP | DT_SINGLELINE;
    case 4: return DT_LEFT | DT_BOTTOM | DT_SINGLELINE;
    case 5: return DT_CENTER | DT_BOTTOM | DT_SINGLELINE;
    case 6: return DT_RIGHT | DT_BOTTOM | DT_SINGLELINE;
    default: return 0;
    }
}

}  // namespace

void SetSpeedLabel(bool on, int speed) {
    // The speed is stored before the switch, so a renderer that sees the label turned on does not
    // draw the speed from before this call.
    g_speed = speed;
    g_speedOn = on;
}

// Linear search of the table. The result points to a string literal, so callers must not free it.
const char* DirectDrawErrorName(HRESULT hr) {
    for (const ErrorName& e : kErrorNames)
        if (e.code == hr) return e.name;
    return "Unknown error";
}

CRender::CRender() : captureEvent_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

CRender::~CRender() {
    Trace("\n>>>>Start---->CRender::~CRender()>>>\n");
    Close();
    windowObject_ = nullptr;
    // Close leaves the decoder alone, so decoding carries on when the surfaces are made again; the
    // decoder has to be destroyed here.
    if (decoder_) Hi264DecDestroy(decoder_);
    decoder_ = nullptr;
    if (captureEvent_) CloseHandle(captureEvent_);
    Trace("\n>>>>End---->CRender::~CRender()>>>\n");
}

IDirectDrawSurface7* CRender::Offscreen(int width, int height, bool rgb32) {
    // rgb32: the converter writes B, G, R, 0; never let the display's depth choose a narrower format.
    return display_ ? display_->CreateOffscreen(width, height, rgb32) : nullptr;
}

// May be called on an open renderer, since it closes first. After a failure display_ is null but
// window_ is still set, and that makes RenderYV12 try again with its next picture.
int CRender::Init(int width, int height, HWND window) {
    Close();
    window_ = window;
    // The display every window shares; made by the first window's first picture only.
    display_ = ddpresent::Display::Of(GUID{});
    if (!display_) {
        Trace("\n>>>>>>>>>CreateSurface m_pDDSPrimary failed DDrawErrDesc = %s\n", DirectDrawErrorName(DDERR_GENERIC));
        Close();
        return 0;
    }
    clipper_ = display_->CreateClipper(window);
    windowObject_ = window;
    if (!CreateDrawSurface(width, height)) {
        Trace("\nCreateDrawSurface failed\n");
        Close();
        return 0;
    }
    // Stored only on success, so these describe the surface that exists while the renderer is
    // open.
    width_ = width;
    height_ = height;
    return 1;
}

int CRender::CreateDrawSurface(int width, int height) {
    SafeRelease(picture_);
    // The region goes back to the whole picture whenever the surfaces are made again, so one set
    // through SetDisplayRegion does not outlive a change of picture size.
    region_ = RECT{0, 0, width, height};
    picture_ = Offscreen(width, height, true);
    if (!picture_) {
        Trace("\n 1111'Y','V','1','2'CreateSurface failed,DDrawErrDesc = %s\n",
              DirectDrawErrorName(HRESULT(GetLastError())));
        return 0;
    }
    Trace("\n 1111'Y','V','1','2'CreateSurface OK \n");
    return CreateOverlay() ? 1 : 0;
}

// Makes the window-sized surface. On failure overlay_ stays null, which RenderYV12 takes as a
// reason to call this again; overlayRect_ changes only on success, as it is compared with the
// client area to notice a resize.
bool CRender::CreateOverlay() {
    SafeRelease(overlay_);
    if (!windowObject_ || !IsWindow(windowObject_)) return false;
    RECT client;
    GetClientRect(windowObject_, &client);
    // A minimised window has an empty client area, for which no surface can be made.
    if (client.right <= 0 || client.bottom <= 0) return false;
    overlay_ = Offscreen(client.right, client.bottom, false);
    if (!overlay_) return false;
    overlayRect_ = client;
    return true;
}

void CRender::Close() {
    // Has the window erased and repainted, so the last picture does not stay on it.
    if (window_ && IsWindow(window_)) InvalidateRect(window_, nullptr, TRUE);
    // The surfaces and the clipper were made by the display, so they go before this renderer gives
    // up its reference to it.
    SafeRelease(picture_);
    SafeRelease(overlay_);
    SafeRelease(clipper_);
    display_.reset();
    windowObject_ = nullptr;
}

bool CRender::RestoreAll() {
    return ddpresent::RestoreIfLost(picture_) && (!overlay_ || ddpresent::RestoreIfLost(overlay_));
}

// Draws all texts into area, for both the window's overlay and the saved picture, so the two carry
// the same ones. The background mode and text colour are put back at the end.
void CRender::DrawTexts(HDC dc, RECT area) {
    std::wstring centre, name;
    {
        // The strings are copied under the lock, so threads setting texts do not wait for GDI.
        std::lock_guard<std::mutex> guard(textLock_);
        centre = centre_;
        name = name_;
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    // A single space skips this step; an empty text passes the test but draws nothing.
    if (centre != L" ") {
        SetTextColor(dc, RGB(255, 255, 255));
        RECT r = area;
        DrawTextW(dc, centre.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SetTextColor(dc, oldColour);
    }
    const UINT format = NameFormat(imageInfo_[3]);
    if (format && !name.empty()) {
        SetTextColor(dc, RGB(0, 0, 0));
        // The name is drawn in black at the eight neighbouring one-pixel offsets, then in white on
        // top. The outline keeps it readable on bright and dark pictures alike.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dy) continue;
                RECT r = area;
                OffsetRect(&r, dx, dy);
                DrawTextW(dc, name.c_str(), -1, &r, format);
            }
        SetTextColor(dc, RGB(255, 255, 255));
        RECT r = area;
        DrawTextW(dc, name.c_str(), -1, &r, format);
        SetTextColor(dc, oldColour);
    }
    if (recordMark_) {
        SetTextColor(dc, RGB(255, 0, 0));
        RECT r = area;
        DrawTextW(dc, L"R", -1, &r, DT_RIGHT | DT_TOP | DT_SINGLELINE);
    }
    if (g_speedOn) {
        // An int needs at most 11 characters, so with the x and the terminator 13 of the 24 are
        // used.
        wchar_t label[24];
        wsprintfW(label, L"x%d", g_speed.load());
        SetTextColor(dc, RGB(255, 0, 0));
        RECT r = area;
        DrawTextW(dc, label, -1, &r, DT_RIGHT | DT_TOP | DT_SINGLELINE);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

int CRender::RenderYV12(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, int, uint32_t ltime) {
    Trace("\n>>>>>>>>>width = %d,height = %d<<<<<<<<<<\n", width, height);
    if (!y || !u || !v) return 1;
    ltime_ = ltime;
    // A negative height, such as -576, still needs a surface of 576 rows; the converter below is
    // given the signed value.
    const int rows = height < 0 ? -height : height;
    // Without a window, or with an empty one, nothing is shown: the set-up would fail there
    // for every picture, each time at the cost of a new DirectDraw object.
    RECT shown{};
    if (!window_ || !IsWindow(window_) || !GetClientRect(window_, &shown) || shown.right <= 0 || shown.bottom <= 0)
        return 1;
    // A new picture size, or the display replaced after a mode change: the surfaces are made again.
    if (!display_ || display_->retired() || width != width_ || rows != height_) Init(width, rows, window_);
    // Init may just have failed and closed everything.
    if (!display_ || !picture_) return 1;
    // A restored surface comes back without its old contents, which does no harm here: the
    // conversion writes the picture again.
    if (!ddpresent::RestoreIfLost(picture_)) return 1;
    DDSURFACEDESC2 desc{};
    // DirectDraw rejects a descriptor whose size field is not set.
    desc.dwSize = sizeof desc;
    if (FAILED(picture_->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) {
        picture_->Unlock(nullptr);
        return 1;
    }
    // Rows in the surface can be further apart than width * 4 bytes, so the pitch reported by Lock
    // is passed on.
    sorvik::ConvertYV12ToRgb32(y, yStride, u, v, uvStride, width, height, static_cast<uint8_t*>(desc.lpSurface),
                               int(desc.lPitch));
    // The surface must be unlocked before it can be the source of the Blt below.
    picture_->Unlock(nullptr);
    if (!windowObject_ || !IsWindow(windowObject_)) return 1;
    RECT client;
    GetClientRect(windowObject_, &client);
    // A client rectangle starts at 0,0, so comparing right and bottom is enough to detect a
    // resize.
    if (!overlay_ || client.right != overlayRect_.right || client.bottom != overlayRect_.bottom) {
        if (!CreateOverlay()) return 1;
    }
    if (!ddpresent::RestoreIfLost(overlay_)) return 1;
    // The primary surface works in screen coordinates. With the client corner at 100,50, a 640 x
    // 480 client area becomes 100,50,740,530.
    POINT corner{0, 0};
    ClientToScreen(windowObject_, &corner);
    RECT screen = client;
    OffsetRect(&screen, corner.x, corner.y);
    RECT region = region_;
    // No target rectangle means the whole overlay, so the region is stretched to fill the window
    // whatever its proportions. This also covers the texts of the previous picture.
    if (FAILED(overlay_->Blt(nullptr, picture_, &region, DDBLT_WAIT, nullptr)))
        Trace("\n>>>m_pDDOsd->Blt(m_pDDOffScreen) failed!\n");
    HDC dc = nullptr;
    if (SUCCEEDED(overlay_->GetDC(&dc))) {
        RECT area = client;
        InflateRect(&area, -4, -4);
        DrawTexts(dc, area);
        // The surface stays locked while its DC is out, so the DC must be given back before
        // Present.
        overlay_->ReleaseDC(dc);
    }
    // The first test spares ordinary pictures the mutex. The second, under the lock, is needed
    // because bmpCap may have timed out in between and withdrawn the file. A save that fails
    // leaves the request set, so the next picture tries again.
    if (captureRequest_) {
        std::lock_guard<std::mutex> guard(captureLock_);
        if (captureRequest_ && SavePicture()) {
            SetEvent(captureEvent_);
            captureRequest_ = false;
        }
    }
    if (FAILED(display_->Present(clipper_, screen, overlay_, nullptr, DDBLT_WAIT, nullptr)))
        Trace("\n>>>m_pDDSPrimary->Blt(m_pDDOsd) failed!\n");
    return 0;
}

// Saves the picture at its own size, not the window's: the source is picture_ as a whole, so
// neither the display region nor the stretching shows in the file. It works on a copy, which keeps
// the texts out of picture_. Called with captureLock_ held, as it uses captureFile_.
bool CRender::SavePicture() {
    IDirectDrawSurface7* copy = Offscreen(width_, height_, false);
    if (!copy) return false;
    bool ok = false;
    if (SUCCEEDED(copy->Blt(nullptr, picture_, nullptr, DDBLT_WAIT, nullptr))) {
        HDC dc = nullptr;
        if (SUCCEEDED(copy->GetDC(&dc))) {
            // The same 4-pixel margin as in the window: a 352 x 288 picture gives 4,4,348,284.
            DrawTexts(dc, RECT{4, 4, width_ - 4, height_ - 4});
            ok = WriteBmp(captureFile_, dc, width_, height_) == 1;
            copy->ReleaseDC(dc);
        }
    }
    copy->Release();
    return ok;
}

// Copies the DC into a bitmap, reads that back as uncompressed rows and writes file header, info
// header and pixels in turn. The file handle stays the caller's to close.
int WriteBmp(HANDLE file, HDC dc, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (!memory || !bitmap) {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        return 0;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = StretchBlt(memory, 0, 0, width, height, dc, 0, 0, width, height, SRCCOPY) != FALSE;
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out first.
    SelectObject(memory, old);
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    // Rounds the display's depth to one used for the file: 16 and 32 bits both become 24.
    const WORD count = WORD(bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24);
    // BMP rows are padded to 4 bytes: 350 pixels at 24 bits are 1050 bytes, and (8400 + 31) / 32 *
    // 4 gives 1052.
    const DWORD rowBytes = ((DWORD(width) * count + 31) / 32) * 4;
    const DWORD pixelBytes = rowBytes * DWORD(height);
    std::vector<uint8_t> pixels(pixelBytes);
    // At 8 bits or fewer GetDIBits also writes a colour table behind the header, and 256 entries
    // is the most it needs.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height means bottom-up rows, both for GetDIBits and in the file, so the rows need
    // no reordering.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = count;
    info.header.biCompression = BI_RGB;
    HPALETTE palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    HPALETTE oldPalette = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
    const int lines = copied ? GetDIBits(screen, bitmap, 0, UINT(height), pixels.data(),
                                         reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS)
                             : 0;
    if (oldPalette) SelectPalette(screen, oldPalette, FALSE);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    DeleteDC(memory);
    // Also catches a failed StretchBlt, which left lines at 0 while height is at least 1.
    if (lines != height) return 0;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = count;
    header.biCompression = BI_RGB;
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = 0x4D42;  // "BM"
    fileHeader.bfSize = DWORD(sizeof fileHeader + sizeof header + pixelBytes);
    fileHeader.bfOffBits = DWORD(sizeof fileHeader + sizeof header);
    DWORD written = 0;
    // Each write must succeed and be complete; the first that is not stops the ones after it.
    bool ok = WriteFile(file, &fileHeader, sizeof fileHeader, &written, nullptr) && written == sizeof fileHeader;
    ok = ok && WriteFile(file, &header, sizeof header, &written, nullptr) && written == sizeof header;
    ok = ok && WriteFile(file, pixels.data(), pixelBytes, &written, nullptr) && written == pixelBytes;
    return ok ? 1 : 0;
}

// Shows the given planes or, if one is null, the last picture DecodeAndShow decoded. Both use the
// time of the latest picture, and the result is 1 even when nothing could be drawn.
int CRender::Redraw(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                    int height) {
    if (y && u && v) {
        // The caller owns these planes for as long as it redraws them: no copy here.
        RenderYV12(y, yStride, u, v, uvStride, width, height, 0, ltime_);
    } else if (decoder_ && !remembered_.empty()) {
        RenderYV12(remembered_.y(), remembered_.yStride(), remembered_.u(), remembered_.v(), remembered_.uvStride(),
                   remembered_.width(), remembered_.height(), 0, ltime_);
    }
    return 1;
}

int CRender::DecodeAndShow(const uint8_t* data, uint32_t length, int width, int height, int, uint32_t ltime,
                           bool show) {
    ltime_ = ltime;
    // The decoder is created for one picture size, so another size needs a new one.
    if (decoder_ && (width != decoderWidth_ || height != decoderHeight_)) {
        Hi264DecDestroy(decoder_);
        decoder_ = nullptr;
    }
    if (!decoder_) {
        // Without this a redraw could show a picture from the previous decoder.
        remembered_.Clear();
        // The size is given in macroblocks: 720 x 576 becomes 45 x 36.
        Hi264DecAttr attr{0, 0, uint32_t(width / 16), uint32_t(height / 16), 16, 0, nullptr, 0};
        decoder_ = Hi264DecCreate(&attr);
        if (!decoder_) return 1;
        decoderWidth_ = width;
        decoderHeight_ = height;
    }
    PictureDesc out{};
    // The decoder's picture lives until its next call: a redraw uses the kept copy.
    if (Hi264DecFrame(decoder_, data, length, 0, &out, 0) != 0) return 1;
    // Kept even when show is false, so a later Redraw has the newest picture.
    remembered_.Take(out.y, int(out.yStride), out.u, out.v, int(out.uvStride), int(out.width), int(out.height));
    if (show)
        RenderYV12(out.y, int(out.yStride), out.u, out.v, int(out.uvStride), int(out.width), int(out.height), 0, ltime);
    // Reports the decoding only; whether RenderYV12 could show the picture does not count.
    return 0;
}

// The region is in picture pixels, being the source rectangle of the stretch, and takes effect
// with the next rendered picture. Disabling returns to the whole picture; enabling with a null
// region keeps the current one.
int CRender::SetDisplayRegion(int, const RECT* region, int, int enable) {
    if (!enable) {
        region_ = RECT{0, 0, width_, height_};
    } else if (region) {
        region_ = *region;
        Trace("\n>>>CRender::SetDisplayRegion left = %d,top = %d,right = %d,bottom = %d\n", int(region->left),
              int(region->top), int(region->right), int(region->bottom));
    }
    return 1;
}

// Gives the size from the last successful Init, which is 0 x 0 before the first. Both pointers are
// required.
int CRender::GetPictureSize(int* width, int* height) const {
    if (!width || !height) return 0;
    *width = width_;
    *height = height_;
    return 1;
}

void CRender::SetImageInfo(const int* values5) {
    // The caller must supply five ints. DrawTexts takes the position of the channel name from the
    // fourth.
    if (values5) std::memcpy(imageInfo_, values5, sizeof imageInfo_);
}

// Null clears the name. The lock pairs with the copy made in DrawTexts.
void CRender::SetChannelName(const wchar_t* name) {
    std::lock_guard<std::mutex> guard(textLock_);
    const std::wstring text = name ? name : L"";
    if (text != name_) name_ = text;
}

void CRender::SetCenterText(const wchar_t* text) {
    std::lock_guard<std::mutex> guard(textLock_);
    const std::wstring t = text ? text : L"";
    if (t != centre_) centre_ = t;
}

void CRender::SetRecordMark(bool on) { recordMark_ = on; }

// Opens the file, creating missing folders, then hands it to the feeding thread and waits. Calling
// this on the feeding thread itself would only run into the timeout, as no picture could be
// rendered meanwhile.
int CRender::bmpCap(const char* path) {
    if (!path) return 0;
    wchar_t wide[523] = {};
    // Fails for a path that does not fit the buffer, so a long one is refused rather than cut.
    if (!MultiByteToWideChar(936, 0, path, -1, wide, 522)) return 0;
    auto create = [&] {
        return CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE) {
        // Only a missing folder is worth a second try; other errors end the capture here.
        if (GetLastError() != ERROR_PATH_NOT_FOUND) return 0;
        const std::wstring p = wide;
        const size_t last = p.rfind(L'\\');
        size_t first = p.find(L'\\');
        if (last == std::wstring::npos || first == std::wstring::npos) return 0;
        // Steps past the drive's root. For C:\a\b\x.bmp first moves from 2 to 4, and the loop
        // creates C:\a and then C:\a\b.
        if (first > 0 && p[first - 1] == L':') first = p.find(L'\\', first + 1);
        Trace("\n func = bmpCap nEnd = %d\n", int(last));
        Trace("\n func = bmpCap nPos = %d\n", int(first));
        for (size_t at = first; at != std::wstring::npos && at <= last; at = p.find(L'\\', at + 1)) {
            // A backslash at the very start has no folder name before it.
            if (at == 0) continue;
            const std::wstring folder = p.substr(0, at);
            if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
        }
        file = create();
        if (file == INVALID_HANDLE_VALUE) return 0;
    }
    {
        std::lock_guard<std::mutex> guard(captureLock_);
        captureFile_ = file;
        // Clears a signal left by an earlier request that was saved just after its wait ran out;
        // otherwise this wait would end at once.
        ResetEvent(captureEvent_);
        captureRequest_ = true;
    }
    const bool saved = WaitForSingleObject(captureEvent_, 3000) == WAIT_OBJECT_0;
    {
        std::lock_guard<std::mutex> guard(captureLock_);
        // Taking the lock waits for a save in progress, and clearing the request stops a later one
        // from starting. Only then can the handle be closed without the feeding thread still using
        // it.
        captureRequest_ = false;
        captureFile_ = INVALID_HANDLE_VALUE;
    }
    CloseHandle(file);
    return saved ? 1 : 0;
}

// A failed creation leaves the handle null: ok() then reports false and Decode refuses every call.
HiStreamDecoder::HiStreamDecoder(int widthMb, int heightMb) {
    const Hi264DecAttr attr{0, 0, uint32_t(widthMb), uint32_t(heightMb), 16, 0, nullptr, 0};
    handle_ = Hi264DecCreate(&attr);
}

HiStreamDecoder::~HiStreamDecoder() {
    if (handle_) Hi264DecDestroy(handle_);
}

// Hands out pointers into the decoder's own picture without copying, so they must be used before
// the next call. On failure out is left untouched.
bool HiStreamDecoder::Decode(const uint8_t* data, uint32_t length, sorvik::DecodedPicture* out) {
    if (!handle_) return false;
    PictureDesc picture{};
    if (Hi264DecFrame(handle_, data, length, 0, &picture, 0) != HI_H264DEC_OK) return false;
    out->y = picture.y;
    out->u = picture.u;
    out->v = picture.v;
    out->width = int(picture.width);
    out->height = int(picture.height);
    out->yStride = int(picture.yStride);
    out->uvStride = int(picture.uvStride);
    return true;
}

}  // namespace sorvik_dll
