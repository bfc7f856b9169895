#include "dialog_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace vistrel::dialogs;

TEST(LanguageNames, SettingsNameShownNameAndFileName) {
    struct Case {
        const wchar_t* settings;
        const wchar_t* shown;
        const wchar_t* file;
    };
    const Case cases[] = {
        {L"Simplified", L"\u7b80\u4f53\u4e2d\u6587", L"Chinese Simplified.xml"},
        {L"Traditional", L"\u7e41\u4f53\u4e2d\u6587", L"Chinese Traditional.xml"},
        {L"Turkish", L"T\u00fcrk\u00e7e", L"Turkish.xml"},
        {L"Spanish", L"Espa\u00f1ol", L"Spanish.xml"},
        {L"Russian", L"\u0440\u0443\u0441\u0441\u043a\u0438\u0439", L"Russian.xml"},
        {L"English", L"English", L"English.xml"},
        {L"simplified", L"simplified", L"simplified.xml"},  // exact comparison
        {L"", L"", L".xml"},                                // nothing selected
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageShownName(c.settings), c.shown);
        EXPECT_EQ(LanguageFileName(c.shown), c.file);
    }
}

TEST(RegistrationChecks, FirstFailingCheckInOrder) {
    auto exists = [](const std::wstring& n) { return n == L"admin"; };
    struct Case {
        int mode;
        const wchar_t *name, *password, *confirmation;
        int refusal;
    };
    const Case cases[] = {
        {0, L"", L"", L"", 333},               // empty name wins over empty password
        {0, L"", L"a b", L"x", 333},
        {0, L"admin", L"", L"", 334},          // existing name before empty password
        {1, L"admin", L"abc", L"abc", 334},
        {2, L"admin", L"abc", L"abc", 0},      // mode 2 changes an existing user's password
        {2, L"admin", L"", L"", 335},
        {0, L"Admin", L"abc", L"abc", 0},      // names differ only in case: a new user
        {0, L"bob", L"", L"x", 335},
        {0, L"bob", L"abc", L"abd", 336},
        {0, L"bob", L"abc", L"ABC", 336},      // confirmation compared exactly
        {0, L"bob", L"a c", L"a c", 337},
        {0, L"bob", L"a!c", L"a!c", 337},
        {0, L"bob", L"\u00e4bc", L"\u00e4bc", 337},
        {0, L"bob", L"Az09", L"Az09", 0},
        {1, L"\u5f20 \"x\"", L"pw", L"pw", 0},  // any name characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegistrationRefusal(c.mode, c.name, c.password, c.confirmation, exists), c.refusal)
            << "mode " << c.mode << " case " << (&c - cases);
}

TEST(RegistrationChecks, PasswordCharacters) {
    for (const wchar_t* ok : {L"", L"0", L"9", L"A", L"Z", L"a", L"z", L"abcXYZ019"})
        EXPECT_TRUE(IsValidPasswordText(ok)) << ok;
    // Neighbours of the three ranges and other characters.
    for (const wchar_t* bad : {L"/", L":", L"@", L"[", L"`", L"{", L" ", L"\u00c4", L"\uff21", L"ab-c"})
        EXPECT_FALSE(IsValidPasswordText(bad));
}

namespace {

// Ten pixels per character.
int TenEach(const std::wstring& s) { return int(s.size()) * 10; }

std::wstring Breaks(const std::wstring& m, int* lines) { return InsertLineBreaks(m, TenEach, lines, 270); }

}  // namespace

TEST(NoticeLineBreaks, BreaksOnlyAfterFittingBackslashes) {
    const std::wstring a(10, L'a'), b(20, L'b'), c(15, L'c');
    struct Case {
        std::wstring message, expected;
        int lines;
    };
    const Case cases[] = {
        {L"", L"", 0},
        {std::wstring(40, L'x'), std::wstring(40, L'x'), 0},             // no backslash at all
        {L"C:\\" + std::wstring(40, L'x'), L"C:\\" + std::wstring(40, L'x'), 0},  // last part never measured
        // 27 characters up to a backslash fit exactly (270 pixels); nothing exceeds.
        {std::wstring(26, L'a') + L"\\" + b, std::wstring(26, L'a') + L"\\" + b, 0},
        // "aaaaaaaaaa\" fits (110), "...\bbbb...\" exceeds (320): break after the first.
        {a + L"\\" + b + L"\\x", a + L"\\\n" + b + L"\\x", 1},
        // Then the rest "bbb\ccc\" (37) exceeds too: its last fitting one is the first of it.
        {a + L"\\" + b + L"\\" + c + L"\\" + b + L"\\end", a + L"\\\n" + b + L"\\\n" + c + L"\\" + b + L"\\end", 2},
        // A backslash at the very start is no break point.
        {L"\\" + std::wstring(40, L'z') + L"\\x", L"\\" + std::wstring(40, L'z') + L"\\x", 0},
        // The first backslash already exceeds: one line.
        {std::wstring(30, L'q') + L"\\" + a + L"\\x", std::wstring(30, L'q') + L"\\" + a + L"\\x", 0},
    };
    for (const auto& c : cases) {
        int lines = -1;
        EXPECT_EQ(Breaks(c.message, &lines), c.expected) << (&c - cases);
        EXPECT_EQ(lines, c.lines) << (&c - cases);
    }
}

TEST(NoticeLineBreaks, NeverMoreThanTwo) {
    std::wstring m;
    for (int i = 0; i < 8; ++i) m += std::wstring(20, L'p') + L"\\";
    int lines = 0;
    std::wstring out = Breaks(m + L"name.jpg", &lines);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(std::count(out.begin(), out.end(), L'\n'), 2);
}

namespace {

struct FakeTimers : InfoSlide::Timers {
    std::map<int, unsigned> running;
    std::vector<std::pair<int, unsigned>> starts;
    void Start(int id, unsigned ms) override {
        running[id] = ms;
        starts.push_back({id, ms});
    }
    void Stop(int id) override { running.erase(id); }
};

}  // namespace

TEST(InfoSlideStates, SlidesInHoldsSlidesOutAndHides) {
    FakeTimers t;
    InfoSlide s(&t);
    const int h = 10;
    s.Show();
    EXPECT_EQ(t.running, (std::map<int, unsigned>{{101, 5}}));
    std::vector<int> offsets;
    while (s.running(101)) {
        auto step = s.Tick(101, false, h);
        if (step.move) {
            EXPECT_EQ(step.height, h);
            offsets.push_back(step.offset);
        }
    }
    EXPECT_EQ(offsets, (std::vector<int>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(s.offset(), 13);
    EXPECT_EQ(t.running, (std::map<int, unsigned>{{100, 5000}}));

    // Holding while the cursor rests on it, then sliding out once it left.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.Tick(100, true, h).move);
    EXPECT_TRUE(s.running(100));
    s.Tick(100, false, h);
    EXPECT_EQ(t.running, (std::map<int, unsigned>{{102, 5}}));

    std::vector<std::pair<int, int>> shrink;  // offset, height
    bool cleared = false;
    while (s.running(102)) {
        auto step = s.Tick(102, false, h);
        if (step.move) shrink.push_back({step.offset, step.height});
        cleared = cleared || step.clear;
    }
    EXPECT_EQ(shrink, (std::vector<std::pair<int, int>>{{11, 11}, {9, 9}, {7, 7}, {5, 5}, {3, 3}, {1, 1}, {-1, 0}}));
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(t.running.empty());
}

TEST(InfoSlideStates, CursorDuringSlideOutRaisesItAgain) {
    FakeTimers t;
    InfoSlide s(&t);
    s.Show();
    while (s.running(101)) s.Tick(101, false, 20);
    s.Tick(100, false, 20);
    s.Tick(102, false, 20);
    s.Tick(102, false, 20);
    const int low = s.offset();
    auto step = s.Tick(102, true, 20);
    EXPECT_FALSE(step.clear);
    EXPECT_EQ(t.running, (std::map<int, unsigned>{{101, 10}}));
    while (s.running(101)) s.Tick(101, false, 20);
    EXPECT_GT(s.offset(), low);
    EXPECT_TRUE(s.running(100));
}

TEST(InfoSlideStates, NewNoticeRestartsAndHideStopsEverything) {
    FakeTimers t;
    InfoSlide s(&t);
    s.Show();
    for (int i = 0; i < 5; ++i) s.Tick(101, false, 40);
    EXPECT_EQ(s.offset(), 10);
    s.Show();  // a second notice starts again from the bottom edge
    EXPECT_EQ(s.offset(), 0);
    EXPECT_EQ(t.running, (std::map<int, unsigned>{{101, 5}}));

    s.Hide();
    EXPECT_TRUE(t.running.empty());
    EXPECT_EQ(s.offset(), 0);
    // A tick already queued before the stop does not raise it again.
    EXPECT_FALSE(s.Tick(101, false, 40).move);
    EXPECT_FALSE(s.Tick(100, false, 40).move);
    EXPECT_EQ(s.offset(), 0);
    EXPECT_TRUE(t.running.empty());

    // Hide while holding or sliding out, too.
    s.Show();
    while (s.running(101)) s.Tick(101, false, 4);
    s.Hide();
    EXPECT_TRUE(t.running.empty());
}
