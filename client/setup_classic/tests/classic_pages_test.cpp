// The classic pages against the stand-in's stored records: Refresh, edit, Set,
// then only the edited fields differ from what was read.
#include "classic_fixture.h"
#include "lang_ids.h"
#include "vistrel/cfg_record.h"

using namespace setuptest;
using namespace vistrel::devcfg;
namespace cfg = vistrel::cfg;

namespace {

// Takes a bare window handle, because that is what DialogAnswer hands to its callback; TypeText
// needs a CWnd.
void TypeInto(HWND dlg, int id, const std::wstring& text) { ::SetDlgItemTextW(dlg, id, text.c_str()); }

// The tests store a record before RunFrame, since a page shows what it read from the device, and
// fetch it again after Set. OnlyDiffersIn then takes pairs of offset and size, and a changed byte
// outside them fails the test. Bytes without a control are given odd values beforehand, so a Set
// that rebuilt the record from the controls alone would be noticed.
class ClassicPagesTest : public SetupFixture {};

TEST_F(ClassicPagesTest, DeviceInformationWritesOnlyWhatWasEdited) {
    ClassicDeviceCfg start = StoredRecord<ClassicDeviceCfg>("C0", 0);
    start.deviceNumber = 300;  // no entry shows it
    start.recordOverwrite = 1;
    start.kept125[3] = 0x77;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        auto& page = dlg.m_dlgDeviceInfo;
        EXPECT_EQ(Selected(page, IDC_CSI_NUMBER), -1);
        EXPECT_EQ(Selected(page, IDC_CSI_OVERWRITE), 1);
        // A Set without any edit has to return the record byte for byte, including the number 300
        // that the combo could not show.
        ClickSet(dlg);
        const ClassicDeviceCfg same = StoredRecord<ClassicDeviceCfg>("C0", 0);
        EXPECT_TRUE(DifferingBytes(start, same).empty());

        TypeText(page, IDC_CSI_NAME, std::wstring(20, L'\x4e2d'));  // 40 GBK bytes
        // The stored number is the index plus one, so entry 9 is saved as 10.
        PickEntry(page, IDC_CSI_NUMBER, 9);
        ClickSet(dlg);
        const ClassicDeviceCfg after = StoredRecord<ClassicDeviceCfg>("C0", 0);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{4, 32}, {36, 4}}));
        EXPECT_EQ(after.deviceNumber, 10u);
        // The name field has 32 bytes with its terminator. Fifteen two-byte characters fill 30,
        // and a sixteenth would need byte 32, so the text is cut before it and not in its middle.
        EXPECT_EQ(cfg::GbkBytes(after.deviceName).size(), 30u);  // whole characters within 31 bytes
        EXPECT_EQ(StatusOf(dlg).find(GetLangString(lang::kSaving).GetString()), 0u);
    });
}

TEST_F(ClassicPagesTest, VersionsShowTheDevicesNumbers) {
    ClassicDeviceCfg start = StoredRecord<ClassicDeviceCfg>("C0", 0);
    // With a first number of 0, the version is made of the other two: 4 and 17 give V4.17. Month
    // and day take two digits, so 2013, 11 and 5 read 20131105.
    start.softwareVersion1 = 0;  // two-number form
    start.softwareVersion2 = 4;
    start.softwareVersion3 = 17;
    start.softwareBuildYear = 2013;
    start.softwareBuildMonth = 11;
    start.softwareBuildDay = 5;
    start.encoderVersion1 = 2;
    start.encoderVersion2 = 1;
    start.encoderBuildYear = 2016;
    start.encoderBuildMonth = 1;
    start.encoderBuildDay = 30;
    start.panelVersion = 3;
    start.hardwareVersion = 0x1A2B;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 568);
        const HWND page = dlg.m_dlgVersion.m_hWnd;
        EXPECT_EQ(rig::Text(page, IDC_CSV_SOFTWARE), L"V4.17 build 20131105");
        EXPECT_EQ(rig::Text(page, IDC_CSV_ENCODER), L"V2.1 build 320130");
        EXPECT_EQ(rig::Text(page, IDC_CSV_PANEL), L"V3");
        EXPECT_EQ(rig::Text(page, IDC_CSV_HARDWARE), L"0x1a2b");
    });
}

