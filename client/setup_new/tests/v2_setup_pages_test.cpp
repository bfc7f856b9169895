// The V2 pages over the newer pages inside the V2 frame: which records a Set
// writes, in which order, and the bytes the stand-in holds afterwards.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "v2_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

namespace {

// Rebuilds one hour's word from the raw record, lowest byte first, by shifting in bytes 7 down to
// 0. Hours lie day after day, 8 bytes each, so day 1, hour 0 starts at (1 * 24 + 0) * 8 = 192.
// Both indexes count from 0, and at() throws on a record that is too short instead of reading past
// its end.
uint64_t HourMask(const std::vector<uint8_t>& schedule, size_t day, size_t hour) {
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = v << 8 | schedule.at((day * 24 + hour) * 8 + size_t(b));
    return v;
}

}  // namespace

// Walks one frame through six Sets, so each step starts from what the last one left in the page's
// shadows and in the log: standard alone, nothing changed, refused 0x102, its repeat, refused
// 0x106, its repeat. The queued steps hold references to the locals, which must therefore live
// until Run has returned.
TEST_F(V2SetupTest, DeviceInformationWritesTheStandardAloneAndStopsAtAFailedRecordWhichTheNextSetSends) {
    Device d;
    d.extra = ",\"config_patches\":[" + Patch(0x107, 112, "01000000") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageDevInfo& p = f.m_pageDevInfo;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_INFO_STANDARD), L"PAL");
               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(p.m_hWnd, IDC_NEW_INFO_SAVER)));
               p.m_comboStandard.SetCurSel(0);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               EXPECT_EQ(Sets("0x105").size(), 1u);
               EXPECT_TRUE(Sets("0x102").empty());
               EXPECT_TRUE(Sets("0x106").empty());
               // The standard is written by 0x105 but read back in 0x107, where byte 112 turns
               // from 1 to 0.
               EXPECT_EQ(Stored(0x107).at(112), 0);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 238));
               // Command 258 is 0x102. The fault hits one call, so the Set after this one gets
               // through.
               Control(R"({"op":"cfg_fault","call":"set","command":258,"times":1})");
               SetText(p.m_hWnd, IDC_NEW_INFO_NAME, L"Hall");
               p.m_comboStandard.SetCurSel(1);
               p.m_comboOutput.SetCurSel(p.m_comboOutput.GetCount() - 1);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 241));
               EXPECT_EQ(Sets("0x105").size(), 1u);  // the first Set's only
               EXPECT_TRUE(Sets("0x106").empty());
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               // Refused calls are logged too, so the repeat's three writes come on top of the
               // first 0x105 and the failed 0x102: 1 + 1 + 3 = 5.
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(").size(), 5u);  // 105, failed 102, 102, 106, 105
               EXPECT_EQ(Stored(0x107).at(112), 1);
               // An output whose 0x106 fails after its record went through.
               ASSERT_GT(p.m_comboOutput.GetCount(), 1);
               Control("{\"op\":\"clear_log\"}");
               Control(R"({"op":"cfg_fault","call":"set","command":262,"times":1})");
               p.m_comboOutput.SetCurSel(0);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 241));
               EXPECT_EQ(Sets("0x106").size(), 1u);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               EXPECT_EQ(Sets("0x106").size(), 2u);  // the refused output went again
           });
    Run(f, s);
}

// Only the name is changed, so 0x102 is sent once and has to carry the hidden values unharmed. The
// unlisted standard must not be mistaken for an edit either, or a 0x105 would follow.
TEST_F(V2SetupTest, AStandardTheListDoesNotOfferAndHiddenRowsGoBackAsRead) {
    Device d;
    // Standard 2; 12 network users, which the hidden list would show as 9.
    d.extra = ",\"config_patches\":[" + Patch(0x107, 112, "02000000") + "," + Patch(0x102, 128, "0c000000") + "," +
              Patch(0x102, 132, "bbbb1000") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // The list holds indexes 0 and 1, so a stored 2 leaves nothing selected. The Set
               // then falls back to the value read: 2 against 2 is no change and no 0x105.
               EXPECT_EQ(f.m_pageDevInfo.m_comboStandard.GetCurSel(), CB_ERR);
               SetText(f.m_pageDevInfo.m_hWnd, IDC_NEW_INFO_NAME, L"Hall");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x102").size(), 1u);
               EXPECT_TRUE(Sets("0x105").empty());
               EXPECT_EQ(Stored(0x102).at(128), 12);
           });
    Run(f, s);
}

