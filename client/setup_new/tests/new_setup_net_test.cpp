// The network page (and its V2 form) and the UPnP page inside their frames:
// rows per network type, the 3G sets, what Save writes and what the tests send.
#include <gtest/gtest.h>

#include "lang_ids.h"
#include "v2_setup_fixture.h"

using namespace newsetuptest;
using mfctest::Script;

// Drives the settings frames against a simulated device and checks both what the controls show and
// which bytes reach the device. Each test logs in, builds a frame and queues steps in a Script,
// pairs of a condition to wait for and an action to take; no step runs before Run. The first step
// opens the page through the tree, and later ones edit controls, press buttons and compare the
// status line, the call log and the stored record. Steps build on the record and log left by
// earlier ones, so their order matters. Records are compared as hex at fixed offsets, numbers with
// the low byte first and addresses in reading order.
TEST_F(NewSetupTest, NetworkRowsFollowTheTypeAndDhcpKeepsTheDnsAsRead) {
    Login();  // the stand-in's record: STATIC 192.0.2.60, gateway .1, DNS .1 and .2
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetBase& p = f.m_dlgNetBase;
    Script s;
    // The lambdas capture by reference and run later inside Run, so the frame, the page reference
    // and other captured locals must be declared outside them and outlive that call.
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboType.GetCurSel(), 0);
               struct Rows {
                   int type;
                   bool address, addressEnabled, dns, account, modem, test;
               };
               // DHCP (1) is the odd row: the addresses stay visible but can't be edited, and DNS
               // goes away. PPPOE (2) and 3G (3) swap the addresses for an account and lose the
               // test button.
               const Rows rows[] = {{0, true, true, true, false, false, true},
                                    {1, true, false, false, false, false, true},
                                    {2, false, false, false, true, false, false},
                                    {3, false, false, false, true, true, false}};
               for (const Rows& r : rows) {
                   Pick(p, IDC_NET_TYPE, r.type);
                   EXPECT_EQ(StyleShown(p, IDC_NET_IP), r.address) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_GATEWAY_LABEL), r.address) << r.type;
                   // The enabled state is compared only where the row is visible; for types 2 and
                   // 3 the table's value for it is just a filler.
                   if (r.address) {
                       EXPECT_EQ(Enabled(p, IDC_NET_MASK), r.addressEnabled) << r.type;
                   }
                   EXPECT_EQ(StyleShown(p, IDC_NET_DNS1), r.dns) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_DNS2_LABEL), r.dns) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_USER), r.account) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_PASSWORD_LABEL), r.account) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_3G_TYPE), r.modem) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_APN_LABEL), r.modem) << r.type;
                   EXPECT_EQ(StyleShown(p, IDC_NET_TEST), r.test) << r.type;
               }
               Shot(f.m_hWnd, L"new_setup_network_3g.png");
               // 3G rows stand 50 pixels apart below the type row: type, dial, account, password, APN.
               CRect type, apn;
               p.m_comboType.GetWindowRect(&type);
               p.GetDlgItem(IDC_NET_APN)->GetWindowRect(&apn);
               EXPECT_EQ(apn.top - type.top, 250);
               EXPECT_EQ(apn.left, type.left);
               Pick(p, IDC_NET_TYPE, 1);
               Shot(f.m_hWnd, L"new_setup_network_dhcp.png");
               // The hidden DNS controls, cleared, would read 0.0.0.0.
               p.m_ipDns1.ClearAddress();
               p.m_ipDns2.ClearAddress();
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Sets("0x601").size(), 1u);
               const std::vector<uint8_t> stored = Stored(0x601);
               EXPECT_EQ(Bytes(stored, 4, 4), "01000000");
               EXPECT_EQ(Bytes(stored, 8, 20), "c000023cffffff00c0000201c0000201c0000202");
               // A second Save with no edit must find the page equal to the record just written,
               // even though the DNS controls were cleared.
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_EQ(Sets("0x601").size(), 1u);
           });
    Run(f, s);
}

