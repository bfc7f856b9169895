// The small skinned controls driven through window messages: the edit box's
// input rules over every way text arrives, the Backspace flag, the swatch
// button's drawing, the coloured label and the image panel's placement.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "small_controls.h"
#include "winrig.h"

namespace {

using ctltest::Px;

// ---- CQdEdit ----

struct QdEditTest : ::testing::Test {
    // The window objects are destroyed in reverse order of declaration, so the edit goes before
    // the parent that holds its window.
    ctltest::Parent parent;
    CQdEdit edit;

    // Puts a fresh edit box under the CQdEdit object and sets its rules afterwards. The object
    // must have no window at that point, so a test that calls this again destroys the old one
    // first. A failed assertion here leaves only this helper, and the calling test goes on.
    void Make(int mode, unsigned limit, BOOL free = 0) {
        ASSERT_TRUE(edit.SubclassWindow(parent.Child(L"EDIT", ES_AUTOHSCROLL | WS_BORDER, 1050, 10, 10, 200, 22)));
        edit.m_nInputMode = mode;
        edit.m_nMaxLength = limit;
        edit.m_bFreeInput = free;
    }
    void Type(const std::wstring& keys) {
        // One message goes out per UTF-16 unit, so a character outside the basic plane arrives as
        // two WM_CHAR messages. Sent messages skip PreTranslateMessage.
        for (wchar_t c : keys) edit.SendMessage(WM_CHAR, c, 1);
    }
    std::wstring Text() { return rig::Text(edit.m_hWnd); }
    // Lets go of both keys even when a test ended early, so that no later test starts with one
    // held down.
    void TearDown() override { ctltest::SetKeys({VK_CONTROL, VK_SHIFT}, false); }
};

TEST_F(QdEditTest, TypingFollowsTheModeAndLimit) {
    // Mode 0 takes digits, mode 2 ASCII letters and digits, and mode 1 counts UTF-8 bytes instead
    // of characters. A refused character uses up no room: in "aB3_x" with limit 4 the underscore
    // is dropped and x still fits as the fourth. Mode 5 takes neither the digit nor the letter.
    struct Case {
        int mode;
        unsigned limit;
        BOOL free;
        const wchar_t* typed;
        const wchar_t* text;
    } cases[] = {
        {0, 5, 0, L"12345", L"12345"},
        {0, 5, 0, L"123456", L"12345"},
        {0, 5, 0, L"1a-2 .3", L"123"},
        {0, 5, 0, L"123\b\b4", L"14"},
        {0, 5, 0, L"12\x03\x18\x1a", L"12"},  // copy, cut and undo characters count as refused
        {1, 9, 0, L"\u4e2d\u6587\u5b57", L"\u4e2d\u6587\u5b57"},  // 3 x 3 bytes
        {1, 9, 0, L"\u4e2d\u6587\u5b57\u5b57a", L"\u4e2d\u6587\u5b57"},
        {1, 9, 0, L"abcdefghij", L"abcdefghi"},
        {1, 6, 0, L"ab\u00e9\u00e9x", L"ab\u00e9\u00e9"},  // 2 + 2 x 2 bytes
        {1, 7, 0, L"abc\U0001F600", L"abc\U0001F600"},       // a pair of 4 bytes fits exactly
        {1, 6, 0, L"abc\U0001F600", L"abc"},                 // no half of a pair is left behind
        {2, 4, 0, L"aB3_x", L"aB3x"},
        {2, 4, 0, L"aB3xy", L"aB3x"},
        {2, 4, 0, L"\u00e9\x03", L""},
        {5, 9, 0, L"1a", L""},
        {0, 5, 1, L"abc-1234567", L"abc-1234567"},  // free input: nothing refused, nothing cut
        {2, 2, 1, L"#%&", L"#%&"},
    };
    for (const Case& c : cases) {
        edit.DestroyWindow();
        Make(c.mode, c.limit, c.free);
        Type(c.typed);
        EXPECT_EQ(Text(), c.text) << "mode " << c.mode << " typed " << testing::PrintToString(std::wstring(c.typed));
    }
}

TEST_F(QdEditTest, SelectionIsCountedAsPartOfTheText) {
    Make(0, 5);
    Type(L"12345");
    // Selects "23". Typing 9 over it would leave "1945", which is within the limit, yet the key is
    // refused because the length is taken with the selection still in it. Backspace is let through
    // and deletes the selection.
    edit.SetSel(1, 3);
    Type(L"9");
    EXPECT_EQ(Text(), L"12345");
    Type(L"\b");
    EXPECT_EQ(Text(), L"145");
}

TEST_F(QdEditTest, WithoutFreeInputNothingIsPastedWhicheverWay) {
    // Digits are acceptable in all three modes, so a refused paste cannot be put down to the kind
    // of character.
    ASSERT_TRUE(ctltest::SetClipboardText(L"123456789012345"));
    for (int mode : {0, 1, 2}) {
        edit.DestroyWindow();
        Make(mode, 9);
        Type(L"1");
        // The message carries only the V key. Whether Ctrl is down has to come from the key state,
        // which is why SetKeys comes before the call.
        MSG ctrlV{edit.m_hWnd, WM_KEYDOWN, 'V', 1, 0, {}};
        ctltest::SetKeys({VK_CONTROL}, true);
        EXPECT_TRUE(edit.PreTranslateMessage(&ctrlV)) << mode;
        // 0x16 is the character that Ctrl+V produces. It is sent although the key was already
        // swallowed, to show that the character is refused by itself too.
        edit.SendMessage(WM_CHAR, 0x16, 1);
        ctltest::SetKeys({VK_CONTROL}, false);
        edit.SendMessage(WM_PASTE);
        ctltest::SetKeys({VK_SHIFT}, true);
        edit.SendMessage(WM_KEYDOWN, VK_INSERT, 1);
        ctltest::SetKeys({VK_SHIFT}, false);
        EXPECT_EQ(Text(), L"1") << mode;
    }
}

TEST_F(QdEditTest, FreeInputPasteIsCutBackToTheByteLimit) {
    // With limit 12 the first five characters take 11 bytes. The sixth would make 14, and the text
    // ends there: the later "c" would fit in the last byte, but nothing after the cut is kept.
    ASSERT_TRUE(ctltest::SetClipboardText(L"\u4e2d\u6587ab\u5b57\u5b57cd"));  // 3+3+1+1+3+3+1+1 bytes
    struct Way {
        const char* name;
        std::function<void(CQdEdit&)> paste;
    } ways[] = {
        {"WM_PASTE", [](CQdEdit& e) { e.SendMessage(WM_PASTE); }},
        {"Ctrl+V", [](CQdEdit& e) {
             MSG ctrlV{e.m_hWnd, WM_KEYDOWN, 'V', 1, 0, {}};
             ctltest::SetKeys({VK_CONTROL}, true);
             EXPECT_FALSE(e.PreTranslateMessage(&ctrlV));  // free input lets the key through
             e.SendMessage(WM_CHAR, 0x16, 1);               // and the edit control pastes
             ctltest::SetKeys({VK_CONTROL}, false);
         }},
        {"Shift+Insert", [](CQdEdit& e) {
             ctltest::SetKeys({VK_SHIFT}, true);
             e.SendMessage(WM_KEYDOWN, VK_INSERT, 1);
             ctltest::SetKeys({VK_SHIFT}, false);
         }},
    };
    for (const Way& w : ways) {
        edit.DestroyWindow();
        Make(1, 12, 1);
        // Recording starts after Make, so only notices from the paste are looked at.
        parent.recordCommands = true;
        w.paste(edit);
        EXPECT_EQ(Text(), L"\u4e2d\u6587ab\u5b57") << w.name;  // 11 bytes; the next character needs 3
        // The change notices stay with the control.
        for (const ctltest::Posted& p : parent.Take()) EXPECT_NE(HIWORD(p.wParam), EN_CHANGE) << w.name;
        parent.recordCommands = false;
    }
    // In the digit and letter modes free input cuts nothing.
    edit.DestroyWindow();
    // The clipboard still holds the same eight characters. They all stay, although the limit is 3
    // and some are neither letters nor digits.
    Make(2, 3, 1);
    edit.SendMessage(WM_PASTE);
    EXPECT_EQ(Text(), L"\u4e2d\u6587ab\u5b57\u5b57cd");
}

TEST_F(QdEditTest, ByteLimitHoldsForTextInsertedWithoutCharacters) {
    Make(1, 9);
    edit.SetWindowText(L"abcdefghijkl");  // the program's own text stands
    EXPECT_EQ(Text(), L"abcdefghijkl");
    edit.SetWindowText(L"ab");
    // Puts the caret at the end, so ReplaceSel inserts there. The two letters and two characters
    // make 2 + 3 + 3 = 8 bytes; a third character would make 11, over the limit of 9.
    edit.SetSel(2, 2);
    edit.ReplaceSel(L"\u4e2d\u6587\u5b57\u5b57");  // as an input method inserts its result
    EXPECT_EQ(Text(), L"ab\u4e2d\u6587");
}

TEST_F(QdEditTest, TextSetByTheProgramInFreeByteModeIsCutAtACharacterBoundary) {
    // Free input is what differs from the test before, where the program's own text was left over
    // the limit. Here the second pair would bring 6 bytes to 10, so it goes as a whole.
    Make(1, 6, 1);
    edit.SetWindowText(L"ab\U0001F600\U0001F600");  // 2 + 4 + 4 bytes
    EXPECT_EQ(Text(), L"ab\U0001F600");
}

// ---- CUIDEditOw ----

TEST(UidEdit, OwnerSeesWhetherTheChangeCameFromBackspace) {
    ctltest::Parent parent;
    CUIDEditOw edit;
    ASSERT_TRUE(edit.SubclassWindow(parent.Child(L"EDIT", ES_AUTOHSCROLL, 1051, 10, 10, 200, 22)));
    std::vector<int> seen;
    // Reads the flag while the notice is being handled, since a later look would show only its
    // last value.
    parent.onCommand = [&](WPARAM wParam, LPARAM) {
        if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == 1051) seen.push_back(edit.m_bBackspace);
    };
    edit.SetFocus();
    // The keys are posted so that they pass through the message loop in PumpThroughFramework, a
    // route that SendMessage would skip.
    edit.PostMessage(WM_CHAR, 'a', 1);
    edit.PostMessage(WM_CHAR, 'b', 1);
    edit.PostMessage(WM_CHAR, '\b', 1);
    ctltest::PumpThroughFramework();
    // The text is now "a", and Delete needs the caret in front of it. The deletion gives the
    // fourth notice, which shows that the flag does not stay set after Backspace.
    edit.SetSel(0, 0);
    edit.PostMessage(WM_KEYDOWN, VK_DELETE, 1);
    ctltest::PumpThroughFramework();
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(rig::Text(edit.m_hWnd), L"");
}

