/*
 * Runs SQL on one SQLite connection and keeps results in memory as editable row sets. Execute,
 * Insert, Query and UpdateRow go through Run, which prepares, binds and steps a single statement
 * under the connection's recursive lock. OpenTable adds row ids to a result, so that Set can
 * change a row in memory and Flush can write it back when the cursor moves or the set closes. Once
 * damage to the file is noticed, the connection refuses further writes. A Recordset points to its
 * Connection without owning it, so edited sets must be closed first.
 */
#include "db.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vistrel::db {

std::string Value::Text() const {
    switch (kind_) {
    case Kind::Null: return {};
    case Kind::Int: return std::to_string(int_);
    case Kind::Text: return text_;
    }
    return {};
}

// Reads text as a leading number and clamps to 32 bits: " -12abc" gives -12, "abc" gives 0. Null
// gives 0 too.
int32_t Value::Int() const {
    if (kind_ == Kind::Int) {
        if (int_ > INT32_MAX) return INT32_MAX;
        if (int_ < INT32_MIN) return INT32_MIN;
        return int32_t(int_);
    }
    if (kind_ == Kind::Null) return 0;
    const char* p = text_.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    int64_t v = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        any = true;
        // Digits stop counting once v passes 2147483648, so v cannot overflow 64 bits however long
        // the text is: 99999999999 stops at 9999999999 and is clamped below.
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*p - '0');
    }
    if (!any) return 0;
    if (neg) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// --- Recordset ---

Recordset::~Recordset() { Close(); }

// An exact match wins over one that differs in case; among equal names the first column is taken.
// Returns -1 when there is none.
int Recordset::ColumnIndex(const std::string& column) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == column) return int(i);
    // Column names are matched without regard to ASCII case, as the database does.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sqlite3_stricmp(columns_[i].c_str(), column.c_str()) == 0) return int(i);
    return -1;
}

// Writes the changed columns of the current row in one UPDATE, found by its row id. It must run
// before pos_ changes, or the values would go to another row.
bool Recordset::Flush() {
    if (dirty_.empty() || !open_ || IsBOF() || IsEOF()) {
        dirty_.clear();
        return true;
    }
    std::vector<std::string> cols;
    std::vector<Value> vals;
    for (int c : dirty_) {
        cols.push_back(columns_[size_t(c)]);
        vals.push_back(rows_[size_t(pos_)][size_t(c)]);
    }
    // Emptied before the write, so a failed update is not tried again by a later move or Close.
    dirty_.clear();
    return conn_->UpdateRow(table_, rowids_[size_t(pos_)], cols, vals, &error_, &failure_);
}

bool Recordset::MoveFirst() {
    if (!open_) return false;
    bool ok = Flush();
    pos_ = 0;
    return ok;
}

// Unlike MoveFirst and MoveLast, this stays on the current row when its changes cannot be written.
bool Recordset::MoveNext() {
    if (!open_ || IsEOF()) {
        error_ = "no current row";
        failure_ = Failure::kOther;
        return false;
    }
    bool ok = Flush();
    if (!ok) return false;
    ++pos_;
    return true;
}

bool Recordset::MoveLast() {
    if (!open_) return false;
    bool ok = Flush();
    // With no rows this gives -1.
    pos_ = int(rows_.size()) - 1;
    return ok;
}

bool Recordset::Get(const std::string& column, Value* out) const {
    *out = Value();
    failure_ = Failure::kOther;
    if (!open_) return error_ = "the result set is not open", false;
    if (IsBOF() || IsEOF()) return error_ = "no current row", false;
    int c = ColumnIndex(column);
    if (c < 0) return error_ = "no column " + column, false;
    *out = rows_[size_t(pos_)][size_t(c)];
    return true;
}

// A failure gives a Null value, the same as a stored NULL; the other overload tells them apart.
Value Recordset::Get(const std::string& column) const {
    Value v;
    Get(column, &v);
    return v;
}

