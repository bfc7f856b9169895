// The ports, device-information and video-standard pages inside the frame: Refresh,
// edit, Set, then the bytes the stand-in stored and the calls it logged.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "new_setup_fixture.h"
#include "vistrel/host_checksum.h"

using namespace newsetuptest;
using mfctest::Script;
using namespace vistrel::devcfg;

// Each step waits until the frame is idle, checks what the previous Set did and prepares the next
// one. The log is not cleared in between, so the single 0x602 write counted at the end also proves
// that the three earlier Sets sent nothing.
TEST_F(NewSetupTest, PortsPageWritesOnlyChangedAcceptablePortsAndKeepsTheReservedBytes) {
    Device d;
    // 1538 is 0x602. The record is 12 bytes followed by 16 more, 28 in all. Bytes 8-9 are 90 1f,
    // low byte first, so 0x1f90 = 8080; bytes 10-11 are 70 17, so 0x1770 = 6000. The other bytes
    // all differ from zero, so a write that blanked them would show.
    d.extra = R"(,"config_records":[{"command":1538,"channel":-1,"hex":")"
              "0102030405060708901f7017"
              "1112131415161718191a1b1c1d1e1f20\"}]";
    Login(d);
    // Taken before the frame opens, so the final comparison covers all 28 bytes and not just the
    // two ports.
    const std::vector<uint8_t> before = Stored(0x602);
    ASSERT_EQ(before.size(), 28u);
    CDlgDvrsetupNewBase f;
    Script s;
    HWND page = nullptr;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kAdvanced))); });
    // The page is tested together with Ready, because Ready alone does not say which page the
    // frame is showing.
    s.Then([&] { return f.CurrentPage() == &f.m_dlgNetAdvanced && Ready(f); },
           [&] {
               // Kept outside the lambda because the later steps use the same window handle.
               page = f.m_dlgNetAdvanced.m_hWnd;
               EXPECT_EQ(rig::Text(page, IDC_NEW_HTTP_PORT), L"8080");
               EXPECT_EQ(rig::Text(page, IDC_NEW_SERVER_PORT), L"6000");
               Shot(f.m_hWnd, L"new_setup_ports.png");
               // The text differs but the number is still 8080, so this Set must find nothing
               // changed: ports are compared as numbers.
               SetText(page, IDC_NEW_HTTP_PORT, L"08080");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(Sets("0x602").empty());
               // 70000 does not fit the two bytes of the port. Cut to 16 bits it would become
               // 4464, so it has to be refused and not stored.
               SetText(page, IDC_NEW_HTTP_PORT, L"70000");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kWarning) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kCheckValuesEntered)).GetString());
               // 9090 is a good port, but the empty server port beside it makes the page refuse
               // the whole Set. The 9090 stays in its edit and goes out two steps on, together
               // with 6001.
               SetText(page, IDC_NEW_HTTP_PORT, L"9090");
               SetText(page, IDC_NEW_SERVER_PORT, L"");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_NE(Status(f).find(GetLangString(lang::kCheckValuesEntered).GetString()), std::wstring::npos);  // server port 0 refused
               EXPECT_TRUE(Sets("0x602").empty());
               SetText(page, IDC_NEW_SERVER_PORT, L"6001");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               EXPECT_EQ(Sets("0x602").size(), 1u);
               // Only four bytes may differ from the first reading: 9090 is 0x2382, stored as 82
               // 23, and 6001 is 0x1771, stored as 71 17. The remaining 24 must come back as they
               // were read.
               std::vector<uint8_t> want = before;
               want[8] = 0x82, want[9] = 0x23;    // 9090
               want[10] = 0x71, want[11] = 0x17;  // 6001
               EXPECT_EQ(Hex(Stored(0x602)), Hex(want));
           });
    Run(f, s);
}

