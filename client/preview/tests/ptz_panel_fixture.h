// The PTZ, preset and cruise panels against the Dremlib stand-in: devices of every type
// logged in through the device tree, a wall, and the three panels beside it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_tree_fixture.h"
#include "left_tabs.h"
#include "live_wall_fixture.h"
#include "ptz_panels.h"
#include "testkit.h"
#include "video_wall.h"
#include "winrig.h"

namespace ptztest {

using namespace treetest;

// Rights of the account from byte 288 of its record: live view (15) on every
// channel, and PTZ (14) when ptz is set.
inline std::string RightsHex(bool ptz) {
    // Two hex digits per byte, so 120 bytes cover 288 to 407 of the record, and byte n starts at
    // digit 2 * (n - 288); byte 305 is digit 34. What is not replaced below stays zero.
    std::string hex(2 * 120, '0');
    hex.replace(2 * (305 - 288), 2, "01");
    // Four digits fill two bytes, 392 and 393, setting all sixteen bits.
    hex.replace(2 * (392 - 288), 4, "ffff");
    if (ptz) {
        hex.replace(2 * (304 - 288), 2, "01");
        hex.replace(2 * (376 - 288), 4, "ffff");
    }
    return hex;
}

// The raw string is broken twice to splice in the rights. T0 to T3 carry the type in their name,
// while NR is a second type 2 device whose account lacks the PTZ right, for the refusal tests.
inline std::string World() {
    return R"({"op":"world","world":{"frame_rate":25,"devices":[
 {"name":"T0","type":0,"address":"192.0.2.60","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"T1","type":1,"address":"192.0.2.61","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"T2","type":2,"address":"192.0.2.62","port":7000,"device_mode":1,
  "users":[{"name":"op","password":"pw","rights":")" +
           RightsHex(true) + R"("}],"channels":4,"cruise_lines":[1,0]},
 {"name":"T3","type":3,"address":"192.0.2.63","port":7000,"users":[{"name":"op","password":"pw"}],"channels":4},
 {"name":"NR","type":2,"address":"192.0.2.64","port":7000,
  "users":[{"name":"op","password":"pw","rights":")" +
           RightsHex(false) + R"("}],"channels":2,"cruise_lines":[1,0]}
]}})";
}

class PtzPanelTest : public walltest::WallFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // A function-local static, so the library is initialised once per process and later tests
        // reuse the result.
        static bool init = DVR_Init("", "", "", "") != 0;
        ASSERT_TRUE(init);
        Control(World());
        AddDevices();
        CatchEvents();
        ASSERT_TRUE(CreateWall(L"ptz panels", CRect(490, 0, 1100, 700), CRect(0, 0, 240, 450)));
        ASSERT_TRUE(WaitForLogins());
        Settle();
        ASSERT_TRUE(ptz_.Create(IDD_PRE_SET_PTZ, &host_));
        ASSERT_TRUE(preset_.Create(IDD_PRE_SET_PRESET, &host_));
        ASSERT_TRUE(cruise_.Create(IDD_PRE_SET_CRUISE, &host_));
        ptz_.MoveWindow(0, 450, 244, 200);
        preset_.MoveWindow(245, 0, 244, 330);
        cruise_.MoveWindow(245, 335, 244, 330);
        for (CWnd* w : std::initializer_list<CWnd*>{&ptz_, &preset_, &cruise_}) w->ShowWindow(SW_SHOW);
        Texts();
        // Entries logged during setup are dropped here, since tests compare the whole of Texts()
        // with an exact list.
        texts_.clear();
        g_boxes.clear();
        Control("{\"op\":\"clear_log\"}");
    }
    void TearDown() override {
        // A test may already have destroyed this panel; DestroyWindow on a CWnd without a window
        // just returns FALSE.
        ptz_.DestroyWindow();
        preset_.DestroyWindow();
        cruise_.DestroyWindow();
        CloseWall();
        // A fault that a test armed but did not use up must not reach the next test.
        Control("{\"op\":\"cfg_clear_faults\"}");
        DatabaseFixture::TearDown();
    }
    // Opens the channel in window position and selects that window.
    void Open(int position, int devId, int chNo) {
        // Qualified because this Open hides the base one; a bare call would recurse.
        WallFixture::Open(position, devId, chNo);
        ASSERT_TRUE(rig::PumpUntil([&] {
            Settle();
            return W(position).IsPlaying() != 0;
        }));
        wall_.SelectWindow(position);
        // Drops the calls made by opening, so tests can count from zero. Read anything needed from
        // the log before the next Open.
        Control("{\"op\":\"clear_log\"}");
        Texts();
        texts_.clear();
    }
    // "instance, link, " of a device's calls.
    std::string Head(int devId, LONG link = -1) {
        // A negative link means the login id; type 3 tests pass the channel's player handle
        // instead. Instance 1 and link 3 give "1, 3, ".
        return std::to_string(Dev(devId)->Instance) + ", " + std::to_string(link < 0 ? Dev(devId)->LoginID : link) +
               ", ";
    }
    void Pad(int pad, bool release) { ptz_.SendMessage(WM_PTZ_PAD, WPARAM(pad), release ? PTZ_PAD_RELEASE : 0); }
    void SelectRow(CListCtrl& list, int row) {
        // Index -1 addresses every row, so the old selection goes before the new row is selected.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    std::vector<uint8_t> PresetRecord(const char* device, int channel) {
        // Command 3330 is the 0xD02 that the tests look for in the logged calls.
        std::string hex = Control(std::string("{\"op\":\"cfg_read\",\"name\":\"") + device +
                                  "\",\"command\":3330,\"channel\":" + std::to_string(channel) + "}");
        const size_t at = hex.find("\"hex\":\"") + 7;
        std::vector<uint8_t> b;
        // Two digits make one byte, up to the closing quote: "0a1f" gives 10 and 31.
        for (size_t i = at; i + 1 < hex.size() && hex[i] != '"'; i += 2)
            b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return b;
    }
    void Shot(CWnd& w, const wchar_t* name) {
        // Paints the window and its children at once, so the capture shows the current state.
        w.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        rig::Pump();
        rig::SavePng(rig::Capture(w.m_hWnd, true), rig::ProgramDir() + name);
    }

    CDlgPreSetPtz ptz_;
    CDlgPreSetPreset preset_;
    CDlgPreSetCruiseLine cruise_;
};

}  // namespace ptztest
