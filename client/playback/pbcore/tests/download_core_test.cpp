#include "download_core.h"
#include "local_play_core.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel::pbcore {
namespace {

TEST(DownloadCore, AnEntryIsListedWhenItOverlapsTheRange) {
    const int64_t begin = 1000, end = 2000;
    struct Case {
        const char* name;
        int64_t start, stop;
        bool listed;
    } cases[] = {
        {"starts before, ends inside", 900, 1500, true},  {"ends exactly at the begin", 900, 1000, true},
        {"ends just before the begin", 900, 999, false},  {"starts exactly at the end", 2000, 2500, false},
        {"starts just before the end", 1999, 2500, true}, {"covers the range", 0, 3000, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ListedInRange(c.start, c.stop, begin, end), c.listed) << c.name;
}

// A library answering a script of positions (its last answer for ever) on a fake clock.
struct FakeLibrary {
    explicit FakeLibrary(std::vector<long> s) : script(std::move(s)) {}
    std::vector<long> script;
    size_t next = 0;
    int64_t now = 0;
    int stops = 0;
    bool stopFlag = false;
    size_t stopAfterCalls = 0;  // the operator stops during this call (0: never)
    bool listed = true;
    std::vector<int> posted;
    bool listedAtEnd = true;  // the list when 100 or -1 was posted
    int discards = 0;
    int stopsAtDiscard = -1;    // stopTransfer calls made when the file was discarded
    bool stopTakesEnd = false;  // the operator's stop takes the transfer off the list first

    DownloadPollIo Io() {
        DownloadPollIo io;
        io.position = [this] {
            const long p = script[next < script.size() ? next : script.size() - 1];
            ++next;
            if (stopAfterCalls && next == stopAfterCalls) stopFlag = true;
            return p;
        };
        io.stopTransfer = [this] { ++stops; };
        io.post = [this](int v) {
            posted.push_back(v);
            if (v == 100 || v == -1) listedAtEnd = listed;
        };
        io.sleep = [this](int ms) { now += ms; };
        io.nowMs = [this] { return now; };
        io.stopped = [this] { return stopFlag; };
        io.present = [this] { return listed; };
        io.remove = [this] {
            listed = false;
            if (stopTakesEnd) stopFlag = true;
        };
        io.discard = [this] {
            ++discards;
            stopsAtDiscard = stops;
        };
        return io;
    }
};

TEST(DownloadCore, TypeOnePostsChangesOnlyAndTypesTwoAndThreeEverySecond) {
    FakeLibrary one({0, 37, 37, 60, 100});
    EXPECT_EQ(RunDownloadPoller(1, one.Io()), PollEnd::Finished);
    EXPECT_EQ(one.posted, (std::vector<int>{0, 37, 60, 100}));
    EXPECT_EQ(one.stops, 1);
    for (int type : {2, 3}) {
        FakeLibrary f({0, 0, 37, 37, 60, 100});
        EXPECT_EQ(RunDownloadPoller(type, f.Io()), PollEnd::Finished) << type;
        EXPECT_EQ(f.posted, (std::vector<int>{37, 37, 60, 100})) << type;
        EXPECT_EQ(f.now, 5000) << "one poll a second";
        EXPECT_FALSE(f.listed) << "the finished transfer leaves the list";
    }
}

TEST(DownloadCore, FailuresDeadlineAndStops) {
    for (long bad : {-1L, 101L, -1000L}) {
        FakeLibrary f({0, 20, bad});
        EXPECT_EQ(RunDownloadPoller(2, f.Io()), PollEnd::Failed) << bad;
        EXPECT_EQ(f.posted, (std::vector<int>{20, -1})) << bad;
        EXPECT_EQ(f.stops, 1);
    }
    FakeLibrary zero({0});
    EXPECT_EQ(RunDownloadPoller(3, zero.Io()), PollEnd::Failed);
    EXPECT_EQ(zero.posted, std::vector<int>{-1});
    EXPECT_EQ(zero.now, kDownloadStartDeadlineMs) << "0 for ever fails at the deadline";
    FakeLibrary zeroOne({0});
    EXPECT_EQ(RunDownloadPoller(1, zeroOne.Io()), PollEnd::Failed);
    EXPECT_EQ(zeroOne.posted, (std::vector<int>{0, -1}));
    FakeLibrary late({0, 0, 5, 5});
    late.stopAfterCalls = 200;
    EXPECT_EQ(RunDownloadPoller(2, late.Io(), 1500), PollEnd::Stopped) << "a transfer that moved has no deadline";

    // A stop during the position call: nothing posted, nothing stopped by the poller.
    for (int type : {1, 2}) {
        FakeLibrary f({30, 40});
        f.stopAfterCalls = 2;
        EXPECT_EQ(RunDownloadPoller(type, f.Io()), PollEnd::Stopped) << type;
        EXPECT_EQ(f.posted, std::vector<int>{30}) << type;
        EXPECT_EQ(f.stops, 0) << type;
    }
    FakeLibrary gone({30});
    gone.listed = false;
    EXPECT_EQ(RunDownloadPoller(2, gone.Io()), PollEnd::Gone);
    EXPECT_TRUE(gone.posted.empty());
}

// The window takes the end as the moment to read the list again (busy, the
// devices' Downloading): a transfer still listed then would hold it busy.
TEST(DownloadCore, EveryTypeTakesItsTransferOffTheListBeforePostingTheEnd) {
    for (int type : {1, 2, 3})
        for (long last : {100L, -1L}) {
            FakeLibrary f({10, last});
            RunDownloadPoller(type, f.Io());
            ASSERT_FALSE(f.posted.empty());
            EXPECT_EQ(f.posted.back(), int(last)) << type;
            EXPECT_FALSE(f.listedAtEnd) << "type " << type << " ending at " << last;
        }
}

// A transfer that failed leaves no file once the library let go of it; an end
// the operator's stop took off the list first belongs to the stop (its caller
// discards), so the poller neither posts nor discards.
TEST(DownloadCore, AFailedTransfersFileIsDiscardedUnlessTheStopTookTheEnd) {
    struct Case {
        const char* name;
        std::vector<long> script;
        bool stopTakesEnd;
        PollEnd end;
        std::vector<int> posted;
        int discards;
    } cases[] = {
        {"finished", {10, 100}, false, PollEnd::Finished, {10, 100}, 0},
        {"failed", {10, -1}, false, PollEnd::Failed, {10, -1}, 1},
        {"never started", {0}, false, PollEnd::Failed, {-1}, 1},
        {"finished, taken by a stop", {10, 100}, true, PollEnd::Stopped, {10}, 0},
        {"failed, taken by a stop", {10, -1}, true, PollEnd::Stopped, {10}, 0},
    };
    for (const Case& c : cases)
        for (int type : {1, 2}) {
            FakeLibrary f(c.script);
            f.stopTakesEnd = c.stopTakesEnd;
            EXPECT_EQ(RunDownloadPoller(type, f.Io(), 1500), c.end) << c.name << ", type " << type;
            if (type == 1 && c.script[0] == 0) f.posted.erase(f.posted.begin());  // type 1 posts its first 0
            EXPECT_EQ(f.posted, c.posted) << c.name << ", type " << type;
            EXPECT_EQ(f.discards, c.discards) << c.name << ", type " << type;
            if (c.discards) EXPECT_EQ(f.stopsAtDiscard, 1) << c.name << ": discarded before the library let go";
        }
}

TEST(DownloadCore, TargetNamesForTypesOneAndTwoInBothCalendars) {
    const FileTime start{2014, 3, 1, 10, 15, 0}, end{2014, 3, 1, 10, 45, 30};
    const FileTime gregorianDay{2014, 3, 1, 0, 0, 0}, persianDay{1392, 12, 10, 0, 0, 0};
    EXPECT_EQ(DownloadTargetName(2, 3, start, end, gregorianDay), L"CH03_20140301_101500-104530.avi");
    EXPECT_EQ(DownloadTargetName(1, 3, start, end, gregorianDay), L"CH03_20140301_101500-104530.h264");
    EXPECT_EQ(DownloadTargetName(2, 3, start, end, persianDay), L"CH03_13921210_101500-104530.avi");
    EXPECT_EQ(DownloadTargetName(1, 3, start, end, persianDay), L"CH03_20140301_101500-104530.h264")
        << "type 1 keeps the device's Gregorian date";
    EXPECT_EQ(DownloadTargetName(0, 3, start, end, gregorianDay), L"");
}

// A download whose name is taken gets a numbered copy that the local list
// reads as it reads the first one.
TEST(DownloadCore, NumberedTargetNamesListLikeTheFirst) {
    struct Case {
        const wchar_t* name;
        int copy;
        const wchar_t* want;
    } cases[] = {
        {L"CH01_20261217_090000-090003.avi", 0, L"CH01_20261217_090000-090003.avi"},
        {L"CH01_20261217_090000-090003.avi", 1, L"CH01_20261217_090000-090003_1.avi"},
        {L"CH01_20261217_090000-090003.h264", 12, L"CH01_20261217_090000-090003_12.h264"},
    };
    for (const Case& c : cases) {
        const std::wstring got = NumberedTargetName(c.name, c.copy);
        EXPECT_EQ(got, c.want) << c.copy;
        const LocalEntry first = ReadLocalEntry(L"D\\", c.name, 1 << 20, {2026, 12, 17});
        const LocalEntry copy = ReadLocalEntry(L"D\\", got, 1 << 20, {2026, 12, 17});
        ASSERT_TRUE(copy.row) << c.copy;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(copy.columns[i], first.columns[i]) << c.copy << " column " << i;
    }
}

}  // namespace
}  // namespace vistrel::pbcore
