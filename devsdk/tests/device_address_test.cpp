// The device object's address text: the host name taken literally or looked up. Only loopback
// names reach the system's look-up; failures come from a stand-in resolver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvik/dvs.h"
#include "sorvik/trace.h"

namespace sorvik {
namespace {

// The operations the address does not use.
class BareDevice : public Dvs {
public:
    bool WaitDeviceInfo(int) override { return false; }
    bool GetDeviceInfo(uint8_t*) override { return false; }
    int PTZControl(uint32_t, uint32_t, uint32_t) override { return 0; }
    int PTZData(uint32_t, const uint8_t*) override { return 0; }
    void StartListen(AlarmSink) override {}
    void StopListen() override {}
    bool GetChannelAudioByte(int, uint8_t*) const override { return false; }
    bool GetDeviceByte(uint8_t*) const override { return false; }
    bool GetChannelName(int, std::string*) const override { return false; }
    bool GetChannelByte(int, bool, uint8_t*) const override { return false; }
    bool IsOnline() const override { return false; }
    uint32_t GetDvrVersion() const override { return 0; }
    bool ChnnlNameChanged() const override { return false; }
};

std::vector<std::string> g_traces;
void Collect(const char* text) { g_traces.push_back(text); }

std::string g_asked;
int Refuse(const char* name, uint32_t*) {
    g_asked = name;
    return 11001;
}

class DeviceAddress : public ::testing::Test {
protected:
    void SetUp() override {
        // Sockets must be up before a test resolves a name. A failed assertion here keeps the test
        // body from running.
        ASSERT_TRUE(StartSockets());
        g_traces.clear();
        SetTraceSink(Collect);
    }
    void TearDown() override { SetTraceSink(nullptr); }
};

TEST_F(DeviceAddress, LiteralOrLookedUp) {
    const std::string longName(40, 'h');
    // Byte 32 is the lead byte of a double-byte character: the name ends before it.
    const std::string pairAt32 = std::string(31, 'h') + "\xc2\xbc\xcf\xf1";
    struct Case {
        const char* why;
        std::string host;
        bool literal;
        const char* want;
    } cases[] = {
        {"literal name", "localhost", true, "localhost"},
        {"looked up", "localhost", false, "127.0.0.1"},
        {"dotted text", "127.0.0.2", false, "127.0.0.2"},
        {"literal, cut to 32 bytes", longName, true, "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
        {"literal, cut before a split character", pairAt32, true, "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
    };
    for (const Case& c : cases) {
        // A new device for each row, so that no row can pass on text left by an earlier one.
        BareDevice d;
        d.SetHostName(c.host);
        EXPECT_STREQ(d.Address(c.literal), c.want) << c.why;
    }
    // Neither literal names nor look-ups that succeed may write a trace.
    EXPECT_TRUE(g_traces.empty());
}

TEST_F(DeviceAddress, AnEmptyNameOrAFailedLookUpLeavesTheText) {
    BareDevice d;
    EXPECT_STREQ(d.Address(false), "") << "nothing yet";
    d.SetHostName("localhost");
    ASSERT_STREQ(d.Address(false), "127.0.0.1");
    // An empty name does not clear the address: both forms go on giving the last text.
    d.SetHostName("");
    EXPECT_STREQ(d.Address(false), "127.0.0.1") << "empty host name";
    EXPECT_STREQ(d.Address(true), "127.0.0.1");

    d.SetResolver(Refuse);
    d.SetHostName("camera.example");
    // A failed look-up returns the previous text, so the caller cannot tell the failure from the
    // result; the trace carries the code.
    EXPECT_STREQ(d.Address(false), "127.0.0.1");
    EXPECT_EQ(g_asked, "camera.example");
    EXPECT_EQ(g_traces, std::vector<std::string>{"Error code = 11001\n"});
    EXPECT_STREQ(d.Address(true), "camera.example") << "the literal form asks nothing";
    // Still the one trace from the failed look-up: a second would mean that the literal form had
    // called the resolver.
    EXPECT_EQ(g_traces.size(), 1u);
}

}  // namespace
}  // namespace sorvik