TEST_F(ClassicPagesTest, DaylightSavingOnOffAndFields) {
    const DstCfg start = StoredRecord<DstCfg>("C0", 0);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 569);
        auto& page = dlg.m_dlgDaylight;
        EXPECT_FALSE(page.GetDlgItem(IDC_CSD_START_MONTH)->IsWindowEnabled());
        PickEntry(page, IDC_CSD_ENABLE, 1);
        EXPECT_TRUE(page.GetDlgItem(IDC_CSD_START_MONTH)->IsWindowEnabled());
        // Here the stored value equals the combo index, unlike the device number: entry 3 is saved
        // as month 3 and offset entry 2 as 2.
        PickEntry(page, IDC_CSD_START_MONTH, 3);
        PickEntry(page, IDC_CSD_OFFSET, 2);
        ClickSet(dlg);
        const DstCfg after = StoredRecord<DstCfg>("C0", 0);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{20, 4}, {24, 1}, {28, 4}}));
        EXPECT_EQ(after.enabled, 1u);
        EXPECT_EQ(after.startMonth, 3u);
        EXPECT_EQ(after.offsetValue, 2);
    });
}

TEST_F(ClassicPagesTest, NetworkPagesWriteTheirOwnFields) {
    ClassicNetCfg start = StoredRecord<ClassicNetCfg>("C0", 0);
    start.cardType = 0;  // no entry: goes back as read
    start.kept306[10] = 0x42;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 581);
        EXPECT_EQ(Selected(dlg.m_dlgNet, IDC_CSN_CARD), -1);
        SetAddress(dlg.m_dlgNet, IDC_CSN_GATEWAY, 192, 0, 2, 1);
        ClickSet(dlg);
        ClassicNetCfg after = StoredRecord<ClassicNetCfg>("C0", 0);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{1552, 16}}));
        EXPECT_EQ(cfg::ReadAddressText(after.gateway), "192.0.2.1");
        EXPECT_EQ(after.cardType, 0u);
        // The saved record becomes the new base, so the next page's comparison covers that page's
        // edits alone.
        start = after;

        // PPPoE: off disables the texts; passwords must match exactly.
        SelectPage(dlg, 582);
        auto& pppoe = dlg.m_dlgPppoe;
        EXPECT_FALSE(pppoe.GetDlgItem(IDC_CSP_USER)->IsWindowEnabled());
        PickEntry(pppoe, IDC_CSP_ENABLE, 1);
        EXPECT_TRUE(pppoe.GetDlgItem(IDC_CSP_USER)->IsWindowEnabled());
        TypeText(pppoe, IDC_CSP_USER, L"dial");
        // The two texts differ in one capital letter, so a comparison that ignores case would let
        // them pass.
        TypeText(pppoe, IDC_CSP_PASSWORD, L"Secret");
        TypeText(pppoe, IDC_CSP_CONFIRM, L"secret");
        Control("{\"op\":\"clear_log\"}");
        ClickSet(dlg);
        // The mismatch is caught before the device is called: the log holds no write, and the user
        // gets one message box.
        EXPECT_EQ(Writes(), 0u);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kPasswordsDoNotMatchPasswordConfirmationDiffers).GetString());
        TypeText(pppoe, IDC_CSP_CONFIRM, L"Secret");
        ClickSet(dlg);
        after = StoredRecord<ClassicNetCfg>("C0", 0);
        // Three ranges for the three stored edits: the switch, the user name and the password. The
        // confirmation leaves no trace in the record.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{1696, 4}, {1700, 32}, {1732, 16}}));
        EXPECT_EQ(cfg::GbkBytes(after.pppoePassword), "Secret");
        start = after;

        // Other settings: multicast first byte and port ranges.
        SelectPage(dlg, CString(L"UPNP"));
        auto& others = dlg.m_dlgNetOthers;
        // Each row has a single bad value, so the message or the focus shows which check refused
        // it. A bad multicast address brings a box whose text begins with the given words; a bad
        // port brings no box and puts the focus in its edit.
        struct Case {
            BYTE multicast[4];
            const wchar_t *alarmPort, *serverPort, *httpPort;
            const wchar_t* box;  // message expected, or null
            int focus;           // edit that takes the focus, or 0
        } cases[] = {
            {{240, 0, 0, 1}, L"1", L"8000", L"80", L"以240起头", 0},
            {{0, 0, 0, 0}, L"1", L"8000", L"80", L"以0起头", 0},
            {{239, 255, 255, 250}, L"1", L"70000", L"80", nullptr, IDC_CSO_SERVER_PORT},
            {{239, 255, 255, 250}, L"1", L"8000", L"0", nullptr, IDC_CSO_HTTP_PORT},
            {{239, 255, 255, 250}, L"-1", L"8000", L"80", nullptr, IDC_CSO_ALARM_PORT},
        };
        for (const Case& c : cases) {
            // All four fields are typed again for each row, so the bad value of the row before
            // cannot cause the refusal.
            SetAddress(others, IDC_CSO_MULTICAST, c.multicast[0], c.multicast[1], c.multicast[2], c.multicast[3]);
            TypeText(others, IDC_CSO_ALARM_PORT, c.alarmPort);
            TypeText(others, IDC_CSO_SERVER_PORT, c.serverPort);
            TypeText(others, IDC_CSO_HTTP_PORT, c.httpPort);
            g_boxes.clear();
            Control("{\"op\":\"clear_log\"}");
            ClickSet(dlg);
            EXPECT_EQ(Writes(), 0u);
            EXPECT_NE(StatusOf(dlg).find(GetLangString(lang::kFailed).GetString()), std::wstring::npos);
            if (c.box) {
                ASSERT_EQ(g_boxes.size(), 1u);
                EXPECT_EQ(g_boxes[0].text.find(c.box), 0u);
            } else {
                EXPECT_TRUE(g_boxes.empty());
                EXPECT_EQ(::GetFocus(), others.GetDlgItem(c.focus)->m_hWnd);
            }
        }
        SetAddress(others, IDC_CSO_MULTICAST, 239, 255, 255, 250);
        // The ends of the ranges are accepted: 0 for the alarm port and 65535 for the server port.
        // The HTTP port, which may not be 0, gets its stored value back, so its bytes stay out of
        // the ranges compared below.
        TypeText(others, IDC_CSO_ALARM_PORT, L"0");
        TypeText(others, IDC_CSO_SERVER_PORT, L"65535");
        TypeText(others, IDC_CSO_HTTP_PORT, std::to_wstring(start.httpPort));
        ClickSet(dlg);
        after = StoredRecord<ClassicNetCfg>("C0", 0);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{296, 2}, {1048, 2}, {1408, 16}}));
        EXPECT_EQ(after.serverPort, 65535);
        EXPECT_EQ(after.alarmHostPort, 0);
        EXPECT_EQ(cfg::ReadAddressText(after.multicastAddress), "239.255.255.250");
    });
}

