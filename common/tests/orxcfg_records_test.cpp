/*
 * Checks that the record structs read their members from the expected byte offsets, and that the
 * text, motion-area and work-time helpers convert such members correctly. A table of At rows goes
 * to ExpectFieldsAt, which plants a value in zeroed raw bytes, loads them through cfg::FromBytes
 * and reads the value back with the row's getter. The grid tests take a motion block through
 * MakeAreaGrid and back through StoreAreaGrid, one of them with cell edits in between. Offsets are
 * written as literal numbers and not derived from the structs, so a change of layout makes a row
 * fail instead of moving along with it.
 */
#include "vistrel/orxcfg/records.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vistrel;
using namespace vistrel::orxcfg;

namespace {

// A field at its documented offset: a value placed there in the raw bytes
// must be what the struct's member reads.
template <class R>
struct At {
    const char* name;
    size_t offset;
    // Bytes the field takes up, 1 to 8. It sets both how many bytes are planted and how the test
    // value is masked.
    size_t width;
    // A plain function pointer, so getters must be lambdas without captures. The result is widened
    // to 64 bits so that one table can hold members of different types.
    uint64_t (*get)(const R&);
};

// Taking the array by reference lets N be deduced from the table, so a new row needs no count to
// be changed. The record is built afresh for each row: a member that looks in the wrong place
// finds zeros or only part of the value.
template <class R, size_t N>
void ExpectFieldsAt(const At<R> (&fields)[N]) {
    for (const At<R>& f : fields) {
        std::vector<uint8_t> raw(sizeof(R), 0);
        // Keeps the low width bytes: a width of 2 gives 0x2211, 4 gives 0x44332211. The bytes of
        // the pattern all differ, so a swapped or shifted field is noticed. A width of 8 takes the
        // other branch because shifting a 64-bit value by 64 is undefined.
        const uint64_t value = 0x8877665544332211ull & (f.width >= 8 ? ~0ull : (1ull << (8 * f.width)) - 1);
        // Lowest byte first, as the records store numbers. With at() a row whose offset lies
        // beyond the record throws instead of writing past the vector.
        for (size_t i = 0; i < f.width; ++i) raw.at(f.offset + i) = uint8_t(value >> (8 * i));
        R record;
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // table.
        ASSERT_TRUE(cfg::FromBytes(raw.data(), raw.size(), &record));
        EXPECT_EQ(f.get(record), value) << f.name;
    }
}

// The getter's parameter is named r, so a row's expression has to be written in terms of r. A
// comma in it works only inside parentheses, as in the GetBits row. The cast would sign-extend a
// negative signed member, which the uint16_t casts in some rows rule out.
#define F(R, expr) [](const R& r) -> uint64_t { return uint64_t(expr); }

}  // namespace

TEST(OrxRecords, DisplayAndSystemFieldsSitAtTheirOffsets) {
    // The last row pins the tail: reserved10 starts at byte 10, so its element 13 is byte 23, the
    // last of 24.
    const At<OrxDisplayCfg> display[] = {
        {"mainSwitchIndex", 0, 4, F(OrxDisplayCfg, r.mainSwitchIndex)},
        {"spotSwitchIndex", 4, 4, F(OrxDisplayCfg, r.spotSwitchIndex)},
        {"ignoreVideoLoss", 8, 1, F(OrxDisplayCfg, r.ignoreVideoLoss)},
        {"vgaResolution", 9, 1, F(OrxDisplayCfg, r.vgaResolution)},
        {"last kept byte", 23, 1, F(OrxDisplayCfg, r.reserved10[13])},
    };
    ExpectFieldsAt(display);
    // The lite form keeps the offsets of the full one but ends four bytes earlier: element 9 of
    // reserved10 is byte 10 + 9 = 19, the last of 20.
    const At<OrxDisplayCfgLite> lite[] = {
        {"lite spotSwitchIndex", 4, 4, F(OrxDisplayCfgLite, r.spotSwitchIndex)},
        {"lite vgaResolution", 9, 1, F(OrxDisplayCfgLite, r.vgaResolution)},
        {"lite last kept byte", 19, 1, F(OrxDisplayCfgLite, r.reserved10[9])},
    };
    ExpectFieldsAt(lite);
    const At<OrxSystemCfg> system[] = {
        {"dateFormat", 16, 4, F(OrxSystemCfg, r.dateFormat)},
        {"systemLanguage", 36, 4, F(OrxSystemCfg, r.systemLanguage)},
        {"autoLockIndex", 44, 4, F(OrxSystemCfg, r.autoLockIndex)},
        {"timeZone", 48, 2, F(OrxSystemCfg, r.timeZone)},
        {"deviceNumber", 51, 1, F(OrxSystemCfg, r.deviceNumber)},
        {"videoStandard", 55, 1, F(OrxSystemCfg, r.videoStandard)},
    };
    ExpectFieldsAt(system);
    const At<OrxTimeCfg> time[] = {{"deviceTime", 0, 4, F(OrxTimeCfg, r.deviceTime)}};
    ExpectFieldsAt(time);
}

