// The network and record stream pages in the New frame, and the record stream
// page's V2 form created in the V2 frame, against the stand-in's stream tables.
#include "lang_ids.h"
#include "new_setup_fixture.h"
#include "v2_setup_fixture.h"
#include "vistrel/devcfg/stream_records.h"

using namespace newsetuptest;
using namespace vistrel::devcfg;
using mfctest::Script;

namespace {

// The bytes are taken as they lie in memory, so R must be a plain structure laid out like the
// device's record. The callers start from {} so that the fields they do not set go out as zero.
template <class R>
std::string HexOf(const R& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return Hex(std::vector<uint8_t>(p, p + sizeof r));
}

// Both video standards get the same frame rate cap and budget, so a test that changes the standard
// keeps the same limits. The masks offer one choice per set bit: 2 | 4 | 8 gives CIF, HD1 and D1
// on the page.
NewStreamCaps Caps(uint16_t resolutions, uint16_t maxRate, uint16_t budget) {
    NewStreamCaps c{};
    c.resolutionMask = resolutions;
    c.maxFrameRate[0] = c.maxFrameRate[1] = maxRate;
    c.frameBudget[0] = c.frameBudget[1] = budget;
    c.encodingMask = 3;
    c.qualityMask = 0x3F;
    const uint16_t rates[] = {256, 512, 768, 1024, 1536, 2048};
    // Six 16-bit rates fill the front of the array; entries behind them, if there are any, stay
    // zero from the {} above.
    std::memcpy(c.bitRates, rates, sizeof rates);
    return c;
}

// The standard is stored once for both streams. In the tests below 0 gives frame rate lists of 1
// to 30 and 1 gives lists of 1 to 25, whatever cap the capabilities name.
std::string SystemHex(const NewStreamCaps& main, const NewStreamCaps& sub, uint32_t standard) {
    NewVideoSystemCfg s{};
    SetStreamCaps(s, false, main);
    SetStreamCaps(s, true, sub);
    s.videoStandard = standard;
    return HexOf(s);
}

// Plain entries of a stream: channel c at (sub ? 32 : 0) + c.
std::string PlainEntries(bool sub, int channels, uint16_t resolution, uint16_t rate) {
    // An entry takes 56 bytes and the sub stream begins after 32 main stream entries, at 32 * 56 =
    // 1792. Channel 3 of the sub stream (c = 2) lands at 1792 + 112 = 1904. Each patch brings its
    // own leading comma because Config sets it behind the 0x107 patch; with no channels the result
    // is empty and the list stays well formed.
    std::string patches;
    for (int c = 0; c < channels; ++c) {
        NewStreamCfg e{};
        e.resolution = resolution;
        e.frameRate = rate;
        e.encoding = 1;
        e.quality = 2;
        e.bitRate = 512;
        patches += "," + Patch(0x108, (sub ? 1792 : 0) + 56 * c, HexOf(e).c_str());
    }
    return patches;
}

// The result starts with a comma because it continues the members of the device's JSON object, so
// it can stand alone in Device::extra or follow an "info" member. No separator goes before
// entries, which already begins with one.
std::string Config(const std::string& system, const std::string& entries) {
    return ",\"config_patches\":[" + Patch(0x107, 0, system.c_str()) + entries + "]";
}

// Changes the budget in the device's own table while the page is open, so the tests press Refresh
// before they rely on it. Command 263 is 0x107. The value goes low byte first to both standards:
// offsets 12 and 14 for the main stream, 68 and 70 for the sub stream.
void SetBudget(bool sub, uint16_t budget) {
    std::vector<uint8_t> b(2);
    b[0] = uint8_t(budget);
    b[1] = uint8_t(budget >> 8);
    for (int standard = 0; standard < 2; ++standard)
        Control("{\"op\":\"cfg_write\",\"name\":\"Gate\",\"command\":263,\"channel\":-1,\"offset\":" +
                std::to_string((sub ? 56 : 0) + 12 + 2 * standard) + ",\"hex\":\"" + Hex(b) + "\"}");
}

std::vector<std::wstring> Texts(CComboBox& combo) {
    std::vector<std::wstring> out;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString t;
        combo.GetLBText(i, t);
        out.push_back(t.GetString());
    }
    return out;
}