// The device's slot holds UTF-8 and the edit UTF-16, so a name outside ASCII shows whether both
// directions convert. The last Set checks that a refreshed name compares equal to its shadow.
TEST_F(V2SetupTest, NtpServerGoesToTheDeviceAsUtf8WithinItsSlot) {
    Device d;
    d.extra = ",\"config_patches\":[" + Patch(0x103, 8, "a1a2a3a4") + "," + Patch(0x103, 150, "5a5a") + "," +
              Patch(0x103, 270, "7e7e") + "]";
    Login(d);
    const std::vector<uint8_t> before = Stored(0x103);
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 765), 775)); });
    s.Then([&] { return f.CurrentPage() == &f.m_pageDateTime && Ready(f); },
           [&] {
               SetText(f.m_pageDateTime.m_hWnd, IDC_NEW_NTP_SERVER, L"\u65F6\u95F4.example");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               std::vector<uint8_t> want = before;
               const std::string utf8 = "\xE6\x97\xB6\xE9\x97\xB4.example";
               // The slot starts at byte 12. The two characters take 3 bytes each and .example
               // takes 8, so the name fills bytes 12 to 25 and the terminator goes to byte 26.
               std::copy(utf8.begin(), utf8.end(), want.begin() + 12);
               want[12 + utf8.size()] = 0;
               EXPECT_EQ(Hex(Stored(0x103)), Hex(want));
               Press(f, IDC_V2_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_pageDateTime.m_hWnd, IDC_NEW_NTP_SERVER), L"\u65F6\u95F4.example");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Sets("0x103").size(), 1u); });
    Run(f, s);
}

// The refusal has to come before any record is sent. Nothing is edited here: the period read from
// the device is itself the one the page turns down at Set.
TEST_F(V2SetupTest, ARefusedDaylightPeriodWritesNothing) {
    Device d;
    // By date, enabled, 1 October to 1 March.
    d.extra =
        ",\"config_patches\":[" + Patch(0x104, 0, "0901020100000000aabbccdd01000100201c0000302a0000100e0000") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 765), 789)); });
    s.Then([&] { return f.CurrentPage() == &f.m_pageDst && Ready(f); }, [&] { Press(f, IDC_V2_SET); });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 751, 970));
               EXPECT_TRUE(Sets("0x104").empty());
           });
    Run(f, s);
}

// Runs the same script for a device whose two records agree and for one where 0x301 says the name
// is shown and 0x303 says it is not. No control is touched, so a write can only come from the
// disagreement.
TEST_F(V2SetupTest, ChannelNameWritesBothRecordsOnlyWhenTheyDisagree) {
    for (const char* osd : {"01", "00"}) {
        SCOPED_TRACE(osd);
        Device d;
        d.extra = ",\"config_patches\":[" + ItemPatch(0x301, 0, 4, "01000000") + "," + ItemPatch(0x303, 0, 4, osd) +
                  "]";
        Login(d);
        const bool agree = std::string(osd) == "01";
        CDlgDvrCfgNewV2 f;
        Script s;
        s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 329)); });
        s.Then([&] { return f.CurrentPage() == &f.m_pageLive && Ready(f); }, [&] { Press(f, IDC_V2_SET); });
        s.Then([&] { return Ready(f); },
               [&] {
                   EXPECT_EQ(ItemSets("0x301", 0).size(), agree ? 0u : 1u);
                   EXPECT_EQ(ItemSets("0x303", 0).size(), agree ? 0u : 1u);
                   if (!agree) {
                       EXPECT_EQ(Stored(0x301, 0).at(4), 0);
                       // Finding 0x301 in the first line fixes the order, channel name before OSD.
                       // find returns npos when the text is absent, so a result below npos means
                       // it is there.
                       EXPECT_LT(LogLines("DVR_SetDVRConfig(")[0].find("0x301"), std::string::npos);
                   }
                   Press(f, IDC_V2_SET);
               });
        s.Then([&] { return Ready(f); },
               [&] {
                   EXPECT_EQ(Status(f), Line(f, 244, 238));
                   EXPECT_EQ(LogLines("DVR_SetDVRConfig(").size(), agree ? 0u : 2u);
               });
        Run(f, s);
        // Ends this round's device by hand so that the next Login starts a fresh one. gtest calls
        // TearDown again after the test body, with server_ already null by then.
        TearDown();
        server_ = nullptr;
    }
}

