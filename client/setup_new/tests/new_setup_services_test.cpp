// The DDNS, e-mail and FTP pages inside the New frame: provider views and
// derived hosts, texts kept as read or cut when typed, the unchanged status,
// and the test blocks the stand-in logged.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"
#include "vistrel/devcfg/newer_net_records.h"

using namespace newsetuptest;
using mfctest::Script;
using namespace vistrel::devcfg;

namespace {

// Counts in bytes, not digits: each zero byte is two characters in the hex texts compared here.
std::string Zeros(size_t bytes) { return std::string(2 * bytes, '0'); }
// Widens char by char, which is right for ASCII only; the Chinese user name further down is
// therefore written as a wide literal.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The data of the one network test logged, or "".
std::string TestPayload() { return LogLines("DVR_TestNetWork(").size() == 1 ? LastNetTest() : ""; }

const std::string kCrcHost = std::string("8c24b754.") + DdnsProviderText(13);  // zlib over "00:1A:2B:3C:4D:5E"
// The same MAC as above, as twelve upper-case digits without the colons, in front of the text for
// provider 15.
const std::string kMacHost = std::string("001A2B3C4D5E.") + DdnsProviderText(15);

// A device with a MAC and these patches of its records.
Device WithPatches(const std::string& patches) {
    // The MAC is patched in as two little-endian numbers: 1009457664 is 0x3C2B1A00, stored as 00
    // 1A 2B 3C, and 24141 is 0x5E4D, stored as 4D 5E. The patches are pasted between the brackets,
    // so the caller puts the commas between them.
    Device d;
    // 00 1A 2B 3C 4D 5E at offset 76 of the device information.
    d.extra =
        R"(,"info":[{"offset":76,"u32":1009457664},{"offset":80,"u16":24141}],"config_patches":[)" + patches + "]";
    return d;
}

}  // namespace

// In the DDNS record the two bytes at offset 6 are the period (3c00 is 60) and the four at offset
// 8 the provider. User name, password and host follow at 16, 148 and 280, in slots of 132 bytes.
TEST_F(NewSetupTest, DdnsProviderViewsAndTheTextsTheySave) {
    // Provider 4 with an account, on, 60 minutes.
    Login(WithPatches(Patch(0x603, 4, "01003c0004000000") + "," + Patch(0x603, 16, "6163637400") + "," +
                      Patch(0x603, 148, "707700") + "," + Patch(0x603, 280, "686f737400")));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetDDNS& p = f.m_dlgNetDdns;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kDDNSSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboProvider.GetCount(), 5);
               EXPECT_EQ(p.SelectedProvider(), 4);
               EXPECT_EQ(p.m_comboPeriod.GetCurSel(), 1);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_USER), L"acct");
               // Pick takes the position in the combo, not the provider number: 0 is provider 4, 1
               // is 5, 2 is 13 and 4 is 15.
               Pick(p, IDC_DDNS_PROVIDER, 1);  // 5: another provider starts empty
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_USER), L"");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_HOST), L"");
               Pick(p, IDC_DDNS_PROVIDER, 0);  // back to the device's
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_USER), L"acct");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_HOST), L"host");
               Pick(p, IDC_DDNS_PROVIDER, 4);  // 15: the MAC host and the e-mail edit
               EXPECT_FALSE(StyleShown(p, IDC_DDNS_USER));
               EXPECT_TRUE(StyleShown(p, IDC_DDNS_EMAIL));
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_HOST), Wide(kMacHost));
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_TEST), L"Reg.MAIL");
               EXPECT_FALSE(p.m_editHost.IsWindowEnabled());
               Shot(f.m_hWnd, L"new_setup_ddns_15.png");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Provider 15 hides the user name, yet the account from the device's record is
               // saved unchanged beside the new provider and the derived host.
               const std::vector<uint8_t> stored = Stored(0x603);
               EXPECT_EQ(Bytes(stored, 8, 4), "0f000000");
               EXPECT_EQ(Bytes(stored, 16, 5), TextHex("acct") + "00");  // written back as read
               EXPECT_EQ(Bytes(stored, 148, 3), TextHex("pw") + "00");
               EXPECT_EQ(Bytes(stored, 280, kMacHost.size() + 1), TextHex(kMacHost) + "00");
               Click(p, IDC_DDNS_TEST);
           });
    // Being ready is not enough here: the step also waits until the test call is in the log, since
    // its block is what gets compared.
    s.Then([&] { return Ready(f) && !TestPayload().empty(); },
           [&] {
               // The user name and password go empty; the host in full.
               std::string host = TextHex(kMacHost);
               // Four leading bytes, with provider 15 as 0f, then 264 zero bytes for the empty
               // user name and password (2 * 132), then the host padded to 132 bytes.
               EXPECT_EQ(TestPayload(), "01010f00" + Zeros(264) + host + Zeros(132 - kMacHost.size()));
               // TestPayload returns text only when exactly one test is logged. Without this the
               // second test would make two, and the later wait for its block would never end.
               Control("{\"op\":\"clear_log\"}");
               Pick(p, IDC_DDNS_PROVIDER, 2);  // 13: the CRC host, no account
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_HOST), Wide(kCrcHost));
               EXPECT_FALSE(StyleShown(p, IDC_DDNS_EMAIL));
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const std::vector<uint8_t> stored = Stored(0x603);
               EXPECT_EQ(Bytes(stored, 8, 4), "0d000000");
               // Unlike provider 15, provider 13 clears the stored account: both slots are written
               // as zeros.
               EXPECT_EQ(Bytes(stored, 16, 132), Zeros(132));
               EXPECT_EQ(Bytes(stored, 148, 132), Zeros(132));
               // Longer than 32 bytes: the derived host goes whole into its slot.
               ASSERT_GT(kCrcHost.size(), 32u);
               EXPECT_EQ(Bytes(stored, 280, kCrcHost.size() + 1), TextHex(kCrcHost) + "00");
               Click(p, IDC_DDNS_TEST);  // no user name needed
           });
    s.Then([&] { return Ready(f) && !TestPayload().empty(); },
           [&] {
               EXPECT_EQ(TestPayload().substr(0, 8), "01010d00");
               EXPECT_TRUE(boxes_.empty());
               // The host on the page is derived, not typed; Set must still see it as equal to the
               // one just saved.
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString()); });
    Run(f, s);
}

