// Helpers of the client core shared by the dialogs: the portable helpers under
// their client names, and the ones that need a window, a device context or
// GDI+ (edit-number check, disk space, the Arial font, image painters).
#pragma once
#include <windows.h>

#include <gdiplus.h>

#include <cstdint>
#include <string>

#include "vistrel/calendar.h"
#include "vistrel/date_time.h"
#include "vistrel/date_time_win.h"
#include "vistrel/helper_env.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel/text_helpers.h"
#include "vistrel/wall_layout.h"

using vistrel::AppendEndTimeToFileName;
using vistrel::DayOfYear;
using vistrel::FormatHtmlColor;
using vistrel::GbkToUtf8;
using vistrel::GbkToWide;
using vistrel::GetCurrentDateParts;
using vistrel::GetFileNameOfPath;
using vistrel::GetFolderOfPath;
using vistrel::GetWallSizeForCount;
using vistrel::GregorianToJulianDay;
using vistrel::GregorianToPersian;
using vistrel::IsLeapYearGregorian;
using vistrel::IsLeapYearGregorianEx;
using vistrel::IsPersianLeapYear;
using vistrel::IsRecordFileValid;
using vistrel::IsTextFreeOfQuote;
using vistrel::IsTextOfChars;
using vistrel::JulianDayToGregorian;
using vistrel::JulianDayToPersian;
using vistrel::MidByPosition;
using vistrel::NormalizePackedDate;
using vistrel::PackedDateTime;
using vistrel::PackedTimeLocalToUtc;
using vistrel::PackedTimeUtcToLocal;
using vistrel::ParseHtmlColor;
using vistrel::ParseIPv4Text;
using vistrel::ParseMacText;
using vistrel::PersianDayNumber;
using vistrel::PersianMonthDays;
using vistrel::PersianToGregorian;
using vistrel::PersianToJulianDay;
using vistrel::Utf8ToWide;
using vistrel::WideToGbk;
using vistrel::WideToUtf8;

// Wall layouts on Windows rectangles.
void SplitRectGrid(const RECT& rect, int rows, int columns, RECT* out);
BOOL CalcWallLayout(const RECT& rect, int size, const RECT& margins, RECT* out);

int CompareSystemTime(SYSTEMTIME a, SYSTEMTIME b);

// Check of a digit-only edit field, called from its change handler: refuses
// characters outside allowed (the last accepted text comes back), limits the
// value to maximum and, with refuseLeadingZero, replaces a leading zero by
// zeroText. lastGood holds the last accepted text. TRUE when the text stands.
BOOL CheckEditNumber(HWND edit, const wchar_t* allowed, std::wstring& lastGood, int maximum, int minimum,
                     BOOL checkRange, BOOL refuseLeadingZero, const wchar_t* zeroText);

// The disk that holds folder, asked of the folder itself (a volume mounted in a folder
// of a drive is its own disk) or, for one not made yet, of its nearest existing parent:
// the bytes this user may still write on it and its size. False when no folder on the
// way can be asked (a disk gone); the figures are 0 then.
bool MeasureDisk(const wchar_t* folder, uint64_t* freeBytes, uint64_t* totalBytes);
// The free bytes of MeasureDisk in whole megabytes; 0 when the disk cannot be asked
// (callers then refuse to record).
float GetDiskFreeSpaceMB(const wchar_t* folder);
// The same for the save folder (the SaveFilePath setting); any thread.
float SaveFolderFreeSpaceMB();
// The size of a file in bytes as the file itself tells it (opened for its attributes, sharing
// everything with whoever writes it); 0 when it cannot be read (missing, or no path).
uint64_t FileSizeOf(const wchar_t* path);

// The font of the custom controls: Arial of the given height.
LOGFONTW MakeArialLogFont(int height);
HFONT CreateArialFontHandle(int height);

// Paint an image into a rectangle: once, scaled (stretch), or repeated from
// left to right with 10 pixels of overlap. DrawImageInRect stretches every
// copy to the rectangle's height, DrawImageTiled keeps the image's height.
void DrawImageInRect(HDC dc, const RECT& rect, BOOL stretch, Gdiplus::Image* image);
void DrawImageTiled(HDC dc, const RECT& rect, BOOL stretch, Gdiplus::Image* image);
