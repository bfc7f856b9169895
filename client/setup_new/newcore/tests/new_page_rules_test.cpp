/*
 * Runs the enable rules of the users page and the time check of a schedule span through small
 * tables of cases. Each case passes plain values in, a login, a selected account and five right
 * flags or two clock times, and compares the returned flags, so no window or device takes part.
 */
#include "new_page_rules.h"

#include <gtest/gtest.h>

using namespace vistrel::newsetup;

TEST(NewUsersPage, EnableMatrixByLoginAndSelectedAccount) {
    const std::array<bool, 5> all{true, true, true, true, true};
    struct Case {
        const wchar_t *login, *selected;
        bool password, editable, adminList;
    } cases[] = {
        {L"admin", L"admin", true, false, true},
        {L"op", L"op", true, false, false},
        {L"op", L"guest", false, false, false},
        {L"op", L"admin", false, false, true},
        {L"admin", L"op", true, true, false},
        {L"Admin", L"op", false, false, false},  // names compare exactly
    };
    for (const auto& c : cases) {
        UserEnables e = UserEditRules(c.login, c.selected, true, all);
        EXPECT_EQ(e.password, c.password) << c.login << "/" << c.selected;
        EXPECT_EQ(e.editable, c.editable) << c.login << "/" << c.selected;
        EXPECT_EQ(e.adminGroupList, c.adminList) << c.login << "/" << c.selected;
        EXPECT_EQ(e.channels[0], c.editable);
    }
}

TEST(NewUsersPage, RightFifteenNeedsRemoteLoginAndItsEnable) {
    for (int remote = 0; remote < 2; ++remote)
        for (int enable = 0; enable < 2; ++enable) {
            // Only the second and fifth flags can be on. channels[1] must therefore stay enabled
            // in all four rounds, while channels[4] also needs remote: with enable set and remote
            // 0 it stays off, although its own flag is true.
            UserEnables e = UserEditRules(L"admin", L"op", remote, {false, true, false, false, bool(enable)});
            EXPECT_EQ(e.right15Enable, bool(remote));
            EXPECT_EQ(e.channels[4], remote && enable) << remote << enable;
            EXPECT_FALSE(e.channels[0]);
            EXPECT_TRUE(e.channels[1]);
        }
}

TEST(NewScheduleSpan, StartNotAfterEnd) {
    struct Case {
        int sh, sm, eh, em;
        bool ok;
    } cases[] = {{0, 0, 23, 59, true}, {8, 30, 8, 30, true}, {8, 31, 8, 30, false}, {23, 0, 0, 59, false}};
    for (const auto& c : cases) EXPECT_EQ(SpanAccepted(c.sh, c.sm, c.eh, c.em), c.ok) << c.sh << ":" << c.sm;
}
