// Every page of the three setup frames once per shipped language: the classic frame of
// DevType 0 devices, the newer frame and the V2 frame of DevType 2 devices. A screenshot
// of each page in its frame (screenshots\languages\setup-FRAME-I-J-LANGUAGE.png, I the
// tree's branch, J the item in it) and the text checks: every text fits its control, a
// Chinese screen has no English fallback and draws Chinese glyphs.
#include <gtest/gtest.h>

#include <set>

#include "classic_fixture.h"
#include "client_languages.h"
#include "modal_look.h"
#include "new_schedule_page.h"
#include "v2_setup_fixture.h"

CVistrelApp theApp;

namespace {

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

// The page's visible controls that reach past its client rectangle, one line each.
std::vector<std::wstring> ControlsOutside(HWND page) {
    std::vector<std::wstring> out;
    RECT client;
    ::GetClientRect(page, &client);
    for (HWND w = ::GetWindow(page, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(w)) continue;
        RECT r;
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        if (r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom)
            continue;
        out.push_back(rig::ClassOf(w) + L" " + std::to_wstring(::GetDlgCtrlID(w)) + L" at (" +
                      std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L")-(" + std::to_wstring(r.right) +
                      L"," + std::to_wstring(r.bottom) + L") outside the page's " + std::to_wstring(client.right) +
                      L"x" + std::to_wstring(client.bottom));
    }
    return out;
}

// Walks a page tree: each item's page shown once, checked in the frame once it settled:
// its texts fit and its controls lie inside it.
template <class Tree, class Settled>
void WalkPages(HWND frame, Tree& tree, const std::function<HWND(HTREEITEM)>& pageOf, const Settled& settled,
               const std::wstring& name, const rig::ShotLanguage& language, const rig::TextCheck& check) {
    ASSERT_TRUE(::IsWindowVisible(frame)) << "hidden texts are not checked";
    std::set<HWND> seen;
    int branch = 0;
    for (HTREEITEM b = tree.GetRootItem(); b; b = tree.GetNextSiblingItem(b), ++branch) {
        std::vector<HTREEITEM> items{b};
        for (HTREEITEM c = tree.GetChildItem(b); c; c = tree.GetNextSiblingItem(c)) items.push_back(c);
        for (size_t i = 0; i < items.size(); ++i) {
            tree.SelectItem(items[i]);
            rig::PumpUntil(settled, 5000);  // a page whose read never ends is checked as it stands
            HWND page = pageOf(items[i]);
            if (!page || !seen.insert(page).second) continue;
            const std::wstring shot = name + L"-" + std::to_wstring(branch) + L"-" + std::to_wstring(i);
            ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            for (const std::wstring& p : rig::ShotAndCheck(frame, shot, language, check))
                ADD_FAILURE() << p << " [" << CW2A(tree.GetItemText(items[i]), CP_UTF8) << "]";
            for (const std::wstring& p : ControlsOutside(page))
                ADD_FAILURE() << CW2A(shot.c_str()) << ": " << CW2A(p.c_str()) << " ["
                              << CW2A(tree.GetItemText(items[i]), CP_UTF8) << "]";
        }
    }
    EXPECT_GT(seen.size(), 1u) << "pages walked in " << CW2A(name.c_str());
}

class ClassicSetupLanguages : public setuptest::SetupFixture, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        setuptest::SetupFixture::SetUp();
        clientlang::LoadLanguage(GetParam());
    }
    void TearDown() override {
        clientlang::LoadLanguage(clientlang::kLanguages[0]);
        setuptest::SetupFixture::TearDown();
    }
};

class NewSetupLanguages : public newsetuptest::V2SetupTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        newsetuptest::V2SetupTest::SetUp();
        clientlang::LoadLanguage(GetParam());
        newsetuptest::Device d;
        d.rights = newsetuptest::RightsHex(true, true, true);
        d.channels = Channels();
        Login(d);
    }
    // The device's channels: the pages with a row per channel grow with them.
    virtual int Channels() const { return 4; }
    void TearDown() override {
        newsetuptest::V2SetupTest::TearDown();
        clientlang::LoadLanguage(clientlang::kLanguages[0]);
    }
    // Walks the frame's tree in one step of its modal loop, then closes it.
    void WalkFrame(CSetupTreeFrame& f, const std::wstring& name) {
        mfctest::Script s;
        s.Then([&] { return f.GetSafeHwnd() && f.IsWindowVisible() && f.m_hCurItem; },
               [&] {
                   WalkPages(
                       f.m_hWnd, f.m_treePages,
                       [&](HTREEITEM item) -> HWND {
                           CDialog* page = f.PageOfItem(item);
                           return page ? page->GetSafeHwnd() : nullptr;
                       },
                       [&] {
                           // The upgrade page reads nothing: the newer frame leaves its Set shown, disabled.
                           return f.m_btnSet.IsWindowEnabled() || !f.m_btnSet.IsWindowVisible() ||
                                  dynamic_cast<CDlgDvrsetupNewUpgrade*>(f.CurrentPage()) != nullptr;
                       },
                       name, GetParam(), clientlang::KeptTexts({L"Gate"}));
                   f.PostMessage(WM_CLOSE);
               });
        Run(f, s, 0, 1, true);
    }
};

