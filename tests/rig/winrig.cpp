#include "winrig.h"

#include <gdiplus.h>

namespace rig {

namespace {

struct FindTopCtx {
    const wchar_t* cls;
    const wchar_t* title;
    DWORD pid;
    HWND found;
};

bool Matches(HWND w, const wchar_t* cls, const wchar_t* text) {
    if (cls && ClassOf(w) != cls) return false;
    if (text && Text(w) != text) return false;
    return true;
}

BOOL CALLBACK FindTopProc(HWND w, LPARAM lp) {
    auto* c = reinterpret_cast<FindTopCtx*>(lp);
    if (c->pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != c->pid) return TRUE;
    }
    if (!Matches(w, c->cls, c->title)) return TRUE;
    c->found = w;
    return FALSE;
}

BOOL CALLBACK CollectProc(HWND w, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
    return TRUE;
}

}  // namespace

HWND FindTop(const wchar_t* cls, const wchar_t* title, DWORD pid) {
    FindTopCtx c{cls, title, pid, nullptr};
    EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&c));
    return c.found;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(parent, CollectProc, reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND FindChild(HWND parent, int id) {
    for (HWND w : Children(parent))
        if (GetDlgCtrlID(w) == id) return w;
    return nullptr;
}

HWND FindChild(HWND parent, const wchar_t* cls, const wchar_t* text) {
    for (HWND w : Children(parent))
        if (Matches(w, cls, text)) return w;
    return nullptr;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (cond()) return true;
        if (GetTickCount() - start >= timeoutMs) return cond();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND WaitTop(const wchar_t* cls, const wchar_t* title, DWORD pid, DWORD timeoutMs) {
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindTop(cls, title, pid)) != nullptr; }, timeoutMs);
    return found;
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void Click(HWND parent, int id) { Click(GetDlgItem(parent, id) ? GetDlgItem(parent, id) : FindChild(parent, id)); }

LRESULT Command(HWND parent, int id, int code) {
    HWND ctl = FindChild(parent, id);
    return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ctl));
}

LRESULT Notify(HWND parent, HWND from, UINT code) {
    NMHDR hdr{from, UINT_PTR(GetDlgCtrlID(from)), code};
    return SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

std::wstring Text(HWND wnd) {
    if (!wnd) return L"";
    int n = int(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0));
    std::wstring s(size_t(n) + 1, L'\0');
    n = int(SendMessageW(wnd, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(&s[0])));
    s.resize(size_t(n));
    return s;
}

std::wstring Text(HWND parent, int id) { return Text(FindChild(parent, id)); }

std::wstring ClassOf(HWND wnd) {
    wchar_t buf[256] = {};
    GetClassNameW(wnd, buf, 256);
    return buf;
}

Image Capture(HWND wnd, bool fromScreen) {
    Image img;
    RECT rc;
    GetClientRect(wnd, &rc);
    img.width = rc.right - rc.left;
    img.height = rc.bottom - rc.top;
    if (img.width <= 0 || img.height <= 0) return img;
    HDC src;
    POINT origin{0, 0};
    if (fromScreen) {
        ClientToScreen(wnd, &origin);
        src = GetDC(nullptr);
    } else {
        src = GetDC(wnd);
    }
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = img.width;
    bi.bmiHeader.biHeight = -img.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, img.width, img.height, src, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    auto* p = static_cast<const unsigned*>(bits);
    img.pixels.assign(p, p + size_t(img.width) * img.height);
    for (auto& px : img.pixels) px &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(fromScreen ? nullptr : wnd, src);
    return img;
}

bool SaveBmp(const Image& img, const std::wstring& path) {
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    DWORD bytes = DWORD(img.pixels.size() * 4);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + bytes;
    ih.biSize = sizeof ih;
    ih.biWidth = img.width;
    ih.biHeight = -img.height;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    bool ok = WriteFile(f, &fh, sizeof fh, &n, nullptr) && WriteFile(f, &ih, sizeof ih, &n, nullptr) &&
              WriteFile(f, img.pixels.data(), bytes, &n, nullptr);
    CloseHandle(f);
    return ok;
}

bool SavePng(const Image& img, const std::wstring& path) {
    Gdiplus::GdiplusStartupInput in;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &in, nullptr) != Gdiplus::Ok) return false;
    bool ok = false;
    {
        Gdiplus::Bitmap bmp(img.width, img.height, img.width * 4, PixelFormat32bppRGB,
                            reinterpret_cast<BYTE*>(const_cast<unsigned*>(img.pixels.data())));
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
        std::vector<BYTE> buf(size);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
        if (size && Gdiplus::GetImageEncoders(count, size, codecs) == Gdiplus::Ok) {
            for (UINT i = 0; i < count; ++i) {
                if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
                    ok = bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
                    break;
                }
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

std::wstring ProgramDir() {
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s = buf;
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

}  // namespace rig