// A refused OSD write leaves the show-name switch unsaved: the next Set sends it
// again, and a read shows it.
TEST_F(V2SetupTest, ChannelNameSwitchWhoseOsdWriteFailedGoesAgainWithTheNextSet) {
    Device d;
    d.extra = ",\"config_patches\":[" + ItemPatch(0x301, 0, 4, "01000000") + "," + ItemPatch(0x303, 0, 4, "01") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    CDlgCfgPageLive& p = f.m_pageLive;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 329)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboShowName.GetCurSel(), 1);
               // Command 771 is 0x303. 0x301 is written before it and takes the 0, so the two
               // records disagree after this Set.
               Control(R"({"op":"cfg_fault","call":"set","command":771,"times":1})");
               Pick(p.m_comboShowName, 0);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 241));
               EXPECT_EQ(ItemSets("0x303", 0).size(), 1u);
               // Byte 4 keeps its 1 because the write was refused. The page goes on counting the
               // switch as unsaved by comparing it with this record and not with 0x301.
               EXPECT_EQ(Stored(0x303, 0).at(4), 1);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               EXPECT_EQ(ItemSets("0x303", 0).size(), 2u);
               EXPECT_EQ(Stored(0x303, 0).at(4), 0);
               Press(f, IDC_V2_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 243, 240));
               EXPECT_EQ(p.m_comboShowName.GetCurSel(), 0);
           });
    Run(f, s);
}

// A failed read of the newly chosen channel leaves the old channel's name in the
// edit: the next Set reads the channel and shows it, and writes nothing.
TEST_F(V2SetupTest, ChannelNameSetAfterAFailedChannelChangeShowsTheNewChannel) {
    Device d;
    // Each 0x301 patch holds the switch, 1, in bytes 4 to 7 and the name from byte 8: 43414d31 is
    // CAM1 in ASCII, 43414d32 is CAM2.
    d.extra = ",\"config_patches\":[" + ItemPatch(0x301, 0, 4, "0100000043414d31") + "," +
              ItemPatch(0x303, 0, 4, "01") + "," + ItemPatch(0x301, 1, 4, "0100000043414d32") + "," +
              ItemPatch(0x303, 1, 4, "01") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    CDlgCfgPageLive& p = f.m_pageLive;
    // Counts the tries at channel 1's record, refused ones included. Waiting for the count as well
    // as for Ready keeps a step from running in an idle moment before the read was made.
    auto reads = [] { return LogLines("DVR_GetDVRConfig(", ", 0x301, 1,").size(); };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 329)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_LIVE_NAME), L"CAM1");
               Control(R"({"op":"cfg_fault","call":"get","command":769,"times":1})");
               Pick(p.m_comboChannel, 1);
           });
    s.Then([&] { return reads() == 1 && Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 243, 241));
               // The list already says channel 1 while the edit still says CAM1, so a write now
               // would give the second channel the first one's name.
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return reads() == 2 && Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 243, 240));
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NEW_LIVE_NAME), L"CAM2");
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               EXPECT_EQ(Bytes(Stored(0x301, 1), 8, 4), "43414d32");
           });
    Run(f, s);
}

