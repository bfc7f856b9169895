// ZRRemoteConfig.dll under Wine against the stand-in: the export's contract,
// the frame's page switching, the message boxes and the three device pages,
// read and written through the stand-in's record store.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "ZRRemoteConfig.h"
#include "dialog_driver.h"
#include "winrig.h"

using namespace zrtest;

namespace {

constexpr int kSet = 1017;

// True for an empty list too, so callers compare the texts first. It fits boxes with a lone OK
// button; a question with a Cancel button fails it.
bool AllBoxesAreThePlugins(const std::vector<Box>& boxes) {
    for (const Box& b : boxes) {
        if (b.caption != L"ZRRemoteConfig") return false;
        if (b.buttons != std::vector<std::wstring>{L"&OK"}) return false;
    }
    return true;
}

void CloseWith(Frame& f, int how) {
    // 0 is the close box, 1 is Escape and any other value is Enter, matching the loop from 0 to 2
    // in the test that uses it.
    if (how == 0)
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    else
        f.PostKey(how == 1 ? VK_ESCAPE : VK_RETURN);
}

}  // namespace

TEST(ZrParamConfig, RefusedArgumentsReturnAtOnce) {
    PluginSession s;
    struct Case {
        const char* name;
        int instance, login;
        bool block;
    };
    // Each case spoils one argument and keeps the other two good, so a refusal can be put down to
    // that argument.
    const Case cases[] = {{"instance 0", 0, int(s.loginId), true},
                          {"login id -1", int(s.instance), -1, true},
                          {"no block", int(s.instance), int(s.loginId), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZR_ParamConfig(c.instance, c.login, c.block ? &s.info : nullptr), -1) << c.name;
        // A refused call must leave no dialog behind, and the empty log below shows that it did
        // not get as far as the device.
        EXPECT_EQ(rig::FindTop(L"#32770", L"RemoteConfig", GetCurrentProcessId()), nullptr) << c.name;
    }
    EXPECT_TRUE(LogLines("DVR_").empty());
    EXPECT_TRUE(s.boxes.Boxes().empty());
}

TEST(ZrParamConfig, EndsByCloseBoxEscOrEnterLeavingTheCallersBlock) {
    PluginSession s;
    for (int how = 0; how < 3; ++how) {
        // Copied anew in each round, so a change is pinned to the way of closing that made it.
        LoginDeviceInfo before = s.info;
        bool ownerDisabled = false, owned = false;
        int r = s.Run([&](Frame& f) {
            // The owner and its disabled state exist only while the dialog runs, so they are noted
            // here and checked after Run has returned.
            owned = GetWindow(f.hwnd, GW_OWNER) == s.caller;
            ownerDisabled = !IsWindowEnabled(s.caller);
            CloseWith(f, how);
        });
        EXPECT_EQ(r, 0) << how;
        EXPECT_TRUE(owned) << how;
        EXPECT_TRUE(ownerDisabled) << how;
        // The caller's window must take input again after every way of closing, or the program
        // would stay locked behind a dialog that is gone.
        EXPECT_TRUE(IsWindowEnabled(s.caller)) << how;
        EXPECT_EQ(std::memcmp(&before, &s.info, sizeof before), 0) << how;
        EXPECT_EQ(rig::FindTop(L"#32770", L"RemoteConfig", GetCurrentProcessId()), nullptr);
    }
    EXPECT_EQ(s.info.channelCount, 4);
    EXPECT_EQ(s.info.startChannel, 1);
    EXPECT_TRUE(s.boxes.Boxes().empty());
}

