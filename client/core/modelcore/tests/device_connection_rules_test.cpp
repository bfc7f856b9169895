/*
 * Checks device events, uid scrambling and account rights without a real device. The event tests
 * compare ReactToDeviceEvent with a table of codes and device types. The scrambling tests run
 * ScrambleUid against its dremsim counterpart with one shared alphabet. For the rights tests, User
 * builds a record, Device wraps a list of records in a reader, RightsCopy::Load pulls them by
 * index, and Check then answers from the loaded copy.
 */
#include "device_connection_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dremsim/world.h"

using namespace vistrel::model;
using R = DeviceEventReaction;

namespace {

// The alphabet the client and the stand-in share.
const char* const kAlphabet = "MH9ztODV6rgkmwoGKudnlXjy7RUasCNFvSYbhZPW0p28L4fBcqxAI5eTiQ31EJ";

}  // namespace

TEST(DeviceEvent, ReactionByCodeAndDevType) {
    struct Case {
        int code, devType;
        R::Kind kind;
        // In image, loggingIn and loggedIn, -1 stands for a value the event does not set: the
        // login-error rows have it in all three and change just the login id and the log.
        int log, image, loggingIn, loggedIn;
        bool clearId, clearRestore;
    } cases[] = {
        {200, 2, R::kInfo, 351, -1, -1, -1, false, false},
        {205, 0, R::kInfo, 368, -1, -1, -1, false, false},
        {201, 0, R::kLoginOk, 352, 1, -1, 1, false, false},
        {204, 2, R::kLoginOk, 352, 1, -1, 1, false, false},
        // A failed login leaves types 1 and 3 logging in.
        {202, 0, R::kLoginFailed, 353, 2, 0, -1, false, true},
        {202, 2, R::kLoginFailed, 353, 2, 0, -1, false, true},
        {202, 1, R::kLoginFailed, 353, 2, -1, -1, false, true},
        {202, 3, R::kLoginFailed, 353, 2, -1, -1, false, true},
        {203, 1, R::kLost, 366, 3, -1, 0, false, false},
        {206, 3, R::kClosed, 250, 2, 0, 0, true, false},
        // Login errors: only the login id and a log line.
        {1, 2, R::kLoginError, 365, -1, -1, -1, true, false},
        {7, 2, R::kLoginError, 358, -1, -1, -1, true, false},
        {8, 0, R::kLoginError, 361, -1, -1, -1, true, false},
        {9, 0, R::kLoginError, 357, -1, -1, -1, true, false},
        {10, 1, R::kLoginError, 359, -1, -1, -1, true, false},
        {11, 1, R::kLoginError, 364, -1, -1, -1, true, false},
        {13, 3, R::kLoginError, 363, -1, -1, -1, true, false},
        {22, 3, R::kLoginError, 360, -1, -1, -1, true, false},
        {23, 2, R::kLoginError, 362, -1, -1, -1, true, false},
        // Everything else is ignored.
        {0, 2, R::kIgnored, 0, -1, -1, -1, false, false},
        {2, 2, R::kIgnored, 0, -1, -1, -1, false, false},
        {207, 2, R::kIgnored, 0, -1, -1, -1, false, false},
        {-1, 2, R::kIgnored, 0, -1, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " type " << c.devType);
        R r = ReactToDeviceEvent(c.code, c.devType);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.logString, c.log);
        EXPECT_EQ(r.deviceImage, c.image);
        EXPECT_EQ(r.loggingIn, c.loggingIn);
        EXPECT_EQ(r.loggedIn, c.loggedIn);
        EXPECT_EQ(r.clearLoginId, c.clearId);
        EXPECT_EQ(r.clearRestore, c.clearRestore);
    }
}

// A view that is live at the login shows as such for types 1 and 2; types 0 and 3 go back to idle,
// as does a channel without a view.
TEST(DeviceEvent, ChannelImageAfterLogin) {
    EXPECT_EQ(ChannelImageAfterLogin(2, true), kImgChnShown);
    EXPECT_EQ(ChannelImageAfterLogin(1, true), kImgChnShown);
    EXPECT_EQ(ChannelImageAfterLogin(0, true), kImgChnIdle);  // keeps its window, shows 4
    EXPECT_EQ(ChannelImageAfterLogin(3, true), kImgChnIdle);
    EXPECT_EQ(ChannelImageAfterLogin(2, false), kImgChnIdle);
}

