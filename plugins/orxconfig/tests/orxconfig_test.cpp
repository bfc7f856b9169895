// orxConfig.dll bound at load time, driven through its windows: the entry,
// the main window with its page tree, the language files, and the display and
// system pages against the Dremlib stand-in (bytes read back from its log).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <ctime>

#include "orx_driver.h"
#include "orxconfig.h"
#include "resource.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// With no alarm inputs the alarm group has five pages; a device with inputs gets a sixth.
const char* kNoAlarmIn = R"("alarm_in":0,"alarm_out":1)";

// Picks the reads (set false) or the writes (set true) of one command from the call log, in the
// order they were made. An empty result means that no such call was logged.
std::vector<CfgCall> Calls(bool set, uint32_t command) {
    std::vector<CfgCall> out;
    for (const CfgCall& c : ConfigCalls())
        if (c.set == set && c.command == command) out.push_back(c);
    return out;
}

bool Open(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

// Opens the system page of a running plug-in; the box its read may show is left to the caller.
HWND SystemPage(PlugIn& p, const wchar_t* path = L"系统配置/系统设置") {
    HWND main = p.Main();
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    // Selecting the item makes the page load its data, which may raise a box, so callers that
    // expect a failure do these steps themselves and answer the box before asking for the page.
    SelectItem(tree, TreeItem(tree, path));
    return p.Page(IDC_ORX_TIME_ZONE);
}

}  // namespace

TEST(OrxEntry, OfflineAtEntryGivesMinusOneAndNoWindow) {
    Device dev(kNoAlarmIn);
    // Called directly, without the PlugIn helper: the test gets past this line only if the entry
    // returns at once instead of running its window.
    EXPECT_EQ(orxConfig(dev.instance(), dev.loginId() + 100, L"admin", L"Yard", 0, 1), -1);
    PlugIn p(dev.instance(), dev.loginId() + 100, L"Yard", 0);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.result(), -1);
}

TEST(OrxMainWindow, OwnedByTheCallersWindowWhichStaysDisabledUntilTheEnd) {
    Device dev(kNoAlarmIn);
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0, L"admin", true);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    ASSERT_TRUE(p.caller());
    EXPECT_EQ(GetWindow(main, GW_OWNER), p.caller());
    EXPECT_FALSE(IsWindowEnabled(p.caller())) << "the client takes no clicks while the window is open";
    // The exit button carries IDOK. The caller's window can be checked for being enabled again
    // only once the call has ended.
    PostClick(main, IDOK);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.result(), 0);
    EXPECT_TRUE(p.CallerEnabledAfter());
}

TEST(OrxMainWindow, TreeFirstPageTitleAndKeys) {
    Device dev(kNoAlarmIn);
    PlugIn p(dev.instance(), dev.loginId(), nullptr, 0);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    EXPECT_EQ(rig::Text(main), L"") << "a null title gives an empty caption";
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    EXPECT_EQ(ChildTexts(tree, nullptr),
              (std::vector<std::wstring>{L"系统配置", L"录像配置", L"报警设置", L"用户管理"}));
    EXPECT_EQ(ChildTexts(tree, TreeItem(tree, L"系统配置")),
              (std::vector<std::wstring>{L"显示设置", L"网络配置", L"通道设置", L"系统设置"}));
    EXPECT_EQ(ChildTexts(tree, TreeItem(tree, L"报警设置")),
              (std::vector<std::wstring>{L"移动侦测", L"硬盘错误", L"密码错误", L"视频丢失", L"视频遮挡"}));
    // The selected item is the group, not its first child, although the page on show is that
    // child's.
    EXPECT_EQ(ItemText(tree, TreeView_GetSelection(tree)), L"系统配置");
    HWND display = p.Page(IDC_ORX_MAIN_SWITCH);
    ASSERT_TRUE(display) << "the display page shows first";

    // Enter and Escape anywhere close nothing.
    for (HWND target : {tree, GetDlgItem(display, IDC_ORX_MAIN_SWITCH), main}) {
        // The keys are posted, not sent, so that they pass through the plug-in's message loop.
        // That is where dialog key handling would turn Enter into IDOK, the exit button, and
        // Escape into IDCANCEL.
        for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) PostMessageW(target, WM_KEYDOWN, key, 0);
    }
    EXPECT_TRUE(p.Idle());
    EXPECT_FALSE(p.Finished(100));
    EXPECT_TRUE(IsWindowVisible(main));
    Screenshot(main, L"orxconfig_builtin.png");

    // A group item shows its first child's page, the recording group its page.
    SelectItem(tree, TreeItem(tree, L"录像配置"));
    // The page changes some time after the selection, so visibility is polled for up to 3000 ms
    // instead of being checked once.
    EXPECT_TRUE(rig::PumpUntil([&] { return !IsWindowVisible(display); }, 3000));
    SelectItem(tree, TreeItem(tree, L"系统配置"));
    EXPECT_TRUE(rig::PumpUntil([&] { return IsWindowVisible(display) != FALSE; }, 3000));

    PostClick(main, IDOK);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.result(), 0);
}

