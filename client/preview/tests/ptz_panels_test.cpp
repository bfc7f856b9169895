// The PTZ, preset and cruise panels and their dialogs against the Dremlib stand-in:
// devices of every type logged in through the device tree, channels opened on the
// wall, and what each panel sends, shows and logs. Screenshots go beside the program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_messages.h"
#include "device_tree_fixture.h"
#include "event_log.h"
#include "left_tabs.h"
#include "live_wall_fixture.h"
#include "mfc_helpers.h"
#include "pre_device.h"
#include "ptz_panel_fixture.h"
#include "ptz_panels.h"
#include "testkit.h"
#include "video_wall.h"
#include "vistrel/bytes.h"
#include "winrig.h"

CVistrelApp theApp;

using namespace treetest;
using namespace ptztest;
using mfctest::PostClick;
using mfctest::Script;
using vistrel::devcfg::CruiseTable;

namespace {

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); }

}  // namespace

TEST_F(PtzPanelTest, PadPressAndReleaseSendEachTypesCommands) {
    // An idle window sends nothing.
    wall_.SelectWindow(5);
    Pad(0, false);
    Pad(0, true);
    rig::Pump();
    EXPECT_TRUE(LogLines("DVR_PTZControl(").empty());
    EXPECT_TRUE(Texts().empty());

    struct Case {
        int type, pad;
        std::string press, release;  // arguments after instance and link
    } cases[] = {
        {0, 0, "2, 21, 0, 0", "2, 21, 1, 0"},  {1, 0, "3, 2, 0, 0", "3, 1, 0, 0"},   {2, 0, "2, 3, 0, 0", "2, 0, 0, 0"},
        {2, 15, "2, 29, 0, 0", "2, 30, 0, 0"}, {3, 8, "2, 12, 0, 0", "2, 12, 1, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Open(c.type, dev_[c.type], 2);
        const std::string head = Head(dev_[c.type], c.type == 3 ? Channel(dev_[c.type], 2)->LiveHandle : -1);
        Pad(c.pad, false);
        Pad(c.pad, true);
        const auto calls = LogLines("DVR_PTZControl(");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_NE(calls[0].find("DVR_PTZControl(" + head + c.press + ") = 1"), std::string::npos) << calls[0];
        EXPECT_NE(calls[1].find("DVR_PTZControl(" + head + c.release + ") = 1"), std::string::npos) << calls[1];
    }

    // The up button itself, pressed and let go with the mouse, on the type 2 channel.
    wall_.SelectWindow(2);
    Control("{\"op\":\"clear_log\"}");
    ptz_.m_btnPad[0].SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(14, 14));
    ptz_.m_btnPad[0].SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(14, 14));
    rig::Pump();
    const auto calls = LogLines("DVR_PTZControl(");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find(", 3, 0, 0) = 1"), std::string::npos);
    EXPECT_NE(calls[1].find(", 0, 0, 0) = 1"), std::string::npos);
    const std::string state = Control("{\"op\":\"ptz_state\",\"name\":\"T2\",\"channel\":2}");
    EXPECT_NE(state.find("\"position\":[0,2,0,0,0]"), std::string::npos) << state;
    Shot(wall_, L"ptz_wall.png");
    Shot(ptz_, L"ptz_panel.png");

    // Right 14 refused: two entries 1001, nothing sent. A refused type 2 start: entry 756.
    Open(6, nr_, 1);
    Pad(4, false);
    Pad(4, true);
    EXPECT_TRUE(LogLines("DVR_PTZControl(").empty());
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{Line(1001), Line(1001)}));
    texts_.clear();
    wall_.SelectWindow(2);
    Control("{\"op\":\"cfg_fault\",\"call\":\"ptz\",\"name\":\"T2\"}");
    Pad(4, false);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{Line(756)}));
}