// Both ends are included, so Numbers(1, 30) has 30 entries and the value v stands at index v - 1,
// as it does in the frame rate lists it is compared with.
std::vector<std::wstring> Numbers(int from, int to) {
    std::vector<std::wstring> out;
    for (int v = from; v <= to; ++v) out.push_back(std::to_wstring(v));
    return out;
}

// An empty result means that nothing is selected. GetLBText must not be called with the -1 that
// GetCurSel returns in that case.
std::wstring Shown(CComboBox& combo) {
    const int sel = combo.GetCurSel();
    if (sel < 0) return L"";
    CString t;
    combo.GetLBText(sel, t);
    return t.GetString();
}

// Picks the choice with the text as the user does: selection, then CBN_SELCHANGE.
void Pick(CDialog& page, CComboBox& combo, const wchar_t* text) {
    // SetCurSel does not notify the parent, so the page's handler runs only through the message
    // sent next. SendMessage returns after the handler has finished, which lets the tests check
    // the result on the following line. A text that is not in the list clears the selection.
    combo.SetCurSel(combo.FindStringExact(-1, text));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE), LPARAM(combo.m_hWnd));
}

// Reads the control's own style bit instead of calling IsWindowVisible, which also asks the
// parents. The V2 form is checked before it is shown itself, and its controls would then all count
// as hidden.
bool Visible(HWND wnd) { return (::GetWindowLongW(wnd, GWL_STYLE) & WS_VISIBLE) != 0; }

// Short names for the second index of m_combo; the first index is the channel, counted from 0.
enum {
    kRes = CStreamLists::kResolution,
    kRate = CStreamLists::kFrameRate,
    kEnc = CStreamLists::kEncoding,
    kQual = CStreamLists::kQuality,
    kBit = CStreamLists::kBitRate
};

}  // namespace

// Both fixtures declare these names for their own frame type, and a declaration in the derived
// fixture hides the one in its base. The using lines bring both sets into one scope, so the
// argument's frame type picks the overload.
class StreamPageTest : public V2SetupTest {
protected:
    using NewSetupTest::Child;
    using NewSetupTest::Choose;
    using NewSetupTest::Press;
    using NewSetupTest::Ready;
    using NewSetupTest::Status;
    using V2SetupTest::Child;
    using V2SetupTest::Choose;
    using V2SetupTest::Press;
    using V2SetupTest::Ready;
    using V2SetupTest::Status;

    // Counts the message boxes that carry the frame rate warning and ignores other texts. boxes_
    // is static and outlives a test, so SetUp empties it, and a test that counts a later step
    // clears it again first.
    static size_t Boxes823() {
        size_t n = 0;
        for (const auto& b : boxes_) n += b.text == GetLangString(lang::kTotalFrameRateExceeds).GetString();
        return n;
    }
    void SetUp() override {
        V2SetupTest::SetUp();
        boxes_.clear();
    }
    // Selects the tree item without waiting for the page. A script's next step must therefore wait
    // until CurrentPage() is the page and the frame is ready before it touches the controls.
    void ShowNet(CDlgDvrsetupNewBase& f) { Choose(f, Child(f, Branch(f, 858), GetLangString(lang::kNetworkStream))); }
    void ShowRecord(CDlgDvrsetupNewBase& f) { Choose(f, Child(f, Branch(f, 801), GetLangString(lang::kStreamSettings))); }
    static Device RecordDevice() {
        Device d;
        d.rights = RightsHex(true, true, false);
        return d;
    }
};

// ---- Network stream page