// ---- CColorBtn ----

TEST(ColorBtn, DrawsFramesSwatchAndArrowTheSameInEveryState) {
    ctltest::Parent parent;
    CColorBtn button;
    ASSERT_TRUE(button.SubclassWindow(parent.Child(L"BUTTON", BS_PUSHBUTTON, 1300, 10, 10, 40, 24)));
    // The child was made as a plain push button; taking it over changes its type to owner-drawn.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, DWORD(BS_OWNERDRAW));
    button.m_crSwatch = RGB(10, 200, 30);
    rig::Image img = rig::Capture(button.m_hWnd, rig::From::Print);
    const int w = 40, h = 24;
    const unsigned light = Px(RGB(185, 185, 185)), dark = Px(GetSysColor(COLOR_3DDKSHADOW));
    // Several probes follow the arrow, which narrows downwards: at 40 x 24, row 18 is black at x
    // 32 and 36, row 19 has background at 32 and black at 33, and row 20 has white at 33 and black
    // at 34.
    struct Probe {
        int x, y;
        unsigned px;
    } probes[] = {
        {0, 0, light},        {0, h - 2, light},   {w - 1, 0, dark},    {5, h - 1, dark},     {1, 1, 0xFFFFFF},
        {2, 2, dark},         {2, 10, dark},       {w - 3, 5, light},   {5, h - 3, light},    {7, 7, Px(RGB(10, 200, 30))},
        {w - 8, 7, Px(RGB(10, 200, 30))},          {w - 9, h - 6, Px(RGB(240, 240, 240))},
        {w - 8, h - 6, 0},    {w - 4, h - 6, 0},   {w - 3, h - 6, light}, {w - 7, h - 5, 0},
        {w - 8, h - 5, Px(RGB(240, 240, 240))},    {w - 6, h - 4, 0},   {w - 7, h - 4, 0xFFFFFF},
    };
    for (const Probe& p : probes) EXPECT_EQ(img.At(p.x, p.y), p.px) << p.x << "," << p.y;

    // Pressed and focused are tried together, then disabled is added. Each picture must match the
    // first one pixel for pixel.
    button.SendMessage(BM_SETSTATE, TRUE);
    button.SetFocus();
    EXPECT_EQ(rig::Capture(button.m_hWnd, rig::From::Print).pixels, img.pixels);
    button.EnableWindow(FALSE);
    EXPECT_EQ(rig::Capture(button.m_hWnd, rig::From::Print).pixels, img.pixels);
}

