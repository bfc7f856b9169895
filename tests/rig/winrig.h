// Test rig for Windows tests: find windows, click and notify, pump messages
// until a condition holds, read control texts, capture a window to BMP or PNG.
#pragma once
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rig {

// Top-level window by class and/or title (nullptr = any); pid 0 = any process.
HWND FindTop(const wchar_t* cls, const wchar_t* title, DWORD pid = 0);
// Direct or nested child by control id, or by class and/or text.
HWND FindChild(HWND parent, int id);
HWND FindChild(HWND parent, const wchar_t* cls, const wchar_t* text);
std::vector<HWND> Children(HWND parent);

// Dispatches this thread's pending messages.
void Pump();
// Pumps until cond() is true or timeoutMs (times the test time scale) passes; returns
// cond()'s last value.
bool PumpUntil(const std::function<bool()>& cond, DWORD timeoutMs = 10000);
// Dispatches in three rounds 5 ms apart, so that what other threads post in answer to a
// round is handled by the next. UntilIdle stops at a round that finds nothing waiting.
enum class Rounds { All, UntilIdle };
void PumpRounds(Rounds rounds = Rounds::All);
// Waits (pumping) for a top-level window to appear.
HWND WaitTop(const wchar_t* cls, const wchar_t* title, DWORD pid = 0, DWORD timeoutMs = 10000);

// BM_CLICK on a button (as a user's click: the parent gets BN_CLICKED).
void Click(HWND button);
void Click(HWND parent, int id);
// WM_COMMAND with a notification code from a control, as the control would send it.
LRESULT Command(HWND parent, int id, int code);
// WM_NOTIFY with a bare NMHDR.
LRESULT Notify(HWND parent, HWND from, UINT code);
// Selects item index of combo box id and sends CBN_SELCHANGE to dlg, as a user's pick.
void Pick(HWND dlg, int id, int index);
// The selected item of combo box id (CB_ERR when none).
int Sel(HWND dlg, int id);

// Deletes a folder with everything below it (dir ends in a backslash); quiet when missing.
void RemoveFolderTree(const std::wstring& dir);

std::wstring Text(HWND wnd);
std::wstring Text(HWND parent, int id);
std::wstring ClassOf(HWND wnd);

// Pixels of a window's client area as 32-bit BGRA top-down rows (from its DC).
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;  // 0x00RRGGBB
    unsigned At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
// Where the pixels come from: the screen (what the operator sees, other windows
// included), the window's own device context, or the window and its visible
// children painted into a memory bitmap by WM_PRINTCLIENT (no other window can
// change the result; windows that do not answer it stay black).
enum class From { Screen, WindowDc, Print };
Image Capture(HWND wnd, From from);
// The screen's pixels of a window once three looks 30 ms apart agree (what was painted
// has reached the screen), pumping between; the last look after maxMs.
Image CaptureSettled(HWND wnd, DWORD maxMs = 1000);
Image Capture(HWND wnd, bool fromScreen = true);
bool SaveBmp(const Image& img, const std::wstring& path);
bool SavePng(const Image& img, const std::wstring& path);
// The first and last columns in which two pictures of one size differ: where a text drawn
// over a background lies, against the background alone. {-1, -1} when they do not differ.
std::pair<int, int> ChangedColumns(const Image& a, const Image& b);

// A 32-bit top-down picture selected into a memory DC, for what a draw hook paints;
// pixels() are its 0x00RRGGBB rows.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), dc_(::CreateCompatibleDC(nullptr)) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dib_ = ::CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = ::SelectObject(dc_, dib_);
    }
    ~Canvas() {
        ::SelectObject(dc_, old_);
        ::DeleteObject(dib_);
        ::DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    unsigned* pixels() const { return static_cast<unsigned*>(bits_); }
    size_t size() const { return size_t(width_) * height_; }
    // All black.
    void Clear() const { std::fill(pixels(), pixels() + size(), 0u); }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// A message-only window that records what is sent or posted to it: each
// message from WM_USER up with its wParam and lParam, in order of arrival.
// For code that notifies a frame window; create and read it on one thread.
class MessageSink {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
    };
    MessageSink();
    ~MessageSink();
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;
    HWND hwnd() const { return m_hwnd; }
    // Pumps, then the messages recorded so far (all, or those of one number).
    std::vector<Message> Seen();
    std::vector<Message> Seen(UINT msg);
    // Pumps until a message of this number arrived (count of them at least n).
    bool WaitFor(UINT msg, size_t n = 1, DWORD timeoutMs = 5000);
    void Clear() { m_seen.clear(); }
    // Called for each recorded message as it arrives (may free what lParam points to).
    std::function<void(const Message&)> onMessage;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
    std::vector<Message> m_seen;
};

// Folder of the running test program, with a trailing backslash.
std::wstring ProgramDir();

}  // namespace rig