TEST_F(StreamPageTest, NetPagePlainNtscListsChecksAndUnchangedSave) {
    // Walks one sub stream page through the frame rate rule. The cost of a channel is frames times
    // resolution weight, with CIF at 1 and HD1 at 2. It must fit the cap of 30 and also what the
    // other channels leave of the budget. The budget of 1000 starts out too large to matter, then
    // SetBudget tightens it twice.
    Device d;
    d.extra = Config(SystemHex(Caps(2 | 4 | 8, 30, 400), Caps(2 | 4, 30, 1000), 0), PlainEntries(true, 4, 2, 20));
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgNetStream;
    // The steps run in order, each action once its condition holds. The lambdas refer to f and p
    // by reference, so both must live until Run returns.
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowNet(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(Texts(p.m_lists.m_combo[0][kRate]), Numbers(1, 30));
               EXPECT_FALSE(p.m_lists.m_combo[0][kRate].IsWindowEnabled());
               EXPECT_EQ(Shown(p.m_lists.m_combo[3][kRate]), L"20");
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRes]), L"CIF");
               EXPECT_EQ(p.m_lists.m_combo[1][kRes].GetDlgCtrlID(), 1658);  // channel 2's resolution list
               EXPECT_EQ(p.m_lists.m_combo[1][kRate].GetDlgCtrlID(), 1654);
               EXPECT_FALSE(Visible(p.m_lists.m_combo[4][kRes].m_hWnd));  // no fifth channel
               Shot(f.m_hWnd, L"new_setup_net_stream.png");
               // Encoding 2 disables the row's quality list, 1 enables it again.
               Pick(p, p.m_lists.m_combo[0][kEnc], GetLangString(lang::kH265));
               EXPECT_FALSE(p.m_lists.m_combo[0][kQual].IsWindowEnabled());
               EXPECT_TRUE(p.m_lists.m_combo[1][kQual].IsWindowEnabled());
               Pick(p, p.m_lists.m_combo[0][kEnc], GetLangString(lang::kH264));
               EXPECT_TRUE(p.m_lists.m_combo[0][kQual].IsWindowEnabled());
               // HD1 on channel 2 at 20 of 30: 15 frames and the message.
               Pick(p, p.m_lists.m_combo[1][kRes], L"HD1");
               EXPECT_EQ(Shown(p.m_lists.m_combo[1][kRate]), L"15");
               EXPECT_EQ(Boxes823(), 1u);
               Pick(p, p.m_lists.m_combo[1][kRes], L"CIF");
               // The list starts at 1, so index 19 is 20 frames.
               p.m_lists.m_combo[1][kRate].SetCurSel(19);
               // Others use 60 of a budget of 80: R = 20 < 30 brings the message again and R / 2.
               SetBudget(true, 80);
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               boxes_.clear();
               Pick(p, p.m_lists.m_combo[1][kRes], L"HD1");
               // Two limits are broken one after the other. The cap first cuts 20 frames to 15
               // with one message; 15 frames of HD1 cost 30, more than the 20 left over, so a
               // second message follows and the rate becomes 20 / 2 = 10.
               EXPECT_EQ(Boxes823(), 2u);
               EXPECT_EQ(Shown(p.m_lists.m_combo[1][kRate]), L"10");
               // The other three channels use 3 * 20 = 60, which leaves 1 of 61. One frame of HD1
               // costs 2, so no frame rate fits and the page has to give up the resolution
               // instead.
               SetBudget(true, 61);  // R = 1 < 2: back to the last accepted resolution
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               boxes_.clear();
               Pick(p, p.m_lists.m_combo[1][kRes], L"HD1");
               EXPECT_EQ(Boxes823(), 2u);
               EXPECT_EQ(Shown(p.m_lists.m_combo[1][kRes]), L"CIF");
               // Reading again replaces what the picks left in the lists with the device's values.
               // Without it the Set that follows would have edits to write and could not report
               // that nothing was changed.
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); }, [&] { Press(f, IDC_NEW_SET); });
    s.Then([&] { return Ready(f); },
           [&] {
               EXPECT_EQ(Status(f), GetLangString(lang::kNoParametersWereChanged).GetString());
               EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty());
           });
    Run(f, s);
}

