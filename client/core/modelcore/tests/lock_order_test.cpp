/*
 * Checks the lock order rules mostly by calling OnAcquire and OnRelease directly, without a real
 * mutex; only the death test locks RankedMutex objects. The fixture routes violations into seen_,
 * and the tests judge by the messages collected there. Each sequence in the fixture's tests must
 * release what it took, or the next one would start with locks still held.
 */
#include "lock_order.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_list.h"

using namespace vistrel::lockorder;

namespace {

// The handler is a plain function and cannot carry the fixture, so it reaches the running test's
// seen_ through this pointer.
std::vector<std::string>* g_seen = nullptr;
void Record(const char* message) { g_seen->push_back(message); }

class LockOrder : public ::testing::Test {
protected:
    // The pointer is set before the handler that dereferences it is installed.
    void SetUp() override {
        g_seen = &seen_;
        SetViolationHandler(Record);
        SetChecking(true);
    }
    // The handler goes first, so that Record cannot be called once g_seen is null.
    void TearDown() override {
        SetViolationHandler(nullptr);
        g_seen = nullptr;
    }
    // Takes the locks in the given order, then releases them in reverse.
    void Take(std::initializer_list<LockId> ids) {
        for (LockId id : ids) OnAcquire(id);
        for (auto it = std::rbegin(ids); it != std::rend(ids); ++it) OnRelease(*it);
    }
    std::vector<std::string> seen_;
};

}  // namespace

TEST_F(LockOrder, DeclaredOrdersPass) {
    // Each row is a nesting, outermost lock first. Rows may skip levels: GroupChn to Channel is as
    // good as going through Server.
    const std::vector<std::vector<LockId>> fine = {
        {LockId::GroupChn, LockId::Server, LockId::Channel},
        {LockId::GroupChn, LockId::Channel},
        {LockId::Alarm, LockId::Server, LockId::Channel},
        {LockId::SdkCallback, LockId::AlarmLogout, LockId::Alarm, LockId::MapPins},
        {LockId::Alarm, LockId::MapPins, LockId::Channel},
        {LockId::SdkCallback, LockId::Alarm, LockId::Server},
        {LockId::SoundThread, LockId::Exit, LockId::Sound},
        {LockId::SoundThread, LockId::Sound},
        {LockId::Layout, LockId::Exit},
        {LockId::Area},
        {LockId::Alarm, LockId::Area},
        // Re-entering a held lock is no new order.
        {LockId::Server, LockId::Channel, LockId::Server},
    };
    for (const auto& order : fine) {
        for (LockId id : order) OnAcquire(id);
        for (auto it = order.rbegin(); it != order.rend(); ++it) OnRelease(*it);
    }
    // The streamed front() is evaluated only when the expectation fails, that is, when seen_ has
    // an element.
    EXPECT_TRUE(seen_.empty()) << seen_.front();
    // Every acquire was matched, including the second one of Server in the last row, so no count
    // may stay above zero.
    for (int i = 0; i < kLockCount; ++i) EXPECT_EQ(HeldCount(LockId(i)), 0);
}

TEST_F(LockOrder, ReversedOrdersAreReported) {
    struct Case {
        std::vector<LockId> order;
        const char* message;
    };
    // Each row holds exactly one reversed pair, and the message names the lock being taken first
    // and the held one second.
    const std::vector<Case> bad = {
        {{LockId::Channel, LockId::Server}, "taking g_csServer while holding g_csChannel"},
        {{LockId::Server, LockId::GroupChn}, "taking g_csGroupChn while holding g_csServer"},
        {{LockId::Channel, LockId::GroupChn}, "taking g_csGroupChn while holding g_csChannel"},
        {{LockId::Server, LockId::Alarm}, "taking g_csAlarm while holding g_csServer"},
        {{LockId::Channel, LockId::Alarm}, "taking g_csAlarm while holding g_csChannel"},
        {{LockId::Alarm, LockId::AlarmLogout}, "taking g_csAlarmLogout while holding g_csAlarm"},
        {{LockId::MapPins, LockId::SdkCallback}, "taking g_csSdkCallback while holding g_csMapPins"},
        {{LockId::Channel, LockId::MapPins}, "taking g_csMapPins while holding g_csChannel"},
        {{LockId::Sound, LockId::SoundThread}, "taking g_csSoundThread while holding g_csSound"},
        {{LockId::Area, LockId::Server}, "taking g_csServer while holding g_csArea"},
        {{LockId::GroupChn, LockId::Area}, "taking g_csArea while holding g_csGroupChn"},
    };
    for (const Case& c : bad) {
        // Messages from the row before would break the count of one below.
        seen_.clear();
        for (LockId id : c.order) OnAcquire(id);
        for (auto it = c.order.rbegin(); it != c.order.rend(); ++it) OnRelease(*it);
        // Must stop the test on failure, because the next line reads seen_[0].
        ASSERT_EQ(seen_.size(), 1u) << c.message;
        // rfind from position 0 can match only at the start, so this is a prefix test and the
        // message may go on after the names.
        EXPECT_EQ(seen_[0].rfind(c.message, 0), 0u) << seen_[0];
    }
}

TEST_F(LockOrder, HeldLocksArePerThread) {
    // Channel stays held here while the other thread takes Server. If held locks were shared
    // between threads, this would be reported as Server inside Channel.
    OnAcquire(LockId::Channel);
    std::thread other([] {
        OnAcquire(LockId::Server);
        OnRelease(LockId::Server);
    });
    other.join();
    OnRelease(LockId::Channel);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(LockOrder, OffMeansNoReports) {
    SetChecking(false);
    // Both the acquires and the releases happen while checking is off, so nothing is left half
    // counted when it comes back on.
    Take({LockId::Channel, LockId::Server});
    SetChecking(true);
    EXPECT_TRUE(seen_.empty());
}

// Never unlocks: the second Lock reports the violation before it touches its mutex, and the
// process is expected to end there.
void TakeServerInsideChannel() {
    RankedMutex channel(LockId::Channel);
    RankedMutex server(LockId::Server);
    channel.Lock();
    server.Lock();
}

TEST(LockOrderDeath, DefaultHandlerFailsLoudly) {
    // The threadsafe style runs the statement in a freshly started process instead of a bare fork
    // of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // There is no fixture here, so the test turns checking on itself and installs no handler of
    // its own.
    SetChecking(true);
    EXPECT_DEATH(TakeServerInsideChannel(), "lock order violated: taking g_csServer while holding g_csChannel");
}
