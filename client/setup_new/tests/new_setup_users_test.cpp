// The device users page in both frames: the account list up to the first empty
// name, who may edit what, input checks, channel maps by the channel count, the
// V2 group rights, and a changed password at the next login.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "v2_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Counts the parents too, so a control on a page that is not open is reported as hidden. The tests
// first wait until the page is the current one.
bool Shown(CWnd& page, int id) { return ::IsWindowVisible(::GetDlgItem(page.m_hWnd, id)) != 0; }

// SetCurSel sends no notification, so the page would keep the previous account's fields. The
// message is handled before SendMessage returns, and the fields can be checked at once.
void Select(CDlgDvrsetupNewUserBase& p, int index) {
    p.m_listUsers.SetCurSel(index);
    p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_USER_LIST, LBN_SELCHANGE), LPARAM(p.m_listUsers.m_hWnd));
}

// Sets the box first and then reports the click, because the page reads the box's state in its
// handler. Where a test calls CheckDlgButton alone, the box changes but the page does not react.
void Click(CWnd& page, int id, bool checked) {
    page.CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(page.m_hWnd, id)));
}

}  // namespace

class UsersTest : public V2SetupTest {
protected:
    // The Set button is enabled again when a read or save has ended, so the scripts use it as the
    // sign that the status line and the fields are final.
    bool NewReady(CDlgDvrsetupNewBase& f) {
        return f.GetSafeHwnd() && f.m_btnSet.IsWindowEnabled() && f.m_btnSet.IsWindowVisible();
    }
    // The page name comes from the frame's current page, so the expected line is right only while
    // that page is open.
    std::wstring NewLine(CDlgDvrsetupNewBase& f, int direction, int result) {
        return (GetLangString(direction) + L" " + f.m_strCurPage + L" " + GetLangString(result)).GetString();
    }
    // A second connection with these credentials: whether the device lets it in.
    bool TryLogin(const char* user, const char* password) {
        DvrLoginBlock b{};
        std::strcpy(b.address, "192.0.2.60");
        b.port = 6000;
        std::strcpy(b.userName, user);
        std::strcpy(b.password, password);
        b.notifyWnd = sink_.hwnd();
        b.flag = 1;
        NewDeviceInfo info{};
        b.deviceInfo = &info;
        // An event left from an earlier login would be taken as this one's answer, so the sink is
        // emptied before the call.
        sink_.Clear();
        // A return of 1 means that the login has started; whether the password was accepted
        // arrives later as a window message. The loop below skips other device events, and without
        // an answer code stays 0 and the result is false.
        if (DVR_Login(server_->Instance, &b) != 1) return false;
        WPARAM code = 0;
        EXPECT_TRUE(rig::PumpUntil([&] {
            for (const auto& m : sink_.Seen(WM_DEVICE_EVENT))
                if (m.wParam == DVR_EVENT_LOGIN_OK || m.wParam == DVR_EVENT_LOGIN_FAILED)
                    code = m.wParam;
            return code != 0;
        }));
        // Logs out after a refused login as well. The block and info are locals handed over by
        // address, so the connection has to end before they go out of scope.
        DVR_Logout(server_->Instance, &b);
        Control("{\"op\":\"flush\"}");
        rig::Pump();
        return code == DVR_EVENT_LOGIN_OK;
    }
};

// Slots 0 to 2 hold admin, op and guest. The page reads slot 3, finds its name empty and stops, so
// three accounts are listed and slot 4 is not asked for.
TEST_F(UsersTest, TheListEndsAtTheFirstEmptyNameAndAFailedReadKeepsIt) {
    Device d;
    d.extra = ",\"config_patches\":[" + ItemPatch(0x701, 2, 24, "677565737400") + "]";  // "guest" at index 2
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewUserBase& p = f.m_dlgUserBase;
    Script s;
    s.Then([&] { return NewReady(f); }, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 884)); });
    s.Then([&] { return f.CurrentPage() == &p && NewReady(f); },
           [&] {
               EXPECT_EQ(p.m_listUsers.GetCount(), 3);
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x701, 3,").size(), 1u);
               EXPECT_TRUE(LogLines("DVR_GetDVRConfig(", ", 0x701, 4,").empty());
               // Command 1793 is 0x701. One failure on slot 2 breaks the refresh in the middle of
               // the list, and the page must keep the three old entries instead of showing the two
               // it has just read.
               Control(R"({"op":"cfg_fault","call":"get","command":1793,"channel":2,"times":1})");
               NewSetupTest::Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_STATUS), NewLine(f, 243, 241));
               EXPECT_EQ(p.m_listUsers.GetCount(), 3);
               EXPECT_FALSE(f.m_dlgDeviceInfo.IsWindowVisible());
               Shot(f.m_hWnd, L"new_setup_users.png");
           });
    Run(f, s);
}