TEST(OrxMainWindow, DeviceOfflineClosesAtTheNextTick) {
    Device dev(R"("alarm_in":2,"alarm_out":1)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    EXPECT_EQ(rig::Text(main), L"Yard");
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    // One more than the five pages listed for a device without alarm inputs.
    EXPECT_EQ(ChildTexts(tree, TreeItem(tree, L"报警设置")).size(), 6u) << "with alarm inputs";
    Control(R"({"op":"reachable","name":"Yard","value":false})");
    EXPECT_TRUE(p.Finished(3000));
    // Going offline while the window is open ends with 0, the same as a normal exit; -1 is kept
    // for a device that is offline at entry.
    EXPECT_EQ(p.result(), 0);
}

TEST(OrxMainWindow, APageBoxHoldsTheWindowAndTheCallerUntilItIsAnswered) {
    Device dev(kNoAlarmIn);
    // The system page asks again with a smaller size when the first read is refused with 101. Two
    // refusals are needed to make it give up and show its box.
    Control(R"({"op":"cfg_fault","call":"get","command":5,"result":101,"times":2})");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0, L"admin", true);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    SelectItem(tree, TreeItem(tree, L"系统配置/系统设置"));
    HWND box = p.Box();
    ASSERT_TRUE(box);
    EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main)) << "the window takes no clicks while its box is open";

    // The device goes offline while the box waits: the window stays until the box is answered,
    // and the caller stays disabled as long as the call runs.
    const size_t before = LogLines().size();
    Control(R"({"op":"reachable","name":"Yard","value":false})");
    EXPECT_TRUE(rig::PumpUntil(
        [&] {
            // The log is fetched anew on each poll. A match must begin with the call's name, which
            // rfind with position 0 tests, and must show a result of 0.
            const std::vector<std::string> lines = LogLines();
            for (size_t i = before; i < lines.size(); ++i)
                if (lines[i].rfind("DVR_IsOnline(", 0) == 0 && lines[i].find(") = 0") != std::string::npos)
                    return true;
            return false;
        },
        5000))
        << "the window's online tick saw the device offline";
    EXPECT_TRUE(p.Idle());
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_FALSE(IsWindowEnabled(p.caller())) << "the client takes no clicks while the call runs";
    EXPECT_FALSE(p.Finished(0));

    EXPECT_EQ(AnswerBox(box), L"DVR版本不匹配！");
    // The device is still offline, so no further click is needed: once the box is gone, the window
    // closes by itself.
    EXPECT_TRUE(p.Finished(5000)) << "the next tick closes the window";
    EXPECT_EQ(p.result(), 0);
    EXPECT_TRUE(p.CallerEnabledAfter());
}

TEST(OrxMainWindow, LanguageFourThenBuiltInTexts) {
    Device dev(kNoAlarmIn);
    {
        // The first run sits in its own block so that it has ended completely before the second
        // one starts. The second run then shows that language 0 brings the built-in texts back and
        // that nothing of language 4 is left over.
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 4);
        HWND main = p.Main();
        ASSERT_TRUE(main);
        HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
        EXPECT_EQ(ChildTexts(tree, nullptr), (std::vector<std::wstring>{L"System", L"Recording", L"Alarms", L"Users"}));
        EXPECT_EQ(rig::Text(main, IDOK), L"Exit");
        HWND display = p.Page(IDC_ORX_MAIN_SWITCH);
        ASSERT_TRUE(display);
        EXPECT_EQ(rig::Text(display, IDC_ORX_MAIN_SWITCH_LABEL), L"Main display switch (s)");
        EXPECT_EQ(ComboItems(GetDlgItem(display, IDC_ORX_IGNORE_LOSS)), (std::vector<std::wstring>{L"No", L"Yes"}));
        Screenshot(main, L"orxconfig_display_en.png");
        HWND system = SystemPage(p, L"System/System settings");
        ASSERT_TRUE(system);
        EXPECT_EQ(rig::Text(system, IDC_ORX_SYNC_TIME), L"Set the device clock from this PC");
        Screenshot(main, L"orxconfig_system_en.png");
        PostClick(main, IDOK);
        EXPECT_TRUE(p.Finished());
    }
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    EXPECT_EQ(ItemText(tree, TreeView_GetRoot(tree)), L"系统配置");
    EXPECT_EQ(rig::Text(main, IDOK), L"退出");
}

