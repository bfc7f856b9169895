// The stand-in's three record-search roads over a device's recordings, in
// the byte forms the client exchanges: the V40 road (DevType 0: a condition,
// then one entry per call), the list road (DevType 1: one call fills the
// caller's item buffer) and the FindFile road (DevType 2 and 3: a span and a
// channel mask, then one item per call). The shell hands the caller's
// buffers in; this module reads and writes only the bytes of the records.
// SearchTable is thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dremsim/recordings.h"
#include "dremsim/world.h"
#include "vistrel/date_time.h"

namespace dremsim {

// Answers of the V40 road's next-file call.
constexpr int32_t kFindFound = 1000;
constexpr int32_t kFindBusy = 1002;
constexpr int32_t kFindNoMore = 1003;

constexpr size_t kCondV40Size = 432;
constexpr size_t kRecordEntrySize = 188;
constexpr size_t kListItemSize = 124;
constexpr size_t kFindItemSize = 20;      // file-type argument 0
constexpr size_t kFindItemLongSize = 24;  // any other argument

struct SearchSetup {
    int64_t today = 0;                            // civil day number of the device's clock
    const vistrel::TimeZoneRule* zone = nullptr;  // a mode-2 device's zone; null: the system's
    bool refuse = false;                          // the road answers failure
    int busy = 0;                                 // V40: 1002 answers before the first file; -1 for ever
    bool endless = false;                         // V40, FindFile: the last file again instead of the end
};

// Times on the wire of a device: a device of device mode 2 keeps and answers
// UTC, the others their wall-clock time.
int64_t WireToDevice(const SimDevice& d, int64_t civil, const vistrel::TimeZoneRule* zone);
int64_t DeviceToWire(const SimDevice& d, int64_t civil, const vistrel::TimeZoneRule* zone);

class SearchTable {
public:
    // V40 road: cond holds the 432-byte condition (channel from 1 at 0, type
    // at 4: 0xFF or a V40 code, start at 48, end at 72). A find handle from
    // 1, or -1 and why.
    int32_t OpenV40(const SimDevice& d, const uint8_t* cond, const SearchSetup& s, std::string* why);
    // kFindFound with the 188-byte entry filled, kFindBusy, or kFindNoMore;
    // -1 for a handle that is not an open V40 search.
    int32_t NextV40(int32_t find, uint8_t* entry);
    // FindFile road: start and end are PackedDateTime (month 1-12, full
    // year), fileType 0 for all or a type 1 to 5. A find handle, or 0 and why.
    int32_t OpenFindFile(const SimDevice& d, uint32_t channelMask, const uint8_t* start, const uint8_t* end,
                         int32_t fileType, const SearchSetup& s, std::string* why);
    // 1 with the item filled (20 bytes for file type 0, else 24: month from
    // 0, year from 1900), 0 when no record is left; -1 for a handle that is
    // not an open FindFile search. Nothing past the item's size is written.
    int NextFindFile(int32_t find, uint8_t* item, int32_t fileType);
    // False for a handle that is not open on that road.
    bool CloseV40(int32_t find);
    bool CloseFindFile(int32_t find);
    size_t OpenCount() const;

private:
    struct Search {
        bool v40 = false;
        std::vector<RecordFile> files;
        size_t next = 0;
        int busy = 0;
        bool endless = false;
        SimDevice device;  // for its wire times: the device's mode alone
        const vistrel::TimeZoneRule* zone = nullptr;
    };
    bool Close(int32_t find, bool v40);
    mutable std::mutex mu_;
    std::map<int32_t, Search> open_;
    int32_t nextHandle_ = 1;
};

// The 116-byte condition of a playback by time (channel or mask at 0, start
// at 4, stop at 28, six LONGs each, wire time) into out's mask, start and
// stop (device time). Types 0 and 3 name a channel from 1, types 1 and 2 a
// mask. False and why for a channel or time that does not exist.
bool ReadPlaybackCond(const SimDevice& d, const uint8_t* cond, const vistrel::TimeZoneRule* zone, uint32_t* mask,
                      int64_t* start, int64_t* stop, std::string* why);

// The maximum item count at offset 164 of a list-road condition (0 when negative).
uint32_t ListMaxItems(const uint8_t* cond);
// List road: reads the query from the first item (day span at 68 and 92, type
// code at 120: 0 all, else a list code), writes the files of the span over
// the items (at most ListMaxItems) and their count at offset 168 of cond.
// False and why when refused (count 0 then).
bool ListSearch(const SimDevice& d, uint8_t* cond, uint8_t* items, const SearchSetup& s, std::string* why);

}  // namespace dremsim