class SixteenChannelSetupLanguages : public NewSetupLanguages {
protected:
    int Channels() const override { return 16; }
};

}  // namespace

TEST_P(ClassicSetupLanguages, EveryPage) {
    setuptest::RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        WalkPages(
            dlg.m_hWnd, dlg.m_tree,
            [&](HTREEITEM) -> HWND {
                // The shown page: the visible page window of the frame.
                for (HWND w = ::GetWindow(dlg.m_hWnd, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
                    if (::IsWindowVisible(w) && rig::ClassOf(w) == L"#32770") return w;
                return nullptr;
            },
            [&] { return dlg.m_btnSet.IsWindowEnabled() != FALSE; }, L"setup-classic", GetParam(),
            clientlang::KeptTexts());
    });
}

// The classic pages' dialogs: schedules, linkages, area editors, the recording plan, the
// device user's dialog and the channels of a user's right.
TEST_P(ClassicSetupLanguages, PageDialogs) {
    auto picture = setuptest::StoredRecord<vistrel::devcfg::ClassicPictureCfg>("C0", 1);
    picture.motionEnabled = 1;
    picture.videoLossEnabled = 1;
    picture.coverLevel = 2;
    setuptest::StoreRecord("C0", 1, picture);
    const rig::TextCheck check = clientlang::KeptTexts();
    setuptest::RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        const struct {
            int page;  // its tree item's text
            CWnd* window;
            int button, title;
            const wchar_t* shot;
        } dialogs[] = {
            {577, &dlg.m_dlgMotion, 1093, 411, L"setup-classic-motion-schedule"},
            {577, &dlg.m_dlgMotion, 1094, 413, L"setup-classic-motion-linkage"},
            {577, &dlg.m_dlgMotion, 1177, 409, L"setup-classic-motion-area"},
            {578, &dlg.m_dlgCover, 1093, 418, L"setup-classic-cover-schedule"},
            {578, &dlg.m_dlgCover, 1094, 420, L"setup-classic-cover-linkage"},
            {578, &dlg.m_dlgCover, 1242, 416, L"setup-classic-cover-area"},
            {579, &dlg.m_dlgVideoLoss, 1256, 404, L"setup-classic-loss-schedule"},
            {579, &dlg.m_dlgVideoLoss, 1257, 406, L"setup-classic-loss-linkage"},
            {575, &dlg.m_dlgRecord, IDC_CSR_PLAN, 493, L"setup-classic-record-plan"},
            {587, &dlg.m_dlgUsers, IDC_CSU_ADD, 555, L"setup-classic-user"},
            {587, &dlg.m_dlgUsers, 1272, 526, L"setup-classic-user-channels"},
        };
        for (const auto& d : dialogs) {
            setuptest::SelectPage(dlg, d.page);
            bool looked = false;
            setuptest::DialogAnswer::When(GetLangString(d.title).GetString(), [&](HWND w) {
                ::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                for (const std::wstring& p : rig::ShotAndCheck(w, d.shot, GetParam(), check)) ADD_FAILURE() << p;
                looked = true;
                ::SendMessageW(w, WM_COMMAND, IDCANCEL, 0);
            });
            d.window->SendMessage(WM_COMMAND, MAKEWPARAM(d.button, BN_CLICKED),
                                  LPARAM(d.window->GetDlgItem(d.button)->m_hWnd));
            EXPECT_TRUE(looked) << CW2A(d.shot);
        }
    });
}

TEST_P(NewSetupLanguages, EveryPageOfTheNewerFrame) {
    CDlgDvrsetupNewBase f;
    WalkFrame(f, L"setup-new");
}

TEST_P(NewSetupLanguages, EveryPageOfTheV2Frame) {
    CDlgDvrCfgNewV2 f;
    WalkFrame(f, L"setup-v2");
}

// A device of 16 channels: the pages with rows or boxes per channel (streams among them) still
// keep every control inside them.
TEST_P(SixteenChannelSetupLanguages, EveryPageOfTheNewerFrame) {
    CDlgDvrsetupNewBase f;
    WalkFrame(f, L"setup-new-16ch");
}

TEST_P(SixteenChannelSetupLanguages, EveryPageOfTheV2Frame) {
    CDlgDvrCfgNewV2 f;
    WalkFrame(f, L"setup-v2-16ch");
}

// The time-span editor the schedule pages of the newer and V2 frames open to add a span.
TEST_P(NewSetupLanguages, ScheduleSpanEditor) {
    CDlgDvrsetupNewScheduleCfg editor;
    clientlang::LookModal(editor, L"setup-new-schedule-span", GetParam(), clientlang::KeptTexts());
}

INSTANTIATE_TEST_SUITE_P(Each, ClassicSetupLanguages, ::testing::ValuesIn(clientlang::kLanguages),
                         clientlang::ParamName);
INSTANTIATE_TEST_SUITE_P(Each, NewSetupLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
INSTANTIATE_TEST_SUITE_P(Each, SixteenChannelSetupLanguages, ::testing::ValuesIn(clientlang::kLanguages),
                         clientlang::ParamName);