// The same on the mask page: the Set after a failed channel change shows the new
// channel's masks and video instead of writing into the old channel's count.
TEST_F(V2SetupTest, PrivacyMaskSetAfterAFailedChannelChangeShowsTheNewChannel) {
    Device d;
    d.extra = ",\"config_patches\":[" + ItemPatch(0x303, 0, 152, "01000000") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageliveShelter& p = f.m_pageShelter;
    auto reads = [] { return LogLines("DVR_GetDVRConfig(", ", 0x303, 1,").size(); };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 329), 800)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_nMaskCount, 1);
               Control(R"({"op":"cfg_fault","call":"get","command":771,"times":1})");
               Pick(p.m_comboChannel, 1);
           });
    s.Then([&] { return reads() == 1 && Ready(f); }, [&] { Press(f, IDC_V2_SET); });
    s.Then([&] { return reads() == 2 && Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 243, 240));
               EXPECT_EQ(p.m_nMaskCount, 0);
               EXPECT_EQ(p.m_nVideoChannel, 1);
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s);
}

TEST_F(V2SetupTest, PrivacyMasksCountTheLeadingMasksInUse) {
    Device d;
    // Masks lie 12 bytes apart from 152: mask 0 is in use, mask 1 at 164 is not, mask 2 at 176 is.
    d.extra = ",\"config_patches\":[" + ItemPatch(0x303, 0, 152, "01000000") + "," +
              ItemPatch(0x303, 0, 164, "00000000") + "," + ItemPatch(0x303, 0, 176, "01000000") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Group(f, 329), 800)); });
    s.Then([&] { return f.CurrentPage() == &f.m_pageShelter && Ready(f); },
           [&] {
               // Counting stops at the first unused mask, so mask 2 is left out and the count is
               // 1, not 2.
               EXPECT_EQ(f.m_pageShelter.m_nMaskCount, 1);
               f.m_pageShelter.m_cfg.masks[2].x = 7;  // drawn on the page
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(ItemSets("0x303", 0).size(), 1u);
               // x lies 4 bytes into a mask: 176 + 4 = 180. The whole record is sent, so a mask
               // behind the gap is saved as well.
               EXPECT_EQ(Stored(0x303, 0).at(180), 7);
           });
    Run(f, s);
}

// Unlike the channel pages, where a Set after a failed channel change reads again, this Set
// reports a failed write. No schedule was read, so sending one would overwrite the device's
// schedule with data that never came from it.
TEST_F(V2SetupTest, RecordScheduleSetAfterAFailedReadIsAWriteFailure) {
    Login();
    Control(R"({"op":"cfg_fault","call":"get","command":1283,"times":1})");
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 801)); });
    s.Then([&] { return f.CurrentPage() == &f.m_pageScheduleRecord && Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 243, 241));
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 241));
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s);
}

