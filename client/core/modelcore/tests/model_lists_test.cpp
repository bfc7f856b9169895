/*
 * Exercises the list helpers that append, find and remove records under a lock, first on one
 * thread and then on many. The caller passes the list, its lock, a predicate and, for removals, a
 * function that frees the record. The lists hold bare pointers, so a record lives until a removal
 * frees it, and a found pointer may be used only while the list's lock is held. Where locks nest,
 * GroupChn is the outer one, with Server and Channel taken inside it.
 */
#include "model_list_ops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_list.h"

using namespace vistrel::model;
using vistrel::lockorder::LockId;

namespace {

struct Channel {
    int channelId;
    int devId;
    int chNo;
};

std::atomic<int> g_freed{0};
// Counts each record it frees, so the test can tell a removal that frees from one that only
// unlinks.
void FreeChannel(Channel* c) {
    ++g_freed;
    delete c;
}

// Walks without taking a lock, so it is for use only while no other thread touches the list.
std::vector<int> Ids(TestPtrList<Channel*>& list) {
    std::vector<int> ids;
    // GetNext moves pos on before the id is read, so the loop ends after the tail's record.
    for (auto pos = list.GetHeadPosition(); pos;) ids.push_back(list.GetNext(pos)->channelId);
    return ids;
}

}  // namespace

