#include "alarm_paths.h"

#include <gtest/gtest.h>

#include <string>

using vistrel::model::AlarmCapturePath;
using vistrel::model::AlarmRecordPath;
using vistrel::model::AlarmTimeParts;
using vistrel::model::PathFits;
using vistrel::model::SanitizePathPart;

TEST(AlarmPaths, SanitiserKeepsOrdinaryNamesAndMendsTheRest) {
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"Gate", L"Gate"},
        {L"Front door 2", L"Front door 2"},
        {L"\u5927\u95e8", L"\u5927\u95e8"},             // a name code page 936 carries
        {L"v1.2 cam", L"v1.2 cam"},                     // inner dots and blanks stay
        {L"a<b>c:d\"e/f\\g|h?i*j", L"a_b_c_d_e_f_g_h_i_j"},
        {L"tab\there\x7f", L"tab_here_"},
        {L"..\\..\\Windows", L"_.._Windows"},           // no climbing out of the folder
        {L" .Gate. ", L"Gate"},
        {L"...", L"_"},
        {L"", L"_"},
        {L"caf\u00e9\u20ac", L"caf\u00e9\u20ac"},       // both exist in code page 936
        {L"\u0e01\u0e02", L"__"},                       // Thai: not in code page 936
    };
    for (const auto& c : cases) EXPECT_EQ(SanitizePathPart(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(AlarmPaths, RecordAndCapturePathsFollowTheirPatterns) {
    const AlarmTimeParts t{2024, 5, 17, 14, 23, 1};
    EXPECT_EQ(AlarmRecordPath(L"D:\\Video", L"Gate", 8000, 3, t), L"D:\\Video\\Alarm\\Gate_08000\\CH03_20240517_142301.avi");
    EXPECT_EQ(AlarmCapturePath(L"D:\\Pic", L"Gate", 8000, 3, t), L"D:\\Pic\\Alarm\\Gate_08000\\CH3_20240517_142301.bmp");
    EXPECT_EQ(AlarmRecordPath(L"C:\\V", L"a/b", 37777, 12, t), L"C:\\V\\Alarm\\a_b_37777\\CH12_20240517_142301.avi");
    // The folders come as they are: only the device name is mended.
    EXPECT_EQ(AlarmCapturePath(L"C:\\My Pics.", L" x ", 1, 1, t), L"C:\\My Pics.\\Alarm\\x_00001\\CH1_20240517_142301.bmp");
}

TEST(AlarmPaths, FitChecksBothFieldsWithTheirZero) {
    const std::wstring p129(129, L'a'), p130(130, L'a');
    EXPECT_TRUE(PathFits(p129, 130, 260));
    EXPECT_FALSE(PathFits(p130, 130, 260));
    // 129 wide characters but 258 GBK bytes + zero = 259: fits; one more byte does not.
    const std::wstring wide(129, L'\u5927');
    EXPECT_FALSE(PathFits(wide, 130, 258));
    EXPECT_TRUE(PathFits(wide, 130, 259));
    EXPECT_TRUE(PathFits(std::wstring(200, L'a'), 0, 260));
    EXPECT_FALSE(PathFits(std::wstring(260, L'a'), 0, 260));
    EXPECT_FALSE(PathFits(std::wstring(L"a\0b", 3), 130, 260));
}