TEST(OrxDisplayPage, SmallerFormReadAndWrittenWithTheBytesAsRead) {
    // The device takes only 20 bytes for command 3, which makes the page fall back to command
    // 2001. In the stored bytes, byte 0 is the main switch (2 shows as 3 seconds), byte 4 the spot
    // switch (4 shows as 10), byte 8 the loss setting and byte 9 the resolution code. The rest is
    // a recognisable pattern that must survive the save.
    Device dev(
        std::string(kNoAlarmIn) +
        R"(,"orx_sizes":{"3":20},"info":[{"offset":406,"u8":1}],"config_patches":[{"command":3,"channel":0,"offset":0,)"
        R"("hex":"0200000004000000010763646566676869707172"}])");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = p.Page(IDC_ORX_MAIN_SWITCH);
    ASSERT_TRUE(page);
    EXPECT_TRUE(Open(page, IDC_ORX_SAVE));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ORX_RESTORE)));
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_MAIN_SWITCH)), L"3");
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_SPOT_SWITCH)), L"10");
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_IGNORE_LOSS)), L"是");
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_RESOLUTION)), L"800x600@60Hz");
    // CB_SETCURSEL sends no CBN_SELCHANGE to the page, so the new choice reaches the write only
    // because saving reads the list itself.
    SendMessageW(GetDlgItem(page, IDC_ORX_MAIN_SWITCH), CB_SETCURSEL, 14, 0);
    PostClick(page, IDC_ORX_SAVE);
    EXPECT_EQ(AnswerBox(p.Box()), L"设置显示信息成功");
    auto reads = Calls(false, 3);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].result, 101);
    EXPECT_EQ(reads[0].channel, 0);
    // The save uses the command whose read succeeded. The first read goes out with channel 0, but
    // this write carries channel -1.
    auto writes = Calls(true, 2001);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].channel, -1);
    EXPECT_EQ(writes[0].size, 20u);
    // These are the reads of command 2001, so the bytes are what the device returned before the
    // change.
    auto sent = Calls(false, 2001);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(writes[0].bytes.size(), 20u);
    // Byte 0 holds the list index, 14, and not the seconds shown.
    EXPECT_EQ(writes[0].bytes[0], 14);
    EXPECT_EQ(std::vector<uint8_t>(writes[0].bytes.begin() + 4, writes[0].bytes.end()),
              std::vector<uint8_t>(sent[0].bytes.begin() + 4, sent[0].bytes.end()))
        << "bytes 4 to 19 as read";
}

