/*
 * Answers recording searches for a simulated device in three wire layouts: two that open a handle
 * in the locked SearchTable and hand out one file per call, and ListSearch, which writes its whole
 * answer into the caller's buffer at once. A query's span is checked, shifted by WireToDevice to
 * the device's clock and given to FilesOf; the files found are shifted back by DeviceToWire as
 * they are written. Handles of both kinds come from one counter, and a flag in each search keeps
 * the two families of calls apart.
 */
#include "dremsim/search.h"

#include <algorithm>
#include <cstring>

#include "vistrel/bytes.h"

namespace dremsim {

namespace {

using vistrel::LoadU32;
using vistrel::StoreU32;

int32_t LoadI32(const uint8_t* p) { return int32_t(LoadU32(p)); }
void StoreI32(uint8_t* p, int32_t v) { StoreU32(p, uint32_t(v)); }

// Six LONGs year, month, day, hour, minute, second; false for a time that does not exist.
bool LoadSix(const uint8_t* p, int64_t* out) {
    CivilTime t{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8), LoadI32(p + 12), LoadI32(p + 16), LoadI32(p + 20)};
    if (t.year < 1970 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return false;
    // Converting there and back finds days the month lacks: 31 April comes back as 1 May, and 1 is
    // not 31.
    const int64_t s = ToCivilSeconds(t);
    const CivilTime back = FromCivilSeconds(s);
    if (back.day != t.day) return false;  // 31 April
    *out = s;
    return true;
}

void StoreSix(uint8_t* p, int64_t civil) {
    const CivilTime t = FromCivilSeconds(civil);
    const int v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) StoreI32(p + 4 * i, v[i]);
}

vistrel::PackedDateTime Pack(int64_t civil) {
    const CivilTime t = FromCivilSeconds(civil);
    return vistrel::PackedDateTime{uint8_t(t.second), uint8_t(t.minute), uint8_t(t.hour), 0,
                                   uint8_t(t.day),    uint8_t(t.month),  uint16_t(t.year)};
}

int64_t Unpack(const vistrel::PackedDateTime& p) {
    return ToCivilSeconds(CivilTime{p.year, p.month, p.day, p.hour, p.minute, p.second});
}

// The copy stops at size - 1 bytes over a zeroed field, so a name that is cut still ends in a
// zero: a field of 100 takes 99 bytes of text.
void CopyName(uint8_t* field, size_t size, const std::string& name) {
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), std::min(name.size(), size - 1));
}

}  // namespace

// Only deviceMode 2 shifts the time, from UTC to local; other modes pass it through unchanged. A
// null zone selects the library call that takes no rule.
int64_t WireToDevice(const SimDevice& d, int64_t civil, const vistrel::TimeZoneRule* zone) {
    if (d.deviceMode != 2) return civil;
    vistrel::PackedDateTime p = Pack(civil);
    if (zone)
        vistrel::PackedTimeUtcToLocal(&p, *zone);
    else
        vistrel::PackedTimeUtcToLocal(&p);
    return Unpack(p);
}

// The inverse of WireToDevice. Both must get the same zone within one search, or the answered
// times would not line up with the span asked for.
int64_t DeviceToWire(const SimDevice& d, int64_t civil, const vistrel::TimeZoneRule* zone) {
    if (d.deviceMode != 2) return civil;
    vistrel::PackedDateTime p = Pack(civil);
    if (zone)
        vistrel::PackedTimeLocalToUtc(&p, *zone);
    else
        vistrel::PackedTimeLocalToUtc(&p);
    return Unpack(p);
}

// Returns a handle, or -1 with *why set. The condition holds the channel from 1 at offset 0, the
// file type at 4 and the ends of the span at 48 and 72.
int32_t SearchTable::OpenV40(const SimDevice& d, const uint8_t* cond, const SearchSetup& s, std::string* why) {
    const int32_t channel = LoadI32(cond), code = LoadI32(cond + 4);
    int64_t from = 0, to = 0;
    if (s.refuse) {
        *why = "searches of this device fail (fault)";
        return -1;
    }
    if (channel < 1 || channel > d.channels) {
        *why = "channel " + std::to_string(channel) + " is not a channel from 1 of the device";
        return -1;
    }
    // 0xFF asks for files of any type; other codes run from 0 to kRecordTypes - 1.
    if (code != 0xFF && (code < 0 || code >= kRecordTypes)) {
        *why = "file type " + std::to_string(code) + " unknown";
        return -1;
    }
    if (!LoadSix(cond + 48, &from) || !LoadSix(cond + 72, &to)) {
        *why = "the span is not a real date and time";
        return -1;
    }
    Search search;
    search.v40 = true;
    search.busy = s.busy;
    search.endless = s.endless;
    // The mode is the one device field DeviceToWire reads later, so the search does not keep the
    // rest.
    search.device.deviceMode = d.deviceMode;
    search.zone = s.zone;
    from = WireToDevice(d, from, s.zone);
    to = WireToDevice(d, to, s.zone);
    // Files count channels from 0 and the query from 1, so a query for channel 3 matches f.channel
    // 2.
    for (auto& f : FilesOf(d.type, d.channels, d.recordings, d.recordDays, s.today, from, to))
        if (f.channel == channel - 1 && (code == 0xFF || V40CodeOfType(f.type) == code)) search.files.push_back(f);
    // The file list is complete before the lock is taken, so other callers wait only for the table
    // insert.
    std::lock_guard<std::mutex> lock(mu_);
    const int32_t h = nextHandle_++;
    open_[h] = std::move(search);
    return h;
}