TEST_F(PtzPanelTest, PresetsOfANewerChannelToggleGoAndFollowTheSelectedWindow) {
    Open(0, dev_[2], 1);
    preset_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(preset_.m_list.GetItemCount(), 128);
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(0, 0)), L"001");
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(127, 0)), L"128");
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(0, 1)), Line(79));
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(0, 2)), L"Gate");
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(6, 1)), Line(80));
    EXPECT_EQ(Texts().back(), Line(707));
    Shot(preset_, L"ptz_presets.png");

    // Toggling preset 7 flips enable byte 6; a refused write restores it (700).
    SelectRow(preset_.m_list, 6);
    preset_.SendMessage(WM_COMMAND, ID_PRESET_TOGGLE);
    EXPECT_EQ(PresetRecord("T2", 1)[4612 + 6], 1);
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(6, 1)), Line(79));
    EXPECT_EQ(Texts().back(), std::wstring(CDlgPreSetPreset::PresetPrefix(7)) + Line(699));
    Control("{\"op\":\"cfg_fault\",\"call\":\"set\",\"name\":\"T2\"}");
    preset_.SendMessage(WM_COMMAND, ID_PRESET_TOGGLE);
    EXPECT_EQ(PresetRecord("T2", 1)[4612 + 6], 1);
    EXPECT_EQ(preset_.Names().enabled[6], 1);
    EXPECT_EQ(Texts().back(), std::wstring(CDlgPreSetPreset::PresetPrefix(7)) + Line(700));

    // Command 30071 on row 4: preset 4 with 15 to type 2.
    Control("{\"op\":\"clear_log\"}");
    SelectRow(preset_.m_list, 4);
    preset_.SendMessage(WM_COMMAND, ID_PRESET_SET);
    auto calls = LogLines("DVR_PTZControl(");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(Head(dev_[2]) + "1, 15, 0, 4) = 1"), std::string::npos) << calls[0];
    EXPECT_EQ(Texts().back(), std::wstring(CDlgPreSetPreset::PresetPrefix(5)) + Line(699));

    // The camera moves on, and "Go to Preset" (30072) brings it back to what was set.
    auto position = [&] {
        const std::string state = Control("{\"op\":\"ptz_state\",\"name\":\"T2\",\"channel\":1}");
        const size_t at = state.find("\"position\":");
        return at == std::string::npos ? state : state.substr(at, state.find(']', at) - at);
    };
    const std::string set = position();
    Pad(2, false);  // right
    Pad(2, true);
    ASSERT_NE(position(), set);
    preset_.SendMessage(WM_COMMAND, ID_PRESET_CALL);
    EXPECT_EQ(position(), set);
    EXPECT_EQ(Texts().back(), std::wstring(CDlgPreSetPreset::PresetPrefix(5)) + Line(701));

    // Another window selected by a right click: the toggle reads its channel's record before writing it.
    Open(1, dev_[2], 3);
    wall_.SelectWindow(0);
    // The click also opens the window's menu: a timer inside the menu's loop closes it.
    const UINT_PTR closer = ::SetTimer(nullptr, 0, 50, CloseMenu);
    W(1).SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    ::KillTimer(nullptr, closer);
    rig::Pump();
    ASSERT_EQ(wall_.SelectedPosition(), 1);
    Control("{\"op\":\"clear_log\"}");
    SelectRow(preset_.m_list, 6);
    preset_.SendMessage(WM_COMMAND, ID_PRESET_TOGGLE);
    const auto configCalls = LogLines("DVRConfig(");
    ASSERT_GE(configCalls.size(), 3u);
    EXPECT_NE(configCalls[1].find("DVR_GetDVRConfig(" + Head(dev_[2]) + "0xD02, 3,"), std::string::npos)
        << configCalls[1];
    EXPECT_NE(configCalls[2].find("DVR_SetDVRConfig(" + Head(dev_[2]) + "0xD02, 3,"), std::string::npos)
        << configCalls[2];
    EXPECT_EQ(PresetRecord("T2", 3)[4612 + 6], 1);
    EXPECT_EQ(PresetRecord("T2", 3)[4612 + 0], 1);  // the rest of channel 3's record kept
    EXPECT_EQ(PresetRecord("T2", 1)[4612 + 6], 1);  // channel 1 untouched

    // A clear of that channel keeps the names and clears the enable bytes.
    preset_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetPreset::IDC_CLEAR, BN_CLICKED));
    EXPECT_EQ(PresetRecord("T2", 3)[4612 + 0], 0);
    EXPECT_EQ(PresetRecord("T2", 3)[4], 'G');
    EXPECT_EQ(Texts().back(), Line(705));
}

// The naming dialog saves a preset's name through the panel's calls: the device's record and
// the panel's row and copy take it; a refused write changes none of them.
TEST_F(PtzPanelTest, APresetNameSavedInItsDialogReachesTheRecordAndThePanelsRow) {
    Open(0, dev_[2], 1);
    preset_.SendMessage(WM_PANEL_REFRESH);
    SelectRow(preset_.m_list, 2);
    auto name = [&](const wchar_t* typed) {
        CDlgPreSetPresetCfg dialog(preset_.m_list.GetItemText(2, 2), &preset_);
        Script s;
        s.Then([&] { return dialog.GetSafeHwnd() && dialog.IsWindowVisible(); },
               [&] {
                   EXPECT_EQ(dialog.m_combo.GetCurSel(), 2) << "the panel's selected row";
                   dialog.m_edit.SetWindowText(typed);
                   PostClick(dialog.m_hWnd, CDlgPreSetPresetCfg::IDC_SAVE);
               });
        s.Run([&] { dialog.DoModal(); });
        EXPECT_TRUE(s.Finished());
    };
    auto stored = [&] {
        const std::vector<uint8_t> record = PresetRecord("T2", 1);
        return record.size() < 4 + 3 * 36 ? std::string()
                                          : std::string(reinterpret_cast<const char*>(&record[4 + 2 * 36]));
    };
    name(L"Dock");
    EXPECT_EQ(stored(), "Dock");
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(2, 2)), L"Dock");
    EXPECT_STREQ(preset_.Names().names[2], "Dock");
    Control("{\"op\":\"cfg_fault\",\"call\":\"set\",\"name\":\"T2\"}");
    name(L"Shed");
    EXPECT_EQ(stored(), "Dock");
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(2, 2)), L"Dock");
    EXPECT_STREQ(preset_.Names().names[2], "Dock");
}

