#include "db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "vistrel/test_folder.h"

using vistrel::db::Connection;
using vistrel::db::Failure;
using vistrel::db::Fault;
using vistrel::db::Params;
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

// Two threads share the connection, each with statements of its own that fail: every call
// carries its own statement's failure, never the text or kind the other thread's left, whether
// the failure comes in a result set or through the call's fault.
TEST(DbThreads, EachFailureKeepsItsOwnTextAndKind) {
    auto dir = vistrel::testing::FreshTestFolder("vistrel_db_failures");
    std::string err;
    auto c = Connection::Open((dir / "t.db").u8string(), "k", Connection::Mode::CreateIfMissing, &err);
    ASSERT_TRUE(c) << err;
    ASSERT_TRUE(c->Execute("CREATE TABLE t(v TEXT)"));
    ASSERT_TRUE(c->Query("PRAGMA journal_mode = MEMORY")->IsOpen());
    // No page more: an insert of a long text fails as on a full disk.
    const int pages = c->Query("PRAGMA page_count")->Get("page_count").Int();
    ASSERT_TRUE(c->Execute("PRAGMA max_page_count = " + std::to_string(pages)));
    const Params longText = {Value(std::string(3000, 'x'))};

    using Call = std::function<Fault(Connection*, const std::string&, const Params&)>;
    struct Road {
        const char* what;
        Call call;
    };
    const Road roads[] = {
        {"a query's result set",
         [](Connection* conn, const std::string& sql, const Params& params) {
             auto rs = conn->Query(sql, params);
             return rs->IsOpen() ? Fault() : Fault{rs->failure(), rs->error()};
         }},
        {"a statement's fault",
         [](Connection* conn, const std::string& sql, const Params& params) {
             Fault fault;
             return conn->Execute(sql, params, &fault) ? Fault() : fault;
         }},
        {"an insert's fault",
         [](Connection* conn, const std::string& sql, const Params& params) {
             Fault fault;
             int64_t id = 0;
             return conn->Insert(sql, params, &id, &fault) ? Fault() : fault;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        std::atomic<int> wrong{0};
        std::atomic<bool> fullDone{false};
        auto check = [&](const std::string& sql, const Params& params, Failure kind, const std::string& words) {
            const Fault f = road.call(c.get(), sql, params);
            if (f.kind != kind || f.text.find(words) == std::string::npos) ++wrong;
        };
        std::thread full([&] {
            for (int i = 0; i < 500; ++i) check("INSERT INTO t VALUES(?)", longText, Failure::kDiskFull, "full");
            fullDone = true;
        });
        // Statements refused at once, for as long as the other thread's run.
        while (!fullDone) check("INSERT INTO t VALUES(?, ?)", {Value(1), Value(2)}, Failure::kOther, "values");
        full.join();
        EXPECT_EQ(wrong.load(), 0);
    }
    c.reset();
    std::filesystem::remove_all(dir);
}