// HD1 at 25 frames costs 50, well over the cap of 30, and would be cut on channel 2. From the
// fifth channel (index 4) the network page leaves the rate as it is and shows no message.
TEST_F(StreamPageTest, NetPageRunsNoCheckFromChannelFiveOn) {
    Device d;
    d.channels = 6;
    d.extra = Config(SystemHex(Caps(2 | 4 | 8, 30, 400), Caps(2 | 4, 30, 1000), 0), PlainEntries(true, 6, 2, 25));
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgNetStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowNet(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               Pick(p, p.m_lists.m_combo[4][kRes], L"HD1");
               EXPECT_EQ(Shown(p.m_lists.m_combo[4][kRate]), L"25");
               EXPECT_EQ(Boxes823(), 0u);
           });
    Run(f, s);
}

TEST_F(StreamPageTest, NetPageExtendedFormHasNoQualityColumnAndNoChecks) {
    Device d;
    d.modelCode = 5400;
    NewStreamCapsEx caps{};
    // Bits 0 to 29 are set, one for each rate from 1 to 30. The entry's rate of 12 is therefore
    // shown at index 11.
    caps.frameRateMask = (1u << 30) - 1;
    caps.resolutionMask = 4 | 16;
    caps.encodingMask = 3;
    caps.minBitRate = 128;
    caps.maxBitRate = 1024;
    NewStreamCfgEx e{};
    e.frameRate = 12;
    e.resolution = 16;
    e.encoding = 1;
    e.bitRate = 512;
    d.extra = ",\"config_patches\":[" + Patch(0x10A, 1536, HexOf(caps).c_str()) + "," +
              Patch(0x10A, 4480, HexOf(e).c_str()) + "]";
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgNetStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowNet(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_FALSE(p.m_lists.Has(0, kQual));
               EXPECT_FALSE(Visible(::GetDlgItem(p.m_hWnd, IDC_NEW_NSTREAM_QUALITY_LABEL)));
               EXPECT_EQ(Texts(p.m_lists.m_combo[0][kRate]), Numbers(1, 30));
               EXPECT_EQ(p.m_lists.m_combo[0][kRate].GetCurSel(), 11);
               EXPECT_TRUE(p.m_lists.m_combo[0][kRate].IsWindowEnabled());
               // The choices are the listed steps that lie between the minimum of 128 and the
               // maximum of 1024, both ends included.
               EXPECT_EQ(Texts(p.m_lists.m_combo[0][kBit]),
                         (std::vector<std::wstring>{L"128 kbps", L"256 kbps", L"384 kbps", L"512 kbps", L"768 kbps",
                                                    L"1024 kbps"}));
               Shot(f.m_hWnd, L"new_setup_net_stream_extended.png");
               Pick(p, p.m_lists.m_combo[0][kRes], L"D1");
               // The extended form does not weigh the resolution, so the rate stays at 12 frames
               // after the change to D1.
               EXPECT_EQ(p.m_lists.m_combo[0][kRate].GetCurSel(), 11);
               EXPECT_EQ(Boxes823(), 0u);
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               ASSERT_EQ(LogLines("DVR_SetDVRConfig(", ", 0x409, -1,").size(), 1u);
               // The table is read with 0x10A and written with 0x409. The 176 bytes are four
               // channel records of 44 bytes.
               EXPECT_NE(LogLines("DVR_SetDVRConfig(", ", 0x409, -1,")[0].find(", 176)"), std::string::npos);
               // Offset 32 in the record holds the resolution. The code 4 means D1 here, while in
               // the plain tables 4 means HD1 and D1 is 8, so the two sets of codes must not be
               // mixed.
               EXPECT_EQ(Stored(0x10A).at(4480 + 32), 4);  // D1 in the extended codes
           });
    Run(f, s, 1);
}

