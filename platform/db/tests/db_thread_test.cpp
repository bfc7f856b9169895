#include "db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "vistrel/test_folder.h"

using vistrel::db::Connection;
using vistrel::db::Value;

TEST(DbThreads, ConcurrentInsertsEachGetTheirOwnRowIdWhileAnotherThreadReads) {
    auto dir = vistrel::testing::FreshTestFolder("vistrel_db_threads");
    std::string err;
    auto c = Connection::Open((dir / "t.db").u8string(), "k", Connection::Mode::CreateIfMissing, &err);
    ASSERT_TRUE(c) << err;
    // Commits without a flush to the disk: 200 flushed commits took most of the watchdog's
    // time on a loaded machine, and the locking under test is the same.
    ASSERT_TRUE(c->Execute("PRAGMA synchronous = OFF"));
    ASSERT_TRUE(c->Execute("CREATE TABLE t(ID INTEGER PRIMARY KEY AUTOINCREMENT, who TEXT)"));
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::vector<std::pair<int64_t, std::string>>> got(kThreads);
    std::vector<std::thread> threads;
    // A reader alongside: the row count it sees only grows. It reads once after each insert
    // it has not seen yet, so that it cannot keep the writers from the connection's lock
    // (the lock is not fair: a reader looping on it starved them on a loaded machine).
    std::atomic<bool> done{false};
    std::atomic<int> shrank{0}, inserted{0};
    std::thread reader([&] {
        size_t last = 0;
        int seen = 0;
        while (!done) {
            if (inserted.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = inserted.load();
            size_t n = c->Query("SELECT * FROM t")->RowCount();
            if (n < last) ++shrank;
            last = n;
        }
    });
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string who = std::to_string(t) + ":" + std::to_string(i);
                int64_t id = 0;
                if (c->Insert("INSERT INTO t(who) VALUES(?)", {Value(who)}, &id)) got[size_t(t)].push_back({id, who});
                ++inserted;
            }
        });
    for (auto& th : threads) th.join();
    done = true;
    reader.join();
    EXPECT_EQ(shrank.load(), 0);
    std::set<int64_t> ids;
    for (auto& list : got) {
        ASSERT_EQ(list.size(), size_t(kEach));
        for (auto& [id, who] : list) {
            ids.insert(id);
            EXPECT_EQ(c->Query("SELECT who FROM t WHERE ID = ?", {Value(id)})->Get("who").Text(), who);
        }
    }
    EXPECT_EQ(ids.size(), size_t(kThreads * kEach));
    c.reset();
    std::filesystem::remove_all(dir);
}
