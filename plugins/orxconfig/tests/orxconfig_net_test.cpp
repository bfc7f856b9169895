// The network page of orxConfig.dll against the Dremlib stand-in: the record
// layout per firmware generation, the lengths after refusals, the groups and
// lists, dial modes, the provider-5 host, the "log in again" notice, port
// fixes, sub-stream entries and values written back as read.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "orx_driver.h"
#include "orx_pages.h"
#include "resource.h"
#include "vistrel/host_checksum.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// Byte offsets into the command 4 record. Quality and frame rate are arrays of 17 four-byte
// entries that lie back to back: 76 + 17 * 4 = 144 and 144 + 17 * 4 = 212, where the provider code
// begins. The dial mode is a single byte, and the byte before it, 290, is the dial-up switch.
constexpr size_t kQuality = 76, kFrameRate = 144, kDdnsType = 212, kHttpPort = 36, kDialMode = 291;

// The tree path is in the built-in Chinese texts, so the plug-in has to be started with language 0
// for the item to be found.
HWND NetPage(PlugIn& p) { return OpenPage(p, L"系统配置/网络配置", IDC_ORX_NET_QUALITY); }

std::string Patch(size_t offset, const std::string& hex) {
    return R"({"command":4,"channel":0,"offset":)" + std::to_string(offset) + R"(,"hex":")" + hex + "\"}";
}

// A bare JSON member without braces, so that callers can append more members, each starting with a
// comma. JSON has no hexadecimal numbers, hence the decimal form: 0x30020 goes out as 196640.
std::string Firmware(uint32_t firmware) { return R"("firmware":)" + std::to_string(firmware); }

// Replaces the whole text in one step. The edit control reports the change to the page, but the
// focus does not move, so a rule that runs when a box is left needs its own EN_KILLFOCUS, as in
// PortFixes.
void Type(HWND page, int id, const std::wstring& text) { SetWindowTextW(GetDlgItem(page, id), text.c_str()); }

// IsWindowVisible is also false when a parent is hidden, so the page itself must be the one on
// screen for the answer to say anything about the control.
bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }

// The first offset where two records differ, -1 when they are equal.
long FirstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Compares only the length both records have; going on to the longer one's end would read past
    // the shorter.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return long(i);
    // A record that is the start of a longer one differs where it ends: 484 equal bytes against a
    // 564-byte record give 484. Two empty records count as equal, so tests also check that the
    // save succeeded.
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// The bytes of the latest recorded read of a command, empty if there was none, since back() must
// not be called on an empty vector.
std::vector<uint8_t> LastRead(uint32_t command) {
    auto r = ConfigCalls(false, command);
    return r.empty() ? std::vector<uint8_t>{} : r.back().bytes;
}

}  // namespace

TEST(OrxNetPage, LayoutPerGeneration) {
    struct Case {
        uint32_t firmware;
        uint32_t size;
        bool dial, apn, mail3;
    };
    // The first two firmware numbers are neighbours, 0x207FF and 0x20800, and so pin the exact
    // point where the record grows from 484 to 564 bytes and dial-up appears. The APN and the
    // third mail receiver come with separate later sizes.
    const Case cases[] = {{0x207FF, 484, false, false, false},
                          {0x20800, 564, true, false, false},
                          {0x2080B, 592, true, false, false},
                          {0x3000B, 844, true, true, false},
                          {0x30020, 848, true, true, true}};
    for (const Case& c : cases) {
        Device dev(Firmware(c.firmware));
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page) << std::hex << c.firmware;
        auto reads = ConfigCalls(false, 4);
        // Exactly one read means the page picked the right length from the firmware number at
        // once, without trying others after a refusal.
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].size, c.size);
        EXPECT_EQ(Shown(page, IDC_ORX_NET_DIAL_GROUP), c.dial) << std::hex << c.firmware;
        EXPECT_EQ(Shown(page, IDC_ORX_NET_RECEIVER2), c.mail3) << std::hex << c.firmware;
        // The six address boxes have consecutive control ids, so +5 is the last byte of the
        // address 02:00:00:00:02:3C.
        EXPECT_EQ(rig::Text(page, IDC_ORX_NET_MAC1 + 5), L"3C");
        if (c.dial) {
            PostClick(page, IDC_ORX_NET_DIAL_GROUP);
            // The button of the group on show is disabled. The mail button becoming enabled
            // therefore tells that the posted click has been handled and the dial-up group has
            // replaced the mail group.
            rig::PumpUntil([&] { return Enabled(page, IDC_ORX_NET_MAIL_GROUP); }, 2000);
            EXPECT_EQ(Shown(page, IDC_ORX_NET_APN), c.apn) << std::hex << c.firmware;
            EXPECT_FALSE(Shown(page, IDC_ORX_NET_SMTP));
            EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_NET_DIAL_MODE)).size(), c.apn ? 3u : 2u);
        }
        EXPECT_EQ(Save(p, page), L"设置网络参数成功");
        auto writes = ConfigCalls(true, 4);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].size, c.size);
        EXPECT_EQ(writes[0].channel, -1);
        // Nothing touched: the record goes back byte for byte.
        EXPECT_EQ(FirstDiff(writes[0].bytes, reads[0].bytes), -1) << std::hex << c.firmware;
    }
}