// The device empties "guest"'s name at slot 2 and keeps its other bytes; a re-read
// list then ends there, and a Set without edit must find nothing changed.
struct GoneAccountCase {
    const char* name;
    std::string patches;  // of the 0x701 records
    int listedBefore;
};

// GoogleTest calls this to print the parameter; without it a failure would show the structure's
// raw bytes.
void PrintTo(const GoneAccountCase& c, std::ostream* os) { *os << c.name; }

class UsersGoneTest : public UsersTest, public ::testing::WithParamInterface<GoneAccountCase> {};

// After the refresh the page must also forget the slots behind the new end of the list. A leftover
// copy of slot 2 or 3 would differ from what was read, and the Set would count it as a change.
TEST_P(UsersGoneTest, AnAccountGoneFromTheDeviceLeavesASetWithoutEditUnchanged) {
    const GoneAccountCase& c = GetParam();
    Device d;
    d.extra = ",\"config_patches\":[" + c.patches + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewUserBase& p = f.m_dlgUserBase;
    Script s;
    s.Then([&] { return NewReady(f); }, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 884)); });
    s.Then([&] { return f.CurrentPage() == &p && NewReady(f); },
           [&] {
               EXPECT_EQ(p.m_listUsers.GetCount(), c.listedBefore);
               // One zero byte at offset 24 ends the name at its first character. The remaining
               // bytes of the record, such as the password at offset 156, stay on the device.
               Control(R"({"op":"cfg_write","name":"Gate","command":1793,"channel":2,"offset":24,"hex":"00"})");
               NewSetupTest::Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_STATUS), NewLine(f, lang::kReading, lang::kSucceeded));
               // Slot 2 now ends the list in both cases, even where slot 3 still has a name on the
               // device.
               EXPECT_EQ(p.m_listUsers.GetCount(), 2);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_STATUS),
                         GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s);
}

const GoneAccountCase kGoneAccountCases[] = {
    // The list shrinks by two: "visit" at slot 3 is no longer read.
    {"ListShrinksByTwo", ItemPatch(0x701, 2, 24, "677565737400") + "," + ItemPatch(0x701, 3, 24, "766973697400"), 4},
    // The emptied slot keeps its password.
    {"EmptiedSlotKeepsItsPassword",
     ItemPatch(0x701, 2, 24, "677565737400") + "," + ItemPatch(0x701, 2, 156, "677700"), 3},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Each, UsersGoneTest, ::testing::ValuesIn(kGoneAccountCases),
                         [](const ::testing::TestParamInfo<GoneAccountCase>& i) { return std::string(i.param.name); });

