#include "event_log.h"

#include <atomic>
#include <ctime>
#include <string>

#include "client_db.h"
#include "event_log_line.h"
#include "lang_ids.h"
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

// Opens a file for appending, creating it when missing.
HANDLE OpenForAppend(const CString& path) {
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return f;
}

CString ProgramFolder() {
    return theApp.m_strAppDir.IsEmpty() ? GetAppDirectory() : theApp.m_strAppDir;
}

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
    if (kind == LOG_ALARM) CLogWriter::GetInstance()->WriteAlarmLog(line);
    else CLogWriter::GetInstance()->WriteOperationLog(line);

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

void CLogWriter::Write(int kind, const CString& line) {
    // The file's date: the local Gregorian date, whatever the calendar setting.
    std::tm tm{};
    if (!vistrel::LocalTimeParts(vistrel::GetHelperEnvironment().Now(), &tm)) return;
    const CString name = CString(ev::KindFolder(kind)) +
                         CString(ev::DayFileName(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    const CString path = CString(theApp.SavePathSnapshot().c_str()) + name;  // any thread
    CreateDirectoryPath(path);
    const std::string bytes = ev::EncodeLine(line.str());

    std::lock_guard<std::mutex> hold(m_cs);
    HANDLE f = OpenForAppend(path);
    if (f == INVALID_HANDLE_VALUE) {
        const CString fallback = ProgramFolder() + L"Log" + name;
        CreateDirectoryPath(fallback);
        f = OpenForAppend(fallback);
        if (f == INVALID_HANDLE_VALUE) return;  // the line is lost
    }
    DWORD written = 0;
    WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(f);
}