TEST_F(PtzPanelTest, PresetsOfAnOlderChannelAndTheTypesWithoutPresets) {
    Open(0, dev_[1], 2);
    preset_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(preset_.m_list.GetItemCount(), 255);
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(254, 0)), L"255");
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(2, 1)), Line(81));  // the default cruise uses 1, 2, 3
    EXPECT_EQ(std::wstring(preset_.m_list.GetItemText(3, 1)), L"");

    // Command 30071 on row 4: preset 5 with 10 on channel + 1.
    SelectRow(preset_.m_list, 4);
    preset_.SendMessage(WM_COMMAND, ID_PRESET_SET);
    auto calls = LogLines("DVR_PTZControl(");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(Head(dev_[1]) + "3, 10, 0, 5) = 1"), std::string::npos) << calls[0];
    EXPECT_EQ(Texts().back(), std::wstring(CDlgPreSetPreset::PresetPrefix(5)) + Line(699));
    // The toggle is the newer devices' (700).
    preset_.SendMessage(WM_COMMAND, ID_PRESET_TOGGLE);
    EXPECT_EQ(Texts().back(), std::wstring(CDlgPreSetPreset::PresetPrefix(5)) + Line(700));

    // Type 0: the refresh reports a failure, the clear too, and nothing is called.
    Open(1, dev_[0], 0);
    Control("{\"op\":\"clear_log\"}");
    preset_.SendMessage(WM_PANEL_REFRESH);
    EXPECT_EQ(preset_.m_list.GetItemCount(), 0);
    preset_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetPreset::IDC_CLEAR, BN_CLICKED));
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{Line(708), Line(706)}));
    EXPECT_TRUE(LogLines("DVR_").empty());
}

TEST_F(PtzPanelTest, CruiseLinesAddDeleteAndRefuseABadTable) {
    // Channel 1 of T2 has no lines: the add button is enabled.
    Open(0, dev_[2], 1);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    EXPECT_EQ(cruise_.m_list.GetItemCount(), 0);
    EXPECT_TRUE(cruise_.m_btnAdd.IsWindowEnabled());
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_ADD, BN_CLICKED));
    ASSERT_EQ(cruise_.m_list.GetItemCount(), 1);
    EXPECT_EQ(std::wstring(cruise_.m_list.GetItemText(0, 1)), L"Cruise");
    EXPECT_FALSE(cruise_.m_btnAdd.IsWindowEnabled());
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_ADD, BN_CLICKED));
    ASSERT_EQ(cruise_.m_list.GetItemCount(), 2);
    EXPECT_EQ(cruise_.Table().FirstPoint(1), 96u);
    // The device holds both lines (with the empty names it was sent).
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(cruise_.m_list.GetItemCount(), 2);
    EXPECT_EQ(std::wstring(cruise_.m_list.GetItemText(1, 1)), L"");
    Shot(cruise_, L"ptz_cruise_lines.png");

    SelectRow(cruise_.m_list, 0);
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_DELETE, BN_CLICKED));
    EXPECT_EQ(cruise_.m_list.GetItemCount(), 1);
    EXPECT_TRUE(cruise_.m_btnAdd.IsWindowEnabled());
    EXPECT_TRUE(g_boxes.empty());

    // A refused delete and a closed bracket: message 710, the table stays.
    Control("{\"op\":\"cfg_fault\",\"call\":\"delete_cruise\",\"name\":\"T2\"}");
    SelectRow(cruise_.m_list, 0);
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_DELETE, BN_CLICKED));
    Control("{\"op\":\"cfg_fault\",\"call\":\"enter\",\"name\":\"T2\",\"result\":-1}");
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_ADD, BN_CLICKED));
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, Line(710));
    EXPECT_EQ(cruise_.m_list.GetItemCount(), 1);

    // A table whose count passes 21 headers, or whose offsets do not follow, is a failed read.
    for (const char* patch : {R"("lines":40)", R"("offset":44,"hex":"00040000")"}) {
        SCOPED_TRACE(patch);
        Control(std::string(R"({"op":"cruise_patch","name":"T2","channel":1,)") + patch + "}");
        texts_.clear();
        cruise_.SendMessage(WM_PANEL_REFRESH);
        EXPECT_EQ(cruise_.m_list.GetItemCount(), 0);
        EXPECT_EQ(Texts().back(), Line(708));
        EXPECT_FALSE(cruise_.m_btnAdd.IsWindowEnabled());
        g_boxes.clear();
        Control("{\"op\":\"clear_log\"}");
        cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_ADD, BN_CLICKED));
        ASSERT_EQ(g_boxes.size(), 1u);  // nothing written over a table not understood
        EXPECT_TRUE(LogLines("DVR_SetCruise(").empty());
        Control(R"({"op":"cruise_patch","name":"T2","channel":1,"lines":1,"offset":44,"hex":"30000000"})");
    }
}

