/*
 * Tests the database layer on real files: values, keyed opening, statements, cursors, row changes,
 * damaged files and the mapping of result codes. Most tests use a fixture that gives each one an
 * empty folder and opens connections on one path in it. Where the stored file matters, a test
 * closes its connection, then reopens the file or compares its raw bytes, so that it judges what
 * reached the disk. The damage tests share a helper that fills a table and overwrites one page,
 * and they expect those bytes to stay exactly as the helper left them.
 */
#include "db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "sleep_hook.h"
#include "vistrel/test_folder.h"

using vistrel::db::Connection;
using vistrel::db::Params;
using vistrel::db::Value;

namespace {

// SetUp only builds the path; the file appears with the first Open. Tests keep their connections
// as locals, so these are closed before TearDown removes the folder.
class DbFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vistrel::testing::FreshTestFolder("vistrel_db");
        path_ = (dir_ / "Vistrel.mdb").u8string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Gives null on failure and leaves the reason in last_error_, which each call overwrites; read
    // it before the next Open.
    std::unique_ptr<Connection> Open(const std::string& key, Connection::Mode mode = Connection::Mode::CreateIfMissing) {
        std::string err;
        auto c = Connection::Open(path_, key, mode, &err);
        last_error_ = err;
        return c;
    }

    std::filesystem::path dir_;
    std::string path_;
    std::string last_error_;
};

}  // namespace

TEST(DbValue, TextAndIntegerForms) {
    // Text() must return the whole value, while Int() reads only the leading number: "12abc" gives
    // 12, a lone sign gives 0, and 5000000000 stops at INT32_MAX though its text stays complete.
    struct Case { Value v; std::string text; int32_t i; };
    const Case cases[] = {
        {Value(), "", 0},
        {Value("42"), "42", 42},
        {Value("12abc"), "12abc", 12},
        {Value("abc"), "abc", 0},
        {Value(" -5"), " -5", -5},
        {Value("+7"), "+7", 7},
        {Value(""), "", 0},
        {Value("-"), "-", 0},
        {Value("99999999999"), "99999999999", INT32_MAX},
        {Value("-99999999999"), "-99999999999", INT32_MIN},
        {Value(int64_t(5000000000)), "5000000000", INT32_MAX},
        {Value(-3), "-3", -3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.Text(), c.text);
        EXPECT_EQ(c.v.Int(), c.i) << c.text;
    }
}