// The PPPoE page's labels 1443 to 1447 take the strings 475 to 479, in the rows' order.
static_assert(lang::kPPPoEPageLabel == 475 && lang::kDeviceIP == 476 && lang::kUserNamePPPoEPageLabel == 477 &&
                  lang::kPasswordPPPoEPageLabel == 478 && lang::kConfirmPasswordPPPoEPageLabel == 479,
              "PPPoE label strings");

// Each label of the PPPoE page says what the field on its row holds.
TEST_F(ClassicPagesTest, PppoeLabelsStandBesideTheirFields) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 582);
        auto& pppoe = dlg.m_dlgPppoe;
        const struct {
            int label, field;
            const char* name;
            int text;
        } rows[] = {{1443, IDC_CSP_ENABLE, "PPPoE", lang::kPPPoEPageLabel},
                    {1444, IDC_CSN_IP, "device address", lang::kDeviceIP},
                    {1445, IDC_CSP_USER, "user name", lang::kUserNamePPPoEPageLabel},
                    {1446, IDC_CSP_PASSWORD, "password", lang::kPasswordPPPoEPageLabel},
                    {1447, IDC_CSP_CONFIRM, "confirmation", lang::kConfirmPasswordPPPoEPageLabel}};
        for (const auto& r : rows) {
            CString text;
            pppoe.GetDlgItemText(r.label, text);
            EXPECT_EQ(std::wstring(text.GetString()), std::wstring(GetLangString(r.text).GetString())) << r.name;
            CRect label, field;
            pppoe.GetDlgItem(r.label)->GetWindowRect(&label);
            pppoe.GetDlgItem(r.field)->GetWindowRect(&field);
            // Both rectangles are in screen coordinates. A label belongs to the row when its
            // vertical middle falls between the field's top and bottom, so the two need not have
            // the same height.
            const int middle = label.CenterPoint().y;
            EXPECT_TRUE(middle >= field.top && middle < field.bottom)
                << r.name << ": label at " << middle << ", field from " << field.top << " to " << field.bottom;
        }
    });
}