// Without right 14 the clear of the presets and the cruise panel's add and delete write
// nothing to the camera: each logs entry 1001, as every other preset and cruise action does.
TEST_F(PtzPanelTest, ClearingPresetsAndAddingOrDeletingLinesNeedThePtzRight) {
    Open(6, nr_, 0);
    preset_.SendMessage(WM_PANEL_REFRESH);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(cruise_.m_list.GetItemCount(), 1);
    SelectRow(cruise_.m_list, 0);
    Control("{\"op\":\"clear_log\"}");
    Texts();
    texts_.clear();
    preset_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetPreset::IDC_CLEAR, BN_CLICKED));
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_ADD, BN_CLICKED));
    SelectRow(cruise_.m_list, 0);
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_DELETE, BN_CLICKED));
    for (const char* call : {"DVR_EnterDVRConfig(", "DVR_SetDVRConfig(", "DVR_SetCruise(", "DVR_DeleteCruise(",
                             "DVR_PTZControl("})
        EXPECT_TRUE(LogLines(call).empty()) << LogLines(call)[0];
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{Line(1001), Line(1001), Line(1001)}));
    EXPECT_EQ(cruise_.m_list.GetItemCount(), 1);
    EXPECT_TRUE(g_boxes.empty());
}

// The selected window's device loses its link: the pad and the panels ask it nothing (the
// library would refuse its login id) until it is back.
TEST_F(PtzPanelTest, ADeviceWhoseLinkIsDownIsAskedNothingUntilItIsBack) {
    Open(0, dev_[2], 1);
    Control("{\"op\":\"reachable\",\"name\":\"T2\",\"value\":false}");
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return Dev(dev_[2])->LoggedIn == 0;
    }));
    ASSERT_TRUE(W(0).IsPlaying()) << "the player goes on through the loss";
    Control("{\"op\":\"clear_log\"}");
    Pad(4, false);
    Pad(4, true);
    preset_.SendMessage(WM_PANEL_REFRESH);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    EXPECT_TRUE(LogLines("DVR_").empty()) << LogLines("DVR_")[0];

    Control("{\"op\":\"reachable\",\"name\":\"T2\",\"value\":true}");
    ASSERT_TRUE(rig::PumpUntil([&] {
        Settle();
        return Dev(dev_[2])->LoggedIn != 0;
    }));
    Control("{\"op\":\"clear_log\"}");
    Pad(4, false);
    Pad(4, true);
    EXPECT_EQ(LogLines("DVR_PTZControl(").size(), 2u);
    preset_.SendMessage(WM_PANEL_REFRESH);
    EXPECT_EQ(preset_.m_list.GetItemCount(), 128);
    EXPECT_TRUE(LogLines("warning:").empty()) << LogLines("warning:")[0];
}

// A poll group shown page by page moves a window onto the first cell and hides the
// others, the selected one among them: a tree drop there replaces no hidden window's
// channel, and the PTZ pad moves no camera that is not shown.
TEST_F(PtzPanelTest, WhilePollingDropsAndThePadLeaveHiddenWindowsAlone) {
    Open(0, dev_[2], 2);
    Open(1, dev_[2], 3);
    wall_.SelectWindow(0);
    frame_.wallGroup = 5;
    wall_.SetSplitCount(1);
    wall_.HideAllWindows();
    wall_.PlaceWindow(1, wall_.GetLayoutRect(0));
    CRect cell = W(1).Cell();
    wall_.ClientToScreen(&cell);
    Control("{\"op\":\"clear_log\"}");

    EXPECT_EQ(device_.DropOnWall(Channel(dev_[0], 0)->TreeItem, cell.CenterPoint()), -1);
    EXPECT_EQ(W(0).Channel(), Channel(dev_[2], 2));
    EXPECT_EQ(W(1).Channel(), Channel(dev_[2], 3));
    EXPECT_TRUE(W(0).IsPlaying() && W(1).IsPlaying());
    Pad(4, false);
    Pad(4, true);
    EXPECT_TRUE(LogLines("DVR_").empty()) << LogLines("DVR_")[0];

    // The window shown, once selected, is driven.
    wall_.SelectWindow(1);
    Pad(4, false);
    Pad(4, true);
    EXPECT_EQ(LogLines("DVR_PTZControl(").size(), 2u);
    frame_.wallGroup = 0;
}