TEST(OrxNetPage, RefusedLengthStillReadsTheStandard) {
    Device dev(Firmware(0x30020) + R"(,"video_standard":1,"orx_sizes":{"4":840})");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    auto rates = ComboItems(GetDlgItem(page, IDC_ORX_NET_FRAME_RATE));
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[2], L"12");
    // Command 5 is the system record, which holds the video standard. It must still be read after
    // the refusals on command 4, or the frame rate list could not be filled.
    EXPECT_FALSE(ConfigCalls(false, 5).empty());
    EXPECT_TRUE(Enabled(page, IDC_ORX_SAVE));
    EXPECT_EQ(Save(p, page), L"设置网络参数成功");
    auto writes = ConfigCalls(true, 4);
    ASSERT_EQ(writes.size(), 1u);
    // The save uses the length the device accepted when reading, not the 848 that the firmware
    // number alone would give.
    EXPECT_EQ(writes[0].size, 840u);
}

TEST(OrxNetPage, ReadFailuresDisableSave) {
    // Result 0 is a plain failure and 101 a refusal with its own version notice. Both are tried on
    // the network record and on the system record, because the page needs the two of them.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {R"({"op":"cfg_fault","call":"get","command":4,"result":0})", L"获取网络参数失败"},
        {R"({"op":"cfg_fault","call":"get","command":4,"result":101})", L"DVR版本不匹配！"},
        // The system record: unreadable, or refused at both of its lengths (the stand-in
        // refuses the 76-byte read itself).
        {R"({"op":"cfg_fault","call":"get","command":5,"result":0})", L"获取网络参数失败"},
        {R"({"op":"cfg_fault","call":"get","command":5,"result":101})", L"DVR版本不匹配！"}};
    for (const auto& [fault, notice] : cases) {
        Device dev(Firmware(0x30020));
        // The fault has to be in place before the page is selected, since selecting it starts the
        // reads.
        Control(fault);
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND main = p.Main();
        ASSERT_TRUE(main);
        HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
        // Selected directly rather than through NetPage, because the failure notice comes up
        // during the opening and its text is checked before the page is looked for.
        SelectItem(tree, TreeItem(tree, L"系统配置/网络配置"));
        HWND box = p.Box();
        ASSERT_TRUE(box) << fault;
        EXPECT_EQ(AnswerBox(box), notice);
        HWND page = nullptr;
        rig::PumpUntil(
            [&] {
                // Looks through the main window's direct children for a visible one that owns the
                // quality list; the visibility test keeps out a page that exists but is not on
                // show.
                for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                    if (IsWindowVisible(c) && GetDlgItem(c, IDC_ORX_NET_QUALITY)) page = c;
                return page != nullptr;
            },
            3000);
        ASSERT_TRUE(page);
        EXPECT_FALSE(Enabled(page, IDC_ORX_SAVE)) << fault;
        EXPECT_TRUE(ComboItems(GetDlgItem(page, IDC_ORX_NET_FRAME_RATE)).empty()) << "no model shown: " << fault;
        EXPECT_TRUE(ConfigCalls(true, 4).empty());
    }
}

