#include "client_db.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "client_messages.h"
#include "db_messages.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "posted_message.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace {

std::mutex g_sinkMu;
std::function<void(const CString&)> g_sink;
// The thread that installed the sink shows the errors; a message-only window of that
// thread receives those met on other threads, so that no worker waits for a window, and
// those its own thread meets under LaterDbErrors.
DWORD g_sinkThread = 0;
HWND g_sinkWindow = nullptr;
unsigned g_sinkNumber = 0;  // counts the sinks installed: an error goes to its own
bool g_sinkBursts = false;  // the sink shows one box per burst
vistrel::db::Connection* g_conn = nullptr;
// A damaged file is said once a connection: after it nothing more is written to it.
std::atomic<bool> g_damageSaid{false};

// The failures of a burst, gathered on the sink's thread: from the first until the box that
// shows them is dismissed. The box opens once the running message has been handled, with the
// first failure's text and the count of those after it; failures while it shows start the next.
struct Burst {
    bool pending = false;  // a failure waits for its box
    bool showing = false;  // the box is open
    CString first;
    int more = 0;
};
Burst g_burst;
thread_local HeldDbErrors* t_held = nullptr;
thread_local int t_later = 0;  // LaterDbErrors living on this thread

std::string U8(LPCWSTR s) { return vistrel::WideToUtf8(s ? s : L""); }

struct PostedError {
    CString text;
    unsigned sinkNumber;
    DbShown how;
};

void ShowBurst() {
    std::function<void(const CString&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMu);
        sink = g_sink;
    }
    if (!g_burst.pending || g_burst.showing) return;
    CString text = g_burst.first;
    if (g_burst.more > 0)
        text += L"\r\n\r\n" + FillTexts(GetLangString(lang::kDbMoreFailures), {CString(std::to_wstring(g_burst.more))});
    g_burst.pending = false;
    g_burst.showing = true;
    if (sink) sink(text);
    else AfxMessageBox(text, MB_OK);
    g_burst.showing = false;
    if (g_burst.pending) ::PostMessageW(g_sinkWindow, WM_DB_ERROR_SHOW, 1, 0);
}

// On the sink's thread.
void ShowHere(const CString& text, const unsigned* sinkNumber, DbShown how) {
    std::function<void(const CString&)> sink;
    bool bursts = false;
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sinkMu);
        if (sinkNumber && *sinkNumber != g_sinkNumber) return;  // its sink was replaced
        sink = g_sink;
        bursts = how != DbShown::kAlone && g_sinkBursts && g_sinkThread == ::GetCurrentThreadId();
        window = g_sinkWindow;
    }
    if (bursts && window) {
        if (g_burst.pending) {
            ++g_burst.more;
            // The damaged file leads its burst: it is said once, and what follows comes of it.
            if (how == DbShown::kLeading) g_burst.first = text;
            return;
        }
        g_burst.pending = true;
        g_burst.first = text;
        g_burst.more = 0;
        if (!g_burst.showing) ::PostMessageW(window, WM_DB_ERROR_SHOW, 1, 0);
        return;
    }
    if (sink) sink(text);
    else AfxMessageBox(text, MB_OK);
}

LRESULT CALLBACK SinkWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_DB_ERROR_SHOW) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    if (wParam == 1) ShowBurst();
    else if (auto error = vistrel::Posted().Take<PostedError>(WM_DB_ERROR_SHOW, lParam))
        ShowHere(error->text, &error->sinkNumber, error->how);
    return 0;
}

// The calling thread's message-only window for errors of other threads, or nullptr.
HWND MakeSinkWindow() {
    const wchar_t kClass[] = L"VistrelDbErrors";
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    if (!::GetClassInfoW(module, kClass, &wc)) {
        wc.lpfnWndProc = SinkWindowProc;
        wc.hInstance = module;
        wc.lpszClassName = kClass;
        if (!::RegisterClassW(&wc)) return nullptr;
    }
    return ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
}