// Changes the row in memory only; the database gets it at the next Flush. Only OpenTable fills
// table_, so the results of a plain Query cannot be changed.
bool Recordset::Set(const std::string& column, const Value& v) {
    failure_ = Failure::kOther;
    if (!open_ || table_.empty()) return error_ = "the result set cannot be changed", false;
    if (IsBOF() || IsEOF()) return error_ = "no current row", false;
    int c = ColumnIndex(column);
    if (c < 0) return error_ = "no column " + column, false;
    rows_[size_t(pos_)][size_t(c)] = v;
    // Each column is listed once, however often it is set, so that the UPDATE names it once.
    for (int d : dirty_)
        if (d == c) return true;
    dirty_.push_back(c);
    return true;
}

bool Recordset::Close() {
    // Flush comes first because it writes nothing once open_ is false.
    bool ok = Flush();
    open_ = false;
    return ok;
}

// --- Connection ---

Failure FailureOf(int resultCode) {
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ, 266, becomes 10,
    // SQLITE_IOERR.
    switch (resultCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return Failure::kNone;
    case SQLITE_NOTADB: return Failure::kNotADatabase;
    case SQLITE_CORRUPT: return Failure::kDamaged;
    case SQLITE_FULL: return Failure::kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_AUTH: return Failure::kNoAccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Failure::kBusy;
    default: return Failure::kOther;
    }
}

std::unique_ptr<Connection> Connection::Open(const std::string& path, const std::string& key, Mode mode,
                                             std::string* error, Failure* failure) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode == Mode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails, so it is closed here. The message
    // is already copied into what by then, as SQLite's own text goes with the handle.
    auto fail = [&](const std::string& what, int code) {
        if (error) *error = what;
        if (failure) *failure = FailureOf(code) == Failure::kNone ? Failure::kOther : FailureOf(code);
        sqlite3_close(db);
        return nullptr;
    };
    if (rc != SQLITE_OK)
        return fail(std::string("cannot open ") + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), rc);
    // The key has to be set before anything is read from the file.
    if (!key.empty() && sqlite3_key(db, key.data(), int(key.size())) != SQLITE_OK)
        return fail(std::string("cannot key the database: ") + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    // Set before the first read, which waits like any other for another connection's write.
    sqlite3_busy_timeout(db, 5000);
    // The first read proves the key (a wrong one reads as "not a database").
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(std::string("cannot read ") + path + ": " + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    if (failure) *failure = Failure::kNone;
    return std::unique_ptr<Connection>(new Connection(db));
}

// The hook keeps this pointer, so the object must stay at one address for the life of db_.
Connection::Connection(sqlite3* db) : db_(db) {
    // A commit on a damaged file turns into a rollback: nothing more is written to it.
    sqlite3_commit_hook(
        db_, [](void* self) { return static_cast<Connection*>(self)->damaged_ ? 1 : 0; }, this);
}

Connection::~Connection() { sqlite3_close_v2(db_); }

// Call this straight after the failing SQLite call, since it reads the connection's last error,
// which the next call may replace.
bool Connection::Fail(const std::string& what) {
    const int rc = sqlite3_extended_errcode(db_);
    Failure kind = FailureOf(rc);
    // Past the opening, a file that no longer reads as a database was damaged under it.
    if (kind == Failure::kNotADatabase || kind == Failure::kDamaged) {
        // Nothing here sets this back: from now on Run refuses writing statements and the commit
        // hook refuses commits.
        damaged_ = true;
        kind = Failure::kDamaged;
    } else if (damaged_ && rc == SQLITE_CONSTRAINT_COMMITHOOK) {
        // The hook's refusal arrives as a constraint error, but its cause is the damage found
        // earlier.
        kind = Failure::kDamaged;
    }
    error_ = what + ": " + sqlite3_errmsg(db_);
    failure_ = kind == Failure::kNone ? Failure::kOther : kind;
    return false;
}

// For refusals SQLite knows nothing about. Always returns false, so it can end a condition as well
// as a return.
bool Connection::Refuse(const std::string& what, Failure kind) {
    error_ = what;
    failure_ = kind;
    return false;
}

// The lock is held for this read alone. Where threads share the connection, the Fault argument of
// Execute and Insert gives a matching kind and message.
Failure Connection::failure() const {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return failure_;
}

bool Connection::Damaged() const {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return damaged_;
}

bool Connection::CheckWholeFile() {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    auto rs = Query("PRAGMA quick_check");
    if (!rs->IsOpen()) return false;
    const std::string first = rs->rows_.empty() || rs->rows_[0].empty() ? std::string() : rs->rows_[0][0].Text();
    // A sound file gives a single row, "ok"; otherwise the rows describe the problems, and the
    // first goes into the message.
    if (rs->rows_.size() == 1 && first == "ok") return true;
    damaged_ = true;
    return Refuse("the database file is damaged: " + first, Failure::kDamaged);
}

bool Connection::InTransaction() const {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Autocommit is off between a BEGIN and its COMMIT or ROLLBACK.
    return sqlite3_get_autocommit(db_) == 0;
}

std::string Connection::error() const {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return error_;
}

// Table and column names cannot be bound as parameters and go into the SQL text in brackets.
// Allowing just these characters keeps a "]" from ending the name early.
bool Connection::IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

static Value ColumnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER: return Value(int64_t(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: {
        char buf[64];
        // Floating values become text with 15 significant digits, so 0.1 + 0.2 reads as "0.3".
        std::snprintf(buf, sizeof buf, "%.15g", sqlite3_column_double(st, i));
        return Value(buf);
    }
    default: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The byte count is asked for after the text, so it measures the converted form; zeros
        // inside the value are kept. An empty blob gives a null pointer, hence the "".
        return Value(std::string(p ? p : "", size_t(sqlite3_column_bytes(st, i))));
    }
    }
}