TEST(OrxNetPage, RefusedSaveReportsFailure) {
    // When saving, 0 and 101 lead to the same notice, unlike the reads, where 101 has a text of
    // its own.
    for (int answer : {0, 101}) {
        Device dev(Firmware(0x30020));
        Control(R"({"op":"cfg_fault","call":"set","command":4,"result":)" + std::to_string(answer) + "}");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page);
        // A changed port is what brings the notice to log in again after a successful save, so its
        // absence below is due to the failure alone.
        Type(page, IDC_ORX_NET_HTTP_PORT, L"8080");
        EXPECT_EQ(Save(p, page), L"设置网络参数失败") << answer;
        EXPECT_EQ(p.Box(100), nullptr) << "no request to log in again after a failure";
        EXPECT_EQ(rig::Text(page, IDC_ORX_NET_HTTP_PORT), L"8080") << "the typed value stays";
    }
}

TEST(OrxNetPage, DdnsProvidersByFirmware) {
    struct Case {
        uint32_t firmware;
        size_t providers;
    };
    // Neighbouring firmware numbers again, fixing where the list grows from two providers to six.
    for (const Case c : {Case{0x30022, 2}, Case{0x30023, 6}}) {
        // Provider code 3 is outside the shorter list: it goes back as read.
        Device dev(Firmware(c.firmware) + R"(,"config_patches":[)" + Patch(kDdnsType, "03000000") + "]");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page);
        EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_NET_DDNS_TYPE)).size(), c.providers);
        // The six-entry list has a name for code 3; the two-entry list has none and shows no
        // selection. Saving must not turn that empty selection into a provider code.
        EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_NET_DDNS_TYPE)), c.providers == 6 ? L"NOIP" : L"");
        EXPECT_EQ(Save(p, page), L"设置网络参数成功");
        EXPECT_EQ(U32(LastWrite(4), kDdnsType), 3u);
    }
}

TEST(OrxNetPage, ProviderFiveMakesTheHost) {
    Device dev(Firmware(0x30023));
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    SetBox(page, IDC_ORX_NET_DDNS_ON, true);
    Choose(page, IDC_ORX_NET_DDNS_TYPE, 5);
    // The expected host is the checksum text of the hardware address, written in capitals with
    // colons, followed by the fixed domain. It is plain ASCII, so copying it character by
    // character into a wide string is enough.
    std::string host = vistrel::HostChecksumText("02:00:00:00:02:3C") + ".ddns.example.net";
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_DDNS_HOST), std::wstring(host.begin(), host.end()));
    EXPECT_FALSE(Enabled(page, IDC_ORX_NET_DDNS_HOST));
    // Leaving provider 5 unlocks the host box but does not bring back an earlier host: the
    // generated one stays as the starting text.
    Choose(page, IDC_ORX_NET_DDNS_TYPE, 1);
    EXPECT_TRUE(Enabled(page, IDC_ORX_NET_DDNS_HOST));
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_DDNS_HOST), std::wstring(host.begin(), host.end()));
}

