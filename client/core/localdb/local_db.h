// The client's local database "Vistrel.mdb": its twelve tables, their creation with the
// default rows, and the small operations every database read and write goes through.
// Portable; texts are UTF-8 (the Windows side converts from and to wide text).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db.h"

namespace vistrel::localdb {

using db::Connection;
using db::Failure;
using db::Params;
using db::Recordset;
using db::Value;

constexpr int kTableCount = 12;
// Table names in creation order (table number 0 to 11).
const char* TableName(int number);
// Creation statement of table 0..11; empty text for any other number.
std::string GetCreateTableSql(int number);

// Creates a new database file at path, keyed with password, with the twelve tables, their
// lookup indexes and the default rows (root area, two P2P servers, group "wlan"). The file is built aside
// and moved into place when complete: on failure nothing is left at path and error says
// why. Refuses to touch an existing file.
bool CreateDatabase(const std::string& path, const std::string& password, const std::string& p2pServer1,
                    const std::string& p2pServer2, std::string* error);

// The indexes of the columns whose rows are looked up by value (a device's channels, a channel's
// pins and poll entries, ...), each made unless the file has it: a compatible addition that
// older clients and the database shells read as any other. false, with the database's words,
// when the file refused one (a file that cannot be written stays readable without them).
bool CreateLookupIndexes(Connection* conn, std::string* error);

// true when every one of the twelve tables can be read; otherwise false and error names the
// first that cannot (an empty file opens as a database without tables), as table does.
bool CheckTables(Connection* conn, std::string* error, std::string* table = nullptr);

// Why the client's database was not opened for a run.
struct OpenRefusal {
    enum Kind {
        kNone,
        kEmpty,         // a file of no bytes
        kKeyRefused,    // the key does not open it, or its first page is damaged (the two look
                        // the same), or it is no database at all
        kDamaged,       // cut short, or the whole-file check failed
        kMissingTable,  // one of the twelve tables cannot be read
        kNoAccess,      // missing, or the file or the disk refuses it
        kBusy,          // another program holds it
        kOther,
    };
    Kind kind = kNone;
    std::string table;   // kMissingTable: the first table that cannot be read
    std::string detail;  // the database's own words, for a log
};
// Opens the client's database at path keyed with key for a run: the file must hold bytes, be
// whole pages long, open with the key, pass the whole-file check and hold the twelve tables.
// null with why otherwise; a refused file is left byte for byte as it was. A journal beside it
// ("-journal", left by an interrupted transaction) is rolled back by the opening before the
// file's length is judged, with any key: it puts back the pages as they were committed.
// An accepted file gets the lookup indexes it lacks (CreateLookupIndexes; one that cannot be
// written opens without them).
std::unique_ptr<Connection> OpenClientDatabase(const std::string& path, const std::string& key, OpenRefusal* why);

// A failure an operation met: its kind and the database's own words (for a log).
struct Error {
    Failure kind = Failure::kOther;
    std::string text;
};

// The database operations of the client on its one connection. Each shows its own
// database errors through the error sink and returns a neutral value.
class DbAccess {
public:
    using ErrorSink = std::function<void(const Error& error)>;
    DbAccess(Connection* conn, ErrorSink showError) : conn_(conn), show_(std::move(showError)) {}

    Connection* connection() const { return conn_; }

    // Rows of a statement, at the first row; not open (and the error shown) on failure.
    std::unique_ptr<Recordset> OpenRecordset(const std::string& sql, const Params& params = {});
    // false (error shown) when the database refused the statement.
    bool ExecuteSql(const std::string& sql, const Params& params = {});
    // Runs an insert; the new row's identity from the insert itself, or -1 (error shown).
    int64_t ExecuteInsert(const std::string& sql, const Params& params);
    int CountRows(const std::string& sql, const Params& params = {});
    int CountTableRows(const std::string& table);
    static std::string GetFieldText(const Value& v) { return v.Text(); }
    static int GetFieldInt(const Value& v) { return v.Int(); }
    // Text of column in the first row whose keyColumn equals key; empty when none.
    std::string GetFieldWhere(const std::string& table, const std::string& column, const std::string& keyColumn,
                              int key);
    // Integer of column in the table's last row; -1 for an empty table or NULL.
    int GetLastRowField(const std::string& table, const std::string& column);
    // Every row gets matchValue in target where keyColumn equals keyValue (ignoring
    // letter case), otherwise otherValue.
    void SetColumnByKey(const std::string& table, const std::string& keyColumn, const std::string& target,
                        const std::string& otherValue, const std::string& keyValue, const std::string& matchValue);

private:
    friend class Savepoint;
    bool CheckNames(std::initializer_list<const std::string*> names);
    void Show(Failure kind, const std::string& text) {
        if (show_) show_(Error{kind, text});
    }
    Connection* conn_;
    ErrorSink show_;
};

// Writes that go together: the savepoint is set when the guard is made, Commit() releases
// it, and a guard that goes uncommitted rolls back what was written since. A savepoint set
// outside any transaction is the transaction, and its release the commit: when that fails
// (another connection still reads the file after the busy wait), the transaction is rolled
// back, so that the statements after it do not run inside it and get lost with it.
class Savepoint {
public:
    // name: a plain name (letters, digits, '_'). open() is false (error shown) when refused.
    Savepoint(DbAccess db, std::string name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    bool open() const { return open_; }
    // true when the writes are kept; false (error shown, writes rolled back) otherwise.
    bool Commit();

private:
    void Rollback();
    DbAccess db_;
    std::string name_;
    bool open_ = false;
    bool outermost_ = false;
};

}  // namespace vistrel::localdb
