// The channel page of orxConfig.dll against the Dremlib stand-in: the long
// and short forms of the channel record, the slider ranges and percentages by
// firmware, the "all" item, the copy, the name filters, values written back as
// read, and the click-to-position slider's notifications.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <mutex>

#include "orx_driver.h"
#include "orx_pages.h"
#include "resource.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// The whole record is 1632 bytes, 17 blocks of 96: one for each of 16 channels and one more.
constexpr size_t kLong = 96;  // bytes of a block in the long form
// Offsets inside one block; channel k (from 0) has its field at k * kLong + offset, so the address
// of channel 3 is at 2 * 96 + 24 = 216.
constexpr size_t kName = 0, kProtocol = 16, kBaud = 20, kAddress = 24, kHue = 28, kBrightness = 34;

// The path is in Chinese, so this finds the page only when the plug-in was started with language
// 0.
HWND ChannelPage(PlugIn& p) { return OpenPage(p, L"系统配置/通道设置", IDC_ORX_VI_BRIGHTNESS); }

// Signed, because hue and brightness are stored around zero. The fallback 0x7EEE is 32494, far
// from any value the tests expect, so a short record fails the comparison.
int16_t I16(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? int16_t(b[at] | b[at + 1] << 8) : int16_t(0x7EEE);
}

// The offset counts from the start of the record, so the bare field constants address channel 1.
// The hex digits are bytes in stored order: 004b0000 is 0x4B00, or 19200.
std::string Patch(size_t offset, const std::string& hex) {
    return R"({"command":1,"channel":0,"offset":)" + std::to_string(offset) + R"(,"hex":")" + hex + "\"}";
}

// TBM_SETPOS sends the page no scroll notification. The percentage text is renewed when the slider
// paints, so the repaint is forced here, before the caller reads the text.
void SetSlider(HWND page, int id, int pos) {
    SendMessageW(GetDlgItem(page, id), TBM_SETPOS, TRUE, pos);
    RedrawWindow(GetDlgItem(page, id), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Types text into an edit: its change notification runs the page's filter.
void Type(HWND page, int id, const std::wstring& text) { SetWindowTextW(GetDlgItem(page, id), text.c_str()); }

}  // namespace

// With command 1 sized at 680 bytes the page has to fall back to command 2000 for reading and
// saving alike: one write of 680 bytes for channel 0, and no write of command 1.
TEST(OrxChannelPage, ShortFormWhenTheLongIsRefused) {
    Device dev(R"("channels":4,"orx_sizes":{"1":680})");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = ChannelPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), L"CH01");
    EXPECT_EQ(Save(p, page), L"设置通道参数成功");
    auto writes = ConfigCalls(true, 2000);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].size, 680u);
    EXPECT_EQ(writes[0].channel, 0);
    EXPECT_TRUE(ConfigCalls(true, 1).empty());
}

TEST(OrxChannelPage, ReadFailuresDisableSave) {
    // A failed read (0) of the long form is reported at once; the version notice needs the answer
    // 101 from both forms, so that case sets two faults, separated by a bar.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {R"({"op":"cfg_fault","call":"get","command":1,"result":0})", L"获取通道参数失败"},
        {R"({"op":"cfg_fault","call":"get","command":1,"result":101})"
         R"(|{"op":"cfg_fault","call":"get","command":2000,"result":101})",
         L"DVR版本不匹配！"}};
    for (const auto& [faults, notice] : cases) {
        Device dev("");
        std::string all = faults;
        // Sends each part between bars as its own request. Without a bar, find gives npos, substr
        // takes the rest and at becomes npos, which ends the loop.
        for (size_t at = 0; at != std::string::npos;) {
            const size_t bar = all.find('|', at);
            Control(all.substr(at, bar == std::string::npos ? bar : bar - at));
            at = bar == std::string::npos ? bar : bar + 1;
        }
        // The faults must be in place before this call, because the page reads its record as it
        // opens.
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND main = p.Main();
        ASSERT_TRUE(main);
        HWND tree = GetDlgItem(main, IDC_ORX_PAGE_TREE);
        // OpenPage is not used here: the failed read brings up a box that has to be answered
        // before the page can be waited for.
        SelectItem(tree, TreeItem(tree, L"系统配置/通道设置"));
        HWND box = p.Box();
        ASSERT_TRUE(box) << faults;
        EXPECT_EQ(rig::Text(box), L"通道设置");
        EXPECT_EQ(AnswerBox(box), notice);
        HWND page = nullptr;
        rig::PumpUntil([&] {
            for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (IsWindowVisible(c) && GetDlgItem(c, IDC_ORX_VI_BRIGHTNESS)) page = c;
            return page != nullptr;
        });
        ASSERT_TRUE(page);
        EXPECT_FALSE(Enabled(page, IDC_ORX_SAVE));
        // Five items are the four channels and the "all" item; a failed read disables saving but
        // must not leave the lists empty.
        EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_VI_CHANNEL)).size(), 5u) << "lists are filled";
    }
}

