// Small text, time and file helpers shared by the client's dialogs: checks of
// typed text, parsers of device-record texts, e-map colour texts and path helpers
// (the record-file rules are in record_files.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vistrel/date_time.h"

namespace vistrel {

// True when every character of text occurs in allowed (an empty text is true).
bool IsTextOfChars(std::wstring_view text, std::wstring_view allowed);
// False when the text holds a single quote.
bool IsTextFreeOfQuote(std::wstring_view text);
// Characters start..end counted from 1, both included; empty unless
// start < end <= length.
std::wstring MidByPosition(std::wstring_view text, int start, int end);

// The decision of the check of a digit-only edit field, without the control:
// text is what the control holds, lastGood the last accepted text (updated).
struct EditNumberCheck {
    bool result = true;
    bool setText = false;   // the control's text must become newText
    std::wstring newText;
};
EditNumberCheck CheckEditNumberText(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood,
                                    int maximum, int minimum, bool checkRange, bool refuseLeadingZero,
                                    std::wstring_view zeroText);
// The first step of every edit-field check: an empty text forgets lastGood, a text
// with other characters than allowed goes back to lastGood (result false), any
// other text becomes lastGood.
EditNumberCheck KeepLastGoodText(const std::wstring& text, std::wstring_view allowed, std::wstring& lastGood);

// Up to four '.'-separated decimal fields, each stored modulo 256 (missing
// fields and fields without digits give 0). Null outputs are skipped.
void ParseIPv4Text(std::string_view text, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3);
// Six two-character fields at positions 0, 3, 6, 9, 12 and 15; '0'-'9' count
// 0-9, letters 10-35, anything else (and a missing character) 0.
void ParseMacText(std::string_view text, uint8_t* b0, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                  uint8_t* b5);

// "#rrggbb" <-> a Windows COLORREF (0x00bbggrr).
uint32_t ParseHtmlColor(std::wstring_view text);
std::wstring FormatHtmlColor(uint32_t color);

// -1, 0 or 1 by year, month, day, hour, minute and second.
int CompareSystemTime(SystemTime a, SystemTime b);
// A day number within the year for comparing dates of one year: Gregorian
// 1-based day of the year (every fourth year with 29 February); with the
// Persia setting the date is Persian and the number is its 1-based day of
// the Persian year. 0 for a month outside 1 to 12.
int DayOfYear(int year, int month, int day);

// From the last backslash (included) to the end; empty without a backslash.
std::wstring GetFileNameOfPath(std::wstring_view path);
// Before the last backslash; empty without a backslash.
std::wstring GetFolderOfPath(std::wstring_view path);

// A text for one line of width pixels: the text itself when measure() finds it fits, else
// its longest head that fits with the ellipsis after it. A cut never splits a surrogate pair
// nor parts a character from the marks and joiners that go with it; with no room even for
// the ellipsis the ellipsis alone comes back.
std::wstring FitOneLine(std::wstring_view text, int width, const std::function<int(std::wstring_view)>& measure,
                        std::wstring_view ellipsis = L"...");

// Horizontal copies of an image repeated across width pixels from left:
// {from, to} of each copy; the copies after the first overlap by 10 pixels.
std::vector<std::pair<int, int>> ImageCopySpans(int left, int width, int imageWidth);

}  // namespace vistrel
