/*
 * Carries dates between the calendar in use, Gregorian local time and device time, and builds on
 * that the search spans, found-file placement, playback conditions and seek targets. Requests pass
 * through ToGregorian and then ToDeviceTime; answers pass through FromDeviceTime and then
 * ToCalendar. DateRules supplies the chosen day, calendar and zone to each of these steps, and no
 * state is kept between calls. The remaining functions handle file-type codes, segment order,
 * record lookup and channel masks.
 */
#include "remote_search_core.h"

#include <algorithm>
#include <cmath>

#include "vistrel/bytes.h"
#include "vistrel/calendar.h"

namespace vistrel::pbcore {

int V40FileType(int entry) { return entry <= 0 ? 0xFF : entry - 1; }

bool ListFileType(int entry, int* code) {
    // Indexed by combo entry, with -1 for the entry that has no search; entries 4 and 5 share code
    // 3. When false is returned, *code is not written.
    static const int kCodes[kFileTypeEntries] = {0, 2, -1, 4, 3, 3};
    if (entry < 0 || entry >= kFileTypeEntries || kCodes[entry] < 0) return false;
    *code = kCodes[entry];
    return true;
}

uint32_t SegmentColour(int fileType) {
    return fileType == 0 || fileType == 5 || fileType == 6 ? kColourNormal : kColourEvent;
}

namespace {

PackedDateTime Pack(const Stamp& s) {
    // Starts zeroed, so the reserved byte is lost in a round trip through Stamp; OsdToLocal puts
    // it back itself.
    PackedDateTime p{};
    p.second = uint8_t(s.second);
    p.minute = uint8_t(s.minute);
    p.hour = uint8_t(s.hour);
    p.day = uint8_t(s.day);
    p.month = uint8_t(s.month);
    p.year = uint16_t(s.year);
    return p;
}

Stamp Unpack(const PackedDateTime& p) { return Stamp{p.year, p.month, p.day, p.hour, p.minute, p.second}; }

int CompareDay(const Stamp& s, const Day& d) {
    // Year, month and day are compared in that order and the first difference decides. The time of
    // day is ignored, so a stamp at 23:59:59 still equals its day.
    const int a[] = {s.year, s.month, s.day}, b[] = {d.year, d.month, d.day};
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

int CalendarMonthDays(bool persia, int year, int month) {
    return persia ? PersianMonthDays(month, year) : GregorianMonthDays(month, year);
}

Stamp At(const Day& d, int h, int m, int s) { return Stamp{d.year, d.month, d.day, h, m, s}; }

}  // namespace

Stamp ToDeviceTime(const DateRules& r, const Stamp& local) {
    if (!r.utcDevice) return local;
    PackedDateTime p = Pack(local);
    if (r.zone)
        PackedTimeLocalToUtc(&p, *r.zone);
    else
        PackedTimeLocalToUtc(&p);
    return Unpack(p);
}

Stamp FromDeviceTime(const DateRules& r, const Stamp& device) {
    if (!r.utcDevice) return device;
    PackedDateTime p = Pack(device);
    if (r.zone)
        PackedTimeUtcToLocal(&p, *r.zone);
    else
        PackedTimeUtcToLocal(&p);
    return Unpack(p);
}

Stamp ToCalendar(const DateRules& r, const Stamp& g) {
    if (!r.persia) return g;
    // The whole stamp is copied first so the time of day survives; only the date fields are then
    // replaced.
    Stamp out = g;
    GregorianToPersian(g.year, g.month, g.day, &out.year, &out.month, &out.day);
    return out;
}

Day ToGregorian(const DateRules& r, const Day& c) {
    if (!r.persia) return c;
    Day g;
    PersianToGregorian(c.year, c.month, c.day, &g.year, &g.month, &g.day);
    return g;
}

void MonthSpan(const DateRules& r, Stamp* start, Stamp* end) {
    const Day first{r.chosen.year, r.chosen.month, 1};
    // The month's length is taken in the calendar in use, before conversion. A Persian month spans
    // parts of two Gregorian months, so each end has to be converted on its own.
    const Day last{r.chosen.year, r.chosen.month, CalendarMonthDays(r.persia, r.chosen.year, r.chosen.month)};
    *start = ToDeviceTime(r, At(ToGregorian(r, first), 0, 0, 0));
    *end = ToDeviceTime(r, At(ToGregorian(r, last), 23, 59, 59));
}

void DaySpan(const DateRules& r, Stamp* start, Stamp* end) {
    const Day g = ToGregorian(r, r.chosen);
    *start = ToDeviceTime(r, At(g, 0, 0, 0));
    *end = ToDeviceTime(r, At(g, 23, 59, 59));
}

FilePlace PlaceFile(const DateRules& r, const Stamp& deviceStart, const Stamp& deviceEnd) {
    FilePlace out;
    out.start = FromDeviceTime(r, deviceStart);
    out.end = FromDeviceTime(r, deviceEnd);
    // The calendar form serves only the mark and the row test; start and end stay Gregorian. With
    // a zone 8 hours ahead of UTC, a device start of 14 March 17:30 becomes 15 March 01:30, so it
    // marks index 14 and belongs to the row of the 15th.
    const Stamp shown = ToCalendar(r, out.start);
    if (shown.year == r.chosen.year && shown.month == r.chosen.month && shown.day >= 1 && shown.day <= 31)
        out.mark = shown.day - 1;
    out.inRow = CompareDay(shown, r.chosen) == 0;
    return out;
}

bool PlaceFindFileRecord(const DateRules& r, const Stamp& deviceStart, const Stamp& deviceEnd, bool marks[31],
                         Stamp* segStart, Stamp* segEnd) {
    const Stamp s = ToCalendar(r, FromDeviceTime(r, deviceStart));
    const Stamp e = ToCalendar(r, FromDeviceTime(r, deviceEnd));
    // The cap at 31 keeps d - 1 inside the marks array.
    const int days = std::min(31, CalendarMonthDays(r.persia, r.chosen.year, r.chosen.month));
    for (int d = 1; d <= days; ++d) {
        const Day day{r.chosen.year, r.chosen.month, d};
        // Marks are only ever set here, so one array can gather many records. Full dates are
        // compared, so a record from the last day of the previous month to day 2 marks days 1 and
        // 2.
        if (CompareDay(s, day) <= 0 && CompareDay(e, day) >= 0) marks[d - 1] = true;
    }
    // Comes after the marking loop, so a record that misses the chosen day still leaves its marks;
    // the segment outputs are then not written.
    if (CompareDay(e, r.chosen) < 0 || CompareDay(s, r.chosen) > 0) return false;
    *segStart = CompareDay(s, r.chosen) == 0 ? At(r.chosen, s.hour, s.minute, s.second) : At(r.chosen, 0, 0, 0);
    *segEnd = CompareDay(e, r.chosen) == 0 ? At(r.chosen, e.hour, e.minute, e.second) : At(r.chosen, 23, 59, 59);
    return true;
}

void SortByStartTime(std::vector<DaySegment>* segments) {
    // Stable, so segments starting at the same second keep the order in which they were added.
    std::stable_sort(segments->begin(), segments->end(), [](const DaySegment& a, const DaySegment& b) {
        return a.start.hour * 3600 + a.start.minute * 60 + a.start.second <
               b.start.hour * 3600 + b.start.minute * 60 + b.start.second;
    });
}

std::array<uint8_t, 116> PlaybackCondBytes(const DateRules& r, int32_t channelField, const Day& playDay, int hour,
                                           int minute, int second) {
    std::array<uint8_t, 116> b{};
    const Day g = ToGregorian(r, playDay);
    const Stamp start = ToDeviceTime(r, At(g, hour, minute, second));
    // The stop is built from the same Gregorian day and shifted separately, so in device time it
    // may fall on a different date from the start.
    const Stamp stop = ToDeviceTime(r, At(g, 23, 59, 59));
    StoreU32(&b[0], uint32_t(channelField));
    const int values[] = {start.year, start.month, start.day, start.hour, start.minute, start.second,
                          stop.year,  stop.month,  stop.day,  stop.hour,  stop.minute,  stop.second};
    // The twelve values fill bytes 4 to 51 in the order listed above; the bytes from 52 on stay
    // zero from the initialiser.
    for (int i = 0; i < 12; ++i) StoreU32(&b[4 + 4 * i], uint32_t(values[i]));
    return b;
}

uint32_t DevTypeOneChannelMask(const int32_t table[4]) {
    // The entries are added, not combined as bits: 3 and 3 give 8 + 8 = 16, which is the bit of
    // channel 4. Replacing the sum with an OR would change that result.
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        if (ChannelBit(table[i])) sum = std::trunc(sum + std::pow(2.0, table[i]));
    // Repeated high entries can pass 32 bits, as four entries of 31 sum to 2^33. The limit is
    // applied before the cast because converting an out-of-range double to an integer is
    // undefined.
    return sum >= 4294967296.0 ? 0xFFFFFFFFu : uint32_t(sum);
}

// The range test comes first because shifting a 32-bit value by a negative count or by 32 and more
// is undefined.
uint32_t ChannelBit(int channel) { return channel >= 0 && channel < 32 ? 1u << channel : 0; }

int FindRecordIndex(const std::vector<DaySegment>& records, const Stamp& at) {
    // Both ends count as inside, so a time shared by the end of one record and the start of the
    // next gives whichever comes first in the vector. The records need not be sorted.
    for (size_t i = 0; i < records.size(); ++i)
        if (timebar::CompareStamp(records[i].start, at) <= 0 && timebar::CompareStamp(records[i].end, at) >= 0)
            return int(i);
    return -1;
}

PackedDateTime OsdToLocal(const DateRules& r, PackedDateTime osd) {
    if (!r.utcDevice || !IsRealPackedDate(osd)) return osd;
    // Saved because Unpack drops this byte and Pack writes it as zero.
    const uint8_t reserved = osd.reserved;
    PackedDateTime out = Pack(FromDeviceTime(r, Unpack(osd)));
    out.reserved = reserved;
    return out;
}

PackedDateTime SeekTarget(const DateRules& r, const Day& playDay, int hour, int minute, int second) {
    // Uses the same conversions as the start time in PlaybackCondBytes, so a seek and a playback
    // request for the same moment name the same device time.
    return Pack(ToDeviceTime(r, At(ToGregorian(r, playDay), hour, minute, second)));
}

}  // namespace vistrel::pbcore
