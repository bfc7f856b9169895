/*
 * Runs the record session and the time write against a scripted fake device and compares the exact
 * sequence of get and set calls with an expected list. The usual path is to queue the device's
 * answers, call Read, check status and buffer, and then call Write, which has to reuse the form
 * the last successful Read settled on. FakeDevice carries the shared state: the answers still to
 * give and the log of calls. The table test empties that log between reading and writing, so that
 * the two halves are compared separately.
 */
#include "vistrel/orxcfg/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

using namespace vistrel::orxcfg;

namespace {

// One logged device call. Equality covers the four fields, so comparing two vectors checks number,
// order, direction and size of the calls at once; the bytes in the buffer are not part of it.
struct Call {
    bool write;
    uint32_t command;
    int32_t channel;
    uint32_t size;
    bool operator==(const Call& o) const {
        return write == o.write && command == o.command && channel == o.channel && size == o.size;
    }
};

// GoogleTest finds this by argument-dependent lookup and prints a readable call in a failed
// comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << (c.write ? "set " : "get ") << c.command << " ch " << c.channel << " size " << c.size;
}

// Answers reads from a queue (then success); a successful read fills the
// buffer's requested size with 0xA5.
class FakeDevice : public OrxConfigCalls {
public:
    std::deque<int32_t> readAnswers;
    // Stays in force for each SetConfig until a test changes it; unlike reads, writes have no
    // queue.
    int32_t writeAnswer = 1;
    std::vector<Call> calls;

    int32_t GetConfig(uint32_t command, int32_t channel, void* buffer, uint32_t size) override {
        calls.push_back({false, command, channel, size});
        int32_t r = 1;
        if (!readAnswers.empty()) {
            r = readAnswers.front();
            readAnswers.pop_front();
        }
        // On a failure or a refusal the buffer is left alone, so a test can see what the session
        // itself did to it.
        if (r != 0 && r != kOrxSizeRefused) std::memset(buffer, 0xA5, size);
        return r;
    }
    int32_t SetConfig(uint32_t command, int32_t channel, const void*, uint32_t size) override {
        calls.push_back({true, command, channel, size});
        return writeAnswer;
    }
};

}  // namespace

