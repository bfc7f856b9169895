/*
 * Converts between civil time and seconds since 1970, and lists the recorded files of a simulated
 * device for a time span. Times carry no zone: a day is always 86400 seconds, and spans include
 * their last second. FilesOf takes explicit entries and rules for whole days, keeps what touches
 * the span and has Make derive name and size from the times. The same input therefore gives the
 * same list on every call.
 */
#include "dremsim/recordings.h"

#include <algorithm>
#include <cstdio>

#include "vistrel/calendar.h"

namespace dremsim {

namespace {

constexpr int64_t kDay = 86400;
// Day number of 1970-01-01 in the calendar module's count.
int64_t EpochDay() { return vistrel::GregorianToJulianDay(1970, 1, 1); }

// Rounds down where plain division rounds towards zero: second -1 gives day -1, so
// FromCivilSeconds gets a rest of 86399 instead of a negative one.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Both ends count, so a file of one minute has end = start + 59. Channel -1 gives an "all_" name;
// channel 0 is named "ch01".
RecordFile Make(int channel, int64_t start, int64_t end, int type) {
    RecordFile f;
    f.channel = channel;
    f.start = start;
    f.end = end;
    f.type = type;
    // About 8 Mbit/s.
    const int64_t bytes = (end - start + 1) * (1 << 20) / 60;
    f.size = uint32_t(std::min<int64_t>(bytes, 0xFFFFFFFF));
    const CivilTime s = FromCivilSeconds(start);
    char name[64];
    if (channel < 0)
        std::snprintf(name, sizeof name, "all_%04d%02d%02d%02d%02d%02d.h264", s.year, s.month, s.day, s.hour, s.minute,
                      s.second);
    else
        std::snprintf(name, sizeof name, "ch%02d_%04d%02d%02d%02d%02d%02d.dav", channel + 1, s.year, s.month, s.day,
                      s.hour, s.minute, s.second);
    f.name = name;
    return f;
}

}  // namespace

int64_t ToCivilSeconds(const CivilTime& t) {
    return (vistrel::GregorianToJulianDay(t.year, t.month, t.day) - EpochDay()) * kDay + t.hour * 3600 + t.minute * 60 +
           t.second;
}

CivilTime FromCivilSeconds(int64_t s) {
    CivilTime t;
    const int64_t day = FloorDiv(s, kDay), rest = s - day * kDay;
    vistrel::JulianDayToGregorian(day + EpochDay(), &t.year, &t.month, &t.day, nullptr);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

// Accepts exactly "YYYY-MM-DD", with " HH:MM:SS" after it unless dateOnly is set. *out is written
// only on success.
bool ParseCivil(const std::string& text, bool dateOnly, CivilTime* out) {
    CivilTime t;
    int used = 0;
    const size_t want = dateOnly ? 10 : 19;
    if (text.size() != want) return false;
    for (size_t i = 0; i < want; ++i) {
        const bool sep = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        const char expect = i == 10 ? ' ' : (i == 13 || i == 16) ? ':' : '-';
        // Checking every character first matters because sscanf alone would also take signs and
        // blanks.
        if (sep ? text[i] != expect : (text[i] < '0' || text[i] > '9')) return false;
    }
    if (dateOnly) {
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &used) != 3) return false;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                           &t.second, &used) != 6) {
        return false;
    }
    // The month is tested before it is used to look up the days of the month. Negative values
    // cannot occur, as only digits got this far.
    if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > vistrel::GregorianMonthDays(t.month, t.year) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    *out = t;
    return true;
}

int V40CodeOfType(int type) { return type - 1; }

int ListCodeOfType(int type) {
    // Indexed by type - 1; types 4 and 5 share code 3, and an unknown type gives 0.
    static const int kCodes[kRecordTypes] = {2, 1, 4, 3, 3};
    return type >= 1 && type <= kRecordTypes ? kCodes[type - 1] : 0;
}

std::vector<RecordFile> FilesOf(int devType, int channels, const std::vector<RecordEntry>& entries,
                                const std::vector<RecordDays>& days, int64_t today, int64_t from, int64_t to) {
    std::vector<RecordFile> out;
    const bool wide = devType == 1;
    auto add = [&](int channel, int64_t start, int64_t end, int type) {
        // Keeps a file that overlaps the span even by one second. The limit counts in the order of
        // adding, so explicit entries get their place before generated ones.
        if (end < from || start > to || out.size() >= kMaxFiles) return;
        out.push_back(Make(wide ? -1 : channel, start, end, type));
    };
    for (const auto& e : entries) add(e.channel, e.start, e.end, e.type);
    for (const auto& p : days) {
        int64_t first = p.firstDay, last = p.lastDay;
        if (p.lastDays) {
            // lastDays replaces the fixed days and includes today: with today 100, a value of 7
            // gives days 94..100.
            first = today - p.lastDays + 1;
            last = today;
        }
        // Only the days the span touches.
        first = std::max(first, FloorDiv(from, kDay));
        last = std::min(last, FloorDiv(to, kDay));
        std::vector<int> chans = p.channels;
        if (wide)
            chans = {-1};
        else if (chans.empty())
            for (int c = 0; c < channels; ++c) chans.push_back(c);
        const int64_t step = int64_t(p.fileMinutes + p.gapMinutes) * 60;
        for (int64_t day = first; day <= last && out.size() < kMaxFiles; ++day) {
            const int64_t base = day * kDay, stop = base + int64_t(p.endHour) * 3600;
            for (int c : chans) {
                // The last file is cut at endHour. From 8 to 10 with 90-minute files and no gap
                // this gives 8:00:00 to 9:29:59 and 9:30:00 to 9:59:59. A step of 0 makes no files
                // instead of looping forever.
                for (int64_t s = base + int64_t(p.startHour) * 3600; step > 0 && s < stop; s += step)
                    add(c, s, std::min(s + int64_t(p.fileMinutes) * 60, stop) - 1, p.type);
                for (const auto& ev : p.events)
                    add(c, base + ev.secondOfDay, base + ev.secondOfDay + int64_t(ev.minutes) * 60 - 1, ev.type);
            }
        }
    }
    // Files with equal start and channel stay in the order they were added, explicit entries
    // first.
    std::stable_sort(out.begin(), out.end(), [](const RecordFile& a, const RecordFile& b) {
        return a.start != b.start ? a.start < b.start : a.channel < b.channel;
    });
    return out;
}

}  // namespace dremsim
