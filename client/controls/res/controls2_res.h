// Resources of the time bar, the month calendar and the map pin.
#pragma once
#define IDC_CURSOR_GRAB 199
#define IDC_CURSOR_POINT 200
#define IDB_CALENDAR_ARROWS 201
