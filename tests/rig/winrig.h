// Test rig for Windows tests: find windows, click and notify, pump messages
// until a condition holds, read control texts, capture a window to BMP or PNG.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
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
// Pumps until cond() is true or timeoutMs passes; returns cond()'s last value.
bool PumpUntil(const std::function<bool()>& cond, DWORD timeoutMs = 5000);
// Waits (pumping) for a top-level window to appear.
HWND WaitTop(const wchar_t* cls, const wchar_t* title, DWORD pid = 0, DWORD timeoutMs = 10000);

// BM_CLICK on a button (as a user's click: the parent gets BN_CLICKED).
void Click(HWND button);
void Click(HWND parent, int id);
// WM_COMMAND with a notification code from a control, as the control would send it.
LRESULT Command(HWND parent, int id, int code);
// WM_NOTIFY with a bare NMHDR.
LRESULT Notify(HWND parent, HWND from, UINT code);

std::wstring Text(HWND wnd);
std::wstring Text(HWND parent, int id);
std::wstring ClassOf(HWND wnd);

// Pixels of a window's client area as 32-bit BGRA top-down rows (from its DC).
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;  // 0x00RRGGBB
    unsigned At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
Image Capture(HWND wnd, bool fromScreen = true);
bool SaveBmp(const Image& img, const std::wstring& path);
bool SavePng(const Image& img, const std::wstring& path);

// Folder of the running test program, with a trailing backslash.
std::wstring ProgramDir();

}  // namespace rig