// A press held while its window is hidden by polling, another is selected or the
// panel goes: the release stops the camera the press moved. A device logged out
// since gets nothing.
TEST_F(PtzPanelTest, ReleaseStopsTheCameraThePressMoved) {
    Open(0, dev_[2], 2);
    Open(1, dev_[2], 3);
    const std::string pressed = "DVR_PTZControl(" + Head(dev_[2]) + "2, 4, 0, 0) = 1";
    const std::string stopped = "DVR_PTZControl(" + Head(dev_[2]) + "2, 0, 0, 0) = 1";
    struct Case {
        const char* name;
        std::function<void()> during;
        bool stop;
    } cases[] = {
        {"hidden by polling",
         [&] {
             frame_.wallGroup = 5;
             wall_.HideAllWindows();
             wall_.PlaceWindow(1, wall_.GetLayoutRect(0));
         },
         true},
        {"another window selected", [&] { wall_.SelectWindow(1); }, true},
        {"device logged out", [&] { Dev(dev_[2])->LoggedIn = 0; }, false},
        {"panel destroyed", [&] { ptz_.DestroyWindow(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wall_.SelectWindow(0);
        Control("{\"op\":\"clear_log\"}");
        Pad(4, false);
        c.during();
        if (ptz_.m_hWnd) Pad(4, true);
        Dev(dev_[2])->LoggedIn = 1;
        frame_.wallGroup = 0;
        const auto calls = LogLines("DVR_PTZControl(");
        ASSERT_EQ(calls.size(), c.stop ? 2u : 1u);
        EXPECT_NE(calls[0].find(pressed), std::string::npos) << calls[0];
        if (c.stop) {
            EXPECT_NE(calls[1].find(stopped), std::string::npos) << calls[1];
        }
        // Nothing is held after it: a later release goes to the selected window, as before.
        if (!ptz_.m_hWnd) continue;
        Control("{\"op\":\"clear_log\"}");
        wall_.SelectWindow(1);
        Pad(4, true);
        const auto later = LogLines("DVR_PTZControl(");
        ASSERT_EQ(later.size(), 1u);
        EXPECT_NE(later[0].find(Head(dev_[2]) + "3, 0, 0, 0) = 1"), std::string::npos) << later[0];
    }
}

// A type 3 camera is stopped on the channel's player: a press held while its window
// closes is let go before that player goes, and the camera stops. The button's release
// after it is spent: the channel the window plays by then gets nothing.
TEST_F(PtzPanelTest, APressHeldOnAType3WindowThatClosesStopsItsCamera) {
    Open(0, dev_[3], 2);
    const LONG player = Channel(dev_[3], 2)->LiveHandle;
    Pad(8, false);
    const std::string moving = Control("{\"op\":\"ptz_state\",\"name\":\"T3\",\"channel\":2}");
    ASSERT_EQ(moving.find("\"moving\":-1"), std::string::npos) << moving;
    W(0).CloseChannel();
    Settle();
    ASSERT_EQ(Channel(dev_[3], 2)->LiveHandle, -1);
    const std::string state = Control("{\"op\":\"ptz_state\",\"name\":\"T3\",\"channel\":2}");
    EXPECT_NE(state.find("\"moving\":-1"), std::string::npos) << state;
    const auto calls = LogLines("DVR_PTZControl(");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].find("DVR_PTZControl(" + Head(dev_[3], player) + "2, 12, 1, 0) = 1"), std::string::npos)
        << calls[1];
    Open(0, dev_[3], 3);
    Pad(8, true);
    EXPECT_TRUE(LogLines("DVR_PTZControl(").empty()) << "the release went to the window's new channel";
}

TEST_F(PtzPanelTest, OlderCruisePointsSaveStartAndStop) {
    Open(0, dev_[1], 1);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(cruise_.m_list.GetItemCount(), 1);
    EXPECT_EQ(std::wstring(cruise_.m_list.GetItemText(0, 0)), L"001");

    CDlgPreSetCruisePoint dlg(Dev(dev_[1]), Channel(dev_[1], 1), &host_);
    std::vector<std::wstring> rows;
    Script s;
    s.Then([&] { return dlg.GetSafeHwnd() && dlg.m_list.GetItemCount() == 3; },
           [&] {
               for (int c = 0; c < 3; ++c) rows.push_back(dlg.m_list.GetItemText(1, c).GetString());
               Shot(dlg, L"ptz_cruise_points.png");
               dlg.m_list.SetItemText(1, 2, L"060");
               PostClick(dlg.m_hWnd, CDlgPreSetCruisePoint::IDC_SAVE);
           })
        .Then([&] { return !g_boxes.empty(); },
              [&] {
                  PostClick(dlg.m_hWnd, CDlgPreSetCruisePoint::IDC_START);
                  PostClick(dlg.m_hWnd, CDlgPreSetCruisePoint::IDC_STOP);
                  dlg.PostMessage(WM_CLOSE);
              });
    s.Run([&] { dlg.DoModal(); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"001", L"002", L"010"}));
    EXPECT_EQ(g_boxes[0].text, Line(709));
    const auto calls = LogLines("DVR_PTZControl(");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[0].find(Head(dev_[1]) + "2, 31, 0, "), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("cruise points 3"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("cruise start"), std::string::npos);
    EXPECT_NE(calls[2].find("cruise stop"), std::string::npos);
    auto query = std::make_unique<PtzCruiseQuery>();
    *query = {};
    query->code = 7;
    query->channel = 2;
    ASSERT_TRUE(DVR_PTZGetCruise(Dev(dev_[1])->Instance, Dev(dev_[1])->LoginID, query.get()));
    EXPECT_EQ((query->cruise.entries[1] >> 8) & 0xFF, 60u);
}

