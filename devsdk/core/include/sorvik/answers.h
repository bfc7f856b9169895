// The answers of the configuration channel, the record search and the download as pure
// functions over received bytes, so that every path from device bytes to the caller's memory
// can be checked without a connection. The device object (DvsPro16) calls them on the
// caller's thread (reads, search) and on its download thread (DumpTaker).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sorvik/dvs.h"
#include "sorvik/ps_writer.h"

namespace sorvik {

// A configuration answer to a read of `size` bytes of `wireCommand`: 1 copied into buffer, 0
// another command or too short, 101 (versions 2 to 4) a length word other than size. The
// buffer is written only for 1.
uint32_t TakeConfigAnswer(const std::vector<uint8_t>& answer, uint32_t wireCommand, int version, void* buffer,
                          uint32_t size);

// Reads a record list: true with the 16388-byte list (zero-filled) and the bytes received.
using DateListReader = std::function<bool(std::vector<uint8_t>* list, size_t* received)>;
using DayListReader = std::function<bool(uint32_t day, std::vector<uint8_t>* list, size_t* received)>;
// The search over the lists: 0 done (result->count items written, at most
// kMaxRecordFileItems: the entries of the one day that holds the range, read once however
// often the date list names it; none for a range that ends before it starts), 2 a list could
// not be read. pcOffset: the PC's offset from UTC in seconds.
int SearchRecordLists(const uint32_t times[12], uint32_t type, RecordSearchResult* result, int64_t pcOffset,
                      const DateListReader& readDates, const DayListReader& readDay);

// The download thread's handling of the data connection's packets.
class DumpTaker {
public:
    enum class Step { More, Done, Failed };
    DumpTaker(PSWriter& writer, std::atomic<uint64_t>& received) : writer_(writer), received_(received) {}
    Step Take(uint32_t infoType, const std::vector<uint8_t>& payload);

private:
    PSWriter& writer_;
    std::atomic<uint64_t>& received_;
};

}  // namespace sorvik
