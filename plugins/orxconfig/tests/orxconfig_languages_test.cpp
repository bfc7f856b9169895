// Every page of orxConfig once per language it ships (its built-in Chinese texts and the
// English file): a screenshot of the window on each page
// (screenshots\languages\orxconfig-G-N-LANGUAGE.png, G the tree's group, N the page in it), of
// the network page's other two groups, of the dialogs the pages open and of a notice, and the
// text checks (every text fits its control; the Chinese screen has no English fallback and
// draws Chinese glyphs).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "orx_driver.h"
#include "orx_pages.h"
#include "resource.h"
#include "text_check.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// The plug-in's language numbers: 0 its built-in texts, 4 the English file.
const rig::ShotLanguage kLanguages[] = {{L"zh", true, 0}, {L"en", false, 4}};

// A language and one group of the page tree (0 to 3).
class OrxLanguages : public ::testing::TestWithParam<std::tuple<rig::ShotLanguage, int>> {
protected:
    void Check(HWND window, const std::wstring& shot) {
        for (const std::wstring& problem : rig::ShotAndCheck(window, shot, std::get<0>(GetParam()), check_))
            ADD_FAILURE() << problem;
    }
    // Answers the boxes a step brought up, each checked first.
    void AnswerBoxes(PlugIn& p) {
        while (HWND box = p.Box(50)) {
            for (const std::wstring& problem : rig::CheckTexts(box, Checked())) ADD_FAILURE() << "box: " << problem;
            AnswerBox(box);
            ASSERT_TRUE(p.Idle());
        }
    }
    // A dialog a button of window opens (found by a control of its own): checked, then closed
    // by its cancel after more(dialog).
    void PopUp(PlugIn& p, HWND window, int button, int control, const std::wstring& shot,
               const std::function<void(HWND)>& more = nullptr) {
        PostClick(window, button);
        HWND dlg = p.Dialog(control, 3000);
        ASSERT_TRUE(dlg) << "no dialog for " << shot;
        Check(dlg, shot);
        if (more) more(dlg);
        PostClick(dlg, IDCANCEL);
        EXPECT_TRUE(rig::PumpUntil([&] { return !IsWindow(dlg); }, 3000)) << shot;
        ASSERT_TRUE(p.Idle());
    }
    rig::TextCheck Checked() const {
        rig::TextCheck c = check_;
        c.chinese = std::get<0>(GetParam()).chinese;
        return c;
    }
    rig::TextCheck check_;
};

// The group's item and its pages.
std::vector<HTREEITEM> GroupItems(HWND tree, int group) {
    HTREEITEM top = TreeView_GetRoot(tree);
    for (int g = 0; top && g < group; ++g) top = TreeView_GetNextSibling(tree, top);
    std::vector<HTREEITEM> items;
    if (!top) return items;
    items.push_back(top);
    for (HTREEITEM c = TreeView_GetChild(tree, top); c; c = TreeView_GetNextSibling(tree, c)) items.push_back(c);
    return items;
}

}  // namespace

