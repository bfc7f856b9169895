// A DLL built on the layer: its own application object, resources and dialog.
#include "testdll.h"

#include "afxwin.h"
#include "state.h"

namespace {

// Gives the DLL its own application object and exports that show which module state is current.
// The global object is built when the DLL loads and its InitInstance leaves a flag for the info
// export to report. The exports that look up resources or create wrappers switch to the DLL's
// state first, so those lookups find the DLL's module and not the caller's.
class CTestDllApp : public CWinApp {
public:
    CTestDllApp() : CWinApp(L"TestDll") {}
    BOOL InitInstance() override {
        m_bInitRan = TRUE;
        return TRUE;
    }
    BOOL m_bInitRan = FALSE;
};

CTestDllApp theApp;

// Shows a string of the DLL's string table; "Special" ends with 555.
class CLibraryDlg : public CDialog {
public:
    explicit CLibraryDlg(CWnd* pParent) : CDialog(100, pParent) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CString s;
        s.LoadString(2001);
        SetDlgItemText(1012, s);
        return TRUE;
    }
    // Filled only by the special button, so it stays empty when the dialog ends another way.
    CString m_note;

protected:
    void OnSpecial() {
        // Copied while the control still exists, because the export reads the text after DoModal
        // has returned.
        GetDlgItemText(1012, m_note);
        EndDialog(555);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLibraryDlg, CDialog)
    ON_BN_CLICKED(1006, &CLibraryDlg::OnSpecial)
END_MESSAGE_MAP()

}  // namespace

// The function shares its name with the struct; inside the body the plain name means the function.
extern "C" __declspec(dllexport) void WINAPI MfcTestDllInfo(MfcTestDllInfo* info) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    info->initInstanceRan = theApp.m_bInitRan;
    info->resourceHandle = AfxGetResourceHandle();
    info->instanceHandle = AfxGetInstanceHandle();
    // The limit of 64 includes the terminating null, so longer names are cut to 63 characters.
    lstrcpynW(info->appName, AfxGetApp() ? AfxGetApp()->m_pszAppName : L"", 64);
    CString s;
    s.LoadString(2001);
    lstrcpynW(info->greeting, s, 64);
}

extern "C" __declspec(dllexport) INT_PTR WINAPI MfcTestDllRunDialog(HWND parent, wchar_t* note, int noteChars) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CLibraryDlg dlg(CWnd::FromHandle(parent));
    INT_PTR r = dlg.DoModal();
    if (note && noteChars > 0) lstrcpynW(note, dlg.m_note, noteChars);
    return r;
}

extern "C" __declspec(dllexport) int WINAPI MfcTestDllTempCount() {
    AfxThreadState* ts = AfxGetThreadState();
    return int(ts->tempWnd.size() + ts->tempDC.size() + ts->tempGdi.size() + ts->tempMenu.size() +
               ts->tempImageList.size());
}

extern "C" __declspec(dllexport) int WINAPI MfcTestDllSession(HWND parent) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    HWND label = ::CreateWindowW(L"STATIC", L"label", WS_CHILD, 0, 0, 50, 10, parent, nullptr, nullptr, nullptr);
    CWnd* wrapped = CWnd::FromHandle(label);
    HDC hdc = ::GetDC(label);
    CDC* dc = CDC::FromHandle(hdc);
    { AFX_MANAGE_STATE(AfxGetStaticModuleState()); }  // an inner scope keeps what the call still uses
    // Counted after the inner scope has ended, so wrappers dropped by that scope would be missing
    // from the result.
    const int seen = MfcTestDllTempCount();
    dc->SetBkMode(TRANSPARENT);
    ::ReleaseDC(label, hdc);
    wrapped->DestroyWindow();
    return seen;
}
