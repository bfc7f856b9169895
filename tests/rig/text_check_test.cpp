// The text checks on a window of plain controls in the dialog font.
#include "text_check.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "winrig.h"

namespace {

// The destructor destroys the window, and its child controls with it, before it deletes the font
// they use.
struct Panel {
    HWND top = nullptr;
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    Panel() {
        top = CreateWindowW(L"STATIC", L"Panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    }
    ~Panel() {
        DestroyWindow(top);
        DeleteObject(font);
    }
    HWND Add(const wchar_t* cls, const wchar_t* text, DWORD style, int w, int h) {
        // Static, so the row carries on from one Panel to the next: 30, 60 and so on to 210, then
        // 0 again.
        static int y = 0;
        y = (y + 30) % 240;
        HWND c = CreateWindowW(cls, text, WS_CHILD | WS_VISIBLE | style, 10, y, w, h, top, nullptr, nullptr, nullptr);
        // Without this the control would report no font and be measured in the system font, not
        // the dialog font that the case sizes are meant for.
        SendMessageW(c, WM_SETFONT, WPARAM(font), TRUE);
        return c;
    }
};

size_t Problems(HWND top, bool chinese) {
    rig::TextCheck check;
    check.chinese = chinese;
    // "Vistrel" looks English, but being kept it makes no problem on a Chinese screen.
    check.kept = {L"Vistrel"};
    return rig::CheckTexts(top, check).size();
}

}  // namespace

// Each case: one control alone in a window, and how many problems it makes in each language.
TEST(TextCheck, FindsTextsWiderThanTheirControlsEnglishFallbacksAndBoxes) {
    // The last two numbers are the problems expected in each language. An English text that is too
    // wide gives 1 and 2, since the Chinese run adds the English fallback; a Chinese text that is
    // too wide gives 1 and 1. The picture static gives 0 and 0 because it is dropped before either
    // check, and the ellipsis static 0 and 1 because only its fit is skipped.
    struct Case {
        const char* what;
        const wchar_t *cls, *text;
        DWORD style;
        int w, h;
        size_t english, chinese;
    } cases[] = {
        {"fitting static", L"STATIC", L"Name:", SS_LEFT, 80, 14, 0, 1},
        {"static cut at the right", L"STATIC", L"A rather long label text", SS_LEFTNOWORDWRAP, 40, 14, 1, 2},
        {"wrapped static too low", L"STATIC", L"Words that wrap onto several lines here", SS_LEFT, 60, 14, 1, 2},
        {"wrapped static high enough", L"STATIC", L"Words that wrap", SS_LEFT, 60, 60, 0, 1},
        {"push button too narrow", L"BUTTON", L"Search Devices", BS_PUSHBUTTON, 40, 24, 1, 2},
        {"check box without room for the box", L"BUTTON", L"Enable", BS_AUTOCHECKBOX, 34, 16, 1, 2},
        {"group box", L"BUTTON", L"Network Settings", BS_GROUPBOX, 60, 40, 1, 2},
        {"Chinese static", L"STATIC", L"\x5b9e\x65f6\x9884\x89c8", SS_LEFT, 100, 14, 0, 0},
        {"Chinese static too narrow", L"STATIC", L"\x5b9e\x65f6\x9884\x89c8", SS_LEFTNOWORDWRAP, 12, 14, 1, 1},
        {"kept name", L"STATIC", L"Vistrel", SS_LEFT, 100, 14, 0, 0},
        {"number", L"STATIC", L"25 %", SS_LEFT, 100, 14, 0, 0},
        {"picture static", L"STATIC", L"Too long for it anyway", SS_BITMAP, 10, 10, 0, 0},
        {"ellipsis static", L"STATIC", L"Too long for it anyway", SS_LEFT | SS_ENDELLIPSIS, 30, 14, 0, 1},
    };
    for (const Case& c : cases) {
        Panel p;
        p.Add(c.cls, c.text, c.style, c.w, c.h);
        // A Chinese caption adds no problem of its own; "Panel" would count as an English fallback
        // in every Chinese run.
        SetWindowTextW(p.top, L"\x8bbe\x7f6e");
        EXPECT_EQ(Problems(p.top, false), c.english) << c.what;
        EXPECT_EQ(Problems(p.top, true), c.chinese) << c.what;
    }
}

TEST(TextCheck, ListHeadersAndTheCaptionAreChecked) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    // Registers the list view's window class, which must exist before the list is created.
    InitCommonControlsEx(&icc);
    Panel p;
    HWND list = p.Add(L"SysListView32", L"", LVS_REPORT, 200, 100);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    // Less the 12 px of header margins, this column leaves 18 px for "IP Address", and the next
    // one leaves 88 px for its Chinese text.
    col.cx = 30;
    col.pszText = const_cast<wchar_t*>(L"IP Address");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&col));
    col.cx = 100;
    col.pszText = const_cast<wchar_t*>(L"\x8bbe\x5907");
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, LPARAM(&col));
    // Replaces the caption with an English one, which counts only in the Chinese run: narrow
    // header, English header and English caption make 3.
    SetWindowTextW(p.top, L"Device Search");
    EXPECT_EQ(Problems(p.top, false), 1u) << "the narrow header";
    EXPECT_EQ(Problems(p.top, true), 3u) << "and the English header and caption";
}