TEST(ZrParamConfig, ACallWhileTheDialogRunsLeavesItTheConnection) {
    PluginSession s;
    // -2 means that the inner call has not returned; 0 and -1 are both results the export gives,
    // so neither could serve as the mark.
    std::atomic<int> inner{-2};
    int r = s.Run([&](Frame& f) {
        // The call has to come from the dialog's own thread while the frame is open, so it nests
        // inside the outer call.
        ASSERT_TRUE(PostToDialogThread([&] { inner = ZR_ParamConfig(int(s.instance), int(s.loginId), &s.info); }));
        // A second dialog, if one opens, is closed.
        ASSERT_TRUE(WaitFor([&] {
            // The search goes through all top-level windows of that title and spares the frame. It
            // repeats with each poll because a second dialog may appear late and would keep the
            // inner call from returning.
            for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"#32770", L"RemoteConfig"));)
                if (w != f.hwnd) PostMessageW(w, WM_CLOSE, 0, 0);
            return inner != -2;
        }));
        // Counted after the inner call ended, so a greater number proves that the outer dialog can
        // still read through its login.
        const size_t reads = LogLines(", 101, 0,").size();
        ASSERT_TRUE(f.ClickItem(L"System information"));
        EXPECT_TRUE(WaitFor([&] { return LogLines(", 101, 0,").size() > reads; })) << "read through the login";
        EXPECT_EQ(f.Text(1020), L"V2.10");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()), std::vector<std::wstring>{});
}

TEST(ZrParamConfig, DeviceInformationFirstThenPagesByTreeClicks) {
    PluginSession s;
    int r = s.Run([&](Frame& f) {
        HWND first = f.VisiblePage();
        EXPECT_NE(GetDlgItem(first, 1007), nullptr) << "the device information page shows first";
        // Opening the frame reads for the page on show and no other: one read in all, and that one
        // with command 101.
        EXPECT_EQ(LogLines("DVR_GetDVRConfig(").size(), 1u);
        EXPECT_EQ(LogLines(", 101, 0,").size(), 1u);
        EXPECT_EQ(f.Text(1007), L"IPC");
        EXPECT_EQ(f.ComboText(1009), L"K4_IPC");
        EXPECT_EQ(SendDlgItemMessageW(first, 1009, CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(f.Text(1010), L"1");
        EXPECT_EQ(f.Text(1011), L"4");
        EXPECT_EQ(f.Text(1012), L"2");
        EXPECT_EQ(f.Text(1013), L"1");
        EXPECT_EQ(f.ComboText(1014), L"Yes");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(first, 1009)));
        EXPECT_TRUE(f.SaveShot(L"zrremote_device_info.png"));

        // The current page's item and empty tree space read nothing.
        Control(R"({"op":"clear_log"})");
        // Both clicks need the cursor on the tree. A failure is recorded without leaving the
        // lambda, so the later steps still run and the dialog is closed.
        if (!f.ClickItem(L"Device information") || !f.ClickEmpty()) {
            ADD_FAILURE() << "the cursor cannot be placed";
        }
        EXPECT_EQ(f.VisiblePage(), first);
        EXPECT_TRUE(LogLines("DVR_").empty());

        // A group item shows its first page.
        ASSERT_TRUE(f.ClickItem(L"Channel parameter"));
        HWND display = f.VisiblePage();
        EXPECT_NE(display, first);
        EXPECT_NE(rig::FindChild(display, L"Button", L"Display settings"), nullptr);
        // The group item already showed this page, so clicking the page's own item must change
        // nothing.
        ASSERT_TRUE(f.ClickItem(L"Display settings"));
        EXPECT_EQ(f.VisiblePage(), display);

        ASSERT_TRUE(f.ClickItem(L"System information"));
        EXPECT_EQ(f.Text(1020), L"V2.10");
        EXPECT_EQ(f.Text(1021), L"2014-03-05");
        // The first page used command 101 as well, but the log was cleared since, so this one line
        // is the read made for this page.
        EXPECT_EQ(LogLines(", 101, 0,").size(), 1u);  // read afresh on showing
        EXPECT_TRUE(f.SaveShot(L"zrremote_system_info.png"));

        ASSERT_TRUE(f.ClickItem(L"Dst parameter"));
        EXPECT_NE(GetDlgItem(f.VisiblePage(), 1032), nullptr);
        EXPECT_EQ(LogLines(", 115, 0,").size(), 1u);
        EXPECT_TRUE(f.SaveShot(L"zrremote_dst.png"));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(s.boxes.Boxes().empty());
}

TEST(ZrParamConfig, ReadFailuresShowTheirMessageAndDisableThePage) {
    PluginSession s;
    // Two failures, because the device and the system page both read with command 101. The third
    // such read, on coming back to the first page, succeeds.
    Control(R"({"op":"cfg_fault","call":"get","command":101,"times":2})");
    Control(R"({"op":"cfg_fault","call":"get","command":115})");
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_FALSE(IsWindowEnabled(f.VisiblePage()));
        ASSERT_TRUE(f.ClickItem(L"System information"));
        ASSERT_TRUE(s.boxes.WaitCount(2));
        EXPECT_FALSE(IsWindowEnabled(f.VisiblePage()));
        EXPECT_EQ(f.Text(1020), L"");
        ASSERT_TRUE(f.ClickItem(L"Dst parameter"));
        ASSERT_TRUE(s.boxes.WaitCount(3));
        EXPECT_FALSE(IsWindowEnabled(f.VisiblePage()));
        // A message box enables its owner again when it ends. The caller's window must stay
        // disabled throughout, as the frame is still open on top of it.
        EXPECT_FALSE(IsWindowEnabled(s.caller)) << "the boxes left the caller's window disabled";
        // The next showing reads again and succeeds.
        ASSERT_TRUE(f.ClickItem(L"Device information"));
        EXPECT_TRUE(IsWindowEnabled(f.VisiblePage()));
        EXPECT_EQ(f.Text(1007), L"IPC");
        f.PostKey(VK_ESCAPE);
    });
    EXPECT_EQ(r, 0);
    auto boxes = s.boxes.Boxes();
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"Get device information failed",
                                                       L"Get system information failed", L"Get DST parameter failed"}));
    EXPECT_TRUE(AllBoxesAreThePlugins(boxes));
}

