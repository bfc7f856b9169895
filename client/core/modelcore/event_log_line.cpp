#include "event_log_line.h"

#include <cstdio>

#include "vistrel/text_convert.h"

namespace vistrel::eventlog {
namespace {

std::wstring Ascii(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

}  // namespace

std::wstring AddressText(int connectType, const std::wstring& ip, const std::wstring& tutkId) {
    return connectType == 0 ? ip : tutkId;
}

std::wstring ChannelText(int channelNumber) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", channelNumber + 1);
    return Ascii(buf);
}

std::wstring TimeText(int year, int month, int day, int hour, int minute, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return Ascii(buf);
}

std::wstring DayFileName(int year, int month, int day) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d.log", year, month, day);
    return Ascii(buf);
}

std::wstring KindFolder(int kind) {
    if (kind == kAlarm) return L"\\AlarmLog\\";
    if (kind == kOperation) return L"\\OperatingLog\\";
    return {};
}

std::wstring ComposeLine(int kind, const Entry& e) {
    if (kind != kAlarm && kind != kOperation) return {};
    const std::wstring sep = L"    ";
    std::wstring line = e.area + sep + e.device + sep + e.address + sep + e.channel + sep;
    if (kind == kAlarm) line += e.alarmType + sep;
    return line + e.time + sep + e.text;
}

std::string EncodeLine(const std::wstring& line) {
    const std::string gbk = WideToGbk(std::wstring_view(line));
    std::string out;
    out.reserve(gbk.size() + 2);
    for (char c : gbk) {  // a GBK trail byte is never 0x0A
        if (c == '\n') out += '\r';
        out += c;
    }
    out += "\r\n";
    return out;
}

}  // namespace vistrel::eventlog