// Fails one refresh after a good read, then switches the type away and back. The addresses must
// come from the last good read, so that the following Save sees no difference and sends nothing.
TEST_F(NewSetupTest, NetworkTypeSwitchAfterAFailedRefreshShowsTheDeviceAddresses) {
    Login();  // STATIC 192.0.2.60
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetBase& p = f.m_dlgNetBase;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               // Command 1537 is 0x601, the network record. With times 1 only the refresh below
               // fails, and later reads work again.
               Control(R"({"op":"cfg_fault","call":"get","command":1537,"channel":-1,"times":1})");
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kFailed)).GetString());
               Pick(p, IDC_NET_TYPE, 1);
               Pick(p, IDC_NET_TYPE, 0);
               DWORD address = 0;
               p.m_ipAddress.GetAddress(address);
               // GetAddress packs the first field into the top byte: 192, 0, 2, 60 gives C0 00 02
               // 3C.
               EXPECT_EQ(address, 0xC000023Cu);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_TRUE(Sets("0x601").empty());
               EXPECT_EQ(Bytes(Stored(0x601), 8, 4), "c000023c");
           });
    Run(f, s);
}

// Both 3G sets live in one record, so switching between them needs no new read. The test edits one
// set with values that fill or exceed their fields, then compares the entire record to show that
// the neighbouring set and the PPPoE account keep their bytes.
TEST_F(NewSetupTest, NetworkThreeGSetsSwitchWithoutTheDeviceAndSaveOnlyTheChosenSet) {
    Device d;
    // The two sets are interleaved: the APNs start at 296 and 320, the accounts at 360 and 426.
    // The ee at 392 is a leftover directly behind the first account's 32 characters, there to show
    // whether Save writes the terminator.
    d.extra = ",\"config_patches\":[" + Patch(0x601, 4, "03000000") + "," + Patch(0x601, 28, "707000") + "," +
              Patch(0x601, 292, "01000000") + "," + Patch(0x601, 320, "63646d612d61706e00") + "," +
              Patch(0x601, 360, "7775736572") + "," + Patch(0x601, 392, "ee") + "," +
              Patch(0x601, 426, "637573657200") + "," + Patch(0x601, 459, "6370617373") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetBase& p = f.m_dlgNetBase;
    std::vector<uint8_t> before;
    // 24 characters fill the APN field from 296 to 319 with no room for a terminator; one more
    // byte would land on 320, the start of the CDMA APN.
    const std::string apn(24, 'a'), user(32, 'u');
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               before = Stored(0x601);
               EXPECT_EQ(p.m_comboType.GetCurSel(), 3);
               EXPECT_EQ(p.m_combo3gType.GetCurSel(), 1);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_USER), L"cuser");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_APN), L"cdma-apn");
               // The count of reads is taken just before the switch, so an equal count afterwards
               // shows that the new set came from memory.
               const size_t reads = LogLines("DVR_GetDVRConfig(").size();
               Pick(p, IDC_NET_3G_TYPE, 0);
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(").size(), reads);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_USER), L"wuser");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_APN), L"");
               SetText(p.m_hWnd, IDC_NET_APN, std::wstring(apn.begin(), apn.end()).c_str());
               // Thirteen characters for an eight-byte field; only "*99#1234" is expected in the
               // record.
               SetText(p.m_hWnd, IDC_NET_DIAL, L"*99#123456789");
               SetText(p.m_hWnd, IDC_NET_USER, std::wstring(user.begin(), user.end()).c_str());
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               ASSERT_EQ(Sets("0x601").size(), 1u);
               // Starting from the record as first read means that a byte changed anywhere but in
               // the places set below fails the comparison.
               std::vector<uint8_t> want = before;
               want[292] = 0;  // WCDMA
               for (size_t i = 0; i < 24; ++i) want[296 + i] = 'a';
               const std::string dial = "*99#1234";
               for (size_t i = 0; i < 8; ++i) want[344 + i] = uint8_t(dial[i]);
               for (size_t i = 0; i < 32; ++i) want[360 + i] = 'u';
               want[392] = 0;  // the 33rd byte after a full account name
               EXPECT_EQ(Hex(Stored(0x601)), Hex(want));
               // These two look at the expected bytes, which the line above has already matched
               // against the stored record.
               EXPECT_EQ(Bytes(want, 28, 3), "707000");                  // PPPoE as read
               EXPECT_EQ(Bytes(want, 426, 6), TextHex("cuser") + "00");  // CDMA as read
               // Read back, the full APN is the same 24 bytes.
               Press(f, IDC_NEW_REFRESH);
           });
    // The APN has no terminator, so reading it must stop at the field's 24 bytes; running on would
    // append "cdma-apn" from offset 320.
    s.Then([&] { return Ready(f); },
           [&] { EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_APN), std::wstring(apn.begin(), apn.end())); });
    Run(f, s);
}