// Three Sets on one frame: buzzer only, box ticked, box cleared. Each leaves its shadow and log
// for the next, so they cannot be reordered.
TEST_F(V2SetupTest, AlarmOutputBoxRebuildsTheScheduleOnlyWhenChanged) {
    Device d;
    // Minutes on day 2 only, and bits 60-63 of day 1's first hour.
    d.extra = ",\"config_patches\":[" + ItemPatch(0xC02, 0, 192, "ff00000000000000") + "," +
              ItemPatch(0xC02, 0, 0, "00000000000000f0") + "]";
    Login(d);
    const std::vector<uint8_t> before = Stored(0xC02, 0);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageAlarmOut& p = f.m_pageAlarmOut;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 842)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // Unticked although the record is not empty: the box looks at the first day alone,
               // and bits 60-63 there are no minutes. The patch at 192 belongs to the second day,
               // since 24 * 8 = 192.
               EXPECT_EQ(p.m_checkOutput.GetCheck(), BST_UNCHECKED);
               EXPECT_FALSE(p.m_comboDelay.IsWindowVisible());
               Shot(f.m_hWnd, L"v2_setup_alarm_output.png");
               Pick(p.m_comboEnable, p.m_comboEnable.GetCurSel() == 1 ? 0 : 1);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               EXPECT_EQ(Sets("0xc03").size() + Sets("0xC03").size(), 1u);
               EXPECT_TRUE(ItemSets("0xc02", 0).empty() && ItemSets("0xC02", 0).empty());
               EXPECT_EQ(Hex(Stored(0xC02, 0)), Hex(before));
               p.m_checkOutput.SetCheck(BST_CHECKED);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const std::vector<uint8_t> st = Stored(0xC02, 0);
               // The ticked box adds bits 0 to 59 to what was there. This hour already had bits 60
               // to 63, which gives all 64.
               EXPECT_EQ(HourMask(st, 0, 0), ~uint64_t(0));
               // Hour 0 of the first day was checked above, so that day starts at 1; the other 167
               // hours hold bits 0 to 59 and nothing else.
               for (size_t day = 0; day < 7; ++day)
                   for (size_t h = day ? 0 : 1; h < 24; ++h)
                       EXPECT_EQ(HourMask(st, day, h), (uint64_t(1) << 60) - 1) << day << " " << h;
               EXPECT_EQ(LogLines("DVR_SetDVRConfig(").size(), 2u);
               p.m_checkOutput.SetCheck(BST_UNCHECKED);
               Press(f, IDC_V2_SET);
           });
    // Clearing the box zeroes the whole record, bits 60-63 included: 7 * 24 * 8 = 1344 bytes, two
    // hex digits each.
    s.Then([&] { return Ready(f); },
           [&] { EXPECT_EQ(Hex(Stored(0xC02, 0)), std::string(1344 * 2, '0')); });
    Run(f, s);
}

// The failed Set has already filled the page's working schedule with minutes. Unless the next take
// starts again from the record as read, the unticked box would still send that filled schedule.
TEST_F(V2SetupTest, AlarmOutputBoxSetBackAfterAFailedWriteSendsNothing) {
    Device d;
    d.extra = ",\"config_patches\":[" + ItemPatch(0xC02, 0, 192, "ff00000000000000") + "]";  // minutes on day 2 only
    Login(d);
    const std::vector<uint8_t> before = Stored(0xC02, 0);
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageAlarmOut& p = f.m_pageAlarmOut;
    size_t writes = 0;
    auto scheduleWrites = [] { return ItemSets("0xc02", 0).size() + ItemSets("0xC02", 0).size(); };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 842)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_checkOutput.GetCheck(), BST_UNCHECKED);
               Control(R"({"op":"cfg_fault","call":"set","command":3074,"times":1})");
               p.m_checkOutput.SetCheck(BST_CHECKED);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 241));
               // Taken after the failed Set, so the later check needs no assumption on whether the
               // log counts a refused call.
               writes = scheduleWrites();
               p.m_checkOutput.SetCheck(BST_UNCHECKED);  // back to what the device holds
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(scheduleWrites(), writes);
               EXPECT_EQ(Hex(Stored(0xC02, 0)), Hex(before));
           });
    Run(f, s);
}