TEST(OrxChannelPage, SliderValuesAndPercentByFirmware) {
    struct Case {
        uint32_t firmware;
        int maximum;
        std::vector<std::pair<int, const wchar_t*>> percents;
    };
    // The two firmware values sit on both sides of the boundary: 0x2FFFF still has the range up to
    // 259, 0x30000 the range up to 255. The percentage is not simply position over maximum: 128 of
    // 259 would be 49.4, yet 50% is expected.
    const Case cases[] = {{0x2FFFF, 259, {{259, L"100%"}, {128, L"50%"}, {26, L"10%"}}},
                          {0x30000, 255, {{128, L"50%"}, {255, L"100%"}}}};
    for (const Case& c : cases) {
        Device dev(R"("firmware":)" + std::to_string(c.firmware));
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = ChannelPage(p);
        ASSERT_TRUE(page);
        EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_ORX_VI_HUE), TBM_GETRANGEMAX, 0, 0), c.maximum);
        for (const auto& [pos, text] : c.percents) {
            SetSlider(page, IDC_ORX_VI_CONTRAST, pos);
            EXPECT_EQ(rig::Text(page, IDC_ORX_VI_CONTRAST_PERCENT), text) << std::hex << c.firmware << " " << pos;
        }
        // Brightness and hue are stored as position minus 128, so 0 becomes -128 and 255 becomes
        // 127. Both positions exist in either range.
        SetSlider(page, IDC_ORX_VI_BRIGHTNESS, 0);
        SetSlider(page, IDC_ORX_VI_HUE, 255);
        EXPECT_EQ(Save(p, page), L"设置通道参数成功");
        auto w = LastWrite(1);
        ASSERT_EQ(w.size(), 1632u);
        EXPECT_EQ(I16(w, kBrightness), -128);
        EXPECT_EQ(I16(w, kHue), 127);
    }
}

TEST(OrxChannelPage, AllItemWritesEveryBlockAndKeepsNames) {
    Device dev(R"("channels":4)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = ChannelPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_VI_CHANNEL)),
              (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"全部"}));
    // Index 4 follows the four channels and is the "all" item. The name box is disabled there,
    // since names stay with their channels.
    Choose(page, IDC_ORX_VI_CHANNEL, 4);
    EXPECT_FALSE(Enabled(page, IDC_ORX_VI_NAME));
    Type(page, IDC_ORX_VI_ADDRESS, L"9");
    Choose(page, IDC_ORX_VI_PROTOCOL, 1);
    SetSlider(page, IDC_ORX_VI_BRIGHTNESS, 200);
    Screenshot(p.Main(), L"orxconfig_channel.png");
    EXPECT_EQ(Save(p, page), L"设置通道参数成功");
    auto w = LastWrite(1);
    ASSERT_EQ(w.size(), 1632u);
    // Blocks 0 to 3 are the channels and block 4 belongs to the "all" item. The second protocol in
    // the list is stored as 6, not as its index, and brightness as 200 - 128 = 72.
    for (size_t k = 0; k <= 4; ++k) {
        EXPECT_EQ(U32(w, k * kLong + kAddress), 9u) << k;
        EXPECT_EQ(U32(w, k * kLong + kProtocol), 6u) << k;
        EXPECT_EQ(I16(w, k * kLong + kBrightness), 72) << k;
    }
    EXPECT_EQ(U32(w, 5 * kLong + kAddress), U32(FirstRead(1), 5 * kLong + kAddress)) << "block 5 as read";
    // Building the string from a pointer stops at the first zero byte, so this also needs a
    // terminator after the four letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[2 * kLong + kName])), "CH03");
    // Leaving the "all" item has to enable the name box again and show the channel's own name.
    Choose(page, IDC_ORX_VI_CHANNEL, 1);
    EXPECT_TRUE(Enabled(page, IDC_ORX_VI_NAME));
    EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), L"CH02");
}

