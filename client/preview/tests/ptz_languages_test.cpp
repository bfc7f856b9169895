// The PTZ, picture, preset and cruise panels of the live preview, the dialogs the preset
// and cruise panels open the menus of a playing wall window and of a preset, once per shipped language: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
#include <gtest/gtest.h>

#include "client_languages.h"
#include "live_video.h"
#include "menu_look.h"
#include "modal_look.h"
#include "ptz_panel_fixture.h"

using namespace ptztest;

namespace {

class PtzLanguages : public PtzPanelTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        languageFile_ = clientlang::FileName(GetParam());
        theApp.m_nLanguage = GetParam().code;
        PtzPanelTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(video_.Create(IDD_PRE_SET_VIDEO, &host_));
        video_.MoveWindow(0, 450, 244, 200);
        check_ = clientlang::KeptTexts({L"Gate", L"North", L"P3", L"P7"});  // preset and line names of the device
    }
    void TearDown() override {
        video_.DestroyWindow();
        PtzPanelTest::TearDown();
        languageFile_ = L"English.xml";
        theApp.m_nLanguage = 0;
    }
    // A panel alone on top of the wall, shot and checked.
    void LookPanel(CWnd& panel, const std::wstring& shot) {
        for (CWnd* w : std::initializer_list<CWnd*>{&ptz_, &preset_, &cruise_, &video_})
            w->ShowWindow(w == &panel ? SW_SHOW : SW_HIDE);
        clientlang::Look(panel.m_hWnd, shot, GetParam(), check_);
    }
    CDlgPreSetVideo video_;
    rig::TextCheck check_;
};

}  // namespace

TEST_P(PtzLanguages, PanelsAndTheirDialogsOfANewerChannel) {
    Open(0, dev_[2], 1);
    preset_.SendMessage(WM_PANEL_REFRESH);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_GT(preset_.m_list.GetItemCount(), 0);
    LookPanel(ptz_, L"ptz-panel");
    LookPanel(video_, L"ptz-picture-panel");
    LookPanel(preset_, L"ptz-presets");
    LookPanel(cruise_, L"ptz-cruise-lines");

    SelectRow(preset_.m_list, 0);  // the preset a double click names
    CDlgPreSetPresetCfg name(preset_.m_list.GetItemText(0, 2), &preset_);
    clientlang::LookModal(name, L"ptz-preset-name", GetParam(), check_);

    vistrel::devcfg::CruiseTable table;
    ASSERT_TRUE(table.AddLine("North"));
    ASSERT_TRUE(table.AddPoint(0, {2, 1, 5}));
    ASSERT_TRUE(table.AddPoint(0, {6, 1, 10}));
    CDlgPreSetCruisePointEx editor(Dev(dev_[2]), Channel(dev_[2], 1), &cruise_, table, 0);
    clientlang::LookModal(editor, L"ptz-cruise-editor", GetParam(), check_);

    vistrel::devcfg::NewPresetNameCfg presets{};
    for (int i : {2, 6}) {
        presets.enabled[i] = 1;
        std::snprintf(presets.names[i], sizeof presets.names[i], "P%d", i + 1);
    }
    CDlgPreSetCruiseTimeEx point(presets, vistrel::devcfg::CruisePoint{2, 1, 5}, &host_);
    clientlang::LookModal(point, L"ptz-cruise-point", GetParam(), check_);
}

TEST_P(PtzLanguages, CruiseDialogsOfAnOlderChannel) {
    Open(0, dev_[1], 1);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    LookPanel(cruise_, L"ptz-cruise-lines-older");

    CDlgPreSetCruisePoint points(Dev(dev_[1]), Channel(dev_[1], 1), &host_);
    clientlang::LookModal(points, L"ptz-cruise-points-older", GetParam(), check_);

    int time = 0;
    CDlgPreSetCruiseTime dwell(&time, &host_);
    clientlang::LookModal(dwell, L"ptz-cruise-dwell-older", GetParam(), check_);
}

TEST_P(PtzLanguages, MenuOfAPlayingWallWindow) {
    Open(0, dev_[2], 1);
    CMyMenu menu(200, 20);  // as the window's right click makes it
    menu.CreatePopupMenu();
    CArray<MenuItemData*, MenuItemData*> data;
    W(0).BuildMenu(menu, data);
    clientlang::LookMenu(menu, W(0), L"wall-window-menu", GetParam(), check_);
    menu.DestroyMenu();
    for (INT_PTR i = 0; i < data.GetSize(); ++i) delete data[i];
}

// The preset list's right-click menu, on a preset of a playing newer channel.
TEST_P(PtzLanguages, MenuOfAPreset) {
    Open(0, dev_[2], 1);
    preset_.SendMessage(WM_PANEL_REFRESH);
    SelectRow(preset_.m_list, 0);
    NMHDR click{preset_.m_list.m_hWnd, UINT_PTR(CDlgPreSetPreset::IDC_LIST), UINT(NM_RCLICK)};
    clientlang::LookMenuOf([&] { preset_.SendMessage(WM_NOTIFY, click.idFrom, LPARAM(&click)); }, L"ptz-preset-menu",
                           GetParam(), check_);
}

INSTANTIATE_TEST_SUITE_P(Each, PtzLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
