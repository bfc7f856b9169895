// The client's own dialogs once per shipped language: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
#include "dialogs_fixture.h"
#include "text_check.h"
#include "winrig.h"

using mfctest::FindDialog;
using mfctest::PostClick;
using mfctest::Script;

namespace {

struct Language {
    const wchar_t* file;
    const wchar_t* name;
    bool chinese;
};

const Language kLanguages[] = {{L"English.xml", L"en", false}, {L"Chinese Simplified.xml", L"zh", true}};
void PrintTo(const Language& l, std::ostream* os) { *os << (l.chinese ? "Chinese" : "English"); }

class LanguageShots : public DialogTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        if (HasFatalFailure()) return;
        UseLanguage(GetParam().file);
        theApp.m_nLanguage = GetParam().chinese ? 1 : 0;  // the login dialog's language choice
        check_.chinese = GetParam().chinese;
        // What the language file itself leaves in Latin letters is meant so.
        for (int i = 0; i < 1100; ++i) {
            const std::wstring text = GetLangString(i).str();
            if (rig::LooksEnglish(text)) check_.kept.insert(text);
        }
    }
    // Screenshot and checks of the dialog titled title, then closes it with the button.
    void Look(Script& s, const std::wstring& title, const std::wstring& shot, int closeWith) {
        s.Then([=] { return FindDialog(title.c_str()) != nullptr; }, [=] {
            HWND d = FindDialog(title.c_str());
            ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            EXPECT_TRUE(rig::SaveLanguageShot(d, shot, GetParam().name));
            for (const std::wstring& p : rig::CheckTexts(d, check_)) ADD_FAILURE() << shot << ": " << p;
            PostClick(d, closeWith);
        });
    }
    rig::TextCheck check_;
};

}  // namespace

TEST_P(LanguageShots, LoginDialogsAndTheirNotice) {
    AddUser(L"admin", QuickHash(L"secret"));
    const int titles[] = {97, 99, 98};  // start-up, unlock, exit
    const wchar_t* shots[] = {L"login", L"unlock", L"exit-confirmation"};
    for (int mode = 0; mode < 3; ++mode) {
        CDlgLogin dlg;
        dlg.m_nMode = mode;
        Script s;
        Look(s, GetLangString(titles[mode]).str(), shots[mode], IDCANCEL);
        s.Run([&] { dlg.DoModal(); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << shots[mode];
    }
    CDlgLoginError note;
    note.SetMessage(GetLangString(340));
    Script s;
    Look(s, GetLangString(442).str(), L"login-notice", IDOK);
    s.Run([&] { note.DoModal(); }, 30000);
    EXPECT_FALSE(s.TimedOut());
}

TEST_P(LanguageShots, RegistrationAndPasswordChange) {
    const int user = AddUser(L"admin", QuickHash(L"secret"));
    const wchar_t* shots[] = {L"registration-first", L"registration", L"password-change"};
    for (int mode = 0; mode < 3; ++mode) {
        CDlgRegist dlg;
        dlg.m_nMode = mode;
        dlg.m_nUserID = user;
        dlg.m_strEditUser = L"admin";
        Script s;
        Look(s, (mode == 0 ? GetLangString(105) : GetLangString(106)).str(), shots[mode], IDCANCEL);
        s.Run([&] { dlg.DoModal(); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << shots[mode];
    }
}

TEST_P(LanguageShots, MessageBoxes) {
    const struct {
        UINT style;
        const wchar_t* shot;
    } boxes[] = {{MB_OK, L"message-box"}, {MB_OKCANCEL | MB_ICONQUESTION, L"message-box-question"}};
    for (const auto& b : boxes) {
        Script s;
        Look(s, GetLangString(0).str(), b.shot, IDOK);
        s.Run([&] { ShowMessageBox(GetLangString(611), nullptr, b.style); }, 30000);
        EXPECT_FALSE(s.TimedOut()) << b.shot;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, LanguageShots, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return info.param.chinese ? std::string("Chinese") : std::string("English");
                         });