TEST_F(PtzPanelTest, EditorKeepsSixteenPointsMovesThemAndSavesPresetIndexes) {
    Open(0, dev_[2], 0);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(cruise_.Table().Lines(), 1u);
    // A table of two lines whose first has line number 5 and presets 3 and 7 (indexes 2, 6).
    CruiseTable table;
    ASSERT_TRUE(table.AddLine("North"));
    ASSERT_TRUE(table.AddLine("South"));
    ASSERT_TRUE(table.AddPoint(0, {2, 1, 5}));
    ASSERT_TRUE(table.AddPoint(0, {6, 1, 10}));
    std::vector<uint8_t> raw(table.Bytes().begin(), table.Bytes().end());
    vistrel::StoreU32(raw.data(), 5);
    ASSERT_TRUE(table.Load(raw.data(), 2));

    CDlgPreSetCruisePointEx editor(Dev(dev_[2]), Channel(dev_[2], 0), &cruise_, table, 0);
    std::vector<std::wstring> shown;
    bool addEnabledAt16 = true, addEnabledAt15 = false;
    Script s;
    s.Then([&] { return editor.GetSafeHwnd() && editor.IsWindowVisible(); },
           [&] {
               for (int r = 0; r < editor.m_list.GetItemCount(); ++r)
                   shown.push_back(editor.m_list.GetItemText(r, 0).GetString());
               // Move the second point to the top and back down.
               SelectRow(editor.m_list, 1);
               editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruisePointEx::IDC_TOP, BN_CLICKED));
               EXPECT_EQ(std::wstring(editor.m_list.GetItemText(0, 0)), L"07");
               EXPECT_EQ(editor.m_list.GetNextItem(-1, LVNI_SELECTED), 0);
               editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruisePointEx::IDC_UP, BN_CLICKED));  // at the top
               editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruisePointEx::IDC_DOWN, BN_CLICKED));
               EXPECT_EQ(std::wstring(editor.m_list.GetItemText(0, 0)), L"03");
               EXPECT_EQ(editor.m_table.FirstPoint(1), 96u + 8u);
               Shot(editor, L"ptz_cruise_editor.png");
               PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_SAVE);
           })
        .Then([&] { return !g_boxes.empty(); },
              [&] {
                  PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_START);
                  // Up to 16 points: the add button goes off at 16 and on again after a delete.
                  while (editor.m_table.Points(0).size() < 16) editor.m_table.AddPoint(0, {0, 1, 5});
                  editor.FillPointList();
                  addEnabledAt16 = editor.GetDlgItem(CDlgPreSetCruisePointEx::IDC_ADD)->IsWindowEnabled() != 0;
                  SelectRow(editor.m_list, 15);
                  editor.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruisePointEx::IDC_DELETE, BN_CLICKED));
                  addEnabledAt15 = editor.GetDlgItem(CDlgPreSetCruisePointEx::IDC_ADD)->IsWindowEnabled() != 0;
                  editor.PostMessage(WM_CLOSE);
              });
    s.Run([&] { editor.DoModal(); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"03", L"07"}));
    EXPECT_FALSE(addEnabledAt16);
    EXPECT_TRUE(addEnabledAt15);
    EXPECT_EQ(g_boxes[0].text, Line(709));
    const auto saved = LogLines("DVR_SetCruise(");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find("North\\\") = 1 (points=2/1/5,6/1/10)"), std::string::npos) << saved[0];
    const auto started = LogLines("DVR_PTZStartCruise(");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find(Head(dev_[2]) + "0, 22, 5) = 1"), std::string::npos) << started[0];
    // The saved line went back to the panel (the channel has one); the unsaved points after it did not.
    EXPECT_EQ(cruise_.Table().Lines(), 1u);
    EXPECT_EQ(cruise_.Table().Points(0).size(), 2u);
    EXPECT_EQ(std::wstring(cruise_.m_list.GetItemText(0, 1)), L"North");
}

// The line editor's start and stop drive the camera whether or not its channel still has a
// wall window (a tour or an alarm pop-up may have taken it).
TEST_F(PtzPanelTest, EditorStartsAndStopsALineAfterItsChannelLeftTheWall) {
    Open(0, dev_[2], 0);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_EQ(cruise_.Table().Lines(), 1u);
    CDlgPreSetCruisePointEx editor(Dev(dev_[2]), Channel(dev_[2], 0), &cruise_, cruise_.Table(), 0);
    LONG wallIndex = 0;
    g_boxes.clear();
    Script s;
    s.Then([&] { return editor.GetSafeHwnd() && editor.IsWindowVisible(); },
           [&] {
               W(0).CloseChannel(true);
               wallIndex = Channel(dev_[2], 0)->WallIndex;
               Control("{\"op\":\"clear_log\"}");
               PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_START);
               PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_STOP);
               editor.PostMessage(WM_CLOSE);
           });
    s.Run([&] { editor.DoModal(); });
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(wallIndex, -1);
    EXPECT_TRUE(g_boxes.empty());
    const auto calls = LogLines("DVR_PTZStartCruise(");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find(Head(dev_[2]) + "0, 22, "), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find(Head(dev_[2]) + "0, 35, "), std::string::npos) << calls[1];
}