TEST(ModelLists, RemovalsKeepTheOrderOfTheOthers) {
    TestPtrList<Channel*> list;
    RankedMutex lock(LockId::Channel);
    // Device 7's channels sit at the head, in the middle and at the tail.
    const int devs[] = {7, 1, 1, 7, 2, 1, 7};
    // Ids run from 100 in list order, so the ids left over show both what was removed and whether
    // the order held.
    for (int i = 0; i < 7; ++i) AppendRecord(list, lock, new Channel{100 + i, devs[i], i});
    g_freed = 0;
    // Without a match the result is 0 and the list is unchanged.
    EXPECT_EQ(RemoveMatchingRecords(list, lock, [](Channel* c) { return c->devId == 9; }, FreeChannel), 0);
    EXPECT_EQ(Ids(list), (std::vector<int>{100, 101, 102, 103, 104, 105, 106}));
    EXPECT_EQ(RemoveMatchingRecords(list, lock, [](Channel* c) { return c->devId == 7; }, FreeChannel), 3);
    EXPECT_EQ(Ids(list), (std::vector<int>{101, 102, 104, 105}));
    EXPECT_EQ(g_freed.load(), 3);
    // The first match only.
    EXPECT_TRUE(RemoveFirstRecord(list, lock, [](Channel* c) { return c->devId == 1; }, FreeChannel));
    EXPECT_EQ(Ids(list), (std::vector<int>{102, 104, 105}));
    EXPECT_FALSE(RemoveFirstRecord(list, lock, [](Channel* c) { return c->devId == 9; }, FreeChannel));
    // 101 went with the removal above, so the first channel of device 1 is now 102.
    Channel* found = FindFirstRecord(list, lock, [](Channel* c) { return c->devId == 1; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->channelId, 102);
    EXPECT_EQ(FindFirstRecord(list, lock, [](Channel* c) { return c->channelId == 40000; }), nullptr);
    RemoveMatchingRecords(list, lock, [](Channel*) { return true; }, FreeChannel);
    EXPECT_EQ(list.GetCount(), 0);
    // Three for device 7, one from the single removal and the last three make all seven records,
    // each freed once.
    EXPECT_EQ(g_freed.load(), 7);
}

// Finds, adds and removes from several threads, with the group walk's nesting
// (poll entries, then devices, then channels) on other threads.
TEST(ModelLists, ConcurrentFindsAddsAndRemoves) {
    struct Device {
        int devId;
        int loggedIn;
        int reported;
    };
    struct Entry {
        int channelId;
        int devId;
    };
    TestPtrList<Device*> devices;
    TestPtrList<Channel*> channels;
    TestPtrList<Entry*> entries;
    // The ids given here let the order checker watch the nesting below as well as the mutexes
    // guarding the lists.
    RankedMutex csServer(LockId::Server), csChannel(LockId::Channel), csGroupChn(LockId::GroupChn);

    constexpr int kDevices = 8, kChannelsPerDevice = 4, kRounds = 300;
    for (int d = 0; d < kDevices; ++d) {
        // Odd devices are logged in and even ones are not; each reports four channels.
        AppendRecord(devices, csServer, new Device{d, d % 2, kChannelsPerDevice});
        for (int c = 0; c < kChannelsPerDevice; ++c)
            AppendRecord(entries, csGroupChn, new Entry{d * 1000 + c, d});
    }
    std::atomic<int> added{0}, removed{0}, online{0};
    std::atomic<bool> done{false};

    // One thread per device rebuilds its channels over and over: remove all, add again.
    std::vector<std::thread> writers;
    for (int d = 0; d < kDevices; ++d)
        writers.emplace_back([&, d] {
            // Each writer touches only its own device, so its first round removes nothing and each
            // later one removes four. Over 8 devices that is 9600 added and 9568 removed, which
            // leaves 32.
            for (int r = 0; r < kRounds; ++r) {
                removed += RemoveMatchingRecords(channels, csChannel, [d](Channel* c) { return c->devId == d; },
                                                 [](Channel* c) { delete c; });
                for (int c = 0; c < kChannelsPerDevice; ++c) {
                    AppendRecord(channels, csChannel, new Channel{d * 1000 + c, d, c});
                    ++added;
                }
            }
        });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            while (!done.load()) {
                for (int d = 0; d < kDevices; ++d) {
                    // A find that reads the record's fields while the lock is held.
                    ScopedLock<RankedMutex> hold(csChannel);
                    // The lock already held is passed in again, which works because RankedMutex is
                    // recursive. Holding it outside the call keeps a writer from freeing the
                    // record before its fields are read.
                    Channel* c = FindFirstRecord(channels, csChannel,
                                                 [&](Channel* ch) { return ch->channelId == d * 1000 + t; });
                    // Null is normal here: the writer may be between removing its channels and
                    // adding them again.
                    if (c) {
                        EXPECT_EQ(c->devId, d);
                    }
                }
            }
        });
    readers.emplace_back([&] {
        while (!done.load()) {
            // Held for the whole walk over the entries, while the two inner locks are taken one
            // after the other for each entry.
            ScopedLock<RankedMutex> group(csGroupChn);
            for (auto pos = entries.GetHeadPosition(); pos;) {
                Entry* e = entries.GetNext(pos);
                // The values are copied out under the inner locks, so no record pointer is used
                // after its lock is released.
                int loggedIn = 0, reported = 0, chNo = -1;
                {
                    ScopedLock<RankedMutex> s(csServer);
                    if (Device* dev = FindFirstRecord(devices, csServer, [&](Device* x) { return x->devId == e->devId; })) {
                        loggedIn = dev->loggedIn;
                        reported = dev->reported;
                    }
                }
                {
                    ScopedLock<RankedMutex> c(csChannel);
                    if (Channel* ch = FindFirstRecord(channels, csChannel,
                                                      [&](Channel* x) { return x->channelId == e->channelId; }))
                        chNo = ch->chNo;
                }
                // Counts an entry when its device is logged in and its channel was found with a
                // number below the reported count.
                if (loggedIn && chNo >= 0 && chNo < reported) ++online;
            }
        }
    });
    // The writers must finish before done is set, so the readers overlap all of their work. The
    // readers leave their loops only on done, so they are joined last.
    for (auto& w : writers) w.join();
    done = true;
    for (auto& r : readers) r.join();

    EXPECT_EQ(added.load() - removed.load(), channels.GetCount());
    EXPECT_EQ(channels.GetCount(), kDevices * kChannelsPerDevice);
    // Each device's channels are in the order they were added.
    std::vector<int> last(kDevices, -1);
    for (auto pos = channels.GetHeadPosition(); pos;) {
        Channel* c = channels.GetNext(pos);
        // Channels of different devices may interleave, so the order is checked per device;
        // starting from -1 lets channel 0 pass.
        EXPECT_GT(c->chNo, last[c->devId]);
        last[c->devId] = c->chNo;
    }
    // The list's destructor frees only its nodes, so the records have to be removed here.
    RemoveMatchingRecords(channels, csChannel, [](Channel*) { return true; }, [](Channel* c) { delete c; });
    RemoveMatchingRecords(devices, csServer, [](Device*) { return true; }, [](Device* d) { delete d; });
    RemoveMatchingRecords(entries, csGroupChn, [](Entry*) { return true; }, [](Entry* e) { delete e; });
}
