// The device dialog, the LAN search and the P2P dialogs once per shipped language: a
// screenshot of each (screenshots\languages\NAME-LANGUAGE.png) and the text checks
// (every text fits its control; a Chinese screen has no English fallback and draws
// Chinese glyphs).
#include <gtest/gtest.h>

#include "device_cfg_fixture.h"
#include "pre_device_cfg.h"
#include "pre_p2p.h"
#include "pre_search.h"
#include "text_check.h"

using namespace devcfgtest;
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

class DialogLanguages : public DeviceTreeHost, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        DeviceTreeHost::SetUp();
        if (HasFatalFailure()) return;
        theApp.LoadLanguageFile(GetAppDirectory() + L"Language\\" + GetParam().file);
        check_.chinese = GetParam().chinese;
        // What the language file itself leaves in Latin letters is meant so; the
        // seeded devices' data is shown as it is.
        for (int i = 0; i < 1100; ++i) {
            const std::wstring text = GetLangString(i).str();
            if (rig::LooksEnglish(text)) check_.kept.insert(text);
        }
    }
    void TearDown() override {
        theApp.LoadLanguageFile(GetAppDirectory() + L"Language\\English.xml");
        DeviceTreeHost::TearDown();
    }
    // Screenshot and checks of the dialog with caption string `caption`, then the close.
    void Look(Script& s, int caption, const std::wstring& shot, const std::function<void(HWND)>& close) {
        s.Then([=] { return Dialog(caption) != nullptr; }, [=] {
            HWND d = Dialog(caption);
            ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            EXPECT_TRUE(rig::SaveLanguageShot(d, shot, GetParam().name));
            for (const std::wstring& p : rig::CheckTexts(d, check_)) ADD_FAILURE() << shot << ": " << p;
            close(d);
        });
    }
    bool RunCommand(UINT command, HTREEITEM item, Script& s) {
        device_.m_hCurItem = item;
        s.Run([&] { device_.SendMessage(WM_COMMAND, command); }, 20000);
        return s.Finished();
    }
    rig::TextCheck check_;
};

void Cancel(HWND d) { PostClick(d, IDCANCEL); }
void Close(HWND d) { ::PostMessageW(d, WM_CLOSE, 0, 0); }

}  // namespace

TEST_P(DialogLanguages, DeviceDialogAndLanSearch) {
    Script add;
    Look(add, 133, L"device-add", Cancel);
    EXPECT_TRUE(RunCommand(ID_AREA_ADD_DEVICE, tree_->GetRootItem(), add));
    Script edit;
    Look(edit, 134, L"device-properties", Cancel);
    ASSERT_TRUE(Server(L"Gate"));
    EXPECT_TRUE(RunCommand(ID_DEVICE_PROPERTIES, Server(L"Gate")->TreeItem, edit));
    Script search;
    Look(search, 959, L"lan-search", Close);
    EXPECT_TRUE(RunCommand(ID_AREA_SEARCH, tree_->GetRootItem(), search));
}

TEST_P(DialogLanguages, P2PServersAndGroups) {
    CDlgPreP2PCfg dlg(&host_);
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); }, [&] {
        ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        EXPECT_TRUE(rig::SaveLanguageShot(dlg.m_hWnd, L"p2p", GetParam().name));
        for (const std::wstring& p : rig::CheckTexts(dlg.m_hWnd, check_)) ADD_FAILURE() << "p2p: " << p;
        PostClick(dlg.m_hWnd, IDC_P2P_ADD_SERVER);
    });
    Look(s, 52, L"p2p-server", Cancel);
    s.Then([] { return Dialog(52) == nullptr; }, [&] { PostClick(dlg.m_hWnd, IDC_P2P_ADD_GROUP); });
    Look(s, 59, L"p2p-group", Cancel);
    s.Then([] { return Dialog(59) == nullptr; }, [&] { dlg.EndDialog(IDCANCEL); });
    s.Run([&] { dlg.DoModal(); }, 20000);
    EXPECT_TRUE(s.Finished());
}

INSTANTIATE_TEST_SUITE_P(Each, DialogLanguages, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return info.param.chinese ? std::string("Chinese") : std::string("English");
                         });