// Bit 0 of the flags at info offset 36 selects the wide layout, whose bit rate has 32 bits. The
// page must then read 0x109 and write 0x407, and must not send the 0x405 write.
TEST_F(StreamPageTest, NetPageWritesTheWideLayoutToAFlagBitZeroDevice) {
    Device d;
    d.extra = ",\"info\":[{\"offset\":36,\"u32\":1}]";
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgNetStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowNet(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(LogLines("DVR_GetDVRConfig(", ", 0x109, -1,").size(), 1u);
               Pick(p, p.m_lists.m_combo[1][kBit], L"128 kbps");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const auto sets = LogLines("DVR_SetDVRConfig(", ", 0x407, -1,");
               ASSERT_EQ(sets.size(), 1u);
               // Four channels of 56 bytes make 224.
               EXPECT_NE(sets[0].find(", 224)"), std::string::npos) << sets[0];
               EXPECT_TRUE(LogLines("0x405").empty());
               const std::vector<uint8_t> t = Stored(0x109);
               // The bit rate starts at offset 20 of the entry, low byte first. Channel 2 gets
               // 128, stored as 128, 0; channel 1 keeps 256, stored as 0, 1. A write of the wrong
               // entry or width would show in one of these four bytes.
               EXPECT_EQ(t.at(1792 + 56 + 20), 128);  // channel 2's 32-bit bit rate
               EXPECT_EQ(t.at(1792 + 56 + 21), 0);
               EXPECT_EQ(t.at(1792 + 20), 0);  // channel 1 as read: 256
               EXPECT_EQ(t.at(1792 + 21), 1);
           });
    Run(f, s);
}

// ---- Record stream page

TEST_F(StreamPageTest, RecordPageListsByStandardFixedResolutionsAndFlagBitTwo) {
    // The three devices share the same stream tables, with the video standard set to 1, and differ
    // in model and flags. The frame rate list ends at 25 in each case although the cap is 30.
    const struct {
        const char* name;
        int model;
        uint32_t flags;
        bool resolutionsEnabled;
        bool checks;
    } cases[] = {
        {"PAL plain", 5000, 0, true, true},
        {"fixed resolutions", 10404, 0, false, true},
        {"flag bit 2", 5000, 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device d = RecordDevice();
        d.modelCode = c.model;
        d.extra = ",\"info\":[{\"offset\":36,\"u32\":" + std::to_string(c.flags) + "}]" +
                  Config(SystemHex(Caps(2 | 4 | 8, 30, 400), Caps(2, 30, 400), 1), PlainEntries(false, 4, 2, 25));
        Login(d);
        boxes_.clear();
        CDlgDvrsetupNewBase f;
        auto& p = f.m_dlgRecordStream;
        Script s;
        s.Then([&] { return Ready(f); }, [&] { ShowRecord(f); });
        s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
               [&] {
                   EXPECT_EQ(Texts(p.m_lists.m_combo[0][kRate]), Numbers(1, 25));
                   EXPECT_EQ(p.m_lists.m_combo[0][kRes].IsWindowEnabled() != 0, c.resolutionsEnabled);
                   EXPECT_TRUE(p.m_lists.m_combo[0][kRate].IsWindowEnabled());
                   EXPECT_TRUE(p.m_lists.m_combo[0][kBit].IsWindowEnabled());
                   // Pick sends its messages straight to the page, so it works on the disabled
                   // resolution list of the second case too, and the checks still run there.
                   Pick(p, p.m_lists.m_combo[0][kRes], L"D1");  // weight 4: cap 30 / 4
                   // Four CIF channels start at 25 frames. D1 at 25 would cost 100, so the rate
                   // falls to 30 / 4 = 7, rounded down, and the bit rate rises from 512 to 1536
                   // with it. With flag bit 2 (value 4) set, the page leaves both as they were.
                   EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRate]), c.checks ? L"7" : L"25");
                   EXPECT_EQ(Shown(p.m_lists.m_combo[0][kBit]), c.checks ? L"1536 kbps" : L"512 kbps");
               });
        Run(f, s);
        // SetUp and TearDown run once for the whole test, so each turn takes its own device down
        // by hand before the next Login. The pointer is cleared so that nothing reaches the
        // finished server through it.
        TearDown();
        server_ = nullptr;
    }
}

