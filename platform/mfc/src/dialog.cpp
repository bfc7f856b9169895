// CDialog: templates, modal loop, modeless pages, default buttons.
#include <cstring>

#include "state.h"

#ifndef RT_DLGINIT
#define RT_DLGINIT MAKEINTRESOURCE(240)
#endif

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {
// Whether the template of the dialog being created leaves its place to the program:
// at 0, 0 and without DS_CENTER, DS_CENTERMOUSE or DS_ABSALIGN. Set just before the
// creation; WM_INITDIALOG (sent within it) reads it first thing.
thread_local bool t_templateUnplaced = false;

bool TemplateUnplaced(LPCDLGTEMPLATE t) {
    const auto* p = reinterpret_cast<const BYTE*>(t);
    DWORD style;
    short x, y;
    WORD signature;
    memcpy(&signature, p + 2, 2);
    if (signature == 0xFFFF) {  // DLGTEMPLATEEX: version, signature, help id, ex-style, style, count, x, y
        memcpy(&style, p + 12, 4);
        memcpy(&x, p + 18, 2);
        memcpy(&y, p + 20, 2);
    } else {  // DLGTEMPLATE: style, ex-style, count, x, y
        memcpy(&style, p, 4);
        memcpy(&x, p + 10, 2);
        memcpy(&y, p + 12, 2);
    }
    return x == 0 && y == 0 && !(style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN));
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Centres a dialog whose template leaves its place open: one that was hidden and is
// still hidden after its handler, is no child, was not moved by its handler, and whose
// owner is absent or disabled (a modal dialog's).
void CentreIfUnplaced(CDialog* pDlg, bool unplaced, bool wasVisible, const RECT& before) {
    HWND h = pDlg->m_hWnd;
    if (!unplaced || wasVisible || !::IsWindow(h) || ::IsWindowVisible(h)) return;
    if (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD) return;
    RECT after;
    ::GetWindowRect(h, &after);
    if (!SameRect(before, after)) return;
    HWND owner = ::GetWindow(h, GW_OWNER);
    if (owner && ::IsWindowEnabled(owner)) return;
    pDlg->CenterWindow();
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    const bool unplaced = t_templateUnplaced;
    t_templateUnplaced = false;
    CDialog* pDlg = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
    if (!pDlg) return TRUE;
    RECT before;
    ::GetWindowRect(hWnd, &before);
    const bool wasVisible = ::IsWindowVisible(hWnd) != FALSE;
    // A dialog may destroy itself in OnInitDialog, and a self-deleting one is then
    // gone: after the handler only a dialog still attached to the window is touched.
    try {
        const BOOL result = pDlg->OnInitDialog();
        if (CWnd::FromHandlePermanent(hWnd) == pDlg) CentreIfUnplaced(pDlg, unplaced, wasVisible, before);
        return result;
    } catch (CException* e) {
        if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError();
        e->Delete();
        if (CWnd::FromHandlePermanent(hWnd) == pDlg) pDlg->EndDialog(-1);
        return FALSE;
    }
}

LPCDLGTEMPLATE LoadTemplate(LPCTSTR name, HINSTANCE* phInst) {
    HINSTANCE hInst = AfxFindResourceHandle(name, RT_DIALOG);
    HRSRC res = ::FindResourceW(hInst, name, RT_DIALOG);
    if (!res) return nullptr;
    HGLOBAL h = ::LoadResource(hInst, res);
    if (!h) return nullptr;
    *phInst = hInst;
    return static_cast<LPCDLGTEMPLATE>(::LockResource(h));
}
}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {
    if (IS_INTRESOURCE(lpszTemplateName)) m_nIDHelp = UINT(ULONG_PTR(lpszTemplateName));
}

CDialog::~CDialog() {
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) DestroyWindow();
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst) {
    if (m_hWnd) return FALSE;  // already made: the window keeps the object
    if (!lpDialogTemplate) {
        PostNcDestroy();
        return FALSE;
    }
    if (!hInst) hInst = AfxGetResourceHandle();
    AfxHookWindowCreate(this);
    t_templateUnplaced = TemplateUnplaced(lpDialogTemplate);
    HWND hWnd = ::CreateDialogIndirectParamW(hInst, lpDialogTemplate, AfxSafeHwnd(pParentWnd), AfxDlgProc,
                                             reinterpret_cast<LPARAM>(this));
    if (!AfxUnhookWindowCreate()) {
        // Never attached: the window has no owner object, so it goes here.
        if (hWnd) ::DestroyWindow(hWnd);
        PostNcDestroy();  // let the owner clean up
        return FALSE;
    }
    // A dialog that was attached and then failed is gone already: WM_NCDESTROY ran
    // PostNcDestroy, which may have deleted this object. That includes one destroyed
    // in OnInitDialog, whose handle the system may still return.
    return hWnd != nullptr && ::IsWindow(hWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, void*) {
    if (!pParentWnd) pParentWnd = AfxGetMainWnd();
    m_pParentWnd = pParentWnd;
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, nullptr);
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName) && !m_nIDHelp) m_nIDHelp = UINT(ULONG_PTR(lpszTemplateName));
    if (!pParentWnd) pParentWnd = AfxGetMainWnd();
    m_pParentWnd = pParentWnd;
    HINSTANCE hInst = nullptr;
    LPCDLGTEMPLATE tmpl = LoadTemplate(lpszTemplateName, &hInst);
    if (!tmpl) {
        PostNcDestroy();  // every failed Create leaves the object to PostNcDestroy
        return FALSE;
    }
    return CreateDlgIndirect(tmpl, pParentWnd, hInst);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) { return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd); }

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
    m_lpDialogTemplate = lpDialogTemplate;
    m_lpszTemplateName = nullptr;
    m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