int32_t SearchTable::NextV40(int32_t find, uint8_t* entry) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = open_.find(find);
    if (it == open_.end() || !it->second.v40) return -1;
    Search& s = it->second;
    // A negative count stays busy for good. A positive one loses one per call: busy 2 gives two
    // busy answers, then the first file.
    if (s.busy < 0) return kFindBusy;
    if (s.busy > 0) {
        --s.busy;
        return kFindBusy;
    }
    // An endless search steps back to its last file instead of ending. One that found nothing
    // still ends, as there is no file to repeat.
    if (s.endless && !s.files.empty() && s.next >= s.files.size()) s.next = s.files.size() - 1;
    if (s.next >= s.files.size()) return kFindNoMore;
    const RecordFile& f = s.files[s.next++];
    std::memset(entry, 0, kRecordEntrySize);
    CopyName(entry, 100, f.name);
    StoreSix(entry + 100, DeviceToWire(s.device, f.start, s.zone));
    StoreSix(entry + 124, DeviceToWire(s.device, f.end, s.zone));
    StoreU32(entry + 148, f.size);
    entry[185] = uint8_t(V40CodeOfType(f.type));
    return kFindFound;
}

// Failure is 0 here, not -1 as in OpenV40. File type 0 means any type, and 1 to kRecordTypes name
// one.
int32_t SearchTable::OpenFindFile(const SimDevice& d, uint32_t channelMask, const uint8_t* start, const uint8_t* end,
                                  int32_t fileType, const SearchSetup& s, std::string* why) {
    if (s.refuse) {
        *why = "searches of this device fail (fault)";
        return 0;
    }
    if (fileType < 0 || fileType > kRecordTypes) {
        *why = "file type " + std::to_string(fileType) + " unknown";
        return 0;
    }
    vistrel::PackedDateTime a, b;
    std::memcpy(&a, start, 8);
    std::memcpy(&b, end, 8);
    // The year is the one field wider than a byte, so it is loaded again through LoadU16 instead
    // of relying on the copied layout.
    a.year = vistrel::LoadU16(start + 6);
    b.year = vistrel::LoadU16(end + 6);
    uint8_t six[24];
    int64_t from = 0, to = 0;
    // Both times are rewritten as six LONGs so that LoadSix applies the same checks as for the
    // other searches.
    for (auto [p, out] : {std::pair{&a, &from}, std::pair{&b, &to}}) {
        const int v[6] = {p->year, p->month, p->day, p->hour, p->minute, p->second};
        for (int i = 0; i < 6; ++i) StoreI32(six + 4 * i, v[i]);
        if (!LoadSix(six, out)) {
            *why = "the span is not a real date and time";
            return 0;
        }
    }
    Search search;
    search.endless = s.endless;
    search.device.deviceMode = d.deviceMode;
    search.zone = s.zone;
    from = WireToDevice(d, from, s.zone);
    to = WireToDevice(d, to, s.zone);
    // Bit 0 of the mask is channel 0, so mask 5 picks channels 0 and 2. The bound of 32 is tested
    // first because shifting a 32-bit value by 32 or more is undefined.
    for (auto& f : FilesOf(d.type, d.channels, d.recordings, d.recordDays, s.today, from, to))
        if (f.channel >= 0 && f.channel < 32 && (channelMask >> f.channel & 1) && (fileType == 0 || f.type == fileType))
            search.files.push_back(f);
    std::lock_guard<std::mutex> lock(mu_);
    const int32_t h = nextHandle_++;
    open_[h] = std::move(search);
    return h;
}

