// Event log: AddEventLog records an alarm or an operation as a row of the event
// list under the wall and as a line of the day's log file below the save folder.
#pragma once
#include <afxwin.h>

#include <mutex>

#include "device_model.h"

// 0 alarm event (alarm list, "AlarmLog"), 1 operation ("OperatingLog"); other
// values record nothing.
enum LogKind : int { LOG_ALARM = 0, LOG_OPERATION = 1 };

// device and channel may be null (events without a device, device-wide events).
// It runs no message loop: a failed look-up of the device's area leaves the area
// empty and its error box is shown from the message loop after the caller is done.
void AddEventLog(int kind, _SERVER_INFO__* device, _CHANNEL_INFO__* channel, CString text);

// One row for the event list window: the columns of the lists, the time taken
// once for the row and the log line.
struct EventLogRow {
    int kind;
    CString area, device, address, channel, alarmType, time, text;
};
// The window that shows the event list: AddEventLog posts message to it with a new
// EventLogRow in lParam, which the window deletes. The line is already written to
// the day file when the row is posted. A null window posts nothing.
void SetEventListWindow(HWND window, UINT message);

// The writer of the day log files: save folder + "\AlarmLog\" or "\OperatingLog\"
// + the local Gregorian date "YYYY-MM-DD.log", lines in code page 936 ending in CR
// LF, only appended to. A file that cannot be opened there is written below the
// "Log" folder beside the program instead; the save folder setting is left as it is.
class CLogWriter {
public:
    static CLogWriter* GetInstance();
    void WriteAlarmLog(CString line);
    void WriteOperationLog(CString line);

private:
    CLogWriter() = default;
    void Write(int kind, const CString& line);
    std::mutex m_cs;  // one file write at a time
};
