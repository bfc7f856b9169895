// The segmented code entry driven through window messages: typing with its
// automatic advance, navigation, paste, the IPAC_* messages, Tab, Enter and
// Escape inside dialogs, and its disabled look.
#include <gtest/gtest.h>

#include "code_entry.h"
#include "controls_fixture.h"
#include "winrig.h"

namespace {

using ctltest::Px;

// Exercises a control made of seven edit fields, six of three characters and a last one of two,
// that behaves like a single entry box. Most tests send keys to whichever window has the focus, so
// the control's own moves between fields decide where the next character lands. The fixture
// creates the control by its window class name and then looks up the C++ object behind the handle.
// The dialog test at the end builds two nested dialogs instead, whose shared procedure collects
// command messages in this vector; it is cleared before each key that is checked.
std::vector<WPARAM> g_commands;

// Serves both the outer and the inner dialog, so a recorded command does not tell which of them
// received it. Recording a command closes nothing, which lets the test go on after Enter and
// Escape.
INT_PTR CALLBACK RecordingDialog(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // Makes OK the default button id, the one Enter is expected to trigger.
        SendMessageW(dlg, DM_SETDEFID, IDOK, 0);
        return FALSE;
    }
    if (msg == WM_COMMAND) {
        // wParam holds the control id in its low word and the notification code in its high word.
        g_commands.push_back(wParam);
        return TRUE;
    }
    return FALSE;
}

struct CodeEntryTest : ::testing::Test {
    ctltest::Parent parent{420, 120};
    HWND hwnd = nullptr;
    CIPAddrCtl* ctl = nullptr;

