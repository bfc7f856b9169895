/*
 * Turns the parts of a log entry into text and then into bytes. The small helpers make single
 * columns and file names, ComposeLine joins the columns of an Entry, and EncodeLine comes last, as
 * it adds the line end.
 */
#include "event_log_line.h"

#include <cstdio>

#include "vistrel/text_convert.h"

namespace vistrel::eventlog {
namespace {

// Widens byte by byte, which is right for ASCII only; the numeric formats below produce nothing
// else.
std::wstring Ascii(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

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
    // Zero padding gives month 3 as "03", so names of four-digit years sort by day.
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
    // An operation line ignores alarmType even when it is filled in.
    if (kind == kAlarm) line += e.alarmType + sep;
    return line + e.time + sep + e.text;
}

std::string EncodeLine(const std::wstring& line) {
    // Names and texts come from devices and users: a line break inside them would start a
    // line of its own.
    std::wstring text = line;
    // Runs before the conversion, while each control character is still one wide character, and
    // before CR LF is added, which it would otherwise replace.
    for (wchar_t& c : text)
        if (IsControl(c)) c = L'?';
    std::string out = WideToGbk(std::wstring_view(text));
    out += "\r\n";
    return out;
}

}  // namespace vistrel::eventlog
