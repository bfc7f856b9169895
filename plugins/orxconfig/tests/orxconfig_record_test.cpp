// The recording page of orxConfig.dll against the Dremlib stand-in: lists by
// capability, video standard, board type and firmware; the schedule grid; the
// copies; and the bytes of every write read back from the call log.
#include <windows.h>

#include <gtest/gtest.h>

#include "orx_driver.h"
#include "orx_pages.h"
#include "resource.h"
#include "winrig.h"

using namespace orxtest;

namespace {

// The recording data is 4 leading bytes followed by blocks of 184 bytes: 4 + 17 * 184 gives the
// 3132 bytes checked below. Inside a block the rate code sits at 4, the schedule at 12 and the
// resolution at 180, right behind the 7 * 24 schedule bytes.
constexpr size_t kChannel = 4, kChannelSize = 184, kSchedule = 12;

// Returns a JSON fragment without outer braces, so callers can join it to others with commas. A
// board type of 0 leaves the entry for offset 407 out altogether.
std::string Info(uint32_t resolutionMask, int boardType = 0) {
    std::string s = R"("info":[{"offset":392,"u32":)" + std::to_string(resolutionMask) + "}";
    if (boardType) s += R"(,{"offset":407,"u8":)" + std::to_string(boardType) + "}";
    return s + "]";
}

// Presets stored recording bytes. The offset counts from the start of the whole data, so callers
// add kChannel themselves.
std::string RecordPatch(size_t offset, const std::string& hex) {
    return R"("config_patches":[{"command":0,"channel":0,"offset":)" + std::to_string(offset) + R"(,"hex":")" + hex +
           "\"}]";
}

HWND RecordPage(PlugIn& p) { return OpenPage(p, L"录像配置/录像设置", IDC_ORX_REC_RESOLUTION); }

std::vector<std::wstring> Rates(HWND page) { return ComboItems(GetDlgItem(page, IDC_ORX_REC_FRAME_RATE)); }

// Clicks the centre of a schedule cell.
void Paint(HWND page, int hour, int day) {
    RECT rc{};
    GetClientRect(GetDlgItem(page, IDC_ORX_GRID), &rc);
    // Columns are hours and rows are days, with row 0 for Sunday. The whole-number cell size
    // matches the click to a cell: hour 8 of day 1 lands at x = 8 * w + w / 2, y = h + h / 2.
    const int w = rc.right / 24, h = rc.bottom / 7;
    ClickAt(page, IDC_ORX_GRID, hour * w + w / 2, day * h + h / 2);
}

using Items = std::vector<std::wstring>;

}  // namespace

TEST(OrxRecordPage, FrameRatesFollowResolutionAndStandard) {
    Device dev(Info(7));
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = RecordPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_REC_RESOLUTION)), (Items{L"D1", L"CIF", L"HD1"}));
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_REC_RESOLUTION)), L"CIF");
    EXPECT_EQ(Rates(page), (Items{L"2", L"6", L"12", L"25"}));
    Choose(page, IDC_ORX_REC_RESOLUTION, 0);
    EXPECT_EQ(Rates(page), (Items{L"2", L"6"}));
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_REC_FRAME_RATE)), L"6");
    EXPECT_EQ(Save(p, page), L"设置录像参数成功");
    auto w = LastWrite(0);
    // The rate is written as a code, not as its place in the list: 6 is the second item here, yet
    // 3 goes out.
    EXPECT_EQ(U32(w, kChannel + 4), 3u);
    EXPECT_EQ(w[kChannel + 180], 0);
    Choose(page, IDC_ORX_REC_RESOLUTION, 2);
    EXPECT_EQ(Rates(page), (Items{L"2", L"6", L"12"}));
    EXPECT_EQ(Save(p, page), L"设置录像参数成功");
    w = LastWrite(0);
    EXPECT_EQ(U32(w, kChannel + 4), 4u);
    EXPECT_EQ(w[kChannel + 180], 2);
}

TEST(OrxRecordPage, ListsByStandardCapabilityBoardAndFirmware) {
    struct Case {
        const char* name;
        std::string fields;
        int chooseResolution;  // -1 none
        Items resolutions, rates, cyclic;
    };
    // The firmware picks between these two lists: 131071 (0x1FFFF) gives two entries and 133120
    // (0x20800) gives six.
    const Items twoCyclic{L"否", L"是"}, sixCyclic{L"关闭", L"自动", L"1天", L"7天", L"30天", L"90天"};
    const Case cases[] = {
        {"NTSC",
         R"("video_standard":0,"firmware":131071,)" + Info(7),
         -1,
         {L"D1", L"CIF", L"HD1"},
         {L"2", L"6", L"15", L"30"},
         twoCyclic},
        {"capability 3, index 0 is CIF",
         R"("firmware":133120,)" + Info(3) + "," + RecordPatch(kChannel + 180, "00"),
         -1,
         {L"CIF", L"HD1"},
         {L"2", L"6"},
         sixCyclic},
        {"board 22 keeps four rates",
         R"("firmware":133120,)" + Info(7, 22),
         0,
         {L"D1", L"CIF", L"HD1"},
         {L"2", L"6", L"12", L"25"},
         sixCyclic},
    };
    for (const Case& c : cases) {
        Device dev(c.fields);
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND page = RecordPage(p);
        ASSERT_TRUE(page) << c.name;
        // The rate list depends on the selected resolution, so the choice has to come before the
        // lists are read.
        if (c.chooseResolution >= 0) Choose(page, IDC_ORX_REC_RESOLUTION, c.chooseResolution);
        EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_REC_RESOLUTION)), c.resolutions) << c.name;
        EXPECT_EQ(Rates(page), c.rates) << c.name;
        EXPECT_EQ(ComboItems(GetDlgItem(page, IDC_ORX_REC_CYCLIC)), c.cyclic) << c.name;
    }
}