TEST_F(NewSetupTest, DdnsProviderSwitchAfterAFailedRefreshKeepsTheDeviceAccount) {
    Login(WithPatches(Patch(0x603, 4, "01003c0004000000") + "," + Patch(0x603, 16, "6163637400") + "," +
                      Patch(0x603, 148, "707700") + "," + Patch(0x603, 280, "686f737400")));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetDDNS& p = f.m_dlgNetDdns;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kDDNSSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // 1539 is 0x603, and channel -1 goes with a command that has no channel. The first
               // read has already succeeded, so the fault hits the refresh and the page still has
               // an earlier record to fall back on.
               Control(R"({"op":"cfg_fault","call":"get","command":1539,"channel":-1,"times":1})");
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kFailed)).GetString());
               // Leaving the device's provider empties the edits and coming back fills them from
               // the last record read, so a failed refresh must not have wiped that record.
               Pick(p, IDC_DDNS_PROVIDER, 1);
               Pick(p, IDC_DDNS_PROVIDER, 0);  // back to the device's provider
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_USER), L"acct");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_HOST), L"host");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Provider and texts are back to what the device holds, so Set sends nothing and
               // the account on the device stays as it was.
               EXPECT_TRUE(Sets("0x603").empty());
               EXPECT_EQ(Bytes(Stored(0x603), 16, 5), "6163637400");
           });
    Run(f, s);
}

