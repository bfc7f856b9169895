#include "local_db.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../../../platform/db/tests/sleep_hook.h"
#include "vistrel/test_folder.h"

using namespace vistrel::localdb;

namespace {

class LocalDb : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vistrel::testing::FreshTestFolder("vistrel_localdb");
        path_ = (dir_ / "Vistrel.mdb").u8string();
    }
    void TearDown() override {
        conn_.reset();
        std::filesystem::remove_all(dir_);
    }
    DbAccess& Fresh() {
        std::string err;
        EXPECT_TRUE(CreateDatabase(path_, "qorda", "192.0.2.1", "192.0.2.2", &err)) << err;
        conn_ = Connection::Open(path_, "qorda", Connection::Mode::OpenExisting, &err);
        EXPECT_TRUE(conn_) << err;
        access_ = std::make_unique<DbAccess>(conn_.get(), [this](const Error& e) { shown_.push_back(e.text); });
        return *access_;
    }
    std::vector<std::string> Columns(const std::string& table) {
        std::vector<std::string> cols;
        auto rs = conn_->Query("PRAGMA table_info([" + table + "])");
        EXPECT_TRUE(rs->IsOpen()) << rs->error();
        for (; !rs->IsEOF(); rs->MoveNext()) cols.push_back(rs->Get("name").Text());
        return cols;
    }

    std::filesystem::path dir_;
    std::string path_;
    std::unique_ptr<Connection> conn_;
    std::unique_ptr<DbAccess> access_;
    std::vector<std::string> shown_;
};

}  // namespace

TEST_F(LocalDb, NewFileHoldsTheTwelveTablesAndTheDefaultRows) {
    DbAccess& db = Fresh();
    const char* order[] = {"UserMng",         "DevAreaMng",     "DeviceInfoMng", "CarmeraInfoMng",
                           "MapPicMng",       "MapHotPointMng", "MapHotAreaMng", "GroupPollChnMng",
                           "GroupPollDirMng", "VideoInfo",      "P2PServer",     "P2PGroup"};
    auto rs = conn_->Query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' ORDER BY rowid");
    std::vector<std::string> names;
    for (; !rs->IsEOF(); rs->MoveNext()) names.push_back(rs->Get("name").Text());
    ASSERT_EQ(names.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(names[size_t(i)], order[i]);
        EXPECT_STREQ(TableName(i), order[i]);
    }
    EXPECT_EQ(GetCreateTableSql(12), "");
    EXPECT_EQ(GetCreateTableSql(-1), "");

    // Reserve columns: four in GroupPollDirMng, none in VideoInfo, five elsewhere.
    for (int i = 0; i < 12; ++i) {
        auto cols = Columns(order[i]);
        int reserves = 0;
        for (auto& c : cols) reserves += c.rfind("reserve", 0) == 0;
        EXPECT_EQ(reserves, i == 8 ? 4 : i == 9 ? 0 : 5) << order[i];
    }
    EXPECT_EQ(Columns("CarmeraInfoMng").size(), 28u);
    EXPECT_EQ(Columns("VideoInfo"), (std::vector<std::string>{"ID", "VideoChannelNum"}));

    EXPECT_EQ(db.CountTableRows("UserMng"), 0);
    EXPECT_EQ(db.CountTableRows("VideoInfo"), 0);
    EXPECT_EQ(db.GetFieldWhere("DevAreaMng", "AreaName", "AreaID", 1), "Device list");
    EXPECT_EQ(db.GetFieldWhere("DevAreaMng", "ParentAreaID", "AreaID", 1), "00000");
    EXPECT_EQ(db.GetFieldWhere("P2PServer", "ServerIP", "ID", 2), "192.0.2.2");
    EXPECT_EQ(db.GetFieldWhere("P2PServer", "ServerType", "ID", 2), "1");
    EXPECT_EQ(db.GetFieldWhere("P2PGroup", "GroupName", "ID", 1), "wlan");
    EXPECT_EQ(db.GetLastRowField("P2PGroup", "ServerID2"), 2);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(LocalDb, CreationRefusesAnExistingFileAndLeavesNothingOnFailure) {
    Fresh();
    std::string err;
    EXPECT_FALSE(CreateDatabase(path_, "qorda", "a", "b", &err));
    EXPECT_NE(err.find("exists"), std::string::npos);
    EXPECT_EQ(access_->CountTableRows("DevAreaMng"), 1);  // untouched

    std::string elsewhere = (dir_ / "missing" / "Vistrel.mdb").u8string();
    EXPECT_FALSE(CreateDatabase(elsewhere, "qorda", "a", "b", &err));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(elsewhere)));
    EXPECT_FALSE(CreateDatabase((dir_ / "other.mdb").u8string(), "", "a", "b", &err));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other.mdb"));
    for (auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "Vistrel.mdb");  // nothing built aside is left
    // Without the password the new file does not open.
    EXPECT_FALSE(Connection::Open(path_, "", Connection::Mode::OpenExisting, &err));
}

TEST_F(LocalDb, NeutralResultsForEmptyTablesAndNulls) {
    DbAccess& db = Fresh();
    EXPECT_EQ(db.CountRows("SELECT * FROM [MapPicMng]"), 0);
    EXPECT_EQ(db.GetFieldWhere("MapPicMng", "MapName", "MapID", 1), "");
    EXPECT_EQ(db.GetLastRowField("MapPicMng", "MapID"), -1);
    db.SetColumnByKey("MapPicMng", "MapID", "DefaultMap", "FALSE", "1", "TRUE");
    EXPECT_EQ(db.CountTableRows("MapPicMng"), 0);

    db.ExecuteSql("INSERT INTO [MapPicMng] ([MapName]) VALUES (NULL)");
    EXPECT_EQ(db.GetFieldWhere("MapPicMng", "MapName", "MapID", 1), "");
    EXPECT_EQ(db.GetLastRowField("MapPicMng", "MapName"), -1);
    auto rs = db.OpenRecordset("SELECT * FROM [MapPicMng]");
    EXPECT_EQ(DbAccess::GetFieldText(rs->Get("MapName")), "");
    EXPECT_EQ(DbAccess::GetFieldInt(rs->Get("MapName")), 0);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(LocalDb, FirstMatchAndLastRowAndWholeText) {
    DbAccess& db = Fresh();
    const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87 area";  // kept whole
    EXPECT_EQ(db.ExecuteInsert("INSERT INTO [DevAreaMng] ([AreaName], [ParentAreaID]) VALUES (?, ?)",
                               {Value(chinese), Value("1")}),
              2);
    EXPECT_EQ(db.ExecuteInsert("INSERT INTO [DevAreaMng] ([AreaName], [ParentAreaID]) VALUES (?, ?)",
                               {Value("second"), Value("1")}),
              3);
    EXPECT_EQ(db.GetFieldWhere("DevAreaMng", "AreaName", "AreaID", 2), chinese);
    EXPECT_EQ(db.GetLastRowField("DevAreaMng", "AreaID"), 3);
    db.ExecuteSql("INSERT INTO [GroupPollChnMng] ([ChannelName], [GroupDirID]) VALUES ('a', 7)");
    db.ExecuteSql("INSERT INTO [GroupPollChnMng] ([ChannelName], [GroupDirID]) VALUES ('b', 7)");
    EXPECT_EQ(db.GetFieldWhere("GroupPollChnMng", "ChannelName", "GroupDirID", 7), "a");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(LocalDb, SetColumnByKeyIgnoresCaseAndNullKeysMatchOnlyEmpty) {
    DbAccess& db = Fresh();
    for (const char* parent : std::initializer_list<const char*>{"AB", "ab", nullptr, "x"})
        db.ExecuteSql("INSERT INTO [MapPicMng] ([ParentMapID], [DefaultMap]) VALUES (?, 'old')",
                      {parent ? Value(parent) : Value()});
    auto marks = [&] {
        std::vector<std::string> m;
        auto rs = db.OpenRecordset("SELECT [DefaultMap] FROM [MapPicMng] ORDER BY [MapID]");
        for (; !rs->IsEOF(); rs->MoveNext()) m.push_back(rs->Get("DefaultMap").Text());
        return m;
    };
    db.SetColumnByKey("MapPicMng", "ParentMapID", "DefaultMap", "FALSE", "aB", "TRUE");
    EXPECT_EQ(marks(), (std::vector<std::string>{"TRUE", "TRUE", "FALSE", "FALSE"}));
    db.SetColumnByKey("MapPicMng", "ParentMapID", "DefaultMap", "FALSE", "", "TRUE");
    EXPECT_EQ(marks(), (std::vector<std::string>{"FALSE", "FALSE", "TRUE", "FALSE"}));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(LocalDb, ErrorsAreShownAndGiveNeutralResults) {
    DbAccess& db = Fresh();
    EXPECT_FALSE(db.ExecuteSql("INSERT INTO [Nowhere] VALUES (1)"));
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(db.ExecuteSql("DELETE FROM [MapPicMng]"));
    shown_.clear();
    EXPECT_EQ(db.CountRows("SELECT * FROM [Nowhere]"), 0);
    EXPECT_EQ(shown_.size(), 2u);  // the failed open, then the failed read
    shown_.clear();
    EXPECT_EQ(db.GetFieldWhere("DevAreaMng", "NoColumn", "AreaID", 1), "");
    EXPECT_EQ(db.GetLastRowField("Nowhere", "ID"), -1);
    EXPECT_EQ(db.CountTableRows("UserMng]; DROP TABLE [UserMng"), 0);
    EXPECT_EQ(db.ExecuteInsert("INSERT INTO [Nowhere] VALUES (1)", {}), -1);
    EXPECT_EQ(shown_.size(), 4u);
    EXPECT_EQ(db.CountTableRows("UserMng"), 0);  // still there
}

// An empty file opens as a keyed database without tables, and one table gone is as bad:
// neither passes the check of the tables, and neither file is changed by it.
TEST_F(LocalDb, MissingTablesFailTheCheck) {
    std::string err;
    Fresh();
    EXPECT_TRUE(CheckTables(conn_.get(), &err)) << err;
    ASSERT_TRUE(conn_->Execute("DROP TABLE [UserMng]"));
    EXPECT_FALSE(CheckTables(conn_.get(), &err));
    EXPECT_NE(err.find("UserMng"), std::string::npos) << err;
    conn_.reset();

    std::filesystem::remove(path_);
    { std::ofstream empty(path_, std::ios::binary); }
    conn_ = Connection::Open(path_, "qorda", Connection::Mode::OpenExisting, &err);
    if (conn_) {
        err.clear();
        EXPECT_FALSE(CheckTables(conn_.get(), &err));
        EXPECT_FALSE(err.empty());
        conn_.reset();
    }
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
}

// Writes under a savepoint go together; one left uncommitted is rolled back, also inside an
// outer one that then keeps its own.
TEST_F(LocalDb, SavepointsKeepOrDropTheirWritesTogether) {
    DbAccess& db = Fresh();
    auto areas = [&] { return db.CountTableRows("DevAreaMng"); };
    const int before = areas();
    {
        Savepoint kept(db, "kept");
        ASSERT_TRUE(kept.open());
        ASSERT_TRUE(db.ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('a')"));
        EXPECT_TRUE(kept.Commit());
    }
    EXPECT_FALSE(conn_->InTransaction());
    {
        Savepoint dropped(db, "dropped");
        ASSERT_TRUE(db.ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('b')"));
    }
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(areas(), before + 1);
    {
        Savepoint outer(db, "outer");
        ASSERT_TRUE(db.ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('c')"));
        {
            Savepoint inner(db, "inner");
            ASSERT_TRUE(db.ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('d')"));
        }
        EXPECT_TRUE(conn_->InTransaction());
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_EQ(areas(), before + 2);
    EXPECT_TRUE(shown_.empty());
    Savepoint bad(db, "x; DROP TABLE [UserMng]");
    EXPECT_FALSE(bad.open());
    EXPECT_EQ(shown_.size(), 1u);
}

// Another connection reads the file past the busy wait, so the commit (the release of the
// outermost savepoint) fails: the transaction is ended there, and the writes after it are
// stored, not run inside a transaction that the close then drops.
TEST_F(LocalDb, AFailedCommitEndsTheTransaction) {
    SleepHook hook;  // the busy wait gives up at once
    Fresh();
    std::string err;
    auto reader = Connection::Open(path_, "qorda", Connection::Mode::OpenExisting, &err);
    ASSERT_TRUE(reader) << err;
    ASSERT_TRUE(reader->Execute("BEGIN"));
    ASSERT_TRUE(reader->Query("SELECT * FROM [DevAreaMng]")->IsOpen());
    {
        Savepoint write(*access_, "device_cfg");
        ASSERT_TRUE(write.open());
        ASSERT_TRUE(access_->ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('refused')"));
        EXPECT_FALSE(write.Commit());
    }
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_.empty() ? std::string::npos : shown_[0].find("locked"), std::string::npos);
    EXPECT_FALSE(conn_->InTransaction());
    ASSERT_TRUE(reader->Execute("COMMIT"));
    EXPECT_TRUE(access_->ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES ('later')"));
    access_.reset();
    conn_.reset();

    conn_ = Connection::Open(path_, "qorda", Connection::Mode::OpenExisting, &err);
    ASSERT_TRUE(conn_) << err;
    auto rs = conn_->Query("SELECT [AreaName] FROM [DevAreaMng] WHERE [AreaName] IN ('refused', 'later')");
    ASSERT_TRUE(rs->IsOpen());
    ASSERT_EQ(rs->RowCount(), 1u);
    EXPECT_EQ(rs->Get("AreaName").Text(), "later");
}

namespace {
thread_local Failure t_kind = Failure::kNone;  // what this thread's statements meet
thread_local const char* t_words = "";
}  // namespace

// The window thread and the alarm thread share the connection: each failure shown is the one
// its own statement met, with its kind, whatever the other thread's statements met meanwhile.
TEST_F(LocalDb, EachThreadIsShownItsOwnFailure) {
    Fresh();
    ASSERT_TRUE(conn_->Query("PRAGMA journal_mode = MEMORY")->IsOpen());
    // No page more: an area with a long name fails as on a full disk.
    const int pages = conn_->Query("PRAGMA page_count")->Get("page_count").Int();
    ASSERT_TRUE(conn_->Execute("PRAGMA max_page_count = " + std::to_string(pages)));
    std::atomic<int> wrong{0}, fullShown{0};
    DbAccess db(conn_.get(), [&](const Error& e) {
        if (e.kind != t_kind || e.text.find(t_words) == std::string::npos) ++wrong;
        if (t_kind == Failure::kDiskFull) ++fullShown;
    });
    std::atomic<bool> fullDone{false};
    std::thread full([&] {
        t_kind = Failure::kDiskFull;
        t_words = "full";
        const Params longName = {Value(std::string(3000, 'a'))};
        for (int i = 0; i < 250; ++i) {
            db.ExecuteSql("INSERT INTO [DevAreaMng] ([AreaName]) VALUES (?)", longName);
            db.ExecuteInsert("INSERT INTO [DevAreaMng] ([AreaName]) VALUES (?)", longName);
        }
        fullDone = true;
    });
    t_kind = Failure::kOther;
    t_words = "no such column";
    while (!fullDone) {
        db.ExecuteSql("UPDATE [UserMng] SET [Nowhere] = 1");
        db.OpenRecordset("SELECT [Nowhere] FROM [UserMng]");
    }
    full.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fullShown.load(), 500) << "each failed write shown";
}

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

// Each way a database file can be spoiled is refused for a run with its own kind, and the file
// stays byte for byte as it was.
TEST_F(LocalDb, ASpoiledFileIsRefusedWithItsKindAndLeftAsItWas) {
    DbAccess& db = Fresh();
    ASSERT_TRUE(db.ExecuteSql("BEGIN"));
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(db.ExecuteSql("INSERT INTO [CarmeraInfoMng] ([ChName]) VALUES (?)",
                                  {Value("channel " + std::to_string(i) + std::string(150, 'c'))}));
    ASSERT_TRUE(db.ExecuteSql("COMMIT"));
    access_.reset();
    conn_.reset();
    const std::string good = Bytes(path_);
    ASSERT_EQ(good.size() % 1024, 0u);
    const size_t pages = good.size() / 1024;
    ASSERT_GT(pages, 40u);
    std::string noisyPage = good;
    for (size_t i = 0; i < 1024; ++i) noisyPage[pages / 2 * 1024 + i] = char((i * 7919 + 13) >> 3);

    struct Case {
        const char* what;
        std::string bytes;  // "" with present false: no file
        bool present;
        std::string key;
        OpenRefusal::Kind kind;
    };
    const Case cases[] = {
        {"whole", good, true, "qorda", OpenRefusal::kNone},
        {"no bytes", "", true, "qorda", OpenRefusal::kEmpty},
        {"missing", "", false, "qorda", OpenRefusal::kNoAccess},
        {"cut inside a page", good.substr(0, good.size() / 2 + 100), true, "qorda", OpenRefusal::kDamaged},
        {"cut at a page", good.substr(0, (pages / 2) * 1024), true, "qorda", OpenRefusal::kDamaged},
        {"a page of noise in the middle", noisyPage, true, "qorda", OpenRefusal::kDamaged},
        {"noise throughout", std::string(8192, '\x5A'), true, "qorda", OpenRefusal::kKeyRefused},
        {"another key", good, true, "another", OpenRefusal::kKeyRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path_);
        if (c.present) Put(path_, c.bytes);
        OpenRefusal why;
        auto conn = OpenClientDatabase(path_, c.key, &why);
        EXPECT_EQ(why.kind, c.kind) << why.detail;
        EXPECT_EQ(conn != nullptr, c.kind == OpenRefusal::kNone);
        conn.reset();
        EXPECT_EQ(std::filesystem::exists(path_), c.present);
        EXPECT_TRUE(Bytes(path_) == c.bytes) << "the file changed";
    }

    // A database of another program: its tables are not the client's.
    std::filesystem::remove(path_);
    {
        std::string err;
        auto other = Connection::Open(path_, "qorda", Connection::Mode::CreateIfMissing, &err);
        ASSERT_TRUE(other && other->Execute("CREATE TABLE kept(v TEXT)")) << err;
    }
    OpenRefusal why;
    EXPECT_FALSE(OpenClientDatabase(path_, "qorda", &why));
    EXPECT_EQ(why.kind, OpenRefusal::kMissingTable);
    EXPECT_EQ(why.table, "UserMng");
}

// A transaction interrupted: the file pair copied while a writer's transaction had grown the
// file, the last page written only in part. The journal beside the file restores it: the
// opening rolls it back before the file's size is looked at, and the rows committed before are
// there, whole. Another key is refused as a key problem and loses nothing: the rollback puts back
// the pages as they were written, key or not, and the right key then opens the file.
TEST_F(LocalDb, AFileCutShortWithItsJournalIsRolledBackAndOpened) {
    DbAccess& db = Fresh();
    auto fill = [&](DbAccess& into, const std::string& prefix) {
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(into.ExecuteSql("INSERT INTO [CarmeraInfoMng] ([ChName]) VALUES (?)",
                                        {Value(prefix + std::to_string(i) + std::string(150, 'c'))}));
    };
    ASSERT_TRUE(db.ExecuteSql("BEGIN"));
    ASSERT_NO_FATAL_FAILURE(fill(db, "kept "));
    ASSERT_TRUE(db.ExecuteSql("COMMIT"));
    const auto committed = std::filesystem::file_size(path_);

    // The writer's cache holds a few pages: the rest reach the file before the commit.
    ASSERT_TRUE(db.ExecuteSql("PRAGMA cache_size = 10"));
    ASSERT_TRUE(db.ExecuteSql("BEGIN"));
    ASSERT_NO_FATAL_FAILURE(fill(db, "interrupted "));
    const auto grown = std::filesystem::file_size(path_);
    ASSERT_GT(grown, committed + 4096) << "the transaction wrote pages to the file";
    const std::filesystem::path crash = dir_ / "crash";
    std::filesystem::create_directories(crash);
    const std::string copy = (crash / "Vistrel.mdb").u8string();
    std::filesystem::copy_file(path_, copy);
    std::filesystem::copy_file(path_ + "-journal", copy + "-journal");
    ASSERT_TRUE(db.ExecuteSql("ROLLBACK"));
    // The last page reached the disk in part.
    std::filesystem::resize_file(copy, grown - 700);

    OpenRefusal why;
    EXPECT_FALSE(OpenClientDatabase(copy, "another", &why));
    EXPECT_EQ(why.kind, OpenRefusal::kKeyRefused) << why.detail;
    auto conn = OpenClientDatabase(copy, "qorda", &why);
    ASSERT_TRUE(conn) << why.kind << ": " << why.detail;
    EXPECT_EQ(std::filesystem::file_size(copy), committed);
    auto rows = conn->Query("SELECT [ChName] FROM [CarmeraInfoMng] ORDER BY [ChannelID]");
    ASSERT_TRUE(rows->IsOpen()) << rows->error();
    ASSERT_EQ(rows->RowCount(), 300u);
    EXPECT_EQ(rows->Get("ChName").Text(), "kept 0" + std::string(150, 'c'));
    rows->MoveLast();
    EXPECT_EQ(rows->Get("ChName").Text(), "kept 299" + std::string(150, 'c'));
}

// A file of an older client, without the lookup indexes, gets them as start-up opens it, its rows
// as they were; the indexes are used by the lookups they were made for.
TEST_F(LocalDb, AnOlderFileGetsTheLookupIndexesAtStartUp) {
    DbAccess& db = Fresh();
    ASSERT_TRUE(db.ExecuteSql("INSERT INTO [CarmeraInfoMng] ([DevID], [ChName]) VALUES (7, 'kept')"));
    auto indexes = [](Connection* c) {
        std::vector<std::string> names;
        auto rs =
            c->Query("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX_%' ORDER BY name", {});
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) names.push_back(rs->Get("name").Text());
        return names;
    };
    const std::vector<std::string> made = indexes(conn_.get());
    ASSERT_EQ(made.size(), 8u);
    for (const std::string& name : made) ASSERT_TRUE(db.ExecuteSql("DROP INDEX [" + name + "]"));
    access_.reset();
    conn_.reset();

    OpenRefusal why;
    auto opened = OpenClientDatabase(path_, "qorda", &why);
    ASSERT_TRUE(opened) << why.detail;
    EXPECT_EQ(indexes(opened.get()), made);
    auto rs = opened->Query("SELECT ChName FROM [CarmeraInfoMng] WHERE DevID = 7", {});
    ASSERT_TRUE(rs->IsOpen() && !rs->IsEOF());
    EXPECT_EQ(rs->Get("ChName").Text(), "kept");
    auto plan = opened->Query("EXPLAIN QUERY PLAN SELECT ChName FROM [CarmeraInfoMng] WHERE DevID = 7", {});
    ASSERT_TRUE(plan->IsOpen() && !plan->IsEOF());
    EXPECT_NE(plan->Get("detail").Text().find("IX_CarmeraInfoMng_DevID"), std::string::npos)
        << plan->Get("detail").Text();
}
