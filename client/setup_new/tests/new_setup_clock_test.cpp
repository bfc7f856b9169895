// The date and time and the daylight-saving pages inside the frame: Refresh, edit,
// Set, the synchronise-now job, then the bytes the stand-in stored and the calls it logged.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"
#include "new_setup_jobs.h"
#include "posted_objects.h"

using namespace newsetuptest;
using mfctest::Script;

TEST_F(NewSetupTest, DatePageKeepsUnlistedValuesAndSynchronisesWithTheTypedServer) {
    Device d;
    // Date format entry 2, time format 9 (no entry), zone 27, NTP on; the server, then bytes after it.
    d.extra = ",\"config_patches\":[" + Patch(0x103, 4, "02091b01") + "," +
              Patch(0x103, 12, "706f6f6c2e6578616d706c650041ee") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewDeviceDate& p = f.m_dlgDate;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 763), GetLangString(lang::kDateTime))); });
    // Both conditions are needed: the buttons may still be enabled from the page before, and the
    // page may be current before its own read has been reported.
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_DATE_FORMAT), GetLangString(lang::kMMDDYYYYDateFormatEntry).GetString());
               // -1 is no selection. The Set below must not take that for an edit, or the 9 in the
               // record would be overwritten.
               EXPECT_EQ(p.m_comboTimeFormat.GetCurSel(), -1);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_TIME_ZONE), L"GMT+08:00");
               EXPECT_FALSE(p.m_comboTimeZone.IsWindowEnabled());
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_NTP_SERVER), L"pool.example");
               EXPECT_TRUE(p.m_btnSyncNow.IsWindowEnabled());
               Shot(f.m_hWnd, L"new_setup_date.png");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());  // nothing changed, nothing sent
               EXPECT_TRUE(Sets("0x103").empty());
               Control("{\"op\":\"hold_tests\"}");
               // A letter outside ASCII, so that the conversion of the typed text shows in the
               // log: U+00E4 has to arrive as the UTF-8 bytes C3 A4.
               SetText(p.m_hWnd, IDC_NEW_NTP_SERVER, L"zeit.\u00E4.example");
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_NTP_SYNC, BN_CLICKED), LPARAM(p.m_btnSyncNow.m_hWnd));
           });
    s.Then([&] { return Control("{\"op\":\"held_tests\"}").find("\"waiting\":1") != std::string::npos; },
           [&] {
               EXPECT_FALSE(f.m_treePages.IsWindowEnabled());
               EXPECT_FALSE(p.IsWindowEnabled());
               EXPECT_EQ(Status(f), GetLangString(lang::kTestingWait).GetString());
               Control("{\"op\":\"release_tests\"}");
           });
    s.Then([&] { return f.m_treePages.IsWindowEnabled(); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kTestSucceeded).GetString());
               // LogLines returns the quoted log text with its escapes left in, so one logged
               // backslash is two in the line and four in this literal.
               EXPECT_EQ(LogLines("DVR_SyncTimeWithNtp(", "zeit.\\\\xC3\\\\xA4.example").size(), 1u)
                   << LogLines("DVR_SyncTimeWithNtp(")[0];
               EXPECT_TRUE(Sets("0x103").empty());  // synchronising saves nothing
               Control("{\"op\":\"cfg_fault\",\"call\":\"ntp\",\"name\":\"Gate\",\"result\":0}");
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_NTP_SYNC, BN_CLICKED), LPARAM(p.m_btnSyncNow.m_hWnd));
           });
    // The text and the unlocking are awaited together, so the step does not depend on which of
    // them comes first.
    s.Then([&] { return Status(f) == GetLangString(lang::kTestFailed).GetString() && f.m_treePages.IsWindowEnabled(); },
           [&] {
               // Both requests, the one that succeeded and the one that failed, have released
               // their blocks by now.
               EXPECT_EQ(LiveNewSetupJobBlocks(), 0);
               Pick(p.m_comboDateFormat, 0);
               SetText(p.m_hWnd, IDC_NEW_NTP_SERVER, L"a.b");
               Pick(p.m_comboNtp, 0);
               // Switching NTP off disables the server box, yet its text is still stored by Set,
               // as the bytes from 12 on show below.
               EXPECT_FALSE(p.m_editNtpServer.IsWindowEnabled());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x103").size(), 1u);
               std::vector<uint8_t> stored = Stored(0x103);
               // Ends this step on a wrong size, because the ranges below reach up to byte 27.
               ASSERT_EQ(stored.size(), 272u);
               EXPECT_EQ(Hex({stored.begin() + 4, stored.begin() + 8}), "01091b00");  // index + 1; 9 as read
               // The text is written with its terminator and nothing after it: 612e6200 replaces
               // the four bytes of "pool", while ".example", its zero and the 41ee behind it stay
               // as read.
               EXPECT_EQ(Hex({stored.begin() + 12, stored.begin() + 27}), "612e62002e6578616d706c650041ee");
               // Drops the write counted above, so that the last step sees just what follows the
               // Refresh.
               Control("{\"op\":\"clear_log\"}");
               f.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_REFRESH, BN_CLICKED),
                             LPARAM(::GetDlgItem(f.m_hWnd, IDC_NEW_REFRESH)));
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); }, [&] { EXPECT_TRUE(Sets("0x103").empty()); });
    Run(f, s);
}

