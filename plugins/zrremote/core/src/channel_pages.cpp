/*
 * Converts between the records of a recording device and the texts and list positions shown on its
 * Display, Video, Record and Disk pages. A Show function fills a view from a record, and the
 * matching Apply function writes the edited view back into the caller's record, so fields without
 * a control keep their values. A list position of -1 means no selection, and Apply then leaves the
 * stored value alone. Video positions refer to the lists from DecodeAbilities, so ShowStream and
 * ApplyStream must be given the same lists. Disk rows are for display and are not written back.
 */
#include "zrremote/channel_pages.h"

#include <algorithm>
#include <cstring>

namespace zrremote {

using vistrel::devcfg::RecordCfg;
using vistrel::devcfg::RemoteAbilityEntry;
using vistrel::devcfg::RemoteAbilityItem;
using vistrel::devcfg::RemoteCompressionAbility;
using vistrel::devcfg::RemoteDiskCfg;
using vistrel::devcfg::RemoteDisplayCfg;
using vistrel::devcfg::RemoteStreamBlock;

namespace {

std::wstring Decimal(long long v) { return std::to_wstring(v); }

// A stored item number, or -1 when it lies outside the list.
int Position(uint32_t stored, int count) { return stored < uint32_t(count) ? int(stored) : -1; }

// The position of the item with value; -1 when none has it.
int Find(const AbilityList& list, uint32_t value) {
    // The first match wins, so a value listed twice shows at its earlier position.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == value) return int(i);
    return -1;
}

// Undoes Find: turns a selected position back into its item. The result points into the list, so
// it must not outlive the list or a change to it.
const AbilityItem* At(const AbilityList& list, int position) {
    return position >= 0 && size_t(position) < list.size() ? &list[size_t(position)] : nullptr;
}

// Limits the number to the 32-bit range before the cast, which would otherwise wrap: "-5" gives 0
// and "5000000000" gives 4294967295.
uint32_t Unsigned(std::wstring_view text) {
    long long v = LeadingNumber(text);
    return uint32_t(std::clamp<long long>(v, 0, 0xFFFFFFFFLL));
}

}  // namespace

// ---- Display page ------------------------------------------------------------

DisplayView ShowDisplay(const RemoteDisplayCfg& r) {
    DisplayView v;
    v.showName = r.showName != 0;
    v.name = vistrel::cfg::ReadGbk(r.channelName);
    v.showTime = r.showTime != 0;
    // A stored format outside the 2 time or 3 date choices shows as no selection, and ApplyDisplay
    // then keeps it.
    v.timeFormat = Position(r.timeFormat, 2);
    v.dateFormat = Position(r.dateFormat, 3);
    v.x = Decimal(r.timeX);
    v.y = Decimal(r.timeY);
    return v;
}

void ApplyDisplay(RemoteDisplayCfg& r, const DisplayView& v) {
    r.showName = v.showName ? 1 : 0;
    vistrel::cfg::WriteGbkTerminated(r.channelName, v.name);
    if (v.timeFormat >= 0) r.timeFormat = uint8_t(v.timeFormat);
    if (v.dateFormat >= 0) r.dateFormat = uint8_t(v.dateFormat);
    r.showTime = v.showTime ? 1 : 0;
    // A text that doesn't start with a number, including an empty one, stores 0 here; unlike the
    // formats above, the old position isn't kept.
    r.timeX = uint16_t(LeadingNumber(v.x));
    r.timeY = uint16_t(LeadingNumber(v.y));
}

// ---- Video page --------------------------------------------------------------

Abilities DecodeAbilities(const uint8_t* reply, size_t size) {
    Abilities a;
    if (!reply || size < offsetof(RemoteCompressionAbility, entries)) return a;
    uint32_t count = 0;
    // Copied bytewise because the reply is a plain byte buffer with no promised alignment for a
    // 32-bit read.
    std::memcpy(&count, reply + offsetof(RemoteCompressionAbility, count), 4);
    count = std::min<uint32_t>(count, RemoteCompressionAbility::kMaxEntries);
    const size_t header = offsetof(RemoteAbilityEntry, items);
    for (uint32_t e = 0; e < count; ++e) {
        // Entries sit at a fixed stride with room for all their items, so the next entry's place
        // doesn't depend on how many items this one uses.
        size_t at = offsetof(RemoteCompressionAbility, entries) + e * sizeof(RemoteAbilityEntry);
        if (at + header > size) break;
        uint32_t kind = 0, items = 0;
        std::memcpy(&kind, reply + at, 4);
        std::memcpy(&items, reply + at + offsetof(RemoteAbilityEntry, count), 4);
        items = std::min<uint32_t>(items, RemoteAbilityEntry::kMaxItems);
        AbilityList list;
        for (uint32_t i = 0; i < items; ++i) {
            size_t item = at + header + i * sizeof(RemoteAbilityItem);
            // An item cut off by the end of the reply ends this list, but the items before it are
            // still stored below.
            if (item + sizeof(RemoteAbilityItem) > size) break;
            AbilityItem x;
            std::memcpy(&x.value, reply + item, 4);
            x.name =
                vistrel::cfg::ReadGbk(reinterpret_cast<const char*>(reply + item + 4), sizeof(RemoteAbilityItem::name));
            list.push_back(std::move(x));
        }
        // The kind picks the target list; kinds 1 and 2 fill resolutions[0] and resolutions[1],
        // and unlisted kinds are skipped. When a kind occurs twice, the later entry replaces the
        // earlier one. The Present flags record that an entry came, even when its list is empty.
        switch (kind) {
        case 0:
            if (list.size() > 2) list.resize(2);
            a.streamTypes = std::move(list);
            a.streamTypesPresent = true;
            break;
        case 1:
        case 2: a.resolutions[kind - 1] = std::move(list); break;
        case 4:
            a.frameRates = std::move(list);
            a.frameRatesPresent = true;
            break;
        case 5:
            a.bitRateTypes = std::move(list);
            a.bitRateTypesPresent = true;
            break;
        case 6:
            a.maxBitRates = std::move(list);
            a.maxBitRatesPresent = true;
            break;
        default: break;
        }
    }
    return a;
}

// Turns a typed rate in units of 1024 into the stored form, marked with the custom flag. "512"
// becomes 524288 and anything below 32, also an empty text, becomes 32768. From 2097152 on, the
// product would no longer fit in 31 bits, so the rate stays at 0x7FFFFFFF.
uint32_t CustomBitRate(std::wstring_view kbps) {
    constexpr long long kMax = 0x7FFFFFFF;
    long long v = LeadingNumber(kbps);
    long long rate = v >= kMax / 1024 + 1 ? kMax : v < 32 ? 32768 : v * 1024;
    return uint32_t(rate) | RemoteStreamBlock::kCustomBitRate;
}

// Reverses CustomBitRate: drops the top bit, then divides, so 524288 with that bit set shows as
// "512".
std::wstring CustomRateText(uint32_t stored) { return Decimal((stored & 0x7FFFFFFFu) / 1024); }

// Maps value 0 to block 0 and value 1 to block 3; other values have no block and give -1, which
// callers must test before indexing.
int StreamBlockIndex(uint32_t value) { return value == 0 ? 0 : value == 1 ? 3 : -1; }

// Looks up each stored value in the ability lists, since the page works with positions. A value
// the device doesn't list shows as -1, and ApplyStream then leaves it as stored.
StreamView ShowStream(const RemoteStreamBlock& b, const AbilityList& resolutions, const Abilities& a) {
    StreamView v;
    v.resolution = Find(resolutions, b.resolution);
    v.streamMode = Position(b.streamMode, 2);
    v.frameRate = Find(a.frameRates, b.frameRate);
    v.bitRateType = Find(a.bitRateTypes, b.bitRateType);
    v.qualityEnabled = v.bitRateType == 0;
    v.videoFormat = b.videoFormat;
    v.audioFormat = b.audioFormat;
    v.quality = Position(b.quality, 6);
    // A custom rate matches no list value, so the last item is selected instead and the rate
    // itself goes to the text field.
    if (b.maxBitRate & RemoteStreamBlock::kCustomBitRate) {
        v.customEnabled = true;
        v.maxBitRate = a.maxBitRates.empty() ? -1 : int(a.maxBitRates.size()) - 1;
        v.custom = CustomRateText(b.maxBitRate);
    } else {
        v.maxBitRate = Find(a.maxBitRates, b.maxBitRate);
    }
    return v;
}

// Writes the selected items' values, not their positions. The resolution list is passed separately
// because there is more than one; it must be the one ShowStream used.
void ApplyStream(RemoteStreamBlock& b, const StreamView& v, const AbilityList& resolutions, const Abilities& a) {
    if (v.streamMode >= 0) b.streamMode = uint8_t(v.streamMode);
    if (const AbilityItem* x = At(resolutions, v.resolution)) b.resolution = uint8_t(x->value);
    if (const AbilityItem* x = At(a.frameRates, v.frameRate)) b.frameRate = x->value;
    if (const AbilityItem* x = At(a.bitRateTypes, v.bitRateType)) b.bitRateType = uint8_t(x->value);
    // Tests the record's type, so it must follow the line that stores a newly chosen type. With
    // another type the old quality stays.
    if (b.bitRateType == 0 && v.quality >= 0) b.quality = uint8_t(v.quality);
    // The custom item's own value is just a marker; the rate to store comes from the text.
    if (const AbilityItem* x = At(a.maxBitRates, v.maxBitRate))
        b.maxBitRate = x->value == kCustomRateItem ? CustomBitRate(v.custom) : x->value;
}

// ---- Record page -------------------------------------------------------------

RecordDayView ShowRecordDay(const RecordCfg& r, int day) {
    RecordDayView v;
    // Set before the range test, so a day outside the week still returns a view with no modes
    // selected.
    v.modes.fill(-1);
    if (day < 0 || day >= int(RecordCfg::kDays)) return v;
    v.allDay = r.days[day].allDay != 0;
    if (v.allDay) v.allDayMode = Position(r.days[day].allDayType, kRecordModes);
    // Period k takes four texts from 4 * k on: start hour, start minute, end hour, end minute.
    // Period 2 therefore starts at text 8. ApplyRecord and CheckSchedulePeriods rely on the same
    // order.
    for (size_t k = 0; k < RecordCfg::kSegments; ++k) {
        const auto& s = r.segments[day][k];
        v.periods[4 * k] = Decimal(s.time.startHour);
        v.periods[4 * k + 1] = Decimal(s.time.startMinute);
        v.periods[4 * k + 2] = Decimal(s.time.endHour);
        v.periods[4 * k + 3] = Decimal(s.time.endMinute);
        v.modes[k] = Position(s.recordType, kRecordModes);
    }
    return v;
}

RecordView ShowRecord(const RecordCfg& r, int day) {
    RecordView v;
    v.enabled = r.scheduled == 1;
    v.day = ShowRecordDay(r, day);
    v.preRecord = Position(r.preRecordIndex, kPreRecordItems);
    v.delay = Position(r.delayIndex, kDelayItems);
    v.retention = Decimal(r.expiryDays);
    return v;
}

// Returns a message for the user, or nullptr when there is nothing to report. The periods are
// checked before the first write, so a refused page leaves the record untouched. A day outside the
// week also returns nullptr, with nothing stored.
const wchar_t* ApplyRecord(RecordCfg& r, int day, const RecordView& v) {
    if (const wchar_t* message = CheckSchedulePeriods(v.day.periods)) return message;
    if (day < 0 || day >= int(RecordCfg::kDays)) return nullptr;
    r.scheduled = v.enabled ? 1 : 0;
    r.days[day].allDay = v.day.allDay ? 1 : 0;
    if (v.day.allDayMode >= 0) r.days[day].allDayType = uint8_t(v.day.allDayMode);
    for (size_t k = 0; k < RecordCfg::kSegments; ++k) {
        auto& s = r.segments[day][k];
        // The casts to 8 bits lose nothing, because the check above has limited hours to 0 - 24
        // and minutes to 0 - 60.
        s.time.startHour = uint8_t(LeadingNumber(v.day.periods[4 * k]));
        s.time.startMinute = uint8_t(LeadingNumber(v.day.periods[4 * k + 1]));
        s.time.endHour = uint8_t(LeadingNumber(v.day.periods[4 * k + 2]));
        s.time.endMinute = uint8_t(LeadingNumber(v.day.periods[4 * k + 3]));
        if (v.day.modes[k] >= 0) s.recordType = uint8_t(v.day.modes[k]);
    }
    // From here on the settings belong to the whole record, not to the chosen day.
    if (v.preRecord >= 0) r.preRecordIndex = uint32_t(v.preRecord);
    if (v.delay >= 0) r.delayIndex = uint32_t(v.delay);
    r.expiryDays = Unsigned(v.retention);
    return nullptr;
}

// ---- Disk page -----------------------------------------------------------------

const wchar_t* DiskStateText(uint32_t state) {
    static const wchar_t* const texts[] = {L"Normal", L"Unformat", L"Error",         L"SMART", L"Mismatch",
                                           L"Sleep",  L"Offline",  L"Normal-Expand", L"Unknow"};
    // States 0 to 8 index the table; 9 and above share the text of state 8.
    return state < 9 ? texts[state] : L"Unknow";
}

const wchar_t* DiskKindText(uint32_t kind) {
    static const wchar_t* const texts[] = {L"Local HDD", L"ESATA HDD", L"NAS HDD", L"iSCSI HDD", L"Array virtual disk"};
    return kind < 5 ? texts[kind] : L"Unknow";
}

std::vector<DiskRow> DiskRows(const RemoteDiskCfg& r) {
    std::vector<DiskRow> rows;
    // The stored count is capped so that it can't lead past the end of the disks array.
    size_t count = std::min<size_t>(r.count, RemoteDiskCfg::kMaxDisks);
    for (size_t i = 0; i < count; ++i) {
        const auto& d = r.disks[i];
        DiskRow row;
        row.number = Decimal(d.number);
        row.capacity = Decimal(d.capacityMb) + L"MB";
        row.free = Decimal(d.freeMb) + L"MB";
        row.state = DiskStateText(d.state);
        row.group = Decimal(d.group);
        row.kind = DiskKindText(d.kind);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zrremote