// Checks what is shown against what is written, which can differ. With no spot output a stored
// spot value of 5 shows as off and goes out as 0. Resolution code 5 is not in the list, so the
// page shows 800x600@60Hz but writes 5 back. Main switch index 20 (hex 14) leaves its list blank
// and is also kept.
TEST(OrxDisplayPage, ListsFromTheDevice) {
    struct Case {
        const char* name;
        const char* fields;
        size_t resolutions;
        const wchar_t* resolution;
        const wchar_t* spot;
        bool spotEnabled;
        const wchar_t* mainSwitch;
        std::vector<uint8_t> written;  // bytes 0, 4, 8, 9 of the write
    };
    const Case cases[] = {
        {"HD board, code 3",
         R"("info":[{"offset":407,"u8":27},{"offset":406,"u8":1}],)"
         R"("config_patches":[{"command":3,"channel":0,"offset":9,"hex":"03"}])",
         6,
         L"1920x1080@50Hz(HD OUTPUT)",
         L"关闭",
         true,
         L"5",
         {1, 0, 0, 3}},
        {"board 32 and no spot output",
         R"("info":[{"offset":407,"u8":32}],)"
         R"("config_patches":[{"command":3,"channel":0,"offset":4,"hex":"05"}])",
         6,
         L"1024x768@60Hz",
         L"关闭",
         false,
         L"5",
         {1, 0, 0, 8}},
        {"code outside the list and index 20",
         R"("info":[{"offset":406,"u8":2}],"config_patches":[)"
         R"({"command":3,"channel":0,"offset":0,"hex":"14"},)"
         R"({"command":3,"channel":0,"offset":9,"hex":"05"}])",
         3,
         L"800x600@60Hz",
         L"关闭",
         true,
         L"",
         {20, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        Device dev(std::string(kNoAlarmIn) + "," + c.fields);
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = p.Page(IDC_ORX_MAIN_SWITCH);
        ASSERT_TRUE(page) << c.name;
        HWND resolution = GetDlgItem(page, IDC_ORX_RESOLUTION);
        EXPECT_EQ(ComboItems(resolution).size(), c.resolutions) << c.name;
        EXPECT_EQ(ComboText(resolution), c.resolution) << c.name;
        // The resolution can be seen but not changed here, which is why its stored code has to
        // come back unchanged in byte 9.
        EXPECT_FALSE(IsWindowEnabled(resolution)) << c.name;
        EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_SPOT_SWITCH)), c.spot) << c.name;
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_ORX_SPOT_SWITCH)) != FALSE, c.spotEnabled) << c.name;
        EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_MAIN_SWITCH)), c.mainSwitch) << c.name;
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ORX_OSD_DEVICE))) << c.name;
        // The expected first byte doubles as a flag: 1 means that the test selects index 1 itself,
        // while the case with index 20 leaves the list untouched to prove that the stored value is
        // kept.
        if (c.written[0] == 1) SendMessageW(GetDlgItem(page, IDC_ORX_MAIN_SWITCH), CB_SETCURSEL, 1, 0);
        PostClick(page, IDC_ORX_SAVE);
        EXPECT_EQ(AnswerBox(p.Box()), L"设置显示信息成功") << c.name;
        // The full form is saved with command 3 and 24 bytes, against command 2001 and 20 bytes
        // for the smaller form.
        auto writes = Calls(true, 3);
        ASSERT_EQ(writes.size(), 1u) << c.name;
        ASSERT_EQ(writes[0].bytes.size(), 24u) << c.name;
        const auto& b = writes[0].bytes;
        // A sample of the four fields: main switch, spot switch, loss setting and resolution code.
        EXPECT_EQ((std::vector<uint8_t>{b[0], b[4], b[8], b[9]}), c.written) << c.name;
    }
}

// A result of 101 for both forms is reported as a version mismatch, while 0 is reported as a
// failed read. Either way the page still appears, with its buttons disabled.
TEST(OrxDisplayPage, RefusedOrFailedReadsDisableTheButtons) {
    struct Case {
        const char* name;
        const char* faults;
        const wchar_t* notice;
    };
    const Case cases[] = {
        {"both forms refused",
         R"({"op":"cfg_fault","call":"get","command":3,"result":101}|{"op":"cfg_fault","call":"get","command":2001,"result":101})",
         L"DVR版本不匹配！"},
        {"read failed", R"({"op":"cfg_fault","call":"get","command":3,"result":0})", L"获取显示信息失败"},
    };
    for (const Case& c : cases) {
        Device dev(kNoAlarmIn);
        std::string faults = c.faults;
        // Sends the faults one at a time, split at each bar. Without a further bar, find gives
        // npos: the rest is sent whole and at moves to the end, which stops the loop.
        for (size_t at = 0; at < faults.size();) {
            size_t bar = faults.find('|', at);
            Control(faults.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            at = bar == std::string::npos ? faults.size() : bar + 1;
        }
        // The display page is the first one shown and reads at once, so the faults must already be
        // in place when the plug-in starts.
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND box = p.Box();
        ASSERT_TRUE(box) << c.name;
        EXPECT_EQ(rig::Text(box), L"显示信息") << c.name;
        EXPECT_EQ(AnswerBox(box), c.notice) << c.name;
        HWND page = p.Page(IDC_ORX_MAIN_SWITCH);
        ASSERT_TRUE(page) << c.name;
        EXPECT_FALSE(Open(page, IDC_ORX_SAVE)) << c.name;
        EXPECT_FALSE(Open(page, IDC_ORX_RESTORE)) << c.name;
        EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_MAIN_SWITCH)), L"关闭") << c.name;
    }
}