// A 3G type that the combo can't show selects neither set, so the page has nowhere to put the
// account fields. They are not filled from the record, and text typed into them must not be
// written back.
TEST_F(NewSetupTest, NetworkUnknownThreeGTypeKeepsTheWholeThreeGPart) {
    Device d;
    // Type 5 matches no combo entry. The "wuser" stored at 360 would show up in the account field
    // if the page fell back to the first set.
    d.extra = ",\"config_patches\":[" + Patch(0x601, 4, "03000000") + "," + Patch(0x601, 292, "05000000") + "," +
              Patch(0x601, 360, "7775736572") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetBase& p = f.m_dlgNetBase;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_combo3gType.GetCurSel(), CB_ERR);
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_USER), L"");  // left as it was
               SetText(p.m_hWnd, IDC_NET_USER, L"typed");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(Sets("0x601").empty());
           });
    Run(f, s);
}

// Tests the connection with the values on the page while the type in the combo may differ from the
// saved one. Under PPPOE a click must send nothing, and under DHCP it sends a short block without
// saving the record.
TEST_F(NewSetupTest, NetworkTestSendsTheShownAddressesOnlyUnderStaticAndDhcp) {
    Device d;
    d.extra = ",\"config_patches\":[" + Patch(0x601, 4, "01000000") + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetBase& p = f.m_dlgNetBase;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkSetupTreeBranch))); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               Pick(p, IDC_NET_TYPE, 2);
               Click(p, IDC_NET_TEST);  // PPPOE: nothing
               EXPECT_TRUE(LogLines("DVR_TestNetWork(").empty());
               Pick(p, IDC_NET_TYPE, 1);
               Click(p, IDC_NET_TEST);
           });
    // Waiting for the success text as well as for Ready keeps the checks from running before the
    // answer is in; a failed test never meets this condition.
    s.Then([&] { return Ready(f) && Status(f) == GetLangString(lang::kTestSucceeded).GetString(); },
           [&] {
               EXPECT_EQ(LogLines("DVR_TestNetWork(", "type=0 length=16 crc=").size(), 1u)
                   << Control("{\"op\":\"log\"}");
               EXPECT_EQ(LastNetTest(), "01000000c000023cc0000201ffffff00");
               EXPECT_TRUE(Sets("0x601").empty());
           });
    // The empty action makes this a pure wait: the script finishes only once no job block is left
    // alive.
    s.Then([&] { return LiveNewSetupJobBlocks() == 0; }, [] {});
    Run(f, s);
}

// This page edits two records, 0x601 for the network and 0x602 for the ports. The steps go from an
// unchanged Save through two refused ports to a good one, then change only an address to show that
// the port record is not sent without need.
TEST_F(V2SetupTest, NetworkPortsGoWithTheNetworkRecordAndBadPortsAreRefused) {
    Login();
    CDlgDvrCfgNewV2 f;
    CDlgDvrCfgPageNetwork& p = f.m_pageNetwork;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Group(f, 858)); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_HTTP_PORT), L"80");
               EXPECT_EQ(rig::Text(p.m_hWnd, IDC_NET_SERVER_PORT), L"6000");
               EXPECT_TRUE(StyleShown(p, IDC_NET_HTTP_LABEL));
               Shot(f.m_hWnd, L"v2_setup_network.png");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 238));
               // 70000 is above 65535, the largest port. Cut to 16 bits it would become 4464, a
               // valid-looking number, so it has to be refused instead.
               SetText(p.m_hWnd, IDC_NET_HTTP_PORT, L"70000");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 751, 970));
               SetText(p.m_hWnd, IDC_NET_HTTP_PORT, L"");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 751, 970));
               // Covers the whole test so far: neither the unchanged Save nor the two refused ones
               // sent a record, not even the network record, whose own fields were fine.
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               SetText(p.m_hWnd, IDC_NET_HTTP_PORT, L"8080");
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), Line(f, 244, 240));
               const auto sets = LogLines("DVR_SetDVRConfig(");
               // Changing the port alone sends both records, the network record first.
               ASSERT_EQ(sets.size(), 2u);
               EXPECT_NE(sets[0].find(", 0x601, -1,"), std::string::npos);
               EXPECT_NE(sets[1].find(", 0x602, -1,"), std::string::npos);
               // 8080 is 0x1F90, stored low byte first as 90 1f.
               EXPECT_EQ(Bytes(Stored(0x602), 8, 2), "901f");
               // Emptying the log lets the next step count only the calls of the last Save.
               Control("{\"op\":\"clear_log\"}");
               p.m_ipGateway.SetAddress(192, 0, 2, 254);
               Press(f, IDC_V2_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const auto sets = LogLines("DVR_SetDVRConfig(");
               ASSERT_EQ(sets.size(), 1u);
               EXPECT_NE(sets[0].find(", 0x601, -1,"), std::string::npos);
               // Offset 16 is the gateway, after the type at 4, the address at 8 and the mask at
               // 12; its last byte fe is 254.
               EXPECT_EQ(Bytes(Stored(0x601), 16, 4), "c00002fe");
           });
    Run(f, s);
}