// A login that no longer reports the dialog's channel removes it while a cruise dialog is
// open: its next save or start reaches no camera, says it failed and ends the dialog.
TEST_F(PtzPanelTest, CruiseDialogsRefuseAfterALoginRemovedTheirChannel) {
    struct Case {
        const char* name;
        int type, chNo;
        std::function<std::unique_ptr<CDialog>(_SERVER_INFO__*, _CHANNEL_INFO__*)> open;
        std::function<bool(CDialog&)> ready;
        int save, start;
    } cases[] = {
        {"older points", 1, 1,
         [&](_SERVER_INFO__* d, _CHANNEL_INFO__* c) { return std::make_unique<CDlgPreSetCruisePoint>(d, c, &host_); },
         [](CDialog& dlg) { return static_cast<CDlgPreSetCruisePoint&>(dlg).m_list.GetItemCount() == 3; },
         CDlgPreSetCruisePoint::IDC_SAVE, CDlgPreSetCruisePoint::IDC_START},
        {"line editor", 2, 0,
         [&](_SERVER_INFO__* d, _CHANNEL_INFO__* c) {
             return std::make_unique<CDlgPreSetCruisePointEx>(d, c, &cruise_, cruise_.Table(), 0);
         },
         [](CDialog& dlg) { return dlg.IsWindowVisible() != 0; }, CDlgPreSetCruisePointEx::IDC_SAVE,
         CDlgPreSetCruisePointEx::IDC_START},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int devId = dev_[c.type];
        Open(0, devId, c.chNo);
        cruise_.SendMessage(WM_PANEL_REFRESH);
        ASSERT_EQ(cruise_.m_list.GetItemCount(), 1);
        _SERVER_INFO__* device = Dev(devId);
        const LONG channelId = Channel(devId, c.chNo)->ChannelID;
        std::unique_ptr<CDialog> dlg = c.open(device, Channel(devId, c.chNo));
        g_boxes.clear();
        bool removed = false;
        Script s;
        s.Then([&] { return dlg->GetSafeHwnd() && c.ready(*dlg); },
               [&] {
                   // The channel's row stands for a number above the four the device reports.
                   ExecuteSql(L"UPDATE CarmeraInfoMng SET ChNo = '9' WHERE ChannelID = ?", {int(channelId)});
                   device->ChannelRows = 5;
                   SendLoginEvent(device_, 201, device);
                   removed = !FindChannelInfo(channelId) && device->ChannelRows == 4;
                   Control("{\"op\":\"clear_log\"}");
                   PostClick(dlg->m_hWnd, c.save);
                   PostClick(dlg->m_hWnd, c.start);
                   dlg->PostMessage(WM_CLOSE);
               });
        s.Run([&] { dlg->DoModal(); });
        ASSERT_TRUE(s.Finished());
        ASSERT_TRUE(removed);
        for (const char* call : {"DVR_SetCruise(", "DVR_PTZControl(", "DVR_PTZStartCruise("})
            EXPECT_TRUE(LogLines(call).empty()) << LogLines(call)[0];
        EXPECT_EQ(g_boxes.empty() ? std::wstring() : g_boxes[0].text, Line(710));
    }
}

// The panel read another channel while the editor was open: the saved name stays
// out of that channel's list.
TEST_F(PtzPanelTest, ASaveAfterThePanelReadAnotherChannelLeavesItsList) {
    Open(0, dev_[2], 0);
    Open(1, dev_[2], 1);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    CruiseTable table;
    ASSERT_TRUE(table.AddLine("North"));
    CDlgPreSetCruisePointEx editor(Dev(dev_[2]), Channel(dev_[2], 1), &cruise_, table, 0);
    std::wstring other;
    Script s;
    s.Then([&] { return editor.GetSafeHwnd() && editor.IsWindowVisible(); },
           [&] {
               wall_.SelectWindow(0);
               cruise_.SendMessage(WM_PANEL_REFRESH);
               ASSERT_GE(cruise_.m_list.GetItemCount(), 1);
               other = cruise_.m_list.GetItemText(0, 1).GetString();
               editor.m_name.SetWindowText(L"Renamed");
               PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_SAVE);
           })
        .Then([&] { return !g_boxes.empty(); }, [&] { editor.PostMessage(WM_CLOSE); });
    s.Run([&] { editor.DoModal(); });
    ASSERT_TRUE(s.Finished());
    ASSERT_EQ(g_boxes[0].text, Line(709));
    EXPECT_NE(other, L"Renamed");
    EXPECT_EQ(std::wstring(cruise_.m_list.GetItemText(0, 1)), other);
}