TEST(OrxChannelPage, CopyKeepsTheTargetsNameAndAddress) {
    Device dev(R"("channels":4)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = ChannelPage(p);
    ASSERT_TRUE(page);
    // Channel 2 is the source. Its edits are still only in the controls when the copy starts, so
    // the copy has to take them from there.
    Choose(page, IDC_ORX_VI_CHANNEL, 1);
    Choose(page, IDC_ORX_VI_PROTOCOL, 1);
    Choose(page, IDC_ORX_VI_BAUD, 1);
    SetSlider(page, IDC_ORX_VI_SATURATION, 33);
    // The picker's boxes count from 0, so box 2 is channel 3, whose block starts at 2 * 96 = 192.
    ASSERT_TRUE(CopyWith(p, page, IDC_ORX_VI_COPY, [](HWND picker) { SetBox(picker, IDC_ORX_CHANNEL1 + 2, true); }));
    EXPECT_EQ(Save(p, page), L"设置通道参数成功");
    auto w = LastWrite(1);
    ASSERT_EQ(w.size(), 1632u);
    const size_t b3 = 2 * kLong;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[b3 + kName])), "CH03");
    EXPECT_EQ(U32(w, b3 + kAddress), 3u);
    EXPECT_EQ(U32(w, b3 + kProtocol), 6u);
    EXPECT_EQ(U32(w, b3 + kBaud), 2400u);
    // Saturation lies at offset 30 and is stored as the plain slider position, without the 128
    // taken off for hue and brightness.
    EXPECT_EQ(I16(w, b3 + 30), 33);
    // Protocol 3 is what this block was read with; a copy that spread too far would show 6 here.
    EXPECT_EQ(U32(w, 3 * kLong + kProtocol), 3u) << "channel 4 not chosen";
}

TEST(OrxChannelPage, NameFilters) {
    // Seven characters of two bytes fill the 14 bytes; an eighth is taken away again.
    const std::wstring seven = L"前门后门大厅东", eight = seven + L"西";
    {
        Device dev(R"("info":[{"offset":416,"u32":1}])");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = ChannelPage(p);
        ASSERT_TRUE(page);
        Type(page, IDC_ORX_VI_NAME, seven);
        EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), seven);
        Type(page, IDC_ORX_VI_NAME, eight);
        // The filter puts back the whole previous text and does not cut the new one.
        EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), seven);
        EXPECT_EQ(Save(p, page), L"设置通道参数成功");
        auto w = LastWrite(1);
        ASSERT_EQ(w.size(), 1632u);
        // Byte 13 is the second half of the seventh character, so a nonzero value there and a zero
        // at 14 show that exactly 14 bytes were used.
        EXPECT_EQ(w[14], 0) << "14 bytes and zero padding";
        EXPECT_NE(w[13], 0);
    }
    {
        Device dev(R"("info":[{"offset":416,"u32":2}])");  // no Chinese: letters, digits and signs only
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = ChannelPage(p);
        ASSERT_TRUE(page);
        Type(page, IDC_ORX_VI_NAME, L"GATE_2");
        EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), L"GATE_2");
        Type(page, IDC_ORX_VI_NAME, L"GATE 2");
        // The blank is not among the accepted characters, so the text before it returns; a number
        // above the limit in the address box is instead lowered to 255.
        EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), L"GATE_2");
        Type(page, IDC_ORX_VI_ADDRESS, L"300");
        EXPECT_EQ(rig::Text(page, IDC_ORX_VI_ADDRESS), L"255");
    }
}

TEST(OrxChannelPage, ValuesOutsideTheListsAndFullNamesGoBackAsRead) {
    // Block 0: baud rate 19200, protocol 9; name of 16 letters without a terminator.
    Device dev(R"("config_patches":[)" + Patch(kBaud, "004b0000") + "," + Patch(kProtocol, "09000000") + "," +
               Patch(kName, "4142434445464748494a4b4c4d4e4f50") + "]");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = ChannelPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(rig::Text(page, IDC_ORX_VI_NAME), L"ABCDEFGHIJKLMNOP");
    // A stored value that the list lacks leaves the combo without a selection. Saving must keep
    // the stored number then and not derive one from the missing selection.
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_VI_BAUD)), L"");
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_VI_PROTOCOL)), L"");
    // Switching away and back makes the page store its controls and load them again, so the odd
    // values have to survive that round trip as well as the save.
    Choose(page, IDC_ORX_VI_CHANNEL, 1);
    Choose(page, IDC_ORX_VI_CHANNEL, 0);
    EXPECT_EQ(Save(p, page), L"设置通道参数成功");
    auto w = LastWrite(1);
    ASSERT_EQ(w.size(), 1632u);
    // The length is given because the name fills all 16 bytes and has no terminator; the protocol
    // number follows directly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[0]), 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(U32(w, kProtocol), 9u);
    EXPECT_EQ(U32(w, kBaud), 19200u);
}

