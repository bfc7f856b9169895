// Recordings of the simulated devices: files per channel and day, taken from
// the world file's explicit entries and day patterns. Times are the device's
// own wall-clock time, held as civil seconds (seconds since 1970-01-01 00:00
// of that calendar, no zone). Pure functions; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dremsim {

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

int64_t ToCivilSeconds(const CivilTime& t);
CivilTime FromCivilSeconds(int64_t s);
// "YYYY-MM-DD hh:mm:ss" (or "YYYY-MM-DD" with dateOnly); false for anything
// else, a date that does not exist included.
bool ParseCivil(const std::string& text, bool dateOnly, CivilTime* out);

// Recording types of the world file and what a device answers for them on
// each search road (the client's file-type choices 1 to 5; 0 searches all):
//   1 schedule, 2 motion, 3 alarm, 4 motion and alarm, 5 manual.
constexpr int kRecordTypes = 5;
// Code of a type in the V40 condition and its results (0 to 4).
int V40CodeOfType(int type);
// Code of a type in the list road's items: 2, 1, 4, 3, 3 (the query has no
// code for motion alone).
int ListCodeOfType(int type);

// An explicit recording of the world file.
struct RecordEntry {
    int channel = 0;  // 0-based; ignored for DevType 1 (device-wide files)
    int64_t start = 0, end = 0;
    int type = 1;
};

// Files of a day pattern: back-to-back files of fileMinutes between
// startHour and endHour, each followed by gapMinutes without recording, plus
// event files of their own type at given times of day.
struct RecordEvent {
    int secondOfDay = 0;
    int minutes = 1;
    int type = 3;
};
struct RecordDays {
    int64_t firstDay = 0, lastDay = 0;  // civil day numbers (seconds / 86400)
    int lastDays = 0;                   // nonzero: the days ending today instead
    std::vector<int> channels;          // 0-based; empty: every channel
    int startHour = 0, endHour = 24;
    int fileMinutes = 60;
    int gapMinutes = 0;
    int type = 1;
    std::vector<RecordEvent> events;
};

struct RecordFile {
    int channel = 0;  // 0-based; -1 for a DevType 1 file of all channels
    int64_t start = 0, end = 0;
    int type = 1;
    uint32_t size = 0;
    std::string name;
};

// The files of a device that overlap [from, to], ordered by start, then
// channel: at most kMaxFiles, the explicit ones and the earliest days first.
// today is the civil day number the "lastDays" patterns end on. Files of
// DevType 1 devices carry channel -1.
constexpr size_t kMaxFiles = 200000;
std::vector<RecordFile> FilesOf(int devType, int channels, const std::vector<RecordEntry>& entries,
                                const std::vector<RecordDays>& days, int64_t today, int64_t from, int64_t to);

}  // namespace dremsim
