#include "login_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace vistrel::session;

TEST(LoginRules, PlanOfEachDeviceType) {
    struct Case {
        int devType;
        LoginPlan plan;
    } cases[] = {
        {0, {true, 351, 0, 0, LoginInfo::kLoginInfo}},
        {1, {true, 0, 2, 1, LoginInfo::kNone}},
        {2, {true, 351, 0, 1, LoginInfo::kNewInfo}},
        {3, {true, 351, 0, 0, LoginInfo::kRemoteInfo}},
        {4, {}},
        {-1, {}},
        {255, {}},
    };
    for (const Case& c : cases) {
        const LoginPlan p = vistrel::model::KindOf(c.devType).login.plan;
        EXPECT_EQ(p.known, c.plan.known) << c.devType;
        EXPECT_EQ(p.startLog, c.plan.startLog) << c.devType;
        EXPECT_EQ(p.portOffset, c.plan.portOffset) << c.devType;
        EXPECT_EQ(p.flag, c.plan.flag) << c.devType;
        EXPECT_EQ(p.info, c.plan.info) << c.devType;
    }
}

// Each info byte holds its own offset (mod 256), each count starts at 0xEE:
// a count shows the byte it came from, or that it was kept.
TEST(LoginRules, CountsComeFromTheBytesOfTheTypesDeviceInformation) {
    constexpr uint8_t K = 0xEE;  // kept
    struct Case {
        int devType;
        size_t size;
        uint8_t counts[kDeviceCounts];
    } cases[] = {
        {0, 80, {K, K, K, K, K, K, K, K}},
        // OrxDeviceInfo: alarms in and out, 405, board type, channels, -, audio in, channels.
        {1, 420, {403 % 256, 404 % 256, 405 % 256, 407 % 256, 401 % 256, K, 402 % 256, 401 % 256}},
        // NewDeviceInfo: alarms in and out, channels and the count beside them.
        {2, 300, {2, 3, K, K, 0, K, 1, K}},
        // A second LoginDeviceInfo: its counts, but the start channel.
        {3, 80, {48, 49, 50, 51, 52, K, 54, 55}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> info(c.size);
        for (size_t i = 0; i < info.size(); ++i) info[i] = uint8_t(i);
        uint8_t counts[kDeviceCounts];
        std::fill(std::begin(counts), std::end(counts), K);
        ASSERT_TRUE(TakeLoginCounts(c.devType, info.data(), info.size(), counts)) << c.devType;
        EXPECT_EQ(std::vector<uint8_t>(counts, counts + kDeviceCounts),
                  std::vector<uint8_t>(c.counts, c.counts + kDeviceCounts))
            << c.devType;
    }
}

TEST(LoginRules, ShortInfoOrUnknownTypeLeavesTheCounts) {
    struct Case {
        const char* name;
        int devType;
        size_t size;
        bool nullInfo;
    } cases[] = {
        {"type 1 one byte short of the board type", 1, 407, false},
        {"type 2 without its alarm-out byte", 2, 3, false},
        {"type 3 one byte short", 3, 55, false},
        {"type 3 without info", 3, 80, true},
        {"type 4", 4, 420, false},
        {"negative type", -1, 420, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> info(420, 7);
        uint8_t counts[kDeviceCounts] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_FALSE(TakeLoginCounts(c.devType, c.nullInfo ? nullptr : info.data(), c.size, counts)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(counts, counts + kDeviceCounts), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}))
            << c.name;
    }
    // Type 0 reads nothing: no info at all is fine.
    uint8_t counts[kDeviceCounts] = {};
    EXPECT_TRUE(TakeLoginCounts(0, nullptr, 0, counts));
}
