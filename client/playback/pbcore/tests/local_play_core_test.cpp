// Names read back into the local file list, the folders a search walks, and
// the playback window's progress texts and seek maths.
#include "local_play_core.h"

#include <gtest/gtest.h>

namespace vistrel::pbcore {
namespace {

// A name gives two separate answers: a day to mark in the shown month, and a row only if the date
// is the selected day itself. The last four characters serve as the kind unless the name ends in
// .avi or .dat, which is why .mp4 keeps its dot and the bare CH01_20140301 shows 0301.
TEST(LocalPlayCore, NamesReadIntoRowsOfTheSelectedDay) {
    const NameDate day{2014, 3, 1};
    struct Case {
        const wchar_t* name;
        // Counted from 0, so the 17th is 16; -1 means the name marks no day.
        int markDay;
        bool row;
        const wchar_t* channel;
        const wchar_t* time;
        const wchar_t* kind;
    } cases[] = {
        {L"CH03_20140301_101500.avi", 0, true, L"CH03", L"10:15:00-::", L"AVI"},
        {L"CH01_20140301_101500-102959.dat", 0, true, L"CH01", L"10:15:00-10:29:59", L"H264"},
        {L"CH02_20140301_080000.h264", 0, true, L"CH02", L"08:00:00-::", L"h264"},
        {L"CH02_20140301_080000.mp4", 0, true, L"CH02", L"08:00:00-::", L".mp4"},
        {L"CH04_20140317_080000.avi", 16, false, L"", L"", L""},  // same month: a mark only
        {L"CH04_20140401_080000.avi", -1, false, L"", L"", L""},
        {L"CH04_20130301_080000.avi", -1, false, L"", L"", L""},
        {L"H264", -1, false, L"", L"", L""},
        {L"CH01_2014030", -1, false, L"", L"", L""},  // shorter than 13
        {L"CH01_20140301", 0, true, L"CH01", L"::-::", L"0301"},
    };
    for (const auto& c : cases) {
        const LocalEntry e = ReadLocalEntry(L"C:\\v\\", c.name, 1572864, day);
        EXPECT_EQ(e.markDay, c.markDay) << c.name;
        ASSERT_EQ(e.row, c.row) << c.name;
        // The columns are compared just for names that earn a row.
        if (!c.row) continue;
        EXPECT_EQ(e.columns[0], c.channel) << c.name;
        EXPECT_EQ(e.columns[1], c.time) << c.name;
        // 1572864 bytes are one MiB and 512 KiB. The digits after the point are the KiB left over,
        // not a decimal fraction, so one and a half MiB reads 1.512.
        EXPECT_EQ(e.columns[2], L"1.512") << c.name;
        EXPECT_EQ(e.columns[3], c.kind) << c.name;
        EXPECT_EQ(e.path, std::wstring(L"C:\\v\\") + c.name);
    }
}

// The path length decides on the row alone. Folder and name come to 258 characters and are listed;
// two more characters lose the row, but the day keeps its mark because that depends on the name's
// date.
TEST(LocalPlayCore, LongPathsGetNoRowRatherThanACutOne) {
    const std::wstring folder = L"C:\\" + std::wstring(230, L'd') + L"\\";
    const std::wstring name = L"CH01_20140301_101500.avi";  // 234 + 24 = 258 characters
    EXPECT_TRUE(ReadLocalEntry(folder, name, 0, {2014, 3, 1}).row);
    EXPECT_FALSE(ReadLocalEntry(folder + L"ee", name, 0, {2014, 3, 1}).row) << "260 with the zero";
    EXPECT_EQ(ReadLocalEntry(folder + L"ee", name, 0, {2014, 3, 1}).markDay, 0) << "the day is still marked";
}

// The KiB part is padded to at least three digits and may grow to four: 2096128 bytes are 1 MiB
// and 1023 KiB, shown as 1.1023. Bytes short of a full KiB are dropped, so 1023 bytes read 0.000.
// Only the low 32 bits count, so a size of 4 GiB + 1 MiB reads as 1 MiB.
TEST(LocalPlayCore, SizesAndChannels) {
    struct Size {
        uint64_t bytes;
        const wchar_t* text;
    } sizes[] = {{1572864, L"1.512"}, {2096128, L"1.1023"}, {0, L"0.000"}, {1023, L"0.000"},
                 {(uint64_t(1) << 32) + 1048576, L"1.000"}};  // the low 32 bits
    for (const auto& s : sizes) EXPECT_EQ(SizeColumn(s.bytes), s.text) << s.bytes;

    EXPECT_TRUE(ChannelMatches(L"CH03_20140301_101500.avi", 3));
    // The whole number is compared, so channel 13 is not taken for channel 3 by its last digit.
    EXPECT_FALSE(ChannelMatches(L"CH13_20140301_101500.avi", 3));
    EXPECT_TRUE(ChannelMatches(L"CH13_20140301_101500.avi", 13));
    EXPECT_TRUE(ChannelMatches(L"H264", 0));
    EXPECT_FALSE(ChannelMatches(L"H264", 1));
    // Leading blanks are skipped, a minus sign is honoured and reading stops at the first other
    // character; text that doesn't start with a number gives 0.
    EXPECT_EQ(LeadingNumber(L" -12x"), -12);
    EXPECT_EQ(LeadingNumber(L"x12"), 0);
    EXPECT_EQ(LeadingNumber(L""), 0);
}

// The last argument picks the folder kind, 0 to 3, and 4 yields an empty list, so a caller must
// check the size before it takes the first folder. The number is padded to five digits, 8000
// becoming 08000, and each folder ends in a backslash so that a file name can be appended
// directly.
TEST(LocalPlayCore, DownloadsSearchTheirH264FolderFirst) {
    const auto live = LocalSearchFolders(L"C:\\video", L"Front", 8000, 0);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], L"C:\\video\\Preview Record\\Front_08000\\");
    EXPECT_EQ(LocalSearchFolders(L"C:\\video", L"Front", 8000, 1)[0], L"C:\\video\\Alarm\\Front_08000\\");
    EXPECT_EQ(LocalSearchFolders(L"C:\\video", L"Front", 8000, 2)[0],
              L"C:\\video\\Remote Playback Record\\Front_08000\\");
    const auto downloads = LocalSearchFolders(L"C:\\video", L"Front", 8000, 3);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0], L"C:\\video\\Remote Playback Download\\Front_08000\\H264\\");
    EXPECT_EQ(downloads[1], L"C:\\video\\Remote Playback Download\\Front_08000\\");
    EXPECT_TRUE(LocalSearchFolders(L"C:\\video", L"Front", 8000, 4).empty());
}

