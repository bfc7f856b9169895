/*
 * Drives and inspects Win32 windows from test code, using plain window messages and GDI. Window
 * searches run an enumeration whose callback gets its state through LPARAM, and they compare class
 * and text through the same readers that tests call. The waiting helpers are built on one message
 * pump, because windows owned by the calling thread paint and answer posted messages only while
 * that thread pumps. Captures end as 32-bit pixel rows with the top byte cleared, so pictures from
 * different sources compare directly. The message sink ties a hidden window to its C++ object
 * through the window's user data.
 */
#include "winrig.h"

#include "vistrel/time_scale.h"

#include <gdiplus.h>

#include <algorithm>

namespace rig {

namespace {

// Carries the search terms into FindTopProc and the result back out. It lives on FindTop's stack,
// which is enough because EnumWindows returns only after its last callback.
struct FindTopCtx {
    const wchar_t* cls;
    const wchar_t* title;
    DWORD pid;
    HWND found;
};

// A null argument matches anything; otherwise the comparison is exact and case-sensitive. The
// class is tested first, so a window of another class is not sent the messages that Text needs.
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
    // FALSE ends the enumeration, so the first match is the one returned. The TRUE returns above
    // mean "keep looking".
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
    // EnumChildWindows descends into children of children as well, which is why both FindChild
    // overloads reach nested controls.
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
    // The null window filter takes messages for any window of this thread and those posted to the
    // thread itself. Peeking also lets messages sent from other threads be delivered.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void PumpRounds(Rounds rounds) {
    for (int i = 0; i < 3; ++i) {
        MSG msg;
        // PM_NOREMOVE only looks, so a waiting message is still in the queue for Pump to dispatch.
        if (rounds == Rounds::UntilIdle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
        Pump();
        Sleep(5);
    }
}

// The condition runs after each pump and once more when time is up, so it may be called twice in a
// row and must tolerate that. A timeout of zero still pumps once.
bool PumpUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    timeoutMs *= vistrel::testing::TimeScale();
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (cond()) return true;
        // Unsigned subtraction keeps the elapsed time right when GetTickCount wraps round to zero.
        if (GetTickCount() - start >= timeoutMs) return cond();
        // Sleeps until a message arrives, but for 10 ms at the longest, so that a condition
        // changed without any message is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND WaitTop(const wchar_t* cls, const wchar_t* title, DWORD pid, DWORD timeoutMs) {
    HWND found = nullptr;
    // The condition stores each search result in found, so after a timeout it holds the null of
    // the last try.
    PumpUntil([&] { return (found = FindTop(cls, title, pid)) != nullptr; }, timeoutMs);
    return found;
}

Image CaptureSettled(HWND wnd, DWORD maxMs) {
    Image last = Capture(wnd, From::Screen);
    const DWORD start = GetTickCount();
    for (int same = 0;;) {
        Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
        Image now = Capture(wnd, From::Screen);
        // Counts matches in a row, and one difference or a size change starts again from zero.
        // Looks of A, B, B, B give 0, 1, 2, and the last B is returned.
        same = now.width == last.width && now.height == last.height && now.pixels == last.pixels ? same + 1 : 0;
        last = std::move(now);
        if (same >= 2 || GetTickCount() - start >= maxMs) return last;
    }
}

// Works depth first, because RemoveDirectoryW only removes an empty folder. Results are not
// reported: a file that cannot be deleted stays, and so do the folders above it.
void RemoveFolderTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            // In a do-while loop, continue still evaluates the condition, so the search moves on
            // to the next entry. Without this test the recursion would enter the folder itself and
            // its parent.
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(dir + name + L"\\");
            } else {
                // DeleteFileW refuses read-only files, so the attribute is reset first.
                SetFileAttributesW((dir + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((dir + name).c_str());
            }
        } while (FindNextFileW(h, &fd));
        // The search handle has to be closed before the folder is removed, since an open one can
        // keep the folder in place.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// GetDlgItem sees direct children only; FindChild is the fallback for a button nested deeper.
void Click(HWND parent, int id) { Click(GetDlgItem(parent, id) ? GetDlgItem(parent, id) : FindChild(parent, id)); }

LRESULT Command(HWND parent, int id, int code) {
    HWND ctl = FindChild(parent, id);
    return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ctl));
}