// Returns 1 with an item, 0 at the end and -1 for a wrong handle. fileType does not filter here;
// it picks the layout, so the buffer must hold kFindItemSize bytes for 0 and kFindItemLongSize for
// other values.
int SearchTable::NextFindFile(int32_t find, uint8_t* item, int32_t fileType) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = open_.find(find);
    if (it == open_.end() || it->second.v40) return -1;
    Search& s = it->second;
    if (s.endless && !s.files.empty() && s.next >= s.files.size()) s.next = s.files.size() - 1;
    if (s.next >= s.files.size()) return 0;
    const RecordFile& f = s.files[s.next++];
    const size_t size = fileType == 0 ? kFindItemSize : kFindItemLongSize;
    std::memset(item, 0, size);
    StoreI32(item, f.channel);
    for (auto [off, civil] : {std::pair{size_t(4), f.start}, std::pair{size_t(12), f.end}}) {
        vistrel::PackedDateTime p = Pack(DeviceToWire(s.device, civil, s.zone));
        uint8_t* q = item + off;
        q[0] = p.second;
        q[1] = p.minute;
        q[2] = p.hour;
        q[3] = 0;
        q[4] = p.day;
        // Answered months count from 0 and years from 1900, unlike those of the query: March 2024
        // is written as 2 and 124.
        q[5] = uint8_t(p.month - 1);
        vistrel::StoreU16(q + 6, uint16_t(p.year - 1900));
    }
    if (size == kFindItemLongSize) StoreI32(item + 20, f.type);
    return 1;
}

// A handle of the other kind counts as not found and stays open.
bool SearchTable::Close(int32_t find, bool v40) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = open_.find(find);
    if (it == open_.end() || it->second.v40 != v40) return false;
    open_.erase(it);
    return true;
}

bool SearchTable::CloseV40(int32_t find) { return Close(find, true); }
bool SearchTable::CloseFindFile(int32_t find) { return Close(find, false); }

size_t SearchTable::OpenCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return open_.size();
}

// Types 0 and 3 send one channel from 1, which becomes a bit (channel 3 gives mask 4); for other
// types the number is the mask itself. Use the outputs only after true, since the mask is already
// written when the span is refused.
bool ReadPlaybackCond(const SimDevice& d, const uint8_t* cond, const vistrel::TimeZoneRule* zone, uint32_t* mask,
                      int64_t* start, int64_t* stop, std::string* why) {
    const int32_t channel = LoadI32(cond);
    if (d.type == 0 || d.type == 3) {
        if (channel < 1 || channel > d.channels || channel > 32) {
            *why = "channel " + std::to_string(channel) + " is not a channel from 1 of the device";
            return false;
        }
        *mask = 1u << (channel - 1);
    } else {
        *mask = uint32_t(channel);
    }
    if (!LoadSix(cond + 4, start) || !LoadSix(cond + 28, stop)) {
        *why = "the span is not a real date and time";
        return false;
    }
    *start = WireToDevice(d, *start, zone);
    *stop = WireToDevice(d, *stop, zone);
    return true;
}

uint32_t ListMaxItems(const uint8_t* cond) {
    const int32_t n = LoadI32(cond + 164);
    return n < 0 ? 0 : uint32_t(n);
}

// The first item is both the query and the first place for results, so its span and type must be
// read before the loop overwrites it. The caller's buffer needs room for as many items as offset
// 164 states.
bool ListSearch(const SimDevice& d, uint8_t* cond, uint8_t* items, const SearchSetup& s, std::string* why) {
    // The count is cleared before the checks, so a refused search reports no items.
    StoreI32(cond + 168, 0);
    const uint32_t max = ListMaxItems(cond);
    int64_t from = 0, to = 0;
    if (s.refuse) {
        *why = "searches of this device fail (fault)";
        return false;
    }
    if (max == 0) {
        *why = "no room for items (offset 164)";
        return false;
    }
    if (!LoadSix(items + 68, &from) || !LoadSix(items + 92, &to)) {
        *why = "the query item's span is not a real date and time";
        return false;
    }
    const int32_t code = LoadI32(items + 120);
    from = WireToDevice(d, from, s.zone);
    to = WireToDevice(d, to, s.zone);
    uint32_t n = 0;
    for (const auto& f : FilesOf(d.type, d.channels, d.recordings, d.recordDays, s.today, from, to)) {
        if (code != 0 && ListCodeOfType(f.type) != code) continue;
        if (n == max) break;
        uint8_t* item = items + size_t(n++) * kListItemSize;
        std::memset(item, 0, kListItemSize);
        CopyName(item + 4, 64, f.name);
        StoreSix(item + 68, DeviceToWire(d, f.start, s.zone));
        StoreSix(item + 92, DeviceToWire(d, f.end, s.zone));
        StoreU32(item + 116, f.size);
        StoreI32(item + 120, ListCodeOfType(f.type));
    }
    StoreI32(cond + 168, int32_t(n));
    return true;
}

}  // namespace dremsim