// Provider 5 needs no login: its user and password stay hidden while it is the one chosen, across
// switches between the groups, whichever provider the record held.
TEST(OrxNetPage, ProviderFiveHidesTheLoginWhileChosen) {
    const int login[] = {IDC_ORX_NET_DDNS_USER, IDC_ORX_NET_DDNS_PASSWORD, IDC_ORX_NET_DDNS_USER_LABEL,
                         IDC_ORX_NET_DDNS_PASSWORD_LABEL};
    for (const char* stored : {"01000000", "05000000"}) {
        Device dev(Firmware(0x30023) + R"(,"config_patches":[)" + Patch(kDdnsType, stored) + "]");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page) << stored;
        // Switches to the group of this button and waits until the button is disabled, the sign
        // that its group is on show. The click is only posted, so checking visibility straight
        // away could still see the old group.
        auto group = [&](int button) {
            PostClick(page, button);
            return rig::PumpUntil([&] { return !Enabled(page, button); }, 2000);
        };
        auto loginShown = [&](bool want, const char* when) {
            for (int id : login)
                EXPECT_EQ(Shown(page, id), want) << "record " << stored << ", " << when << ", control " << id;
        };
        ASSERT_TRUE(group(IDC_ORX_NET_DDNS_GROUP));
        // The second hex digit is the low half of the record's first provider byte: '5' in
        // "05000000" means provider 5 was stored and the login must be hidden from the start.
        loginShown(stored[1] != '5', "as read");
        // The sequence 5, 1, 5 covers hiding, showing again and hiding once more, and for the
        // record that already holds 5 also choosing the same provider again.
        for (int provider : {5, 1, 5}) {
            SCOPED_TRACE(provider);
            Choose(page, IDC_ORX_NET_DDNS_TYPE, provider);
            loginShown(provider != 5, "chosen");
            // Coming back to a group shows its controls again, which could bring the login back
            // too; the trip through the mail group checks that provider 5 still hides it.
            ASSERT_TRUE(group(IDC_ORX_NET_MAIL_GROUP));
            ASSERT_TRUE(group(IDC_ORX_NET_DDNS_GROUP));
            loginShown(provider != 5, "after the mail group and back");
        }
    }
}

TEST(OrxNetPage, DialModesKeepWhatWasTyped) {
    // Two bytes from 290 on: the switch set to 1, then mode 1 at 291.
    Device dev(Firmware(0x30020) + R"(,"config_patches":[)" + Patch(kDialMode - 1, "0101") + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    // Dial-up on with a static address: the address block and mode list are off.
    EXPECT_FALSE(Enabled(page, IDC_ORX_NET_IP));
    EXPECT_FALSE(Enabled(page, IDC_ORX_NET_IPMODE));
    Type(page, IDC_ORX_NET_DIAL_NUMBER, L"13800");
    Type(page, IDC_ORX_NET_DIAL_USER, L"cdma");
    // Each mode keeps its own number. Mode 2 starts with an empty box, and the number typed for
    // mode 1 must be held aside until that mode is chosen again.
    Choose(page, IDC_ORX_NET_DIAL_MODE, 2);
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_DIAL_NUMBER), L"");
    EXPECT_TRUE(Enabled(page, IDC_ORX_NET_APN));
    Type(page, IDC_ORX_NET_DIAL_NUMBER, L"99");
    Choose(page, IDC_ORX_NET_DIAL_MODE, 1);
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_DIAL_NUMBER), L"13800");
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_DIAL_USER), L"cdma");
    EXPECT_FALSE(Enabled(page, IDC_ORX_NET_APN));
    SetBox(page, IDC_ORX_NET_DIAL_ON, false);
    EXPECT_TRUE(Enabled(page, IDC_ORX_NET_IP));
    EXPECT_TRUE(Enabled(page, IDC_ORX_NET_IPMODE));
    EXPECT_EQ(Save(p, page), L"设置网络参数成功");
    auto w = LastWrite(4);
    ASSERT_EQ(w.size(), 848u);
    // Both numbers are saved, whichever mode is chosen: mode 1's at 292 + 32 = 324 and mode 2's at
    // 292 + 64 = 356. Each is read up to its terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[292 + 32])), "13800");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[292 + 64])), "99");
    EXPECT_EQ(w[kDialMode], 1);
    // Dial-up was switched off before the save, so only the switch byte is cleared; the mode
    // beside it stays 1.
    EXPECT_EQ(w[kDialMode - 1], 0);
}

TEST(OrxNetPage, UnknownDialModeGoesBackAsRead) {
    // Dial-up on with mode 7, which has no entry in the list, and other nonzero bytes at 292 + 96
    // = 388. The boxes stay blank for such a mode, and those blanks must not be written over the
    // stored bytes.
    Device dev(Firmware(0x30020) + R"(,"config_patches":[)" + Patch(kDialMode - 1, "0107") + "," +
               Patch(292 + 96, "41424300") + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_NET_DIAL_MODE)), L"");
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_DIAL_USER), L"");
    EXPECT_EQ(Save(p, page), L"设置网络参数成功");
    EXPECT_EQ(FirstDiff(LastWrite(4), LastRead(4)), -1);
}