LRESULT Notify(HWND parent, HWND from, UINT code) {
    // The header can live on the stack because SendMessageW returns only after the parent has
    // handled it.
    NMHDR hdr{from, UINT_PTR(GetDlgCtrlID(from)), code};
    return SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

void Pick(HWND dlg, int id, int index) {
    HWND combo = GetDlgItem(dlg, id);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    // CB_SETCURSEL does not notify the parent, so the message that a user's pick would cause is
    // sent by hand.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}

int Sel(HWND dlg, int id) { return int(SendDlgItemMessageW(dlg, id, CB_GETCURSEL, 0, 0)); }

std::wstring Text(HWND wnd) {
    if (!wnd) return L"";
    // The text can change between the two messages: a read that left no spare room may
    // have been cut short, and is made again in more room.
    size_t room = 0;
    for (;;) {
        const LRESULT length = SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0);
        // Two more than the reported length leaves space for the terminator and one spare
        // character. Doubling the previous room makes each retry larger even if the reported
        // length stays the same.
        room = std::max(room * 2, size_t(length > 0 ? length : 0) + 2);
        std::wstring s(room, L'\0');
        const LRESULT n = SendMessageW(wnd, WM_GETTEXT, WPARAM(room), reinterpret_cast<LPARAM>(&s[0]));
        // An empty text and a window that gives no answer both end here, so the caller cannot tell
        // them apart.
        if (n <= 0) return L"";
        // The count excludes the terminator. If count plus terminator fill the whole buffer, the
        // text may have been cut, and the loop reads again.
        if (size_t(n) + 1 < room) {
            s.resize(size_t(n));
            return s;
        }
    }
}

std::wstring Text(HWND parent, int id) { return Text(FindChild(parent, id)); }

std::wstring ClassOf(HWND wnd) {
    wchar_t buf[256] = {};
    GetClassNameW(wnd, buf, 256);
    return buf;
}

namespace {

// Erases and paints a window's client area as a paint on the screen would,
// then its visible children bottom to top, onto canvas at the given offset
// (device coordinates of the captured window's client area), inside clip.
// Each window paints into a context of its own with its origin at zero (some
// controls clip to their client rectangle as if it were there), starting from
// what lies beneath it.
void PrintTree(HWND wnd, HDC canvas, POINT at, HRGN clip) {
    RECT rc;
    GetClientRect(wnd, &rc);
    if (rc.right > 0 && rc.bottom > 0) {
        HDC dc = CreateCompatibleDC(canvas);
        // The bitmap is made to match canvas and not dc, because a new memory DC holds a
        // monochrome bitmap and would yield another one.
        HBITMAP bmp = CreateCompatibleBitmap(canvas, rc.right, rc.bottom);
        HGDIOBJ old = SelectObject(dc, bmp);
        BitBlt(dc, 0, 0, rc.right, rc.bottom, canvas, at.x, at.y, SRCCOPY);
        SendMessageW(wnd, WM_ERASEBKGND, WPARAM(dc), 0);
        SendMessageW(wnd, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
        // SelectClipRgn works on a copy of the region, so the caller still owns clip and deletes
        // it. The clip is reset afterwards so that it does not affect the next window drawn.
        SelectClipRgn(canvas, clip);
        BitBlt(canvas, at.x, at.y, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
        SelectClipRgn(canvas, nullptr);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    // GW_HWNDLAST is the bottom of the Z order and GW_HWNDPREV steps upwards, so overlapping
    // siblings end with the topmost painted last. With no children the inner call gives null and
    // the loop is skipped.
    for (HWND child = GetWindow(GetWindow(wnd, GW_CHILD), GW_HWNDLAST); child; child = GetWindow(child, GW_HWNDPREV)) {
        if (!IsWindowVisible(child)) continue;
        RECT inner;
        GetClientRect(child, &inner);
        POINT origin{0, 0};
        // Gives the child's client origin relative to its parent; adding the parent's offset turns
        // it into canvas coordinates. A child at (5, 5) in a parent drawn at (10, 40) lands at
        // (15, 45).
        MapWindowPoints(child, wnd, &origin, 1);
        origin.x += at.x;
        origin.y += at.y;
        HRGN region = CreateRectRgn(origin.x, origin.y, origin.x + inner.right, origin.y + inner.bottom);
        // Intersecting with the parent's clip at each level keeps a nested window from drawing
        // outside any of its ancestors.
        CombineRgn(region, region, clip, RGN_AND);
        PrintTree(child, canvas, origin, region);
        DeleteObject(region);
    }
}

}  // namespace

std::pair<int, int> ChangedColumns(const Image& a, const Image& b) {
    std::pair<int, int> cols{-1, -1};
    // Pictures of different size count as changed over the full width of a: a width of 200 gives
    // {0, 199}.
    if (a.width != b.width || a.height != b.height) return {0, a.width - 1};
    for (int x = 0; x < a.width; ++x)
        for (int y = 0; y < a.height; ++y)
            if (a.At(x, y) != b.At(x, y)) {
                if (cols.first < 0) cols.first = x;
                cols.second = x;
                // One differing pixel settles a column. The first hit fixes the left edge and
                // later ones move the right: differences in columns 4 and 9 give {4, 9}.
                break;
            }
    return cols;
}

Image Capture(HWND wnd, bool fromScreen) { return Capture(wnd, fromScreen ? From::Screen : From::WindowDc); }

Image Capture(HWND wnd, From from) {
    Image img;
    RECT rc;
    GetClientRect(wnd, &rc);
    img.width = rc.right - rc.left;
    img.height = rc.bottom - rc.top;
    // A window without client area, such as a minimised one, yields an image with no pixels, so
    // callers check the width before using At.
    if (img.width <= 0 || img.height <= 0) return img;
    HDC src;
    POINT origin{0, 0};
    if (from == From::Screen) {
        ClientToScreen(wnd, &origin);
        src = GetDC(nullptr);
    } else if (from == From::WindowDc) {
        src = GetDC(wnd);
    } else {
        // For Print the screen DC only serves as the model for the memory DC; nothing is copied
        // from it.
        src = GetDC(nullptr);
    }
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = img.width;
    // A negative height makes the rows run top-down, as Image::At expects.
    bi.bmiHeader.biHeight = -img.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    if (from == From::Print) {
        HRGN all = CreateRectRgn(0, 0, img.width, img.height);
        PrintTree(wnd, mem, POINT{0, 0}, all);
        DeleteObject(all);
    } else {
        BitBlt(mem, 0, 0, img.width, img.height, src, origin.x, origin.y, SRCCOPY);
    }
    // GDI may batch drawing calls, so they are flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    auto* p = static_cast<const unsigned*>(bits);
    img.pixels.assign(p, p + size_t(img.width) * img.height);
    // GDI leaves the fourth byte undefined; clearing it lets pixels be compared as whole numbers.
    for (auto& px : img.pixels) px &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    // A DC goes back with the same window it was fetched for, which is null for the screen.
    ReleaseDC(from == From::WindowDc ? wnd : nullptr, src);
    return img;
}

bool SaveBmp(const Image& img, const std::wstring& path) {
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    // Rows of 32-bit pixels need no padding, so a 200 by 100 picture takes 80000 bytes. They start
    // after headers of 14 and 40 bytes, at offset 54.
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
        // The bitmap uses the image's own pixels without copying them, so img must outlive it. The
        // enclosing block destroys it before GdiplusShutdown, after which no GDI+ object may be
        // touched.
        Gdiplus::Bitmap bmp(img.width, img.height, img.width * 4, PixelFormat32bppRGB,
                            reinterpret_cast<BYTE*>(const_cast<unsigned*>(img.pixels.data())));
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
        // The size is in bytes and covers the strings placed behind the codec records, so it
        // exceeds count times the record size.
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

// ---- MessageSink ----

namespace {
const wchar_t kSinkClass[] = L"VistrelRigMessageSink";
}

MessageSink::MessageSink() {
    // Registered once, whichever thread makes the first sink.
    static const ATOM registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kSinkClass;
        return RegisterClassW(&wc);
    }();
    (void)registered;
    m_hwnd = CreateWindowExW(0, kSinkClass, L"sink", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
    // Until this line runs, Proc finds no object and leaves the messages of window creation to the
    // default handler.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, LONG_PTR(this));
}

MessageSink::~MessageSink() {
    // Detaches the object first, so messages that arrive during destruction no longer reach it.
    // DestroyWindow works only on the thread that created the window.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
}

LRESULT CALLBACK MessageSink::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MessageSink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= WM_USER) {
        self->m_seen.push_back(Message{msg, wParam, lParam});
        // The handler gets a reference into m_seen. It must not use it after clearing the sink or
        // causing another message to be recorded, as either can invalidate it.
        if (self->onMessage) self->onMessage(self->m_seen.back());
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::vector<MessageSink::Message> MessageSink::Seen() {
    Pump();
    return m_seen;
}

std::vector<MessageSink::Message> MessageSink::Seen(UINT msg) {
    std::vector<Message> out;
    for (const Message& m : Seen())
        if (m.msg == msg) out.push_back(m);
    return out;
}

// Counts what has been recorded since the last Clear, so messages that came before the call count
// too. It reads m_seen directly because PumpUntil already pumps.
bool MessageSink::WaitFor(UINT msg, size_t n, DWORD timeoutMs) {
    auto count = [&] {
        size_t k = 0;
        for (const Message& m : m_seen) k += m.msg == msg;
        return k;
    };
    return PumpUntil([&] { return count() >= n; }, timeoutMs);
}

std::wstring ProgramDir() {
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring s = buf;
    // Keeps everything up to and including the last separator. With none found, npos + 1 is 0 and
    // the result is empty.
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

}  // namespace rig