HWND CDialog::PreModal() { return CWnd::GetSafeOwner_(AfxSafeHwnd(m_pParentWnd), &m_hWndTop); }

void CDialog::PostModal() {
    if (m_hWndTop) ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
}

INT_PTR CDialog::DoModal() {
    LPCDLGTEMPLATE tmpl = m_lpDialogTemplate;
    HINSTANCE hInst = AfxGetResourceHandle();
    if (m_lpszTemplateName) tmpl = LoadTemplate(m_lpszTemplateName, &hInst);
    if (!tmpl) return -1;

    HWND hWndParent = PreModal();
    BOOL bEnableParent = FALSE;
    if (hWndParent && hWndParent != ::GetDesktopWindow() && ::IsWindowEnabled(hWndParent)) {
        ::EnableWindow(hWndParent, FALSE);
        bEnableParent = TRUE;
    }

    m_nModalResult = -1;
    m_nFlags |= WF_CONTINUEMODAL;
    if (CreateDlgIndirect(tmpl, CWnd::FromHandle(hWndParent), hInst)) {
        if (m_nFlags & WF_CONTINUEMODAL) {
            DWORD flags = MLF_SHOWONIDLE;
            if (GetStyle() & DS_NOIDLEMSG) flags |= MLF_NOIDLEMSG;
            RunModalLoop(flags);
        }
        if (m_hWnd)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    if (bEnableParent) ::EnableWindow(hWndParent, TRUE);
    if (hWndParent && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hWndParent);
    DestroyWindow();
    PostModal();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(nResult);
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);  // hides a modeless dialog
}

BOOL CDialog::OnInitDialog() {
    if (m_lpszTemplateName) ExecuteDlgInit(m_lpszTemplateName);
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    return PreTranslateInput(pMsg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Commands (not notifications) the dialog leaves go to its thread and the application.
    if ((nCode != CN_COMMAND && UINT(nCode) != CN_UPDATE_COMMAND_UI) || !IS_COMMAND_ID(nID) || nID >= 0xF000)
        return FALSE;
    CWinThread* pThread = AfxGetThread();
    if (pThread && pThread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp != pThread && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, WPARAM(pWndCtrl->m_hWnd), 1);
}

BOOL CDialog::ExecuteDlgInit(LPCTSTR lpszResourceName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_DLGINIT);
    HRSRC res = ::FindResourceW(hInst, lpszResourceName, RT_DLGINIT);
    if (!res) return TRUE;
    HGLOBAL h = ::LoadResource(hInst, res);
    if (!h) return FALSE;
    DWORD size = ::SizeofResource(hInst, res);
    const BYTE* p = static_cast<const BYTE*>(::LockResource(h));
    if (!p) return FALSE;
    // Records: WORD id, WORD message, DWORD length, then length bytes of ANSI text.
    const BYTE* end = p + size;
    while (end - p >= 2) {
        WORD id, msg;
        DWORD len;
        memcpy(&id, p, 2);
        if (id == 0) break;
        if (end - p < 8) return FALSE;
        memcpy(&msg, p + 2, 2);
        memcpy(&len, p + 4, 4);
        p += 8;
        if (DWORD(end - p) < len) return FALSE;
        // The records carry the 16-bit message numbers.
        UINT wmsg = msg == 0x0401 ? LB_ADDSTRING : msg == 0x0403 ? CB_ADDSTRING : msg;
        if (wmsg == LB_ADDSTRING || wmsg == CB_ADDSTRING) {
            int n = ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), int(len), nullptr, 0);
            CString text;
            ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), int(len), text.GetBuffer(n), n);
            text.ReleaseBuffer(-1);
            ::SendDlgItemMessageW(m_hWnd, id, wmsg, 0, reinterpret_cast<LPARAM>(text.GetString()));
        }
        p += len;
    }
    return TRUE;
}
