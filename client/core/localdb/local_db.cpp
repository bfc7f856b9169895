/*
 * Defines the client's database as a table list and builds, checks and opens the file from it,
 * then runs the client's reads and writes on the open connection. Creation, the table check and
 * the name lookup all walk that one list, so a change there reaches each of them. A run gets its
 * connection from OpenClientDatabase, and DbAccess works on that connection without owning it,
 * reporting failures to its sink and returning a neutral value. Savepoint sits on top of DbAccess
 * and groups several statements, so it has to be made before the first write of the group and
 * committed after the last.
 */
#include "local_db.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace vistrel::localdb {

namespace {

// Id becomes the table's self-numbering primary key, so a table can have one such column at most.
enum ColType { Id, Text, Long };
struct Column {
    const char* name;
    ColType type;
};
// reserves is how many spare text columns, reserve1 upwards, follow the named ones; 0 adds none.
struct Table {
    const char* name;
    std::vector<Column> columns;
    int reserves;
};

std::vector<Column> Texts(std::initializer_list<const char*> names) {
    std::vector<Column> cols;
    for (auto n : names) cols.push_back({n, Text});
    return cols;
}

// Lets a table mix typed columns and runs of text columns while keeping the order in which they
// are written, which is also their order in the file.
std::vector<Column> Join(std::initializer_list<std::vector<Column>> parts) {
    std::vector<Column> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A table's position here is its number, and callers check a number against kTableCount only, so
// the list must hold exactly that many entries. It is built on the first call and lives until the
// program ends, which keeps the pointers TableName returns valid.
const std::vector<Table>& Tables() {
    static const std::vector<Table> tables = {
        {"UserMng", Join({{{"UserID", Id}}, Texts({"UserName", "UserPsw", "UserLevel", "AutoLogin", "UserRight"})}), 5},
        {"DevAreaMng", Join({{{"AreaID", Id}}, Texts({"AreaName", "ParentAreaID"})}), 5},
        {"DeviceInfoMng",
         Join({{{"DevID", Id}},
               Texts({"UserName", "ServerName", "DevIP", "DevPort", "LoginName", "LoginPsw"}),
               {{"AreaID", Long}},
               Texts({"AutoLogin", "DevType", "ConnectType", "P2pID", "TutkID"}),
               {{"P2PGroupID", Long}}}),
         5},
        {"CarmeraInfoMng",
         Join({{{"ChannelID", Id}, {"DevID", Long}},
               Texts({"ChNo",           "ChName",          "SavePreview",   "SaveRecord",    "SaveWndIndex",
                      "SaveCodeStream", "AlarmEnableM",    "AlarmFlickerM", "AlarmVoiceM",   "VoiceFileIndexM",
                      "AlarmVideoM",    "AlarmRecordM",    "AlarmCaptureM", "AlarmEnableL",  "AlarmFlickerL",
                      "AlarmVoiceL",    "VoiceFileIndexL", "AlarmEnableS",  "AlarmFlickerS", "AlarmVoiceS",
                      "VoiceFileIndexS"})}),
         5},
        {"MapPicMng", Join({{{"MapID", Id}}, Texts({"MapName", "MapPath", "DefaultMap", "ParentMapID"})}), 5},
        {"MapHotPointMng",
         Join({{{"PinID", Id}, {"MapID", Long}},
               Texts({"PinX", "PinY"}),
               {{"ChannelID", Long}},
               Texts({"PinName"}),
               {{"DevID", Long}},
               Texts({"TextRgb"})}),
         5},
        {"MapHotAreaMng",
         Join({{{"HotAreaID", Id}, {"MapID", Long}},
               Texts({"PinHotX", "PinHotY"}),
               {{"AssMapID", Long}},
               Texts({"HotAreaName", "TextRgbHot"})}),
         5},
        {"GroupPollChnMng",
         Join({{{"ID", Id}}, Texts({"ChannelName"}), {{"GroupDirID", Long}, {"ChannelID", Long}, {"DevID", Long}}}), 5},
        {"GroupPollDirMng", Join({{{"ID", Id}}, Texts({"GroupDirName"}), {{"DelayTime", Long}}, Texts({"UserName"})}),
         4},
        {"VideoInfo", {{"ID", Id}, {"VideoChannelNum", Long}}, 0},
        {"P2PServer",
         Join({{{"ID", Id}}, Texts({"ServerName", "ServerIP", "UserName", "UserPsw"}), {{"ServerType", Long}}}), 5},
        {"P2PGroup", Join({{{"ID", Id}}, Texts({"GroupName"}), {{"ServerID1", Long}, {"ServerID2", Long}}}), 5},
    };
    return tables;
}

// Changes A to Z only, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// through untouched. Letters outside ASCII therefore still compare with their case.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

const char* TableName(int number) {
    if (number < 0 || number >= kTableCount) return "";
    return Tables()[size_t(number)].name;
}

// Table 9, for example, gives CREATE TABLE [VideoInfo] ([ID] INTEGER NOT NULL CONSTRAINT PK_ID
// PRIMARY KEY AUTOINCREMENT, [VideoChannelNum] INTEGER), with no reserve columns.
std::string GetCreateTableSql(int number) {
    if (number < 0 || number >= kTableCount) return {};
    const Table& t = Tables()[size_t(number)];
    std::string sql = std::string("CREATE TABLE [") + t.name + "] (";
    bool first = true;
    auto add = [&](const std::string& name, ColType type) {
        sql += first ? "[" : ", [";
        first = false;
        sql += name + "] ";
        // Identity keys only grow (never reused), as the file's callers expect.
        if (type == Id)
            sql += "INTEGER NOT NULL CONSTRAINT PK_ID PRIMARY KEY AUTOINCREMENT";
        else if (type == Long)
            sql += "INTEGER";
        else
            sql += "TEXT(255)";
    };
    for (const auto& c : t.columns) add(c.name, c.type);
    for (int i = 1; i <= t.reserves; ++i) add("reserve" + std::to_string(i), Text);
    return sql + ")";
}

// Columns whose rows are looked up by value.
const char* const kLookupIndexes[][2] = {
    {"CarmeraInfoMng", "DevID"},  {"MapHotPointMng", "ChannelID"},   {"MapHotPointMng", "DevID"},
    {"MapHotPointMng", "MapID"},  {"GroupPollChnMng", "GroupDirID"}, {"GroupPollChnMng", "ChannelID"},
    {"GroupPollChnMng", "DevID"}, {"DeviceInfoMng", "AreaID"},
};

// Stops at the first index refused; those made before it stay unless the caller runs this in a
// transaction and rolls back. IF NOT EXISTS makes repeated calls harmless, which matters because
// each accepted opening calls it. error must not be null.
bool CreateLookupIndexes(Connection* conn, std::string* error) {
    for (const auto& [table, column] : kLookupIndexes) {
        const std::string name = std::string("IX_") + table + "_" + column;
        if (!conn->Execute("CREATE INDEX IF NOT EXISTS [" + name + "] ON [" + table + "] ([" + column + "])")) {
            *error = conn->error();
            return false;
        }
    }
    return true;
}

bool CreateDatabase(const std::string& path, const std::string& password, const std::string& p2pServer1,
                    const std::string& p2pServer2, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path file = fs::u8path(path);
    const std::string asidePath = path + ".new";
    const fs::path aside = fs::u8path(asidePath);
    std::error_code ec;
    if (fs::exists(file, ec)) return *error = "the database file already exists: " + path, false;
    if (password.empty()) return *error = "the database password is empty", false;
    // The journal goes together with its file: one left behind could be taken for the journal of
    // the next file built under the same name.
    auto removeAside = [&] {
        fs::remove(aside, ec);
        fs::remove(fs::u8path(asidePath + "-journal"), ec);
    };
    // An earlier attempt that was interrupted may have left its file, which CreateIfMissing would
    // open and build on.
    removeAside();
    bool ok = false;
    {
        auto conn = Connection::Open(asidePath, password, Connection::Mode::CreateIfMissing, error);
        if (!conn) {
            removeAside();
            return false;
        }
        // Tables, indexes and default rows form one transaction. Once a step fails, ok keeps the
        // later ones from running, so the error read at the end is still that of the failed step.
        ok = conn->Execute("BEGIN");
        for (int i = 0; ok && i < kTableCount; ++i) ok = conn->Execute(GetCreateTableSql(i));
        std::string why;
        ok = ok && CreateLookupIndexes(conn.get(), &why);
        ok = ok && conn->Execute("INSERT INTO [DevAreaMng] ([AreaName], [ParentAreaID]) VALUES (?, ?)",
                                 {Value("Device list"), Value("00000")});
        ok = ok && conn->Execute("INSERT INTO [P2PServer] ([ServerName], [ServerIP], [ServerType]) VALUES (?, ?, ?)",
                                 {Value("1"), Value(p2pServer1), Value(0)});
        ok = ok && conn->Execute("INSERT INTO [P2PServer] ([ServerName], [ServerIP], [ServerType]) VALUES (?, ?, ?)",
                                 {Value("2"), Value(p2pServer2), Value(1)});
        // 1 and 2 are the identities the two server rows above received, being the first inserts
        // into a new self-numbering table. The order of those inserts therefore matters.
        ok = ok && conn->Execute("INSERT INTO [P2PGroup] ([GroupName], [ServerID1], [ServerID2]) VALUES (?, ?, ?)",
                                 {Value("wlan"), Value(1), Value(2)});
        ok = ok && conn->Execute("COMMIT");
        if (!ok) *error = conn->error();
    }  // closed before the move
    if (ok) {
        // Until this rename nothing exists at path, so a half-built database is never found there.
        // The message is composed before removeAside runs, because that reuses ec.
        fs::rename(aside, file, ec);
        if (ec) {
            ok = false;
            *error = "cannot move the new database into place: " + ec.message();
        }
    }
    if (!ok) removeAside();
    return ok;
}

// --- DbAccess ---

bool DbAccess::CheckNames(std::initializer_list<const std::string*> names) {
    // Table and column names cannot be bound as parameters and are joined into the SQL text, so
    // callers pass them through here first. The first bad name is shown and ends the check.
    for (const std::string* n : names) {
        if (!Connection::IsPlainName(*n)) {
            Show(Failure::kOther, "not a table or column name: " + *n);
            return false;
        }
    }
    return true;
}

// The result is returned even when the query failed, so callers test IsOpen() and not the pointer.
std::unique_ptr<Recordset> DbAccess::OpenRecordset(const std::string& sql, const Params& params) {
    auto rs = conn_->Query(sql, params);
    if (!rs->IsOpen()) Show(rs->failure(), rs->error());
    return rs;
}

bool DbAccess::ExecuteSql(const std::string& sql, const Params& params) {
    db::Fault fault;
    if (conn_->Execute(sql, params, &fault)) return true;
    Show(fault.kind, fault.text);
    return false;
}

// LIMIT 0 makes the database resolve the table without fetching a row, so the cost does not grow
// with the data. Both error and table may be null.
bool CheckTables(Connection* conn, std::string* error, std::string* table) {
    for (int i = 0; i < kTableCount; ++i) {
        const std::string name = TableName(i);
        auto rs = conn->Query("SELECT * FROM [" + name + "] LIMIT 0");
        if (!rs->IsOpen()) {
            if (error) *error = "The local database has no readable table " + name + ": " + rs->error();
            if (table) *table = name;
            return false;
        }
    }
    return true;
}

std::unique_ptr<Connection> OpenClientDatabase(const std::string& path, const std::string& key, OpenRefusal* why) {
    *why = OpenRefusal();
    // Sets kind and detail only, so a table name already stored in why survives.
    auto refuse = [&](OpenRefusal::Kind kind, const std::string& detail) {
        why->kind = kind;
        why->detail = detail;
        return nullptr;
    };
    namespace fs = std::filesystem;
    // Every database file is a whole number of pages, and no page is smaller than 512 bytes.
    auto cutShort = [&] {
        // Uses its own error code so that the outer one is not overwritten. A length of 10240
        // passes (20 times 512), 10300 leaves 60 over and counts as cut short. A size that cannot
        // be read is not judged here.
        std::error_code ec;
        const auto size = fs::file_size(fs::u8path(path), ec);
        return !ec && size % 512 != 0;
    };
    std::error_code ec;
    // An empty file would open as a database without tables and be reported as a missing table, so
    // it is caught first. When the size cannot be read, the opening below fails or succeeds by
    // itself and names the reason.
    const auto size = fs::file_size(fs::u8path(path), ec);
    if (!ec && size == 0) return refuse(OpenRefusal::kEmpty, "the file is empty");
    // A journal beside the file holds what an interrupted transaction changed, the file's length
    // among it: the opening rolls it back, and only then is the size the file's own.
    const auto journal = fs::file_size(fs::u8path(path + "-journal"), ec);
    const bool rollsBack = !ec && journal > 0;
    if (!rollsBack && cutShort()) return refuse(OpenRefusal::kDamaged, "the file is cut short");
    std::string error;
    Failure failure = Failure::kNone;
    auto conn = Connection::Open(path, key, Connection::Mode::OpenExisting, &error, &failure);
    // Translates the connection's failure into the refusal's kind; a failure without a case of its
    // own becomes kOther.
    auto kindOf = [](Failure f) {
        switch (f) {
        case Failure::kNotADatabase: return OpenRefusal::kKeyRefused;
        case Failure::kDamaged: return OpenRefusal::kDamaged;
        case Failure::kNoAccess: return OpenRefusal::kNoAccess;
        case Failure::kBusy: return OpenRefusal::kBusy;
        default: return OpenRefusal::kOther;
        }
    };
    if (!conn) return refuse(kindOf(failure), error);
    if (rollsBack && cutShort()) return refuse(OpenRefusal::kDamaged, "the file is cut short after its rollback");
    // Runs before the table check, so that damage found here is reported as damage and not as a
    // missing table.
    if (!conn->CheckWholeFile()) return refuse(kindOf(conn->failure()), conn->error());
    if (!CheckTables(conn.get(), &error, &why->table)) return refuse(OpenRefusal::kMissingTable, error);
    // A file written by an older client gets the indexes once; one on a medium that cannot be
    // written is read without them.
    CreateLookupIndexes(conn.get(), &error);
    return conn;
}

// The identity comes from the insert call itself, so no later query has to guess which row was
// new.
int64_t DbAccess::ExecuteInsert(const std::string& sql, const Params& params) {
    int64_t id = -1;
    db::Fault fault;
    if (!conn_->Insert(sql, params, &id, &fault)) {
        Show(fault.kind, fault.text);
        return -1;
    }
    return id;
}

int DbAccess::CountRows(const std::string& sql, const Params& params) {
    auto rs = OpenRecordset(sql, params);
    if (!rs->IsOpen()) {
        // Reading the unopened set fails as a step of its own.
        Show(rs->failure(), "The result set is not open.");
        return 0;
    }
    return int(rs->RowCount());
}

int DbAccess::CountTableRows(const std::string& table) {
    if (!CheckNames({&table})) return 0;
    return CountRows("SELECT * FROM [" + table + "]");
}

// Empty text also stands for a refused name or a failed read, which the sink hears of; a missing
// row is not reported. Ordering by rowid makes the first match the same on each call.
std::string DbAccess::GetFieldWhere(const std::string& table, const std::string& column, const std::string& keyColumn,
                                    int key) {
    if (!CheckNames({&table, &column, &keyColumn})) return {};
    auto rs = OpenRecordset("SELECT * FROM [" + table + "] WHERE [" + keyColumn + "] = ? ORDER BY rowid", {Value(key)});
    if (!rs->IsOpen() || rs->IsEOF()) return {};
    Value v;
    if (!rs->Get(column, &v)) {
        Show(rs->failure(), rs->error());
        return {};
    }
    return v.Text();
}

// Last means the highest rowid, not the latest change. A refused name or failed read also gives
// -1, so a stored -1 cannot be told from these.
int DbAccess::GetLastRowField(const std::string& table, const std::string& column) {
    if (!CheckNames({&table, &column})) return -1;
    auto rs = OpenRecordset("SELECT * FROM [" + table + "] ORDER BY rowid");
    if (!rs->IsOpen() || rs->IsEOF()) return -1;
    rs->MoveLast();
    Value v;
    if (!rs->Get(column, &v)) {
        Show(rs->failure(), rs->error());
        return -1;
    }
    return v.IsNull() ? -1 : v.Int();
}

void DbAccess::SetColumnByKey(const std::string& table, const std::string& keyColumn, const std::string& target,
                              const std::string& otherValue, const std::string& keyValue,
                              const std::string& matchValue) {
    // otherValue and matchValue are written as values and need no name check.
    if (!CheckNames({&table, &keyColumn, &target})) return;
    auto rs = conn_->OpenTable(table);
    if (!rs->IsOpen()) {
        Show(rs->failure(), rs->error());
        return;
    }
    const std::string wanted = AsciiLower(keyValue);
    // Walks the whole table, so rows that do not match are rewritten too. With keyValue "Admin", a
    // row holding "ADMIN" gets matchValue and one holding "guest" gets otherValue. The three steps
    // share one failure path, and the walk is no transaction of its own: a caller needing all or
    // nothing wraps it in a Savepoint.
    while (!rs->IsEOF()) {
        Value key;
        if (!rs->Get(keyColumn, &key) ||
            !rs->Set(target, Value(AsciiLower(key.Text()) == wanted ? matchValue : otherValue)) || !rs->MoveNext()) {
            Show(rs->failure(), rs->error());
            return;  // rows already left are saved
        }
    }
    if (!rs->Close()) Show(rs->failure(), rs->error());
}

// --- Savepoint ---

Savepoint::Savepoint(DbAccess db, std::string name) : db_(std::move(db)), name_(std::move(name)) {
    // A refused name leaves open_ false, so Commit returns false and the destructor does nothing.
    // Callers check open() before writing, since writes made then are not guarded.
    if (!db_.CheckNames({&name_})) return;
    // Has to be read before the SAVEPOINT statement, which itself starts a transaction when none
    // is running.
    outermost_ = !db_.connection()->InTransaction();
    open_ = db_.ExecuteSql("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
    if (open_) Rollback();
}

// Clearing open_ on success keeps the destructor from undoing kept writes; a second call returns
// false.
bool Savepoint::Commit() {
    if (!open_) return false;
    if (db_.ExecuteSql("RELEASE " + name_)) {
        open_ = false;
        return true;
    }
    Rollback();
    return false;
}

void Savepoint::Rollback() {
    open_ = false;
    // A plain rollback ends a transaction whose commit failed; it needs no lock a reader holds.
    if (outermost_) {
        // The database may have ended the transaction by itself after an error, and a ROLLBACK
        // without one would only show a further error.
        if (db_.connection()->InTransaction()) db_.ExecuteSql("ROLLBACK");
        return;
    }
    // ROLLBACK TO undoes the writes but leaves the savepoint set, so RELEASE must follow to remove
    // it. The surrounding transaction goes on with its earlier writes intact.
    db_.ExecuteSql("ROLLBACK TO " + name_);
    db_.ExecuteSql("RELEASE " + name_);
}

}  // namespace vistrel::localdb