// Makes the page's first read fail, so its controls hold nothing from the device. Save must then
// read and fill the page instead of writing, since sending the blank controls would wipe the
// device's addresses.
TEST_F(NewSetupTest, SaveBeforeAnyReadFillsThePageAndWritesNothing) {
    Login();
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetBase& p = f.m_dlgNetBase;
    Script s;
    s.Then([&] { return Ready(f); },
           [&] {
               // The fault has to be in place before the page is chosen, because opening the page
               // starts the read. It is used up by that one read, so the one started by Save
               // succeeds.
               Control(R"({"op":"cfg_fault","call":"get","name":"Gate","command":1537,"result":0,"times":1})");
               Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkSetupTreeBranch)));
           });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_FALSE(p.m_bLoaded);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               // The status reports a read, although the button pressed was Save.
               EXPECT_EQ(Status(f),
                         (GetLangString(lang::kReading) + L" " + f.m_strCurPage + L" " + GetLangString(lang::kSucceeded)).GetString());
               BYTE a[4] = {};
               p.m_ipAddress.GetAddress(a[0], a[1], a[2], a[3]);
               EXPECT_EQ(a[3], 60);  // filled from the record, not sent as 0.0.0.0
           });
    Run(f, s);
}

// The test button follows the combo's current choice, not the stored setting. Testing must neither
// save that choice nor change what a later Save compares against.
TEST_F(NewSetupTest, UpnpTestFollowsTheComboBeforeAnySave) {
    Login();
    CDlgDvrsetupNewBase f;
    CDlgDvrsetupNewNetUpnp& p = f.m_dlgNetUpnp;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Choose(f, Child(f, Branch(f, 858), L"UPNP")); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(p.m_comboEnable.GetCurSel(), 0);
               CString text;
               p.m_comboEnable.GetLBText(0, text);
               EXPECT_EQ(text, GetLangString(lang::kOff));
               EXPECT_FALSE(Enabled(p, IDC_UPNP_TEST));
               Pick(p, IDC_UPNP_ENABLE, 1);
               EXPECT_TRUE(Enabled(p, IDC_UPNP_TEST));
               Click(p, IDC_UPNP_TEST);
           });
    s.Then([&] { return Ready(f) && Status(f) == GetLangString(lang::kTestSucceeded).GetString(); },
           [&] {
               // Here the test goes out as type 6 with a four-byte value, where the network page
               // sends type 0 with 16 bytes.
               EXPECT_EQ(LogLines("DVR_TestNetWork(", "type=6 length=4 crc=").size(), 1u);
               EXPECT_EQ(LastNetTest(), "01000000");
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
               // Back at the stored value, Save must find no change; had the test altered the
               // page's copy of the record, this would be sent as an edit.
               Pick(p, IDC_UPNP_ENABLE, 0);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               Pick(p, IDC_UPNP_ENABLE, 1);
               Press(f, IDC_NEW_SET);
           });
    // The full record is compared: 0x606 is just these four bytes, the value 1.
    s.Then([&] { return Ready(f); }, [&] { EXPECT_EQ(Hex(Stored(0x606)), "01000000"); });
    s.Then([&] { return LiveNewSetupJobBlocks() == 0; }, [] {});
    Run(f, s);
}