// A synchronisation request whose message never reached the frame (it closed first) stays in
// the posted-object registry; the registry's end frees it as its own Free does.
TEST_F(NewSetupTest, ASynchronisationRequestNeverTakenIsFreedAsItsBlock) {
    Login();
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewDeviceDate& p = f.m_dlgDate;
    // The registry is shared by the whole process, so the test compares against what was already
    // waiting there instead of expecting zero.
    const size_t outstanding = vistrel::Posted().Outstanding();
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 763), GetLangString(lang::kDateTime))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NEW_NTP_SYNC, BN_CLICKED), LPARAM(p.m_btnSyncNow.m_hWnd));
               EXPECT_EQ(LiveNewSetupJobBlocks(), 1);
               MSG lost;
               // Takes the posted request out of the queue before the frame can handle it. This
               // has to happen in the same step as the click, as the next pump would deliver it
               // and start the job.
               EXPECT_TRUE(::PeekMessageW(&lost, f.m_hWnd, WM_CFG_NTP_SYNC, WM_CFG_NTP_SYNC, PM_REMOVE));
               f.PostMessage(WM_CFG_TEST_RESULT, 0, 0);  // unlocks the frame
           });
    // Waits for the frame to unlock before the closing step that Run adds.
    s.Then([&] { return f.m_treePages.IsWindowEnabled(); }, [] {});
    Run(f, s);
    // Closing the frame did not take the entry with it: the request is still filed, and the empty
    // log below shows that its job never ran.
    EXPECT_EQ(vistrel::Posted().Outstanding(), outstanding + 1);
    EXPECT_TRUE(LogLines("DVR_SyncTimeWithNtp(").empty());
    // Clear has to run the deleter filed with the entry. Forgetting the entry alone would leave
    // the block count at 1.
    vistrel::Posted().Clear();
    EXPECT_EQ(LiveNewSetupJobBlocks(), 0);
}