TEST_F(ClassicPagesTest, DdnsProvidersKeepTheirBlocks) {
    DdnsCfg start = StoredRecord<DdnsCfg>("C0", 0);
    start.enabled = 1;
    start.provider = 1;
    // This test types no port, so 6060 has to survive the provider switches and the Set.
    start.providers[2].port = 6060;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 583);
        auto& page = dlg.m_dlgDdns;
        auto type = [&](const wchar_t* user, const wchar_t* password) {
            TypeText(page, IDC_CSDD_USER, user);
            TypeText(page, IDC_CSDD_PASSWORD, password);
            // The confirmation gets the same text, because the page refuses to leave a provider
            // while the two differ.
            TypeText(page, IDC_CSDD_CONFIRM, password);
        };
        type(L"dynuser", L"dynpw");
        PickEntry(page, IDC_CSDD_PROVIDER, 2);
        EXPECT_FALSE(page.GetDlgItem(IDC_CSDD_SERVER)->IsWindowEnabled());
        type(L"huauser", L"huapw");
        PickEntry(page, IDC_CSDD_PROVIDER, 1);
        // No Set has run yet, so the page itself holds the texts of each provider and brings them
        // back when it is chosen again.
        EXPECT_EQ(rig::Text(page.m_hWnd, IDC_CSDD_USER), L"dynuser");
        PickEntry(page, IDC_CSDD_PROVIDER, 0);
        EXPECT_TRUE(page.GetDlgItem(IDC_CSDD_SERVER)->IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(IDC_CSDD_USER)->IsWindowEnabled());
        PickEntry(page, IDC_CSDD_PROVIDER, 2);
        EXPECT_EQ(rig::Text(page.m_hWnd, IDC_CSDD_PASSWORD), L"huapw");

        // A differing confirmation keeps the provider and drops the typing.
        TypeText(page, IDC_CSDD_CONFIRM, L"HUAPW");
        PickEntry(page, IDC_CSDD_PROVIDER, 1);
        // The refused switch puts the combo back on provider 2 and reloads its texts as they were
        // last kept.
        EXPECT_EQ(Selected(page, IDC_CSDD_PROVIDER), 2);
        EXPECT_EQ(rig::Text(page.m_hWnd, IDC_CSDD_CONFIRM), L"huapw");
        ASSERT_EQ(g_boxes.size(), 1u);

        ClickSet(dlg);
        const DdnsCfg after = StoredRecord<DdnsCfg>("C0", 0);
        EXPECT_EQ(after.provider, 2);
        EXPECT_EQ(cfg::GbkBytes(after.providers[1].user), "dynuser");
        EXPECT_EQ(cfg::GbkBytes(after.providers[2].password), "huapw");
        EXPECT_EQ(after.providers[2].port, 6060u);
        // Provider blocks are 188 bytes long and start at offset 4, so block 1 begins at 192 and
        // block 2 at 380. User and password lie within the first 48 bytes of a block, and byte 1
        // holds the chosen provider.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{1, 1}, {4 + 188, 48}, {4 + 2 * 188, 48}}));
    });
}

TEST_F(ClassicPagesTest, DdnsProviderOutsideTheComboStaysAsRead) {
    DdnsCfg start = StoredRecord<DdnsCfg>("C0", 0);
    start.enabled = 1;
    start.provider = 12;  // no block
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 583);
        EXPECT_EQ(Selected(dlg.m_dlgDdns, IDC_CSDD_PROVIDER), -1);
        // With provider 12 there is no block to take this text, so it must not land in another
        // provider's block, and Set returns the record unchanged.
        TypeText(dlg.m_dlgDdns, IDC_CSDD_USER, L"nowhere");
        ClickSet(dlg);
        EXPECT_TRUE(DifferingBytes(start, StoredRecord<DdnsCfg>("C0", 0)).empty());
    });
}