TEST(OrxRecords, EventRecordBlocksSitAtTheirOffsets) {
    // Input blocks start at 0 and are 40 bytes long, so the mask of input 16 lies at 656 and 17
    // blocks end at 680, where motion begins. Motion blocks take 92 bytes, 18 rows of 4 and 20
    // more, and 680 + 17 * 92 = 2244 is where diskError begins. The four error blocks follow 12
    // bytes apart, which ends the record at 2292. Lengthening any block moves everything behind
    // it.
    const At<OrxEventCfg> event[] = {
        {"input 0 output mask", 16, 4, F(OrxEventCfg, r.alarmIn[0].outputMask)},
        {"input 0 record mask", 20, 4, F(OrxEventCfg, r.alarmIn[0].recordMask)},
        {"input 0 work time", 24, 4, F(OrxEventCfg, r.alarmIn[0].workTime)},
        {"input 0 sensor", 28, 1, F(OrxEventCfg, r.alarmIn[0].sensorType)},
        {"input 0 main switch", 30, 1, F(OrxEventCfg, r.alarmIn[0].mainSwitchChannel)},
        {"input 0 spot switch", 31, 1, F(OrxEventCfg, r.alarmIn[0].spotSwitchChannel)},
        {"input 0 ptz", 32, 1, F(OrxEventCfg, r.alarmIn[0].ptzChannel)},
        {"input 0 start preset", 33, 1, F(OrxEventCfg, r.alarmIn[0].startPreset)},
        {"input 0 end preset", 34, 1, F(OrxEventCfg, r.alarmIn[0].endPreset)},
        {"input 0 buzzer", 35, 1, F(OrxEventCfg, r.alarmIn[0].buzzer)},
        {"input 0 mail", 36, 1, F(OrxEventCfg, r.alarmIn[0].sendMail)},
        {"input 16 output mask", 16 * 40 + 16, 4, F(OrxEventCfg, r.alarmIn[16].outputMask)},
        {"motion 0 row 0", 680, 4, F(OrxEventCfg, r.motion[0].areaRows[0])},
        {"motion 0 row 17", 680 + 68, 4, F(OrxEventCfg, r.motion[0].areaRows[17])},
        {"motion 0 record mask", 680 + 72, 4, F(OrxEventCfg, r.motion[0].recordMask)},
        {"motion 0 work time", 680 + 76, 4, F(OrxEventCfg, r.motion[0].workTime)},
        {"motion 0 output mask", 680 + 80, 4, F(OrxEventCfg, r.motion[0].outputMask)},
        {"motion 0 sensitivity", 680 + 84, 1, F(OrxEventCfg, r.motion[0].sensitivity)},
        {"motion 0 main switch", 680 + 85, 1, F(OrxEventCfg, r.motion[0].mainSwitchChannel)},
        {"motion 0 spot switch", 680 + 86, 1, F(OrxEventCfg, r.motion[0].spotSwitchChannel)},
        {"motion 0 buzzer", 680 + 87, 1, F(OrxEventCfg, r.motion[0].buzzer)},
        {"motion 0 mail", 680 + 88, 1, F(OrxEventCfg, r.motion[0].sendMail)},
        {"motion 16 sensitivity", 680 + 16 * 92 + 84, 1, F(OrxEventCfg, r.motion[16].sensitivity)},
        {"disk error work time", 2244, 4, F(OrxEventCfg, r.diskError.workTime)},
        {"disk error output mask", 2248, 4, F(OrxEventCfg, r.diskError.outputMask)},
        {"disk error buzzer", 2252, 1, F(OrxEventCfg, r.diskError.buzzer)},
        {"disk error mail", 2253, 1, F(OrxEventCfg, r.diskError.sendMail)},
        {"video loss work time", 2256, 4, F(OrxEventCfg, r.videoLoss.workTime)},
        {"video cover work time", 2268, 4, F(OrxEventCfg, r.videoCover.workTime)},
        {"password error mail", 2280 + 9, 1, F(OrxEventCfg, r.passwordError.sendMail)},
    };
    ExpectFieldsAt(event);
}