TEST_F(NewSetupTest, DeviceInformationWritesTheRecordAndTheOutputAfterIt) {
    Device d;
    // The patches put marks at bytes 0-3 and 132-133, output 1 at byte 12 and a user maximum of 12
    // at byte 128. The value at byte 44 is 0x1ff, which has nine bits set, and the output list
    // below has nine entries. Bytes 134-135 hold the limit of 16, which gives the users list the
    // 17 entries 0 to 16.
    d.extra = ",\"config_patches\":[" + Patch(0x102, 0, "a1a2a3a4") + "," + Patch(0x102, 12, "01000000") + "," +
              Patch(0x102, 44, "ff010000") + "," + Patch(0x102, 128, "0c000000") + "," + Patch(0x102, 132, "bbbb1000") +
              "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    Script s;
    HWND page = nullptr;
    // Sixteen two-byte letters: exactly the 32 bytes of the field.
    const std::wstring longName(16, L'\u00C4');
    // No page is chosen here: device information is the page the frame opens with.
    s.Then([&] { return Ready(f); },
           [&] {
               page = f.m_dlgDeviceInfo.m_hWnd;
               EXPECT_EQ(f.m_dlgDeviceInfo.m_comboOutput.GetCount(), 9);
               EXPECT_EQ(f.m_dlgDeviceInfo.m_comboUsers.GetCount(), 17);
               EXPECT_EQ(rig::Text(page, IDC_NEW_INFO_USERS), L"9");  // 12 is shown as 9
               SetText(page, IDC_NEW_INFO_NAME, L"Hall");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x102").size(), 1u);
               // The output was not touched, so the second block stays unsent.
               EXPECT_TRUE(Sets("0x106").empty());
               std::vector<uint8_t> stored = Stored(0x102);
               // The length 5 is given so that the terminating zero after the name is compared
               // too.
               EXPECT_EQ(std::string(stored.begin() + 52, stored.begin() + 57), std::string("Hall\0", 5));
               EXPECT_EQ(stored[128], 9);  // the shown maximum went to the device
               // These four bytes and the two at 132 carry the marks from the patches, so a record
               // built from the controls alone would fail here.
               EXPECT_EQ(Hex({stored.begin(), stored.begin() + 4}), "a1a2a3a4");
               EXPECT_EQ(Hex({stored.begin() + 132, stored.begin() + 134}), "bbbb");
               // The next step counts and orders the writes, so the log must hold only those of
               // the coming Set.
               Control("{\"op\":\"clear_log\"}");
               SelectComboByData(f.m_dlgDeviceInfo.m_comboOutput, 2);  // 1280 X 720
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Both sends are logged under the same call name, so their order can be read here:
               // the record first, the output block second.
               auto sets = LogLines("DVR_SetDVRConfig(");
               ASSERT_EQ(sets.size(), 2u);
               EXPECT_NE(sets[0].find(", 0x102, -1,"), std::string::npos);
               EXPECT_NE(sets[1].find(", 0x106, -1,"), std::string::npos);
               // The 0x106 block: output first, then bytes 16-135, then bytes 0-11 of the record.
               std::vector<uint8_t> stored = Stored(0x102);
               // Guards the copy below, which reads sizeof rec bytes from the vector. A failed
               // ASSERT leaves only this lambda, not the test.
               ASSERT_EQ(stored.size(), sizeof(NewDeviceCfg));
               NewDeviceCfg rec;
               std::memcpy(&rec, stored.data(), sizeof rec);
               EXPECT_EQ(rec.outputResolution, 2u);
               // The expected block is built from the record the device now holds, so it includes
               // the new output 2 and whatever else the Set stored.
               NewOutputCfg out = MakeOutputCfg(rec);
               char crc[32];
               // The log line gives a checksum of the block and not its bytes. Comparing it with
               // the checksum of the expected block checks the entire contents, in the log's form
               // of eight lowercase hex digits.
               std::snprintf(crc, sizeof crc, "crc=%08x", unsigned(vistrel::HostChecksum(&out, sizeof out)));
               EXPECT_NE(sets[1].find(crc), std::string::npos) << sets[1] << " " << crc;
               Control("{\"op\":\"clear_log\"}");
               SetText(page, IDC_NEW_INFO_NAME, longName.c_str());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x102").size(), 1u);
               std::vector<uint8_t> stored = Stored(0x102);
               // U+00C4 is c3 84 in UTF-8, so 16 letters fill bytes 52 to 83 and leave no room for
               // a terminating zero.
               for (int i = 0; i < 32; i += 2) EXPECT_EQ(Hex({stored[52 + i], stored[53 + i]}), "c384") << i;
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // The stored field has no terminator, so reading it back must stop after 32 bytes
               // and not run on into byte 84.
               EXPECT_EQ(rig::Text(page, IDC_NEW_INFO_NAME), longName);
               // The edit takes no 33rd byte.
               HWND edit = ::GetDlgItem(page, IDC_NEW_INFO_NAME);
               ::SendMessageW(edit, EM_SETSEL, 32, 32);
               ::SendMessageW(edit, WM_CHAR, L'Z', 1);
               // The edit holds 16 characters, so a selection at 32 falls at the end of the text
               // and the Z would be appended. The limit therefore has to count UTF-8 bytes:
               // counted in characters, there would still be room.
               EXPECT_EQ(rig::Text(page, IDC_NEW_INFO_NAME), longName);
               Control("{\"op\":\"clear_log\"}");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());  // Refresh then Set: nothing to send
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               Shot(f.m_hWnd, L"new_setup_device_info_set.png");
           });
    Run(f, s);
}