// With 16 channels at 25 frames the budget of 4000 is far from used up, which leaves the cap of 30
// as the one limit in play. The record page applies it on channel 16 as well, unlike the network
// page, which stops after the fourth channel.
TEST_F(StreamPageTest, RecordPageCapsD1AndChecksChannelSixteen) {
    Device d = RecordDevice();
    d.channels = 16;
    d.extra = Config(SystemHex(Caps(2 | 4 | 8, 30, 4000), Caps(2, 30, 400), 0), PlainEntries(false, 16, 2, 25));
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowRecord(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(Texts(p.m_lists.m_combo[0][kRes]), (std::vector<std::wstring>{L"CIF", L"HD1", L"D1"}));
               // The weight is 4 right after loading, while the channels still stand at CIF, so it
               // does not follow the current selection.
               EXPECT_DOUBLE_EQ(p.m_fResolutionWeight, 4.0);
               EXPECT_EQ(p.m_lists.m_combo[15][kRes].GetDlgCtrlID(), 1724);
               Pick(p, p.m_lists.m_combo[0][kRes], L"D1");
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRate]), L"7");
               Pick(p, p.m_lists.m_combo[15][kRes], L"D1");
               EXPECT_EQ(Shown(p.m_lists.m_combo[15][kRate]), L"7");
               // Here the cap cuts the rate without a message; the network page warns in the same
               // situation.
               EXPECT_EQ(Boxes823(), 0u);
               Shot(f.m_hWnd, L"new_setup_record_stream.png");
               Press(f, IDC_NEW_SET);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               const auto sets = LogLines("DVR_SetDVRConfig(", ", 0x404, -1,");
               ASSERT_EQ(sets.size(), 1u);
               // Sixteen entries of 56 bytes make 896. The table is written whole, not channel by
               // channel.
               EXPECT_NE(sets[0].find(", 896)"), std::string::npos) << sets[0];
               const std::vector<uint8_t> t = Stored(0x108);
               // The entry of channel 16 starts at 56 * 15 = 840; its resolution is at offset 4
               // and its frame rate at offset 6.
               EXPECT_EQ(t.at(56 * 15 + 4), 8);  // channel 16: D1 at 7
               EXPECT_EQ(t.at(56 * 15 + 6), 7);
           });
    Run(f, s);
}

// 720P weighs 9. On this model the page lowers 25 frames to 12 without a message, and 12 * 9 = 108
// fits the large budget.
TEST_F(StreamPageTest, RecordPageTwelveFrameModelAndTightBudget) {
    Device d = RecordDevice();
    d.modelCode = 7603;
    d.extra = Config(SystemHex(Caps(2 | 64, 30, 4000), Caps(2, 30, 400), 0), PlainEntries(false, 4, 2, 25));
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowRecord(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               Pick(p, p.m_lists.m_combo[0][kRes], L"720P");
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRate]), L"12");
               EXPECT_EQ(Boxes823(), 0u);
               // The other three channels use 3 * 25 = 75 of the budget. The 81 left are less than
               // the 108 that 12 frames need, so this time the page warns and sets 81 / 9 = 9.
               SetBudget(false, 75 + 81);  // others use 75: R = 81, 9 frames of 720P
               Press(f, IDC_NEW_REFRESH);
           });
    s.Then([&] { return Ready(f); },
           [&] {
               Pick(p, p.m_lists.m_combo[0][kRes], L"720P");
               EXPECT_EQ(Boxes823(), 1u);
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRate]), L"9");
           });
    Run(f, s);
}

// On this model the record page shows the rate but does not let it be changed, while the network
// page's extended form keeps the list enabled. Going to 1080P leaves the 25 frames alone because
// no frame rate check runs.
TEST_F(StreamPageTest, RecordPageExtendedFrameRatesAreFixed) {
    Device d = RecordDevice();
    d.modelCode = 5400;
    Login(d);
    CDlgDvrsetupNewBase f;
    auto& p = f.m_dlgRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { ShowRecord(f); });
    s.Then([&] { return f.CurrentPage() == &p && Ready(f); },
           [&] {
               EXPECT_EQ(Texts(p.m_lists.m_combo[0][kRate]), Numbers(1, 30));
               EXPECT_FALSE(p.m_lists.m_combo[0][kRate].IsWindowEnabled());
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRate]), L"25");
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRes]), L"720P");
               Pick(p, p.m_lists.m_combo[0][kRes], L"1080P");
               EXPECT_EQ(Shown(p.m_lists.m_combo[0][kRate]), L"25");
               EXPECT_EQ(Boxes823(), 0u);
           });
    Run(f, s, 1);
}