TEST_F(UsersTest, AUserEditsOnlyItsOwnPassword) {
    Login();  // as "op"
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewUserBase& p = f.m_dlgUserBase;
    Script s;
    s.Then([&] { return NewReady(f); }, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 884)); });
    s.Then([&] { return f.CurrentPage() == &p && NewReady(f); },
           [&] {
               Select(p, 1);  // op itself
               EXPECT_TRUE(Enabled(p, IDC_NEW_USER_PASSWORD) && Enabled(p, IDC_NEW_USER_CONFIRM));
               for (int id : {IDC_NEW_USER_NAME, IDC_NEW_USER_GROUP_OTHER, IDC_NEW_USER_BIND, IDC_NEW_USER_MAC, 1716, 1841})
                   EXPECT_FALSE(Enabled(p, id)) << id;
               Select(p, 0);  // admin
               EXPECT_FALSE(Enabled(p, IDC_NEW_USER_PASSWORD));
               // The page has two group lists in one role: this one shows for admin, the other one
               // for the remaining accounts.
               EXPECT_TRUE(Shown(p, IDC_NEW_USER_GROUP));
               EXPECT_FALSE(Shown(p, IDC_NEW_USER_GROUP_OTHER));
               Select(p, 1);
               // The two entries differ, so the save must stop at the message before it writes
               // anything.
               SetText(p.m_hWnd, IDC_NEW_USER_PASSWORD, L"new1");
               SetText(p.m_hWnd, IDC_NEW_USER_CONFIRM, L"new2");
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               ASSERT_EQ(boxes_.size(), 1u);
               EXPECT_EQ(boxes_[0].text, GetLangString(lang::kPasswordsDoNotMatchDeviceUserPage).GetString());
               SetText(p.m_hWnd, IDC_NEW_USER_CONFIRM, L"new1");
               // Six correct pairs, but with colons: the page accepts dashes as separators and
               // refuses this with its own message. The passwords match by now, so the check gets
               // as far as the address.
               SetText(p.m_hWnd, IDC_NEW_USER_MAC, L"00:1a:2b:3c:4d:5e");
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               ASSERT_EQ(boxes_.size(), 2u);
               EXPECT_EQ(boxes_[1].text, GetLangString(lang::kInvalidMACAddressFormatDeviceUserPage).GetString());
               // Covers both refusals, as nothing has cleared the log between them.
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               // Upper and lower case digits may be mixed. The text is stored as six bytes at
               // offset 16 of the record.
               SetText(p.m_hWnd, IDC_NEW_USER_MAC, L"00-1a-2B-3c-4D-5e");
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_STATUS), NewLine(f, 244, 240));
               const std::vector<uint8_t> st = Stored(0x701, 1);
               EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.data() + 156)), "new1");
               const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
               EXPECT_EQ(std::memcmp(st.data() + 16, mac, 6), 0);
           });
    Run(f, s);
    boxes_.clear();
    // The old password must fail as well; otherwise the first check would also pass on a device
    // that accepts everything.
    EXPECT_TRUE(TryLogin("op", "new1"));
    EXPECT_FALSE(TryLogin("op", "pw"));
}

TEST_F(UsersTest, AdminEditsOthersAndOnlyTheShownChannelBytesAreRebuilt) {
    Device d;
    d.user = "admin";
    // A right's channel map has one bit per channel, lowest bit first. F5 grants channels 1, 3 and
    // 5 to 8; the 81 behind it covers channels 9 to 16, which this four-channel device does not
    // have.
    d.extra = ",\"config_patches\":[" + ItemPatch(0x701, 1, 328, "f581") + "]";  // right 11's map of op
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewUserBase& p = f.m_dlgUserBase;
    Script s;
    s.Then([&] { return NewReady(f); }, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 884)); });
    s.Then([&] { return f.CurrentPage() == &p && NewReady(f); },
           [&] {
               // admin itself: only the passwords; its group shows and stays disabled.
               EXPECT_TRUE(Enabled(p, IDC_NEW_USER_PASSWORD));
               EXPECT_TRUE(Shown(p, IDC_NEW_USER_GROUP));
               EXPECT_FALSE(Enabled(p, IDC_NEW_USER_GROUP));
               EXPECT_EQ(p.m_comboGroup.GetItemData(p.m_comboGroup.GetCurSel()), 1u);
               Select(p, 1);
               EXPECT_TRUE(Enabled(p, IDC_NEW_USER_GROUP_OTHER) && Enabled(p, 1716) && Enabled(p, 1841));
               EXPECT_TRUE(Shown(p, 1744 + 3));
               EXPECT_FALSE(Shown(p, 1744 + 4));  // four channels
               EXPECT_FALSE(Shown(p, IDC_NEW_USER_CHANNEL_BLOCK)) << "one block: no block list";
               // Box 1725 governs the lower rights: while it is off, box 1845 and the channel
               // boxes from 1812 are disabled, and switching it on again enables them.
               Click(p, 1725, true);
               Click(p, 1845, true);
               EXPECT_TRUE(Enabled(p, 1845) && Enabled(p, 1812));
               Click(p, 1725, false);
               EXPECT_FALSE(Enabled(p, 1845) || Enabled(p, 1812));
               Click(p, 1725, true);
               EXPECT_TRUE(p.IsDlgButtonChecked(1744 + 7));  // hidden channel 8 keeps its bit
               // Plain CheckDlgButton is enough here, because the save reads the channel boxes
               // when it runs.
               p.CheckDlgButton(1744, BST_UNCHECKED);
               p.CheckDlgButton(1744 + 1, BST_CHECKED);
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               EXPECT_EQ(ItemSets("0x701", 1).size(), 1u);
               const std::vector<uint8_t> st = Stored(0x701, 1);
               // F5 without channel 1 is F4, and with channel 2 added it is F6. The bits of the
               // hidden channels 5 to 8 survive because their boxes were loaded too, and the
               // second byte keeps its 81.
               EXPECT_EQ(st.at(328), 0xF6);
               EXPECT_EQ(st.at(329), 0x81);
               // A successful save becomes the new basis for comparison, so a second Set must find
               // nothing to write.
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] { EXPECT_EQ(rig::Text(f.m_hWnd, IDC_NEW_STATUS), GetLangString(lang::kNoParametersWereChanged).GetString()); });
    Run(f, s);
}