TEST_F(ClassicPagesTest, NtpNumbersAreHeldToTheirLimits) {
    const ClassicNtpCfg start = StoredRecord<ClassicNtpCfg>("C0", 0);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 584);
        auto& page = dlg.m_dlgNtp;
        PickEntry(page, IDC_CST_ENABLE, 1);
        TypeText(page, IDC_CST_PORT, L"123");
        // Setting the text triggers the edit's change handling at once. A text with a letter is
        // replaced by the last good one, 123, while a number above the limit is lowered to the
        // limit.
        TypeText(page, IDC_CST_PORT, L"12a");
        EXPECT_EQ(rig::Text(page.m_hWnd, IDC_CST_PORT), L"123");
        TypeText(page, IDC_CST_PORT, L"70000");
        EXPECT_EQ(rig::Text(page.m_hWnd, IDC_CST_PORT), L"65535");
        // The limit of 10080 minutes is seven days.
        TypeText(page, IDC_CST_INTERVAL, L"20000");
        EXPECT_EQ(rig::Text(page.m_hWnd, IDC_CST_INTERVAL), L"10080");
        TypeText(page, IDC_CST_SERVER, std::wstring(70, L'n'));
        ClickSet(dlg);
        const ClassicNtpCfg after = StoredRecord<ClassicNtpCfg>("C0", 0);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{0, 64}, {64, 3}, {70, 2}}));
        EXPECT_EQ(after.port, 65535);
        EXPECT_EQ(after.intervalMinutes, 10080);
        // The server field has 64 bytes, so 70 letters are cut to 63 and the terminator keeps its
        // place.
        EXPECT_EQ(cfg::GbkBytes(after.server).size(), 63u);
    });
}

TEST_F(ClassicPagesTest, SerialPageWrites152Bytes) {
    ClassicSerialCfg start = StoredRecord<ClassicSerialCfg>("C0", 0);
    // A pattern in which neighbouring bytes differ (1, 8, 15 and so on, wrapping at 256) shows
    // whether the part that is not sent was overwritten or shifted.
    for (size_t i = 0; i < sizeof start.unsent152; ++i) start.unsent152[i] = uint8_t(i * 7 + 1);
    start.kept16[5] = 0x33;
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 574);
        auto& page = dlg.m_dlgSerial;
        PickEntry(page, IDC_CSS_BAUD, 14);
        EXPECT_EQ(rig::Text(page.GetDlgItem(IDC_CSS_BAUD)->m_hWnd), L"115.2k");
        PickEntry(page, IDC_CSS_PARITY, 2);
        Control("{\"op\":\"clear_log\"}");
        ClickSet(dlg);
        const auto writes = LogLines("DVR_SetDVRConfig(");
        ASSERT_EQ(writes.size(), 1u);
        // The record type is larger than what is sent. The size in the logged call has to be 152,
        // and the comparison below also covers the unsent tail.
        EXPECT_NE(writes[0].find(", 152"), std::string::npos) << writes[0];
        const ClassicSerialCfg after = StoredRecord<ClassicSerialCfg>("C0", 0);
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{4, 4}, {10, 1}}));
        EXPECT_EQ(after.baudIndex, 14u);
    });
}