TEST(OrxRecordPage, PaintedScheduleAndCopies) {
    // Two hex digits make one byte, so this clears all 168 schedule bytes and any other value in
    // the write comes from the painting below.
    Device dev(Info(7) + "," + RecordPatch(kChannel + kSchedule, std::string(7 * 24 * 2, '0')));
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 4);
    HWND page = OpenPage(p, L"Recording/Record settings", IDC_ORX_REC_RESOLUTION);
    ASSERT_TRUE(page);
    PostClick(page, IDC_ORX_COPY_DAY);  // Sunday onto Sunday
    // The mode boxes exclude each other: ticking one clears the box for no recording. Painted
    // cells take the ticked mode, and box IDC_ORX_MODE_NONE + 1 is stored as 2, the next one as 3.
    SetBox(page, IDC_ORX_MODE_NONE + 1, true);
    EXPECT_FALSE(BoxOn(page, IDC_ORX_MODE_NONE));
    for (int hour = 8; hour < 18; ++hour) Paint(page, hour, 1);
    SetBox(page, IDC_ORX_MODE_NONE + 2, true);
    Paint(page, 0, 6);
    ClickAt(page, IDC_ORX_GRID, 0, 30);  // the left edge paints nothing
    Screenshot(p.Main(), L"orxconfig_record_en.png");
    // The copy is made after painting and before saving, so the one write already carries the
    // painted schedule in the other blocks.
    ASSERT_TRUE(CopyWith(p, page, IDC_ORX_REC_COPY, [](HWND picker) { SetBox(picker, IDC_ORX_ALL_CHANNELS, true); }));
    EXPECT_EQ(Save(p, page), L"The recording settings were saved.");
    const auto w = LastWrite(0);
    ASSERT_EQ(w.size(), 3132u);
    std::vector<uint8_t> expected(7 * 24, 0);
    // The index is day * 24 + hour, so the ten painted hours of day 1 are bytes 32 to 41.
    for (int hour = 8; hour < 18; ++hour) expected[24 + hour] = 2;
    expected[6 * 24] = 3;
    EXPECT_EQ(std::vector<uint8_t>(w.begin() + kChannel + kSchedule, w.begin() + kChannel + kSchedule + 7 * 24),
              expected);
    const std::vector<uint8_t> source(w.begin() + kChannel, w.begin() + kChannel + kChannelSize);
    // Block k starts at 4 + 184 * k, so the first copy covers bytes 188 to 371. The size check
    // above keeps these ranges inside the data.
    for (size_t k = 1; k <= 4; ++k)
        EXPECT_EQ(std::vector<uint8_t>(w.begin() + kChannel + kChannelSize * k,
                                       w.begin() + kChannel + kChannelSize * (k + 1)),
                  source)
            << "block " << k;
}

TEST(OrxRecordPage, StoredResolutionBeyondTheListIsWrittenBackUnchanged) {
    // Offset 8 is the rate code and offset 184 the resolution of the first block. With three
    // resolutions listed, a stored 5 has no item to select, so both lists stay blank and saving
    // must keep the 9 and the 5.
    Device dev(Info(7) + R"(,"config_patches":[{"command":0,"channel":0,"offset":8,"hex":"09000000"},)"
                         R"({"command":0,"channel":0,"offset":184,"hex":"05"}])");
    PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
    HWND page = RecordPage(p);
    ASSERT_TRUE(page);
    EXPECT_EQ(ComboText(GetDlgItem(page, IDC_ORX_REC_RESOLUTION)), L"");
    EXPECT_TRUE(Rates(page).empty());
    EXPECT_EQ(Save(p, page), L"设置录像参数成功");
    EXPECT_EQ(LastWrite(0), FirstRead(0));
}

TEST(OrxRecordPage, ReadFailuresDisableSaving) {
    const std::pair<const char*, const wchar_t*> cases[] = {
        {R"({"op":"cfg_fault","call":"get","command":0,"result":0})", L"获取录像参数失败"},
        {R"({"op":"cfg_fault","call":"get","command":5,"result":0})", L"获取录像参数失败"},
        {R"({"op":"cfg_fault","call":"get","command":0,"result":101})", L"DVR版本不匹配！"}};
    for (const auto& [fault, notice] : cases) {
        Device dev(Info(7));
        // The fault has to be set before the page is opened, because opening it triggers the
        // reads. Command 5 is faulted too: the page needs that read as well as command 0.
        Control(fault);
        PlugIn p(dev.instance(), dev.loginId(), L"Yard", 0);
        HWND tree = GetDlgItem(p.Main(), IDC_ORX_PAGE_TREE);
        SelectItem(tree, TreeItem(tree, L"录像配置/录像设置"));
        HWND box = p.Box();
        // The caption is read first, since answering closes the box.
        EXPECT_EQ(rig::Text(box), L"录像参数") << fault;
        EXPECT_EQ(AnswerBox(box), notice) << fault;
        HWND page = p.Page(IDC_ORX_REC_RESOLUTION);
        ASSERT_TRUE(page) << fault;
        EXPECT_FALSE(Enabled(page, IDC_ORX_SAVE)) << fault;
    }
}