TEST_F(NewSetupTest, AFailedFirstReadThenSetShowsTheRecordAndSendsNothing) {
    Login();
    // 258 is 0x102. The fault hits one read only: the one the page makes on opening fails, and the
    // one made by Set succeeds.
    Control(R"({"op":"cfg_fault","call":"get","command":258,"times":1})");
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kFailed)).GetString());
               EXPECT_EQ(rig::Text(f.m_dlgDeviceInfo.m_hWnd, IDC_NEW_INFO_NAME), L"");
               // The page holds no record yet. Writing now would send blank fields over the
               // device's values, so Set has to read first.
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // The status speaks of reading although Set was pressed, which tells the user that
               // the values have only now arrived and nothing was saved.
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               EXPECT_EQ(rig::Text(f.m_dlgDeviceInfo.m_hWnd, IDC_NEW_INFO_NAME), L"Gate");
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s);
}

TEST_F(NewSetupTest, VideoStandardFromNtscToPal) {
    Device d;
    // Byte 112 of the 0x107 record holds the standard; 0 is NTSC and 1 is PAL, as the steps below
    // show.
    d.extra = ",\"config_patches\":[" + Patch(0x107, 112, "00000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 763), GetLangString(lang::kVideoStandard))); });
    s.Then([&] { return f.CurrentPage() == &f.m_dlgVideoFormat && Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_dlgVideoFormat.m_hWnd, IDC_NEW_STANDARD), L"NTSC");
               EXPECT_NE(rig::Text(f.m_hWnd, IDC_NEW_PAGE_TITLE).find(GetLangString(lang::kDeviceRestartsWhenVideo).GetString()),
                         std::wstring::npos);
               Shot(f.m_hWnd, L"new_setup_video_standard.png");
               f.m_dlgVideoFormat.m_comboStandard.SetCurSel(1);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x105").size(), 1u);
               EXPECT_TRUE(Sets("0x107").empty());
               EXPECT_EQ(Stored(0x107).at(112), 1);
               // The Refresh makes the page show what the device holds, not what the user picked,
               // before the last Set compares against it.
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(f.m_dlgVideoFormat.m_hWnd, IDC_NEW_STANDARD), L"PAL");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString()); });
    Run(f, s);
}