TEST_F(NewSetupTest, DdnsUnlistedProviderKeepsEverythingAndAnAccountIsNeededToTest) {
    boxes_.clear();
    Login(WithPatches(Patch(0x603, 4, "01003c0007000000") + "," + Patch(0x603, 16, "6163637400") + "," +
                      Patch(0x603, 280, "686f737400")));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetDDNS& p = f.m_dlgNetDdns;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kDDNSSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The record names provider 7, which the combo does not offer, so nothing is
               // selected. The page must not replace it with a listed provider when Set is
               // pressed.
               EXPECT_EQ(p.m_comboProvider.GetCurSel(), CB_ERR);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_DDNS_USER), L"acct");  // the record's texts stay
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(Sets("0x603").empty());
               // Provider 4 is not the one in the record, so its account starts empty, and the
               // test is refused with a message before any network call.
               Pick(p, IDC_DDNS_PROVIDER, 0);  // 4, empty account
               Click(p, IDC_DDNS_TEST);
               ASSERT_EQ(boxes_.size(), 1u);
               EXPECT_EQ(boxes_[0].text, GetLangString(lang::kEnterUserNameDDNSFTPPages).GetString());
               EXPECT_EQ(boxes_[0].style, UINT(MB_OK));
               EXPECT_TRUE(LogLines("DVR_TestNetWork(").empty());
               // Texts go to the test block as GBK: two letters, D3C3 BBA7.
               SetText(p.m_hWnd, IDC_DDNS_USER, L"\u7528\u6237");
               SetText(p.m_hWnd, IDC_DDNS_HOST, L"h");
               Click(p, IDC_DDNS_TEST);
           });
    s.Then([&] { return Ready(f) && !TestPayload().empty(); },
           [&] {
               const std::string block = TestPayload();
               // The two letters take 4 bytes in GBK, so 128 zeros fill the user name slot of 132.
               // The password slot is empty, and the host is 68, the letter h, with 131 zeros.
               EXPECT_EQ(block, "01010400d3c3bba7" + Zeros(128) + Zeros(132) + "68" + Zeros(131));
               // With no buffer the call returns the size it would need, which is zero when the
               // variable is not set, so an ordinary run writes no file.
               if (::GetEnvironmentVariableW(L"VISTREL_KEEP_DDNS_BLOCK", nullptr, 0)) {
                   // Kept for the check of its texts with iconv.
                   std::string bytes;
                   // Turns each pair of hex digits back into one byte, so d3c3bba7 becomes the
                   // four bytes D3 C3 BB A7.
                   for (size_t i = 0; i + 1 < block.size(); i += 2)
                       bytes += char(std::stoi(block.substr(i, 2), nullptr, 16));
                   // Binary mode keeps the C runtime from changing bytes that look like line ends.
                   // The file lands in the current directory.
                   FILE* out = std::fopen("ddns_block.bin", "wb");
                   ASSERT_NE(out, nullptr);
                   std::fwrite(bytes.data(), 1, bytes.size(), out);
                   std::fclose(out);
               }
           });
    Run(f, s);
}

TEST_F(NewSetupTest, EmailChoicesTestBlockAndLongDeviceTexts) {
    // 100 characters are well beyond the 32 that a typed sender is cut to below, so the text shows
    // whether a long value from the device survives.
    const std::string server(100, 's');
    Login(WithPatches(Patch(0x605, 8, TextHex(server).c_str())));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetEmail& p = f.m_dlgNetEmail;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kEMail))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // Reported through WM_CFG_RESULT, shown by the frame.
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               ASSERT_EQ(p.m_comboPictures.GetCount(), 4);
               CString first;
               p.m_comboPictures.GetLBText(0, first);
               EXPECT_EQ(first, GetLangString(lang::kUnlimited));
               EXPECT_EQ(p.m_comboPictures.GetCurSel(), 0);
               EXPECT_EQ(p.m_comboInterval.GetCount(), 4);
               EXPECT_EQ(p.m_comboInterval.GetCurSel(), 1);  // 2 seconds
               EXPECT_FALSE(StyleShown(p, IDC_MAIL_INTERVAL));
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_MAIL_SERVER), Wide(server));
               Shot(f.m_hWnd, L"new_setup_email.png");
               // Nothing was edited, so the long server name must neither count as a change nor be
               // shortened by a save.
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(Sets("0x605").empty());
               // 70000 does not fit the two bytes the port has in the record, where the largest
               // value is 65535. Set must answer with the warning and send nothing.
               SetText(p.m_hWnd, IDC_MAIL_PORT, L"70000");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kWarning) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kCheckValuesEntered)).GetString());
               EXPECT_TRUE(Sets("0x605").empty());
               SetText(p.m_hWnd, IDC_MAIL_PORT, L"465");
               SetText(p.m_hWnd, IDC_MAIL_SENDER, Wide(std::string(40, 'm')).c_str());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               ASSERT_EQ(Sets("0x605").size(), 1u);
               const std::vector<uint8_t> stored = Stored(0x605);
               // 465 is 0x01D1, stored low byte first.
               EXPECT_EQ(Bytes(stored, 4, 2), "d101");
               EXPECT_EQ(Bytes(stored, 8, 101), TextHex(server) + "00");  // as read
               // The 40 typed letters are cut to 32 and a zero byte follows, while the untouched
               // server name above keeps its 100.
               EXPECT_EQ(Bytes(stored, 268, 33), TextHex(std::string(32, 'm')) + "00");
               // A test with every edit empty: zeros apart from the SSL index.
               for (int id : {IDC_MAIL_SERVER, IDC_MAIL_PORT, IDC_MAIL_SENDER, IDC_MAIL_PASSWORD, IDC_MAIL_RECEIVER1,
                              IDC_MAIL_RECEIVER2, IDC_MAIL_RECEIVER3})
                   SetText(p.m_hWnd, id, L"");
               p.m_comboSsl.SetCurSel(1);
               Control("{\"op\":\"clear_log\"}");
               Click(p, IDC_MAIL_TEST);
           });
    s.Then([&] { return Ready(f) && !TestPayload().empty(); },
           [&] { EXPECT_EQ(TestPayload(), "01000000" + Zeros(380)); });
    Run(f, s);
}

