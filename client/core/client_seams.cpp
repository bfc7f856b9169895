/*
 * Keeps the one instance of each seam: the dialog table, the preview's tree links, the mirror
 * trees and the load progress sink. Each is a function's static made at the first call, so no
 * set-up order is needed. The table and the links are handed out by reference, so a caller can
 * replace an entry by assigning to it.
 */
#include "client_seams.h"

#include "dialogs.h"
#include "vistrel_app.h"

#include <utility>

namespace {

// Any result but IDOK, a dialog that could not be made included, becomes IDCANCEL and leaves user
// and languageSel untouched.
INT_PTR RunLogin(int mode, CString* user, int* languageSel) {
    CDlgLogin dlg;
    dlg.m_nMode = mode;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    *user = dlg.m_strUser;
    *languageSel = dlg.m_nLanguageSel;
    return IDOK;
}

INT_PTR RunRegist(int mode, CString* user, int* languageSel) {
    CDlgRegist dlg;
    dlg.m_nMode = mode;
    if (dlg.DoModal() != IDOK) return IDCANCEL;
    *user = dlg.m_strUser;
    *languageSel = dlg.m_nLanguageSel;
    return IDOK;
}

void ShowNotice(const CString& text) {
    CDlgLoginError dlg;
    dlg.SetMessage(text);
    dlg.DoModal();
}

int ShowBox(const CString& text, const CString& caption, UINT style) {
    return ShowMessageBox(text, caption.IsEmpty() ? nullptr : caption.GetString(), style);
}

CWnd* CreateInfo(CWnd* parent) {
    auto* info = new CDlgInfo;
    if (info->CreateInfo(parent)) return info;
    delete info;
    return nullptr;
}

void HideInfo(CWnd* info) { static_cast<CDlgInfo*>(info)->HideInfo(); }

// The window goes before the object, while virtual calls still reach CDlgInfo. The cast is
// unchecked: info must come from CreateInfo.
void DestroyInfo(CWnd* info) {
    if (info->m_hWnd) info->DestroyWindow();
    delete static_cast<CDlgInfo*>(info);
}

void NoSetup(CWnd*) {}

void ShowInfo(CWnd* info, int kind, const CString& message, const CString& picturePath) {
    static_cast<CDlgInfo*>(info)->ShowInfo(kind, message, picturePath);
}

}  // namespace

ClientDialogHooks& ClientDialogs() {
    // Follows the order of the struct's fields; HideInfo, DestroyInfo and NoSetup share a
    // signature, so a swap among them would still compile.
    static ClientDialogHooks hooks = {RunLogin, RunRegist,   ShowNotice, ShowBox, CreateInfo,
                                      HideInfo, DestroyInfo, NoSetup,    ShowInfo};
    return hooks;
}

PreviewTreeLink& PreviewTrees() {
    static PreviewTreeLink link;
    return link;
}

namespace {
CArray<CTreeCtrl*, CTreeCtrl*>& Mirrors() {
    static CArray<CTreeCtrl*, CTreeCtrl*> trees;
    return trees;
}
}  // namespace

void RegisterMirrorTree(CTreeCtrl* tree) {
    if (!tree) return;
    for (INT_PTR i = 0; i < Mirrors().GetSize(); ++i)
        if (Mirrors()[i] == tree) return;
    Mirrors().Add(tree);
}

void UnregisterMirrorTree(CTreeCtrl* tree) {
    // Runs from the end, since RemoveAt moves later entries down and a forward loop would skip
    // one.
    for (INT_PTR i = Mirrors().GetSize() - 1; i >= 0; --i)
        if (Mirrors()[i] == tree) Mirrors().RemoveAt(i);
}

const CArray<CTreeCtrl*, CTreeCtrl*>& MirrorTrees() { return Mirrors(); }

namespace {
std::function<void(int, int)>& ProgressSink() {
    static std::function<void(int, int)> sink;
    return sink;
}
}  // namespace

void SetLoadProgressSink(std::function<void(int done, int total)> sink) { ProgressSink() = std::move(sink); }

void ReportLoadProgress(int done, int total) {
    // Calling an empty std::function throws, so without a sink the report is dropped.
    if (ProgressSink()) ProgressSink()(done, total);
}
