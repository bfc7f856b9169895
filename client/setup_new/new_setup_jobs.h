// What the newer setup frame's pages share besides their frame
// (new_setup_frame_base.h): the configuration calls of the newer protocol, the
// reload on an item change, and the two background jobs (network test and NTP
// synchronisation) with the heap blocks they own.
//
// Everything but the job threads runs on the user-interface thread. A job block
// is filled on that thread with all the thread needs (device instance, login id,
// the frame's window), handed to the thread, and freed by the thread after it
// posted its result, whether or not the post reached a window.
#pragma once
#include <afxwin.h>

#include <cstddef>

#include "client_messages.h"
#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_frame_base.h"
#include "vistrel/devcfg/commands.h"

// Zeroes the record, then reads it (channel -1 device-wide, else the item):
// TRUE when the library answered nonzero. FALSE without a device record.
BOOL NewCfgGet(const _SERVER_INFO__* device, DWORD command, LONG channel, void* record, DWORD size);
// Writes the record: TRUE when the library answered nonzero. FALSE without a device record.
BOOL NewCfgSet(const _SERVER_INFO__* device, DWORD command, LONG channel, void* record, DWORD size);

// CBN_SELCHANGE of a page's item combo (1648): the page reads the newly chosen item.
// With the page's shadow state, the item counts as not yet read or shown, so that a
// Set never writes the old item's controls to the new one.
void OnSelchangeReload(CWnd* page, vistrel::newsetup::ShadowState* state = nullptr);

// ---- Jobs

// The network test's block: what the thread needs, copied on the user-interface thread.
struct NetTestContext {
    HWND frameWnd;
    LONG instance;
    LONG loginId;
    DWORD type;  // vistrel::devcfg::NetTestType
    BYTE data[1024];
    DWORD length;
};

// The date page's request to synchronise the device clock (wParam of WM_CFG_NTP_SYNC).
struct NtpSyncRequest {
    HWND frameWnd;  // receives WM_CFG_TEST_RESULT
    LONG instance;
    LONG loginId;
    char server[1024];  // UTF-8, NUL-terminated
};
using NtpSyncContext = NtpSyncRequest;
static_assert(sizeof(void*) != 4 || sizeof(NtpSyncRequest) == 1036, "NtpSyncRequest is 1036 bytes");
static_assert(offsetof(NtpSyncRequest, server) == 3 * sizeof(LONG) + (sizeof(HWND) - sizeof(LONG)),
              "NtpSyncRequest server offset");

// Zero-filled blocks; the thread that gets one frees it with the matching Free.
NetTestContext* NewNetTestContext();
void FreeNetTestContext(NetTestContext* context);
NtpSyncRequest* NewNtpSyncRequest();
void FreeNtpSyncRequest(NtpSyncRequest* request);
// Blocks allocated and not yet freed (tests watch it).
LONG LiveNewSetupJobBlocks();

// The three starting steps of a network test: WM_CFG_TEST_STARTED to the frame,
// a block with the frame's device and window and the data (at most 1024 bytes),
// NetTestThread started. FALSE (nothing posted) without a frame or device, or
// for a longer payload; when the thread cannot start the block is freed and the
// frame gets WM_CFG_TEST_RESULT 0 so that it unlocks.
BOOL StartNetTest(CWnd* page, DWORD type, const void* data, DWORD length);
// DVR_TestNetWork with the block, WM_CFG_TEST_RESULT(result) to the frame window,
// the block freed. Returns 0.
unsigned __stdcall NetTestThread(void* context);
// DVR_SyncTimeWithNtp with the request, WM_CFG_TEST_RESULT(result) to its window,
// the request freed. Returns 0.
unsigned __stdcall NtpSyncThread(void* request);
// WM_CFG_NTP_SYNC of a frame: NtpSyncThread on the request; when it cannot start,
// the request is freed and the frame gets WM_CFG_TEST_RESULT 0 so that it unlocks.
void StartNtpSync(CWnd* frame, NtpSyncRequest* request);
// Starts the thread on the block and releases its handle; FALSE when it did not start.
BOOL StartJobThread(unsigned(__stdcall* routine)(void*), void* block);
