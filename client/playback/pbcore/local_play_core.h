// The portable rules of local playback: reading a recording's name back into
// the file list's columns (by fixed character positions), the folders a local
// search walks, and the playback window's progress texts and seek maths.
// Stateless; the file list and the playback windows call it on the UI thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client_commands.h"

namespace vistrel::pbcore {

// Characters first..last of a name, 1-based and inclusive; empty when the
// range runs past the end.
std::wstring NameChars(std::wstring_view name, size_t first, size_t last);
// The number of a text's leading digits (blanks and a sign allowed before
// them); 0 for a text that starts with no digit.
int LeadingNumber(std::wstring_view text);

struct NameDate {
    int year = 0, month = 0, day = 0;
};
// The date of characters 6-13: year of its first four, month of its last four / 100,
// day of its last two.
NameDate DateOfName(std::wstring_view name);
// Channel box index 0 takes every name; 1-16 only names whose characters 3-4 read as it.
bool ChannelMatches(std::wstring_view name, int channelIndex);

// The file list's columns 1 to 4 of a name and a length.
std::wstring ChannelColumn(std::wstring_view name);
// Start and end "hh:mm:ss-hh:mm:ss" from characters 15-27, or the start
// alone from 15-20 when the name has no end time; missing parts stay empty.
std::wstring TimeColumn(std::wstring_view name);
// Whole MiB and the KiB left over of the low 32 bits: "%d.%03d".
std::wstring SizeColumn(uint64_t length);
// "AVI", "H264" or the name's last four characters.
std::wstring KindColumn(std::wstring_view name);

// What one folder entry does against the calendar's selected date.
struct LocalEntry {
    int markDay = -1;  // day index 0-30 to mark on the calendar, or -1
    bool row = false;  // listed
    std::wstring columns[4];
    std::wstring path;  // folder + name
};
// folder ends in a backslash. A name of another day only marks; a path longer
// than pathChars - 1 gets no row (paths are never cut).
LocalEntry ReadLocalEntry(std::wstring_view folder, std::wstring_view name, uint64_t length, const NameDate& selected,
                          size_t pathChars = 260);

// The folders of a file-type index (0 live records, 1 alarm, 2 remote clips,
// 3 downloads: "H264" first, then the device folder), each with its final
// backslash. Empty for another index.
std::vector<std::wstring> LocalSearchFolders(std::wstring_view videoRoot, std::wstring_view deviceName, int port,
                                             int kind);

// Progress of the playback window.
// "hh:mm:ss/hh:mm:ss" of played and total seconds.
std::wstring ProgressText(int64_t played, int64_t total);
// Key-frame progress: "0%" or "100%" for a file of one key frame, else current * 100 / count.
std::wstring KeyFramePercentText(int64_t current, int64_t count);
// Slider percent of played seconds (0 for a total of 0).
int SliderPercent(int64_t played, int64_t total);
// The end test of a progress in played time.
bool PositionAtEnd(float position);
// Seeks by slider percent: in milliseconds played, or in the file's own time.
int64_t SeekMilliseconds(int64_t totalSeconds, int percent);
int64_t SeekAbsolute(int64_t start, int64_t end, int percent);

// The local window's context menu.
struct LocalMenuInput {
    bool stopped = true;
    int family = -1;  // the device type of the open file's kind (KindOf); -1 none
    bool zoomed = false;
    bool fullScreen = false;
    int page = 0;
    int perPage = 16;
};
struct LocalMenuItem {
    int id;         // 0: separator
    int langIndex;  // -1: separator
    bool greyed;
};
std::vector<LocalMenuItem> LocalPlaybackMenu(const LocalMenuInput& in);

}  // namespace vistrel::pbcore
