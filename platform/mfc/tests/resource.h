// Ids of the test dialogs.
#pragma once
#define IDD_SAMPLE 100
#define IDD_DDX 110
#define IDD_OUTER 120
#define IDD_INNER 130
#define IDD_FRAME 140
#define IDD_PAGE 150

#define IDC_NAME 1001
#define IDC_COUNT 1002
#define IDC_FLAG 1003
#define IDC_KIND 1004
#define IDC_APPLY 1005
#define IDC_SPECIAL 1006
#define IDC_AMOUNT 1007
#define IDC_MASK 1008
#define IDC_OPEN_INNER 1009
#define IDC_PAGE_EDIT 1010
#define IDC_HOLDER 1011
#define IDC_NOTE 1012
#define IDC_CONTEXT 1013

#define ID_APP_COMMAND 0x8001
#define IDS_GREETING 2001
#define IDD_INIT 160
#define IDC_INIT_COMBO 1014
#define IDC_INIT_LIST 1015

#define IDD_CONTROLS 170
#define IDC_C_LIST 1101
#define IDC_C_TREE 1102
#define IDC_C_LIST2 1103
#define IDC_C_SLIDER 1104
#define IDC_C_PROGRESS 1105
#define IDC_C_EDIT 1106
#define IDC_C_SPIN 1107
#define IDC_C_TAB 1108
#define IDC_C_DATE 1109
#define IDC_C_TIME 1110
#define IDC_C_IP 1111
#define IDC_C_MONTH 1112
#define IDC_C_HEADER 1113
#define IDC_C_BUTTON 1114
#define IDC_C_CHECK 1115
#define IDC_C_COMBO 1116
#define IDC_C_LISTBOX 1117
#define IDC_C_STATIC 1118
#define IDC_C_TREE2 1119

#define ID_MENU_DRAWN 0x8101
#define ID_MENU_PLAIN 0x8102

#define IDR_SDI 128
#define IDD_BARDLG 180
#define IDD_MAPHOST 190
#define IDC_BAR_BUTTON 1201
#define ID_VIEW_CMD 0x8201
#define ID_FRAME_CMD 0x8202
#define ID_UNHANDLED 0x8299

// Templates that cannot be created: a control of an unknown class, an unknown dialog class.
#define IDD_BADCTL 200
#define IDD_BADCLASS 210
// A dialog the creation hook leaves alone (its class has an input-method helper's
// name), without controls, which the hook would take instead.
#define IDD_HOOKLESS 220
