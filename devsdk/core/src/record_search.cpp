// The device object's record search: the date list, the day file lists of the days that hold
// the whole range, and the entries of the chosen kind in local time.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "sorvik/answers.h"
#include "sorvik/device.h"
#include "sorvik/qdsy_packet.h"
#include "vistrel/bytes.h"
#include "vistrel/helper_env.h"
#include "vistrel/date_time.h"

namespace sorvik {
namespace {

constexpr uint32_t kListSize = 16388;
constexpr uint32_t kMaxDates = 4096;
constexpr uint32_t kDayEntrySize = 100;
constexpr uint32_t kMaxDayEntries = (kListSize - 8) / kDayEntrySize;  // 163
static_assert(kMaxDayEntries == kMaxRecordFileItems, "one day list fills the caller's array");

// Field by field, as unsigned numbers: 1 a later, -1 a earlier, 0 equal.
int CompareTimes(const uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The PC's offset from UTC in seconds (local wall clock minus UTC); 0 when it cannot be told.
int64_t PcUtcOffset() {
    const int64_t now = vistrel::GetHelperEnvironment().Now();
    std::tm tm{};
    if (!vistrel::LocalTimeParts(now, &tm)) return 0;
    const int64_t wall = DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) * 86400 +
                         tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return wall - now;
}

// Breaks t down into year, month, day, hour, minute, second; out untouched when it cannot.
void Breakdown(int64_t t, uint32_t out[6]) {
    std::tm tm{};
    if (!vistrel::LocalTimeParts(t, &tm)) return;
    out[0] = uint32_t(tm.tm_year + 1900);
    out[1] = uint32_t(tm.tm_mon + 1);
    out[2] = uint32_t(tm.tm_mday);
    out[3] = uint32_t(tm.tm_hour);
    out[4] = uint32_t(tm.tm_min);
    out[5] = uint32_t(tm.tm_sec);
}

bool KindTaken(uint32_t kind, const uint8_t* entry) {
    auto flag = [&](size_t at) { return vistrel::LoadU32(entry + at) != 0; };
    switch (kind) {
    case 1: return flag(76);
    case 2: return flag(80);
    case 3: return flag(84) || flag(88);
    case 4: return flag(92);
    default: return true;
    }
}

}  // namespace

bool DvsPro16::ReadDateList(std::vector<uint8_t>* out, size_t* received) {
    if (!out || !conn_->online()) return false;
    std::vector<uint8_t> answer;
    if (!conn_->Ask(WANT_DB_DATE, nullptr, 0, kCodeDbDate, &answer, 3 * timings_.replyWaitMs)) return false;
    if (received) *received = std::min<size_t>(answer.size(), kListSize);
    answer.resize(kListSize);
    *out = std::move(answer);
    return true;
}

bool DvsPro16::ReadDayFiles(uint32_t day, std::vector<uint8_t>* out, size_t* received) {
    if (!out || !conn_->online()) return false;
    uint8_t ask[4];
    vistrel::StoreU32(ask, day);
    std::vector<uint8_t> answer;
    if (!conn_->Ask(WANT_DB_DAY_FILE, ask, 4, kCodeDbDayFile, &answer)) return false;
    if (received) *received = std::min<size_t>(answer.size(), kListSize);
    answer.resize(kListSize);
    *out = std::move(answer);
    return true;
}

int SearchRecordLists(const uint32_t times[12], uint32_t type, RecordSearchResult* result, int64_t pcOffset,
                      const DateListReader& readDates, const DayListReader& readDay) {
    std::vector<uint8_t> dates;
    size_t received = 0;
    if (!result || !readDates(&dates, &received)) return 2;
    result->count = 0;
    // A range ending before it starts lies in no day.
    if (CompareTimes(times, times + 6) > 0) return 0;
    // Counts are the device's word: only dates and entries that arrived are read.
    const uint32_t datesPresent = received < 4 ? 0 : uint32_t((received - 4) / 4);
    const uint32_t dateCount = std::min({vistrel::LoadU32(dates.data()), kMaxDates, datesPresent});
    uint32_t lastOffset = 0;
    int64_t shift = 0;
    bool dayRead = false;
    for (uint32_t i = 0; i < dateCount; ++i) {
        const uint32_t date = vistrel::LoadU32(dates.data() + 4 + 4 * i);
        const uint32_t dayStart[6] = {date >> 16, (date >> 8) & 0xFF, date & 0xFF, 0, 0, 0};
        const uint32_t dayEnd[6] = {date >> 16, (date >> 8) & 0xFF, date & 0xFF, 23, 59, 59};
        if (CompareTimes(times, dayStart) < 0 || CompareTimes(times + 6, dayEnd) > 0) continue;
        // One day holds the range: a date the list repeats is not read again.
        if (dayRead) break;
        dayRead = true;
        std::vector<uint8_t> files;
        if (!readDay(date, &files, &received)) return 2;
        const uint32_t offset = vistrel::LoadU32(files.data());
        if (offset != lastOffset) {
            // The device's offset against the PC's; the shift stays for further lists of the same offset.
            shift = (pcOffset >= -86400 && pcOffset <= 86400) ? int64_t(int32_t(offset)) - pcOffset : 0;
            lastOffset = offset;
        }
        const uint32_t present = received < 8 ? 0 : uint32_t((received - 8) / kDayEntrySize);
        const uint32_t count = std::min({vistrel::LoadU32(files.data() + 4), kMaxDayEntries, present});
        uint32_t start[6] = {}, end[6] = {};
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* e = files.data() + 8 + k * kDayEntrySize;
            Breakdown(int64_t(vistrel::LoadU32(e + 64)) + shift, start);
            Breakdown(int64_t(vistrel::LoadU32(e + 68)) + shift, end);
            if (!KindTaken(type, e)) continue;
            RecordFileItem& item = result->items[result->count++];
            std::memcpy(item.name, e, 64);
            std::memcpy(item.start, start, sizeof start);
            std::memcpy(item.end, end, sizeof end);
            item.value = vistrel::LoadU32(e + 96);
        }
    }
    return 0;
}

int DvsPro16::QueryRecordFile(const uint32_t times[12], uint32_t type, void* resultRecord) {
    return SearchRecordLists(
        times, type, static_cast<RecordSearchResult*>(resultRecord), PcUtcOffset(),
        [this](std::vector<uint8_t>* list, size_t* received) { return ReadDateList(list, received); },
        [this](uint32_t day, std::vector<uint8_t>* list, size_t* received) {
            return ReadDayFiles(day, list, received);
        });
}

}  // namespace sorvik
