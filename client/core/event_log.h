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
// LF, only appended to. A line is written whole or not at all: a write that fails part
// way (a full disk) is cut off again, and a line after a cut one left by others starts
// on a line of its own. A file that cannot be opened or written there is written below
// the "Log" folder beside the program instead; the save folder setting is left as it is.
// The first line that goes there is said through the error sink from the message loop
// (never logged): the file not written, why, and where lines go now; said again after lines
// went below the save folder once more. A line that reaches neither is lost: the first of a
// run of lost lines is shown the same way, the next once a line got written.
class CLogWriter {
public:
    static CLogWriter* GetInstance();
    void WriteAlarmLog(CString line);
    void WriteOperationLog(CString line);
    // The folder, with a closing backslash, where the kind's (LOG_ALARM, LOG_OPERATION) last line
    // went: below the save folder, or below the "Log" folder beside the program; the save
    // folder's before any line of the kind.
    CString FolderOf(int kind);

    // The write of a line's bytes at the end of its file: WriteFile, or a test's, which
    // may write a part and fail as a full disk does (nullptr restores WriteFile).
    using FileWrite = BOOL (*)(HANDLE file, const void* bytes, DWORD size, DWORD* written);
    static void SetFileWrite(FileWrite write);

private:
    CLogWriter() = default;
    void Write(int kind, const CString& line);
    std::mutex m_cs;            // one file write at a time
    bool m_bLossShown = false;  // under m_cs: the running loss of lines has been shown
    bool m_bMoved[2] = {};      // under m_cs: the kind's last line went beside the program
    bool m_bMoveShown = false;  // under m_cs: lines going there has been said
};
