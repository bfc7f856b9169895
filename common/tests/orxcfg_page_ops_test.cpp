/*
 * Exercises the operations behind the settings pages on structures filled in memory: copying and
 * storing blocks, lists of choices, grid and slider arithmetic, and the user list. Most tests
 * preset the target with recognisable values, call one operation, and then check both what changed
 * and what had to stay. Where the device's firmware matters, values directly on either side of a
 * threshold are used. Several tests build on the state left by their earlier calls, so their steps
 * can't be reordered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "vistrel/orxcfg/page_ops.h"

using namespace vistrel::orxcfg;

namespace {

// 17 blocks of 4 bytes, block k filled with k.
struct Blocks {
    uint8_t b[kOrxBlocks][4];
    Blocks() {
        for (size_t k = 0; k < kOrxBlocks; ++k) std::memset(b[k], int(k), 4);
    }
    // Reads the first of the block's four bytes, which stands for the whole block in the
    // comparisons.
    uint8_t operator[](size_t k) const { return b[k][0]; }
};

}  // namespace

// Bit k of the mask chooses block k, and bits from the count upwards are ignored. With source 2 of
// 4, mask 0xB is bits 0, 1 and 3, which is every block but the source, so block 4 is filled as
// well. Mask 0x7FFE lacks bit 15, so block 16 stays as it is.
TEST(OrxPageOps, CopyToSelectedFillsTheAllBlockOnlyWhenEveryOtherIsChosen) {
    struct Case {
        const char* name;
        size_t source, count, allBlock;
        uint32_t mask;
        std::vector<size_t> copied;  // blocks that end up equal to the source
    };
    const Case cases[] = {
        {"every other of 16", 0, 16, 16, 0xFFFE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"one left out", 0, 16, 16, 0x7FFE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"every other of 4", 2, 4, 4, 0xB, {0, 1, 3, 4}},
        {"no all block", 2, 4, kNoAllBlock, 0xB, {0, 1, 3}},
        {"bits beyond the count", 0, 4, 4, 0xFFF0, {}},
        {"source is the all block", 4, 4, 4, 0xF, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Blocks blocks;
        CopyToSelected(&blocks.b[0][0], 4, c.source, c.mask, c.count, c.allBlock);
        for (size_t k = 0; k < kOrxBlocks; ++k) {
            bool copied = std::find(c.copied.begin(), c.copied.end(), k) != c.copied.end();
            // An untouched block still holds its own number. The source passes whether listed or
            // not, because there both values are the same.
            EXPECT_EQ(blocks[k], copied ? c.source : k) << c.name << " block " << k;
        }
    }
}

TEST(OrxPageOps, MotionStoreUnderAllSpreadsTheLinkageAndKeepsTheAreas) {
    auto cfg = std::make_unique<OrxEventCfg>();
    std::memset(cfg.get(), 0, sizeof *cfg);
    // Gives every block a different area row, so an area copied from the stored block or from a
    // neighbour would be noticed.
    for (size_t k = 0; k < kOrxBlocks; ++k) cfg->motion[k].areaRows[3] = uint32_t(k + 1);
    OrxMotionBlock v{};
    v.recordMask = 0xF;
    v.sensitivity = 9;
    v.buzzer = 1;
    v.areaRows[3] = 0x3FFFFF;
    // An index equal to the count means "all": blocks 0 to 3 and the all block 4 take the linkage,
    // and block 5 stays zero.
    StoreMotionLinkage(v, 4, 4, *cfg);
    for (size_t k = 0; k <= 4; ++k) {
        EXPECT_EQ(cfg->motion[k].recordMask, 0xFu) << k;
        EXPECT_EQ(cfg->motion[k].sensitivity, 9) << k;
        EXPECT_EQ(cfg->motion[k].areaRows[3], k + 1) << k;
    }
    EXPECT_EQ(cfg->motion[5].recordMask, 0u);
    // Index 6 is below the count of 8, so this time it names a single channel.
    StoreMotionLinkage(v, 6, 8, *cfg);
    EXPECT_EQ(cfg->motion[6].buzzer, 1);
    EXPECT_EQ(cfg->motion[5].buzzer, 0) << "a channel index stores that block only";
}

TEST(OrxPageOps, RecordingLists) {
    auto names = [](uint32_t mask) {
        std::wstring s;
        for (const wchar_t* n : ResolutionNames(mask)) s += std::wstring(n) + L" ";
        return s;
    };
    // The names don't follow the set bits one by one: 7 gives three names, 3 gives two, and 2
    // alone gives none.
    EXPECT_EQ(names(7), L"D1 CIF HD1 ");
    EXPECT_EQ(names(3), L"CIF HD1 ");
    EXPECT_TRUE(ResolutionNames(2).empty());
    auto texts = [](int index, bool ntsc) {
        std::wstring s;
        for (const FrameRateItem& i : FrameRateItems(index, ntsc))
            s += std::wstring(i.text) + L"=" + std::to_wstring(i.code) + L" ";
        return s;
    };
    EXPECT_EQ(texts(0, false), L"2=2 6=3 ");
    // NTSC changes the texts but not the stored codes: 12 and 15 are both code 4, 25 and 30 both
    // code 5. An index without a list gives an empty one.
    EXPECT_EQ(texts(1, false), L"2=2 6=3 12=4 25=5 ");
    EXPECT_EQ(texts(1, true), L"2=2 6=3 15=4 30=5 ");
    EXPECT_EQ(texts(2, true), L"2=2 6=3 15=4 ");
    EXPECT_EQ(texts(3, false), L"");
    // Each of these codes is the last and highest in the list for the same index: 3, 5 and 4.
    EXPECT_EQ((std::vector<uint32_t>{FrameRateCodeFor(0), FrameRateCodeFor(1), FrameRateCodeFor(2)}),
              (std::vector<uint32_t>{3, 5, 4}));
    // The longer list starts exactly at 0x20800; one below it there are still two texts.
    EXPECT_EQ(CyclicOverwriteTexts(0x207FF).size(), 2u);
    EXPECT_EQ(CyclicOverwriteTexts(0x20800).size(), 6u);
    EXPECT_TRUE(FixedFrameRateBoard(22) && FixedFrameRateBoard(32) && !FixedFrameRateBoard(27));
}

TEST(OrxPageOps, StoreKeepsFieldsWithoutASelection) {
    auto cfg = std::make_unique<OrxRecordCfg>();
    std::memset(cfg.get(), 0, sizeof *cfg);
    cfg->cyclicOverwrite = 4;
    OrxRecordChannel& b = cfg->channel[2];
    b.resolution = 9;
    b.frameRate = 7;
    b.preEventRate = 3;
    b.quality = 6;
    b.audio = 5;
    // A default choice has nothing selected, so storing it must leave the preset values alone,
    // even those such as resolution 9 that a list may not offer.
    RecordChoice none;
    StoreRecordChoice(none, 2, *cfg);
    EXPECT_EQ(cfg->cyclicOverwrite, 4);
    EXPECT_EQ((std::vector<uint32_t>{b.resolution, b.frameRate, b.preEventRate, b.quality, b.audio}),
              (std::vector<uint32_t>{9, 7, 3, 6, 5}));
    RecordChoice some;
    some.overlay = 1;
    some.frameRateCode = 4;
    some.audio = 300;  // does not fit the byte
    // Fields are stored one by one: the overlay and the frame rate change, while the audio value
    // is dropped. Cut to a byte, 300 would have become 44; instead the old 5 stays.
    StoreRecordChoice(some, 2, *cfg);
    EXPECT_EQ(cfg->overlay, 1);
    EXPECT_EQ(b.frameRate, 4u);
    EXPECT_EQ(b.audio, 5);
}

TEST(OrxPageOps, CopyOfADay) {
    OrxRecordChannel ch{};
    // One byte per hour, so 24 bytes make up a day. Checking hour 23 of the target shows that the
    // copy reaches the end.
    std::memset(ch.schedule[1], 2, 24);
    CopyScheduleDay(ch, 1, 3);
    EXPECT_EQ(ch.schedule[3][23], 2);
    OrxRecordChannel before = ch;
    // Copying a day onto itself changes nothing, and neither does day 7, which lies outside the
    // week's 0 to 6.
    CopyScheduleDay(ch, 0, 0);
    CopyScheduleDay(ch, 7, 1);
    EXPECT_EQ(std::memcmp(&ch, &before, sizeof ch), 0);
}

TEST(OrxPageOps, GridHitsAndCells) {
    GridGeometry g(438, 145, 24, 7);  // cells 18 x 20; a 6-pixel strip right, 5 below
    struct Case {
        int x, y;
        bool hit;
        int column, row;
    };
    // The pixels at x = 0 and y = 0 belong to no cell, and neither do the strips from the last
    // cell to the edge. Point (431, 139) gives 431 / 18 = 23 and 139 / 20 = 6, the last cell; (18,
    // 20) already falls into column 1, row 1.
    const Case cases[] = {{1, 1, true, 0, 0},      {0, 10, false, 0, 0},   {10, 0, false, 0, 0},
                          {431, 139, true, 23, 6}, {433, 10, false, 0, 0}, {10, 141, false, 0, 0},
                          {437, 144, false, 0, 0}, {-3, 10, false, 0, 0},  {18, 20, true, 1, 1}};
    for (const Case& c : cases) {
        int column = -1, row = -1;
        EXPECT_EQ(g.Hit(c.x, c.y, &column, &row), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            // Packs both numbers into one comparison, which is unambiguous as long as there are
            // fewer than 100 rows.
            EXPECT_EQ(column * 100 + row, c.column * 100 + c.row) << c.x << "," << c.y;
        }
    }
    // Column 2 spans 2 * 18 + 1 = 37 to 3 * 18 = 54, and row 1 spans 20 + 1 = 21 to 2 * 20 = 40.
    // The added 1 leaves the grid line free.
    CellRect r = g.Cell(2, 1);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{37, 21, 54, 40}));
    // 10 / 22 is 0 in whole numbers, so there is no cell to hit and the null outputs must not be
    // written.
    EXPECT_FALSE(GridGeometry(10, 10, 22, 18).Hit(5, 5, nullptr, nullptr)) << "cells narrower than a pixel";
    EXPECT_EQ(ScheduleColour(1), ScheduleColour(4));
    EXPECT_EQ(ScheduleColour(2), Rgb(0, 0, 255));
}

TEST(OrxChannelOps, SliderRangeAndPercentByFirmware) {
    struct Case {
        uint32_t firmware;
        int position;
        const wchar_t* text;
    };
    // Percentages refer to 255 for either firmware, although the older slider runs to 259: 128 *
    // 100 / 255 is 50, where 259 would give 49. Positions above 255 are held at 100%.
    const Case cases[] = {{0x2FFFF, 259, L"100%"}, {0x2FFFF, 255, L"100%"}, {0x2FFFF, 128, L"50%"},
                          {0x2FFFF, 26, L"10%"},   {0x2FFFF, 0, L"0%"},     {0x30000, 128, L"50%"},
                          {0x30000, 255, L"100%"}, {0x30000, 26, L"10%"}};
    for (const Case& c : cases) EXPECT_EQ(SliderPercentText(c.firmware, c.position), c.text) << c.position;
    EXPECT_EQ(ChannelSliderMax(0x2FFFF), 259);
    EXPECT_EQ(ChannelSliderMax(0x30000), 255);
}

TEST(OrxChannelOps, SliderPositionFromPoint) {
    struct Case {
        int x, left, right, minimum, maximum, position;
    };
    // The share of the channel's width is scaled to the range and added to the minimum: (60 - 10)
    // / 100 * (200 - 100) + 100 = 150. Points outside are held at the ends, and a channel of no
    // width gives the minimum, as there is nothing to divide by.
    const Case cases[] = {
        {10, 10, 110, 0, 255, 0},                             // left edge
        {110, 10, 110, 0, 255, 255},                          // right edge
        {60, 10, 110, 0, 255, 128},                           // middle: 127.5 rounds up
        {35, 10, 110, 0, 259, 65},                            // a quarter of 259 = 64.75
        {0, 10, 110, 0, 255, 0},                              // left of the channel
        {500, 10, 110, 0, 255, 255},                          // right of the channel
        {60, 10, 110, 100, 200, 150}, {50, 50, 50, 3, 9, 3},  // empty channel
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderPosFromPoint(c.x, c.left, c.right, c.minimum, c.maximum), c.position)
            << c.x << " " << c.maximum;
}

TEST(OrxChannelOps, StoreKeepsUnchosenListsAndLimitsByFirmware) {
    OrxChannelBlock b{};
    b.ptzProtocol = 3;
    b.ptzBaudRate = 19200;  // not in the list
    ChannelChoice c;
    c.address = 7;
    c.brightness = 0;
    c.hue = 259;
    c.saturation = 259;
    c.contrast = 255;
    // Brightness and hue are stored 128 lower than the slider position, so 0 becomes -128. Hue 259
    // would be 131 and is limited to 127, and saturation 259 is limited to 255. The protocol and
    // baud rate were not chosen and stay.
    StoreChannelChoice(c, 0x30000, b);
    EXPECT_EQ(b.ptzBaudRate, 19200u);
    EXPECT_EQ(b.ptzProtocol, 3u);
    EXPECT_EQ(b.ptzAddress, 7u);
    EXPECT_EQ(b.brightness, -128);
    EXPECT_EQ(b.hue, 127);
    EXPECT_EQ(b.saturation, 255);
    EXPECT_EQ(b.contrast, 255);
    c.protocol = 6;
    c.baudRate = 2400;
    c.brightness = 255;
    // Hue and saturation are still 259 from the first store, so the same positions now show the
    // older firmware's result: 259 - 128 = 131, and 259 as it is.
    StoreChannelChoice(c, 0x2FFFF, b);
    EXPECT_EQ(b.ptzProtocol, 6u);
    EXPECT_EQ(b.ptzBaudRate, 2400u);
    EXPECT_EQ(b.brightness, 127);
    EXPECT_EQ(b.hue, 131);  // older firmware: not limited
    EXPECT_EQ(b.saturation, 259);
}

TEST(OrxChannelOps, CopyKeepsNameAndAddress) {
    OrxChannelBlock from{}, to{};
    WriteOrxText(from.name, L"Gate");
    WriteOrxText(to.name, L"Yard");
    from.ptzAddress = 2;
    to.ptzAddress = 3;
    from.ptzProtocol = 6;
    from.ptzBaudRate = 4800;
    from.hue = -5;
    from.saturation = 10;
    from.contrast = 20;
    from.brightness = 30;
    std::memcpy(from.extra, "\x01\x02\x03\x04", 4);
    // The name and the address belong to the one channel and must survive; the remaining settings
    // are taken over, including the four extra bytes.
    CopyChannelSettings(from, to);
    EXPECT_EQ(ReadOrxText(to.name), L"Yard");
    EXPECT_EQ(to.ptzAddress, 3u);
    EXPECT_EQ(to.ptzProtocol, 6u);
    EXPECT_EQ(to.ptzBaudRate, 4800u);
    EXPECT_EQ(to.hue, -5);
    EXPECT_EQ(to.saturation, 10);
    EXPECT_EQ(to.contrast, 20);
    EXPECT_EQ(to.brightness, 30);
    EXPECT_EQ(std::memcmp(to.extra, from.extra, 4), 0);
}

TEST(OrxUserOps, AddDeleteAndDuplicateNames) {
    OrxUserCfg cfg{};
    OrxUserEntry e{};
    WriteOrxText(e.name, L"admin");
    EXPECT_EQ(AddOrxUser(cfg, e), 0);
    // AddOrxUser returns the index it used, so "admin" is entry 0 and "user" + k lands at index k.
    // Fifteen entries fill the list, and the next add returns -1.
    for (int k = 1; k < 15; ++k) {
        WriteOrxText(e.name, L"user" + std::to_wstring(k));
        EXPECT_EQ(AddOrxUser(cfg, e), k);
    }
    EXPECT_EQ(OrxUsersInUse(cfg), 15u);
    EXPECT_EQ(AddOrxUser(cfg, e), -1) << "full";

    struct Case {
        const wchar_t* name;
        bool taken;
    };
    // Case makes no difference, but the whole name has to match: "user33" and "admi" are free
    // although "user3" and "admin" exist.
    const Case cases[] = {{L"ADMIN", true}, {L"User3", true}, {L"user33", false}, {L"admi", false}};
    for (const Case& c : cases) {
        char name[8];
        WriteOrxText(name, c.name);
        EXPECT_EQ(OrxUserNameTaken(cfg, name), c.taken) << c.name;
    }
    char own[8];
    WriteOrxText(own, L"user3");
    // Index 3 is the entry being edited, and it is skipped so that a user can keep the name.
    EXPECT_FALSE(OrxUserNameTaken(cfg, own, 3)) << "its own entry";

    // Marks a reserved byte in the last entry, so the comparison with a zero entry shows that
    // deleting clears all of it, not just the name.
    cfg.user[14].reserved46[0] = 9;
    DeleteOrxUser(cfg, 14);
    EXPECT_EQ(OrxUsersInUse(cfg), 14u);
    const OrxUserEntry zero{};
    EXPECT_EQ(std::memcmp(&cfg.user[14], &zero, sizeof zero), 0);
    // Deleting from the middle moves the later entries down by one: "user2" takes index 1,
    // "user13" index 12, and 13 becomes free. The next add therefore returns 13.
    DeleteOrxUser(cfg, 1);
    EXPECT_EQ(ReadOrxText(cfg.user[1].name), L"user2");
    EXPECT_EQ(ReadOrxText(cfg.user[12].name), L"user13");
    EXPECT_EQ(cfg.user[13].inUse, 0);
    WriteOrxText(e.name, L"new");
    EXPECT_EQ(AddOrxUser(cfg, e), 13);
}