TEST_F(ClassicPagesTest, DecoderProtocolAndAddressPerChannel) {
    ClassicDecoderCfg one = StoredRecord<ClassicDecoderCfg>("C0", 1);
    // The two channels get different marks, so a record written to the wrong channel would be
    // noticed.
    one.kept16[100] = 0x11;
    StoreRecord("C0", 1, one);
    ClassicDecoderCfg two = StoredRecord<ClassicDecoderCfg>("C0", 2);
    two.kept16[100] = 0x22;
    two.protocol = 0xBEEF;  // matches no protocol
    StoreRecord("C0", 2, two);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 573);
        auto& page = dlg.m_dlgPtz;
        EXPECT_EQ(rig::Text(page.GetDlgItem(IDC_CSZ_CHANNEL)->m_hWnd), std::wstring(GetLangString(lang::kChannelNamePrefixS)) + L" 01");
        ASSERT_GT(static_cast<CComboBox*>(page.GetDlgItem(IDC_CSZ_PROTOCOL))->GetCount(), 1);
        EXPECT_EQ(static_cast<CComboBox*>(page.GetDlgItem(IDC_CSZ_CHANNEL))->GetCount(), 4);
        PickEntry(page, IDC_CSZ_PROTOCOL, 1);
        // The leading digits count and the rest is dropped, so 12ab is saved as 12.
        TypeText(page, IDC_CSZ_ADDRESS, L"12ab");
        ClickSet(dlg);
        ClassicDecoderCfg after = StoredRecord<ClassicDecoderCfg>("C0", 1);
        // Protocol and address are two bytes each, at offsets 12 and 14, so both edits fit in
        // these four bytes.
        EXPECT_TRUE(OnlyDiffersIn(one, after, {{12, 4}}));
        EXPECT_EQ(after.address, 12);
        EXPECT_EQ(after.protocol, uint16_t(page.m_protocols.entries[1].type));

        // Channel 2: its protocol matches no entry, so none is shown and it goes back as read.
        PickEntry(page, IDC_CSZ_CHANNEL, 1);
        // Choosing a channel starts a read of its own, so the combo can be checked once that has
        // settled.
        Settle(dlg);
        EXPECT_EQ(Selected(page, IDC_CSZ_PROTOCOL), -1);
        // The address is held in 16 bits: 70000 would be stored as 4464 and -1 as 65535 if they
        // were not refused.
        for (const wchar_t* refused : {L"70000", L"-1"}) {
            TypeText(page, IDC_CSZ_ADDRESS, refused);
            Control("{\"op\":\"clear_log\"}");
            ClickSet(dlg);
            EXPECT_EQ(Writes(), 0u) << CW2A(refused);
            EXPECT_EQ(::GetFocus(), page.GetDlgItem(IDC_CSZ_ADDRESS)->m_hWnd);
        }
        // 300 does not fit in one byte, so this shows that both bytes of the address are written.
        TypeText(page, IDC_CSZ_ADDRESS, L"300");
        ClickSet(dlg);
        after = StoredRecord<ClassicDecoderCfg>("C0", 2);
        EXPECT_TRUE(OnlyDiffersIn(two, after, {{14, 2}}));
        EXPECT_EQ(after.protocol, 0xBEEF);
        EXPECT_EQ(after.kept16[100], 0x22);

        // A failed read of channel 3 after channel 2, then Set: nothing reaches either channel.
        FailNext("get", ClassicDecoderCfg::kGetCommand, 3);
        PickEntry(page, IDC_CSZ_CHANNEL, 2);
        Settle(dlg);
        EXPECT_NE(StatusOf(dlg).find(GetLangString(lang::kFailed).GetString()), std::wstring::npos);
        // The first failure was used up by choosing the channel. Set reads again when the page has
        // no loaded record, and this makes that read fail too.
        FailNext("get", ClassicDecoderCfg::kGetCommand, 3);
        Control("{\"op\":\"clear_log\"}");
        ClickSet(dlg);
        EXPECT_EQ(Writes(), 0u);
        EXPECT_TRUE(DifferingBytes(after, StoredRecord<ClassicDecoderCfg>("C0", 2)).empty());
    });
}

TEST_F(ClassicPagesTest, AtMost200ProtocolsAreRead) {
    LoggedInDevice big(0, "192.0.2.61", 8000, "op", "pw");
    RunFrame(&big.server, [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 573);
        // The protocol list stops at 200 entries, while the channel combo offers all 36 channels,
        // more than the 32 that the channel rights dialog shows.
        EXPECT_EQ(static_cast<CComboBox*>(dlg.m_dlgPtz.GetDlgItem(IDC_CSZ_PROTOCOL))->GetCount(), 200);
        EXPECT_EQ(static_cast<CComboBox*>(dlg.m_dlgPtz.GetDlgItem(IDC_CSZ_CHANNEL))->GetCount(), 36);
    });
}

TEST_F(ClassicPagesTest, FailedProtocolListShowsItsMessageAndAReadFailure) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        // Armed after the frame has opened, because the protocol list is fetched when this page is
        // chosen.
        FailNext("ptz_protocol");
        Control("{\"op\":\"clear_log\"}");
        SelectPage(dlg, 573);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kFailedGetPTZProtocol).GetString());
        EXPECT_TRUE(dlg.m_btnSet.IsWindowEnabled());
        EXPECT_NE(StatusOf(dlg).find(GetLangString(lang::kFailed).GetString()), std::wstring::npos);
        // Without the list, the page does not go on to read the channel's record, yet the request
        // still settles and Set is enabled again.
        EXPECT_TRUE(LogLines("DVR_GetDVRConfig(").empty());
    });
}

