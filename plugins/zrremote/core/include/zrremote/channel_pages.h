// What the display, video, record and disk pages show of their records and
// what "Set" writes back: RemoteDisplayCfg, RemoteCompressionCfg with the
// device's compression abilities, RecordCfg and RemoteDiskCfg (vistrel/devcfg)
// to page values and back.
//
// List selections are positions (-1: none). A stored value that is no item of
// its list shows no selection, and a list left without selection writes the
// stored value back unchanged. Standard C++ only; the pages call it on the
// dialog's thread. Stateless.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/devcfg/classic_picture.h"
#include "vistrel/devcfg/remote_records.h"
#include "zrremote/page_services.h"

namespace zrremote {

// ---- Display page ------------------------------------------------------------

constexpr int kChannelNameChars = 31;  // bytes of the name field before its terminator

struct DisplayView {
    bool showName = false, showTime = false;
    std::wstring name, x, y;
    int timeFormat = -1;  // 0 "24-hours", 1 "12-hours"
    int dateFormat = -1;  // 0..2
};
DisplayView ShowDisplay(const vistrel::devcfg::RemoteDisplayCfg& r);
// Name cut to 31 bytes of code page 936 on a character boundary; coordinates
// as decimal numbers truncated to 16 bits; the other bytes as read.
void ApplyDisplay(vistrel::devcfg::RemoteDisplayCfg& r, const DisplayView& v);

// ---- Video page --------------------------------------------------------------

struct AbilityItem {
    uint32_t value;
    std::wstring name;
};
using AbilityList = std::vector<AbilityItem>;

// The lists of a compression abilities reply. present: an entry of the kind
// was met (its list replaces what the page showed).
struct Abilities {
    AbilityList streamTypes, resolutions[2], frameRates, bitRateTypes, maxBitRates;
    bool streamTypesPresent = false, frameRatesPresent = false, bitRateTypesPresent = false, maxBitRatesPresent = false;
};
// Decodes at most 12 entries and 256 items per entry, each read only when it
// lies wholly inside the size bytes; names within their 48 bytes. The last
// entry of a kind wins; stream types keep their first two items.
Abilities DecodeAbilities(const uint8_t* reply, size_t size);

constexpr uint32_t kCustomRateItem = 0xFFFFFFFFu;  // the maximum bit rate list's custom entry
// The maximum bit rate of a custom rate text: kbps x 1024 with bit 31 set,
// raised to 32768 and clamped to bits 0-30.
uint32_t CustomBitRate(std::wstring_view kbps);
// The text the custom edit shows for a stored custom rate (bits 0-30 / 1024).
std::wstring CustomRateText(uint32_t stored);

// The controls of one stream block: positions in their lists.
struct StreamView {
    int streamMode = -1, resolution = -1, frameRate = -1, bitRateType = -1, quality = -1, maxBitRate = -1;
    int videoFormat = -1, audioFormat = -1;  // item numbers of lists that stay empty
    bool qualityEnabled = false, customEnabled = false;
    std::wstring custom;
};
// The block a stream type value edits: 0 the first, 1 the last; -1 for others.
int StreamBlockIndex(uint32_t streamTypeValue);
// The block as the page shows it with the lists of abilities.
StreamView ShowStream(const vistrel::devcfg::RemoteStreamBlock& b, const AbilityList& resolutions, const Abilities& a);
// Writes the page's choices into the block; unchosen lists keep their bytes,
// image quality only when the bit-rate type's value is 0.
void ApplyStream(vistrel::devcfg::RemoteStreamBlock& b, const StreamView& v, const AbilityList& resolutions,
                 const Abilities& a);

// ---- Record page -------------------------------------------------------------

constexpr int kRecordModes = 5, kPreRecordItems = 8, kDelayItems = 7;

struct RecordDayView {
    bool allDay = false;
    int allDayMode = -1;
    PeriodTexts periods;            // 4k .. 4k + 3: start hour, start minute, end hour, end minute
    std::array<int, 8> modes = {};  // positions, -1 none
};
RecordDayView ShowRecordDay(const vistrel::devcfg::RecordCfg& r, int day);

struct RecordView {
    bool enabled = false;
    RecordDayView day;
    int preRecord = -1, delay = -1;
    std::wstring retention;
};
RecordView ShowRecord(const vistrel::devcfg::RecordCfg& r, int day);
// Runs the schedule check over the periods and, when they pass, writes the
// shown day, the enable flag, delay, pre-record and retention; returns the
// check's message (r untouched) or nullptr.
const wchar_t* ApplyRecord(vistrel::devcfg::RecordCfg& r, int day, const RecordView& v);

// ---- Disk page -----------------------------------------------------------------

struct DiskRow {
    std::wstring number, capacity, free, state, group, kind;
};
// One row per entry the count gives, at most 8.
std::vector<DiskRow> DiskRows(const vistrel::devcfg::RemoteDiskCfg& r);
const wchar_t* DiskStateText(uint32_t state);
const wchar_t* DiskKindText(uint32_t kind);

}  // namespace zrremote
