/*
 * Exercises the logic behind the alarm, user, rights and online-user pages without a window or a
 * device. Tests that need a record start from zeroed memory, run it through the show and apply
 * functions, and compare the resulting texts, result codes or raw bytes. The user tests depend on
 * slots: an entry keeps its place in the table while the row numbers shown are worked out afresh.
 * The online-list tests depend on the process-wide time zone, so the test that sets TZ removes it
 * again at its end.
 */
#include "zrremote/alarm_user_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "vistrel/date_time.h"

using namespace zrremote;
using namespace vistrel::devcfg;

namespace {

// Names go into consecutive entries from 0, so a test can use a name's place in the list as its
// entry index. The remaining entries stay all zero, which is how a free slot looks.
std::unique_ptr<RemoteUserCfg> Users(std::initializer_list<const char*> names) {
    auto r = std::make_unique<RemoteUserCfg>();
    std::memset(r.get(), 0, sizeof *r);
    int i = 0;
    for (const char* n : names) std::strcpy(r->users[i++].name, n);
    return r;
}

// Joins number and name as "2:b", so one comparison checks numbering, order and the absence of
// extra rows.
std::vector<std::wstring> Names(const RemoteUserCfg& r) {
    std::vector<std::wstring> v;
    for (const UserRow& row : UserRows(r)) v.push_back(row.number + L":" + row.name);
    return v;
}

UserForm Form(const wchar_t* name, int type = 0) {
    UserForm f;
    f.name = name;
    f.type = type;
    return f;
}

// Null removes the variable, which returns the process to the system's zone. The C library caches
// the zone, so the tzset call has to follow each change.
void SetTz(const char* tz) {
#ifdef _WIN32
    // _putenv_s removes a variable when it is given an empty value, which matches unsetenv on the
    // other branch.
    _putenv_s("TZ", tz ? tz : "");
    _tzset();
#else
    if (tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

bool AllBytes(const uint8_t* p, size_t n, uint8_t v) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

}  // namespace

TEST(AlarmPages, ReactionBoxesFollowTheirBits) {
    struct Case {
        uint32_t bits;
        // Box order is not bit order: the fourth box is 0x10 and the fifth is 0x08, so 0x08 must
        // tick the last box and not the one before it.
        ReactionBoxes boxes;  // monitor, audio, center, email, trigger
    } cases[] = {
        {0x01, {true, false, false, false, false}}, {0x02, {false, true, false, false, false}},
        {0x04, {false, false, true, false, false}}, {0x10, {false, false, false, true, false}},
        {0x08, {false, false, false, false, true}}, {0x09, {true, false, false, false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowReactions(c.bits), c.boxes) << c.bits;
        EXPECT_EQ(ReactionBits(c.boxes), c.bits) << c.bits;
    }
    // Unknown bits are not kept: the bits are rebuilt from zero.
    EXPECT_EQ(ReactionBits(ShowReactions(0xFFFFFFFFu)), 0x1Fu);
}

TEST(AlarmPages, PtzNumbersWrapInsideAByte) {
    // Stepping runs through 1 to 255 and skips 0 in both directions.
    EXPECT_EQ(PtzStep(255, true), 1);
    EXPECT_EQ(PtzStep(1, false), 255);
    EXPECT_EQ(PtzStep(7, true), 8);
    EXPECT_EQ(PtzStep(7, false), 6);
    EXPECT_EQ(PtzStep(0, true), 1);  // a stored 0
    EXPECT_EQ(PtzStep(0, false), 255);
    // Typed numbers are clamped where stepped ones wrap: anything above the range becomes 255, and
    // zero or a negative number becomes 1.
    EXPECT_EQ(PtzNumber(L"256"), 255);  // never its low byte 0
    EXPECT_EQ(PtzNumber(L"0"), 1);
    EXPECT_EQ(PtzNumber(L"-3"), 1);
    EXPECT_EQ(PtzNumber(L"42"), 42);
}

TEST(AlarmPages, GuardDayRefusesAnEndBeforeItsStart) {
    auto s = std::make_unique<ArmSchedule>();
    std::memset(s.get(), 0, sizeof *s);
    // Day 2, first period, as start hour, start minute, end hour, end minute: 8:30 to 12:00. The
    // page texts keep the same order, four to a period.
    s->segments[2][0] = {8, 30, 12, 0};
    PeriodTexts t = ShowGuardDay(*s, 2);
    EXPECT_EQ(t[0], L"8");
    EXPECT_EQ(t[1], L"30");
    EXPECT_EQ(t[2], L"12");
    // 10:00 to 9:00 is reversed. A non-null return is the refusal, and the stored start hour must
    // still be 8, so the check has to come before the first write.
    t[0] = L"10", t[1] = L"0", t[2] = L"9", t[3] = L"0";
    EXPECT_NE(ApplyGuardDay(*s, 2, t), nullptr);
    EXPECT_EQ(s->segments[2][0].startHour, 8);
    t[2] = L"11";
    EXPECT_EQ(ApplyGuardDay(*s, 2, t), nullptr);
    EXPECT_EQ(s->segments[2][0].startHour, 10);
    EXPECT_EQ(s->segments[2][0].endHour, 11);
    // Position 6 is the last one; a stored 7 gives -1, meaning no selection.
    EXPECT_EQ(DelayPosition(6), 6);
    EXPECT_EQ(DelayPosition(7), -1);
}

TEST(UserTable, RowsAreRenumberedAfterDeletes) {
    auto r = Users({"admin", "a", "b"});
    EXPECT_EQ(Names(*r), (std::vector<std::wstring>{L"1:admin", L"2:a", L"3:b"}));
    // The entry is looked up by name because row numbers and entry indexes part ways after a
    // delete: "b" stays in entry 2 but is now shown as row 2 instead of 3.
    EXPECT_EQ(DeleteUser(*r, FindUser(*r, L"a")), UserResult::Ok);
    EXPECT_EQ(Names(*r), (std::vector<std::wstring>{L"1:admin", L"2:b"}));
    // The whole entry is zeroed, not just the name, so rights or a password cannot pass to the
    // next user of the slot.
    EXPECT_TRUE(AllBytes(reinterpret_cast<uint8_t*>(&r->users[1]), sizeof(RemoteUserEntry), 0));
    int entry = -1;
    // The new user fills the gap at entry 1 instead of going after "b", and entry 0 is left alone.
    EXPECT_EQ(AddUser(*r, Form(L"c"), 4, &entry), UserResult::Ok);
    EXPECT_EQ(entry, 1);
    EXPECT_STREQ(r->users[0].name, "admin");
    EXPECT_EQ(DeleteUser(*r, FindUser(*r, L"b")), UserResult::Ok);
    EXPECT_EQ(DeleteUser(*r, FindUser(*r, L"c")), UserResult::Ok);
    EXPECT_EQ(Names(*r), (std::vector<std::wstring>{L"1:admin"}));
}

TEST(UserTable, AddChecksAndDefaults) {
    auto r = Users({"admin", "default"});
    struct Case {
        const wchar_t *name, *password, *confirm, *address;
        UserResult result;
    } cases[] = {
        {L"", L"", L"", L"", UserResult::NameEmpty},
        {L"admin", L"", L"", L"", UserResult::NameExists},
        {L"x", L"1", L"2", L"", UserResult::PasswordMismatch},
        {L"x", L"", L"", L"1.2.3", UserResult::BadAddress},
    };
    // Each form breaks one rule and must return that rule's own code. None may take up an entry,
    // which the count at the end of this test relies on.
    for (const Case& c : cases) {
        UserForm f = Form(c.name);
        f.password = c.password, f.confirm = c.confirm, f.address = c.address;
        EXPECT_EQ(AddUser(*r, f, 4), c.result) << std::wstring(c.name);
    }
    EXPECT_STREQ(UserMessage(UserResult::NameExists), L"User name has existed");
    // Names compare exactly.
    int entry = -1;
    ASSERT_EQ(AddUser(*r, Form(L"ADMIN", 0), 4, &entry), UserResult::Ok);
    const RemoteUserEntry& n = r->users[entry];
    EXPECT_EQ(n.userType, 0);
    // Type 0 starts with local rights 2, 4 and 9 and remote rights 2, 4 and 13. The loops visit
    // each right, so an extra one fails as surely as a missing one.
    for (int i = 0; i < kLocalRights; ++i) EXPECT_EQ(n.localRights[i], i == 2 || i == 4 || i == 9) << i;
    for (int i = 0; i < kRemoteRights; ++i) EXPECT_EQ(n.remoteRights[i], i == 2 || i == 4 || i == 13) << i;
    // The third argument of AddUser is the channel count: with 4, the first four bytes of these
    // lists are 1 and the other 60 are 0.
    for (const uint8_t* l : {n.previewChannels, n.playbackChannels, n.channelLists[0], n.channelLists[5]}) {
        EXPECT_TRUE(AllBytes(l, 4, 1));
        EXPECT_TRUE(AllBytes(l + 4, 60, 0));
    }
    EXPECT_EQ(n.allowedAddress[0], 0);  // an empty address stays "any"
    UserForm op = Form(L"op", 1);
    op.address = L"10.0.0.1";
    // Two channels this time, so the playback list of this type 1 user has two ones. Unlike type
    // 0, its preview list starts empty.
    ASSERT_EQ(AddUser(*r, op, 2, &entry), UserResult::Ok);
    const RemoteUserEntry& o = r->users[entry];
    for (int i = 0; i < kLocalRights; ++i) EXPECT_EQ(o.localRights[i], i <= 2 || i == 8 || i == 9) << i;
    for (int i = 0; i < kRemoteRights; ++i) EXPECT_EQ(o.remoteRights[i], i <= 2 || i == 6 || i == 7 || i == 13);
    EXPECT_TRUE(AllBytes(o.playbackChannels, 2, 1));
    EXPECT_TRUE(AllBytes(o.previewChannels, 64, 0));
    EXPECT_STREQ(o.allowedAddress, "10.0.0.1");
    // Eight users: the table is full.
    for (const wchar_t* name : {L"u1", L"u2", L"u3", L"u4"}) ASSERT_EQ(AddUser(*r, Form(name), 4), UserResult::Ok);
    // admin, default, ADMIN, op and u1 to u4 make eight. Had a refused form above used an entry,
    // u4 would already have failed.
    EXPECT_EQ(AddUser(*r, Form(L"u5"), 4), UserResult::Full);
}

TEST(UserTable, ProtectedUsersAndEditing) {
    auto r = Users({"admin", "default", "a", "b"});
    // Type 2 and right 5 are set by hand so that an edit which reapplied a type's defaults would
    // be noticed.
    r->users[0].userType = 2;
    r->users[0].localRights[5] = 1;
    EXPECT_EQ(DeleteUser(*r, 0), UserResult::Protected);
    EXPECT_EQ(DeleteUser(*r, 1), UserResult::Protected);

    UserEditView admin = ShowUserEdit(r->users[0]);
    EXPECT_TRUE(admin.administrator);
    admin.form.name = L"root";
    admin.form.type = 0;
    // The edit reports Ok although the new name and type are dropped: for this user the result
    // code does not tell whether those fields were stored.
    EXPECT_EQ(EditUser(*r, 0, admin.form), UserResult::Ok);
    EXPECT_STREQ(r->users[0].name, "admin");
    EXPECT_EQ(r->users[0].userType, 2);
    EXPECT_EQ(r->users[0].localRights[5], 1);

    UserEditView def = ShowUserEdit(r->users[1]);
    EXPECT_TRUE(def.defaultUser);
    EXPECT_EQ(def.form.address, L"");  // shown empty, not "0.0.0.0"
    def.form.name = L"other";
    // Both password texts match, so a mismatch cannot be what keeps the password out. Name,
    // password and address all stay as they were, again with Ok.
    def.form.password = def.form.confirm = L"pw";
    EXPECT_EQ(EditUser(*r, 1, def.form), UserResult::Ok);
    EXPECT_STREQ(r->users[1].name, "default");
    EXPECT_STREQ(r->users[1].password, "");
    EXPECT_EQ(r->users[1].allowedAddress[0], 0);

    // Renames are checked like additions.
    UserForm f = ShowUserEdit(r->users[2]).form;
    f.name = L"";
    EXPECT_EQ(EditUser(*r, 2, f), UserResult::NameEmpty);
    f.name = L"b";
    EXPECT_EQ(EditUser(*r, 2, f), UserResult::NameExists);
    // The search for duplicates must pass over the entry being edited, or saving a user without
    // renaming it would fail.
    f.name = L"a";  // its own name
    // Right 3 and the playback byte are outside what a change to type 1 sets, so they show whether
    // an edit merges into the entry or rebuilds it as AddUser would.
    r->users[2].localRights[3] = 1;
    r->users[2].playbackChannels[0] = 1;
    f.type = 1;
    EXPECT_EQ(EditUser(*r, 2, f), UserResult::Ok);
    EXPECT_EQ(r->users[2].userType, 1);
    EXPECT_EQ(r->users[2].localRights[8], 1);  // the operator's general rights
    EXPECT_EQ(r->users[2].localRights[3], 1);  // the rest kept
    EXPECT_EQ(r->users[2].playbackChannels[0], 1);
    EXPECT_EQ(r->users[2].previewChannels[0], 0);
}

TEST(UserTable, MacNeedsSixHexadecimalPairs) {
    auto r = Users({"a"});
    const uint8_t before[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(r->users[0].mac, before, 6);
    UserForm f = ShowUserEdit(r->users[0]).form;
    EXPECT_EQ(f.mac[0], L"01");
    // An empty pair, a pair that is not hexadecimal and one with three digits. The first five
    // pairs are valid each time, so the unchanged bytes show that the address is stored whole or
    // not at all, while the edit itself still succeeds.
    for (auto mac : {std::array<std::wstring, 6>{L"aa", L"bb", L"cc", L"dd", L"ee", L""},
                     std::array<std::wstring, 6>{L"aa", L"bb", L"cc", L"dd", L"ee", L"zz"},
                     std::array<std::wstring, 6>{L"aa", L"bb", L"cc", L"dd", L"ee", L"fff"}}) {
        f.mac = mac;
        EXPECT_EQ(EditUser(*r, 0, f), UserResult::Ok);
        EXPECT_EQ(std::memcmp(r->users[0].mac, before, 6), 0);
    }
    // Either letter case is accepted, and a single digit counts as the low one: "c" becomes 0x0c.
    f.mac = {L"aa", L"BB", L"c", L"dd", L"ee", L"0f"};
    EXPECT_EQ(EditUser(*r, 0, f), UserResult::Ok);
    const uint8_t after[6] = {0xaa, 0xbb, 0x0c, 0xdd, 0xee, 0x0f};
    EXPECT_EQ(std::memcmp(r->users[0].mac, after, 6), 0);
}

TEST(UserTable, NamesAndPasswordsAreCutOnACharacterBoundary) {
    auto r = Users({});
    // The last character no longer fits whole beside the terminator, so it is dropped instead of
    // leaving half of it behind. The password meets the same limit at 14 + 2 bytes.
    UserForm f = Form(std::wstring(30, L'x').append(L"\u4e2d").c_str());  // 30 + 2 bytes
    f.password = f.confirm = std::wstring(14, L'p') + L"\u4e2d";
    int entry = -1;
    ASSERT_EQ(AddUser(*r, f, 0, &entry), UserResult::Ok);
    EXPECT_EQ(std::string(r->users[entry].name), std::string(30, 'x'));
    EXPECT_EQ(std::string(r->users[entry].password), std::string(14, 'p'));
}

TEST(RightsDialog, ChannelListsAndOpeningRights) {
    auto e = std::make_unique<RemoteUserEntry>();
    std::memset(e.get(), 0, sizeof *e);
    auto* base = reinterpret_cast<uint8_t*>(e.get());
    // Byte offsets from the start of the entry. Together they cover eight adjoining 64-byte lists
    // from 112 to 560, and the local and remote kinds take them in different orders, so an index
    // cannot be turned into an offset by a formula.
    const size_t local[] = {176, 304, 432, 560}, remote[] = {240, 112, 368, 496};
    for (int k = 0; k < kRightKinds; ++k) {
        EXPECT_EQ(size_t(KindChannels(*e, false, k) - base), local[k]) << k;
        EXPECT_EQ(size_t(KindChannels(*e, true, k) - base), remote[k]) << k;
    }
    // The index of the right that goes with each kind's channel list; it differs between the local
    // and remote sides too, for example 1 and 7 for kind 1.
    const int localOpen[] = {2, 1, 0, 8}, remoteOpen[] = {2, 7, 1, 0};
    for (int k = 0; k < kRightKinds; ++k) {
        EXPECT_EQ(OpeningRight(false, k), localOpen[k]);
        EXPECT_EQ(OpeningRight(true, k), remoteOpen[k]);
    }
    // 4 channels: 4 channel bytes and 60 zeros, whatever was there.
    uint8_t* list = KindChannels(*e, false, 1);
    // Filled with ones first, so bytes that StoreChannels failed to clear would show.
    std::memset(list, 1, 64);
    ChannelStates s{};
    s[2] = true;
    s[10] = true;  // beyond the device's channels
    StoreChannels(list, s, 4);
    EXPECT_EQ(list[2], 1);
    EXPECT_TRUE(AllBytes(list, 2, 0));
    EXPECT_EQ(list[3], 0);
    EXPECT_TRUE(AllBytes(list + 4, 60, 0));
    EXPECT_EQ(LoadChannels(list, 4), (ChannelStates{false, false, true}));
    std::strcpy(e->name, "admin");
    EXPECT_TRUE(IsAdminUser(*e));
    std::strcpy(e->name, "Admin");
    EXPECT_FALSE(IsAdminUser(*e));
}

TEST(OnlineList, RowsInLocalTimeAndBounded) {
    // A fixed zone makes the expected time texts independent of the machine.
    SetTz("UTC0");
    std::vector<RemoteOnlineUser> users(20);
    std::memset(users.data(), 0, users.size() * sizeof users[0]);
    std::memset(users[0].name, 'n', 32);  // no terminator: read within the field
    users[0].loginMode = 1;
    std::strcpy(users[0].address, "127.0.0.1");
    std::strcpy(users[1].name, "b");
    // One day plus 3661 seconds, which is 1 hour, 1 minute and 1 second: 1970-01-02 01:01:01.
    users[1].loginTime = 86400 + 3661;
    const auto* bytes = reinterpret_cast<const uint8_t*>(users.data());
    // The count claims 20 users but the length covers 16, and the smaller one decides.
    std::vector<OnlineRow> rows = OnlineRows(bytes, 16 * sizeof users[0], 20);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0].name, std::wstring(32, L'n'));
    EXPECT_EQ(rows[0].mode, L"Local");
    EXPECT_EQ(rows[0].time, L"1970-01-01 00:00:00");
    EXPECT_EQ(rows[0].address, L"127.0.0.1");
    EXPECT_EQ(rows[1].number, L"2");
    EXPECT_EQ(rows[1].mode, L"Remote");
    EXPECT_EQ(rows[1].time, L"1970-01-02 01:01:01");
    EXPECT_TRUE(OnlineRows(bytes, 16 * sizeof users[0], -1).empty());
    // Five bytes of a third record are not enough for a row.
    EXPECT_EQ(OnlineRows(bytes, 2 * sizeof users[0] + 5, 16).size(), 2u);
    // POSIX writes zones with the sign reversed: XYZ-2 lies two hours east of UTC, so time 0 is
    // shown as 02:00.
    SetTz("XYZ-2");
    EXPECT_EQ(OnlineRows(bytes, sizeof users[0], 1)[0].time, L"1970-01-01 02:00:00");
    SetTz(nullptr);
}

TEST(OnlineList, LoginTimesFrom2038On) {
    // Both values would be negative as signed 32-bit numbers and give dates before 1970. They must
    // be widened as unsigned, as int64_t(t) does here.
    for (uint32_t t : {0x80000000u, 0xFFFFFFFFu}) {
        RemoteOnlineUser u;
        std::memset(&u, 0, sizeof u);
        u.loginTime = t;
        std::tm tm{};
        // The expected text is computed in whatever zone the machine has, since this test sets
        // none.
        ASSERT_TRUE(vistrel::LocalTimeParts(int64_t(t), &tm)) << t;
        char text[32];
        ASSERT_TRUE(std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm));
        std::vector<OnlineRow> rows = OnlineRows(reinterpret_cast<const uint8_t*>(&u), sizeof u, 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].time, std::wstring(text, text + std::strlen(text))) << t;
    }
}