TEST_F(ClassicPagesTest, FailedReadsNeverLeadToAWriteOfUnreadBytes) {
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        // First read of the NTP page fails, and so does the read Set makes.
        FailNext("get", ClassicNtpCfg::kGetCommand, 0, 2);
        SelectPage(dlg, 584);
        Control("{\"op\":\"clear_log\"}");
        ClickSet(dlg);
        EXPECT_EQ(Writes(), 0u);
        EXPECT_EQ(StatusOf(dlg).find(GetLangString(lang::kSaving).GetString()), 0u);

        // A loaded page whose Refresh fails: Set reads again and writes the edit onto the fresh record.
        SelectPage(dlg, 567);
        TypeText(dlg.m_dlgDeviceInfo, IDC_CSI_NAME, L"Edited");
        ClassicDeviceCfg fresh = StoredRecord<ClassicDeviceCfg>("C0", 0);
        // The page was loaded before this change. Sending the bytes it read then would undo the 9,
        // so both the 9 and the edited name have to be in the record at the end.
        fresh.alarmInputs = 9;  // changed on the device meanwhile
        StoreRecord("C0", 0, fresh);
        FailNext("get", ClassicDeviceCfg::kGetCommand, 0);
        rig::Click(dlg.m_hWnd, IDC_CS_REFRESH);
        Settle(dlg);
        // A failed Refresh leaves the typed text in place.
        EXPECT_EQ(rig::Text(dlg.m_dlgDeviceInfo.m_hWnd, IDC_CSI_NAME), L"Edited");
        ClickSet(dlg);
        const ClassicDeviceCfg after = StoredRecord<ClassicDeviceCfg>("C0", 0);
        EXPECT_EQ(cfg::GbkBytes(after.deviceName), "Edited");
        EXPECT_EQ(after.alarmInputs, 9);
    });
}

TEST_F(ClassicPagesTest, UserRightsAddModifyAndDelete) {
    ClassicUserCfg start = StoredRecord<ClassicUserCfg>("C0", 0);
    // Three users: op (from the world), b and c.
    for (const char* name : {"b", "c"}) {
        // Counted anew in each turn, because the name written below makes the entry count: b goes
        // to index 1 and c to index 2.
        const size_t n = start.UserCount();
        ClassicUserEntry& e = start.users[n];
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.name, name);
        e.priority = 1;
        // Marks the entry with its user's letter, so the delete at the end can show that bytes
        // without a control move along with the user.
        e.kept775[0] = uint8_t(name[0]);
    }
    start.users[2].priority = 7;  // no name for it
    StoreRecord("C0", 0, start);
    RunFrame(Device(), [&](CDlgDvrSetupBase& dlg) {
        SelectPage(dlg, 587);
        auto& page = dlg.m_dlgUsers;
        ASSERT_EQ(page.m_nUsers, 3);
        EXPECT_EQ(std::wstring(page.m_listUsers.GetItemText(2, 1)), L"7");
        auto select = [&](int row) {
            page.m_listUsers.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            rig::Pump();
        };
        // Ticks stick to their user across selection changes.
        select(1);
        // CheckDlgButton sends no click to the page, so the tick is picked up when the selection
        // leaves the row or Set is pressed.
        page.CheckDlgButton(1278, BST_CHECKED);  // remote parameters
        select(2);
        EXPECT_EQ(page.IsDlgButtonChecked(1278), UINT(start.users[2].Right(kRightRemoteParameters)));
        select(1);
        EXPECT_EQ(page.IsDlgButtonChecked(1278), UINT(BST_CHECKED));
        ClickSet(dlg);
        ClassicUserCfg after = StoredRecord<ClassicUserCfg>("C0", 0);
        EXPECT_TRUE(after.users[1].Right(kRightRemoteParameters));
        // User entries are 792 bytes long and start at offset 4, so user 1 begins at 796, and the
        // ticked right is its byte 83, at offset 879.
        EXPECT_TRUE(OnlyDiffersIn(start, after, {{4 + 792 + 83, 1}}));
        start = after;

        // Add: the MAC text must be well formed.
        DialogAnswer::When(GetLangString(lang::kUserDeviceDialogCaption).GetString(), [](HWND d) {
            SaveShot(d, L"classic_setup_user_dialog.png");
            TypeInto(d, IDC_CSUE_NAME, L"new");
            TypeInto(d, IDC_CSUE_PASSWORD, L"Pw");
            TypeInto(d, IDC_CSUE_CONFIRM, L"Pw");
            // Dashes instead of colons are refused and the dialog stays open. This OK is sent, so
            // the refusal is over before the next text is typed; the second OK is posted, so the
            // callback returns before the dialog closes.
            TypeInto(d, IDC_CSUE_MAC, L"00-11-22-33-44-55");
            ::SendMessageW(d, WM_COMMAND, IDOK, 0);
            TypeInto(d, IDC_CSUE_MAC, L"00:11:22:33:44:5a");
            ::PostMessageW(d, WM_COMMAND, IDOK, 0);
        });
        g_boxes.clear();
        rig::Click(page.m_hWnd, IDC_CSU_ADD);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, GetLangString(lang::kInvalidMACAddressFormatDeviceUserDialog).GetString());
        ASSERT_EQ(page.m_nUsers, 4);
        EXPECT_EQ(page.m_record.users[3].mac[5], 0x5a);

        // Delete the first: the later users move up and the last used entry is cleared.
        select(0);
        // The list op, b, c, new becomes b, c, new, and the selection stays on row 0, which is now
        // b.
        rig::Click(page.m_hWnd, IDC_CSU_DELETE);
        EXPECT_EQ(page.m_nUsers, 3);
        EXPECT_EQ(page.m_nSelUser, 0);
        ClickSet(dlg);
        after = StoredRecord<ClassicUserCfg>("C0", 0);
        EXPECT_STREQ(after.users[0].name, "b");
        EXPECT_STREQ(after.users[2].name, "new");
        EXPECT_EQ(after.users[1].kept775[0], 'c');
        EXPECT_EQ(after.users[1].priority, 7);
        const ClassicUserEntry zero{};
        // The whole entry has to be zero, not just its name, or a copy of the last user's password
        // and rights would stay in the record.
        EXPECT_EQ(std::memcmp(&after.users[3], &zero, sizeof zero), 0);
    });
}