// Points added to one line and left unsaved while another line is saved stay the
// editor's: the panel holds what the device holds.
TEST_F(PtzPanelTest, SavingOneLineLeavesAnotherLinesEditsOutOfThePanel) {
    Open(0, dev_[2], 0);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    cruise_.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseLine::IDC_ADD, BN_CLICKED));
    ASSERT_EQ(cruise_.Table().Lines(), 2u);
    CDlgPreSetCruisePointEx editor(Dev(dev_[2]), Channel(dev_[2], 0), &cruise_, cruise_.Table(), 0);
    Script s;
    s.Then([&] { return editor.GetSafeHwnd() && editor.IsWindowVisible(); },
           [&] {
               editor.m_table.AddPoint(0, {4, 1, 5});
               editor.FillPointList();
               editor.m_lines.SetCurSel(1);
               editor.OnLineChanged();
               PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_SAVE);
           })
        .Then([&] { return !g_boxes.empty(); }, [&] { editor.PostMessage(WM_CLOSE); });
    s.Run([&] { editor.DoModal(); });
    ASSERT_TRUE(s.Finished());
    ASSERT_EQ(g_boxes[0].text, Line(709));
    std::vector<uint8_t> raw(vistrel::devcfg::kCruiseTableBytes, 0);
    LONG lines = 0;
    ASSERT_EQ(DVR_GetCruise(Dev(dev_[2])->Instance, Dev(dev_[2])->LoginID, 0, &lines, raw.data()), 1);
    CruiseTable device;
    ASSERT_TRUE(device.Load(raw.data(), lines));
    EXPECT_EQ(cruise_.Table().Points(0).size(), device.Points(0).size());
    EXPECT_EQ(cruise_.Table().Bytes(), device.Bytes());
}

// The panel's table has no room left for the saved line's points: the name, saved on the
// device, still shows in the panel's list.
TEST_F(PtzPanelTest, ASavedNameShowsThoughThePanelHasNoRoomForTheLinesPoints) {
    Open(0, dev_[2], 0);
    cruise_.SendMessage(WM_PANEL_REFRESH);
    ASSERT_GE(cruise_.m_list.GetItemCount(), 1);
    CDlgPreSetCruisePointEx editor(Dev(dev_[2]), Channel(dev_[2], 0), &cruise_, cruise_.Table(), 0);
    // Unsaved lines and points fill the panel's table.
    while (cruise_.TableForTest().AddLine("Full")) {
    }
    while (cruise_.TableForTest().AddPoint(cruise_.Table().Lines() - 1, {1, 1, 1})) {
    }
    Script s;
    s.Then([&] { return editor.GetSafeHwnd() && editor.IsWindowVisible(); },
           [&] {
               editor.m_table.AddPoint(0, {4, 1, 5});
               editor.FillPointList();
               editor.m_name.SetWindowText(L"Renamed");
               PostClick(editor.m_hWnd, CDlgPreSetCruisePointEx::IDC_SAVE);
           })
        .Then([&] { return !g_boxes.empty(); }, [&] { editor.PostMessage(WM_CLOSE); });
    s.Run([&] { editor.DoModal(); });
    ASSERT_TRUE(s.Finished());
    ASSERT_EQ(g_boxes[0].text, Line(709));
    EXPECT_EQ(std::wstring(cruise_.m_list.GetItemText(0, 1)), L"Renamed");
}

TEST_F(PtzPanelTest, PointDialogOffersEnabledPresetsAndNeedsAPresetAndADwellTime) {
    struct Case {
        const char* name;
        std::vector<int> enabled;  // preset indexes
        vistrel::devcfg::CruisePoint point;
        bool okAtOpen;
        std::wstring presetShown;
    } cases[] = {
        {"no preset enabled", {}, {0, 1, 5}, false, L""},
        {"dwell time not offered", {2, 6}, {6, 3, 7}, false, L"007"},
        {"point of an unset preset starts at the first", {2, 6}, {4, 9, 30}, true, L"003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vistrel::devcfg::NewPresetNameCfg presets{};
        for (int i : c.enabled) {
            presets.enabled[i] = 1;
            std::snprintf(presets.names[i], sizeof presets.names[i], "P%d", i + 1);
        }
        CDlgPreSetCruiseTimeEx dlg(presets, c.point, &host_);
        bool okAtOpen = true;
        std::wstring shown, name;
        INT_PTR result = 0;
        Script s;
        s.Then([&] { return dlg.GetSafeHwnd() && dlg.IsWindowVisible(); },
               [&] {
                   okAtOpen = dlg.GetDlgItem(IDOK)->IsWindowEnabled() != 0;
                   shown = rig::Text(dlg.m_preset.m_hWnd);
                   name = rig::Text(dlg.m_hWnd, CDlgPreSetCruiseTimeEx::IDC_NAME);
                   if (c.enabled.empty()) {
                       PostClick(dlg.m_hWnd, IDCANCEL);
                       return;
                   }
                   dlg.m_time.SetCurSel(5);
                   dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgPreSetCruiseTimeEx::IDC_TIME, CBN_SELCHANGE),
                                   LPARAM(dlg.m_time.m_hWnd));
                   PostClick(dlg.m_hWnd, IDOK);
               });
        s.Run([&] { result = dlg.DoModal(); });
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(okAtOpen, c.okAtOpen);
        EXPECT_EQ(shown, c.presetShown);
        if (c.enabled.empty()) {
            EXPECT_EQ(result, IDCANCEL);
            continue;
        }
        EXPECT_EQ(name, L"P" + c.presetShown.substr(2));
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.m_point.preset, std::stoi(c.presetShown) - 1);
        EXPECT_EQ(dlg.m_point.dwell, 60);
        EXPECT_EQ(dlg.m_point.speed, c.point.speed <= 8 ? c.point.speed : 0);  // a speed outside 1-8 becomes 0
    }
}