TEST_F(DbFile, KeyedFileRefusesAWrongKeyAndAMissingFile) {
    {
        // The inner block closes the connection, so the openings below have to read the file from
        // disk with their own key.
        auto c = Open("qorda");
        ASSERT_TRUE(c) << last_error_;
        ASSERT_TRUE(c->Execute("CREATE TABLE t(v TEXT)"));
        ASSERT_TRUE(c->Execute("INSERT INTO t VALUES(?)", {Value("kept")}));
    }
    // This uses CreateIfMissing, so it also shows that a wrong key does not replace an existing
    // file with a new one.
    EXPECT_FALSE(Open("wrong"));
    EXPECT_NE(last_error_.find("not a database"), std::string::npos) << last_error_;
    // An empty key opens the file as not keyed, which must fail on a keyed one.
    EXPECT_FALSE(Open(""));

    auto c = Open("qorda", Connection::Mode::OpenExisting);
    ASSERT_TRUE(c) << last_error_;
    auto rs = c->Query("SELECT v FROM t");
    ASSERT_TRUE(rs->IsOpen());
    EXPECT_EQ(rs->Get("v").Text(), "kept");

    // Clears the path first, so that the last check can only fail if OpenExisting created the
    // file.
    std::filesystem::remove(path_ + ".missing");
    std::string err;
    EXPECT_FALSE(Connection::Open(path_ + ".missing", "qorda", Connection::Mode::OpenExisting, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(std::filesystem::exists(path_ + ".missing"));
}

// Another connection's write of the moment holds the file: the opening waits for it instead
// of failing at its first read.
TEST_F(DbFile, OpenWaitsForAnotherConnectionsWrite) {
    auto writer = Open("k");
    ASSERT_TRUE(writer) << last_error_;
    ASSERT_TRUE(writer->Execute("CREATE TABLE t(v TEXT)"));
    // Holds the file until the COMMIT, which runs only in the hook's action below; the reader can
    // open only if it waits.
    ASSERT_TRUE(writer->Execute("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(writer->Execute("INSERT INTO t VALUES('written')"));
    // Set up after the writer was opened and before the reader is, so that the reader's connection
    // is the one to use the hook's file layer.
    SleepHook hook;
    bool waited = false;
    SleepHook::Action() = [&] {
        waited = true;
        writer->Execute("COMMIT");
    };
    auto reader = Open("k", Connection::Mode::OpenExisting);
    ASSERT_TRUE(reader) << last_error_;
    // Without this check the test would also pass if the writer had never held the file.
    EXPECT_TRUE(waited);
    auto rs = reader->Query("SELECT v FROM t");
    ASSERT_TRUE(rs->IsOpen());
    EXPECT_EQ(rs->Get("v").Text(), "written");
}

// A connection opened while the hook lived keeps using its file layer after the hook has gone
// (a fixture closes its connection after the test body): that layer must still be there.
TEST_F(DbFile, TheSleepHooksFileLayerOutlivesTheHook) {
    sqlite3* db = nullptr;
    {
        SleepHook hook;
        // No file layer is named, so SQLite takes the default one, which is the hook's while the
        // hook lives. The handle is kept beyond the block on purpose.
        ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    }
    sqlite3_vfs* vfs = nullptr;
    // Asks the open connection which file layer it really uses, since the default may have changed
    // again when the hook ended.
    ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs), SQLITE_OK);
    ASSERT_TRUE(vfs);
    EXPECT_STREQ(vfs->zName, "vistrel_sleep_hook");
    EXPECT_EQ(vfs->xSleep(vfs, 7), 7);  // still gives up at once
    // Creating a table and a row sends real reads and writes through the layer after the hook is
    // gone.
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('x')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

TEST_F(DbFile, ChangedKeyOpensAndTheOldOneNoLonger) {
    {
        auto c = Open("first");
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->Execute("CREATE TABLE t(v TEXT)"));
        ASSERT_TRUE(c->ChangeKey("second"));
    }
    // The old key is tried first; the opening after it shows that the refused attempt left the
    // file usable.
    EXPECT_FALSE(Open("first"));
    EXPECT_TRUE(Open("second"));
}

TEST_F(DbFile, ParametersAreDataAndStatementsAreChecked) {
    auto c = Open("k");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->Execute("CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, n TEXT)"));
    // Put into the statement text, this would end the string and drop the table; bound as a
    // parameter it has to come back unchanged as a name.
    const std::string hostile = "O'Brien'); DROP TABLE users; --";
    // The integer 7 goes into a TEXT column, so SQLite stores it as text, and Int() below reads
    // the number back from it.
    ASSERT_TRUE(c->Execute("INSERT INTO users(name, n) VALUES(?, ?)", {Value(hostile), Value(7)}));
    auto rs = c->Query("SELECT name, n FROM users WHERE name = ?", {Value(hostile)});
    ASSERT_EQ(rs->RowCount(), 1u);
    EXPECT_EQ(rs->Get("name").Text(), hostile);
    EXPECT_EQ(rs->Get("n").Int(), 7);

    // Exact comparison: another case is another name.
    EXPECT_EQ(c->Query("SELECT * FROM users WHERE name = ?", {Value("o'brien'); drop table users; --")})->RowCount(), 0u);

    struct Bad { const char* sql; Params params; };
    // Too few parameters, too many, an unknown table, two statements in one text and an empty
    // text: each must fail as a whole.
    const Bad bad[] = {
        {"INSERT INTO users(name) VALUES(?)", {}},
        {"INSERT INTO users(name) VALUES(?)", {Value("a"), Value("b")}},
        {"SELECT * FROM nowhere", {}},
        {"DELETE FROM users; DROP TABLE users", {}},
        {"", {}},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(c->Execute(b.sql, b.params)) << b.sql;
        EXPECT_FALSE(c->error().empty());
    }
    // Still the one row from above: no bad insert added one, and neither half of the DELETE and
    // DROP text ran.
    EXPECT_EQ(c->Query("SELECT * FROM users")->RowCount(), 1u);
    // A failed query still gives a set, not null. It is at both ends at once, so a loop on IsEOF()
    // stops before its first row.
    auto failed = c->Query("SELECT * FROM nowhere");
    EXPECT_FALSE(failed->IsOpen());
    EXPECT_TRUE(failed->IsBOF());
    EXPECT_TRUE(failed->IsEOF());
    EXPECT_FALSE(failed->error().empty());
}

TEST_F(DbFile, InsertGivesItsOwnRowIdAndIdsOnlyGrow) {
    auto c = Open("k");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->Execute("CREATE TABLE g(ID INTEGER NOT NULL CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT, n TEXT)"));
    int64_t a = 0, b = 0, d = 0;
    ASSERT_TRUE(c->Insert("INSERT INTO g(n) VALUES(?)", {Value("a")}, &a));
    ASSERT_TRUE(c->Insert("INSERT INTO g(n) VALUES(?)", {Value("b")}, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Removes the highest id. Without AUTOINCREMENT SQLite would hand out the largest remaining id
    // plus one, so 2 again; the next insert must get 3.
    ASSERT_TRUE(c->Execute("DELETE FROM g WHERE ID = ?", {Value(2)}));
    ASSERT_TRUE(c->Insert("INSERT INTO g(n) VALUES(?)", {Value("d")}, &d));
    EXPECT_EQ(d, 3);
    int64_t none = -1;
    // The SELECT yields no row, so nothing is inserted: Insert reports failure and leaves the
    // caller's id at -1.
    EXPECT_FALSE(c->Insert("INSERT INTO g(n) SELECT n FROM g WHERE 0", {}, &none));
    EXPECT_EQ(none, -1);
}

TEST_F(DbFile, CursorMovesAndEmptyResults) {
    auto c = Open("k");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->Execute("CREATE TABLE t(ID INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)"));
    auto empty = c->OpenTable("t");
    ASSERT_TRUE(empty->IsOpen());
    EXPECT_TRUE(empty->IsBOF());
    EXPECT_TRUE(empty->IsEOF());
    // On an empty set MoveLast succeeds and stays at the end, while MoveNext fails.
    EXPECT_TRUE(empty->MoveLast());
    EXPECT_TRUE(empty->IsEOF());
    EXPECT_FALSE(empty->MoveNext());
    Value v;
    EXPECT_FALSE(empty->Get("v", &v));

    for (const char* s : {"x", "y", "z"}) ASSERT_TRUE(c->Execute("INSERT INTO t(v) VALUES(?)", {Value(s)}));
    // The NULL row reads as an empty text in the loop below; only IsNull() tells it from a stored
    // empty text.
    ASSERT_TRUE(c->Execute("INSERT INTO t(v) VALUES(NULL)"));
    auto rs = c->Query("SELECT * FROM t ORDER BY ID");
    std::vector<std::string> seen;
    for (; !rs->IsEOF(); rs->MoveNext()) seen.push_back(rs->Get("v").Text());
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "z", ""}));
    // The loop left the cursor past the last row; MoveLast brings it back to row 4.
    rs->MoveLast();
    EXPECT_TRUE(rs->Get("v").IsNull());
    EXPECT_EQ(rs->Get("ID").Int(), 4);
    EXPECT_EQ(rs->Get("id").Int(), 4);  // column names in any case
    EXPECT_FALSE(rs->Get("nope", &v));
    EXPECT_NE(rs->error().find("nope"), std::string::npos);
    // A set from Query belongs to no table, so it refuses changes; only OpenTable gives an
    // updatable one.
    EXPECT_FALSE(rs->Set("v", Value("read-only")));
}

