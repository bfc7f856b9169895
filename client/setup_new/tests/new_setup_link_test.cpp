// The alarm linkage and trigger pages inside the frame, for the three alarm kinds:
// their commands, the shown output and channel boxes, and the bits that go back
// to the device as read.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Builds one entry for the device's config_patches list: the hex bytes go over the record of that
// command and channel from its first byte on. The command is written in decimal, so 0x903 appears
// as 2307.
std::string ItemPatch(int command, int channel, const char* hex) {
    return "{\"command\":" + std::to_string(command) + ",\"channel\":" + std::to_string(channel) +
           ",\"offset\":0,\"hex\":\"" + hex + "\"}";
}

// A WM_COMMAND sent straight to the parent does not change the box, so the check state is flipped
// first. SendMessage returns only after the page has handled the click, so a test can look at the
// boxes on the next line.
void Click(CButton& box) {
    box.SetCheck(box.GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);  // as the auto box does
    box.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(box.GetDlgCtrlID(), BN_CLICKED), LPARAM(box.m_hWnd));
}

// Returns zero-based indices in ascending order, so a result of {2} means the box of channel 3.
std::vector<int> Checked(CButton (&boxes)[16]) {
    std::vector<int> out;
    for (int c = 0; c < 16; ++c)
        if (boxes[c].GetCheck() == BST_CHECKED) out.push_back(c);
    return out;
}

// The text in counts is appended to JSON, so it must start with a comma or be empty to keep the
// fixture's counts. Tests add config_patches behind it with the same leading comma.
Device AllRights(const char* counts) {
    Device d;
    d.rights = RightsHex(true, true, true);
    d.extra = counts;  // later keys replace the fixture's counts
    return d;
}

}  // namespace

TEST_F(NewSetupTest, LinkageTriggerAndPtzPagesUseTheCommandsOfTheirKind) {
    Login(AllRights(""));
    CDlgDvrsetupNewBase f;
    // The item ids 846, 851 and 947 repeat under each branch, so a page is reached only by branch
    // and item together, and the branch decides which command is expected.
    const struct {
        int branch, item;
        CDialog* page;
        const char* command;
    } pages[] = {{831, 846, &f.m_dlgSensorLinkage, "0x803"}, {831, 851, &f.m_dlgSensorTrigger, "0x804"},
                 {834, 846, &f.m_dlgMotionLinkage, "0x903"}, {834, 851, &f.m_dlgMotionTrigger, "0x904"},
                 {841, 846, &f.m_dlgThirdLinkage, "0xB02"},  {841, 851, &f.m_dlgThirdTrigger, "0xB03"},
                 {831, 947, &f.m_dlgSensorPtz, "0x805"},     {834, 947, &f.m_dlgMotionPtz, "0x905"},
                 {841, 947, &f.m_dlgThirdPtz, "0xB04"}};
    Script s;
    // The steps run later, inside Run, but hold p by reference. That works because p refers to an
    // element of pages, which outlives the call.
    for (const auto& p : pages) {
        s.Then([&] { return Ready(f); },
               [&] {
                   // Emptying the log before the page is chosen makes the count of one below cover
                   // this page's read alone, not those of earlier rows.
                   Control("{\"op\":\"clear_log\"}");
                   Choose(f, Child(f, Branch(f, p.branch), GetLangString(p.item)));
               });
        s.Then([&] { return f.CurrentPage() == p.page && Ready(f); },
               [&] {
                   // The commas around the command and the 0 behind it tie the match to this
                   // command on channel 0.
                   EXPECT_EQ(LogLines("DVR_GetDVRConfig(", std::string(", ") + p.command + ", 0,").size(), 1u)
                       << p.command;
                   // Nothing was edited, so Set has to find the record equal to what was read and
                   // send nothing.
                   Press(f, IDC_NEW_SET);
               });
        s.Then([&] { return Ready(f); },
               [&] {
                   EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString()) << p.command;
                   EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               });
    }
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, LinkageShowsTheDevicesOutputsAndKeepsAnUnlistedFullScreenChannel) {
    // With four outputs reported, only the first four of the sixteen boxes may be visible.
    Device d = AllRights(",\"alarm_out\":4");
    // Buzzer on, full screen channel 7 (no entry on 4 channels), e-mail off, reserved 5a, outputs 1-16, FTP 1.
    d.extra += ",\"config_patches\":[" + ItemPatch(0x903, 0, "0107005affff000001000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmPublicManage& p = f.m_dlgMotionLinkage;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kAlarmLinkageSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               for (int n = 0; n < 16; ++n)
                   EXPECT_EQ(::IsWindowVisible(::GetDlgItem(p.m_hWnd, p.s_nOutputIds[n])) != 0, n < 4) << n;
               // The stored value 7 matches none of the five entries (four channels and "none"),
               // so nothing is selected.
               EXPECT_EQ(p.m_comboFullScreen.GetCurSel(), -1);
               EXPECT_EQ(p.m_comboFullScreen.GetCount(), 5);
               Shot(f.m_hWnd, L"new_setup_linkage.png");
               // Only the buzzer is edited; it gives Set a reason to write while the full screen
               // combo stays without a selection.
               p.m_comboBuzzer.SetCurSel(0);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(", ", 0x903, 0,").size(), 1u);
               // Byte 0 goes from 01 to 00, while 07, the reserved 5a and the FTP byte return as
               // read. The output mask is little-endian: ffff becomes 0f00, which is bits 0-3, the
               // four outputs the device has.
               EXPECT_EQ(Hex(Stored(0x903, 0)), "0007005a0f00000001000000");  // outputs 5-16 cleared
               p.m_comboFullScreen.SetCurSel(4);                              // none
               Press(f, IDC_NEW_SET);
           });
    // Choosing "none" stores ff in byte 1, and this time the 07 is replaced because the combo has
    // a selection.
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Hex(Stored(0x903, 0)), "00ff005a0f00000001000000"); });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, LinkageKeepsOutputsPastTheSixteenBoxes) {
    Device d = AllRights(",\"alarm_out\":20");
    // Buzzer on, full screen channel 1, outputs 1-20 linked.
    d.extra += ",\"config_patches\":[" + ItemPatch(0x903, 0, "01000000ffff0f0000000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmPublicManage& p = f.m_dlgMotionLinkage;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kAlarmLinkageSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The device has 20 outputs but the page has 16 boxes, so outputs 17-20 can't be
               // seen or edited here.
               EXPECT_EQ(p.ShownOutputs(), 16);
               p.m_comboBuzzer.SetCurSel(0);
               Press(f, IDC_NEW_SET);
           });
    // The mask ffff0f00 is bits 0-19. Bits 16-19 have no box but belong to real outputs, so they
    // must survive; only the buzzer byte changes.
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Hex(Stored(0x903, 0)), "00000000ffff0f0000000000"); });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, TriggerSnapshotIsASingleChoiceAndChannelsPast16SurviveASet) {
    Device d = AllRights(",\"channels\":20");
    // Snapshot: channel 1 and channels 20-23 (not shown); record: channels 1-20.
    d.extra += ",\"config_patches\":[" +
               ItemPatch(0x904, 0, "0100f000000000000000000000000000ffff0f00000000000000000000000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmPublicTrigger& p = f.m_dlgMotionTrigger;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kTrigger))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The snapshot mask 0100f000 reads as bits 0 and 20-23, and only bit 0 has a box.
               EXPECT_EQ(Checked(p.m_btnSnapshot), std::vector<int>{0});
               EXPECT_TRUE(p.m_btnSnapshot[15].IsWindowVisible());
               Shot(f.m_hWnd, L"new_setup_trigger.png");
               // Ticking the third box must untick the first. Clicking the ticked box again leaves
               // none, which a radio group would not allow, and the third click selects it for the
               // Set.
               Click(p.m_btnSnapshot[2]);
               EXPECT_EQ(Checked(p.m_btnSnapshot), std::vector<int>{2});
               Click(p.m_btnSnapshot[2]);
               EXPECT_TRUE(Checked(p.m_btnSnapshot).empty());
               Click(p.m_btnSnapshot[2]);
               p.CheckDlgButton(IDC_NEW_TRIG_RECORD_FIRST + 1, BST_UNCHECKED);
               Press(f, IDC_NEW_SET);
           });
    // Snapshot 0400f000 is bit 2 plus the untouched bits 20-23. The record mask starts at byte 16,
    // where ffff0f00 becomes fdff0f00: bit 1 is cleared and bits 16-19 stay.
    s.Then(
        [&] { return Ready(f); },
        [&] { EXPECT_EQ(Hex(Stored(0x904, 0)), "0400f000000000000000000000000000fdff0f00000000000000000000000000"); });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, CameraAlarmTriggerLocksItsOwnChannelAndKeepsTheRecordRow) {
    Device d = AllRights("");
    d.extra += ",\"config_patches\":[" +
               ItemPatch(0xB03, 1, "0000000000000000000000000000000005000000000000000000000000000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmPublicTrigger& p = f.m_dlgThirdTrigger;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 841), GetLangString(lang::kTrigger))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The first item is the alarm of channel 0, so that channel's own snapshot box is
               // disabled.
               EXPECT_FALSE(p.m_btnSnapshot[0].IsWindowEnabled());
               EXPECT_TRUE(p.m_btnSnapshot[1].IsWindowEnabled());
               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(p.m_hWnd, IDC_NEW_TRIG_RECORD_FIRST)));
               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(p.m_hWnd, IDC_NEW_TRIG_RECORD_LABEL)));
               p.m_comboItem.SetCurSel(1);
               // SetCurSel sends no notification, so the page learns of the new item only through
               // this message.
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_ITEM_COMBO, CBN_SELCHANGE), LPARAM(p.m_comboItem.m_hWnd));
           });
    // Waiting for the logged read of channel 1 keeps the step from running on a Ready that still
    // belongs to the first item.
    s.Then([&] { return !LogLines("DVR_GetDVRConfig(", ", 0xB03, 1,").empty() && Ready(f); },
           [&] {
               EXPECT_TRUE(p.m_btnSnapshot[0].IsWindowEnabled());
               EXPECT_FALSE(p.m_btnSnapshot[1].IsWindowEnabled());
               Click(p.m_btnSnapshot[3]);
               Press(f, IDC_NEW_SET);
           });
    // Box 3 gives 08 in byte 0. The 05 at byte 16 belongs to the hidden record row and must come
    // back unchanged.
    s.Then(
        [&] { return Ready(f); },
        [&] { EXPECT_EQ(Hex(Stored(0xB03, 1)), "0800000000000000000000000000000005000000000000000000000000000000"); });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, MotionPtzPageLocksItsOwnRowAndOffersACruiseOnlyForOneLine) {
    Device d = AllRights(",\"cruise_lines\":[1,1,0,0]");
    // Channel 1: preset 6; channel 2: preset 6 with reserved bytes aabb; channel 3: track 1; channel 4: none.
    d.extra += ",\"config_patches\":[" +
               ItemPatch(0x905, 0,
                         "010500000105aabb0300000000000000000000000000000000000000000000000000000000000000"
                         "000000000000000000000000000000000000000000000000") +
               "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmToPTZ& p = f.m_dlgMotionPtz;
    // Selects a type and sends the notification a user's choice would cause, since the page
    // refills the number combo in response.
    auto pick = [&](int row, int type) {
        p.m_comboType[row].SetCurSel(type);
        p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_APTZ_TYPE_FIRST + row, CBN_SELCHANGE),
                      LPARAM(p.m_comboType[row].m_hWnd));
    };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 834), GetLangString(lang::kPTZLinkage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_nRows, 4);
               EXPECT_FALSE(p.m_comboType[0].IsWindowEnabled());  // the alarm's own channel
               // The record holds a preset for this row, yet the alarm's own channel is shown as
               // none with no numbers to choose.
               EXPECT_EQ(p.m_comboType[0].GetCurSel(), 0);
               EXPECT_EQ(p.m_comboNumber[0].GetCount(), 0);
               // Numbers are stored from zero, so the stored 05 is shown as 6.
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_APTZ_NUMBER_FIRST + 1), L"  6");
               EXPECT_EQ(p.m_comboType[2].GetCurSel(), 3);
               Shot(f.m_hWnd, L"new_setup_alarm_ptz.png");
               pick(1, 2);  // channel 2 has one cruise line
               EXPECT_EQ(p.m_comboNumber[1].GetCount(), 1);
               pick(3, 2);  // channel 4 has none
               EXPECT_EQ(p.m_comboNumber[3].GetCount(), 0);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(", ", 0x905, 0,").size(), 1u);
               std::vector<uint8_t> stored = Stored(0x905, 0);
               EXPECT_EQ(Hex({stored.begin(), stored.begin() + 16}), "00000000020000000300000000000000");
           });
    Run(f, s, 0, 1);
}
