#include "client_db.h"

#include <mutex>
#include <vector>

#include "vistrel/text_convert.h"

namespace {

std::mutex g_sinkMu;
std::function<void(const CString&)> g_sink;
vistrel::db::Connection* g_conn = nullptr;

std::string U8(LPCWSTR s) { return vistrel::WideToUtf8(s ? s : L""); }

void Show(const std::string& message) {
    std::function<void(const CString&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMu);
        sink = g_sink;
    }
    CString text(vistrel::Utf8ToWide(message));
    if (sink) sink(text);
    else AfxMessageBox(text, MB_OK);
}

vistrel::localdb::DbAccess Access() { return vistrel::localdb::DbAccess(g_conn, Show); }

vistrel::db::Params ToParams(DbParams params) {
    vistrel::db::Params out;
    for (const auto& p : params) out.push_back(p.value);
    return out;
}

bool HaveConnection() {
    if (g_conn) return true;
    Show("The database is not open.");
    return false;
}

}  // namespace

DbParam::DbParam(LPCWSTR s) : value(U8(s)) {}

void SetDbErrorSink(std::function<void(const CString&)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkMu);
    g_sink = std::move(sink);
}

void SetDbConnection(vistrel::db::Connection* connection) { g_conn = connection; }

std::unique_ptr<Recordset> OpenRecordset(LPCWSTR sql, DbParams params) {
    if (!HaveConnection()) return std::make_unique<Recordset>();
    return Access().OpenRecordset(U8(sql), ToParams(params));
}

BOOL ExecuteSql(LPCWSTR sql, DbParams params) {
    return HaveConnection() && Access().ExecuteSql(U8(sql), ToParams(params));
}

long ExecuteInsert(LPCWSTR sql, DbParams params) {
    return HaveConnection() ? long(Access().ExecuteInsert(U8(sql), ToParams(params))) : -1;
}

int CountRows(LPCWSTR sql, DbParams params) {
    return HaveConnection() ? Access().CountRows(U8(sql), ToParams(params)) : 0;
}

int CountTableRows(LPCWSTR table) { return HaveConnection() ? Access().CountTableRows(U8(table)) : 0; }

FieldValue GetField(const Recordset& rs, LPCWSTR column) { return rs.Get(U8(column)); }

CString GetFieldText(const FieldValue& value) { return CString(vistrel::Utf8ToWide(value.Text())); }

int GetFieldInt(const FieldValue& value) { return value.Int(); }

CString GetFieldWhere(LPCWSTR table, LPCWSTR column, LPCWSTR keyColumn, int key) {
    if (!HaveConnection()) return CString();
    return CString(vistrel::Utf8ToWide(Access().GetFieldWhere(U8(table), U8(column), U8(keyColumn), key)));
}

int GetLastRowField(LPCWSTR table, LPCWSTR column) {
    return HaveConnection() ? Access().GetLastRowField(U8(table), U8(column)) : -1;
}

void SetColumnByKey(LPCWSTR table, LPCWSTR keyColumn, LPCWSTR target, LPCWSTR otherValue, LPCWSTR keyValue,
                    LPCWSTR matchValue) {
    if (HaveConnection())
        Access().SetColumnByKey(U8(table), U8(keyColumn), U8(target), U8(otherValue), U8(keyValue), U8(matchValue));
}