TEST(OrxRecords, RecordingChannelAndUserFieldsSitAtTheirOffsets) {
    // Channel blocks start at 4 and take 184 bytes: three 4-byte numbers, a schedule of 7 days by
    // 24 hours, then the single bytes from 12 + 168 = 180 on. Day 0 of the schedule is Sunday, so
    // Monday 08:00 is schedule[1][8] at 4 + 12 + 24 + 8 = 48. Seventeen blocks end at 4 + 17 * 184
    // = 3132.
    const At<OrxRecordCfg> recording[] = {
        {"cyclic overwrite", 0, 1, F(OrxRecordCfg, r.cyclicOverwrite)},
        {"overlay", 1, 1, F(OrxRecordCfg, r.overlay)},
        {"channel 0 quality", 4, 4, F(OrxRecordCfg, r.channel[0].quality)},
        {"channel 0 frame rate", 8, 4, F(OrxRecordCfg, r.channel[0].frameRate)},
        {"channel 0 pre-event rate", 12, 4, F(OrxRecordCfg, r.channel[0].preEventRate)},
        {"channel 0 Monday 08:00", 4 + 12 + 24 + 8, 1, F(OrxRecordCfg, r.channel[0].schedule[1][8])},
        {"channel 0 Saturday 23:00", 4 + 12 + 24 * 6 + 23, 1, F(OrxRecordCfg, r.channel[0].schedule[6][23])},
        {"channel 0 resolution", 4 + 180, 1, F(OrxRecordCfg, r.channel[0].resolution)},
        {"channel 0 audio", 4 + 181, 1, F(OrxRecordCfg, r.channel[0].audio)},
        {"channel 16 audio", 4 + 16 * 184 + 181, 1, F(OrxRecordCfg, r.channel[16].audio)},
    };
    ExpectFieldsAt(recording);
    // A full block is 96 bytes and begins with a 40-byte head, whose first 16 bytes are the name.
    // Seventeen blocks make 17 * 96 = 1632 bytes.
    const At<OrxChannelCfg> channel[] = {
        {"block 0 protocol", 16, 4, F(OrxChannelCfg, r.channel[0].head.ptzProtocol)},
        {"block 0 baud rate", 20, 4, F(OrxChannelCfg, r.channel[0].head.ptzBaudRate)},
        {"block 0 address", 24, 4, F(OrxChannelCfg, r.channel[0].head.ptzAddress)},
        {"block 0 hue", 28, 2, F(OrxChannelCfg, uint16_t(r.channel[0].head.hue))},
        {"block 0 saturation", 30, 2, F(OrxChannelCfg, r.channel[0].head.saturation)},
        {"block 0 contrast", 32, 2, F(OrxChannelCfg, r.channel[0].head.contrast)},
        {"block 0 brightness", 34, 2, F(OrxChannelCfg, uint16_t(r.channel[0].head.brightness))},
        {"block 0 extra", 36, 4, F(OrxChannelCfg, cfg::GetBits(r.channel[0].head.extra, 0, 32))},
        {"block 1 protocol", 96 + 16, 4, F(OrxChannelCfg, r.channel[1].head.ptzProtocol)},
        {"block 16 brightness", 16 * 96 + 34, 2, F(OrxChannelCfg, uint16_t(r.channel[16].head.brightness))},
    };
    ExpectFieldsAt(channel);
    // Here the members are reached without the head level, yet lie at the same places within the
    // block. Only the stride differs: block 1 has its protocol at 40 + 16 = 56 instead of 96 + 16
    // = 112, and 17 blocks make 680 bytes.
    const At<OrxChannelCfgLite> lite[] = {
        {"lite block 1 protocol", 40 + 16, 4, F(OrxChannelCfgLite, r.channel[1].ptzProtocol)},
        {"lite block 16 brightness", 16 * 40 + 34, 2, F(OrxChannelCfgLite, uint16_t(r.channel[16].brightness))},
    };
    ExpectFieldsAt(lite);
    // Entries are 48 bytes apart and 15 of them make 720. Three bytes lie between backup at 28 and
    // remotePlayback at 32, so the members are not packed end to end.
    const At<OrxUserCfg> users[] = {
        {"user 0 in use", 0, 1, F(OrxUserCfg, r.user[0].inUse)},
        {"user 0 record search", 20, 4, F(OrxUserCfg, r.user[0].recordSearch)},
        {"user 0 system settings", 24, 1, F(OrxUserCfg, r.user[0].systemSettings)},
        {"user 0 manual recording", 25, 1, F(OrxUserCfg, r.user[0].manualRecording)},
        {"user 0 log view", 26, 1, F(OrxUserCfg, r.user[0].logView)},
        {"user 0 ptz", 27, 1, F(OrxUserCfg, r.user[0].ptzControl)},
        {"user 0 backup", 28, 1, F(OrxUserCfg, r.user[0].backup)},
        {"user 0 remote playback", 32, 4, F(OrxUserCfg, r.user[0].remotePlayback)},
        {"user 0 remote channels", 36, 4, F(OrxUserCfg, r.user[0].remoteChannels)},
        {"user 0 remote settings", 40, 1, F(OrxUserCfg, r.user[0].remoteSettings)},
        {"user 0 remote log view", 41, 1, F(OrxUserCfg, r.user[0].remoteLogView)},
        {"user 0 remote ptz", 42, 1, F(OrxUserCfg, r.user[0].remotePtz)},
        {"user 0 remote system info", 43, 1, F(OrxUserCfg, r.user[0].remoteSystemInfo)},
        {"user 0 remote mobile", 44, 1, F(OrxUserCfg, r.user[0].remoteMobile)},
        {"user 0 remote flags", 45, 1, F(OrxUserCfg, r.user[0].remoteFlags)},
        {"user 14 in use", 48 * 14, 1, F(OrxUserCfg, r.user[14].inUse)},
        {"user 14 remote flags", 48 * 14 + 45, 1, F(OrxUserCfg, r.user[14].remoteFlags)},
    };
    ExpectFieldsAt(users);
}