TEST(ScrambleUid, TheStandInUnscramblesWhatTheClientSends) {
    const char* uids[] = {"", "0123456789", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                          "D7XK-9A3B.2c_\xE4\xB8\xAD"};
    for (const char* uid : uids) {
        char out[64];
        ASSERT_TRUE(ScrambleUid(uid, out, sizeof out, kAlphabet));
        EXPECT_EQ(std::strlen(out), std::strlen(uid));
        EXPECT_EQ(dremsim::UnscrambleUid(out, kAlphabet), uid);
        EXPECT_EQ(std::string(out), dremsim::ScrambleUid(uid, kAlphabet));
    }
    char out[8];
    ASSERT_TRUE(ScrambleUid("0aA-", out, sizeof out, kAlphabet));
    EXPECT_STREQ(out, "Mgh-");  // entries 0, 10 and 36; '-' stays
}

TEST(ScrambleUid, BoundsAndBadAlphabet) {
    // Four bytes leave room for three characters and the terminator, so 123456 gives the entries
    // for 1, 2 and 3.
    char out[4] = "xyz";
    ASSERT_TRUE(ScrambleUid("123456", out, sizeof out, kAlphabet));
    EXPECT_STREQ(out, "H9z");  // cut to the buffer, still terminated
    // A refused alphabet must also empty the buffer, which still holds H9z from the call above, so
    // the caller is not left with a stale uid.
    EXPECT_FALSE(ScrambleUid("1", out, sizeof out, "short"));
    EXPECT_STREQ(out, "");
}

namespace {

NewUserCfg User(const char* name) {
    NewUserCfg u{};
    // The record starts zeroed and strncpy pads with zeros, so the short names used here end in a
    // zero.
    std::strncpy(u.userName, name, sizeof u.userName);
    return u;
}

// Users 0.. of a device; a read past the list gives an empty record.
RightsCopy::Reader Device(std::vector<NewUserCfg> users, int failAt = -1, std::vector<int>* reads = nullptr) {
    // The list is captured by value, so the reader can outlive the argument it was built from;
    // reads points to the test's own vector, which must live as long as the reader is called.
    return [users, failAt, reads](int index, NewUserCfg& out) {
        // The index is logged before the failure check, so a refused read is counted too.
        if (reads) reads->push_back(index);
        if (index == failAt) return false;
        out = index < static_cast<int>(users.size()) ? users[index] : NewUserCfg{};
        return true;
    };
}

}  // namespace

TEST(UserRights, CheckReadsTheRightBytesAndChannelMaps) {
    NewUserCfg u = User("op");
    u.right0 = 1;
    u.rights2to5[3] = 1;  // right 5
    u.rights6to7[1] = 1;  // right 7
    u.right9 = 1;
    u.channelRightEnable[5] = 1;         // right 15
    // Channel c sits in byte c / 8 at bit c % 8, lowest bit first: 0x81 in byte 0 gives channels 0
    // and 7, and 0x80 in byte 15 gives 15 * 8 + 7 = 127.
    u.channelRightMap[5][0] = 0x81;      // channels 0 and 7
    u.channelRightMap[5][1] = 0x80;      // channel 15
    u.channelRightMap[5][2] = 0x01;      // channel 16
    u.channelRightMap[5][15] = 0x80;     // channel 127, the map's last
    u.channelRightMap[4][0] = 0xFF;      // right 14, not enabled
    RightsCopy rights;
    ASSERT_TRUE(rights.Load("op", Device({u})));
    struct Case {
        int right, channel, granted;
    } cases[] = {
        {0, 0, 1}, {1, 0, 0}, {5, 0, 1}, {4, 0, 0}, {7, 0, 1}, {6, 0, 0}, {8, 0, 0}, {9, 0, 1},
        {15, 0, 1}, {15, 7, 1}, {15, 15, 1}, {15, 1, 0}, {15, 8, 0},
        {15, 16, 1}, {15, 17, 0}, {15, 127, 1},
        {15, 128, 0}, {15, -1, 0},  // outside the map's 128 channels
        {14, 0, 0},                // enable byte 0 refuses any map
        {20, 0, 0}, {-1, 0, 0},    // unknown rights
    };
    for (const Case& c : cases)
        EXPECT_EQ(rights.Check(c.right, c.channel) != 0, c.granted != 0) << c.right << "/" << c.channel;
}