TEST(ZrParamConfig, DeviceSetWritesNameNumberAndLoopOnly) {
    PluginSession s;
    // Fills the last six of the 132 bytes with a known pattern. The page does not show them, so
    // they must come back from Set unchanged.
    Control(R"({"op":"cfg_write","name":"IPC","command":101,"channel":0,"offset":126,"hex":"a1a2a3a4a5a6"})");
    std::vector<unsigned char> before = Stored(101);
    ASSERT_EQ(before.size(), 132u);
    int r = s.Run([&](Frame& f) {
        Control(R"({"op":"clear_log"})");
        for (const wchar_t* bad : {L"256", L"-1"}) {
            f.SetText(1008, bad);
            f.PostClick(kSet);
            // The first character tells the rounds apart: "256" waits for the first box and "-1"
            // for the second.
            ASSERT_TRUE(s.boxes.WaitCount(bad[0] == '2' ? 1 : 2));
        }
        EXPECT_TRUE(LogLines("DVR_SetDVRConfig").empty());
        f.SetText(1007, L"Yard camera");
        // 255 is the highest number accepted, next to the refused 256.
        f.SetText(1008, L"255");
        f.Select(1014, 0);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        // Text that is no number is not refused: it is written as 0 with the usual success box.
        // This Set comes last, so the stored number ends as 0 and not 255.
        f.SetText(1008, L"abc");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(4));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    auto boxes = s.boxes.Boxes();
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"Illegal Device ID", L"Illegal Device ID",
                                                       L"Set device config succeed", L"Set device config succeed"}));
    EXPECT_TRUE(AllBoxesAreThePlugins(boxes));
    // Four clicks on Set but two writes, since the two refused numbers send nothing.
    EXPECT_EQ(LogLines("DVR_SetDVRConfig(").size(), 2u);
    // Starting from the bytes as read makes the comparison cover the fields that must be kept. The
    // changed ones are the 32-byte name at 4, the number at 36 and the loop setting at 40.
    std::vector<unsigned char> expected = before;
    std::memset(expected.data() + 4, 0, 32);
    std::memcpy(expected.data() + 4, "Yard camera", 11);
    std::memset(expected.data() + 36, 0, 4);  // "abc" is 0
    expected[40] = 0;
    EXPECT_EQ(Stored(101), expected);
}

