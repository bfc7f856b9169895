// The run's device simulator answers programs of this build: a device made through the
// control connection takes a login on its command port and logs what it received.
#include "qdsysim_control.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// LOGIN_REQUEST for admin/1234, written out byte by byte.
const uint8_t kLogin[40] = {'Q', 'D', 'S', 'Y', 40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                            1, 0, 0, 0, 'a', 'd', 'm', 'i', 'n', 0, 0, 0, '1', '2', '3', '4',
                            0, 0, 0, 0, 'q', 'd', 's', 'y'};

TEST(QdsySimulator, AnswersALoginFromThisBuild) {
    qdsysim::Control control;
    std::string error;
    ASSERT_TRUE(control.Connect(&error)) << error;
    nlohmann::json dev = control.Request({{"op", "create_device"}, {"channels", 2}, {"idcode", 4711}});
    ASSERT_TRUE(dev.value("ok", false)) << dev.dump();

    qdsysim::Link link;
    ASSERT_TRUE(link.Connect(dev["port"].get<uint16_t>(), &error)) << error;
    ASSERT_TRUE(link.Send(kLogin, sizeof kLogin));
    std::vector<uint8_t> reply = link.Receive(32 + 440, 5000);
    ASSERT_EQ(reply.size(), 32u + 440u);
    EXPECT_EQ(0, std::memcmp(reply.data(), "QDSY", 4));
    EXPECT_EQ(Word(reply, 4), 32u);     // TotalSize
    EXPECT_EQ(Word(reply, 8), 4711u);   // IDCode
    EXPECT_EQ(Word(reply, 12), 3u);     // accepted
    EXPECT_EQ(Word(reply, 16), dev["link_word"].get<uint32_t>());
    EXPECT_EQ(Word(reply, 32 + 12), 14u);  // device information follows
    EXPECT_EQ(reply[32 + 16 + 401], 2);    // its channel count

    nlohmann::json log = control.Request({{"op", "log"}, {"id", dev["id"]}});
    ASSERT_TRUE(log.value("ok", false)) << log.dump();
    bool seen = false;
    for (const auto& e : log["entries"])
        if (e.value("event", "") == "packet" && e.value("info_type", 0) == 1)
            seen = e.value("total_size", 0) == 40 && e.value("problem", nlohmann::json()).is_null();
    EXPECT_TRUE(seen) << log.dump();
    EXPECT_TRUE(control.Request({{"op", "remove_device"}, {"id", dev["id"]}}).value("ok", false));
}

}  // namespace