// ---- The V2 form, created in the V2 frame

class V2StreamFormTest : public StreamPageTest {
protected:
    // The form is created directly, not through the frame's tree. SetStreamModel has to come
    // before Create, since the controls are set up for the model it names. The refresh is posted,
    // so it runs after the step has returned, and the tests wait for m_bLoaded before they read
    // the form.
    void Open(CDlgDvrCfgNewV2& f) {
        auto& p = f.m_pageRecordStream;
        p.SetStreamModel(f.m_nModelCode, 0, f.m_bListedModel, f.m_pDevice);
        ASSERT_TRUE(p.Create(p.m_lpszTemplateName, &f));
        p.PostMessage(WM_CFG_REFRESH);
    }
    // The wide device with four audio channels.
    static Device WideDevice() {
        Device d;
        // The word at offset 36 sets flag bit 0 and so selects the 0x109 table. The byte at offset
        // 1 decides which channels have audio: with 2 they are indexes 0 and 1, and channel index
        // 3 has none.
        d.extra = ",\"info\":[{\"offset\":36,\"u32\":1},{\"offset\":1,\"u8\":2}]";
        return d;
    }
};

TEST_F(V2StreamFormTest, LevelListsAndTheAudioBoxWriteTheirRecords) {
    Login(WideDevice());
    CDlgDvrCfgNewV2 f;
    auto& p = f.m_pageRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Open(f); });
    s.Then([&] { return p.m_bLoaded == 1 && Ready(f); },
           [&] {
               EXPECT_EQ(Shown(p.m_comboLevel[0]), GetLangString(lang::kMediumQualityCode4).GetString());  // QualityStep 1
               EXPECT_FALSE(p.m_comboLevel[0].IsWindowEnabled());
               EXPECT_FALSE(p.m_lists.m_combo[0][kRes].IsWindowEnabled());
               EXPECT_FALSE(Visible(p.m_lists.m_combo[1][kRes].m_hWnd));
               EXPECT_EQ(p.m_comboChannel.GetCount(), 4);
               p.ShowWindow(SW_SHOW);
               Shot(p.m_hWnd, L"v2_record_stream_form.png");
               // Channel 3's list is changed while channel 1 is the one shown. The save must
               // therefore take the levels of the hidden channels too.
               p.m_comboLevel[2].SetCurSel(2);
               p.m_checkAudio.SetCheck(BST_CHECKED);
               p.PostMessage(WM_CFG_SAVE);
           });
    // The save writes two kinds of record: the audio item 0x502 of the selected channel and the
    // whole stream table by 0x406. The 0x502 write is expected to be in the log once the 0x406
    // write is there.
    s.Then([&] { return !LogLines("DVR_SetDVRConfig(", ", 0x406, -1,").empty(); },
           [&] {
               ASSERT_EQ(ItemSets("0x502", 0).size(), 1u);
               EXPECT_EQ(Stored(0x502, 0).at(5), 1);
               const std::vector<uint8_t> t = Stored(0x109);
               // QualityStep lies at offset 24 of the entry, so channel 3's is at 112 + 24 = 136.
               // Channel 1's byte at 24 must keep its 1.
               EXPECT_EQ(t.at(2 * 56 + 24), 2);  // channel 3's QualityStep
               EXPECT_EQ(t.at(24), 1);
               EXPECT_NE(LogLines("DVR_SetDVRConfig(", ", 0x406, -1,")[0].find(", 224)"), std::string::npos);
           });
    Run(f, s);
}