// The end minute counts as inside the span, so an equal start and end make a span of one minute,
// while a start later than the end is refused.
TEST_F(V2SetupTest, SegmentEditorOfTheRecordScheduleRefusesThenAddsOneMinute) {
    Login();
    boxes_.clear();
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageScheduleRecord& p = f.m_pageScheduleRecord;
    HWND editor = nullptr;
    // Captures editor by reference because the window is only found in a later step. Entries are
    // numbered from 0, so the index equals the hour or minute.
    auto pick = [&](int id, int index) { ::SendDlgItemMessageW(editor, id, CB_SETCURSEL, WPARAM(index), 0); };
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 801)); });
    // The click is posted, not sent, so this step can return while the editor is open and a later
    // step can work in it.
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] { mfctest::PostClick(p.m_hWnd, IDC_NEW_SCHED_ADD); });
    s.Then([&] { return (editor = mfctest::FindDialog(GetLangString(lang::kAddDeviceUserPage))) != nullptr; },
           [&] {
               pick(IDC_NEW_SPAN_START_HOUR, 8);
               pick(IDC_NEW_SPAN_START_MIN, 31);
               pick(IDC_NEW_SPAN_END_HOUR, 8);
               pick(IDC_NEW_SPAN_END_MIN, 30);
               ::SendMessageW(editor, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
               // 08:31 to 08:30 is refused with one message and the editor stays open with its
               // entries, so only the start minute needs correcting.
               ASSERT_EQ(boxes_.size(), 1u);
               EXPECT_EQ(boxes_[0].text, GetLangString(lang::kStartTimeMustNot).GetString());
               EXPECT_TRUE(::IsWindowVisible(editor));
               pick(IDC_NEW_SPAN_START_MIN, 30);
               ::SendMessageW(editor, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
           });
    s.Then([&] { return !::IsWindow(editor); }, [&] { Press(f, IDC_V2_SET); });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               const std::vector<uint8_t> st = Stored(0x503, 0);
               // 08:30 to 08:30 sets bit 30 of hour 8 on the first day and no other bit in that
               // hour.
               EXPECT_EQ(HourMask(st, 0, 8), uint64_t(1) << 30);
           });
    Run(f, s);
}

// The three alarm pages hide their rows the V2 frame has no use for; the motion page reads its
// sensitivities from 0, the stored value being the entry either way.
TEST_F(V2SetupTest, AlarmPagesHideTheirRowsAndMotionSensitivityReadsFromZero) {
    Device d;
    d.extra = ",\"config_patches\":[" + ItemPatch(0x901, 0, 8, "03000000") + "]";
    Login(d);
    CDlgDvrCfgNewV2 f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 995)); });
    s.Then([&] { return f.CurrentPage() == &f.m_pageMotion && Ready(f); },
           [&] {
               CDlgDvrCfgPageAlarmMotion& p = f.m_pageMotion;
               for (int id : {IDC_NEW_MOTION_DELAY_LABEL, IDC_NEW_MOTION_DELAY, 2162})
                   EXPECT_FALSE(StyleShown(p, id)) << id;
               EXPECT_TRUE(StyleShown(p, IDC_NEW_MOTION_SENSITIVITY));
               std::vector<std::wstring> entries;
               for (int i = 0; i < p.m_comboSensitivity.GetCount(); ++i) {
                   CString t;
                   p.m_comboSensitivity.GetLBText(i, t);
                   entries.push_back(t.GetString());
               }
               EXPECT_EQ(entries, (std::vector<std::wstring>{L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7"}));
               EXPECT_EQ(p.m_comboSensitivity.GetCurSel(), 3);
               Choose(f, Child(f, Group(f, 997), 845));
           });
    s.Then([&] { return f.CurrentPage() == &f.m_pageSensor && Ready(f); },
           [&] {
               for (int id : {IDC_NEW_SENSOR_DELAY_LABEL, IDC_NEW_SENSOR_DELAY})
                   EXPECT_FALSE(StyleShown(f.m_pageSensor, id)) << id;
               Choose(f, Child(f, Group(f, 997), 846));
           });
    s.Then([&] { return f.CurrentPage() == &f.m_pageLink0 && Ready(f); },
           [&] {
               for (int id : {IDC_NEW_LINK_EMAIL_LABEL, IDC_NEW_LINK_EMAIL})
                   EXPECT_FALSE(StyleShown(f.m_pageLink0, id)) << id;
               // Entry 846 exists under two groups: 997 leads to m_pageLink0 and 996 to
               // m_pageLink2, so both are visited.
               Choose(f, Child(f, Group(f, 996), 846));
           });
    s.Then([&] { return f.CurrentPage() == &f.m_pageLink2 && Ready(f); },
           [&] {
               for (int id : {IDC_NEW_LINK_EMAIL_LABEL, IDC_NEW_LINK_EMAIL})
                   EXPECT_FALSE(StyleShown(f.m_pageLink2, id)) << id;
           });
    Run(f, s, 0, 1);
}