TEST(OrxNetPage, LogInAgainOnlyForAddressAndPorts) {
    {
        Device dev(Firmware(0x30020));
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page);
        SendMessageW(GetDlgItem(page, IDC_ORX_NET_DNS1), IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 0, 2, 53));
        EXPECT_EQ(Save(p, page), L"设置网络参数成功");
        // Waits until the plug-in has settled, so that a notice still on its way would be found by
        // the next check.
        EXPECT_TRUE(p.Idle());
        EXPECT_EQ(p.Box(100), nullptr);
        // Addresses are stored in reading order: byte 796 holds the first number, 192, of the
        // first DNS server.
        EXPECT_EQ(LastWrite(4)[796], 192);
    }
    {
        Device dev(Firmware(0x30020));
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page);
        Type(page, IDC_ORX_NET_HTTP_PORT, L"8080");
        EXPECT_EQ(Save(p, page), L"设置网络参数成功");
        EXPECT_EQ(AnswerBox(p.Box()), L"网络参数已修改，稍后请重新登录");
        // No OK is posted here: after the notice is answered the plug-in closes by itself.
        EXPECT_TRUE(p.Finished());
        EXPECT_EQ(U32(LastWrite(4), kHttpPort), 8080u);
    }
}

TEST(OrxNetPage, PortFixes) {
    Device dev(Firmware(0x30020));
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    // The lower limit of 1 is applied as soon as the text changes.
    Type(page, IDC_ORX_NET_HTTP_PORT, L"0");
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_HTTP_PORT), L"1");
    Type(page, IDC_ORX_NET_TALK_PORT, L"99");
    // The minimum of 1024 is applied only when the box is left; doing it at each change would turn
    // the first digit of a longer number into 1024. Setting the text moves no focus, so the
    // message is sent by hand.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_ORX_NET_TALK_PORT, EN_KILLFOCUS),
                 LPARAM(GetDlgItem(page, IDC_ORX_NET_TALK_PORT)));
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_TALK_PORT), L"1024");
    // A character that is not a digit rejects the whole new text, and the box returns to the 5000
    // it showed before.
    Type(page, IDC_ORX_NET_MEDIA_PORT, L"5x");
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_MEDIA_PORT), L"5000");
}

TEST(OrxNetPage, TypedCharacterRules) {
    // The device's SMTP server holds a blank, which typing could not bring.
    Device dev(Firmware(0x30020) + R"(,"config_patches":[)" + Patch(756, "61206200") + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(rig::Text(page, IDC_ORX_NET_SMTP), L"a b");
    const struct {
        int id;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {
        {IDC_ORX_NET_SENDER, L"cam@example.net", L"cam@example.net"},
        {IDC_ORX_NET_SENDER, L"cam @example.net", L"cam@example.net"},  // a blank restores the last text
        {IDC_ORX_NET_DDNS_USER, L"op\u00e9", L""},                      // outside the set
        {IDC_ORX_NET_DDNS_USER, L"a[b]{c}\\\"'", L"a[b]{c}\\\"'"},
        {IDC_ORX_NET_MAC1, L"1a2", L"1a"},  // cut to two
        {IDC_ORX_NET_MAC1, L"g1", L"1a"},
        {IDC_ORX_NET_MAC1 + 5, L"", L""},
    };
    // The rows run in order on one page and build on each other: "g1" is refused and falls back to
    // the "1a" left by the row before it.
    for (const auto& c : cases) {
        Type(page, c.id, c.typed);
        EXPECT_EQ(rig::Text(page, c.id), c.shown) << c.typed;
    }
    // The last row left this box empty, which is allowed while typing but would stop the save, as
    // EmptyMacStopsTheSave shows.
    Type(page, IDC_ORX_NET_MAC1 + 5, L"ff");
    EXPECT_EQ(Save(p, page), L"设置网络参数成功");
    const std::vector<uint8_t> w = LastWrite(4);
    ASSERT_GT(w.size(), 760u);
    // Compares four bytes including the terminating zero; the explicit length keeps the string
    // from ending early at it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[756]), 4), std::string("a b\0", 4));
}

TEST(OrxNetPage, SubStreamEntriesOfTheChannels) {
    std::string patches;
    // Four channels use entries 0 to 4. The remaining ones, 5 to 16, get the marker values 7 and
    // 9, so that any write into them shows; entry 5, for example, lies at 76 + 20 = 96 and 144 +
    // 20 = 164.
    for (size_t e = 5; e < 17; ++e)
        patches += "," + Patch(kQuality + 4 * e, "07000000") + "," + Patch(kFrameRate + 4 * e, "09000000");
    // Every element was added with a comma in front, so substr(1) drops the first one.
    Device dev(R"("channels":4,)" + Firmware(0x30020) + R"(,"config_patches":[)" + patches.substr(1) + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_NET_CHANNEL)).size(), 5u);
    Choose(page, IDC_ORX_NET_QUALITY, 3);
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_NET_FRAME_RATE)).size(), 2u);
    EXPECT_EQ(Save(p, page), L"设置网络参数成功");
    auto w = LastWrite(4);
    for (size_t e = 0; e < 17; ++e) {
        // The one choice of quality 3 reaches entries 0 to 4 together, while the markers beyond
        // the device's channels come back unchanged.
        EXPECT_EQ(U32(w, kQuality + 4 * e), e <= 4 ? 3u : 7u) << e;
        EXPECT_EQ(U32(w, kFrameRate + 4 * e), e <= 4 ? 3u : 9u) << e;
    }
}