// A 64-channel device: the channel boxes show 16 channels at a time, chosen by block; what
// was checked in one block is kept while another is shown, and the save writes every block.
TEST_F(UsersTest, ChannelsAboveSixteenAreGrantedBlockByBlock) {
    Device d;
    d.user = "admin";
    d.channels = 64;
    // op's live-view map (right 15): channels 0-15 all, 0-based 40 not.
    d.extra = ",\"config_patches\":[" + ItemPatch(0x701, 1, 392, "ffff") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewUserBase& p = f.m_dlgUserBase;
    // The sixteen boxes are shared by the blocks. On the change message the page has to store the
    // boxes of the block it leaves before it loads those of the next, or the edits would be lost.
    auto block = [&](int b) {
        p.m_comboBlock.SetCurSel(b);
        p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_USER_CHANNEL_BLOCK, CBN_SELCHANGE), LPARAM(p.m_comboBlock.m_hWnd));
    };
    Script s;
    s.Then([&] { return NewReady(f); }, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 884)); });
    s.Then([&] { return f.CurrentPage() == &p && NewReady(f); },
           [&] {
               ASSERT_TRUE(Shown(p, IDC_NEW_USER_CHANNEL_BLOCK));
               // 64 channels at 16 to a block make 4 blocks.
               ASSERT_EQ(p.m_comboBlock.GetCount(), 4);
               CString last;
               p.m_comboBlock.GetLBText(3, last);
               EXPECT_EQ(last, GetLangString(lang::kChannelNamePrefixS) + L" 49-64");
               Select(p, 1);
               Click(p, 1725, true);
               Click(p, 1845, true);
               EXPECT_TRUE(p.IsDlgButtonChecked(1812 + 15));
               p.CheckDlgButton(1812 + 15, BST_UNCHECKED);  // 0-based 15 taken back
               block(2);                                     // channels 33-48
               EXPECT_TRUE(Shown(p, 1812 + 15));
               EXPECT_FALSE(p.IsDlgButtonChecked(1812 + 8));
               // Block index 2 starts at channel 32 counted from 0, so box 8 stands for channel
               // 40.
               p.CheckDlgButton(1812 + 8, BST_CHECKED);  // 0-based 40
               block(0);
               EXPECT_FALSE(p.IsDlgButtonChecked(1812 + 15)) << "the block's own edit, kept";
               EXPECT_TRUE(p.IsDlgButtonChecked(1812));
               block(2);
               EXPECT_TRUE(p.IsDlgButtonChecked(1812 + 8));
           });
    // The condition is always true; it only separates the picture and the Set from the step that
    // switched the blocks.
    s.Then([] { return true; },
           [&] {
               Shot(f.m_hWnd, L"new_setup_user_channel_block.png");
               NewSetupTest::Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return NewReady(f); },
           [&] {
               ASSERT_EQ(ItemSets("0x701", 1).size(), 1u);
               const std::vector<uint8_t> st = Stored(0x701, 1);
               EXPECT_EQ(st.at(392), 0xFF);
               // Channel 15 is bit 7 of the second byte, so FF becomes 7F. Channel 40 is bit 0 of
               // byte 40 / 8 = 5, which gives the 01 at offset 397. The byte at 305 is the switch
               // for right 15 as a whole.
               EXPECT_EQ(st.at(393), 0x7F);
               EXPECT_EQ(st.at(392 + 5), 0x01);
               EXPECT_EQ(st.at(305), 1);
           });
    Run(f, s);
}