    void SetUp() override {
        // The class has to be registered before a window can be created by its name.
        ASSERT_TRUE(CIPAddrCtl::RegisterWndClass());
        hwnd = CreateWindowExW(0, L"IPAddr", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 300, 24, parent.hwnd(),
                               HMENU(INT_PTR(1200)), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        // The permanent map only returns objects already attached to a handle and never makes a
        // temporary wrapper, so a non-null result shows that the control made its own object. The
        // fixture only borrows the pointer and does not delete it.
        ctl = dynamic_cast<CIPAddrCtl*>(CWnd::FromHandlePermanent(hwnd));
        ASSERT_NE(ctl, nullptr);
        SetForegroundWindow(parent.hwnd());
    }
    // Runs after a failed assertion too, so a key left down in the middle of a test cannot disturb
    // the next one.
    void TearDown() override { ctltest::SetKeys({VK_CONTROL, VK_SHIFT}, false); }

    HWND FieldHwnd(int k) { return ctl->Field(k).m_hWnd; }
    std::wstring Text(int k) { return rig::Text(FieldHwnd(k)); }
    int Focused() { return ctl->FieldIndexOf(GetFocus()); }
    // Start and end of the selection; equal values mean a bare caret at that position.
    std::pair<int, int> Sel(int k) {
        int s = 0, e = 0;
        ctl->Field(k).GetSel(s, e);
        return {s, e};
    }
    // Characters typed into whichever field has the focus.
    void Type(const std::wstring& keys) {
        // The focus is read again for each character, so once a field is full the rest of the
        // string goes to the field the control moved to.
        for (wchar_t c : keys) SendMessageW(GetFocus(), WM_CHAR, c, 1);
    }
    // Sent straight to the window procedure, so it skips the framework's pre-translation; CtrlV
    // posts its key for that reason.
    void Key(UINT vk) { SendMessageW(GetFocus(), WM_KEYDOWN, vk, 1); }
    // Fills from field 0 and leaves the fields beyond the list untouched: Set({L"", L""}) clears
    // only the first two. At most seven texts fit.
    void Set(std::initializer_list<const wchar_t*> texts) {
        int k = 0;
        for (const wchar_t* t : texts) ctl->Field(k++).SetWindowText(t);
    }
    std::vector<std::wstring> All() {
        std::vector<std::wstring> out;
        for (int k = 0; k < 7; ++k) out.push_back(Text(k));
        return out;
    }
    // Ctrl+V as it comes from the keyboard: the key-down goes through the
    // framework's pre-translation.
    void CtrlV() {
        // Ctrl has to stay down until the pump has handled the posted V, since the key state is
        // looked at then and not at posting.
        ctltest::SetKeys({VK_CONTROL}, true);
        PostMessageW(GetFocus(), WM_KEYDOWN, 'V', 1);
        ctltest::PumpThroughFramework();
        ctltest::SetKeys({VK_CONTROL}, false);
    }
};

TEST_F(CodeEntryTest, CreatesSevenLimitedCentredFields) {
    EXPECT_TRUE(CIPAddrCtl::RegisterWndClass());  // registering again is harmless
    EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    for (int k = 0; k < 7; ++k) {
        HWND f = GetDlgItem(hwnd, k + 1);
        ASSERT_EQ(f, FieldHwnd(k));
        // Six groups of three and one of two make 20 characters in all.
        EXPECT_EQ(SendMessageW(f, EM_GETLIMITTEXT, 0, 0), k < 6 ? 3 : 2);
        EXPECT_TRUE(GetWindowLongPtrW(f, GWL_STYLE) & ES_CENTER);
    }
    HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    // The font is sent to the outer control only, which has to hand it on to its seven fields.
    SendMessageW(hwnd, WM_SETFONT, WPARAM(font), TRUE);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(HFONT(SendMessageW(FieldHwnd(k), WM_GETFONT, 0, 0)), font);
    // Fields side by side with equal gaps between them.
    EXPECT_EQ(ctl->m_rcFields[1].left - ctl->m_rcFields[0].right, ctl->m_rcDashes[0].Width());
    // Seven fields leave six gaps, so dash 5 is the last and ends where field 6 starts.
    EXPECT_EQ(ctl->m_rcDashes[5].right, ctl->m_rcFields[6].left);
}

TEST_F(CodeEntryTest, TypingAdvancesAndNavigates) {
    Set({L"Q"});
    SetFocus(hwnd);  // the control hands the focus to its first field, text selected
    EXPECT_EQ(Focused(), 0);
    EXPECT_EQ(Sel(0), std::make_pair(0, 1));
    // The selected Q is replaced by X; Y and 7 then fill the field to its limit of three, which
    // moves the focus on.
    Type(L"XY7");
    EXPECT_EQ(Text(0), L"XY7");
    EXPECT_EQ(Focused(), 1);

    Type(L"a-");  // "-" moves on before the field is full
    EXPECT_EQ(Text(1), L"a");
    EXPECT_EQ(Focused(), 2);
    Type(L"b c");  // so does a space
    EXPECT_EQ(Focused(), 3);
    EXPECT_EQ(Text(2), L"b");
    Type(L".#\u00e9");  // "." does nothing; other characters are dropped
    EXPECT_EQ(Focused(), 3);
    EXPECT_EQ(Text(3), L"c");

    // Backspace that empties a field goes back and takes the last character there.
    Type(L"\b");
    // One Backspace does two deletions: it removes the c from field 3 and, that field now being
    // empty, the b from field 2.
    EXPECT_EQ(Text(3), L"");
    EXPECT_EQ(Focused(), 2);
    EXPECT_EQ(Text(2), L"");
    EXPECT_EQ(Sel(2), std::make_pair(0, 0));

    // Left at the start goes back (caret at the end), Right at the end goes on.
    ctl->FocusField(1, false, 0);
    Key(VK_LEFT);
    EXPECT_EQ(Focused(), 0);
    // Field 0 still holds XY7, so its end is position 3.
    EXPECT_EQ(Sel(0), std::make_pair(3, 3));
    Key(VK_RIGHT);
    EXPECT_EQ(Focused(), 1);
    EXPECT_EQ(Sel(1), std::make_pair(0, 0));
    Key(VK_RIGHT);  // not at the end: the caret moves inside the field
    EXPECT_EQ(Focused(), 1);

    // Moving on selects the next field's text.
    Set({L"abc", L"def"});
    ctl->FocusField(0, false, 3);
    Type(L"-");
    EXPECT_EQ(Focused(), 1);
    EXPECT_EQ(Sel(1), std::make_pair(0, 3));
}

TEST_F(CodeEntryTest, PasteFillsFieldsFromTheCurrentOne) {
    // Separators in pasted text do not move between fields as they do when typed: they are
    // dropped, and fields fill by count. From field 5, 0123456789 gives 012 and 34, and the rest
    // is lost. The focus moves on only when another character needs a place, so xyz fills field 3
    // and stays there.
    struct Case {
        const wchar_t* clip;
        int from;
        std::vector<std::wstring> fields;
        int focus;
    } cases[] = {
        {L"abc-def-ghi-jkl-mno-pqr-st", 0, {L"abc", L"def", L"ghi", L"jkl", L"mno", L"pqr", L"st"}, 6},
        {L"0123456789", 5, {L"", L"", L"", L"", L"", L"012", L"34"}, 6},
        {L"x.y z", 3, {L"", L"", L"", L"xyz", L"", L"", L""}, 3},
        {L"\u00c4B-\u4e2dC", 1, {L"", L"BC", L"", L"", L"", L"", L""}, 1},
        {L"--", 2, {L"", L"", L"", L"", L"", L"", L""}, 2},
    };
    for (const Case& c : cases) {
        // All seven are cleared because a paste writes only from its starting field on, and
        // leftovers would spoil the comparison.
        Set({L"", L"", L"", L"", L"", L"", L""});
        ASSERT_TRUE(ctltest::SetClipboardText(c.clip));
        ctl->FocusField(c.from, false);
        CtrlV();
        EXPECT_EQ(All(), c.fields) << c.from;
        EXPECT_EQ(Focused(), c.focus) << c.from;
    }
    // The last field reached by a paste has its text selected.
    Set({L"", L"", L"", L"", L"", L"", L""});
    ctltest::SetClipboardText(L"abcdef");
    ctl->FocusField(0, false);
    CtrlV();
    EXPECT_EQ(Focused(), 1);
    EXPECT_EQ(Sel(1), std::make_pair(0, 3));
}

TEST_F(CodeEntryTest, EveryWayOfPastingFilters) {
    // The dash makes an unfiltered paste visible: the edit control's own handling would leave a-b
    // instead of ab.
    ASSERT_TRUE(ctltest::SetClipboardText(L"a-b"));
    struct Way {
        const char* name;
        std::function<void()> paste;
        const wchar_t* result;
    } ways[] = {
        {"WM_PASTE", [&] { SendMessageW(GetFocus(), WM_PASTE, 0, 0); }, L"ab"},
        {"Shift+Insert", [&] {
             // Shift must be down while the key message is handled, as Insert alone is not a
             // paste.
             ctltest::SetKeys({VK_SHIFT}, true);
             Key(VK_INSERT);
             ctltest::SetKeys({VK_SHIFT}, false);
         }, L"ab"},
        {"Ctrl+V", [&] { CtrlV(); }, L"ab"},
        {"Ctrl+V as a character", [&] { Type(L"\x16"); }, L""},  // pasted at key-down only
    };
    for (const Way& w : ways) {
        Set({L"", L""});
        ctl->FocusField(1, false);
        w.paste();
        EXPECT_EQ(Text(1), w.result) << w.name;
    }
    // Nothing is pasted into a read-only control.
    ctl->SendMessage(IPAC_SETREADONLY, TRUE);
    Set({L"", L""});
    ctl->FocusField(1, false);
    CtrlV();
    SendMessageW(GetFocus(), WM_PASTE, 0, 0);
    EXPECT_EQ(Text(1), L"");
}

TEST_F(CodeEntryTest, AnswersItsMessages) {
    AddrFieldBlock in{};
    const wchar_t* groups[] = {L"A1B", L"C2D", L"E3F", L"G4H", L"I5J", L"K6L"};
    // Copies exactly three characters and no terminator, so a full group has to be read by its
    // length.
    for (int k = 0; k < 6; ++k) memcpy(in.m_szGroup[k], groups[k], 3 * sizeof(wchar_t));
    memcpy(in.m_szLast, L"M7", 2 * sizeof(wchar_t));
    EXPECT_EQ(ctl->SendMessage(IPAC_SETFIELDS, 0, LPARAM(&in)), 1);
    EXPECT_EQ(All(), (std::vector<std::wstring>{L"A1B", L"C2D", L"E3F", L"G4H", L"I5J", L"K6L", L"M7"}));

    AddrFieldBlock out;
    // Filled with a non-zero pattern so that a byte the control fails to write shows up in the
    // comparison, the zero member included.
    memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(ctl->SendMessage(IPAC_GETFIELDS, 0, LPARAM(&out)), 1);
    EXPECT_EQ(memcmp(&in, &out, sizeof out), 0);
    EXPECT_EQ(out.m_dwZero, 0u);
    EXPECT_EQ(ctl->SendMessage(IPAC_GETFIELDS, 0, 0), 0);
    EXPECT_EQ(ctl->SendMessage(IPAC_SETFIELDS, 0, 0), 0);

    // Short groups end at their first zero.
    AddrFieldBlock shortGroups{};
    // Setting replaces the whole contents, so the groups left at zero empty their fields as well.
    shortGroups.m_szGroup[0][0] = L'Q';
    ctl->SendMessage(IPAC_SETFIELDS, 0, LPARAM(&shortGroups));
    EXPECT_EQ(Text(0), L"Q");
    EXPECT_EQ(Text(6), L"");

    Set({L"XY", L"Z", L"", L"", L"", L"", L""});
    EXPECT_EQ(ctl->SendMessage(IPAC_COPY), 1);
    // The copied text joins the fields without dashes, and empty ones add nothing.
    EXPECT_EQ(ctltest::GetClipboardText(), L"XYZ");

    EXPECT_EQ(ctl->SendMessage(IPAC_SETREADONLY, TRUE), 1);
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(GetWindowLongPtrW(FieldHwnd(k), GWL_STYLE) & ES_READONLY);
    ctl->FocusField(2, false);
    Type(L"k");
    EXPECT_EQ(Text(2), L"");
    // Field 2 is empty, so in a writable control this Backspace would go back to field 1 and
    // delete its Z.
    Type(L"\b");  // a read-only control keeps its text
    EXPECT_EQ(Text(1), L"Z");
    ctl->SendMessage(IPAC_SETREADONLY, FALSE);
    EXPECT_FALSE(GetWindowLongPtrW(FieldHwnd(0), GWL_STYLE) & ES_READONLY);
}

TEST_F(CodeEntryTest, DisabledControlDrawsGreyDashesOnButtonFace) {
    // Returns the number of pixels of the given colour inside the third gap, and the background
    // colour sampled in the same column near the bottom of the image, clear of the dash.
    auto dashes = [&](COLORREF colour) {
        rig::Image img = rig::Capture(hwnd, rig::From::Print);
        const CRect& gap = ctl->m_rcDashes[2];
        int found = 0;
        for (int y = gap.top; y < gap.bottom; ++y)
            for (int x = gap.left; x < gap.right; ++x)
                if (img.At(x, y) == Px(colour)) ++found;
        return std::make_pair(found, img.At(ctl->m_rcDashes[2].CenterPoint().x, img.height - 2));
    };
    ctl->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    auto enabled = dashes(GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_GT(enabled.first, 0);
    EXPECT_EQ(enabled.second, Px(GetSysColor(COLOR_WINDOW)));

    EnableWindow(hwnd, FALSE);
    // IsWindowEnabled reads each window's own state, and disabling a parent does not change that
    // of its children, so the control must pass the change on to its fields.
    for (int k = 0; k < 7; ++k) EXPECT_FALSE(IsWindowEnabled(FieldHwnd(k)));
    ctl->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    auto disabled = dashes(GetSysColor(COLOR_GRAYTEXT));
    EXPECT_GT(disabled.first, 0);
    EXPECT_EQ(disabled.second, Px(GetSysColor(COLOR_BTNFACE)));
    EnableWindow(hwnd, TRUE);
    EXPECT_TRUE(IsWindowEnabled(FieldHwnd(3)));
}

TEST(CodeEntryDialog, TabEnterAndEscapeActAsInADialog) {
    ASSERT_TRUE(CIPAddrCtl::RegisterWndClass());
    // Only this dialog has a Cancel button, while OK exists only in the inner one.
    ctltest::DialogTemplate outerT(WS_POPUP | WS_VISIBLE | DS_MODALFRAME, 260, 90);
    outerT.Item(BS_PUSHBUTTON | WS_TABSTOP, 200, 70, 50, 14, IDCANCEL, L"Button", L"Cancel");
    HWND outer = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), outerT.get(), nullptr, RecordingDialog, 0);
    ASSERT_NE(outer, nullptr);

