// The database layer in place of ADO on Jet: one keyed SQLCipher connection, statements
// with bound positional parameters, result sets with at-start/at-end tests and
// first/next/last moves, column values by name (NULL, integer or text), and a change to
// the current row saved when the cursor moves. Portable; UTF-8 text.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace vistrel::db {

// What kind of failure a call met, from the database's result code.
enum class Failure {
    kNone,
    kNotADatabase,  // on opening: the key does not open the file, its first page is damaged, or it is
                    // no database (the three look the same)
    kDamaged,       // the file is damaged; once met, the connection writes nothing more
    kDiskFull,      // the disk (or the file's size limit) is full
    kNoAccess,      // the file or its folder refuses access, is read-only, or the disk failed
    kBusy,          // another connection holds the file past the busy wait
    kOther,         // the statement itself: its text, a constraint, its parameters
};

// A field value: NULL, a 64-bit integer or a text.
class Value {
public:
    enum class Kind { Null, Int, Text };
    Value() = default;
    Value(int v) : kind_(Kind::Int), int_(v) {}
    Value(int64_t v) : kind_(Kind::Int), int_(v) {}
    Value(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}
    Value(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    // Text form: empty for NULL, decimal for integers.
    std::string Text() const;
    // The signed decimal number the text begins with (leading blanks and one sign
    // allowed); 0 for NULL or no digits; clamped to the 32-bit range.
    int32_t Int() const;
    int64_t RawInt() const { return int_; }

    bool operator==(const Value& o) const { return kind_ == o.kind_ && int_ == o.int_ && text_ == o.text_; }

private:
    Kind kind_ = Kind::Null;
    int64_t int_ = 0;
    std::string text_;
};

using Params = std::vector<Value>;

// A statement's failure as its own call met it: the kind and the database's words.
struct Fault {
    Failure kind = Failure::kNone;
    std::string text;
};

class Connection;

// Rows of one statement, read when it is opened. A result set opened with
// Connection::OpenTable can also change the current row: the change is written when
// the cursor moves to another row or the set is closed.
class Recordset {
public:
    bool IsOpen() const { return open_; }
    bool IsBOF() const { return !open_ || rows_.empty() || pos_ < 0; }
    bool IsEOF() const { return !open_ || rows_.empty() || pos_ >= int(rows_.size()); }
    size_t RowCount() const { return rows_.size(); }
    bool MoveFirst();
    bool MoveNext();
    bool MoveLast();
    // Value of a column of the current row; false (and NULL) for an unknown column,
    // no current row or an unopened set. error() then says why.
    bool Get(const std::string& column, Value* out) const;
    Value Get(const std::string& column) const;
    // Sets a column of the current row (updatable sets only).
    bool Set(const std::string& column, const Value& v);
    // Writes a pending change; false when the database refused it.
    bool Close();
    const std::string& error() const { return error_; }
    // The kind of the failure error() tells.
    Failure failure() const { return failure_; }
    ~Recordset();

private:
    friend class Connection;
    bool Flush();
    int ColumnIndex(const std::string& column) const;

    Connection* conn_ = nullptr;
    bool open_ = false;
    std::string table_;  // non-empty for updatable sets
    std::vector<std::string> columns_;
    std::vector<std::vector<Value>> rows_;
    std::vector<int64_t> rowids_;
    std::vector<int> dirty_;  // columns changed in the current row
    int pos_ = 0;
    mutable std::string error_;
    mutable Failure failure_ = Failure::kOther;
};

// One connection to a database file. Calls are serialised, so it may be shared by
// threads; the new row id of an insert is taken under the same lock.
class Connection {
public:
    enum class Mode { OpenExisting, CreateIfMissing };
    // Opens path (UTF-8) keyed with key (the database password; empty = not keyed).
    // A wrong key, a damaged file or a missing one (OpenExisting) fails with the reason and,
    // when asked, its kind: kNotADatabase for a key that does not open the file (or a file
    // that is no database), kDamaged, kNoAccess (missing included), kBusy. Opening writes nothing
    // (but the rollback of a journal an interrupted write left).
    static std::unique_ptr<Connection> Open(const std::string& path, const std::string& key, Mode mode,
                                            std::string* error, Failure* failure = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a statement with positional parameters ("?"). false on failure, with its kind and
    // text in fault when given: taken with the statement, so another thread's failure cannot
    // stand in for it (error() and failure() may already tell another thread's).
    bool Execute(const std::string& sql, const Params& params = {}, Fault* fault = nullptr);
    // Runs an insert and gives the new row's id from the insert itself; fault as Execute's.
    bool Insert(const std::string& sql, const Params& params, int64_t* newId, Fault* fault = nullptr);
    // Opens the rows of a query; check IsOpen(), and the set's error() and failure(), which are
    // its own statement's.
    std::unique_ptr<Recordset> Query(const std::string& sql, const Params& params = {});
    // All rows of a table in its own order, with their changes writable.
    std::unique_ptr<Recordset> OpenTable(const std::string& table);
    // Changes the database password (refused once the file was found damaged).
    bool ChangeKey(const std::string& newKey);
    // Reads every page in use and checks the file's structure (the database's quick check;
    // time grows with the file). false when it is damaged (failure() kDamaged, after which the
    // connection writes nothing more) or cannot be read; error() says why. Writes nothing.
    bool CheckWholeFile();
    // true once a statement met a damaged file (or CheckWholeFile found one): statements that
    // would write are refused from then on, and a commit turns into a rollback.
    bool Damaged() const;
    // true while a transaction is open (a BEGIN, or a SAVEPOINT outside any transaction).
    bool InTransaction() const;
    // The last failure's text and kind, whichever thread's call met it.
    std::string error() const;
    Failure failure() const;
    // Table and column names go into statement text: only [A-Za-z0-9_] are accepted.
    static bool IsPlainName(const std::string& name);

private:
    friend class Recordset;
    explicit Connection(sqlite3* db);
    bool Fail(const std::string& what);
    bool Refuse(const std::string& what, Failure kind);
    bool Run(const std::string& sql, const Params& params, Recordset* rows, int64_t* newId);
    bool UpdateRow(const std::string& table, int64_t rowid, const std::vector<std::string>& columns,
                   const std::vector<Value>& values, std::string* error, Failure* failure);

    sqlite3* db_;
    mutable std::recursive_mutex mu_;
    std::string error_;
    Failure failure_ = Failure::kNone;
    bool damaged_ = false;
};

// The kind of a result code of the database (extended codes included).
Failure FailureOf(int resultCode);

}  // namespace vistrel::db
