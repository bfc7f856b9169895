/*
 * Looks for texts that do not fit their controls, stayed English or are drawn as boxes, and saves
 * screenshots of windows. ShotAndCheck tests whether the window is shown and uncovered, saves the
 * shot, then calls CheckTexts. CheckTexts examines the caption itself and hands each descendant
 * window to a Checker, which picks the checks by window class and gathers the problems in one
 * list. Fit is measured by DrawText on a memory DC, without reading the screen, while the
 * screenshot copies the screen's own pixels. DrawnAsBox remembers its answers in a static map that
 * has no lock.
 */
#include "text_check.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <utility>

#include "winrig.h"

namespace rig {

namespace {

// WM_GETFONT returns null for a control that was given no font; such a control draws in the system
// font.
HFONT FontOf(HWND w) {
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
    return f ? f : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// The text's extent as DrawText lays it out (width 0: one line, unbounded).
SIZE Measure(HFONT font, const std::wstring& text, UINT flags, int width) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc{0, 0, width, 0};
    // DT_CALCRECT draws nothing and resizes rc. With DT_WORDBREAK it keeps the width and grows the
    // bottom, but widens rc when a single word is longer than the width, so Fits can compare cx
    // for wrapped text too.
    DrawTextW(dc, text.c_str(), int(text.size()), &rc, flags | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Covers U+3400 to U+9FFF and U+F900 to U+FAFF. Full-width punctuation such as U+3002 lies
// outside, so it is not tested for boxes.
bool IsCjk(wchar_t c) { return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

std::wstring Describe(HWND w, const std::wstring& text) {
    wchar_t head[64];
    swprintf(head, 64, L"%ls #%d \"", ClassOf(w).c_str(), GetDlgCtrlID(w));
    return head + text + L"\": ";
}

std::wstring Pixels(const wchar_t* what, SIZE need, int w, int h) {
    wchar_t b[128];
    swprintf(b, 128, L"%ls (%ldx%ld px in %dx%d)", what, need.cx, need.cy, w, h);
    return b;
}

// Refers to the caller's TextCheck without copying it, so it must not outlive that object.
struct Checker {
    const TextCheck& check;
    std::vector<std::wstring> problems;

    // Adds at most one problem per text. The two findings exclude each other: LooksEnglish is
    // false once a character reaches 0x2E80, which is below both IsCjk ranges.
    void Language(HWND w, const std::wstring& text, HFONT font) {
        if (!check.chinese || text.empty()) return;
        if (LooksEnglish(text) && !check.kept.count(text)) problems.push_back(Describe(w, text) + L"English fallback");
        for (wchar_t c : text) {
            if (IsCjk(c) && DrawnAsBox(font, c)) {
                problems.push_back(Describe(w, text) + L"drawn as boxes");
                break;
            }
        }
    }

    // A text laid out in a box of width x height: one line, or wrapped at words.
    void Fits(HWND w, const std::wstring& text, HFONT font, bool wrap, UINT prefix, int width, int height) {
        if (text.empty()) return;
        // With prefix 0, DrawText takes & as a mnemonic mark and leaves it out of the width, so
        // "&Save" measures as "Save". DT_NOPREFIX makes it count.
        const UINT flags = DT_EXPANDTABS | prefix | (wrap ? DT_WORDBREAK : DT_SINGLELINE);
        const SIZE need = Measure(font, text, flags, wrap ? width : 0);
        // A one-line text is judged by its width alone; the height matters only when the text
        // wraps.
        if (need.cx > width || (wrap && need.cy > height))
            problems.push_back(Describe(w, text) + Pixels(L"wider than its control", need, width, height));
    }

    void Static(HWND w, LONG style, const std::wstring& text, const RECT& rc) {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
            return;  // a picture, frame or owner-drawn static
        // The language is checked before the ellipsis test, so a text that may be cut must still
        // be translated.
        Language(w, text, FontOf(w));
        if (style & SS_ELLIPSISMASK) return;  // cut on purpose
        // SS_CENTERIMAGE keeps a text static on one line, so it is measured unwrapped even if its
        // type is SS_LEFT.
        const bool oneLine = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (style & SS_CENTERIMAGE);
        Fits(w, text, FontOf(w), !oneLine, (style & SS_NOPREFIX) ? DT_NOPREFIX : 0, rc.right, rc.bottom);
    }

    void Button(HWND w, LONG style, const std::wstring& text, const RECT& rc) {
        // Only the fit is skipped for a picture button; Control still passes its text to Language.
        if (style & (BS_BITMAP | BS_ICON)) return;
        const LONG type = style & BS_TYPEMASK;
        const bool wrap = (style & BS_MULTILINE) != 0;
        const HFONT font = FontOf(w);
        // BS_PUSHLIKE is tested ahead of the check and radio types because such a button is drawn
        // as a push button, without a box. A push button 40 px wide leaves 34 px for its text.
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) {
            Fits(w, text, font, wrap, 0, rc.right - 6, rc.bottom - 6);  // frame and focus rectangle
        } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
                   type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON) {
            Fits(w, text, font, wrap, 0, rc.right - 17, rc.bottom);  // the box and its gap
        } else if (type == BS_GROUPBOX) {
            Fits(w, text, font, false, 0, rc.right - 16, rc.bottom);  // the frame's ends beside the text
        }
    }

    void Headers(HWND list) {
        const LONG style = GetWindowLongW(list, GWL_STYLE);
        // Only the report view shows column headers, so other views have nothing to measure.
        if ((style & LVS_TYPEMASK) != LVS_REPORT || (style & LVS_NOCOLUMNHEADER)) return;
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        if (!header) return;
        const int n = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            wchar_t buf[256] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = buf;
            item.cchTextMax = 256;
            // A column of width 0 is hidden, so its text is not judged.
            if (!SendMessageW(header, HDM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item)) || item.cxy <= 0)
                continue;
            const std::wstring text = buf;
            // A column 30 px wide leaves 18 px for the text. The large height plays no part in the
            // test, since a header is measured as one line.
            Fits(header, text, FontOf(header), false, 0, item.cxy - 12, 1 << 20);  // the header's margins
            Language(header, text, FontOf(header));
        }
    }

