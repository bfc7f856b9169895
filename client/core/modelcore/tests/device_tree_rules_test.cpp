/*
 * Checks the naming, menu and deletion rules of the device tree. The name tests cover the swap of
 * default channel words for the language's word and the comparison of area keys. The menu tests
 * build an area, device or channel menu from plain state values and mostly look at it through
 * Enabled, which reduces it to a map from command id to enabled state. The last test decides which
 * devices block the deletion of their area.
 */
#include "device_tree_rules.h"

#include <gtest/gtest.h>

#include <map>

using namespace vistrel::model;

namespace {

// Stands for the current language's channel word, which replaces the default words in the tests
// below.
const std::wstring kWord = L"Channel";

// Enabled state of every command entry, by id.
std::map<unsigned, bool> Enabled(const std::vector<MenuEntry>& menu) {
    // Entries with id 0 are no commands and are left out. Looking up an id the menu lacks with []
    // inserts it as false, so a test of presence has to use count, and before any such lookup.
    std::map<unsigned, bool> out;
    for (const MenuEntry& e : menu)
        if (e.id) out[e.id] = e.enabled;
    return out;
}

}  // namespace

// The word is replaced only when exactly two characters follow it: CH03 has 03 left after CH and
// becomes Channel03, while CH3 leaves one and CH003 three, so both stay as stored.
TEST(ChannelDisplayName, DefaultWordsBeforeTwoCharactersBecomeTheLanguageWord) {
    struct Case {
        const wchar_t* stored;
        const wchar_t* shown;
    } cases[] = {
        {L"\u901A\u905301", L"Channel01"},  // 通道
        {L"CH03", L"Channel03"},
        {L"\u983B\u9053ab", L"Channelab"},                    // 頻道
        {L"\u041A\u0430\u043D\u0430\u043B12", L"Channel12"},  // Канал
        {L"CH\u4E00\u4E8C", L"Channel\u4E00\u4E8C"},          // any two characters
        {L"CH003", L"CH003"},                                 // more than two after the word
        {L"CH3", L"CH3"},                                     // only one after the word
        {L"ch03", L"ch03"},                                   // the words are matched exactly
        {L"Door CH03", L"Door CH03"},
        {L"Gate", L"Gate"},
        {L"", L""},
        {L"C", L"C"},
        {L"CH", L"CH"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelDisplayName(c.stored, kWord), c.shown) << c.stored;
}

TEST(ChannelDisplayName, AStoredSurrogatePairCountsAsOneCharacter) {
    if (sizeof(wchar_t) != 2) GTEST_SKIP() << "wide text is UTF-32 here";
    // With 16-bit wide characters the emoji takes two units, so three units follow CH but they
    // make two characters, 1 and the emoji. A count of units would leave the name unchanged.
    EXPECT_EQ(ChannelDisplayName(L"CH1\U0001F600", kWord), L"Channel1\U0001F600");
}

TEST(AreaKey, MatchesWithoutRegardToCase) {
    EXPECT_TRUE(AreaKeyEquals(L"00000", L"00000"));
    EXPECT_TRUE(AreaKeyEquals(L"a1B", L"A1b"));
    // Keys are compared as text and not as numbers, and a key that is just the start of the other
    // does not match.
    EXPECT_FALSE(AreaKeyEquals(L"1", L"01"));
    EXPECT_FALSE(AreaKeyEquals(L"12", L"1"));
    EXPECT_FALSE(AreaKeyEquals(L"\u00C4", L"\u00E4"));  // only ASCII letters fold
}

TEST(TreeMenus, AreaMenuGreysRenameAndDeleteOnTheFirstTopLevelArea) {
    auto first = Enabled(AreaMenu(true));
    auto other = Enabled(AreaMenu(false));
    for (unsigned id : {30001u, 30003u, 30005u, 30019u, 30020u, 30021u, 30022u}) {
        EXPECT_TRUE(first[id]) << id;
        EXPECT_TRUE(other[id]) << id;
    }
    EXPECT_FALSE(first[30002]);
    EXPECT_FALSE(first[30004]);
    EXPECT_TRUE(other[30002]);
    EXPECT_TRUE(other[30004]);
    // The size counts the whole menu, including entries with id 0: the nine commands checked above
    // and two entries more.
    EXPECT_EQ(AreaMenu(false).size(), 11u);
}

TEST(TreeMenus, DeviceMenuEnablingByImageAndConnection) {
    // Columns: 30007 delete, 30008 log in, 30009 log out, 30010 configuration
    // (as 30012..30016: only connected), 30011 talk.
    struct Row {
        const char* name;
        // The values fill the state's fields in order, and those left off take their defaults. The
        // rows that differ in one value show its effect: the seventh is the talk byte, without
        // which talk is grey, and the eighth says that another talk is running, which greys it as
        // well.
        DeviceMenuState s;
        bool del, login, logout, connected, talk;
    } rows[] = {
        {"idle", {kImgDevIdle, 2}, true, true, false, false, false},
        {"logged in", {kImgDevLoggedIn, 2, 1, 1, 5, 0, 1}, false, false, true, true, true},
        {"logged in, no talk byte", {kImgDevLoggedIn, 2, 1, 1, 5, 0, 0}, false, false, true, true, false},
        {"logged in, other talks", {kImgDevLoggedIn, 2, 1, 1, 5, 0, 1, true}, false, false, true, true, false},
        {"talking", {kImgDevTalking, 2, 1, 1, 5, 9, 1}, false, false, true, true, true},
        {"being logged out", {kImgDevLoggingOut, 2, 1, 1, 5}, false, false, false, false, false},
        {"logging in, type 0 not yet up", {kImgDevLoggingIn, 0, 1, 0, 0}, false, false, false, false, false},
        {"reconnecting, type 0", {kImgDevLoggingIn, 0, 1, 1, 4}, false, false, true, false, false},
        {"logging in, type 2 without id", {kImgDevLoggingIn, 2, 1, 0, 0}, false, false, false, false, false},
        {"reconnecting, type 2 with id", {kImgDevLoggingIn, 2, 1, 1, 3}, false, false, true, false, false},
        {"logging in, type 1", {kImgDevLoggingIn, 1, 1, 0, 0}, false, false, true, false, false},
        // A failed login of types 1 and 3 shows idle but holds its connection until logged out.
        {"login failed, type 1", {kImgDevIdle, 1, 1, 0, 0}, true, true, true, false, false},
        {"login failed, type 3", {kImgDevIdle, 3, 1, 0, 0}, true, true, true, false, false},
    };
    for (const Row& r : rows) {
        auto m = Enabled(DeviceMenu(r.s));
        EXPECT_TRUE(m[30006]) << r.name;
        EXPECT_EQ(m[30007], r.del) << r.name;
        EXPECT_EQ(m[30008], r.login) << r.name;
        EXPECT_EQ(m[30009], r.logout) << r.name;
        // These six follow the connection and not the login attempt: both reconnecting rows allow
        // logging out, yet keep these grey until the device is up.
        for (unsigned id : {30010u, 30012u, 30013u, 30014u, 30015u, 30016u}) EXPECT_EQ(m[id], r.connected) << r.name;
        EXPECT_EQ(m[30011], r.talk) << r.name;
    }
}

TEST(TreeMenus, PollingGreysLoginLogoutAndOpenClose) {
    // One state per side is needed, since log in is enabled only on an idle device and log out,
    // 30012 and 30013 on a connected one; otherwise a grey entry would prove nothing about
    // pollBusy.
    DeviceMenuState idle{kImgDevIdle, 2};
    idle.pollBusy = true;
    DeviceMenuState up{kImgDevLoggedIn, 2, 1, 1, 5};
    up.pollBusy = true;
    auto a = Enabled(DeviceMenu(idle));
    auto b = Enabled(DeviceMenu(up));
    EXPECT_FALSE(a[30008]);
    for (unsigned id : {30009u, 30012u, 30013u}) EXPECT_FALSE(b[id]) << id;
    for (unsigned id : {30010u, 30014u, 30015u, 30016u}) EXPECT_TRUE(b[id]) << id;
}

TEST(TreeMenus, StreamEntriesOnlyForTheirDeviceTypes) {
    struct Row {
        int devType;
        bool deviceStreams, alarm, channelStreams;
    } rows[] = {{0, true, false, true}, {1, false, false, false}, {2, true, true, true}, {3, false, false, true}};
    for (const Row& r : rows) {
        auto d = Enabled(DeviceMenu({kImgDevIdle, r.devType}));
        // A map counts an id as 0 or 1, so a sum of 2 means that both stream entries are there and
        // 0 that neither is; a menu with just one of them fails for each type.
        EXPECT_EQ(d.count(30017) + d.count(30018), r.deviceStreams ? 2u : 0u) << r.devType;
        auto c = Enabled(ChannelMenu(r.devType, 0));
        EXPECT_EQ(c.count(30023), 1u);
        EXPECT_EQ(c.count(30024), r.alarm ? 1u : 0u) << r.devType;
        EXPECT_EQ(c.count(30025) + c.count(30026), r.channelStreams ? 2u : 0u) << r.devType;
    }
}

TEST(TreeMenus, CheckMarksFollowTalkAndStream) {
    // The sixth value, 7 here, is nonzero while this device talks, as in the talking row above.
    DeviceMenuState s{kImgDevTalking, 2, 1, 1, 5, 7, 1};
    // The loop covers the whole menu, so it also proves that no entry but talk carries a check
    // mark.
    for (const MenuEntry& e : DeviceMenu(s)) EXPECT_EQ(e.checked, e.id == 30011) << e.id;
    for (int stream : {0, 1})
        for (const MenuEntry& e : ChannelMenu(2, stream))
            EXPECT_EQ(e.checked, (e.id == 30025 && stream == 0) || (e.id == 30026 && stream == 1)) << e.id;
}

TEST(AreaDeletion, BusyDevices) {
    // Each of the four images other than idle blocks the deletion. An idle image blocks it only
    // when instance and loggingIn are both nonzero, as in a failed login that still holds its
    // connection: 3 and 1 block, while 3 and 0 or 0 and 1 do not.
    struct Row {
        int image, instance, loggingIn;
        bool busy;
    } rows[] = {
        {kImgDevIdle, 0, 0, false},      {kImgDevLoggedIn, 1, 1, true}, {kImgDevLoggingIn, 1, 1, true},
        {kImgDevLoggingOut, 1, 0, true}, {kImgDevTalking, 1, 1, true},  {kImgDevIdle, 3, 1, true},
        {kImgDevIdle, 3, 0, false},      {kImgDevIdle, 0, 1, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DeviceBlocksDeletion(r.image, r.instance, r.loggingIn), r.busy)
            << r.image << " " << r.instance << " " << r.loggingIn;
}
