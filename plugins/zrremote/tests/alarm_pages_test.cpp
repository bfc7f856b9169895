// The alarm output and exception pages under Wine against the stand-in: what
// each page shows of the stored records and what each Set stores.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "dialog_driver.h"

using namespace zrtest;

namespace {

constexpr int kSet = 1017, kDay = 1024, kOutput = 1296, kDelay = 1297, kKind = 1302, kTree = 1169;
using Bytes = std::vector<unsigned char>;

bool Enabled(Frame& f, int id) { return IsWindowEnabled(GetDlgItem(f.PageWith(id), id)) != FALSE; }
bool Ticked(Frame& f, int id) { return IsDlgButtonChecked(f.PageWith(id), id) == BST_CHECKED; }
HWND Tree(Frame& f) { return GetDlgItem(f.PageWith(kTree), kTree); }

}  // namespace

TEST(AlarmOutputPage, ChosenOutputDelayAndGuardDays) {
    PluginSession s(R"("alarm_out":2)");
    Patch(109, 1, 36, {3, 0, 0, 0});
    Patch(109, 1, 40 + 2 * 32, {1, 2, 3, 4});  // Wednesday, period 1
    Bytes first = Stored(109, 0);
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Alarm output"));
        EXPECT_EQ(f.Items(kOutput), (std::vector<std::wstring>{L"AlarmOut1", L"AlarmOut2"}));
        Control(R"({"op":"clear_log"})");
        f.Choose(kOutput, 1);
        EXPECT_EQ(LogLines(", 109, 1,").size(), 1u);
        EXPECT_EQ(f.ComboText(kDelay), L"1 minute");
        EXPECT_EQ(f.Text(1117), L"0");
        f.Choose(kDay, 2);
        EXPECT_EQ((std::vector<std::wstring>{f.Text(1117), f.Text(1118), f.Text(1119), f.Text(1120)}),
                  (std::vector<std::wstring>{L"1", L"2", L"3", L"4"}));
        EXPECT_TRUE(f.SaveShot(L"zrremote_alarm_output.png"));
        f.Choose(kDelay, 6);
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        // An end before its start is refused and nothing is stored.
        f.SetText(1117, L"10");
        f.SetText(1118, L"0");
        f.SetText(1119, L"9");
        f.SetText(1120, L"0");
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        // Coming back shows Monday of the first output.
        ASSERT_TRUE(f.ClickItem(L"Exception information"));
        ASSERT_TRUE(f.ClickItem(L"Alarm output"));
        EXPECT_EQ(f.ComboText(kOutput), L"AlarmOut1");
        EXPECT_EQ(f.ComboText(kDay), L"Monday");
        // A failed read keeps Set off.
        Control(R"({"op":"cfg_fault","call":"get","command":109})");
        f.Choose(kOutput, 1);
        ASSERT_TRUE(s.boxes.WaitCount(3));
        EXPECT_FALSE(Enabled(f, kSet));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    std::vector<std::wstring> texts = Texts(s.boxes.Boxes());
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"Set alarm output config succeed");
    EXPECT_EQ(texts[2], L"Get alarm output config failed");
    Bytes stored = Stored(109, 1);
    ASSERT_EQ(stored.size(), 280u);
    EXPECT_EQ(stored[36], 6);
    EXPECT_EQ(Bytes(stored.begin() + 104, stored.begin() + 108), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Stored(109, 0), first);
}

TEST(ExceptionPage, KindReactionsAndAlarmOutputTree) {
    PluginSession s;
    Patch(114, 0, 4 + 3 * 8, {0x10, 0, 0, 0, 0, 0, 0, 0});  // "IP conflict": e-mail only
    int r = s.Run([&](Frame& f) {
        ASSERT_TRUE(f.ClickItem(L"Exception information"));
        EXPECT_EQ(f.ComboText(kKind), L"HDD full");
        f.Choose(kKind, 3);
        for (int id : {1303, 1304, 1305, 1307}) EXPECT_FALSE(Ticked(f, id)) << id;
        EXPECT_TRUE(Ticked(f, 1306));
        EXPECT_FALSE(IsWindowEnabled(Tree(f)));
        f.Tick(1307, true);
        EXPECT_TRUE(IsWindowEnabled(Tree(f)));
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut3"));
        EXPECT_TRUE(TreeTicked(Tree(f), L"AlarmOut3"));
        EXPECT_TRUE(f.SaveShot(L"zrremote_exception.png"));
        f.PostClick(kSet);
        ASSERT_TRUE(s.boxes.WaitCount(1));
        // Ticks of a kind left without Set are dropped.
        ASSERT_TRUE(ClickTreeLabel(Tree(f), L"AlarmOut1"));
        f.Choose(kKind, 2);
        f.Choose(kKind, 3);
        EXPECT_FALSE(TreeTicked(Tree(f), L"AlarmOut1"));
        EXPECT_TRUE(TreeTicked(Tree(f), L"AlarmOut3"));
        Control(R"({"op":"cfg_fault","call":"get","command":114})");
        f.Choose(kKind, 0);
        ASSERT_TRUE(s.boxes.WaitCount(2));
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Texts(s.boxes.Boxes()),
              (std::vector<std::wstring>{L"Set exception config succeed", L"Get exception config failed"}));
    Bytes stored = Stored(114, 0);
    ASSERT_EQ(stored.size(), 260u);
    EXPECT_EQ(Bytes(stored.begin() + 28, stored.begin() + 36), (Bytes{0x18, 0, 0, 0, 0, 0, 1, 0}));
}