    void Control(HWND w) {
        // IsWindowVisible is also false when an ancestor is hidden, so controls on a hidden page
        // are left out.
        if (!IsWindowVisible(w)) return;
        const std::wstring cls = ClassOf(w), text = Text(w);
        const LONG style = GetWindowLongW(w, GWL_STYLE);
        RECT rc{};
        GetClientRect(w, &rc);
        if (!_wcsicmp(cls.c_str(), L"Static")) {
            Static(w, style, text, rc);
        } else if (!_wcsicmp(cls.c_str(), L"Button")) {
            Button(w, style, text, rc);
            Language(w, text, FontOf(w));
        } else if (!_wcsicmp(cls.c_str(), WC_LISTVIEWW)) {
            Headers(w);
        }
    }
};

// EnumChildWindows also visits children of children. A list's header control arrives here too, but
// Control ignores its class, so its columns are checked once, through Headers.
BOOL CALLBACK EachChild(HWND w, LPARAM lp) {
    reinterpret_cast<Checker*>(lp)->Control(w);
    return TRUE;
}

}  // namespace

// Needs two Latin letters in a row: "D1" has a longest run of 1 and is not English, "IP" has 2 and
// is. One character from 0x2E80 up makes the whole text count as translated, whatever Latin words
// stand beside it.
bool LooksEnglish(const std::wstring& text) {
    int run = 0, longest = 0;
    for (wchar_t c : text) {
        if (c >= 0x2E80) return false;
        run = ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) ? run + 1 : 0;
        if (run > longest) longest = run;
    }
    return longest >= 2;
}

// Draws the character and a code point without a glyph in the same place on the same white square;
// equal pixels mean that both came out as the missing-glyph box.
bool DrawnAsBox(HFONT font, wchar_t c) {
    // By the font's description: a handle may be reused for another font.
    static std::map<std::pair<std::wstring, wchar_t>, bool> seen;
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    // The LOGFONTW serves as the key as raw wide characters. The explicit length keeps the zeros
    // inside it, which would otherwise end the string early.
    const auto key = std::make_pair(std::wstring(reinterpret_cast<const wchar_t*>(&lf), sizeof lf / sizeof(wchar_t)), c);
    if (auto it = seen.find(key); it != seen.end()) return it->second;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -64;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    auto draw = [&](wchar_t ch) {
        RECT all{0, 0, 64, 64};
        // ETO_OPAQUE repaints the whole square white, so the second drawing keeps nothing of the
        // first.
        ExtTextOutW(dc, 4, 4, ETO_OPAQUE, &all, &ch, 1, nullptr);
        // GDI may batch its calls; the flush completes them before the bitmap's memory is read
        // directly.
        GdiFlush();
        const auto* p = static_cast<const unsigned*>(bits);
        return std::vector<unsigned>(p, p + 64 * 64);
    };
    const bool box = draw(c) == draw(wchar_t(0x0378));  // a code point no font has
    // The old objects go back first, because a bitmap still selected into a DC cannot be deleted.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    seen[key] = box;
    return box;
}