// Bytes 0 to 3 of the record are start month, start day, end month and end day, with months
// counted from 0. Byte 12 switches daylight saving on, and byte 14 is 1 for by date and 0 for by
// week. The last three words are seconds, low byte first: 201c0000 is 7200 or 02:00:00, 302a0000
// is 10800 or 03:00:00, and 100e0000 is the shift of 3600.
TEST_F(NewSetupTest, DaylightPageRefusesABackwardPeriodAndShowsAWriteInBothModes) {
    Device d;
    // By date, 1 March 02:00:00 to 1 October 03:00:00, one hour, reserved bytes aabbccdd.
    d.extra =
        ",\"config_patches\":[" + Patch(0x104, 0, "0201090100000000aabbccdd01000100201c0000302a0000100e0000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewDeviceDaylight& p = f.m_dlgDaylight;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 763), GetLangString(lang::kDaylightSavingTimeSetupTreePage))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboDateStartMonth.GetCurSel(), 2);
               EXPECT_EQ(p.m_comboDateStartDay.GetCount(), 31);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_DST_DATE_START_DAY), L"1");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_DST_DATE_END_HOUR), L"03");
               EXPECT_TRUE(p.m_comboDateEndMonth.IsWindowEnabled());
               EXPECT_FALSE(p.m_comboWeekEndMonth.IsWindowEnabled());
               Shot(f.m_hWnd, L"new_setup_daylight.png");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               Pick(p.m_comboDateEndMonth, 1);  // February: before the start
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kWarning) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kCheckValuesEntered)).GetString());
               EXPECT_TRUE(Sets("0x104").empty());
               Pick(p.m_comboEnable, 0);  // with daylight saving off the period is not checked
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x104").size(), 1u);
               // The backward period, 1 March to 1 February, is stored as it stands: end month 09
               // became 01 and the switch at byte 12 became 00.
               EXPECT_EQ(Hex(Stored(0x104)), "0201010100000000aabbccdd00000100201c0000302a0000100e0000");
               Control("{\"op\":\"clear_log\"}");
               Pick(p.m_comboEnable, 1);
               Pick(p.m_comboDateStartMonth, 0);
               // SetCurSel sends no CBN_SELCHANGE, so the page learns of day 31 when the month
               // changes next and has to fit it into the shorter list.
               p.m_comboDateStartDay.SetCurSel(30);  // 31 January
               Pick(p.m_comboDateStartMonth, 1);     // February: the 28th
               EXPECT_EQ(p.m_comboDateStartDay.GetCurSel(), 27);
               Pick(p.m_comboDateEndMonth, 10);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x104").size(), 1u);
               // 011c0a01 is 28 February to 1 November: day 28 is 1c, and month index 10 is 0a.
               EXPECT_EQ(Hex(Stored(0x104)), "011c0a0100000000aabbccdd01000100201c0000302a0000100e0000");
               // The by-week controls show the same months and times.
               EXPECT_EQ(p.m_comboWeekStartMonth.GetCurSel(), 1);
               EXPECT_EQ(p.m_comboWeekEndMonth.GetCurSel(), 10);
               EXPECT_EQ(p.m_comboWeekStartHour.GetCurSel(), 2);
               EXPECT_EQ(p.m_comboWeekEndHour.GetCurSel(), 3);
               // By week, same day: 02:00:00 to 02:59:59 with one hour is refused.
               Pick(p.m_comboMode, 0);
               EXPECT_TRUE(p.m_comboWeekEndMonth.IsWindowEnabled());
               EXPECT_FALSE(p.m_comboDateEndMonth.IsWindowEnabled());
               Pick(p.m_comboWeekEndMonth, 1);
               p.m_comboWeekEndHour.SetCurSel(2);
               p.m_comboWeekEndMin.SetCurSel(59);
               p.m_comboWeekEndSec.SetCurSel(59);
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_NE(Status(f).find(GetLangString(lang::kCheckValuesEntered).GetString()), std::wstring::npos);
               EXPECT_TRUE(Sets("0x104").empty());
               // The end moves by one second to 03:00:00, which makes the period exactly the 3600
               // seconds of the shift. That is accepted, so the limit itself is allowed.
               p.m_comboWeekEndHour.SetCurSel(3);
               p.m_comboWeekEndMin.SetCurSel(0);
               p.m_comboWeekEndSec.SetCurSel(0);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Written by week; the by-date controls follow.
               EXPECT_EQ(Hex(Stored(0x104)), "011c010100000000aabbccdd01000000201c0000302a0000100e0000");
               // Read as dates the record now runs backward, from 28 February to 1 February. It
               // was still written, because the check follows the chosen mode.
               EXPECT_EQ(p.m_comboDateEndMonth.GetCurSel(), 1);
               EXPECT_EQ(p.m_comboDateEndDay.GetCount(), 28);
           });
    Run(f, s);
}