TEST_F(V2StreamFormTest, AFailedTableReadFailsTheRefreshAndTheSaveWritesNothing) {
    Login(WideDevice());
    // Command 265 is 0x109, the wide table. With a count of 100 the fault still stands after the
    // refresh has used some of it.
    Control(R"({"op":"cfg_fault","call":"get","name":"Gate","command":265,"times":100})");
    CDlgDvrCfgNewV2 f;
    auto& p = f.m_pageRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Open(f); });
    s.Then([&] { return Status(f) == Line(f, 243, 241); },
           [&] {
               EXPECT_EQ(p.m_bLoaded, 0);
               p.m_checkAudio.SetCheck(BST_CHECKED);
               // With m_bLoaded at 0 the form holds no valid table, so the save must stop and
               // report failure; writing now would put empty values on the device.
               p.PostMessage(WM_CFG_SAVE);
           });
    s.Then([&] { return Status(f) == Line(f, 244, 241); }, [&] { EXPECT_TRUE(LogLines("DVR_SetDVRConfig(").empty()); });
    Run(f, s);
}

TEST_F(V2StreamFormTest, AChannelWithoutAudioGetsNoRecordWritten) {
    Login(WideDevice());
    CDlgDvrCfgNewV2 f;
    auto& p = f.m_pageRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Open(f); });
    s.Then([&] { return p.m_bLoaded == 1 && Ready(f); },
           [&] {
               p.m_checkAudio.SetCheck(BST_CHECKED);
               p.m_comboChannel.SetCurSel(3);  // audio channels are 0 and 1
               // SetCurSel alone would leave the page on channel 1; the message makes it switch
               // the level list and the audio box to the new channel before the checks below.
               p.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_V2_RSTREAM_CHANNEL, CBN_SELCHANGE),
                             LPARAM(p.m_comboChannel.m_hWnd));
               EXPECT_FALSE(p.m_checkAudio.IsWindowEnabled());
               EXPECT_TRUE(Visible(p.m_comboLevel[3].m_hWnd));
               EXPECT_FALSE(Visible(p.m_comboLevel[0].m_hWnd));
               p.m_checkAudio.SetCheck(BST_CHECKED);
               p.PostMessage(WM_CFG_SAVE);
           });
    // The result text is 238, not the 241 of a failed transfer, so the user can tell a channel
    // without audio from an error.
    s.Then([&] { return Status(f) == Line(f, 244, 238); },
           [&] { EXPECT_TRUE(LogLines("0x502", "DVR_SetDVRConfig(").empty()); });
    Run(f, s);
}

// The one-channel form keeps its own places when the frame resizes the page: the wide
// form's grid is not put back over its channel list and quality row.
TEST_F(V2StreamFormTest, AResizeKeepsTheOneChannelForm) {
    Login(WideDevice());
    CDlgDvrCfgNewV2 f;
    auto& p = f.m_pageRecordStream;
    Script s;
    s.Then([&] { return Ready(f); }, [&] { Open(f); });
    s.Then([&] { return p.m_bLoaded == 1 && Ready(f); },
           [&] {
               const int ids[] = {IDC_NEW_RSTREAM_CHANNEL_LABEL, IDC_NEW_RSTREAM_QUALITY_LABEL,
                                  IDC_V2_RSTREAM_CHANNEL, IDC_V2_RSTREAM_AUDIO_LABEL};
               CRect before[4], page;
               for (int i = 0; i < 4; ++i) p.GetDlgItem(ids[i])->GetWindowRect(&before[i]);
               p.GetWindowRect(&page);
               // The rectangles are in screen coordinates. SWP_NOMOVE keeps the page's corner in
               // place, so an equal rectangle afterwards means an equal position on the page.
               p.SetWindowPos(nullptr, 0, 0, page.Width() - 40, page.Height() - 10, SWP_NOMOVE | SWP_NOZORDER);
               for (int i = 0; i < 4; ++i) {
                   CRect after;
                   p.GetDlgItem(ids[i])->GetWindowRect(&after);
                   EXPECT_EQ(after, before[i]) << "control " << ids[i];
               }
           });
    Run(f, s);
}
