// CRender: the device SDK's renderer of one window. Decoded YV12 pictures are converted into an
// off-screen picture surface (explicit 32-bit RGB, whatever the display's depth), the display
// region is stretched onto a window-sized overlay surface, the texts (channel name, centre
// text, recording mark, speed label) are drawn there with GDI and the result is blitted into
// the window through the primary surface of the display every window shares, with the
// window's own clipper (DirectDraw 7, ddpresent::Display). bmpCap saves the next shown
// picture, with its texts, as a BMP file.
// Threads: RenderYV12, Redraw and DecodeAndShow run on the thread that feeds pictures; Init and
// Close may come from callers' threads, kept apart by the owner's render lock. bmpCap runs on a
// caller's thread and waits (up to 3 s) for the feeding thread to save the picture.
#pragma once
#include <ddraw.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ddpresent/display.h"
#include "hisi/hi_h264dec.h"
#include "sorvik/device_stream.h"
#include "sorvik/yv12.h"

namespace sorvik_dll {

// The library-wide speed label that every renderer draws while it is on ("x" and the speed).
void SetSpeedLabel(bool on, int speed);

// The name of a DirectDraw result, "Unknown error" for others.
const char* DirectDrawErrorName(HRESULT hr);

class CRender : public sorvik::IStreamRenderer {
public:
    CRender();
    virtual ~CRender();
    CRender(const CRender&) = delete;
    CRender& operator=(const CRender&) = delete;

    // 1 opened, 0 not (closed again).
    int Init(int width, int height, HWND window);
    void Close();
    // 1 when it gave up early, 0 when the picture went through.
    int RenderYV12(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                   int height, int ignored, uint32_t ltime);
    int Redraw(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width, int height);
    // 0 decoded, 1 not.
    int DecodeAndShow(const uint8_t* data, uint32_t length, int width, int height, int ignored, uint32_t ltime,
                      bool show);
    int SetDisplayRegion(int ignored, const RECT* region, int ignored2, int enable);
    int GetPictureSize(int* width, int* height) const;
    void SetImageInfo(const int* values5);
    void SetChannelName(const wchar_t* name);
    void SetCenterText(const wchar_t* text);
    void SetRecordMark(bool on) override;
    // 1 saved, 0 not. path: code page 936.
    int bmpCap(const char* path);

    // sorvik::IStreamRenderer
    bool Init(int width, int height, void* window) override {
        return Init(width, height, static_cast<HWND>(window)) == 1;
    }
    void Render(const sorvik::DecodedPicture& p, uint32_t ltime) override {
        RenderYV12(p.y, p.yStride, p.u, p.v, p.uvStride, p.width, p.height, 0, ltime);
    }
    void SetChannelName(const std::wstring& name) override { SetChannelName(name.c_str()); }

    RECT displayRegion() const { return region_; }
    // Tests: the DirectDraw object the window is drawn through; null while closed.
    IDirectDraw7* directDraw() const { return display_ ? display_->dd() : nullptr; }
    HWND window() const { return window_; }

private:
    int CreateDrawSurface(int width, int height);
    bool CreateOverlay();
    // Restores the window's lost surfaces; false when one cannot be.
    bool RestoreAll();
    void DrawTexts(HDC dc, RECT area);
    bool SavePicture();
    IDirectDrawSurface7* Offscreen(int width, int height, bool rgb32);

    std::shared_ptr<ddpresent::Display> display_;
    IDirectDrawClipper* clipper_ = nullptr;
    IDirectDrawSurface7* picture_ = nullptr;
    IDirectDrawSurface7* overlay_ = nullptr;
    HANDLE captureEvent_;
    HANDLE captureFile_ = INVALID_HANDLE_VALUE;
    HWND window_ = nullptr;        // kept after Close
    HWND windowObject_ = nullptr;  // null while closed
    HI_HDL decoder_ = nullptr;
    int imageInfo_[5] = {0, 4, 6, 1, 0};
    sorvik::PictureCopy remembered_;  // the last picture shown, for redraws
    RECT overlayRect_{};
    RECT region_{};
    int width_ = 0, height_ = 0;
    int decoderWidth_ = 0, decoderHeight_ = 0;
    uint32_t ltime_ = 0;
    std::mutex textLock_;  // texts are set by callers and drawn by the feeding thread
    std::wstring name_;
    std::wstring centre_;
    std::atomic<bool> recordMark_{false};
    std::mutex captureLock_;  // the capture file while a request is set
    std::atomic<bool> captureRequest_{false};
};

// A Hi264Dec decoder with 16 buffers: a channel stream's (720 x 576) or a remote player's
// channel's (its size in 16-pixel macroblocks).
class HiStreamDecoder : public sorvik::IStreamDecoder {
public:
    HiStreamDecoder() : HiStreamDecoder(45, 36) {}
    HiStreamDecoder(int widthMb, int heightMb);
    ~HiStreamDecoder() override;
    bool ok() const { return handle_ != nullptr; }
    bool Decode(const uint8_t* data, uint32_t length, sorvik::DecodedPicture* out) override;

private:
    HI_HDL handle_ = nullptr;
};

// Writes the pixels of dc (width x height) as a BMP file; 1 written, 0 when a GDI step or the
// write failed. Bits per pixel follow the display (24 above 8).
int WriteBmp(HANDLE file, HDC dc, int width, int height);

}  // namespace sorvik_dll