// The server name is at offset 16 of the FTP record, the user name at 80 and the directory at 344.
// The first save meets a device that already matches the page, the second one writes.
TEST_F(NewSetupTest, FtpSavesAgainstTheDevicesRecordAndCutsTypedTexts) {
    boxes_.clear();
    Login(WithPatches(Patch(0x607, 80, "75736572")));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetFtp& p = f.m_dlgNetFtp;
    Script s;
    // The frame's tree has no item for it: shown here by hand.
    s.Then([&] { return Ready(f); },
           [&] {
               f.CurrentPage()->ShowWindow(SW_HIDE);
               f.CreatePageWindow(&p);
               p.ShowWindow(SW_SHOW);
               // The refresh and save messages go straight to the page here, in place of the
               // frame's buttons.
               p.SendMessage(WM_CFG_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_FTP_PORT), L"21");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_FTP_USER), L"user");
               Shot(f.m_hWnd, L"new_setup_ftp.png");
               // Changed on the device to what the page now shows: nothing to write.
               SetText(p.m_hWnd, IDC_FTP_SERVER, L"ftp.example.net");
               // 1543 is 0x607. This changes the device without the page knowing. Compared with
               // the record the page read earlier the server name is an edit, so the unchanged
               // status shows that the save looks at the device's present record.
               Control(R"({"op":"cfg_write","name":"Gate","command":1543,"channel":-1,"offset":16,"hex":")" +
                       TextHex("ftp.example.net") + "00\"}");
               p.SendMessage(WM_CFG_SAVE);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(Sets("0x607").empty());
               SetText(p.m_hWnd, IDC_FTP_SERVER, Wide(std::string(32, 'v')).c_str());
               SetText(p.m_hWnd, IDC_FTP_DIR, Wide(std::string(132, 'd')).c_str());
               p.m_checkActive.SetCheck(BST_CHECKED);
               p.SendMessage(WM_CFG_SAVE);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               ASSERT_EQ(Sets("0x607").size(), 1u);
               const std::vector<uint8_t> stored = Stored(0x607);
               EXPECT_EQ(Bytes(stored, 12, 2), "0100");
               // The 32 typed letters are cut to 31, and 33 zero bytes fill the rest of the
               // 64-byte slot.
               EXPECT_EQ(Bytes(stored, 16, 64), TextHex(std::string(31, 'v')) + Zeros(33));
               // The directory slot is 132 bytes, so 131 letters remain and the last byte is the
               // ending zero.
               EXPECT_EQ(Bytes(stored, 344, 132), TextHex(std::string(131, 'd')) + "00");
               EXPECT_EQ(Bytes(stored, 80, 5), TextHex("user") + "00");
               Click(p, IDC_FTP_TEST);
           });
    s.Then([&] { return Ready(f) && !TestPayload().empty(); },
           [&] {
               const std::string block = TestPayload();
               // The assert comes first because substr throws when its start lies beyond the end
               // of a short block.
               ASSERT_EQ(block.size(), 2 * sizeof(NewFtpCfg));
               EXPECT_EQ(block.substr(0, 8), "01000000");   // on, whatever the box shows
               // Bytes 10 to 13 of the block: 1500 is port 21, low byte first. Active mode goes
               // out as 0 although the box is checked and the save above stored 1.
               EXPECT_EQ(block.substr(20, 8), "15000000");  // port 21, active mode 0
               // The test block takes all 32 letters from the edit, one more than the save kept.
               EXPECT_EQ(block.substr(32, 66), TextHex(std::string(32, 'v')) + "00");
               EXPECT_TRUE(boxes_.empty());
               Control("{\"op\":\"clear_log\"}");
               // The earlier test left the message list empty, so the single box counted below
               // comes from this missing user name, and the emptied log shows that no test was
               // sent.
               SetText(p.m_hWnd, IDC_FTP_USER, L"");
               Click(p, IDC_FTP_TEST);
               ASSERT_EQ(boxes_.size(), 1u);
               EXPECT_EQ(boxes_[0].text, GetLangString(lang::kEnterUserNameDDNSFTPPages).GetString());
               EXPECT_TRUE(LogLines("DVR_TestNetWork(").empty());
           });
    Run(f, s);
}