TEST_F(DbFile, ChangesToARowAreSavedWhenTheCursorMoves) {
    auto c = Open("k");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->Execute("CREATE TABLE m(MapID INTEGER PRIMARY KEY AUTOINCREMENT, DefaultMap TEXT, n TEXT)"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(c->Execute("INSERT INTO m(DefaultMap, n) VALUES('TRUE', ?)", {Value(i)}));
    {
        auto rs = c->OpenTable("m");
        ASSERT_TRUE(rs->IsOpen());
        EXPECT_EQ(rs->Get("MapID").Int(), 1);
        while (!rs->IsEOF()) {
            rs->Set("DefaultMap", Value(rs->Get("MapID").Int() == 2 ? "TRUE" : "FALSE"));
            // Each move writes the row just changed. The move past the last row must succeed as
            // well, since it saves that row; false here would mean a refused write.
            ASSERT_TRUE(rs->MoveNext()) << rs->error();
        }
    }
    auto check = c->Query("SELECT DefaultMap FROM m ORDER BY MapID");
    std::vector<std::string> marks;
    for (; !check->IsEOF(); check->MoveNext()) marks.push_back(check->Get("DefaultMap").Text());
    EXPECT_EQ(marks, (std::vector<std::string>{"FALSE", "TRUE", "FALSE"}));

    // A change still pending is written by Close (or the end of the set).
    {
        auto rs = c->OpenTable("m");
        // Neither moved nor closed: the change reaches the table when rs is destroyed at the end
        // of the block.
        rs->Set("n", Value("changed"));
    }
    EXPECT_EQ(c->Query("SELECT n FROM m WHERE MapID = 1")->Get("n").Text(), "changed");

    // A table name becomes part of the statement text and cannot be bound, so anything but a plain
    // name gives an unopened set.
    EXPECT_FALSE(c->OpenTable("m] ; DROP TABLE m; --")->IsOpen());
    EXPECT_FALSE(c->OpenTable("")->IsOpen());
    EXPECT_EQ(c->Query("SELECT * FROM m")->RowCount(), 3u);
}

// Where stored data could be lost: a pending row change the database refuses, and a
// damaged file. Each is refused with its reason, and what was stored stays as it was.
TEST_F(DbFile, RefusedChangesAndDamagedFilesSayWhyAndKeepWhatWasStored) {
    auto c = Open("k");
    ASSERT_TRUE(c);
    ASSERT_TRUE(
        c->Execute("CREATE TABLE u(ID INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, n INTEGER CHECK(n >= 0))"));
    ASSERT_TRUE(c->Execute("INSERT INTO u(name, n) VALUES('a', 1), ('b', 2)"));
    // Takes the whole table as texts such as "a=1" for comparing before and after. It uses c by
    // reference, so it must not be called once c is reset.
    auto names = [&] {
        std::vector<std::string> v;
        for (auto rs = c->Query("SELECT name, n FROM u ORDER BY ID"); !rs->IsEOF(); rs->MoveNext())
            v.push_back(rs->Get("name").Text() + "=" + rs->Get("n").Text());
        return v;
    };
    const std::vector<std::string> stored = names();

    struct Change {
        const char* what;
        const char* column;
        Value value;
        const char* reason;
    };
    const Change changes[] = {
        {"missing value", "name", Value(), "NOT NULL constraint failed"},
        {"taken name", "name", Value("b"), "UNIQUE constraint failed"},
        {"out of range", "n", Value(-1), "CHECK constraint failed"},
    };
    for (const Change& ch : changes) {
        // Each change is tried both ways a pending change gets written, by moving on and by
        // closing.
        for (bool byMove : {true, false}) {
            auto rs = c->OpenTable("u");
            // Set only notes the change and succeeds; the constraint is met when the row is
            // written, so the reason has to come from the move or the close.
            ASSERT_TRUE(rs->Set(ch.column, ch.value)) << ch.what;
            EXPECT_FALSE(byMove ? rs->MoveNext() : rs->Close()) << ch.what << (byMove ? " (move)" : " (close)");
            EXPECT_NE(rs->error().find(ch.reason), std::string::npos) << ch.what << ": " << rs->error();
            // Destroys the set before comparing, so that a write made by its destructor would show
            // up too.
            rs.reset();
            EXPECT_EQ(names(), stored) << ch.what;
        }
    }

    // Damaged files: opening fails with the reason and leaves the bytes alone.
    ASSERT_TRUE(c->Execute("BEGIN"));
    // Two hundred rows of over 200 bytes each come to more than 40,000 bytes, so cutting the file
    // in half takes away stored rows.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(c->Execute("INSERT INTO u(name, n) VALUES(?, ?)",
                               {Value("row" + std::to_string(i) + std::string(200, 'x')), Value(i)}));
    ASSERT_TRUE(c->Execute("COMMIT"));
    // Closes the connection before the bytes are copied, so that none holds the file while it is
    // overwritten below.
    c.reset();
    std::string whole;
    {
        std::ifstream f(path_, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_GT(whole.size(), 8192u);
    struct Damage {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Damage damages[] = {
        {"truncated", whole.substr(0, whole.size() / 2), "malformed"},
        {"garbage", std::string(4096, '\x5A'), "not a database"},
    };
    for (const Damage& d : damages) {
        {
            std::ofstream f(path_, std::ios::binary | std::ios::trunc);
            f.write(d.bytes.data(), std::streamsize(d.bytes.size()));
        }
        std::string why;
        auto opened = Open("k", Connection::Mode::OpenExisting);
        // Damage may show at the opening or only at the first query, and either is accepted. A
        // file that reads without trouble yields "opened and read", which matches neither reason.
        if (opened) {
            auto rs = opened->Query("SELECT count(*) AS n FROM u");
            why = rs->IsOpen() ? "opened and read" : opened->error();
        } else {
            why = last_error_;
        }
        // Closed before the comparison, so that anything written on closing would count as a
        // change.
        opened.reset();
        EXPECT_NE(why.find(d.reason), std::string::npos) << d.what << ": " << why;
        std::ifstream f(path_, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), d.bytes) << d.what << ": bytes changed";
    }
}

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A keyed file of many pages with one page in the middle overwritten by noise, as a failing
// disk or a stray write leaves it; its bytes after the damage.
std::string DamageAMiddlePage(const std::string& path, Connection* c) {
    // These are EXPECT checks because the ASSERT forms return without a value, which a function
    // returning a string cannot do.
    EXPECT_TRUE(c->Execute("CREATE TABLE t(ID INTEGER PRIMARY KEY, v TEXT)"));
    EXPECT_TRUE(c->Execute("BEGIN"));
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(c->Execute("INSERT INTO t(v) VALUES(?)", {Value(std::to_string(i) + std::string(200, 'x'))}));
    EXPECT_TRUE(c->Execute("COMMIT"));
    const int pageSize = c->Query("PRAGMA page_size")->Get("page_size").Int();
    std::string bytes = FileBytes(path);
    const size_t pages = bytes.size() / size_t(pageSize);
    // With more than 40 pages the middle one lies far from the first, so the file can still be
    // opened.
    EXPECT_GT(pages, 40u);
    // A fixed start value gives the same noise in every run, so a failure can be repeated.
    uint32_t noise = 12345;
    for (size_t i = 0; i < size_t(pageSize); ++i) {
        noise = noise * 1103515245u + 12345u;
        // With 80 pages the noise would start at 40 * pageSize and cover exactly one page.
        bytes[pages / 2 * size_t(pageSize) + i] = char(noise >> 24);
    }
    // The stream is a temporary, so the bytes are flushed and the file closed by the end of this
    // statement. The caller's connection is still open but has nothing left to write.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

}  // namespace

TEST_F(DbFile, TheWholeFileCheckFindsADamagedPageAndNothingMoreIsWritten) {
    std::string damaged;
    {
        auto c = Open("k");
        ASSERT_TRUE(c);
        damaged = DamageAMiddlePage(path_, c.get());
    }
    // The first read only reaches the first page: the file opens.
    auto c = Open("k", Connection::Mode::OpenExisting);
    ASSERT_TRUE(c) << last_error_;
    // Opening did not come across the damage, so the flag is still clear; it is the check below
    // that sets it.
    EXPECT_FALSE(c->Damaged());
    EXPECT_FALSE(c->CheckWholeFile());
    EXPECT_EQ(c->failure(), vistrel::db::Failure::kDamaged) << c->error();
    EXPECT_TRUE(c->Damaged());
    // Refused because of the flag the check has set; so is the key change, which would rewrite the
    // file.
    EXPECT_FALSE(c->Execute("INSERT INTO t(v) VALUES('after')"));
    EXPECT_EQ(c->failure(), vistrel::db::Failure::kDamaged) << c->error();
    EXPECT_FALSE(c->ChangeKey("other"));
    c.reset();
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not two whole binary
    // files.
    EXPECT_TRUE(FileBytes(path_) == damaged) << "the damaged file was written";
}

TEST_F(DbFile, AStatementThatMeetsDamageStopsEveryWriteAfterIt) {
    std::string damaged;
    {
        auto c = Open("k");
        ASSERT_TRUE(c);
        damaged = DamageAMiddlePage(path_, c.get());
    }
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "a transaction open before the damage was met" : "no transaction");
        {
            // Puts the damaged bytes back for each round, so that the second does not depend on
            // what the first left.
            std::ofstream(path_, std::ios::binary | std::ios::trunc).write(damaged.data(), std::streamsize(damaged.size()));
        }
        auto c = Open("k", Connection::Mode::OpenExisting);
        ASSERT_TRUE(c) << last_error_;
        if (inTransaction) {
            ASSERT_TRUE(c->Execute("BEGIN"));
            // A new row goes to the end of the table, away from the damaged middle page, so this
            // insert still succeeds.
            ASSERT_TRUE(c->Execute("INSERT INTO t(v) VALUES('before')")) << c->error();
        }
        // Summing length(v) makes the query go through every row, so it is bound to reach the
        // damaged page.
        auto rs = c->Query("SELECT count(*) AS n, sum(length(v)) AS s FROM t");
        EXPECT_FALSE(rs->IsOpen());
        EXPECT_EQ(rs->failure(), vistrel::db::Failure::kDamaged) << rs->error();
        EXPECT_TRUE(c->Damaged());
        EXPECT_FALSE(c->Execute("INSERT INTO t(v) VALUES('after')"));
        EXPECT_EQ(c->failure(), vistrel::db::Failure::kDamaged) << c->error();
        if (inTransaction) {
            EXPECT_FALSE(c->Execute("COMMIT")) << "the commit turns into a rollback";
            EXPECT_FALSE(c->InTransaction());
        }
        c.reset();
        // In the transaction round this also shows that the row inserted before the damage was met
        // never stayed in the file.
        EXPECT_TRUE(FileBytes(path_) == damaged) << "the damaged file was written";
    }
}

TEST(DbFailure, ResultCodesByKind) {
    using vistrel::db::Failure;
    // Some are extended codes, which carry their primary code in the low byte:
    // SQLITE_BUSY_SNAPSHOT is 517, or 2 * 256 + 5, and 5 is SQLITE_BUSY.
    const std::pair<int, Failure> cases[] = {
        {SQLITE_OK, Failure::kNone},           {SQLITE_NOTADB, Failure::kNotADatabase},
        {SQLITE_CORRUPT, Failure::kDamaged},   {SQLITE_FULL, Failure::kDiskFull},
        {SQLITE_IOERR_WRITE, Failure::kNoAccess}, {SQLITE_READONLY, Failure::kNoAccess},
        {SQLITE_CANTOPEN, Failure::kNoAccess}, {SQLITE_BUSY_SNAPSHOT, Failure::kBusy},
        {SQLITE_LOCKED, Failure::kBusy},       {SQLITE_CONSTRAINT_UNIQUE, Failure::kOther},
    };
    for (const auto& c : cases) EXPECT_EQ(vistrel::db::FailureOf(c.first), c.second) << c.first;
}
