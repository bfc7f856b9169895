// The device dialog, the LAN search, the P2P dialogs and the device tree's menus once per
// shipped language: a
// screenshot of each (screenshots\languages\NAME-LANGUAGE.png) and the text checks
// (every text fits its control; a Chinese screen has no English fallback and draws
// Chinese glyphs).
#include <gtest/gtest.h>

#include "client_languages.h"
#include "menu_look.h"
#include "mfc_helpers.h"
#include "device_cfg_fixture.h"
#include "pre_device_cfg.h"
#include "pre_p2p.h"
#include "pre_search.h"
#include "text_check.h"

using namespace devcfgtest;
using mfctest::PostClick;
using mfctest::Script;

namespace {

class DialogLanguages : public DeviceTreeHost, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        DeviceTreeHost::SetUp();
        if (HasFatalFailure()) return;
        clientlang::LoadLanguage(GetParam());
        check_ = clientlang::KeptTexts();
    }
    void TearDown() override {
        clientlang::LoadLanguage(clientlang::kLanguages[0]);
        DeviceTreeHost::TearDown();
    }
    // Screenshot and checks of the dialog with caption string `caption`, then the close.
    void Look(Script& s, int caption, const std::wstring& shot, const std::function<void(HWND)>& close) {
        s.Then([=] { return Dialog(caption) != nullptr; },
               [=] {
                   HWND d = Dialog(caption);
                   ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                   for (const std::wstring& p : rig::ShotAndCheck(d, shot, GetParam(), check_)) ADD_FAILURE() << p;
                   close(d);
               });
    }
    bool RunCommand(UINT command, HTREEITEM item, Script& s) {
        device_.SetCurrentItem(item);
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

// An error the system has no text for (a saved list that could not be written) is named in
// the shown language.
TEST_P(DialogLanguages, AnErrorWithoutSystemTextIsNamedInTheLanguage) {
    const DWORD code = 0x2000ABCD;  // an application's own code: the system has no text for it
    CString named;
    named.Format(GetLangString(lang::kSystemErrorLu), code);
    EXPECT_EQ(std::wstring(SystemErrorText(code).GetString()), std::wstring(named.GetString()));
    EXPECT_NE(named.Find(L"536914893"), -1);
}

TEST_P(DialogLanguages, P2PServersAndGroups) {
    CDlgPreP2PCfg dlg(&host_);
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
           [&] {
               ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr,
                              RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
               for (const std::wstring& p : rig::ShotAndCheck(dlg.m_hWnd, L"p2p", GetParam(), check_))
                   ADD_FAILURE() << p;
               PostClick(dlg.m_hWnd, IDC_P2P_ADD_SERVER);
           });
    Look(s, 52, L"p2p-server", Cancel);
    s.Then([] { return Dialog(52) == nullptr; }, [&] { PostClick(dlg.m_hWnd, IDC_P2P_ADD_GROUP); });
    Look(s, 59, L"p2p-group", Cancel);
    s.Then([] { return Dialog(59) == nullptr; }, [&] { dlg.EndDialog(IDCANCEL); });
    s.Run([&] { dlg.DoModal(); }, 20000);
    EXPECT_TRUE(s.Finished());
}

// The right-click menus of an area, a device and a channel, at the widths the tree makes them.
TEST_P(DialogLanguages, DeviceTreeMenus) {
    ASSERT_TRUE(Server(L"Gate"));
    HTREEITEM device = Server(L"Gate")->TreeItem;
    const struct {
        HTREEITEM item;
        int width;
        const wchar_t* shot;
    } menus[] = {
        {tree_->GetRootItem(), 200, L"device-tree-area-menu"},
        {device, 200, L"device-tree-device-menu"},
        {tree_->GetChildItem(device), 150, L"device-tree-channel-menu"},
    };
    for (const auto& m : menus) {
        ASSERT_TRUE(m.item) << CW2A(m.shot);
        CMyMenu menu(m.width, 20);
        menu.CreatePopupMenu();
        device_.FillContextMenu(menu, m.item);
        clientlang::LookMenu(menu, device_, m.shot, GetParam(), check_);
        menu.DestroyMenu();
    }
}

// The menu check measures a text as the menu draws it: one too long for its item is found.
TEST_P(DialogLanguages, MenuCheckFindsATextWiderThanItsItem) {
    for (const int width : {200, 60}) {
        CMyMenu menu(width, 20);
        menu.CreatePopupMenu();
        MenuItemData data;
        data.m_strText = L"12:00 - 23:59 / 4:3 / 16:9";  // shown as it is in both languages
        menu.AppendMenu(MF_OWNERDRAW, 1, reinterpret_cast<LPCTSTR>(&data));
        const auto problems = clientlang::ShotAndCheckMenu(menu, device_, L"menu-check", GetParam(), check_);
        menu.DestroyMenu();
        if (width == 200) {
            EXPECT_TRUE(problems.empty()) << CW2A(problems[0].c_str());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(L"wider than its item"), std::wstring::npos) << CW2A(problems[0].c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, DialogLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