TEST_P(OrxLanguages, EveryPageOfAGroup) {
    const rig::ShotLanguage language = std::get<0>(GetParam());
    const int group = std::get<1>(GetParam());
    // The newest firmware shows every control of the network page (dial-up, three receivers).
    Device dev(R"("firmware":196640,"alarm_in":2,"alarm_out":1)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", language.code);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    // The device's name in the caption; names of network services kept in every language.
    check_.kept = {L"Yard", L"DNS1", L"DNS2", L"UPNP", L"DDNS", L"APN"};
    const std::vector<HTREEITEM> items = GroupItems(tree, group);
    ASSERT_FALSE(items.empty());
    for (size_t i = 0; i < items.size(); ++i) {
        SelectItem(tree, items[i]);
        ASSERT_TRUE(p.Idle());
        AnswerBoxes(p);
        const std::wstring shot = L"orxconfig-" + std::to_wstring(group) + L"-" + std::to_wstring(i);
        Check(main, shot);
        // The dialogs and the groups the page shows on request; the plug-in's message box
        // once, with the first page's notice after its save.
        if (group == 0 && i == 0) {
            HWND page = p.Page(IDC_ORX_SAVE, 0);
            ASSERT_TRUE(page);
            PostClick(page, IDC_ORX_SAVE);
            HWND box = p.Box();
            ASSERT_TRUE(box) << "no notice after the save";
            Check(box, L"orxconfig-notice");
            AnswerBox(box);
            ASSERT_TRUE(p.Idle());
        } else if (HWND page = p.Page(IDC_ORX_NET_MAIL_GROUP, 0)) {
            PostClick(page, IDC_ORX_NET_DDNS_GROUP);
            ASSERT_TRUE(p.Idle());
            Check(main, shot + L"-ddns");
            PostClick(page, IDC_ORX_NET_DIAL_GROUP);
            ASSERT_TRUE(p.Idle());
            Check(main, shot + L"-dialup");
            PostClick(page, IDC_ORX_NET_MAIL_GROUP);
            ASSERT_TRUE(p.Idle());
        } else if (HWND page = p.Page(IDC_ORX_SENSOR, 0)) {
            PopUp(p, page, IDC_ORX_COPY_INPUT, IDC_ORX_ALL_CHANNELS, L"orxconfig-channels");
        } else if (HWND page = p.Page(IDC_ORX_AREA, 0)) {
            if (!IsWindowEnabled(GetDlgItem(page, IDC_ORX_AREA))) SetBox(page, IDC_ORX_DETECT_ALL, false);
            PopUp(p, page, IDC_ORX_AREA, IDC_ORX_GRID, L"orxconfig-area");
        } else if (HWND page = p.Page(IDC_ORX_USER_LIST, 0)) {
            PopUp(p, page, IDC_ORX_USER_ADD, IDC_ORX_UP_NAME_LABEL, L"orxconfig-user", [&](HWND user) {
                PopUp(p, user, IDC_ORX_UP_RIGHTS, IDC_ORX_PRIV_REMOTE_RESTART, L"orxconfig-user-rights");
            });
        }
        AnswerBoxes(p);
    }
    PostClick(main, IDOK);
    EXPECT_TRUE(p.Finished());
}

// Every item of the page tree, each group expanded, shows its whole text inside the tree.
TEST_P(OrxLanguages, PageTreeShowsEveryItemWhole) {
    if (std::get<1>(GetParam()) != 0) GTEST_SKIP() << "once per language";
    Device dev(R"("firmware":196640,"alarm_in":2,"alarm_out":1)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", std::get<0>(GetParam()).code);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    for (HTREEITEM top = TreeView_GetRoot(tree); top; top = TreeView_GetNextSibling(tree, top))
        TreeView_Expand(tree, top, TVE_EXPAND);
    RECT client;
    ::GetClientRect(tree, &client);
    int items = 0;
    for (HTREEITEM top = TreeView_GetRoot(tree); top; top = TreeView_GetNextSibling(tree, top)) {
        std::vector<HTREEITEM> group{top};
        for (HTREEITEM c = TreeView_GetChild(tree, top); c; c = TreeView_GetNextSibling(tree, c)) group.push_back(c);
        for (HTREEITEM item : group) {
            wchar_t text[128] = {};
            TVITEMW tv{};
            tv.mask = TVIF_TEXT;
            tv.hItem = item;
            tv.pszText = text;
            tv.cchTextMax = 128;
            TreeView_GetItem(tree, &tv);
            RECT r{};
            char name[512] = {};
            ::WideCharToMultiByte(CP_UTF8, 0, text, -1, name, sizeof name, nullptr, nullptr);
            ASSERT_TRUE(TreeView_GetItemRect(tree, item, &r, TRUE)) << name;
            EXPECT_LE(r.right, client.right) << name << " cut at the tree's right edge";
            ++items;
        }
    }
    EXPECT_GT(items, 4) << "the groups were not expanded";
    PostClick(main, IDOK);
    EXPECT_TRUE(p.Finished());
}

INSTANTIATE_TEST_SUITE_P(Each, OrxLanguages, ::testing::Combine(::testing::ValuesIn(kLanguages), ::testing::Range(0, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<rig::ShotLanguage, int>>& info) {
                             return rig::LanguageName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });
