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
