// The client's database operations on theApp's connection, in wide text. Each shows
// its own database errors (through the error sink, a message box by default) and
// returns a neutral value; values always travel as bound parameters.
#pragma once
#include <afxwin.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "local_db.h"

// A parameter value: an integer or a text.
struct DbParam {
    vistrel::db::Value value;
    DbParam(int v) : value(v) {}
    DbParam(long v) : value(int64_t(v)) {}
    DbParam(long long v) : value(int64_t(v)) {}
    DbParam(LPCWSTR s);
    DbParam(const CString& s) : DbParam(s.GetString()) {}
};
using DbParams = std::initializer_list<DbParam>;
using Recordset = vistrel::db::Recordset;
using FieldValue = vistrel::db::Value;

// Where database errors are shown, in the loaded language with the database's path; the
// default is a message box. The sink runs on the thread that installed it: errors met on other
// threads are posted to it (and dropped when another sink took its place before they arrived).
// With oneBoxPerBurst the sink is called once the running message has been handled, once for
// the failures met until then (the first one's text, and how many followed it); failures met
// while it runs are the next burst's. A damaged database is said once per connection: the
// failures it causes later are not shown again.
void SetDbErrorSink(std::function<void(const CString& message)> sink, bool oneBoxPerBurst = false);
// Shows the burst still waiting for its box, on the sink's thread: for an end that runs no
// message loop again (a start-up that fails).
void ShowGatheredDbErrors();
// A message of another kind shown through the same sink, a box of its own that no burst
// counts, always as LaterDbErrors has it:
// from the sink thread's message loop once the running message has been handled, never
// inside the call (for writers that run inside their callers, such as the log's).
void ShowErrorLater(const CString& text);
// How a message joins a burst: a failure counts in it, the damaged file's message leads it
// (the earlier first counts), another message is a box of its own.
enum class DbShown { kFailure, kLeading, kAlone };
// Errors met on this thread while one lives are shown when the outermost one goes: a box
// shown while a savepoint is open would let other windows write into what a rollback undoes.
class HeldDbErrors {
public:
    HeldDbErrors();
    ~HeldDbErrors();
    HeldDbErrors(const HeldDbErrors&) = delete;
    HeldDbErrors& operator=(const HeldDbErrors&) = delete;
    // Keeps the error when one lives on this thread; false when none does.
    static bool Hold(const CString& text, DbShown how);

private:
    struct Held {
        CString text;
        DbShown how;
    };
    std::vector<Held> errors_;
    HeldDbErrors* outer_;
};
// Errors met on this thread while one lives are posted to the sink's window and shown from
// its thread's message loop once the running message has been handled, never inside the
// call: for code whose callers keep using records that a box's message loop could free.
// Without a sink's window (none installed) they are shown as other errors are.
class LaterDbErrors {
public:
    LaterDbErrors();
    ~LaterDbErrors();
    LaterDbErrors(const LaterDbErrors&) = delete;
    LaterDbErrors& operator=(const LaterDbErrors&) = delete;
};
// Writes that go together (vistrel::localdb::Savepoint on the operations' connection): a
// guard not committed rolls them back when it goes, a failed commit ends the transaction.
// Database errors met while the guard lives are shown once it has gone.
class DbSavepoint {
public:
    explicit DbSavepoint(const char* name);
    DbSavepoint(const DbSavepoint&) = delete;
    DbSavepoint& operator=(const DbSavepoint&) = delete;
    bool open() const { return savepoint_ && savepoint_->open(); }
    // TRUE when the writes are kept.
    BOOL Commit();

private:
    HeldDbErrors held_;  // made first, so that it shows the errors after the rollback
    std::unique_ptr<vistrel::localdb::Savepoint> savepoint_;
};
// The operations' connection (theApp's unless a test gives another).
void SetDbConnection(vistrel::db::Connection* connection);

std::unique_ptr<Recordset> OpenRecordset(LPCWSTR sql, DbParams params = {});
BOOL ExecuteSql(LPCWSTR sql, DbParams params = {});
// Runs an insert and gives the new row's identity from the insert itself; -1 on failure.
long ExecuteInsert(LPCWSTR sql, DbParams params = {});
int CountRows(LPCWSTR sql, DbParams params = {});
int CountTableRows(LPCWSTR table);
// Value of a column of a result set's current row (NULL when it has none).
FieldValue GetField(const Recordset& rs, LPCWSTR column);
CString GetFieldText(const FieldValue& value);
int GetFieldInt(const FieldValue& value);
CString GetFieldWhere(LPCWSTR table, LPCWSTR column, LPCWSTR keyColumn, int key);
int GetLastRowField(LPCWSTR table, LPCWSTR column);
void SetColumnByKey(LPCWSTR table, LPCWSTR keyColumn, LPCWSTR target, LPCWSTR otherValue, LPCWSTR keyValue,
                    LPCWSTR matchValue);