TEST(OrxNetPage, QualityOutsideTheListGoesBackAsRead) {
    // Changes entry 4 alone, at 76 + 16 = 92 and 144 + 16 = 160. Quality 6 has no place in the
    // list, and that leaves the frame rate list empty, yet the save must not replace either value.
    Device dev(R"("channels":4,)" + Firmware(0x30020) + R"(,"config_patches":[)" + Patch(kQuality + 16, "06000000") +
               "," + Patch(kFrameRate + 16, "04000000") + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    EXPECT_TRUE(ComboItems(GetDlgItem(page, IDC_ORX_NET_FRAME_RATE)).empty());
    EXPECT_EQ(Save(p, page), L"设置网络参数成功");
    EXPECT_EQ(FirstDiff(LastWrite(4), LastRead(4)), -1);
}

TEST(OrxNetPage, EmptyMacStopsTheSave) {
    Device dev(Firmware(0x30020));
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = NetPage(p);
    ASSERT_TRUE(page);
    // One empty box out of six is enough. The check comes before any write, so the device's record
    // stays as it was.
    Type(page, IDC_ORX_NET_MAC1 + 2, L"");
    EXPECT_EQ(Save(p, page), L"Mac地址不能为空");
    EXPECT_TRUE(ConfigCalls(true, 4).empty());
    Screenshot(page, L"net_page");
}

TEST(OrxNetPage, EmailTestNotices) {
    const std::pair<std::string, const wchar_t*> cases[] = {
        {"", L"测试邮件发送失败，请检查Email地址是否正确"},
        {R"(,"config_patches":[)" + Patch(756, "736d74702e6578616d706c652e6e657400") + "," +
             Patch(576, "6140622e6300") + "]",
         L"测试邮件已发送，请注意查收"}};
    for (const auto& [patches, notice] : cases) {
        Device dev(Firmware(0x30020) + patches);
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = NetPage(p);
        ASSERT_TRUE(page);
        // The test button can be used once mail is switched on in the page; the switch need not be
        // saved first, and the test itself writes no network record.
        SetBox(page, IDC_ORX_NET_MAIL_ON, true);
        EXPECT_TRUE(Enabled(page, IDC_ORX_NET_MAIL_TEST));
        PostClick(page, IDC_ORX_NET_MAIL_TEST);
        EXPECT_EQ(AnswerBox(p.Box()), notice);
        EXPECT_TRUE(ConfigCalls(true, 4).empty());
    }
}