TEST(OrxSystemPage, SmallerFormAndValuesFromTheDevice) {
    // The device takes only 76 bytes for command 5. Offset 48 holds the time zone index, low byte
    // first (0a00 is 10, GMT-03:30), offset 36 the language and offset 51 the device number (2a is
    // 42). The bytes at 60 are a pattern to be carried through. The value 3 at offset 416 yields
    // the two languages offered.
    Device dev(
        std::string(kNoAlarmIn) +
        R"(,"orx_sizes":{"5":76},"info":[{"offset":416,"u32":3}],"config_patches":[)"
        R"({"command":5,"channel":0,"offset":48,"hex":"0a00"},{"command":5,"channel":0,"offset":36,"hex":"07"},)"
        R"({"command":5,"channel":0,"offset":51,"hex":"2a"},{"command":5,"channel":0,"offset":60,"hex":"a1a2a3"}])");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = SystemPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_TIME_ZONE)), L"GMT-03:30");
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_LANGUAGE)), (std::vector<std::wstring>{L"简体中文", L"英文"}));
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_LANGUAGE)), L"简体中文") << "code 7 is not offered";
    EXPECT_EQ(rig::Text(page, IDC_ORX_DEVICE_NUMBER), L"42");
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_STANDARD)), L"PAL");
    PostClick(page, IDC_ORX_SAVE);
    EXPECT_EQ(AnswerBox(p.Box()), L"设置系统信息成功");
    EXPECT_TRUE(p.Idle());
    // The list shows the first language in place of the stored 7. That substitution must not count
    // as a change, or the notice would appear here.
    EXPECT_FALSE(p.Box(100)) << "language and standard unchanged: no re-login notice";
    auto reads = Calls(false, 5);
    // The first read is refused with 101 and the second, with 76 bytes, succeeds. The write then
    // uses the size that worked.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].result, 101);
    EXPECT_EQ(reads[1].size, 76u);
    auto writes = Calls(true, 5);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].size, 76u);
    EXPECT_EQ(writes[0].channel, 0);
    EXPECT_EQ(writes[0].bytes, reads[1].bytes) << "language 7 and every other byte go back as read";
}

TEST(OrxSystemPage, BothSizesRefused) {
    Device dev(kNoAlarmIn);
    Control(R"({"op":"cfg_fault","call":"get","command":5,"result":101,"times":2})");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND main = p.Main();
    ASSERT_TRUE(main);
    HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
    // The steps are spelled out because the box has to be answered before the page is examined.
    SelectItem(tree, TreeItem(tree, L"系统配置/系统设置"));
    HWND box = p.Box();
    EXPECT_EQ(rig::Text(box), L"系统设置");
    EXPECT_EQ(AnswerBox(box), L"DVR版本不匹配！");
    HWND page = p.Page(IDC_ORX_TIME_ZONE);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Open(page, IDC_ORX_SAVE));
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_TIME_ZONE)), L"");
}

TEST(OrxSystemPage, TimeCommandByFirmwareWithThePcClock) {
    // The two values lie on either side of the limit: 0x207FF is the last firmware that gets
    // command 9, and 0x20800 the first that gets command 8.
    for (uint32_t firmware : {0x207FFu, 0x20800u}) {
        Device dev(std::string(kNoAlarmIn) + ",\"firmware\":" + std::to_string(firmware));
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = SystemPage(p);
        ASSERT_TRUE(page);
        SendMessageW(GetDlgItem(page, IDC_ORX_SYNC_TIME), BM_SETCHECK, BST_CHECKED, 0);
        // The clock is read before the click and again after the write has arrived, so the time
        // sent must lie between the two without any guessed tolerance.
        const uint32_t before = uint32_t(std::time(nullptr));
        PostClick(page, IDC_ORX_SAVE);
        EXPECT_EQ(AnswerBox(p.Box()), L"设置系统信息成功");
        const uint32_t command = firmware >= 0x20800 ? 8 : 9;
        // The clock goes out once the notice is closed.
        std::vector<CfgCall> times;
        // The condition also stores the calls it finds, so times is filled when the wait ends. If
        // the wait runs out it stays empty and the size check below fails.
        rig::PumpUntil([&] { return !(times = Calls(true, command)).empty(); }, 3000);
        const uint32_t after = uint32_t(std::time(nullptr));
        ASSERT_EQ(times.size(), 1u) << std::hex << firmware;
        EXPECT_EQ(times[0].channel, -1);
        ASSERT_EQ(times[0].bytes.size(), 4u);
        // The time is sent low byte first. The top byte is cast before its shift, because a
        // uint8_t is promoted to a signed int and a value of 0x80 or more would reach the sign
        // bit.
        uint32_t seconds =
            times[0].bytes[0] | times[0].bytes[1] << 8 | times[0].bytes[2] << 16 | uint32_t(times[0].bytes[3]) << 24;
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        // 17 - command is the other of the two commands: 9 for 8, and 8 for 9.
        EXPECT_TRUE(Calls(true, 17 - command).empty());
        for (const std::string& l : LogLines())
            EXPECT_FALSE(l.find("warning:") != std::string::npos && l.find("Config") != std::string::npos) << l;
    }
}

