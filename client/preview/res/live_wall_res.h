// Ids of the live wall (dialog 182), its windows (dialog 138) and the split pop-up (dialog 292).
#pragma once

#define IDD_PRE_VIDEO 138
#define IDC_PRE_VIDEO_AREA 1019
#define IDC_PRE_VIDEO_RECORD 1020
#define IDC_PRE_VIDEO_CAPTURE 1021
#define IDC_PRE_VIDEO_CLOSE 1022
#define IDC_PRE_VIDEO_TITLE 1023
#define IDC_PRE_VIDEO_BITRATE 2136

#define IDD_PRE_VIDEO_MNG 182

#define IDD_PRE_WINDOW_MODE 292
#define IDC_SPLIT_06 1518
#define IDC_SPLIT_07 1519
#define IDC_SPLIT_08 1509
#define IDC_SPLIT_09 1510
#define IDC_SPLIT_13 1511
#define IDC_SPLIT_16 1512
#define IDC_SPLIT_20 1513
#define IDC_SPLIT_25 1514
#define IDC_SPLIT_36 1515
#define IDC_SPLIT_49 1516
#define IDC_SPLIT_64 1517

// The drag cursor of a wall window.
#define IDC_CURSOR_WALL_DRAG 259
