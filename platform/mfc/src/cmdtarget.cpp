/*
 * Routes a command, notification or update-UI message to a member function found in message maps.
 * OnCmdMsg splits the code into message and notification parts, then walks the maps from the most
 * derived class to the base and stops at the first matching entry. DispatchCmdMsg casts that
 * entry's generic member pointer to the type its signature tag names and calls it. The TRUE or
 * FALSE it returns tells the caller whether the command was handled. The wait-cursor methods stand
 * apart and set the cursor directly.
 */
#include "state.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The AfxSig_end entry is the terminator FindMessageEntry stops at. The null base-map function
    // in the map below ends the walk in OnCmdMsg.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg, UINT nCode,
                                                     UINT nID) {
    for (; lpEntry->nSig != AfxSig_end; ++lpEntry) {
        if (lpEntry->nMessage == nMsg && lpEntry->nCode == nCode && nID >= lpEntry->nID && nID <= lpEntry->nLastID)
            return lpEntry;
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT nMsg = 0;
    UINT code = UINT(nCode);
    // CN_UPDATE_COMMAND_UI has all bits set, so splitting it would give message 0xFFFF. It is kept
    // whole and matched under WM_COMMAND.
    if (code != CN_UPDATE_COMMAND_UI) {
        nMsg = HIWORD(code);
        code = LOWORD(code);
    }
    if (nMsg == 0) nMsg = WM_COMMAND;
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(map->lpEntries, nMsg, code, nID))
            return DispatchCmdMsg(this, nID, int(code), e->pfn, pExtra, e->nSig, pHandlerInfo);
    }
    return FALSE;
}

BOOL CCmdTarget::DispatchCmdMsg(CCmdTarget* t, UINT nID, int, AFX_PMSG pfn, void* pExtra, UINT_PTR nSig,
                                AFX_CMDHANDLERINFO* pHandlerInfo) {
    // With pHandlerInfo the call is only a query: it reports target and handler and runs nothing.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = t;
        pHandlerInfo->pmf = pfn;
        return TRUE;
    }
#define AFX_CALL(F, ...) (t->*AfxPmsgCast<AfxCmdFn<F>>(pfn))(__VA_ARGS__)
    AFX_NOTIFY* notify = static_cast<AFX_NOTIFY*>(pExtra);
    switch (nSig) {
    case AfxSigCmd_v: AFX_CALL(void()); return TRUE;
    case AfxSigCmd_b: return AFX_CALL(BOOL());
    case AfxSigCmd_EX: return AFX_CALL(BOOL(UINT), nID);
    case AfxSigCmd_RANGE: AFX_CALL(void(UINT), nID); return TRUE;
    case AfxSigCmd_UI: {
        CCmdUI* ui = static_cast<CCmdUI*>(pExtra);
        if (!ui) return FALSE;
        // Cleared first, so a handler that sets it again makes this return FALSE and routing can
        // go on.
        ui->m_bContinueRouting = FALSE;
        AFX_CALL(void(CCmdUI*), ui);
        return !ui->m_bContinueRouting;
    }
    case AfxSigNotify_v:
        if (!notify) return FALSE;
        AFX_CALL(void(NMHDR*, LRESULT*), notify->pNMHDR, notify->pResult);
        return TRUE;
    case AfxSigNotify_b:
        if (!notify) return FALSE;
        return AFX_CALL(BOOL(NMHDR*, LRESULT*), notify->pNMHDR, notify->pResult);
    case AfxSigNotify_RANGE:
        if (!notify) return FALSE;
        AFX_CALL(void(UINT, NMHDR*, LRESULT*), nID, notify->pNMHDR, notify->pResult);
        return TRUE;
    case AfxSigNotify_EX:
        if (!notify) return FALSE;
        return AFX_CALL(BOOL(UINT, NMHDR*, LRESULT*), nID, notify->pNMHDR, notify->pResult);
    default: return FALSE;
    }
#undef AFX_CALL
}

void CCmdTarget::BeginWaitCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }
void CCmdTarget::EndWaitCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_ARROW)); }
void CCmdTarget::RestoreWaitCursor() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }
