// The exception alarm page inside the frame: hidden output boxes and the listed
// model's hidden group go back as read, an unlisted threshold stays, a chosen one
// is taken at once.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Threshold 300 MB; disk: buzzer, outputs 3, 4 and 41; IP conflict: output 1, e-mail;
// connection: buzzer, output 4; reserved deadbeef.
const char* const kRecord =
    "2c010000010000000c000000000100000000000000000000010000000000000001000000"
    "01000000080000000000000000000000deadbeef";

// counts holds further device fields, led by a comma. Login writes its own alarm_out of 1 before
// these fields, so the tests rely on the later entry taking effect.
Device Exceptions(const char* counts) {
    Device d;
    d.rights = RightsHex(true, true, true);
    d.extra = std::string(counts) + ",\"config_patches\":[" + Patch(0xA05, 0, kRecord) + "]";
    return d;
}

// offset counts bytes, while bytes is already hex and so gives its length in digits: offset 16
// with "01" replaces digits 32 and 33. The record comes in by value, so kRecord stays as it is and
// calls can be nested.
std::string With(std::string hex, size_t offset, const std::string& bytes) {
    return hex.replace(offset * 2, bytes.size(), bytes);
}

}  // namespace

TEST_F(NewSetupTest, ExceptionPageKeepsHiddenOutputsAndAnUnlistedThreshold) {
    Login(Exceptions(",\"alarm_out\":2"));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmOtherAlarm& p = f.m_dlgOtherAlarm;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 939), GetLangString(lang::kOtherAlarms))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // The list has no 300 MB, and the page shows entry 7 in its place. That selection
               // must not count as a choice, so both Sets before the pick below have to leave 2c01
               // in the record.
               EXPECT_EQ(p.m_comboThreshold.GetCurSel(), 7);
               EXPECT_TRUE(p.m_disk.outputs[1].IsWindowVisible());
               // With two alarm outputs the boxes from the third on are hidden, although the disk
               // alarm uses outputs 3, 4 and 41.
               EXPECT_FALSE(p.m_disk.outputs[2].IsWindowVisible());
               EXPECT_TRUE(p.m_connection.buzzer.IsWindowVisible());
               Shot(f.m_hWnd, L"new_setup_exception.png");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               p.m_disk.email.SetCheck(BST_CHECKED);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Byte 16 is the disk group's e-mail flag. The output bits before it, 0c for 3 and
               // 4 and the later 01 for 41, come back unchanged.
               EXPECT_EQ(Hex(Stored(0xA05)), With(kRecord, 16, "01"));
               p.m_comboThreshold.SetCurSel(4);
               // SetCurSel does not notify the page, so the message a user's pick would cause is
               // sent by hand.
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_EXC_THRESHOLD, CBN_SELCHANGE),
                             LPARAM(p.m_comboThreshold.m_hWnd));
               EXPECT_EQ(p.m_cfg.diskThresholdMb, 512u);  // at once
               Press(f, IDC_NEW_SET);
           });
    // 512 is 0x200, stored low byte first as 00020000.
    s.Then([&] { return Ready(f); },
           [&] { EXPECT_EQ(Hex(Stored(0xA05)), With(With(kRecord, 16, "01"), 0, "00020000")); });
    Run(f, s, 0, 1);
}

TEST_F(NewSetupTest, ListedModelExceptionPageHidesTheConnectionGroupAndKeepsIt) {
    Login(Exceptions(",\"alarm_out\":4"));
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewAlarmOtherAlarm& p = f.m_dlgOtherAlarm;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 939), GetLangString(lang::kOtherAlarms))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_FALSE(p.m_connection.buzzer.IsWindowVisible());
               // The device has four outputs here, so it is the listed model and not the count
               // that hides this box.
               EXPECT_FALSE(p.m_disk.outputs[0].IsWindowVisible());
               p.m_ipConflict.buzzer.SetCheck(BST_CHECKED);
               Press(f, IDC_NEW_SET);
           });
    // Byte 20 is the buzzer of the IP conflict group. The hidden connection group, from byte 36
    // on, keeps its buzzer and output 4.
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Hex(Stored(0xA05)), With(kRecord, 20, "01")); });
    Run(f, s, 1, 1);
}
