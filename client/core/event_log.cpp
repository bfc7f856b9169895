#include "event_log.h"

#include <atomic>
#include <ctime>
#include <string>

#include "client_db.h"
#include "event_log_line.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "posted_message.h"
#include "vistrel/date_time.h"
#include "vistrel/helper_env.h"
#include "vistrel_app.h"

namespace ev = vistrel::eventlog;

namespace {

std::atomic<HWND> g_eventListWindow{nullptr};
std::atomic<UINT> g_eventListMessage{0};

CString AreaNameOf(LONG areaId) {
    CString name = GetFieldWhere(L"DevAreaMng", L"AreaName", L"AreaID", areaId);
    if (name == L"Device list") name = GetLangString(lang::kDeviceList);
    return name;
}

std::atomic<CLogWriter::FileWrite> g_fileWrite{nullptr};

BOOL WriteBytes(HANDLE file, const void* bytes, DWORD size, DWORD* written) {
    CLogWriter::FileWrite write = g_fileWrite.load();
    return write ? write(file, bytes, size, written) : WriteFile(file, bytes, size, written, nullptr);
}

// Whether the file's last two bytes end a line (an empty file does too).
bool EndsWithLineEnd(HANDLE f, LONGLONG size) {
    if (size <= 0) return true;
    LARGE_INTEGER at;
    at.QuadPart = size < 2 ? 0 : size - 2;
    char tail[2] = {};
    DWORD n = 0;
    if (!SetFilePointerEx(f, at, nullptr, FILE_BEGIN) || !ReadFile(f, tail, DWORD(size < 2 ? 1 : 2), &n, nullptr))
        return true;  // unread: nothing is put before the line
    return n == 2 && tail[0] == '\r' && tail[1] == '\n';
}

// Appends the line to the file, creating it when missing: whole, or not at all. A write
// that fails part way is cut off again. False, with the system's error, when the line
// is not in the file.
bool AppendWhole(const CString& path, const std::string& line, DWORD* error) {
    HANDLE f = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    LARGE_INTEGER end{};
    bool ok = GetFileSizeEx(f, &end) != FALSE;
    if (!ok) *error = GetLastError();
    if (ok) {
        const std::string bytes = EndsWithLineEnd(f, end.QuadPart) ? line : "\r\n" + line;
        DWORD written = 0;
        const bool wrote =
            SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && WriteBytes(f, bytes.data(), DWORD(bytes.size()), &written);
        ok = wrote && written == bytes.size();
        if (!ok) {
            *error = wrote ? DWORD(ERROR_HANDLE_DISK_FULL) : GetLastError();  // a short write: no room
            SetFilePointerEx(f, end, nullptr, FILE_BEGIN);
            SetEndOfFile(f);
        }
    }
    CloseHandle(f);
    return ok;
}

CString ProgramFolder() { return theApp.m_strAppDir.IsEmpty() ? GetAppDirectory() : theApp.m_strAppDir; }

}  // namespace

void SetEventListWindow(HWND window, UINT message) {
    g_eventListMessage.store(message);
    g_eventListWindow.store(window);
}

void AddEventLog(int kind, _SERVER_INFO__* device, _CHANNEL_INFO__* channel, CString text) {
    if (kind != LOG_ALARM && kind != LOG_OPERATION) return;
    ev::Entry e;
    // The records are read first. A failed area query shows its error box later, from the
    // message loop: callers go on using the records, which that box's loop may free.
    LONG areaId = 0;
    if (device) {
        areaId = device->AreaID;
        e.device = device->ServerName;
        e.address = ev::AddressText(device->ConnectType, device->DevIP, device->TutkID);
    }
    if (channel) e.channel = ev::ChannelText(channel->ChNo);
    if (device) {
        LaterDbErrors later;
        e.area = AreaNameOf(areaId).str();
    }
    int y, mo, d, h, mi, s;
    vistrel::GetCurrentDateParts(&y, &mo, &d, &h, &mi, &s);
    e.time = ev::TimeText(y, mo, d, h, mi, s);
    e.text = text.str();

    const CString line(ev::ComposeLine(kind, e));
    if (kind == LOG_ALARM)
        CLogWriter::GetInstance()->WriteAlarmLog(line);
    else
        CLogWriter::GetInstance()->WriteOperationLog(line);

    HWND window = g_eventListWindow.load();
    if (!window) return;
    vistrel::PostObjectAsLParam(window, g_eventListMessage.load(), WPARAM(kind),
                                std::make_unique<EventLogRow>(EventLogRow{
                                    kind, CString(e.area), CString(e.device), CString(e.address), CString(e.channel),
                                    CString(e.alarmType), CString(e.time), CString(e.text)}));
}

CLogWriter* CLogWriter::GetInstance() {
    static CLogWriter writer;
    return &writer;
}

void CLogWriter::WriteAlarmLog(CString line) { Write(LOG_ALARM, line); }

void CLogWriter::WriteOperationLog(CString line) { Write(LOG_OPERATION, line); }

void CLogWriter::SetFileWrite(FileWrite write) { g_fileWrite.store(write); }

CString CLogWriter::FolderOf(int kind) {
    const CString folder(ev::KindFolder(kind));
    bool moved = false;
    if (kind == LOG_ALARM || kind == LOG_OPERATION) {
        std::lock_guard<std::mutex> hold(m_cs);
        moved = m_bMoved[kind];
    }
    return moved ? ProgramFolder() + L"Log" + folder : CString(theApp.SavePathSnapshot().c_str()) + folder;
}

void CLogWriter::Write(int kind, const CString& line) {
    // The file's date: the local Gregorian date, whatever the calendar setting.
    std::tm tm{};
    if (!vistrel::LocalTimeParts(vistrel::GetHelperEnvironment().Now(), &tm)) return;
    const CString name =
        CString(ev::KindFolder(kind)) + CString(ev::DayFileName(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    const CString path = CString(theApp.SavePathSnapshot().c_str()) + name;  // any thread
    CreateDirectoryPath(path);
    const std::string bytes = ev::EncodeLine(line.str());

    std::lock_guard<std::mutex> hold(m_cs);
    DWORD error = ERROR_SUCCESS, fallbackError = ERROR_SUCCESS;
    if (AppendWhole(path, bytes, &error)) {
        m_bLossShown = false;
        m_bMoved[kind] = false;
        if (!m_bMoved[LOG_ALARM] && !m_bMoved[LOG_OPERATION]) m_bMoveShown = false;
        return;
    }
    const CString fallbackFolder = ProgramFolder() + L"Log\\";
    const CString fallback = ProgramFolder() + L"Log" + name;
    CreateDirectoryPath(fallback);
    if (AppendWhole(fallback, bytes, &fallbackError)) {  // the save folder's error is the one told
        m_bLossShown = false;
        m_bMoved[kind] = true;
        if (m_bMoveShown) return;
        // The lines' move is said once, through the sink, and not into the log.
        m_bMoveShown = true;
        CString text = GetLangString(lang::kLogLinesMoved);
        if (text.IsEmpty()) text = L"%s: %s: %s";  // a language file without the text
        ShowErrorLater(FillTexts(text, {path, SystemErrorText(error), fallbackFolder}));
        return;
    }
    // The line is lost: said once for the run, through the sink, and not into the log.
    if (m_bLossShown) return;
    m_bLossShown = true;
    CString text = GetLangString(lang::kLogFileNotWritten);
    if (text.IsEmpty()) text = L"%s: %s";  // a language file without the text
    ShowErrorLater(FillTexts(text, {path, SystemErrorText(error)}));
}