// Percentages are cut, not rounded: 3 of 8 is 37.5 and shows 37%. A count or length of 0 gives 0
// instead of a division by zero.
TEST(LocalPlayCore, ProgressTextsAndSeekMaths) {
    EXPECT_EQ(ProgressText(0, 0), L"00:00:00/00:00:00");
    EXPECT_EQ(ProgressText(3725, 36000), L"01:02:05/10:00:00");
    struct Percent {
        int64_t current, count;
        const wchar_t* text;
    } percents[] = {{0, 1, L"0%"}, {1, 1, L"100%"}, {0, 8, L"0%"}, {3, 8, L"37%"}, {8, 8, L"100%"}, {0, 0, L"0%"}};
    for (const auto& p : percents) EXPECT_EQ(KeyFramePercentText(p.current, p.count), p.text) << p.current;
    EXPECT_EQ(SliderPercent(150, 600), 25);
    EXPECT_EQ(SliderPercent(5, 0), 0);
    // The length is in seconds and the answer in milliseconds: half of 600 s is 300000 ms.
    EXPECT_EQ(SeekMilliseconds(600, 50), 300000);
    // Works between two absolute times: 1000 plus half of the 600 between them is 1300.
    EXPECT_EQ(SeekAbsolute(1000, 1600, 50), 1300);
    EXPECT_TRUE(PositionAtEnd(1.0f));
    // A float position may stop a hair short of 1, so the end test allows a small tolerance.
    EXPECT_TRUE(PositionAtEnd(0.9999995f));
    EXPECT_FALSE(PositionAtEnd(0.99f));
}

// The lambda drops greyed entries and those with id 0, leaving the commands a user can choose, in
// menu order. Page 1 at four a page lies between the first and the last, so both page steps, 30077
// and 30078, are offered.
TEST(LocalPlayCore, StoppedWindowsMenuOffersOpenPageStepsAndFullScreen) {
    auto enabled = [](const LocalMenuInput& in) {
        std::vector<int> ids;
        for (const auto& item : LocalPlaybackMenu(in))
            if (item.id && !item.greyed) ids.push_back(item.id);
        return ids;
    };
    LocalMenuInput stopped;
    stopped.page = 1;
    stopped.perPage = 4;
    EXPECT_EQ(enabled(stopped), (std::vector<int>{30035, 30077, 30078, 30032}));
    // The page fields stay at their defaults here, a single page of 16, so neither page step shows
    // up. Full screen puts 30033 in the place of 30032.
    LocalMenuInput playing;
    playing.stopped = false;
    playing.family = 0;
    playing.zoomed = true;
    playing.fullScreen = true;
    EXPECT_EQ(enabled(playing), (std::vector<int>{30028, 30062, 30033})) << "one page of 16";
    playing.family = 3;
    playing.zoomed = false;
    EXPECT_EQ(enabled(playing), (std::vector<int>{30033})) << "family 3 takes no picture";
    playing.family = 7;
    EXPECT_EQ(enabled(playing), (std::vector<int>{30033})) << "a kind the table does not know takes none";
    // Page 2 is the last at six a page, so 30077, the step back, remains and 30078 is gone.
    LocalMenuInput last;
    last.page = 2;
    last.perPage = 6;  // three pages, the last part-filled
    EXPECT_EQ(enabled(last), (std::vector<int>{30035, 30077, 30032}));
}

}  // namespace
}  // namespace vistrel::pbcore
