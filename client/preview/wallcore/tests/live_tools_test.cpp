/*
 * Checks the menu, roll-over, setup-flag and stream rules of live_tools, along with the bit-rate
 * text and zoom region from pb_page_core. Most tests run a table of cases and print the case's
 * name or input on a failure. The menu tests go through Items and Enabled, which reduce LiveMenu's
 * result to what is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_tools.h"
#include "pb_page_core.h"

using namespace wallcore;

// The input is in bits and the text in bytes: 8000 bits are 1000 bytes. From 1024 bytes on the
// value is cut to whole KB, so 2047 bytes read 1.0 and only 2048 read 2.0.
TEST(LiveTools, BitRateTextOfWholeKibibytes) {
    struct Case {
        uint64_t bits;
        const char* text;
    } cases[] = {
        {8000, "1000 Byte/S"}, {1023 * 8, "1023 Byte/S"}, {1024 * 8, "1.0 KB/S"},
        {16384, "2.0 KB/S"},   {2047 * 8, "1.0 KB/S"},    {0, "0 Byte/S"},
    };
    for (const Case& c : cases) EXPECT_EQ(vistrel::pbcore::BitRateText(c.bits), c.text) << c.bits;
}

TEST(LiveTools, ZoomRegionOrdersCornersAndCutsToWholePixels) {
    namespace pb = vistrel::pbcore;
    // The first three cases drag the same rectangle from different corners and must give one
    // region: 100 of 400 across 704 is 176, 300 of 400 is 528, and 50 and 150 of 300 down 576 are
    // 96 and 288.
    struct Case {
        const char* name;
        pb::Point start, end;
        int areaW, areaH, picW, picH;
        pb::Region region;
    } cases[] = {
        {"top-left to bottom-right", {100, 50}, {300, 150}, 400, 300, 704, 576, {176, 96, 528, 288}},
        {"bottom-right to top-left", {300, 150}, {100, 50}, 400, 300, 704, 576, {176, 96, 528, 288}},
        {"bottom-left to top-right", {100, 150}, {300, 50}, 400, 300, 704, 576, {176, 96, 528, 288}},
        // 1/3 of 704 = 234.67 and 2/3 = 469.33: cut, not rounded
        {"thirds are cut", {1, 1}, {2, 2}, 3, 3, 704, 576, {234, 192, 469, 384}},
        {"whole area", {0, 0}, {352, 288}, 352, 288, 352, 288, {0, 0, 352, 288}},
    };
    for (const Case& c : cases) {
        pb::Region r{};
        // An assertion, so that a refused region ends the test before its fields are compared.
        ASSERT_TRUE(pb::ZoomRegion(c.start, c.end, c.areaW, c.areaH, c.picW, c.picH, &r)) << c.name;
        EXPECT_EQ(r.left, c.region.left) << c.name;
        EXPECT_EQ(r.top, c.region.top) << c.name;
        EXPECT_EQ(r.right, c.region.right) << c.name;
        EXPECT_EQ(r.bottom, c.region.bottom) << c.name;
    }
    pb::Region r{};
    EXPECT_FALSE(pb::ZoomRegion({5, 5}, {5, 5}, 400, 300, 704, 576, &r));  // no movement
}

// 31457280 is exactly 30 MiB and one byte less is not yet due. A restart is due even for an empty
// file, and with setting 0 even a file of 2^40 bytes goes on.
TEST(LiveTools, RollOverAtTheSettingOrWhenAsked) {
    struct Case {
        uint64_t bytes;
        int setting;
        bool restarting, due;
    } cases[] = {
        {31457280, 30, false, true},          {31457279, 30, false, false}, {1048576, 1, false, true},
        {1048575, 1, false, false},           {100, 30, true, true},        {0, 30, true, true},
        {uint64_t(1) << 40, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RollOverDue(c.bytes, c.setting, c.restarting), c.due) << c.bytes << " at " << c.setting;
}

namespace {
// A menu item without its language index, so the tests do not depend on the texts.
struct Shown {
    int id;
    bool greyed, checked;
};
std::vector<Shown> Items(const LiveMenuInput& in) {
    std::vector<Shown> out;
    for (const LiveMenuItem& i : LiveMenu(in)) out.push_back({i.id, i.greyed, i.checked});
    return out;
}
// Ids the operator can choose, in menu order; separators have id 0 and are left out.
std::vector<int> Enabled(const LiveMenuInput& in) {
    std::vector<int> out;
    for (const LiveMenuItem& i : LiveMenu(in))
        if (i.id && !i.greyed) out.push_back(i.id);
    return out;
}
}  // namespace

TEST(LiveTools, MenuItemsPerState) {
    LiveMenuInput idle;
    // A middle page enables both page items; pages 0 and 3 below each lose the one that would
    // leave the range.
    idle.page = 1;
    idle.lastPage = 3;
    EXPECT_EQ(Enabled(idle), (std::vector<int>{ID_VIDEO_PREV_PAGE, ID_VIDEO_NEXT_PAGE, ID_VIDEO_FULL_SCREEN}));
    idle.page = 0;
    EXPECT_EQ(Enabled(idle), (std::vector<int>{ID_VIDEO_NEXT_PAGE, ID_VIDEO_FULL_SCREEN}));
    idle.page = 3;
    EXPECT_EQ(Enabled(idle), (std::vector<int>{ID_VIDEO_PREV_PAGE, ID_VIDEO_FULL_SCREEN}));

    // page and lastPage both stay 0, so neither page item is expected here, and restoring the
    // picture is missing because no region is zoomed.
    LiveMenuInput playing;
    playing.playing = true;
    EXPECT_EQ(Enabled(playing), (std::vector<int>{ID_VIDEO_CAPTURE, ID_VIDEO_START_RECORD, ID_WALL_CLOSE,
                                                  ID_WALL_SHOW_BIT_RATE, ID_VIDEO_FULL_SCREEN}));
    LiveMenuInput busy = playing;
    busy.recording = busy.bitRateShown = busy.regionZoomed = busy.fullScreen = true;
    busy.lastPage = 1;
    EXPECT_EQ(Enabled(busy),
              (std::vector<int>{ID_VIDEO_CAPTURE, ID_VIDEO_STOP_RECORD, ID_WALL_CLOSE, ID_WALL_HIDE_BIT_RATE,
                                ID_WALL_RESTORE_PICTURE, ID_VIDEO_NEXT_PAGE, ID_VIDEO_LEAVE_FULL_SCREEN}));
    // Full screen greys the bit rate's start only.
    LiveMenuInput full = playing;
    full.fullScreen = true;
    const std::vector<Shown> f = Items(full);
    // Index 3 is the bit-rate item, after capture, record and close.
    EXPECT_EQ(f[3].id, ID_WALL_SHOW_BIT_RATE);
    EXPECT_TRUE(f[3].greyed);
    // A recording channel's stop stays enabled in an idle window.
    LiveMenuInput stale;
    stale.recording = true;
    EXPECT_EQ(Items(stale)[1].id, ID_VIDEO_STOP_RECORD);
    EXPECT_FALSE(Items(stale)[1].greyed);
}

TEST(LiveTools, DisplayTypesOnlyForType2WithTheCurrentChecked) {
    LiveMenuInput in;
    in.playing = true;
    // Five window commands, a separator, two page items and the full-screen item make 9. A type 2
    // device adds a separator and four display types, which gives 14 with the types starting at
    // index 10.
    EXPECT_EQ(LiveMenu(in).size(), 9u);
    in.devType2 = true;
    in.displayType = 2;
    const std::vector<Shown> items = Items(in);
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[9].id, 0);  // separator
    const int ids[] = {ID_WALL_DISPLAY_TYPE3, ID_WALL_DISPLAY_TYPE1, ID_WALL_DISPLAY_TYPE2, ID_WALL_DISPLAY_TYPE0};
    const int types[] = {3, 1, 2, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(items[10 + k].id, ids[k]);
        EXPECT_EQ(DisplayTypeOfCommand(ids[k]), types[k]);
        EXPECT_EQ(items[10 + k].checked, types[k] == 2);
    }
    EXPECT_EQ(DisplayTypeOfCommand(ID_VIDEO_CAPTURE), -1);
    in.playing = false;
    // Without a playing window the display types stay in the menu but are all greyed.
    for (const Shown& s : Items(in))
        if (DisplayTypeOfCommand(s.id) >= 0) {
            EXPECT_TRUE(s.greyed);
        }
}

// Each group of cases holds one rule against the next: listed model, then build 2422 with bit 26,
// then the model ranges. Model 7605 with bit 26 set gets no extra pages at build 2421, where the
// bit is ignored, and gets them at 2422.
TEST(LiveTools, NewSetupFlagsOfModelCapabilityAndBuild) {
    const uint32_t bit26 = 1u << 26;
    struct Case {
        const char* name;
        uint32_t cap, model;
        std::string build;
        uint32_t features;
        int listed, extra;
    } cases[] = {
        {"5400 listed", 0, 5400, "2421.3", 0, 1, 1},
        {"7400 listed", 0, 7400, "2421.3", 0, 1, 0},
        {"5400 with capability bit 0", 1, 5400, "2421.3", 0, 0, 1},
        {"7400 with capability bit 0", 1, 7400, "2421.3", 0, 0, 1},
        {"7400 with bit 0, build 2422 without bit 26", 1, 7400, "2422.0", 0, 0, 0},
        {"2421 with 7605", 0, 7605, "2421.1", bit26, 0, 0},
        {"2421 with 7607", 0, 7607, "2421.1", 0, 0, 1},
        {"2422 with bit 26 and 7605", 0, 7605, "2422.1", bit26, 0, 1},
        {"2422 without bit 26", 0, 9000, "2422.1", 0, 0, 0},
        {"2422 with other bits", 0, 9000, "2422.1", ~bit26, 0, 0},
        {"no point: model rule", 0, 12409, "2500", bit26, 0, 0},
        {"no point, another model", 0, 9000, "2500", 0, 0, 1},
        {"letters before the number", 0, 14001, "v2500.1", bit26, 0, 0},
        {"number then letters", 0, 9000, "2422b.1", 0, 0, 0},
        {"empty build", 0, 13001, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const NewFrameFlags f = NewSetupFlags(c.cap, c.model, c.build, c.features);
        EXPECT_EQ(f.listed, c.listed) << c.name;
        EXPECT_EQ(f.extraPages, c.extra) << c.name;
    }
}

TEST(LiveTools, StoredStreamChoiceGoesInverted) {
    EXPECT_EQ(CodeStreamArgument(0), 1);
    EXPECT_EQ(CodeStreamArgument(1), 0);
}
