// Resource ids of the playback panes.
#pragma once

// The IDD_ ids select the dialog templates the panes are created from; the IDC_ ids are for their
// controls.
#define IDD_PB_REMOTE_DEVICE 194
#define IDD_PB_REMOTE_VIDEO 195
#define IDD_PB_REMOTE_BOTTOM 197
#define IDD_PB_REMOTE_BAR 198

#define IDC_PB_SEARCH 1004
#define IDC_PB_TITLE 1028
#define IDC_PB_TREE 1064
#define IDC_PB_VIDEO 1065
#define IDC_PB_FILE_TYPE 1066
#define IDC_PB_FILE_TYPE_LABEL 1069
#define IDC_PB_TIME 1096
#define IDC_PB_BIT_RATE 2137