TEST(OrxProtocol, ReadsFallBackToSmallerFormsAndWritesWithTheFormThatWorked) {
    struct Case {
        const char* name;
        OrxRecord record;
        uint32_t firmware;
        std::deque<int32_t> answers;
        OrxReadStatus status;
        // Index of the form the device took, 0 for the first. It is compared only when the status
        // is Loaded; the failing rows just carry 0.
        int attempt;
        std::vector<Call> reads;
        Call write;  // the write that follows a successful read
    };
    // In the first row the device refuses command 3 with 24 bytes and takes the second form,
    // command 2001 with 20, so attempt is 1 and the writes go out as 2001 with 20. The channel of
    // a write need not be that of the read: display and network are read on 0 and written on -1,
    // while system and channel records use 0 both times.
    const Case cases[] = {
        {"display refused at 24 bytes", OrxRecord::Display, 0x20800, {101, 1}, OrxReadStatus::Loaded, 1,
         {{false, 3, 0, 24}, {false, 2001, 0, 20}}, {true, 2001, -1, 20}},
        {"display taken at once", OrxRecord::Display, 0x20800, {7}, OrxReadStatus::Loaded, 0,
         {{false, 3, 0, 24}}, {true, 3, -1, 24}},
        {"system refused at 80 and 76", OrxRecord::System, 0x20800, {101, 101}, OrxReadStatus::VersionMismatch, 0,
         {{false, 5, 0, 80}, {false, 5, 0, 76}}, {}},
        {"system taken at 76", OrxRecord::System, 0x20800, {101, 1}, OrxReadStatus::Loaded, 1,
         {{false, 5, 0, 80}, {false, 5, 0, 76}}, {true, 5, 0, 76}},
        {"channel refused at 1632", OrxRecord::Channel, 0x30000, {101, 1}, OrxReadStatus::Loaded, 1,
         {{false, 1, 0, 1632}, {false, 2000, 0, 680}}, {true, 2000, 0, 680}},
        {"channel smaller form fails", OrxRecord::Channel, 0x30000, {101, 0}, OrxReadStatus::ReadFailed, 0,
         {{false, 1, 0, 1632}, {false, 2000, 0, 680}}, {}},
        {"network 0x30020 takes 808", OrxRecord::Network, 0x30020, {101, 101, 1}, OrxReadStatus::Loaded, 2,
         {{false, 4, 0, 848}, {false, 4, 0, 840}, {false, 4, 0, 808}}, {true, 4, -1, 808}},
        {"network 0x30020 takes 840", OrxRecord::Network, 0x30020, {101, 1}, OrxReadStatus::Loaded, 1,
         {{false, 4, 0, 848}, {false, 4, 0, 840}}, {true, 4, -1, 840}},
        {"network 0x20800 refused three times", OrxRecord::Network, 0x20800, {101, 101, 101},
         OrxReadStatus::VersionMismatch, 0, {{false, 4, 0, 564}, {false, 4, 0, 564}, {false, 4, 0, 564}}, {}},
        {"network 0x3001F after one refusal", OrxRecord::Network, 0x3001F, {101, 1}, OrxReadStatus::Loaded, 1,
         {{false, 4, 0, 844}, {false, 4, 0, 844}}, {true, 4, -1, 844}},
        {"a failed read is not retried", OrxRecord::Event, 0x20800, {0}, OrxReadStatus::ReadFailed, 0,
         {{false, 2, -1, 2292}}, {}},
        {"recording has no smaller form", OrxRecord::Recording, 0x20800, {101}, OrxReadStatus::VersionMismatch, 0,
         {{false, 0, -1, 3132}}, {}},
        {"users", OrxRecord::User, 0x20800, {}, OrxReadStatus::Loaded, 0, {{false, 6, -1, 720}},
         {true, 6, -1, 720}},
    };
    for (const Case& c : cases) {
        FakeDevice device;
        device.readAnswers = c.answers;
        OrxRecordSession session(device, c.record, c.firmware);
        // The fill 0x11 is neither the 0 of a cleared buffer nor the 0xA5 of an answer, so stale
        // bytes show in the checks below.
        std::vector<uint8_t> buffer(session.MaxSize(), 0x11);
        EXPECT_EQ(session.Read(buffer.data(), buffer.size()), c.status) << c.name;
        EXPECT_EQ(session.status(), c.status) << c.name;
        EXPECT_EQ(device.calls, c.reads) << c.name;
        device.calls.clear();
        if (c.status == OrxReadStatus::Loaded) {
            EXPECT_EQ(session.attempt(), c.attempt) << c.name;
            EXPECT_EQ(session.form().size, c.write.size) << c.name;
            // Bytes past the answer stay zero: the buffer was cleared before the read.
            for (size_t i = c.write.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << c.name << " " << i;
            // Two writes have to give two identical calls: a write must neither change the chosen
            // form nor start the fallback again.
            for (int i = 0; i < 2; ++i) EXPECT_EQ(session.Write(buffer.data(), buffer.size()), OrxWriteStatus::Written);
            EXPECT_EQ(device.calls, (std::vector<Call>{c.write, c.write})) << c.name;
        } else {
            for (uint8_t b : buffer) ASSERT_EQ(b, 0) << c.name;
            EXPECT_EQ(session.Write(buffer.data(), buffer.size()), OrxWriteStatus::NotLoaded) << c.name;
            // Without a form the device has accepted there is nothing to send, so NotLoaded has to
            // be decided before any call goes out.
            EXPECT_TRUE(device.calls.empty()) << c.name;
        }
    }
}

TEST(OrxProtocol, AWriteTheDeviceDidNotTakeIsAFailure) {
    struct Case { int32_t answer; OrxWriteStatus status; };
    // An answer of -1 counts as taken, so success cannot be tested as greater than 0 or equal to
    // 1.
    const Case cases[] = {{1, OrxWriteStatus::Written}, {-1, OrxWriteStatus::Written},
                          {0, OrxWriteStatus::WriteFailed}, {101, OrxWriteStatus::WriteFailed}};
    for (const Case& c : cases) {
        FakeDevice device;
        OrxRecordSession session(device, OrxRecord::Display, 0x20800);
        uint8_t buffer[24];
        // The answer queue is empty, so this read succeeds with the first form. Without it the
        // writes below would end in NotLoaded and writeAnswer would play no part.
        ASSERT_EQ(session.Read(buffer, sizeof buffer), OrxReadStatus::Loaded);
        device.writeAnswer = c.answer;
        EXPECT_EQ(session.Write(buffer, sizeof buffer), c.status) << c.answer;
        // A failed write keeps the form: the next press retries it.
        device.writeAnswer = 1;
        EXPECT_EQ(session.Write(buffer, sizeof buffer), OrxWriteStatus::Written) << c.answer;
    }
}

TEST(OrxProtocol, ABufferTooSmallForTheFormsIsRefusedBeforeAnyCall) {
    FakeDevice device;
    OrxRecordSession session(device, OrxRecord::Network, 0x30020);
    EXPECT_EQ(session.MaxSize(), 848u);
    // Four bytes short of the largest form. The 840 and 808 byte forms would fit, yet the read is
    // refused: the buffer has to hold the largest form, whichever one the device would end up
    // taking.
    uint8_t buffer[844] = {};
    EXPECT_EQ(session.Read(buffer, sizeof buffer), OrxReadStatus::ReadFailed);
    EXPECT_EQ(session.Read(nullptr, 848), OrxReadStatus::ReadFailed);
    EXPECT_TRUE(device.calls.empty());

    // The 844 bytes are far more than the four a time write carries, so this refusal comes from
    // the kind of record and not from the buffer.
    OrxRecordSession time(device, OrxRecord::Time, 0x20800);
    EXPECT_EQ(time.Read(buffer, sizeof buffer), OrxReadStatus::ReadFailed);  // write-only record
    EXPECT_TRUE(device.calls.empty());
}

TEST(OrxProtocol, ARereadStartsFromTheFirstForm) {
    FakeDevice device;
    // The first read uses up 101 and 1, the second the last 1. A session that stayed with the
    // smaller form would still report {2001, 20} at the end.
    device.readAnswers = {101, 1, 1};
    OrxRecordSession session(device, OrxRecord::Display, 0x20800);
    uint8_t buffer[24];
    ASSERT_EQ(session.Read(buffer, sizeof buffer), OrxReadStatus::Loaded);
    EXPECT_EQ(session.form(), (OrxForm{2001, 20}));
    ASSERT_EQ(session.Read(buffer, sizeof buffer), OrxReadStatus::Loaded);
    EXPECT_EQ(session.form(), (OrxForm{3, 24}));
}

TEST(OrxProtocol, TimeGoesOutWithTheCommandOfTheFirmware) {
    struct Case { uint32_t firmware; uint32_t command; int32_t answer; bool ok; };
    // The command changes at 0x20800: one below it gives 9, the value itself gives 8. The last two
    // rows add the answers 0 and 101, which make the result false although the call is still
    // logged once.
    const Case cases[] = {{0x207FF, 9, 1, true}, {0x20800, 8, 1, true}, {0, 9, 0, false}, {0x30020, 8, 101, false}};
    for (const Case& c : cases) {
        // Keeps the bytes before passing the call to the base, which logs it and answers but
        // ignores the pointer. The copy takes 4 bytes whatever size says; the logged size is
        // compared with 4 separately.
        struct TimeDevice : FakeDevice {
            uint8_t sent[4] = {};
            int32_t SetConfig(uint32_t command, int32_t channel, const void* p, uint32_t size) override {
                std::memcpy(sent, p, 4);
                return FakeDevice::SetConfig(command, channel, p, size);
            }
        } device;
        device.writeAnswer = c.answer;
        EXPECT_EQ(OrxWriteTime(device, c.firmware, 0x6789ABCD), c.ok) << std::hex << c.firmware;
        EXPECT_EQ(device.calls, (std::vector<Call>{{true, c.command, -1, 4}})) << std::hex << c.firmware;
        // Lowest byte first. Comparing bytes instead of an integer pins the order on the wire,
        // whatever the host uses.
        const uint8_t expected[4] = {0xCD, 0xAB, 0x89, 0x67};
        EXPECT_EQ(std::memcmp(device.sent, expected, 4), 0);
    }
}
