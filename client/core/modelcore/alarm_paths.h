// File paths of the alarm reactions: the recording and the picture of a
// channel's alarm below the video and capture folders, with the device name
// made safe as a folder name first.
#pragma once
#include <string>
#include <string_view>

namespace vistrel::model {

// A device name as one part of a file path: characters that a Windows file
// name cannot hold (< > : " / \ | ? * and control characters) and those that
// code page 936 cannot carry (the library gets the path in it) become '_',
// leading and trailing dots and spaces go. An ordinary name comes back as it
// is; a name with nothing left becomes "_".
std::wstring SanitizePathPart(std::wstring_view name);

struct AlarmTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// folder\Alarm\<device>_<port, 5 digits>\CH<channel, 2 digits>_<date>_<time>.avi
// channelNumber is 1-based; the device name is sanitised.
std::wstring AlarmRecordPath(std::wstring_view videoFolder, std::wstring_view deviceName, int port,
                             int channelNumber, const AlarmTimeParts& t);
// folder\Alarm\<device>_<port, 5 digits>\CH<channel>_<date>_<time>.bmp
std::wstring AlarmCapturePath(std::wstring_view captureFolder, std::wstring_view deviceName, int port,
                              int channelNumber, const AlarmTimeParts& t);

// Room for a path: the wide text with its zero in wideChars characters (0:
// no limit) and its code page 936 form with its zero in gbkBytes bytes.
bool PathFits(std::wstring_view path, size_t wideChars, size_t gbkBytes);

}  // namespace vistrel::model
