// Colours shared by the time bar and the calendar controls, named by what
// they paint. Everything here is a constant.
#pragma once
#include <windows.h>

namespace palette {

constexpr COLORREF kHeadTop = RGB(122, 109, 104);  // header gradient: time bar header, calendar title and bars
constexpr COLORREF kHeadBottom = RGB(55, 48, 45);
constexpr COLORREF kBarBack = RGB(100, 85, 80);      // time bar background and its row-name cells
constexpr COLORREF kGridDark = RGB(78, 78, 78);      // the two dark lines between time bar rows
constexpr COLORREF kGridLight = RGB(212, 212, 212);  // the light line between them
constexpr COLORREF kMarks = RGB(255, 255, 255);      // ticks, cell dots, row names, play cursors
constexpr COLORREF kHeadText = RGB(242, 242, 242);   // time bar cell labels
constexpr COLORREF kSegmentFoot = RGB(10, 10, 10);   // a recording's gradient ends here
constexpr COLORREF kPressMarker = RGB(255, 0, 0);    // where a press on the time bar will seek
constexpr COLORREF kDayNamesBack = RGB(80, 80, 80);  // calendar row of day names
constexpr COLORREF kDayNamesText = RGB(255, 255, 255);
constexpr COLORREF kMarkedDayBack = RGB(13, 90, 13);  // calendar days with recordings
constexpr COLORREF kImageMask = RGB(255, 0, 255);     // transparent colour of the controls' image strips

}  // namespace palette