TEST(ZrParamConfig, DstSetWritesTheRuleOrOnlyTheEnableField) {
    PluginSession s;
    // Enabled rule: March last Sunday 2:00 to October last Sunday 3:00, 60 minutes; odd kept bytes.
    Control(R"({"op":"cfg_write","name":"IPC","command":115,"channel":0,"hex":")"
            "0102030405060708090a0b0c0d0e0f1011121314"  // kept
            "01000000"
            "3c"
            "eeeeee"
            "02000000"
            "04000000"
            "00000000"
            "02000000"
            "dddddddd"
            "09000000"
            "04000000"
            "00000000"
            "03000000"
            "cccccccc"
            "\"}");
    // The fields by offset: enable at 20, minutes at 24, the start's month, week, day and hour at
    // 28, 32, 36 and 40, the end's at 48, 52, 56 and 60. The bytes between are patterns that must
    // survive a Set.
    std::vector<unsigned char> before = Stored(115);
    ASSERT_EQ(before.size(), 68u);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Dst parameter"));
        EXPECT_EQ(SendDlgItemMessageW(f.VisiblePage(), 1021, BM_GETCHECK, 0, 0), BST_CHECKED);
        // Months are stored from 0, so the stored 2 is shown as "3". Hours are stored as shown.
        EXPECT_EQ(f.ComboText(1022), L"3");
        EXPECT_EQ(f.ComboText(1023), L"Last");
        EXPECT_EQ(f.ComboText(1024), L"Sunday");
        EXPECT_EQ(f.ComboText(1025), L"2");
        EXPECT_EQ(f.ComboText(1030), L"3");
        EXPECT_EQ(f.ComboText(1032), L"60 min");
        EXPECT_TRUE(f.SaveShot(L"zrremote_dst.png"));
        Control(R"({"op":"clear_log"})");
        // Week 2 to week 1 of the same month: refused, nothing sent.
        f.Select(1022, 5);
        f.Select(1027, 5);
        f.Select(1023, 1);
        f.Select(1028, 0);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        EXPECT_TRUE(LogLines("DVR_SetDVRConfig").empty());
        // Other months, "120 min", end hour "24".
        f.Select(1027, 6);
        f.Select(1032, 3);
        // The hour list begins at 1, so position 23 is "24" and is stored as 24 at byte 60.
        f.Select(1030, 23);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        std::vector<unsigned char> now = Stored(115);
        std::vector<unsigned char> expected = before;
        expected[24] = 120;
        expected[28] = 5, expected[32] = 1, expected[48] = 6, expected[52] = 0, expected[60] = 24;
        EXPECT_EQ(now, expected);
        // Enable cleared: only the enable field changes.
        HWND page = f.PageWith(1021);
        // BM_SETCHECK does not notify the page, so the click is posted as well. The wait for the
        // month box to be disabled shows that the page has handled it before Set is pressed.
        SendDlgItemMessageW(page, 1021, BM_SETCHECK, BST_UNCHECKED, 0);
        PostMessageW(page, WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), LPARAM(GetDlgItem(page, 1021)));
        EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(GetDlgItem(page, 1022)); }));
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        // Built on the bytes of the Set before, so the rule written there has to stay in place
        // while byte 20 goes to 0.
        expected[20] = 0;
        EXPECT_EQ(Stored(115), expected);
        f.PostKey(VK_ESCAPE);
    });
    EXPECT_EQ(r, 0);
    auto boxes = s.boxes.Boxes();
    EXPECT_EQ(Texts(boxes), (std::vector<std::wstring>{L"DST parameter error", L"Set DST config succeed",
                                                       L"Set DST config succeed"}));
    EXPECT_TRUE(AllBoxesAreThePlugins(boxes));
}