TEST(OrxRecords, TextsThatFillTheirFieldStopAtItsEnd) {
    // No zero stands between the two fields, so a reader that ran on to a terminator would return
    // operatorsecret12 as the name. The length has to come from the field itself.
    std::vector<uint8_t> raw(sizeof(OrxUserCfg), 0);
    std::memcpy(&raw[4], "operator", 8);   // user 0's name fills its field
    std::memcpy(&raw[12], "secret12", 8);  // and the password follows at once
    OrxUserCfg users;
    ASSERT_TRUE(cfg::FromBytes(raw.data(), raw.size(), &users));
    EXPECT_EQ(ReadOrxText(users.user[0].name), L"operator");
    EXPECT_EQ(ReadOrxText(users.user[0].password), L"secret12");

    // Starting from zeros, an overrun would show as sixteen N followed by AAAA, and then stop.
    OrxChannelCfgLite channels{};
    std::memset(channels.channel[0].name, 'N', 16);
    channels.channel[0].ptzProtocol = 0x41414141;  // "AAAA" right after the name
    EXPECT_EQ(ReadOrxText(channels.channel[0].name), std::wstring(16, L'N'));
}

TEST(OrxRecords, TextsAreWrittenZeroPaddedAndCutOnACharacterBoundary) {
    struct Case { const wchar_t* text; std::string field; };
    // The expected bytes are code page 936, where U+4E2D is D6 D0. In the fourth row abcdefg
    // leaves one byte free, so the last character is dropped whole and a zero takes its place;
    // half a pair would be unreadable. Rows with zeros give std::string a length of 8, since a
    // plain literal would end at the first zero.
    const Case cases[] = {
        {L"admin", std::string("admin\0\0\0", 8)},
        {L"operator", "operator"},                                       // fills the field, no terminator
        {L"\u4e2d\u6587\u540d\u5b57", "\xd6\xd0\xce\xc4\xc3\xfb\xd7\xd6"},  // four two-byte characters fill it
        {L"abcdefg\u4e2d", std::string("abcdefg\0", 8)},                 // the pair does not fit into one byte
        {L"abcdefghij", "abcdefgh"},
        {L"", std::string(8, '\0')},
    };
    for (const Case& c : cases) {
        OrxUserEntry entry;
        // Filling the entry first shows that the padding is really written and not just found
        // there, and that bytes behind the field keep their value.
        std::memset(&entry, 0x77, sizeof entry);
        WriteOrxText(entry.name, c.text);
        // A full field has no terminator, so the string is built with an explicit length.
        EXPECT_EQ(std::string(entry.name, 8), c.field) << c.field;
        EXPECT_EQ(entry.password[0], 0x77);  // nothing past the field
        EXPECT_EQ(entry.reserved1[2], 0x77);
    }
}

