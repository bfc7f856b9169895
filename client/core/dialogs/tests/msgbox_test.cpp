/*
 * Runs message boxes under a script that plays the operator, and checks their buttons, texts and
 * return codes, and that database errors reach them. A test hands RunBox an action; RunBox waits
 * for the box, copies what it shows into a BoxSeen and then applies the action, which has to end
 * the box so that ShowMessageBox can return. The checks work on the copy, since the window is gone
 * by then. The database test has its own script because a failing statement opens the box there.
 */
#include "client_db.h"
#include "dialogs_fixture.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "winrig.h"

using mfctest::FindDialog;
using mfctest::PostClick;
using mfctest::PostKey;
using mfctest::Script;

namespace {

struct BoxSeen {
    bool okShown = false, cancelShown = false;
    CRect ok, cancel, okTemplate;
    std::wstring text, title;
};

// Runs ShowMessageBox, looks at the box, then ends it with act(box).
int RunBox(LPCWSTR text, LPCWSTR caption, UINT style, const wchar_t* expectTitle, BoxSeen* seen,
           const std::function<void(HWND)>& act) {
    // Neither IDOK nor IDCANCEL is 0, so a result that was never set fails the callers'
    // comparison.
    int result = 0;
    Script s;
    // The box is looked up by its title, so a wrong title ends in a timeout and not in a text
    // mismatch.
    s.Then([&] { return FindDialog(expectTitle) != nullptr; },
           [&] {
               HWND box = FindDialog(expectTitle);
               seen->okShown = IsShown(box, IDOK);
               seen->cancelShown = IsShown(box, IDCANCEL);
               seen->ok = ControlRect(box, IDOK);
               seen->cancel = ControlRect(box, IDCANCEL);
               // In dialog units: right 50 + 38 = 88, bottom 45 + 14 = 59. MapDialogRect turns
               // them into pixels by the box's own font, so the expected place is not tied to one
               // font size.
               RECT t = {50, 45, 50 + 38, 45 + 14};  // OK's template place
               ::MapDialogRect(box, &t);
               seen->okTemplate = CRect(t);
               seen->text = ControlText(box, IDC_MSGBOX_TEXT);
               seen->title = rig::Text(box);
               // Comes last: the action ends the box, and the reads above need it open.
               act(box);
           });
    s.Run([&] { result = ShowMessageBox(text, caption, style); });
    EXPECT_FALSE(s.TimedOut());
    return result;
}

}  // namespace

TEST_F(DialogTest, MessageBoxButtonsFollowTheStyle) {
    // The style counts as a whole value, not by its button bits: 0x21 and 0x31 both end in 1, yet
    // only 0x21 gets a Cancel button. MB_YESNO gets a lone OK.
    struct Case {
        UINT style;
        bool twoButtons;
    };
    // Style 0 first: its OK button stands at the template's place.
    const Case cases[] = {{0, false}, {0x30, false}, {MB_OKCANCEL, true}, {0x21, true}, {0x20, false},
                          {MB_YESNO, false}, {0x31, false}};
    // Filled by the style 0 pass and compared with in the later ones; another case put first would
    // be measured against an empty rectangle.
    CRect place, tmpl;
    for (const auto& c : cases) {
        BoxSeen seen;
        int r = RunBox(L"Delete it?", L"Question", c.style, L"Question", &seen,
                       [](HWND box) { PostClick(box, IDOK); });
        EXPECT_EQ(r, IDOK) << c.style;
        EXPECT_EQ(seen.text, L"Delete it?");
        EXPECT_TRUE(seen.okShown) << c.style;
        EXPECT_EQ(seen.cancelShown, c.twoButtons) << c.style;
        if (c.style == 0) {
            place = seen.ok;
            tmpl = seen.okTemplate;
        }
        CRect left = place, right = place;
        // With place.left at 100, OK must stand at 50 and Cancel at 150.
        left.OffsetRect(-50, 0);
        right.OffsetRect(50, 0);
        // Side by side, each 50 pixels off OK's place, both of OK's size.
        EXPECT_EQ(seen.ok, c.twoButtons ? left : place) << c.style;
        if (c.twoButtons) {
            EXPECT_EQ(seen.cancel, right) << c.style;
        }
    }
    EXPECT_NEAR(place.left, tmpl.left, 1);
    EXPECT_NEAR(place.top, tmpl.top, 1);
}

TEST_F(DialogTest, MessageBoxResultsAndTitle) {
    struct Case {
        const char* what;
        LPCWSTR caption;
        // A null and an empty caption must both give the default title.
        const wchar_t* title;
        std::function<void(HWND)> act;
        int result;
    };
    const Case cases[] = {
        {"OK", L"Note", L"Note", [](HWND b) { PostClick(b, IDOK); }, IDOK},
        {"Cancel", L"Note", L"Note", [](HWND b) { PostClick(b, IDCANCEL); }, IDCANCEL},
        {"Escape", nullptr, L"Vistrel", [](HWND b) { PostKey(::GetDlgItem(b, IDOK), VK_ESCAPE); }, IDCANCEL},
        {"Enter", L"", L"Vistrel", [](HWND b) { PostKey(::GetDlgItem(b, IDOK), VK_RETURN); }, IDOK},
        {"close box", nullptr, L"Vistrel", [](HWND b) { ::PostMessageW(b, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        BoxSeen seen;
        EXPECT_EQ(RunBox(L"text", c.caption, MB_OKCANCEL, c.title, &seen, c.act), c.result) << c.what;
        EXPECT_EQ(seen.title, c.title) << c.what;
    }
    // A null text shows as empty; buttons carry language strings 326 and 327.
    BoxSeen seen;
    // BoxSeen has no button texts, so the action reads them before it posts the click.
    std::wstring ok, cancel;
    RunBox(nullptr, nullptr, 1, L"Vistrel", &seen, [&](HWND b) {
        ok = ControlText(b, IDOK);
        cancel = ControlText(b, IDCANCEL);
        PostClick(b, IDOK);
    });
    EXPECT_EQ(seen.text, L"");
    EXPECT_EQ(CString(ok.c_str()), GetLangString(lang::kOKButtonDialogs326));
    EXPECT_EQ(CString(cancel.c_str()), GetLangString(lang::kCancelButtonDialogs));
}

TEST_F(DialogTest, DatabaseErrorsGoToTheMessageBox) {
    UseMessageBoxForDbErrors();
    BoxSeen seen;
    Script s;
    s.Then([] { return FindDialog(L"Vistrel") != nullptr; }, [&] {
        HWND box = FindDialog(L"Vistrel");
        seen.text = ControlText(box, IDC_MSGBOX_TEXT);
        seen.cancelShown = IsShown(box, IDCANCEL);
        PostClick(box, IDOK);
    });
    s.Run([] {
        ExecuteSql(L"SELECT * FROM [NoSuchTable]");
        // The box opens once the running message has been handled.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    });
    EXPECT_FALSE(s.TimedOut());
    EXPECT_FALSE(seen.text.empty()) << "no box";
    // In the operator's language, naming the database.
    EXPECT_EQ(CString(seen.text.c_str()), FillTexts(GetLangString(lang::kDbOperationFailed), {theApp.m_strDbPath}))
        << vistrel::WideToUtf8(seen.text);
    EXPECT_FALSE(seen.cancelShown);
    // Errors are collected in dbErrors_ again, instead of opening a box that no script closes.
    SetDbErrorSink([this](const CString& m) { dbErrors_.push_back(m); });
}