// Runs exactly one statement to its end. Rows are collected if asked for; after a failure they may
// be incomplete, which is why Query clears them.
bool Connection::Run(const std::string& sql, const Params& params, Recordset* rows, int64_t* newId) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, &tail) != SQLITE_OK)
        return Fail("statement refused");
    // Blank text or a lone comment prepares without error but yields no statement.
    if (!st) return Refuse("empty statement", Failure::kOther);
    // Finalizes the statement on every way out, after Fail has read the error for the return
    // value.
    struct Finalizer {
        sqlite3_stmt* st;
        ~Finalizer() { sqlite3_finalize(st); }
    } fin{st};
    if (tail && *tail) {
        // Blanks and semicolons may follow the statement: "SELECT 1; " passes, while a second
        // statement or a trailing comment is refused.
        for (const char* p = tail; *p; ++p)
            if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';')
                return Refuse("one statement at a time", Failure::kOther);
    }
    // COMMIT counts as read-only for SQLite and passes here; the commit hook is what stops it.
    if (damaged_ && !sqlite3_stmt_readonly(st))
        return Refuse("the database file is damaged: nothing more is written to it", Failure::kDamaged);
    // SQLite would take an unbound parameter as NULL without complaint, so the counts must agree.
    if (sqlite3_bind_parameter_count(st) != int(params.size()))
        return Refuse("statement expects " + std::to_string(sqlite3_bind_parameter_count(st)) + " parameters, got " +
                          std::to_string(params.size()),
                      Failure::kOther);
    for (size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i];
        int rc = SQLITE_OK;
        if (v.kind() == Value::Kind::Int)
            rc = sqlite3_bind_int64(st, int(i + 1), v.RawInt());
        else if (v.kind() == Value::Kind::Text) {
            std::string t = v.Text();
            // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy the text, because
            // t is gone before the statement runs.
            rc = sqlite3_bind_text(st, int(i + 1), t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_null(st, int(i + 1));
        if (rc != SQLITE_OK) return Fail("cannot bind parameter " + std::to_string(i + 1));
    }
    int ncol = sqlite3_column_count(st);
    if (rows) {
        for (int i = 0; i < ncol; ++i) rows->columns_.push_back(sqlite3_column_name(st, i));
    }
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return Fail("statement failed");
        // Without a row set the statement is still stepped to the end, so that all its work is
        // done.
        if (!rows) continue;
        std::vector<Value> row;
        row.reserve(size_t(ncol));
        for (int i = 0; i < ncol; ++i) row.push_back(ColumnValue(st, i));
        rows->rows_.push_back(std::move(row));
    }
    // This is the connection's latest insert, possibly an older one if the statement added
    // nothing; Insert checks for that.
    if (newId) *newId = sqlite3_last_insert_rowid(db_);
    return true;
}