namespace {

// A later page built on the device-information page, as the V2 pages are.
class CDerivedInfoPage : public CDlgDvrsetupNewDeviceInfo {
    // Without its own runtime class the page would report that of its base, and IsKindOf could not
    // tell the two apart.
    DECLARE_DYNAMIC(CDerivedInfoPage)
public:
    int refreshes = 0;

protected:
    // Returns without calling the base handler, so a refresh sent to this page only counts and
    // reads nothing from a device.
    afx_msg LRESULT OnOwnRefresh(WPARAM, LPARAM) {
        ++refreshes;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
// The message map names the page as its base as well, so a message without an entry here, such as
// WM_CFG_SAVE, is passed on to CDlgDvrsetupNewDeviceInfo.
IMPLEMENT_DYNAMIC(CDerivedInfoPage, CDlgDvrsetupNewDeviceInfo)
BEGIN_MESSAGE_MAP(CDerivedInfoPage, CDlgDvrsetupNewDeviceInfo)
    ON_MESSAGE(WM_CFG_REFRESH, &CDerivedInfoPage::OnOwnRefresh)
END_MESSAGE_MAP()

}  // namespace

TEST_F(NewSetupTest, PagesAreDynamicClassesWhoseSubclassesOverrideTheirMessages) {
    CDlgDvrsetupNewBase frame;
    CDlgDvrsetupNewDeviceVideoFormat video;
    CDlgDvrsetupNewNetAdvanced ports;
    CDlgDvrsetupNewBandwidthSpeed speed;
    CDlgDvrsetupNewUserBase users;
    // The pointers are plain CObject, so the name comes from the virtual GetRuntimeClass. A page
    // without its own dynamic declaration would give its base's name and fail.
    const std::pair<CObject*, const char*> named[] = {{&frame, "CDlgDvrsetupNewBase"},
                                                      {&video, "CDlgDvrsetupNewDeviceVideoFormat"},
                                                      {&ports, "CDlgDvrsetupNewNetAdvanced"},
                                                      {&speed, "CDlgDvrsetupNewBandwidthSpeed"},
                                                      {&users, "CDlgDvrsetupNewUserBase"}};
    for (const auto& n : named) {
        EXPECT_STREQ(n.first->GetRuntimeClass()->m_lpszClassName, n.second);
        EXPECT_TRUE(n.first->IsKindOf(RUNTIME_CLASS(CDialog))) << n.second;
    }

    CDerivedInfoPage page;
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CDlgDvrsetupNewDeviceInfo)));
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CDialog)));
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
    ASSERT_TRUE(page.Create(IDD_NEW_DEVICE_INFO, &host));
    // MFC searches the derived map first, so the count goes up by one and the base handler is not
    // reached.
    page.SendMessage(WM_CFG_REFRESH);
    EXPECT_EQ(page.refreshes, 1);
    // Set still reaches the base page: without a frame its read-first fails and zeroes the copy.
    page.m_cfg.name[0] = 'X';
    page.SendMessage(WM_CFG_SAVE);
    // The X put into the copy by hand is gone, which shows that the base handler ran and cleared
    // the record when its read failed.
    EXPECT_EQ(page.m_cfg.name[0], 0);
    EXPECT_EQ(page.m_bLoaded, 0);
    page.DestroyWindow();
    host.DestroyWindow();
}

TEST_F(NewSetupTest, DeviceValuesWithoutAnEntryGoBackAsReadAndAFailedOutputSendGoesAgain) {
    Device d;
    // Permission check 5, time display 7, wizard 3, output 0x400, screen saver 45: no entry shows them.
    d.extra = ",\"config_patches\":[" + Patch(0x102, 28, "05000000") + "," + Patch(0x102, 124, "07000000") + "," +
              Patch(0x102, 116, "03000000") + "," + Patch(0x102, 12, "00040000") + "," + Patch(0x102, 20, "2d000000") +
              "," + Patch(0x102, 44, "03000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // A list without a matching entry selects nothing, -1, rather than falling back to
               // its first entry.
               EXPECT_EQ(f.m_dlgDeviceInfo.m_comboCheck.GetCurSel(), -1);
               EXPECT_EQ(f.m_dlgDeviceInfo.m_comboSaver.GetCurSel(), -1);
               EXPECT_EQ(f.m_dlgDeviceInfo.m_comboOutput.GetCurSel(), -1);
               // Changing the name forces a write of the whole record while those lists have no
               // selection.
               SetText(f.m_dlgDeviceInfo.m_hWnd, IDC_NEW_INFO_NAME, L"Yard");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // The five fields are compared as four whole bytes each: neither the -1 of an empty
               // selection nor a zero may replace the value that was read.
               std::vector<uint8_t> st = Stored(0x102);
               EXPECT_EQ(Hex({st.begin() + 28, st.begin() + 32}), "05000000");
               EXPECT_EQ(Hex({st.begin() + 124, st.begin() + 128}), "07000000");
               EXPECT_EQ(Hex({st.begin() + 116, st.begin() + 120}), "03000000");
               EXPECT_EQ(Hex({st.begin() + 12, st.begin() + 16}), "00040000");
               EXPECT_EQ(Hex({st.begin() + 20, st.begin() + 24}), "2d000000");
               EXPECT_TRUE(Sets("0x106").empty());
               // The user picks an output; its 0x106 send fails.
               Control(R"({"op":"cfg_fault","call":"set","command":262,"times":1})");
               SelectComboByData(f.m_dlgDeviceInfo.m_comboOutput, 2);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // One failed send makes the whole Set fail, even though the 0x102 part before it
               // was accepted.
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kFailed)).GetString());
               // A refused call is logged too, so this 1 is the failed attempt and the 2 in the
               // next step adds the repeat.
               EXPECT_EQ(Sets("0x106").size(), 1u);
               EXPECT_EQ(Stored(0x102).at(12), 2);  // the record itself was written
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // The refused output goes again, though the record already holds it.
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               EXPECT_EQ(Sets("0x106").size(), 2u);
           });
    Run(f, s);
}

