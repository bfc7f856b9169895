#include <gtest/gtest.h>

#include <vector>

#include "start_queue.h"

using vistrel::model::PendingStart;
using vistrel::model::StartQueue;

namespace {
PendingStart Start(int32_t channel, int32_t dev = 1, bool holds = false) {
    PendingStart p;
    p.channelId = channel;
    p.devId = dev;
    p.instance = 3;
    p.loginId = 100;
    p.holdsEvent = holds;
    return p;
}
}  // namespace

TEST(StartQueue, ANewStartCancelsTheEarlierOnesAndAnswersMatchInOrder) {
    StartQueue q;
    EXPECT_FALSE(q.Opening());
    q.Push(Start(11));
    q.Push(Start(12));
    EXPECT_TRUE(q.Opening());
    PendingStart p;
    ASSERT_TRUE(q.Pop(&p));
    EXPECT_EQ(p.channelId, 11);
    EXPECT_TRUE(p.cancelled);
    EXPECT_TRUE(q.Opening());
    ASSERT_TRUE(q.Pop(&p));
    EXPECT_EQ(p.channelId, 12);
    EXPECT_FALSE(p.cancelled);
    EXPECT_FALSE(q.Pop(&p));
    q.Push(Start(13));
    q.CancelAll();  // the window forgot its channel
    EXPECT_FALSE(q.Opening());
    EXPECT_EQ(q.Size(), 1u);
    // A start refused at once is taken back; the cancelled one before it still waits for its answer.
    q.Push(Start(14));
    q.DropLast();
    EXPECT_FALSE(q.Opening());
    ASSERT_TRUE(q.Pop(&p));
    EXPECT_EQ(p.channelId, 13);
    EXPECT_FALSE(q.Pop(&p));
}

// The open events the starts held are handed back once, by the cancel or by the end of
// their connection; a start of another device keeps its own. An ended start still
// wanted stays wanted: its answer is a failure, not a cancel.
TEST(StartQueue, HeldEventsAreHandedBackOnceAndAnEndedConnectionMarksItsStarts) {
    StartQueue q;
    q.Push(Start(21, 1, true));
    q.Push(Start(22, 2, true));
    q.Push(Start(23, 1, true));
    EXPECT_EQ(q.EndDevice(1), (std::vector<int32_t>{21, 23}));
    EXPECT_TRUE(q.EndDevice(1).empty()) << "handed back already";
    EXPECT_TRUE(q.Opening()) << "the last start, ended, is still wanted";
    EXPECT_EQ(q.CancelAll(), (std::vector<int32_t>{22}));
    EXPECT_TRUE(q.CancelAll().empty());
    EXPECT_FALSE(q.Opening());
    PendingStart p;
    std::vector<bool> ended;
    while (q.Pop(&p)) {
        EXPECT_TRUE(p.cancelled);
        EXPECT_FALSE(p.holdsEvent);
        ended.push_back(p.ended);
    }
    EXPECT_EQ(ended, (std::vector<bool>{true, false, true}));
}