// Bit c of a row is screen column c, counted from the left, while the grid stores its columns in
// reverse, in cells[21 - c][row]. Bit 0 of row 0 therefore lands in cells[21][0] and bit 21 of row
// 5 in cells[0][5]. AreaCell takes screen columns and hides the reversal.
TEST(OrxAreaGrid, RowBitCIsScreenColumnCKeptInVector21MinusC) {
    OrxMotionBlock block{};
    block.areaRows[0] = 1;              // leftmost cell of the top row
    block.areaRows[5] = 1u << 21;       // rightmost cell of row 5
    // 0xFFC00000 is bits 22 to 31 and 0x8 is bit 3, so the cell in column 3 is the only one this
    // row may give.
    block.areaRows[17] = 0xFFC00000u | 0x8;  // bits above 21 are not cells
    const AreaGridData pal = MakeAreaGrid(block, false);
    EXPECT_EQ(pal.zero, 0);
    EXPECT_EQ(pal.sixteen, 16);
    EXPECT_EQ(pal.columns, 22);
    EXPECT_EQ(pal.rows, 18);
    EXPECT_EQ(pal.cells[21][0], 1);
    EXPECT_EQ(AreaCell(pal, 0, 0), 1);
    EXPECT_EQ(pal.cells[0][5], 1);
    EXPECT_EQ(AreaCell(pal, 21, 5), 1);
    EXPECT_EQ(AreaCell(pal, 3, 17), 1);
    // Counting over the whole grid shows that the high bits of row 17 did not turn up as cells
    // somewhere else.
    int set = 0;
    for (auto& column : pal.cells)
        for (uint8_t cell : column) set += cell;
    EXPECT_EQ(set, 3);

    // The copy still holds the old rows, so the high bits would survive if StoreAreaGrid merged
    // cells into a row instead of rebuilding it.
    OrxMotionBlock back = block;
    StoreAreaGrid(pal, back);
    EXPECT_EQ(back.areaRows[0], 1u);
    EXPECT_EQ(back.areaRows[5], 1u << 21);
    EXPECT_EQ(back.areaRows[17], 0x8u);  // rebuilt rows keep no bits above 21
}

TEST(OrxAreaGrid, AnNtscGridHas15RowsAndClearsTheRest) {
    OrxMotionBlock block{};
    // Rows 15 to 17 are filled as well, so the zeros expected there at the end can only come from
    // StoreAreaGrid.
    for (uint32_t& row : block.areaRows) row = kOrxAreaFullRow;
    block.recordMask = 0x1234;
    AreaGridData grid = MakeAreaGrid(block, true);
    EXPECT_EQ(grid.rows, 15);
    EXPECT_EQ(AreaCell(grid, 0, 14), 1);
    EXPECT_EQ(AreaCell(grid, 0, 15), 0);  // rows below the picture are not shown
    SetAreaCell(grid, 4, 2, 0);
    // Column 30 would map to index 21 - 30, so the setter has to turn it away before it touches
    // the cells.
    SetAreaCell(grid, 30, 2, 0);  // outside: ignored
    StoreAreaGrid(grid, block);
    EXPECT_EQ(block.areaRows[2], kOrxAreaFullRow & ~(1u << 4));
    EXPECT_EQ(block.areaRows[14], kOrxAreaFullRow);
    for (size_t r = 15; r < 18; ++r) EXPECT_EQ(block.areaRows[r], 0u) << r;
    // The grid owns only the rows; other members of the block have to come through a store
    // unchanged.
    EXPECT_EQ(block.recordMask, 0x1234u);
}

TEST(OrxAreaGrid, RandomRowsRoundTrip) {
    // The fixed seed makes a failure repeatable: the standard defines the mt19937 sequence, so it
    // is the same with each library.
    std::mt19937 rng(7);
    for (int n = 0; n < 50; ++n) {
        OrxMotionBlock block{};
        // Without the mask the comparison could not hold, because a store keeps no bits above 21.
        for (uint32_t& row : block.areaRows) row = rng() & kOrxAreaFullRow;
        const AreaGridData grid = MakeAreaGrid(block, false);
        OrxMotionBlock back{};
        StoreAreaGrid(grid, back);
        for (size_t r = 0; r < kOrxAreaRows; ++r) {
            ASSERT_EQ(back.areaRows[r], block.areaRows[r]) << n << " row " << r;
            // In the check below >> binds tighter than &, so the right side is bit c of the row, 0
            // or 1.
            for (size_t c = 0; c < kOrxAreaColumns; ++c)
                ASSERT_EQ(grid.cells[21 - c][r], block.areaRows[r] >> c & 1);
        }
    }
}

// Index 11 is the last with a text. The first one past it gives an empty text, not a read beyond
// the list.
TEST(OrxRecords, EventWorkTimeTexts) {
    EXPECT_EQ(EventWorkTimeText(0), L"3s");
    EXPECT_EQ(EventWorkTimeText(5), L"60s");
    EXPECT_EQ(EventWorkTimeText(11), L"1200s");
    EXPECT_EQ(EventWorkTimeText(12), L"");
}
