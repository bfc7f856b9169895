/*
 * Checks how pictures and recordings get their names, folders and full paths, and how a finished
 * recording gets its end time. A name is made from a time and mostly a channel and a type;
 * BuildMediaPath puts the root, the folder of the media kind and the cleaned device name in front
 * of it and refuses a path that is too long. The RecordFiles tests work on real files in a
 * temporary directory, because validity goes by size and a rename depends on what is on the disk.
 * Where the current time matters, a test installs a FixedEnv through ScopedEnv before the call, so
 * the expected names are constant.
 */
#include "vistrel/record_files.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_env.h"
#include "vistrel/text_convert.h"

namespace {

using namespace vistrel;

std::string Narrow(const std::wstring& w) { return WideToUtf8(std::wstring_view(w)); }

TEST(RecordFileNames, GoldenTable) {
    const FileTime t{2014, 3, 1, 10, 15, 0}, end{2014, 3, 1, 10, 45, 30};
    // An empty expected name means that the type has no such file: live types above 3, clips of
    // types 0 and 1, downloads of type 0. Picture names carry the channel without padding,
    // recordings with two digits. A download ends in the end's time of day without its date, so
    // 10:45:30 gives -104530.
    const struct {
        const char* name;
        std::wstring got, want;
    } cases[] = {
        {"live picture, channel 1 without zero", PictureFileName(1, t), L"CH1_20140301_101500.bmp"},
        {"picture, channel 16", PictureFileName(16, t), L"CH16_20140301_101500.bmp"},
        {"live recording type 0", LiveRecordFileName(1, t, 0), L"CH01_20140301_101500.mp4"},
        {"live recording type 1", LiveRecordFileName(2, t, 1), L"CH02_20140301_101500.h264"},
        {"live recording type 2", LiveRecordFileName(10, t, 2), L"CH10_20140301_101500.avi"},
        {"live recording type 3", LiveRecordFileName(16, t, 3), L"CH16_20140301_101500.avi"},
        {"live recording of an unknown type", LiveRecordFileName(1, t, 4), L""},
        {"alarm recording is avi for every type", AlarmRecordFileName(1, t), L"CH01_20140301_101500.avi"},
        {"clip type 2", RemoteClipFileName(3, t, 2), L"CH03_20140301_101500.avi"},
        {"clip type 3", RemoteClipFileName(3, t, 3), L"CH03_20140301_101500.avi"},
        {"no clip for type 0", RemoteClipFileName(3, t, 0), L""},
        {"no clip for type 1", RemoteClipFileName(3, t, 1), L""},
        {"download type 1", DownloadFileName(3, t, end, 1), L"CH03_20140301_101500-104530.h264"},
        {"download type 2", DownloadFileName(3, t, end, 2), L"CH03_20140301_101500-104530.avi"},
        {"download type 3", DownloadFileName(3, t, end, 3), L"CH03_20140301_101500-104530.avi"},
        {"no download for type 0", DownloadFileName(3, t, end, 0), L""},
        {"local picture family 0", LocalPictureFileName(0, 5, t), L"20140301_101500.bmp"},
        {"local picture family 1", LocalPictureFileName(1, 12, t), L"12_2014_03_01_101500.bmp"},
        {"local picture family 2", LocalPictureFileName(2, 5, t), L"2014_03_01_101500.bmp"},
        {"local picture of no family", LocalPictureFileName(3, 5, t), L""},
        {"port 80", DeviceFolderName(L"Gate", 80), L"Gate_00080"},
        {"port 37777", DeviceFolderName(L"Gate", 37777), L"Gate_37777"},
        {"port of six digits", DeviceFolderName(L"Gate", 123456), L"Gate_123456"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(RecordFileNames, NamesKeepTheirPositions) {
    // The local search reads channel, date and times by position.
    const std::wstring n = DownloadFileName(7, {2024, 12, 31, 23, 59, 58}, {0, 0, 0, 23, 59, 59}, 2);
    // These positions hold because the channel is padded to two digits; the unpadded CH1 of a
    // picture name would move everything behind it by one.
    EXPECT_EQ(n.substr(0, 2), L"CH");
    EXPECT_EQ(n.substr(2, 2), L"07");
    EXPECT_EQ(n.substr(5, 8), L"20241231");
    EXPECT_EQ(n.substr(14, 6), L"235958");
    EXPECT_EQ(n[20], L'-');
    EXPECT_EQ(n.substr(21, 6), L"235959");
    EXPECT_EQ(n.substr(27), L".avi");
    // Without an end time the extension begins at 20, where a download has its dash.
    EXPECT_EQ(LiveRecordFileName(7, {2024, 12, 31, 23, 59, 58}, 1).substr(20), L".h264");
}

TEST(RecordFilePaths, EveryFolderOfTheTable) {
    // Local pictures are the one kind without a device folder, although the call passes a device
    // name and port for them too.
    const struct {
        MediaKind kind;
        // Also selects the root in the loop. BuildMediaPath takes a single root, so its caller has
        // to pick the one that matches MediaInVideoRoot.
        bool video;
        std::wstring folder;
    } cases[] = {
        {MediaKind::LivePicture, false, L"P\\Preview\\Gate_00080\\"},
        {MediaKind::AlarmPicture, false, L"P\\Alarm\\Gate_00080\\"},
        {MediaKind::RemotePicture, false, L"P\\Remote Playback\\Gate_00080\\"},
        {MediaKind::LocalPicture, false, L"P\\Playback Local\\"},
        {MediaKind::LiveRecord, true, L"V\\Preview Record\\Gate_00080\\"},
        {MediaKind::AlarmRecord, true, L"V\\Alarm\\Gate_00080\\"},
        {MediaKind::RemoteClip, true, L"V\\Remote Playback Record\\Gate_00080\\"},
        {MediaKind::Download, true, L"V\\Remote Playback Download\\Gate_00080\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaInVideoRoot(c.kind), c.video) << Narrow(c.folder);
        std::wstring path;
        ASSERT_TRUE(BuildMediaPath(c.video ? L"V" : L"P", c.kind, L"Gate", 80, L"x.bmp", &path));
        EXPECT_EQ(path, c.folder + L"x.bmp");
    }
}

TEST(RecordFilePaths, HostileDeviceNamesStayInsideTheFolder) {
    // Forbidden characters and those code page 936 lacks become underscores, a zero ends the name,
    // and dots and blanks are stripped from both ends. Replacing comes before stripping:
    // ..\\..\\Windows first turns into .._.._Windows and then loses its leading dots, which leaves
    // _.._Windows. A name with nothing left becomes a single underscore, so the folder still has
    // something in front of the port.
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"Gate", L"Gate"},
        {L"Front door 2", L"Front door 2"},
        {L"\u5927\u95e8", L"\u5927\u95e8"},  // a name code page 936 carries
        {L"v1.2 cam", L"v1.2 cam"},          // inner dots and blanks stay
        {L"a<b>c:d\"e/f\\g|h?i*j", L"a_b_c_d_e_f_g_h_i_j"},
        {L"tab\there\x7f", L"tab_here_"},
        {L"..\\..\\Windows", L"_.._Windows"},  // no climbing out of the folder
        {L"..", L"_"},
        {L" .Gate. ", L"Gate"},
        {L"...", L"_"},
        {L"", L"_"},
        {std::wstring(L"ab\0cd", 5), L"ab"},
        {L"caf\u00e9\u20ac", L"caf\u00e9\u20ac"},  // both exist in code page 936
        {L"\u0e01\u0e02", L"__"},                  // Thai: not in code page 936
        {L"C:\\Windows\\System32", L"C__Windows_System32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizePathPart(c.in), c.out) << Narrow(c.out);
        std::wstring path;
        // The raw name goes in here, which shows that the path builder does the cleaning itself
        // and callers need not do it first.
        ASSERT_TRUE(BuildMediaPath(L"V", MediaKind::LiveRecord, c.in, 8000, L"x.avi", &path));
        EXPECT_EQ(path, L"V\\Preview Record\\" + c.out + L"_08000\\x.avi");
    }
}

TEST(RecordFilePaths, PathsThatDoNotFitAreRefusedNotCut) {
    const std::wstring name = LiveRecordFileName(1, {2014, 3, 1, 10, 15, 0}, 2);  // 24 characters
    // "\Preview Record\" 16 + "Gate_00080" 10 + "\" 1 + 24 = 51 after the root.
    std::wstring path = L"unchanged";
    // 208 + 51 = 259 characters and the terminating zero fill 260 exactly; the next root is one
    // character longer and is refused.
    EXPECT_TRUE(BuildMediaPath(std::wstring(208, L'r'), MediaKind::LiveRecord, L"Gate", 80, name, &path));
    EXPECT_EQ(path.size(), 259u);
    EXPECT_FALSE(BuildMediaPath(std::wstring(209, L'r'), MediaKind::LiveRecord, L"Gate", 80, name, &path));
    // The output still held the path of the call before. A refusal empties it, so a caller that
    // overlooks the result does not go on with an old path.
    EXPECT_TRUE(path.empty());
    // Two bytes per character in code page 936: half as many fit.
    EXPECT_TRUE(BuildMediaPath(std::wstring(104, L'\u5927'), MediaKind::LiveRecord, L"Gate", 80, name, &path));
    // 105 * 2 + 51 = 261 bytes are too many although the path has just 156 characters; with 104
    // the count is 259 and fits with its zero.
    EXPECT_FALSE(BuildMediaPath(std::wstring(105, L'\u5927'), MediaKind::LiveRecord, L"Gate", 80, name, &path));
    // A clip's path also has to fit the channel's 128 characters (59 after the root).
    EXPECT_TRUE(
        BuildMediaPath(std::wstring(68, L'r'), MediaKind::RemoteClip, L"Gate", 80, name, &path, kRemoteClipPathChars));
    // 68 + 59 = 127 characters, and the zero makes 128.
    EXPECT_EQ(path.size(), 127u);
    EXPECT_FALSE(
        BuildMediaPath(std::wstring(69, L'r'), MediaKind::RemoteClip, L"Gate", 80, name, &path, kRemoteClipPathChars));
    // No name, no path.
    EXPECT_FALSE(BuildMediaPath(L"V", MediaKind::RemoteClip, L"Gate", 80, RemoteClipFileName(1, {}, 1), &path));
}

TEST(RecordFilePaths, FitChecksBothFieldsWithTheirZero) {
    // The second argument is the size of the wide field in characters and the third that of the
    // code page 936 field in bytes. Both include the terminating zero, so 129 characters are the
    // most that fit 130.
    EXPECT_TRUE(PathFits(std::wstring(129, L'a'), 130, 260));
    EXPECT_FALSE(PathFits(std::wstring(130, L'a'), 130, 260));
    // 129 wide characters but 258 GBK bytes + zero = 259.
    EXPECT_FALSE(PathFits(std::wstring(129, L'\u5927'), 130, 258));
    EXPECT_TRUE(PathFits(std::wstring(129, L'\u5927'), 130, 259));
    // A wide size of 0 switches that check off, and the byte limit alone decides: 200 fits, while
    // 260 would need 261 with its zero.
    EXPECT_TRUE(PathFits(std::wstring(200, L'a'), 0, 260));
    EXPECT_FALSE(PathFits(std::wstring(260, L'a'), 0, 260));
    // An inner zero would end the text early for a reader of C strings, who would then see a
    // different path. It is refused however short it is.
    EXPECT_FALSE(PathFits(std::wstring(L"a\0b", 3), 130, 260));
}

// Takes the fields as local time, so the expected names come out the same in whatever time zone
// the tests run.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, but days from 1.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 leaves it to mktime to find out whether daylight saving time applies at that moment; 0
    // would state that it does not.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(RecordFileTimes, DownloadsTakeTheEntryOrTheChosenDay) {
    // Type 1 uses the entry as it is. Type 2 takes the day from chosen and the time from the
    // entry, so 1392-12-10 and 10:15:00 meet in one name. For type 3 only the day is checked.
    const FileTime entry{2014, 3, 1, 10, 15, 0}, chosen{1392, 12, 10, 0, 0, 0};
    const FileTime one = DownloadStartTime(1, entry, chosen), two = DownloadStartTime(2, entry, chosen);
    EXPECT_EQ(DownloadFileName(3, one, {0, 0, 0, 10, 45, 30}, 1), L"CH03_20140301_101500-104530.h264");
    EXPECT_EQ(DownloadFileName(3, two, {0, 0, 0, 10, 45, 30}, 2), L"CH03_13921210_101500-104530.avi");
    const FileTime three = DownloadStartTime(3, entry, chosen);
    // Packs the date into one number, 1392 * 10000 + 12 * 100 + 10, so that one comparison covers
    // three fields.
    EXPECT_EQ(three.year * 10000 + three.month * 100 + three.day, 13921210);
}

TEST(RecordFileTimes, SplitAtTheSettingInWholeMiB) {
    // The setting counts MiB, so 64 means 67108864 bytes: one byte less is not due yet, the exact
    // size is.
    EXPECT_FALSE(RecordSplitDue((64ull << 20) - 1, 64));
    EXPECT_TRUE(RecordSplitDue(64ull << 20, 64));
    EXPECT_TRUE(RecordSplitDue(65ull << 20, 64));
    // A setting of zero would split every file at once, for ever.
    EXPECT_FALSE(RecordSplitDue(5ull << 20, 0));
    EXPECT_FALSE(RecordSplitDue(5ull << 20, -1));
}

// Gives each test a directory of its own, named after the run's seed and the test, so that files
// made by one test are not seen by another.
class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vistrel_rec_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off before TearDown may have left files, which would count as taken
        // names here.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::wstring Make(const std::wstring& name, size_t bytes) {
        std::filesystem::path p = dir_ / std::filesystem::path(name);
        // The stream is a temporary, so the file is closed and has its final size at the end of
        // this statement, before the code being tested looks at it.
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        return p.wstring();
    }
    bool Exists(const std::wstring& name) { return std::filesystem::exists(dir_ / std::filesystem::path(name)); }
    std::filesystem::path dir_;
};

TEST_F(RecordFiles, ThirtyKiBRule) {
    // 30 KiB is 30720 bytes, and that size itself is still valid. A missing file and a directory
    // give false like a short file, without an exception.
    EXPECT_TRUE(IsRecordFileValid(Make(L"ok.avi", 30720)));
    EXPECT_FALSE(IsRecordFileValid(Make(L"short.avi", 30719)));
    EXPECT_FALSE(IsRecordFileValid((dir_ / "missing.avi").wstring()));
    EXPECT_FALSE(IsRecordFileValid(dir_.wstring()));
}

#ifdef _WIN32
// A path whose file exists moves on by the second, into the next minute and hour; at the
// day's last second there is no next one: refused, never the taken name. (Built paths join
// with backslashes: Windows only.)
TEST_F(RecordFiles, ATakenPathMovesToTheNextFreeSecond) {
    // In the second row both :00 and :01 are taken, so the search has to continue to :02 and
    // cannot stop after one step. The last row has an empty name because the search does not cross
    // into the next day.
    struct Case {
        FileTime t;
        std::vector<std::wstring> taken;
        std::wstring want;
    } cases[] = {
        {{2014, 3, 1, 10, 15, 0}, {}, L"CH1_20140301_101500.bmp"},
        {{2014, 3, 1, 10, 15, 0}, {L"CH1_20140301_101500.bmp", L"CH1_20140301_101501.bmp"}, L"CH1_20140301_101502.bmp"},
        {{2014, 3, 1, 10, 15, 59}, {L"CH1_20140301_101559.bmp"}, L"CH1_20140301_101600.bmp"},
        {{2014, 3, 1, 10, 59, 59}, {L"CH1_20140301_105959.bmp"}, L"CH1_20140301_110000.bmp"},
        {{2014, 3, 1, 23, 59, 58}, {L"CH1_20140301_235958.bmp"}, L"CH1_20140301_235959.bmp"},
        {{2014, 3, 1, 23, 59, 59}, {L"CH1_20140301_235959.bmp"}, L""},  // refused
    };
    const std::filesystem::path folder = dir_ / "Preview" / "Gate_08000";
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring_view(c.want)));
        // Files of the previous case would otherwise still count as taken.
        std::filesystem::remove_all(dir_ / "Preview");
        std::filesystem::create_directories(folder);
        // One byte is enough to take a name: existence decides here, not the 30720-byte rule.
        for (const std::wstring& name : c.taken) std::ofstream(folder / std::filesystem::path(name)) << "x";
        std::wstring path;
        // The name is passed as a function of the time, since it has to be made anew for each
        // second tried.
        const bool made = BuildFreeMediaPath(dir_.wstring(), MediaKind::LivePicture, L"Gate", 8000,
                                             [](const FileTime& t) { return PictureFileName(1, t); }, c.t, &path);
        ASSERT_EQ(made, !c.want.empty());
        // After a refusal the path is empty, and so is its file name, which matches the empty name
        // of that row.
        EXPECT_EQ(std::filesystem::path(path).filename().wstring(), c.want);
    }
}
#endif