void ShowText(const CString& text, DbShown how = DbShown::kFailure) {
    HWND window = nullptr;
    unsigned sinkNumber = 0;
    {
        std::lock_guard<std::mutex> lock(g_sinkMu);
        if (g_sinkThread && (g_sinkThread != ::GetCurrentThreadId() || t_later)) {
            window = g_sinkWindow;
            sinkNumber = g_sinkNumber;
        }
    }
    if (!window) {
        if (how == DbShown::kAlone || !HeldDbErrors::Hold(text, how)) ShowHere(text, nullptr, how);
        return;
    }
    if (!vistrel::PostObjectAsLParam(window, WM_DB_ERROR_SHOW, 0,
                                     std::make_unique<PostedError>(PostedError{text, sinkNumber, how})))
        ::OutputDebugStringW(text);  // the showing thread is gone
}

void Show(const vistrel::localdb::Error& error) {
    // The database's own words go to a debugger; the operator reads the language's.
    ::OutputDebugStringW(CString(vistrel::Utf8ToWide("Vistrel.mdb: " + error.text + "\n")));
    // A connection reports a file that no longer reads as a database as damaged.
    const bool damage = error.kind == vistrel::db::Failure::kDamaged;
    // Said once: after it the connection writes nothing more, and the operator knows why.
    if (damage && g_damageSaid.exchange(true)) return;
    ShowText(DbErrorText(error, theApp.m_strDbPath), damage ? DbShown::kLeading : DbShown::kFailure);
}

vistrel::localdb::DbAccess Access() { return vistrel::localdb::DbAccess(g_conn, Show); }

vistrel::db::Params ToParams(DbParams params) {
    vistrel::db::Params out;
    for (const auto& p : params) out.push_back(p.value);
    return out;
}

bool HaveConnection() {
    if (g_conn) return true;
    ShowText(DbNotOpenText(theApp.m_strDbPath));
    return false;
}

}  // namespace

DbParam::DbParam(LPCWSTR s) : value(U8(s)) {}

void SetDbErrorSink(std::function<void(const CString&)> sink, bool oneBoxPerBurst) {
    const DWORD thread = ::GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_sinkMu);
    g_sink = std::move(sink);
    g_sinkBursts = oneBoxPerBurst;
    ++g_sinkNumber;
    // A burst gathered for the sink before goes with it, as its posted errors do.
    if (!g_burst.showing) g_burst = Burst();
    if (g_sinkThread == thread && g_sinkWindow) return;
    // A window belongs to its thread: one that installs the sink later gets its own.
    if (HWND window = MakeSinkWindow()) {
        g_sinkWindow = window;
        g_sinkThread = thread;
    }
}

void SetDbConnection(vistrel::db::Connection* connection) {
    g_conn = connection;
    g_damageSaid = false;
}

HeldDbErrors::HeldDbErrors() : outer_(t_held) { t_held = this; }

HeldDbErrors::~HeldDbErrors() {
    t_held = outer_;
    // Inside another holder the errors wait for it: its savepoint may still be open.
    if (outer_) outer_->errors_.insert(outer_->errors_.end(), errors_.begin(), errors_.end());
    else
        for (const Held& error : errors_) ShowHere(error.text, nullptr, error.how);
}

bool HeldDbErrors::Hold(const CString& text, DbShown how) {
    if (!t_held) return false;
    t_held->errors_.push_back({text, how});
    return true;
}

void ShowGatheredDbErrors() {
    {
        std::lock_guard<std::mutex> lock(g_sinkMu);
        if (g_sinkThread != ::GetCurrentThreadId()) return;
    }
    ShowBurst();
}

void ShowErrorLater(const CString& text) {
    LaterDbErrors later;
    ShowText(text, DbShown::kAlone);
}

LaterDbErrors::LaterDbErrors() { ++t_later; }

LaterDbErrors::~LaterDbErrors() { --t_later; }

DbSavepoint::DbSavepoint(const char* name) {
    if (HaveConnection()) savepoint_ = std::make_unique<vistrel::localdb::Savepoint>(Access(), name);
}

BOOL DbSavepoint::Commit() { return savepoint_ && savepoint_->Commit(); }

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
