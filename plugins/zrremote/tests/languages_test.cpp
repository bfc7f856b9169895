// Every page of the plug-in and the dialogs its pages open, in each language it ships
// (English only: it has no language choice): a screenshot of each
// (screenshots\languages\zrremote-G-N-LANGUAGE.png, G the tree's group, N the page in it, and
// zrremote-DIALOG-LANGUAGE.png) and the text checks (every text fits its control).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "dialog_driver.h"
#include "text_check.h"
#include "winrig.h"
#include "zrremote/page_services.h"

using namespace zrtest;

namespace {

const rig::ShotLanguage kLanguages[] = {{L"en", false, 0}};

// Alarm input page: the handling box and the buttons of its two dialogs.
constexpr int kHandleBox = 1278, kHandleButton = 1279, kPtzButton = 1280;
// User page: list and buttons.
constexpr int kUserList = 1236, kUserAdd = 1237, kUserEdit = 1239, kUserRights = 1240;

// A language and one group of the page tree.
class ZrLanguages : public ::testing::TestWithParam<std::tuple<rig::ShotLanguage, int>> {
protected:
    void Check(HWND window, const std::wstring& shot) {
        for (const std::wstring& problem : rig::ShotAndCheck(window, shot, std::get<0>(GetParam()), rig::TextCheck{}))
            ADD_FAILURE() << problem;
    }
    // The dialog a button of the page opens, by its caption: checked, then closed.
    void PopUp(Frame& f, int button, const wchar_t* caption, const std::wstring& shot) {
        f.PostClick(button);
        HWND dlg = WaitDialog(caption);
        ASSERT_TRUE(dlg) << "no dialog \"" << caption << "\"";
        RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Check(dlg, shot);
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); })) << shot;
    }
};

void SelectFirstRow(HWND list) {
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

}  // namespace

TEST_P(ZrLanguages, EveryPageOfAGroupAndItsDialogs) {
    const int group = std::get<1>(GetParam());
    int first = 0;  // the group's first page in tree order
    for (int g = 0; g < group; ++g) first += zrremote::kGroups[g].leafCount;
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        for (int i = 0; i < zrremote::kGroups[group].leafCount; ++i) {
            const zrremote::PageEntry& page = zrremote::kPages[zrremote::kTreeLeaves[first + i]];
            ASSERT_TRUE(f.ClickItem(page.item)) << "no tree item " << page.item;
            ASSERT_TRUE(WaitPostedHandled());
            wchar_t shot[32];
            swprintf(shot, 32, L"zrremote-%d-%d", group, i);
            RedrawWindow(f.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Check(f.hwnd, shot);
            if (GetDlgItem(f.VisiblePage(), kPtzButton)) {
                f.Tick(kHandleBox, true);
                PopUp(f, kHandleButton, L"Alarm input handle", L"zrremote-alarm-handle");
                PopUp(f, kPtzButton, L"Trigger PTZ", L"zrremote-alarm-ptz");
            } else if (HWND list = GetDlgItem(f.VisiblePage(), kUserList)) {
                PopUp(f, kUserAdd, L"Add user", L"zrremote-user-add");
                SelectFirstRow(list);
                PopUp(f, kUserEdit, L"Edit user", L"zrremote-user-edit");
                PopUp(f, kUserRights, L"Set authority", L"zrremote-user-rights");
            }
        }
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    for (const Box& box : s.boxes.Boxes()) ADD_FAILURE() << "box: " << box.text;
}

INSTANTIATE_TEST_SUITE_P(Each, ZrLanguages,
                         ::testing::Combine(::testing::ValuesIn(kLanguages), ::testing::Range(0, zrremote::kGroupCount)),
                         [](const ::testing::TestParamInfo<std::tuple<rig::ShotLanguage, int>>& info) {
                             return rig::LanguageName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });
