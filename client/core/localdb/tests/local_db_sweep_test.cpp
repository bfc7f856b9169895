// Write failures of the local database: every write the engine makes to the file
// or its journal fails in turn, and the database must still open whole with every
// change that reported success.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "local_db.h"

using namespace vistrel::localdb;

namespace {

// The default file layer with a counter on writes: the k-th (1-based) fails, and
// with failAfter every later one too. Registered as the default while it lives.
class FailingFiles {
public:
    FailingFiles() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "vistrel-failing";
        vfs_.szOsFile = int(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = Open;
        sqlite3_vfs_register(&vfs_, 1);
        self_ = this;
    }
    ~FailingFiles() {
        sqlite3_vfs_unregister(&vfs_);
        self_ = nullptr;
    }
    std::atomic<uint64_t> writes{0};
    std::atomic<uint64_t> failAt{0};
    bool failAfter = false;

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* me = static_cast<FailingFiles*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        int rc = me->base_->xOpen(me->base_, name, file->real, flags, outFlags);
        file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &kMethods : nullptr;
        return rc;
    }
    static int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
    static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
        return Real(f)->pMethods->xRead(Real(f), p, n, off);
    }
    static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
        const uint64_t call = ++self_->writes;
        const uint64_t k = self_->failAt;
        if (k && (call == k || (self_->failAfter && call > k))) return SQLITE_IOERR_WRITE;
        return Real(f)->pMethods->xWrite(Real(f), p, n, off);
    }
    static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
    static int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
    static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
    static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
    static int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
    static int CheckLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
    static int Control(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
    static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
    static int Characteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

    // Version 1 methods only: no shared memory or memory mapping, so the engine
    // writes everything through Write.
    static constexpr sqlite3_io_methods kMethods = {
        1,          Close,           Read,    Write,   Truncate, Sync,    FileSize, Lock,   Unlock, CheckLock, Control,
        SectorSize, Characteristics, nullptr, nullptr, nullptr,  nullptr, nullptr,  nullptr};

    static inline FailingFiles* self_ = nullptr;
    sqlite3_vfs* base_;
    sqlite3_vfs vfs_;
};

// Key derivation for new connections of this process: a small count while the
// sweep opens its files hundreds of times (it plays no part in how writes fail).
// Returns the count it replaces.
std::string SetDefaultKdfIterations(const std::string& n) {
    std::string old;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        auto keep = [](void* out, int, char** values, char**) {
            if (values[0]) *static_cast<std::string*>(out) = values[0];
            return 0;
        };
        sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter", keep, &old, nullptr);
        sqlite3_exec(db, ("PRAGMA cipher_default_kdf_iter = " + n).c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return old;
}

// One user row per step, each its own statement (and transaction).
constexpr int kSteps = 5;
std::string Insert(int i) {
    return "INSERT INTO [UserMng] ([UserName], [UserPsw]) VALUES ('user" + std::to_string(i) + "', 'x')";
}

TEST(LocalDbWrites, EveryFailingWriteKeepsTheFileWholeAndTheStoredRows) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vistrel_localdb_sweep_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Vistrel.mdb").u8string();
    std::string err;
    const std::string kdf = SetDefaultKdfIterations("2");
    ASSERT_FALSE(kdf.empty());
    ASSERT_TRUE(CreateDatabase((dir / "fresh.mdb").u8string(), "qorda", "192.0.2.1", "192.0.2.2", &err)) << err;
    FailingFiles files;

    // A run: a fresh file, then the steps; which steps reported success.
    auto run = [&](uint64_t failAt, bool failAfter, std::vector<bool>* ok) {
        files.failAt = 0;
        std::filesystem::remove(dir / "Vistrel.mdb");
        std::filesystem::copy_file(dir / "fresh.mdb", dir / "Vistrel.mdb");
        auto conn = Connection::Open(path, "qorda", Connection::Mode::OpenExisting, &err);
        EXPECT_TRUE(conn) << err;
        if (!conn) return uint64_t(0);
        DbAccess db(conn.get(), [](const Error&) {});
        files.writes = 0;
        files.failAfter = failAfter;
        files.failAt = failAt;
        for (int i = 0; i < kSteps; ++i) ok->push_back(db.ExecuteSql(Insert(i)));
        const uint64_t writes = files.writes;
        files.failAt = 0;
        return writes;
    };
    std::vector<bool> all;
    const uint64_t writes = run(0, false, &all);
    ASSERT_GT(writes, uint64_t(kSteps));
    ASSERT_EQ(all, std::vector<bool>(kSteps, true));

    int refused = 0;  // steps the failures made report an error
    for (bool failAfter : {false, true}) {
        for (uint64_t k = 1; k <= writes; ++k) {
            const std::string what = "write " + std::to_string(k) + (failAfter ? " and after" : " once");
            std::vector<bool> ok;
            run(k, failAfter, &ok);
            for (bool stored : ok) refused += !stored;
            auto conn = Connection::Open(path, "qorda", Connection::Mode::OpenExisting, &err);
            ASSERT_TRUE(conn) << what << ": " << err;
            auto check = conn->Query("PRAGMA integrity_check");
            ASSERT_TRUE(check->IsOpen() && !check->IsEOF()) << what;
            EXPECT_EQ(check->Get("integrity_check").Text(), "ok") << what;
            DbAccess db(conn.get(), [](const Error&) {});
            for (int i = 0; i < kSteps; ++i)
                EXPECT_EQ(db.CountRows("SELECT * FROM [UserMng] WHERE [UserName] = 'user" + std::to_string(i) + "'"),
                          ok[size_t(i)] ? 1 : 0)
                    << what << ", step " << i << (ok[size_t(i)] ? " reported stored" : " reported failed");
            EXPECT_EQ(db.GetFieldWhere("DevAreaMng", "AreaName", "AreaID", 1), "Device list") << what;
        }
    }
    EXPECT_GT(refused, 0) << "the failing writes reached the statements";
    SetDefaultKdfIterations(kdf);
    std::filesystem::remove_all(dir);
}

}  // namespace
