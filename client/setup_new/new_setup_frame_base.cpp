/*
 * Finds a page's frame by a checked cast of its parent window, and queues a page's report to that
 * parent without waiting for it.
 */
#include "new_setup_frame_base.h"

#include "client_messages.h"

IMPLEMENT_DYNAMIC(CNewSetupFrame, CDialog)

CNewSetupFrame* NewSetupFrameOf(CWnd* page) {
    if (!page) return nullptr;
    CWnd* parent = page->GetParent();
    if (!parent || !parent->IsKindOf(RUNTIME_CLASS(CNewSetupFrame))) return nullptr;
    return static_cast<CNewSetupFrame*>(parent);
}

void PostCfgResult(CWnd* page, int direction, int result) {
    if (CWnd* parent = page ? page->GetParent() : nullptr) parent->PostMessage(WM_CFG_RESULT, direction, result);
}