// After a refused 0x106 the record holds an output the device never applied: going back to the
// old output sends both again, as retrying the new one does.
TEST_F(NewSetupTest, AfterARefusedOutputSendTheOldOutputGoesAgain) {
    Device d;
    d.extra = ",\"config_patches\":[" + Patch(0x102, 12, "01000000") + "," + Patch(0x102, 44, "ff010000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    Script s;
    // Takes the frame by reference and reads m_strCurPage when called, since the page name is not
    // set until the frame is running.
    const auto status = [&](int result) {
        return std::wstring((GetLangString(lang::kSaving) + L" " + f.m_strCurPage + L" " + GetLangString(result)).GetString());
    };
    s.Then([&] { return Ready(f); },
           [&] {
               // 262 is 0x106. The fault is used up by one call, so the 0x106 of the next Set goes
               // through.
               Control(R"({"op":"cfg_fault","call":"set","command":262,"times":1})");
               SelectComboByData(f.m_dlgDeviceInfo.m_comboOutput, 2);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), status(lang::kFailed));
               EXPECT_EQ(Sets("0x106").size(), 1u);
               EXPECT_EQ(Stored(0x102).at(12), 2);
               // Output 1 is what the device had at the start. Comparing with the first reading
               // would call this unchanged, but the stored record now says 2.
               SelectComboByData(f.m_dlgDeviceInfo.m_comboOutput, 1);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), status(lang::kSucceeded));
               const std::vector<std::string> sets = Sets("0x106");
               ASSERT_EQ(sets.size(), 2u);
               std::vector<uint8_t> stored = Stored(0x102);
               ASSERT_EQ(stored.size(), sizeof(NewDeviceCfg));
               NewDeviceCfg rec;
               std::memcpy(&rec, stored.data(), sizeof rec);
               EXPECT_EQ(rec.outputResolution, 1u);
               NewOutputCfg out = MakeOutputCfg(rec);
               char crc[32];
               std::snprintf(crc, sizeof crc, "crc=%08x", unsigned(vistrel::HostChecksum(&out, sizeof out)));
               // The first logged block carried output 2 and was refused; the second must match
               // the block rebuilt for output 1.
               EXPECT_NE(sets[1].find(crc), std::string::npos) << sets[1] << " " << crc;
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               // Applied: nothing is pending any more.
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_EQ(Sets("0x106").size(), 2u);
           });
    Run(f, s);
}

TEST_F(NewSetupTest, TheUsersListStopsAtTwoHundredFiftyFiveWhateverLimitTheDeviceReports) {
    Device d;
    // Maximum 5 of a limit of 65535.
    d.extra = ",\"config_patches\":[" + Patch(0x102, 128, "05000000") + "," + Patch(0x102, 134, "ffff") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // The entries run from 0 to 255, which makes 256. Following the reported limit
               // would give 65536.
               EXPECT_EQ(f.m_dlgDeviceInfo.m_comboUsers.GetCount(), 256);
               EXPECT_EQ(rig::Text(f.m_dlgDeviceInfo.m_hWnd, IDC_NEW_INFO_USERS), L"5");
               // Set is pressed with nothing edited, so neither the shortened list nor the
               // out-of-range limit may count as a change.
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(Sets("0x102").empty());
           });
    Run(f, s);
}