// A font with no Chinese glyphs draws boxes; the prefix's dialog font draws glyphs.
TEST(TextCheck, TellsBoxesFromGlyphs) {
    HFONT symbol = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, L"Marlett");
    HFONT dialog = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    // The same character is asked of both fonts. The remembered answers are kept by font
    // description and character, so the first result cannot stand in for the second.
    EXPECT_TRUE(rig::DrawnAsBox(symbol, L'\x5b9e'));
    EXPECT_FALSE(rig::DrawnAsBox(dialog, L'\x5b9e'));
    EXPECT_FALSE(rig::DrawnAsBox(dialog, L'A'));
    DeleteObject(symbol);
    DeleteObject(dialog);
}

TEST(TextCheck, EnglishIsLatinWordsWithoutChinese) {
    EXPECT_TRUE(rig::LooksEnglish(L"Save"));
    EXPECT_TRUE(rig::LooksEnglish(L"IP Address:"));
    // The run "IP" is long enough, but the Chinese characters after it decide.
    EXPECT_FALSE(rig::LooksEnglish(L"IP\x5730\x5740"));
    // A single letter is a run of 1, one short of the 2 that make a word.
    EXPECT_FALSE(rig::LooksEnglish(L"D1"));
    EXPECT_FALSE(rig::LooksEnglish(L"12:30 / 4:3"));
    EXPECT_FALSE(rig::LooksEnglish(L""));
}

// A hidden window's texts are never looked at: its shot says so instead of passing empty.
TEST(TextCheck, AHiddenWindowIsNotShownRatherThanChecked) {
    Panel p;
    p.Add(L"BUTTON", L"A caption much too long for its button", BS_PUSHBUTTON, 40, 20);
    const rig::ShotLanguage english{L"en", false, 0};
    // While the panel is shown, its only problem is the button's text, measured against 40 - 6 =
    // 34 px. The caption "Panel" is not judged in English.
    EXPECT_EQ(rig::ShotAndCheck(p.top, L"panel", english, rig::TextCheck{}).size(), 1u);
    ShowWindow(p.top, SW_HIDE);
    const std::vector<std::wstring> problems = rig::ShotAndCheck(p.top, L"panel", english, rig::TextCheck{});
    // Still one problem, but a different one: the button of a hidden window is not visible either,
    // so its text is no longer measured.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], L"panel: not shown");
}

// A shot is of the screen: a window another one covers is not what it shows, and a shot
// of one colour shows nothing. A pop-up the window owns (a page over its frame) is part of
// its look.
TEST(TextCheck, AShotThatDoesNotShowTheWindowIsReported) {
    const rig::ShotLanguage english{L"en", false, 0};
    enum Cover { kOwnedPopup, kOtherWindow, kNothingDrawn };
    const struct {
        const char* what;
        Cover cover;
        const wchar_t* problem;  // how the one problem begins, if any
    } cases[] = {
        {"an owned pop-up over the window", kOwnedPopup, nullptr},
        {"another top window over it", kOtherWindow, L"panel: covered by another window"},
        {"an empty window", kNothingDrawn, L"panel: the shot is of one colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p;
        HWND looked = p.top, cover = nullptr;
        // This case looks at a separate window without text or frame, because the panel's own
        // caption and border would give the shot more than one colour.
        if (c.cover == kNothingDrawn)
            looked = CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE, 30, 30, 200, 100, nullptr, nullptr, nullptr,
                                   nullptr);
        else if (c.cover == kOwnedPopup)  // over the panel's middle
            cover = CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE, 170, 120, 100, 100, p.top, nullptr, nullptr,
                                  nullptr);
        else
            cover = CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr, nullptr,
                                  nullptr);
        // Only windows higher in the Z order are looked at as covers, so the cover is raised to
        // the top; the flags keep its place and size.
        if (cover) SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        rig::Pump();
        const std::vector<std::wstring> problems = rig::ShotAndCheck(looked, L"panel", english, rig::TextCheck{});
        if (!c.problem) {
            EXPECT_TRUE(problems.empty()) << problems[0];
        } else {
            ASSERT_EQ(problems.size(), 1u);
            // rfind with position 0 can match only at the start, so this tests how the problem
            // begins.
            EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
        }
        // Goes before the panel does, since destroying p.top also destroys the pop-up it owns and
        // would leave this handle stale.
        if (cover) DestroyWindow(cover);
        if (looked != p.top) DestroyWindow(looked);
    }
}