std::vector<std::wstring> CheckTexts(HWND top, const TextCheck& check) {
    Checker c{check, {}};
    const std::wstring caption = Text(top);
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so both must be set; a plain nonzero
    // test would accept a window that only has a border.
    const bool captionShown = (GetWindowLongW(top, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    if (check.chinese && captionShown && LooksEnglish(caption) && !check.kept.count(caption))
        c.problems.push_back(L"caption \"" + caption + L"\": English fallback");
    if (check.chinese && captionShown) {
        NONCLIENTMETRICSW m{};
        m.cbSize = sizeof m;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        HFONT font = CreateFontIndirectW(&m.lfCaptionFont);
        for (wchar_t ch : caption) {
            if (IsCjk(ch) && DrawnAsBox(font, ch)) {
                c.problems.push_back(L"caption \"" + caption + L"\": drawn as boxes");
                break;
            }
        }
        DeleteObject(font);
    }
    EnumChildWindows(top, EachChild, reinterpret_cast<LPARAM>(&c));
    return c.problems;
}

// A shown top window above `top` over its middle that is not a pop-up `top` owns (a
// frame's pages), if any.
static HWND CoveredBy(HWND top) {
    // The Z order is walked from the root window, so a child `top` works too, while the middle
    // point is that of `top` itself.
    const HWND root = GetAncestor(top, GA_ROOT);
    RECT rc{};
    GetWindowRect(top, &rc);
    const POINT middle{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    for (HWND w = GetWindow(root, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
        RECT r{};
        if (!IsWindowVisible(w) || !GetWindowRect(w, &r) || !PtInRect(&r, middle)) continue;
        bool owned = false;
        // Climbs the whole owner chain, so a pop-up owned by another pop-up of the root also
        // counts as the root's own.
        for (HWND o = GetWindow(w, GW_OWNER); o && !owned; o = GetWindow(o, GW_OWNER)) owned = o == root;
        if (!owned) return w;
    }
    return nullptr;
}

// The shot saved; *blank tells whether it is of one colour throughout (nothing drawn).
static bool SaveShot(HWND top, const std::wstring& name, const std::wstring& language, bool* blank) {
    auto grab = [&] {
        Image img;
        RECT rc{};
        GetWindowRect(top, &rc);
        img.width = rc.right - rc.left;
        img.height = rc.bottom - rc.top;
        // An empty image counts as blank later: all_of over no pixels is true and never reads
        // pixels[0].
        if (img.width <= 0 || img.height <= 0) return img;
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = img.width;
        // A negative height stores the rows from the top down, the order in which they are copied
        // into the image.
        bi.bmiHeader.biHeight = -img.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, img.width, img.height, screen, rc.left, rc.top, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const unsigned*>(bits);
        img.pixels.assign(p, p + size_t(img.width) * img.height);
        // The top byte of a 32-bit pixel holds no colour; clearing it keeps it out of the
        // comparisons between shots and of the one-colour test.
        for (auto& px : img.pixels) px &= 0xFFFFFF;
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        return img;
    };
    // Painted once three looks 30 ms apart agree.
    Image last = grab();
    const DWORD start = GetTickCount();
    // `same` counts agreeing looks in a row and falls back to 0 at any change. A window that keeps
    // changing is saved as last seen after about a second. The unsigned tick difference stays
    // right when the counter wraps.
    for (int same = 0; same < 2 && GetTickCount() - start < 1000;) {
        Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
        Image now = grab();
        same = now.width == last.width && now.height == last.height && now.pixels == last.pixels ? same + 1 : 0;
        last = std::move(now);
    }
    const std::wstring dir = ProgramDir() + L"screenshots\\";
    // CreateDirectoryW makes one level at a time, so the parent comes first. It fails for a folder
    // that exists, which is harmless here.
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"languages").c_str(), nullptr);
    *blank = std::all_of(last.pixels.begin(), last.pixels.end(), [&](unsigned px) { return px == last.pixels[0]; });
    return SavePng(last, dir + L"languages\\" + name + L"-" + language + L".png");
}

bool SaveLanguageShot(HWND top, const std::wstring& name, const std::wstring& language) {
    bool blank = false;
    return SaveShot(top, name, language, &blank);
}

std::string LanguageName(const ShotLanguage& language) { return language.chinese ? "Chinese" : "English"; }

void PrintTo(const ShotLanguage& language, std::ostream* os) { *os << LanguageName(language); }

std::vector<std::wstring> ShotAndCheck(HWND top, const std::wstring& name, const ShotLanguage& language,
                                       TextCheck check) {
    // `check` is a copy, so the caller's own setting stays as it was.
    check.chinese = language.chinese;
    std::vector<std::wstring> problems;
    // The texts of a hidden window are not looked at, nor is it on the screenshot.
    const bool shown = IsWindowVisible(top) != FALSE;
    HWND cover = shown ? CoveredBy(top) : nullptr;
    if (!shown) problems.push_back(name + L": not shown");
    if (cover)
        problems.push_back(name + L": covered by another window (" + ClassOf(cover) + L" \"" + Text(cover) +
                           L"\"), the shot shows that one");
    bool blank = false;
    // The one-colour problem is reported only for a shown, uncovered window, so a hidden or
    // covered one is not reported twice for the same cause.
    if (!SaveShot(top, name, language.name, &blank)) problems.push_back(name + L": no screenshot saved");
    else if (shown && !cover && blank) problems.push_back(name + L": the shot is of one colour, nothing drawn");
    for (const std::wstring& p : CheckTexts(top, check)) problems.push_back(name + L": " + p);
    return problems;
}

}  // namespace rig