// A 64-channel device whose account may watch, play back and record channel 40 only:
// every channel right answers from the whole map, not from its first two bytes.
TEST(UserRights, AnAccountGrantedOneHighChannelOfSixtyFour) {
    NewUserCfg u = User("op");
    for (int k = 1; k <= 5; ++k) {  // rights 11-15
        u.channelRightEnable[k] = 1;
        // Channel 40 is byte 40 / 8 = 5, bit 40 % 8 = 0, so the map byte becomes 1.
        u.channelRightMap[k][40 / 8] = uint8_t(1u << (40 % 8));
    }
    RightsCopy rights;
    // The account is second in the list, so Load has to read past admin to find it.
    ASSERT_TRUE(rights.Load("op", Device({User("admin"), u})));
    for (int right = 11; right <= 15; ++right)
        for (int channel = 0; channel < 64; ++channel)
            EXPECT_EQ(rights.Check(right, channel) != 0, channel == 40) << right << "/" << channel;
}

TEST(UserRights, EachDeviceAnswersFromItsOwnCopy) {
    NewUserCfg a = User("op"), b = User("op");
    a.right1 = 1;
    // unread is never loaded, and a copy in that state must grant nothing.
    RightsCopy first, second, unread;
    ASSERT_TRUE(first.Load("op", Device({a})));
    ASSERT_TRUE(second.Load("op", Device({b})));
    EXPECT_NE(first.Check(1, 0), 0);
    EXPECT_EQ(second.Check(1, 0), 0);
    EXPECT_EQ(unread.Check(1, 0), 0);
    first.Clear();  // logged out
    EXPECT_EQ(first.Check(1, 0), 0);
}

TEST(UserRights, LoadMatchesTheNameExactlyAndStopsAtAnEmptyName) {
    NewUserCfg admin = User("admin"), op1 = User("op"), opLong = User("op2"), op2 = User("op"), after = User("op");
    // Rights 0, 8 and 9 each mark one of the three op records, so the right that is granted tells
    // which record was copied.
    op1.right0 = 1;
    op2.right8 = 1;
    after.right9 = 1;
    std::vector<int> reads;
    RightsCopy rights;
    // users: admin, op, op2, op, "", op
    ASSERT_TRUE(rights.Load("op", Device({admin, op1, opLong, op2, User(""), after}, -1, &reads)));
    EXPECT_TRUE(rights.Found());
    EXPECT_EQ(rights.Check(8, 0), 1);  // the later match wins
    EXPECT_EQ(rights.Check(0, 0), 0);
    EXPECT_EQ(rights.Check(9, 0), 0);  // behind the empty name
    // Index 4 holds the empty name that ends the list, so index 5 is not asked for.
    EXPECT_EQ(reads, (std::vector<int>{0, 1, 2, 3, 4}));

    RightsCopy upper;
    ASSERT_TRUE(upper.Load("OP", Device({op1})));  // names compare byte for byte
    EXPECT_FALSE(upper.Found());
}

TEST(UserRights, NonAsciiNamesMatchInUtf8) {
    NewUserCfg u = User("\xE7\x94\xA8\xE6\x88\xB7");  // two Chinese characters
    u.right1 = 1;
    RightsCopy rights;
    ASSERT_TRUE(rights.Load("\xE7\x94\xA8\xE6\x88\xB7", Device({u})));
    EXPECT_EQ(rights.Check(1, 0), 1);
}

TEST(UserRights, FailedReadKeepsTheCopyAndAMissingAccountClearsIt) {
    NewUserCfg u = User("op");
    u.right1 = 1;
    RightsCopy rights;
    ASSERT_TRUE(rights.Load("op", Device({u})));
    // The read at index 1 fails, so Load gives up before it sees op and must keep the rights of
    // the earlier load.
    EXPECT_FALSE(rights.Load("op", Device({User("x"), User("op")}, 1)));
    EXPECT_EQ(rights.Check(1, 0), 1);
    // Here each read succeeds and the account is just absent, so Load returns true, unlike after a
    // failed read, and the old right goes.
    ASSERT_TRUE(rights.Load("op", Device({User("admin")})));  // account removed on the device
    EXPECT_FALSE(rights.Found());
    EXPECT_EQ(rights.Check(1, 0), 0);

    // A full table of sixteen users is read to its end.
    std::vector<NewUserCfg> full(16, User("x"));
    full[15] = u;
    std::vector<int> reads;
    ASSERT_TRUE(rights.Load("op", Device(full, -1, &reads)));
    // The account sits in the last slot, index 15. The reader would answer a seventeenth read with
    // an empty record, and the count shows that none is requested.
    EXPECT_EQ(reads.size(), 16u);
    EXPECT_EQ(rights.Check(1, 0), 1);
}