    ctltest::DialogTemplate innerT(WS_CHILD | WS_VISIBLE | DS_CONTROL, 250, 60);
    innerT.Item(WS_TABSTOP, 5, 5, 180, 12, 1200, L"IPAddr", L"");
    innerT.Item(BS_PUSHBUTTON | WS_TABSTOP, 5, 30, 50, 14, 50, L"Button", L"Other");
    innerT.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 30, 50, 14, IDOK, L"Button", L"OK");
    HWND inner = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), innerT.get(), outer, RecordingDialog, 0);
    ASSERT_NE(inner, nullptr);
    HWND code = GetDlgItem(inner, 1200);
    auto* ctl = dynamic_cast<CIPAddrCtl*>(CWnd::FromHandlePermanent(code));
    ASSERT_NE(ctl, nullptr);
    SetForegroundWindow(outer);

    ctl->FocusField(2, false);
    // Tab leaves the control as a whole: from field 2 the focus goes to the next button, not to
    // field 3.
    SendMessageW(GetFocus(), WM_CHAR, '\t', 1);
    EXPECT_EQ(GetFocus(), GetDlgItem(inner, 50));

    ctl->FocusField(2, false);
    ctltest::SetKeys({VK_SHIFT}, true);
    SendMessageW(GetFocus(), WM_CHAR, '\t', 1);
    ctltest::SetKeys({VK_SHIFT}, false);
    EXPECT_EQ(GetFocus(), GetDlgItem(inner, IDOK));  // before the first tab stop: the last one

    g_commands.clear();
    ctl->FocusField(4, false);
    SendMessageW(GetFocus(), WM_CHAR, '\r', 1);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{MAKEWPARAM(IDOK, BN_CLICKED)});

    g_commands.clear();
    // Sends both the key-down and the character, as a real key press does; together they must
    // produce one command, not two.
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    SendMessageW(GetFocus(), WM_CHAR, 0x1B, 1);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{MAKEWPARAM(IDCANCEL, BN_CLICKED)});  // to the outer dialog
    EXPECT_TRUE(IsWindow(code));

    // A right-button press on a field is ignored.
    SendMessageW(ctl->Field(0).m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    // The dialogs are modeless, so they are destroyed directly; the inner dialog and the code
    // control go with their parent.
    DestroyWindow(outer);
    EXPECT_FALSE(IsWindow(code));
}

}  // namespace