// A device of twenty channels: the last block shows its four channels' boxes only.
TEST_F(UsersTest, TheLastBlockShowsOnlyTheDevicesChannels) {
    Device d;
    d.user = "admin";
    d.channels = 20;
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewUserBase& p = f.m_dlgUserBase;
    Script s;
    s.Then([&] { return NewReady(f); }, [&] { f.m_treePages.SelectItem(NewSetupTest::Branch(f, 884)); });
    s.Then([&] { return f.CurrentPage() == &p && NewReady(f); },
           [&] {
               ASSERT_TRUE(Shown(p, IDC_NEW_USER_CHANNEL_BLOCK));
               EXPECT_TRUE(Shown(p, 1744 + 15));
               p.m_comboBlock.SetCurSel(1);
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_USER_CHANNEL_BLOCK, CBN_SELCHANGE),
                             LPARAM(p.m_comboBlock.m_hWnd));
               EXPECT_TRUE(Shown(p, 1744 + 3));
               EXPECT_FALSE(Shown(p, 1744 + 4));
           });
    Run(f, s);
}

TEST_F(UsersTest, V2GroupFourGrantsItsRightsAndKeepsTheMaps) {
    Device d;
    d.user = "admin";
    Login(d);
    // Read before the frame opens, so that the maps can be compared with the device's state before
    // the save.
    const std::vector<uint8_t> before = Stored(0x701, 1);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageUser& p = f.m_pageUser;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 765), 884)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The V2 page hides the boxes for single rights and channels. The rights then
               // follow from the group, and changing the group has to write them.
               EXPECT_FALSE(Shown(p, 1716) || Shown(p, IDC_NEW_USER_MAC) || Shown(p, 1744));
               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(f.m_hWnd, IDC_V2_PAGE_AREA)));
               Select(p, 1);
               p.m_comboGroupOther.SetCurSel(0);  // code 4
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_USER_GROUP_OTHER, CBN_SELCHANGE),
                             LPARAM(p.m_comboGroupOther.m_hWnd));
               Shot(f.m_hWnd, L"v2_setup_users.png");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               const std::vector<uint8_t> st = Stored(0x701, 1);
               EXPECT_EQ(st.at(12), 4);
               // Byte offsets of the single rights, paired by index with the values in granted.
               // For group code 4 only the bytes at 288 and 292 become 1.
               const int rights[] = {288, 289, 290, 291, 292, 296, 472, 473};
               const int granted[] = {1, 0, 0, 0, 1, 0, 0, 0};
               for (size_t i = 0; i < 8; ++i) EXPECT_EQ(st.at(size_t(rights[i])), granted[i]) << rights[i];
               // The switches for rights 11 to 15 lie at 301 to 305, so 12, 14 and 15 end up on.
               const int enables[] = {0, 1, 0, 1, 1};  // rights 11 to 15
               for (size_t i = 0; i < 5; ++i) EXPECT_EQ(st.at(301 + i), enables[i]) << 11 + i;
               // Bytes 312 to 471 hold the channel maps, 16 bytes each. The group change must
               // leave them as they were, since this page shows no channels for the user to check.
               EXPECT_EQ(Hex(std::vector<uint8_t>(st.begin() + 312, st.begin() + 472)),
                         Hex(std::vector<uint8_t>(before.begin() + 312, before.begin() + 472)));
           });
    Run(f, s);
}

// An empty first name makes an empty list, so no account is selected. The Set must report a
// failure, not the text for unchanged parameters, and must not write a record.
TEST_F(UsersTest, WithNoAccountListedSaveWritesNothing) {
    Device d;
    d.extra = ",\"config_patches\":[" + ItemPatch(0x701, 0, 24, "00") + "]";  // index 0 has no name
    Login(d);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageUser& p = f.m_pageUser;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 765), 884)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_listUsers.GetCount(), 0);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 241));
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s);
}
