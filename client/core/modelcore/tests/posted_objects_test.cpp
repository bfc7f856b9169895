/*
 * Tests a registry that keeps objects on behalf of posted messages. File stores an object under a
 * message number and returns a ticket; Take hands the object out only when the message, the ticket
 * and the type all match, and then forgets it. Objects that are not taken are freed by Clear or by
 * the registry's destructor, each in the way it was filed. Ticket 0 stands for nothing filed.
 */
#include "posted_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using vistrel::PostedObjects;

namespace {

struct Alarm {
    int channel;
};
struct Row {
    std::string text;
};

// Counts its live copies, to see that nothing is leaked or freed twice.
struct Counted {
    // Atomic and static: all instances share the count, which must return to zero once the
    // registry is gone.
    static std::atomic<int> live;
    Counted() { ++live; }
    ~Counted() { --live; }
};
std::atomic<int> Counted::live{0};

constexpr unsigned kAlarmMessage = 0x683;
constexpr unsigned kRowMessage = 0x7F0;

TEST(PostedObjects, AFiledObjectIsTakenOnceByItsMessageTicketAndType) {
    PostedObjects posted;
    const auto ticket = posted.File(kAlarmMessage, std::make_unique<Alarm>(Alarm{7}));
    // 0 is the answer for a null object, so a real one must get something else.
    ASSERT_NE(ticket, 0u);
    EXPECT_EQ(posted.Outstanding(), 1u);

    struct Case {
        const char* name;
        unsigned message;
        PostedObjects::Ticket ticket;
    };
    // Forged messages: nothing is handed out and the object stays filed.
    const Case forged[] = {
        {"a ticket never issued", kAlarmMessage, ticket + 1},
        {"no ticket", kAlarmMessage, 0},
        {"an address-like number", kAlarmMessage, PostedObjects::Ticket(0x00401000)},
        {"another message", kRowMessage, ticket},
    };
    for (const Case& c : forged) EXPECT_EQ(posted.Take<Alarm>(c.message, c.ticket), nullptr) << c.name;
    // The message and ticket are right and only the type differs, so the type alone must be enough
    // to refuse.
    EXPECT_EQ(posted.Take<Row>(kAlarmMessage, ticket), nullptr) << "another type";
    // The five refused takes must not have used up the object, which the next step still needs.
    EXPECT_EQ(posted.Outstanding(), 1u);

    auto taken = posted.Take<Alarm>(kAlarmMessage, ticket);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->channel, 7);
    EXPECT_EQ(posted.Take<Alarm>(kAlarmMessage, ticket), nullptr) << "a repeated message";
    EXPECT_EQ(posted.Outstanding(), 0u);
}

TEST(PostedObjects, TicketsAreNotReusedAndANullObjectGetsNone) {
    PostedObjects posted;
    const auto a = posted.File(kRowMessage, std::make_unique<Row>(Row{"a"}));
    // The returned pointer is dropped at once, which frees the row and leaves its ticket spent.
    posted.Take<Row>(kRowMessage, a);
    const auto b = posted.File(kRowMessage, std::make_unique<Row>(Row{"b"}));
    EXPECT_NE(a, b);
    // The stale ticket must not reach the second row, although the message and type are the same.
    EXPECT_EQ(posted.Take<Row>(kRowMessage, a), nullptr);
    EXPECT_EQ(posted.Take<Row>(kRowMessage, b)->text, "b");
    EXPECT_EQ(posted.File(kRowMessage, std::unique_ptr<Row>()), 0u);
    EXPECT_EQ(posted.Outstanding(), 0u);
}

// A block with a Free function of its own, which counts what it frees.
struct Block {
    int id;
};
std::vector<int> g_freedBlocks;
// Records the id before the delete, so g_freedBlocks shows both which blocks were freed and in
// what order.
void FreeBlock(Block* b) {
    g_freedBlocks.push_back(b->id);
    delete b;
}

// What is never taken is freed with the registry, or when it is cleared, each as it was filed.
TEST(PostedObjects, WhatIsNeverTakenIsFreedWithTheRegistry) {
    {
        // The inner scope ends the registry's life with three objects still filed.
        PostedObjects posted;
        posted.File(kRowMessage, std::make_unique<Counted>());
        posted.File(kAlarmMessage, std::make_unique<Counted>());
        // The free function is a template argument and the pointer is passed raw; from here on the
        // registry has to free it.
        posted.File<FreeBlock>(kRowMessage, new Block{1});
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(g_freedBlocks, std::vector<int>{1});

    PostedObjects posted;
    const auto taken = posted.File<FreeBlock>(kRowMessage, new Block{2});
    posted.File<FreeBlock>(kRowMessage, new Block{3});
    // The cast gives the null a type, so that Block can be deduced; as with an empty unique_ptr,
    // no ticket is issued.
    EXPECT_EQ(posted.File<FreeBlock>(kRowMessage, static_cast<Block*>(nullptr)), 0u);
    std::unique_ptr<Block> block = posted.Take<Block>(kRowMessage, taken);
    ASSERT_NE(block, nullptr);
    // The pointer from Take has the default deleter, which would not go through FreeBlock, so the
    // block is released and freed by hand.
    FreeBlock(block.release());
    posted.Clear();
    EXPECT_EQ(posted.Outstanding(), 0u);
    // Block 1 went with the first registry, block 2 by hand and block 3 with Clear, so each id
    // appears once.
    EXPECT_EQ(g_freedBlocks, (std::vector<int>{1, 2, 3}));
}

TEST(PostedObjects, ThreadsFilingAtOnceGetTicketsOfTheirOwn) {
    PostedObjects posted;
    constexpr int kThreads = 4, kEach = 500;
    // One vector per thread, so the senders share only the registry and need no lock for their
    // results.
    std::vector<PostedObjects::Ticket> tickets[kThreads];
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&posted, &tickets, t] {
            for (int i = 0; i < kEach; ++i)
                tickets[t].push_back(posted.File(kAlarmMessage, std::make_unique<Alarm>(Alarm{t * kEach + i})));
        });
    for (auto& s : senders) s.join();
    // Each alarm's channel is t * kEach + i, unique from 0 to 3 * 500 + 499 = 1999, and so serves
    // as the index here.
    std::vector<bool> seen(kThreads * kEach, false);
    for (const auto& list : tickets)
        for (auto ticket : list) {
            auto alarm = posted.Take<Alarm>(kAlarmMessage, ticket);
            // A null would be dereferenced on the next line, so the test stops here.
            ASSERT_NE(alarm, nullptr);
            EXPECT_FALSE(seen[alarm->channel]) << "two tickets for one object";
            seen[alarm->channel] = true;
        }
    EXPECT_EQ(posted.Outstanding(), 0u);
}

}  // namespace