bool Connection::Execute(const std::string& sql, const Params& params, Fault* fault) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (Run(sql, params, nullptr, nullptr)) return true;
    if (fault) *fault = Fault{failure_, error_};
    return false;
}

bool Connection::Insert(const std::string& sql, const Params& params, int64_t* newId, Fault* fault) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // An INSERT OR IGNORE that skips its row succeeds in SQLite. The unchanged total exposes it,
    // and the lock keeps other users of this connection out of the count.
    int64_t before = sqlite3_total_changes(db_);
    int64_t id = 0;
    const bool ok = Run(sql, params, nullptr, &id) &&
                    (sqlite3_total_changes(db_) != before || Refuse("the insert added no row", Failure::kOther));
    if (!ok) {
        if (fault) *fault = Fault{failure_, error_};
        return false;
    }
    if (newId) *newId = id;
    return true;
}

// The result is never null: a failed query gives a set that is not open and carries its own error.
// All rows are already in memory, so no statement stays active behind it.
std::unique_ptr<Recordset> Connection::Query(const std::string& sql, const Params& params) {
    auto rs = std::unique_ptr<Recordset>(new Recordset());
    rs->conn_ = this;
    // The failure is read under the statement's lock: another thread's may follow at once.
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (Run(sql, params, rs.get(), nullptr)) {
        rs->open_ = true;
    } else {
        rs->columns_.clear();
        rs->rows_.clear();
        rs->error_ = error_;
        rs->failure_ = failure_;
    }
    return rs;
}

std::unique_ptr<Recordset> Connection::OpenTable(const std::string& table) {
    if (!IsPlainName(table)) {
        auto rs = std::unique_ptr<Recordset>(new Recordset());
        rs->conn_ = this;
        rs->error_ = "not a table name: " + table;
        std::lock_guard<std::recursive_mutex> lock(mu_);
        Refuse(rs->error_, Failure::kOther);
        return rs;
    }
    // The row id is selected first, so it can be stripped from the front below. Its alias contains
    // "$", which IsPlainName does not allow in a name.
    auto rs = Query("SELECT rowid AS \"vistrel$rowid\", * FROM [" + table + "] ORDER BY rowid");
    if (!rs->open_) return rs;
    // The row id column is the cursor's own, not a field.
    rs->columns_.erase(rs->columns_.begin());
    for (auto& row : rs->rows_) {
        // rowids_ and rows_ run in step: entry i of one belongs to entry i of the other.
        rs->rowids_.push_back(row.front().RawInt());
        row.erase(row.begin());
    }
    // Naming the table is what makes the set editable.
    rs->table_ = table;
    return rs;
}

// Columns and values match by position. For a and b the text is "UPDATE [t] SET [a] = ?, [b] = ?
// WHERE rowid = ?", so the row id is bound last.
bool Connection::UpdateRow(const std::string& table, int64_t rowid, const std::vector<std::string>& columns,
                           const std::vector<Value>& values, std::string* error, Failure* failure) {
    std::string sql = "UPDATE [" + table + "] SET ";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!IsPlainName(columns[i])) {
            *failure = Failure::kOther;
            return *error = "not a column name: " + columns[i], false;
        }
        sql += (i ? ", [" : "[") + columns[i] + "] = ?";
    }
    sql += " WHERE rowid = ?";
    Params p(values.begin(), values.end());
    p.push_back(Value(rowid));
    // Held past Run so that the error copied out belongs to this update.
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (Run(sql, p, nullptr, nullptr)) return true;
    *error = error_;
    *failure = failure_;
    return false;
}

bool Connection::ChangeKey(const std::string& newKey) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (newKey.empty()) return Refuse("empty database password", Failure::kOther);
    // Rekeying writes to the file without passing through Run, so the damage check is repeated
    // here.
    if (damaged_) return Refuse("the database file is damaged: its password is not changed", Failure::kDamaged);
    if (sqlite3_rekey(db_, newKey.data(), int(newKey.size())) != SQLITE_OK) return Fail("cannot change the password");
    return true;
}

}  // namespace vistrel::db