TEST(RecordFileNames, EndTimeGoesBeforeTheExtension) {
    // Hour, minute and second are padded to two digits each, so 10, 45, 3 becomes 104503.
    EXPECT_EQ(MakeEndTimeFileName(L"D:\\v\\CH02_20140301_101500.h264", 1, 10, 45, 3),
              L"D:\\v\\CH02_20140301_101500-104503.h264");
    EXPECT_EQ(MakeEndTimeFileName(L"D:\\v\\CH01_20140301_101500.mp4", 0, 23, 5, 9),
              L"D:\\v\\CH01_20140301_101500-230509.mp4");
    EXPECT_EQ(MakeEndTimeFileName(L"D:\\v\\c.avi", 2, 1, 2, 3), L"D:\\v\\c-010203.avi");
    // The name is shorter than the extension .h264 of type 1, so the end time goes to the very
    // front; counting back five characters from the end would leave the string.
    EXPECT_EQ(MakeEndTimeFileName(L"ab", 1, 1, 2, 3), L"-010203ab");
}

TEST_F(RecordFiles, EndTimeRename) {
    FixedEnv env(LocalMoment(2014, 3, 1, 10, 45, 30), true);  // the Persian date plays no part
    // Given the address of env, which is declared first and therefore destroyed after this.
    ScopedEnv scope(&env);

    // 30720 bytes is the smallest size that counts as valid, so the rename goes ahead; the end
    // time comes from the fixed clock.
    EXPECT_TRUE(AppendEndTimeToFileName(Make(L"CH02_20140301_101500.h264", 30720), 1));
    EXPECT_TRUE(Exists(L"CH02_20140301_101500-104530.h264"));
    EXPECT_FALSE(Exists(L"CH02_20140301_101500.h264"));

    EXPECT_TRUE(AppendEndTimeToFileName(Make(L"CH01_20140301_101500.mp4", 40000), 0));
    EXPECT_TRUE(Exists(L"CH01_20140301_101500-104530.mp4"));

    // Too small: left alone under its start-only name, never deleted.
    EXPECT_FALSE(AppendEndTimeToFileName(Make(L"CH03_20140301_101500.avi", 30719), 2));
    EXPECT_TRUE(Exists(L"CH03_20140301_101500.avi"));

    // A file of the new name exists: neither is touched, and the call says so.
    const std::wstring again = Make(L"CH02_20140301_101500.h264", 50000);
    EXPECT_FALSE(AppendEndTimeToFileName(again, 1));
    EXPECT_TRUE(Exists(L"CH02_20140301_101500.h264"));
    // The file there before has 30720 bytes and the later one 50000, so the size proves that it
    // was not overwritten.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "CH02_20140301_101500-104530.h264"), 30720u);
}

