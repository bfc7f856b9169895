// Texts of an event log entry: the columns taken from a device and a channel,
// the joined line of a day log file and its bytes on disk.
#pragma once
#include <string>

namespace vistrel::eventlog {

enum Kind : int { kAlarm = 0, kOperation = 1 };

// Address column: the IP address for connect type 0, the TUTK UID otherwise.
std::wstring AddressText(int connectType, const std::wstring& ip, const std::wstring& tutkId);
// Channel column of a 0-based channel number: channels count from 1.
std::wstring ChannelText(int channelNumber);
// "%04d-%02d-%02d %02d:%02d:%02d"
std::wstring TimeText(int year, int month, int day, int hour, int minute, int second);
// "%04d-%02d-%02d.log"
std::wstring DayFileName(int year, int month, int day);
// "\AlarmLog\" or "\OperatingLog\"; empty for other kinds.
std::wstring KindFolder(int kind);

// The columns of one entry, joined by four spaces. An alarm line has area, device,
// address, channel, alarm type, time, text; an operation line the same without
// the alarm type. Empty for other kinds.
struct Entry {
    std::wstring area, device, address, channel, alarmType, time, text;
};
std::wstring ComposeLine(int kind, const Entry& entry);

// The line as the file holds it: code page 936 (characters outside it become '?'), control
// characters (C0, DEL, C1, the line and paragraph separators) become '?', so the line stays
// one line; CR LF at the end.
std::string EncodeLine(const std::wstring& line);

}  // namespace vistrel::eventlog
