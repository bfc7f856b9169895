/*
 * Wraps the library's configuration calls for the pages and runs the two slow calls, network test
 * and NTP synchronisation, on threads of their own. A starter hands a filled block to
 * StartJobThread; from then on the thread owns it, and only a failed start leaves the freeing to
 * the starter. Blocks are made and freed on different threads, so their count changes by
 * interlocked calls.
 */
#include "new_setup_jobs.h"

#include <process.h>

#include <cstring>


namespace {
volatile LONG g_liveBlocks = 0;
}

BOOL NewCfgGet(const _SERVER_INFO__* device, DWORD command, LONG channel, void* record, DWORD size) {
    // Cleared before the device check, so the caller holds zeros instead of stale data even
    // without a device.
    std::memset(record, 0, size);
    if (!device) return FALSE;
    DWORD returned = 0;
    return DVR_GetDVRConfig(device->Instance, device->LoginID, command, channel, record, size, &returned) != 0;
}

BOOL NewCfgSet(const _SERVER_INFO__* device, DWORD command, LONG channel, void* record, DWORD size) {
    if (!device) return FALSE;
    return DVR_SetDVRConfig(device->Instance, device->LoginID, command, channel, record, size) != 0;
}

void OnSelchangeReload(CWnd* page, vistrel::newsetup::ShadowState* state) {
    if (state) state->ItemChanged();
    // Posted, not sent: the combo's notification returns first, and the state already counts the
    // item as changed when the read begins.
    if (page && page->GetSafeHwnd()) page->PostMessage(WM_CFG_REFRESH, 0, 0);
}

NetTestContext* NewNetTestContext() {
    auto* c = new NetTestContext();
    ::InterlockedIncrement(&g_liveBlocks);
    return c;
}
void FreeNetTestContext(NetTestContext* context) {
    if (!context) return;
    delete context;
    ::InterlockedDecrement(&g_liveBlocks);
}
NtpSyncRequest* NewNtpSyncRequest() {
    auto* r = new NtpSyncRequest();
    ::InterlockedIncrement(&g_liveBlocks);
    return r;
}
void FreeNtpSyncRequest(NtpSyncRequest* request) {
    if (!request) return;
    delete request;
    ::InterlockedDecrement(&g_liveBlocks);
}
// Exchanging 0 for 0 leaves the counter unchanged and returns its value atomically.
LONG LiveNewSetupJobBlocks() { return ::InterlockedCompareExchange(&g_liveBlocks, 0, 0); }

BOOL StartJobThread(unsigned(__stdcall* routine)(void*), void* block) {
    uintptr_t thread = _beginthreadex(nullptr, 0, routine, block, 0, nullptr);
    // _beginthreadex reports failure as 0, not as -1 like _beginthread.
    if (!thread) return FALSE;
    ::CloseHandle(HANDLE(thread));
    return TRUE;
}

void StartNtpSync(CWnd* frame, NtpSyncRequest* request) {
    if (!request) return;
    if (!StartJobThread(NtpSyncThread, request)) {
        FreeNtpSyncRequest(request);
        if (frame) frame->PostMessage(WM_CFG_TEST_RESULT, 0, 0);  // the page locked the frame; unlock it
    }
}

BOOL StartNetTest(CWnd* page, DWORD type, const void* data, DWORD length) {
    CNewSetupFrame* frame = NewSetupFrameOf(page);
    if (!frame || !frame->m_pDevice || length > sizeof(NetTestContext::data) || (length && !data)) return FALSE;
    // Posted before the thread exists, so it stands in the frame's queue ahead of the result.
    frame->PostMessage(WM_CFG_TEST_STARTED, 0, 0);
    NetTestContext* c = NewNetTestContext();
    c->frameWnd = frame->GetSafeHwnd();
    c->instance = frame->m_pDevice->Instance;
    c->loginId = frame->m_pDevice->LoginID;
    c->type = type;
    if (length) std::memcpy(c->data, data, length);
    c->length = length;
    if (!StartJobThread(NetTestThread, c)) {
        FreeNetTestContext(c);
        frame->PostMessage(WM_CFG_TEST_RESULT, 0, 0);
        return FALSE;
    }
    return TRUE;
}

unsigned __stdcall NetTestThread(void* block) {
    auto* c = static_cast<NetTestContext*>(block);
    LONG result = DVR_TestNetWork(c->instance, c->loginId, LONG(c->type), c->data, LONG(c->length));
    ::PostMessageW(c->frameWnd, WM_CFG_TEST_RESULT, WPARAM(result), 0);  // lost when the dialog has closed
    FreeNetTestContext(c);
    return 0;
}

unsigned __stdcall NtpSyncThread(void* block) {
    auto* r = static_cast<NtpSyncRequest*>(block);
    // Forces a terminator into the last byte: a name filling all 1024 bytes is cut to 1023.
    r->server[sizeof r->server - 1] = 0;
    LONG result = DVR_SyncTimeWithNtp(r->instance, r->loginId, r->server);
    ::PostMessageW(r->frameWnd, WM_CFG_TEST_RESULT, WPARAM(result), 0);
    FreeNtpSyncRequest(r);
    return 0;
}