TEST(RecordFileTimes, LiveNamesTakeTheWritingTimeWithThePersianDateUnderTheSetting) {
    const struct {
        bool persia;
        const wchar_t *picture, *recording;
    } cases[] = {
        {false, L"CH1_20140301_101500.bmp", L"CH02_20140301_101500.h264"},
        {true, L"CH1_13921210_101500.bmp", L"CH02_13921210_101500.h264"},  // 10 Esfand 1392
    };
    for (const auto& c : cases) {
        // Set up anew for each row. WritingTime is called after that, while the name is built, so
        // one and the same moment gives 20140301 or 13921210 with the time of day unchanged.
        FixedEnv env(LocalMoment(2014, 3, 1, 10, 15, 0), c.persia);
        ScopedEnv scope(&env);
        EXPECT_EQ(PictureFileName(1, WritingTime()), c.picture);
        EXPECT_EQ(LiveRecordFileName(2, WritingTime(), 1), c.recording);
    }
}

#ifndef _WIN32
// A name past the file system's 255 bytes makes the move fail.
TEST_F(RecordFiles, RefusedMoveKeepsTheStartOnlyName) {
    FixedEnv env(LocalMoment(2014, 3, 1, 10, 45, 30), false);
    ScopedEnv scope(&env);
    // 250 characters fit a name; with the seven of the end time they do not.
    const std::wstring name = std::wstring(246, L'n') + L".avi";
    // 40000 bytes pass the size rule, so the false expected below has to come from the move
    // itself.
    const std::wstring path = Make(name, 40000);
    ASSERT_TRUE(Exists(name));
    EXPECT_FALSE(AppendEndTimeToFileName(path, 2));
    EXPECT_TRUE(Exists(name));
    EXPECT_TRUE(IsRecordFileValid(path));
}
#endif

}  // namespace