// ---- CColorStatic ----

TEST(ColorStatic, AnswersTheColourRequestTransparentlyAndRepaintsItsParent) {
    ctltest::Parent parent;
    CColorStatic label;
    EXPECT_EQ(label.m_crTextColor, GetSysColor(COLOR_BTNTEXT));
    ASSERT_TRUE(label.SubclassWindow(parent.Child(L"STATIC", 0, 1400, 30, 40, 120, 20, L"Name")));
    label.m_crTextColor = RGB(255, 255, 255);

    HDC dc = GetDC(label.m_hWnd);
    // Starts from the opposite mode, so that TRANSPARENT below can only come from the answer to
    // the request.
    SetBkMode(dc, OPAQUE);
    // The request goes to the parent, as a static control sends it, and the label's own colour
    // must come back through it. The null brush leaves the parent's background showing.
    LRESULT brush = SendMessageW(parent.hwnd(), WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(label.m_hWnd));
    EXPECT_EQ(HGDIOBJ(brush), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    ReleaseDC(label.m_hWnd, dc);

    // The plus sign turns each lambda into a plain function pointer, which gives both the one type
    // that the list needs.
    for (auto change : {+[](CColorStatic& l) { l.SetWindowText(L"Password"); },
                        +[](CColorStatic& l) { l.SendMessage(WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), 0); }}) {
        // Finishes pending painting and empties the update region, so that whatever is dirty
        // afterwards comes from the change. The expected area is the label's place in the parent:
        // 30 + 120 = 150 and 40 + 20 = 60.
        RedrawWindow(parent.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ValidateRect(parent.hwnd(), nullptr);
        change(label);
        RECT dirty{};
        EXPECT_TRUE(GetUpdateRect(parent.hwnd(), &dirty, FALSE));
        EXPECT_EQ(CRect(dirty), CRect(30, 40, 150, 60));
    }
    EXPECT_EQ(rig::Text(label.m_hWnd), L"Password");
}

// ---- CShowStaic ----

TEST(ShowStaic, PlacesImagesByTheirProportions) {
    struct Case {
        // Panel size, then image size. Divisions drop the fraction: 400 x 300 in 200 x 100 becomes
        // 133 x 100, and the left edge is (200 - 133) / 2 = 33, giving 33 to 166.
        int w, h, iw, ih;
        bool keep;
        CRect at;
    } cases[] = {
        {200, 200, 100, 50, true, {50, 75, 150, 125}},   // fits: natural size, centred
        {200, 200, 400, 100, true, {0, 75, 200, 125}},   // too wide
        {200, 200, 100, 400, true, {75, 0, 125, 200}},   // too tall
        {200, 100, 400, 300, true, {33, 0, 166, 100}},   // both, area relatively wider
        {100, 200, 400, 300, true, {0, 62, 100, 137}},   // both, area relatively taller
        {200, 100, 400, 200, true, {0, 0, 200, 100}},    // both, same proportions
        {200, 200, 100, 50, false, {0, 0, 200, 200}},    // stretched
        {200, 200, 200, 200, true, {0, 0, 200, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CShowStaic::PlaceImage(c.w, c.h, c.iw, c.ih, c.keep), c.at) << c.iw << "x" << c.ih;
}

struct ShowStaicTest : ::testing::Test {
    ctltest::Parent parent{300, 300};
    CShowStaic panel;
    void SetUp() override {
        ASSERT_TRUE(panel.SubclassWindow(parent.Child(L"STATIC", 0, 1500, 20, 20, 200, 200)));
    }
    rig::Image Paint() {
        // Lets the panel paint itself first, then takes the picture by the print route.
        panel.RedrawWindow();
        return rig::Capture(panel.m_hWnd, rig::From::Print);
    }
};

TEST_F(ShowStaicTest, StartsAsABlackSurface) {
    rig::Image img = Paint();
    EXPECT_EQ(img.At(0, 0), 0u);
    EXPECT_EQ(img.At(100, 100), 0u);
    EXPECT_EQ(img.At(199, 199), 0u);
}

TEST_F(ShowStaicTest, FittedImageOnItsBackground) {
    // The 100 x 50 image keeps its size and lies at 50..150 by 75..125. The points (55, 80) and
    // (45, 100) check either side of its left edge.
    panel.SetImageFile(ctltest::TestPicture(L"image_100x50.png").c_str(), 1, 1, RGB(240, 240, 240));
    rig::Image img = Paint();
    EXPECT_EQ(img.At(100, 100), Px(RGB(200, 40, 40)));
    EXPECT_EQ(img.At(55, 80), Px(RGB(200, 40, 40)));
    EXPECT_EQ(img.At(45, 100), Px(RGB(240, 240, 240)));
    EXPECT_EQ(img.At(100, 70), Px(RGB(240, 240, 240)));

    // Replaces the image already shown. 400 x 100 shrinks to 200 x 50, so it reaches the left edge
    // while y 70 stays background.
    panel.SetImageFile(ctltest::TestPicture(L"image_400x100.png").c_str(), 1, 1, RGB(240, 240, 240));
    img = Paint();
    EXPECT_EQ(img.At(5, 100), Px(RGB(40, 160, 40)));
    EXPECT_EQ(img.At(100, 70), Px(RGB(240, 240, 240)));

    // Stretched over the whole panel.
    panel.SetImageFile(ctltest::TestPicture(L"image_100x50.png").c_str(), 0, 1, RGB(240, 240, 240));
    img = Paint();
    EXPECT_EQ(img.At(3, 3), Px(RGB(200, 40, 40)));
    EXPECT_EQ(img.At(196, 196), Px(RGB(200, 40, 40)));
}

TEST_F(ShowStaicTest, UnreadableFileShowsOnlyTheBackground) {
    panel.SetImageFile(ctltest::TestPicture(L"missing.png").c_str(), 1, 1, RGB(0, 0, 255));
    // The image pointer is set even for a file that cannot be read, so a null check does not tell
    // whether loading worked.
    ASSERT_NE(panel.m_pImage, nullptr);
    rig::Image img = Paint();
    EXPECT_EQ(img.At(100, 100), Px(RGB(0, 0, 255)));
}

}  // namespace