TEST(OrxSystemPage, StandardChangeAsksForANewLoginAndCloses) {
    Device dev(std::string(kNoAlarmIn) + ",\"video_standard\":0");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = SystemPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_STANDARD)), L"NTSC");
    // Index 1 is PAL, which differs from the stored 0 for NTSC. It is written to byte 55, checked
    // at the end.
    SendMessageW(GetDlgItem(page, IDC_ORX_STANDARD), CB_SETCURSEL, 1, 0);
    PostClick(page, IDC_ORX_SAVE);
    EXPECT_EQ(AnswerBox(p.Box()), L"设置系统信息成功");
    // A second box follows the success notice. Once it is answered the window closes without a
    // click on the exit button.
    HWND relogin = p.Box();
    ASSERT_TRUE(relogin);
    EXPECT_EQ(rig::Text(relogin), L"orxConfig") << "an empty caption shows the plug-in's name";
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(relogin, IDCANCEL)));
    Screenshot(relogin, L"orxconfig_relogin.png");
    EXPECT_EQ(AnswerBox(relogin), L"系统参数已修改，稍后请重新登录");
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.result(), 0);
    auto writes = Calls(true, 5);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes[55], 1);
}

// For a write, 0 and 101 give the same failure text; the version notice belongs to reads. The
// clock is still sent after the settings have failed, so two boxes appear in that order. The
// standard was changed on the page, but with the write refused there is no login notice and the
// window stays open.
TEST(OrxSystemPage, FailedWritesShowTheFailureAndNoLoginNotice) {
    for (int answer : {0, 101}) {
        Device dev(std::string(kNoAlarmIn) + ",\"video_standard\":0");
        Control(R"({"op":"cfg_fault","call":"set","command":5,"result":)" + std::to_string(answer) + "}");
        Control(R"({"op":"cfg_fault","call":"set","command":8,"result":0})");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = SystemPage(p);
        ASSERT_TRUE(page);
        SendMessageW(GetDlgItem(page, IDC_ORX_STANDARD), CB_SETCURSEL, 1, 0);
        SendMessageW(GetDlgItem(page, IDC_ORX_SYNC_TIME), BM_SETCHECK, BST_CHECKED, 0);
        PostClick(page, IDC_ORX_SAVE);
        EXPECT_EQ(AnswerBox(p.Box()), L"设置系统信息失败") << answer;
        EXPECT_EQ(AnswerBox(p.Box()), L"设备校时失败") << answer;
        EXPECT_TRUE(p.Idle()) << answer;
        EXPECT_FALSE(p.Box(100)) << answer;
        EXPECT_FALSE(p.Finished(100)) << "the window stays open";
    }
}

TEST(OrxSystemPage, DeviceNumberIsCorrectedWhileTyping) {
    Device dev(kNoAlarmIn);
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = SystemPage(p);
    ASSERT_TRUE(page);
    HWND edit = GetDlgItem(page, IDC_ORX_DEVICE_NUMBER);
    // The call returns after the edit control has taken the text and the page has handled the
    // change, so the corrected text can be read straight away.
    SetWindowTextW(edit, L"300");
    EXPECT_EQ(rig::Text(edit), L"255");
    DWORD from = 0, to = 0;
    // All of 255 is selected, from 0 to 3, so the next key typed replaces the corrected number.
    SendMessageW(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 3u) << "all text selected";
    SetWindowTextW(edit, L"12a");
    EXPECT_EQ(rig::Text(edit), L"255") << "a letter puts the last good text back";
    SetWindowTextW(edit, L"");
    // An empty field is allowed while typing and becomes 0 when the focus leaves it. The
    // notification is sent directly, without moving the focus.
    rig::Command(page, IDC_ORX_DEVICE_NUMBER, EN_KILLFOCUS);
    EXPECT_EQ(rig::Text(edit), L"0");
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) PostMessageW(edit, WM_KEYDOWN, key, 0);
    EXPECT_TRUE(p.Idle());
    EXPECT_FALSE(p.Box(100)) << "Enter and Escape neither save nor close";
    EXPECT_FALSE(p.Finished(100));
}