TEST(OrxChannelPage, RefusedSaveReportsFailure) {
    // Unlike a read, a write answered with 101 gets the same failure notice as one answered with
    // 0.
    for (int answer : {0, 101}) {
        Device dev("");
        Control(R"({"op":"cfg_fault","call":"set","command":1,"result":)" + std::to_string(answer) + "}");
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = ChannelPage(p);
        ASSERT_TRUE(page);
        EXPECT_EQ(Save(p, page), L"设置通道参数失败") << answer;
    }
}

namespace {
// RecordScroll runs on the thread that owns the page while the test reads the list on its own, so
// each access to the list takes this lock.
std::mutex g_scrollMu;
std::vector<std::pair<int, int>> g_scrolls;  // code, position
WNDPROC g_pageProc = nullptr;

// Stands in front of the page's window procedure and notes each scroll code with its position,
// then passes every message on, so the page still reacts as usual.
LRESULT CALLBACK RecordScroll(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The trackbar itself also reports the end of tracking when it loses the capture.
    if (msg == WM_HSCROLL && LOWORD(wp) != SB_ENDSCROLL) {
        std::lock_guard<std::mutex> lock(g_scrollMu);
        g_scrolls.emplace_back(LOWORD(wp), HIWORD(wp));
    }
    return CallWindowProcW(g_pageProc, wnd, msg, wp, lp);
}
}  // namespace

TEST(OrxChannelPage, ClickOnTheTrackMovesTheThumbThere) {
    // 196608 is 0x30000, the first firmware with the range up to 255.
    Device dev(R"("firmware":196608)");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = ChannelPage(p);
    ASSERT_TRUE(page);
    HWND slider = GetDlgItem(page, IDC_ORX_VI_CONTRAST);
    g_pageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(page, GWLP_WNDPROC, LONG_PTR(&RecordScroll)));
    RECT channel{};
    SendMessageW(slider, TBM_GETCHANNELRECT, 0, LPARAM(&channel));
    const int y = (channel.top + channel.bottom) / 2;
    const int quarter = channel.left + (channel.right - channel.left) / 4;
    // In a channel 200 pixels wide the quarter is at 50, and 50 * 255 * 2 / 200 / 2 gives 63 in
    // whole numbers for an exact 63.75; the tolerance of 1 covers such rounding.
    const int expected = (quarter - channel.left) * 255 * 2 / (channel.right - channel.left) / 2;  // about 64
    SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(quarter, y));
    const int down = int(SendMessageW(slider, TBM_GETPOS, 0, 0));
    EXPECT_NEAR(down, expected, 1);
    // With the button still held, moving to the channel's right end must drag the thumb along to
    // the maximum.
    SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(channel.right, y));
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 255);
    SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(channel.right, y));
    rig::PumpUntil([] {
        std::lock_guard<std::mutex> lock(g_scrollMu);
        return g_scrolls.size() >= 3;
    });
    EXPECT_TRUE(p.Idle()) << "whatever the trackbar posted is handled";
    std::vector<std::pair<int, int>> got;
    {
        std::lock_guard<std::mutex> lock(g_scrollMu);
        got = g_scrolls;
    }
    // The page gets its own procedure back before the plug-in closes, so its closing messages no
    // longer pass through the recorder.
    SetWindowLongPtrW(page, GWLP_WNDPROC, LONG_PTR(g_pageProc));
    // Press and drag each report tracking, and only the release reports the final position.
    EXPECT_EQ(got,
              (std::vector<std::pair<int, int>>{{SB_THUMBTRACK, down}, {SB_THUMBTRACK, 255}, {SB_THUMBPOSITION, 255}}));
    // The percentage follows the thumb as the slider next paints.
    EXPECT_TRUE(rig::PumpUntil([&] { return rig::Text(page, IDC_ORX_VI_CONTRAST_PERCENT) == L"100%"; }))
        << rig::Text(page, IDC_ORX_VI_CONTRAST_PERCENT);
}

TEST(OrxChannelPage, EnglishTexts) {
    Device dev(R"("firmware":196608)");
    // Language 4 gives English texts, and the tree's items change with it, so the path has to be
    // English too.
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 4);
    HWND page = OpenPage(p, L"System/Channels", IDC_ORX_VI_BRIGHTNESS);
    ASSERT_TRUE(page);
    EXPECT_EQ(rig::Text(page, IDC_ORX_VI_BRIGHTNESS_LABEL), L"Brightness");
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_VI_CHANNEL)).back(), L"All");
    Screenshot(p.Main(), L"orxconfig_channel_en.png");
}