TEST_F(ClassicPagesTest, ChannelRightsShowTheDevicesChannelsAndPassTheRestThrough) {
    LoggedInDevice big(0, "192.0.2.61", 8000, "op", "pw");
    struct Case {
        const char* device;
        _SERVER_INFO__* server;
        // The dialog has boxes for 32 channels, so a device with 36 shows 32 of them and one with
        // 4 shows 4.
        int shown;
    } cases[] = {{"C0", Device(), 4}, {"C36", &big.server, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        ClassicUserCfg start = StoredRecord<ClassicUserCfg>(c.device, 0);
        // On the device with 4 channels this right has no visible box, on the one with 36 it has;
        // it must come back as 1 from both.
        start.users[0].channelRights[kChannelRemotePreview][10] = 1;  // channel 11
        start.users[0].channelRights[kChannelRemotePreview][40] = 9;  // kept byte
        StoreRecord(c.device, 0, start);
        RunFrame(c.server, [&](CDlgDvrSetupBase& dlg) {
            SelectPage(dlg, 587);
            // The value -1 tells a dialog that did not open from one that showed no channel.
            int visible = -1;
            DialogAnswer::When(GetLangString(lang::kChannelRights).GetString(), [&](HWND d) {
                SaveShot(d, L"classic_setup_channels_" + std::wstring(CA2W(c.device)) + L".png");
                visible = 0;
                for (int i = 0; i < 32; ++i) visible += ::IsWindowVisible(::GetDlgItem(d, IDC_CSUC_FIRST + i)) ? 1 : 0;
                ::CheckDlgButton(d, IDC_CSUC_FIRST + 1, BST_CHECKED);
                ::PostMessageW(d, WM_COMMAND, IDOK, 0);
            });
            rig::Click(dlg.m_dlgUsers.m_hWnd, 1272);
            EXPECT_EQ(visible, c.shown);
            ClickSet(dlg);
            const ClassicUserCfg after = StoredRecord<ClassicUserCfg>(c.device, 0);
            EXPECT_EQ(after.users[0].channelRights[kChannelRemotePreview][1], 1);
            EXPECT_EQ(after.users[0].channelRights[kChannelRemotePreview][10], 1);
            EXPECT_EQ(after.users[0].channelRights[kChannelRemotePreview][40], 9);
            // User 0 starts at offset 4, the row for this right lies 112 bytes further on, and the
            // second channel is its byte 1: offset 117 is the one byte that may change.
            EXPECT_TRUE(OnlyDiffersIn(start, after, {{4 + 112 + 1, 1}}));
        });
    }
}

}  // namespace
