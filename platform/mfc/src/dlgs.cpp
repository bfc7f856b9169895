// Common dialogs and their test seam.
#include "afxdlgs.h"

#include "state.h"

// Runs the file, folder and color dialogs through one switch: while a handler is installed, it
// gets the request structure and answers in place of the system; otherwise the structure goes to
// the Windows call. The dialog classes fill their structure in the constructor, DoModal passes it
// on between PreModal and PostModal, and the getters of the file dialog read the result back from
// the same buffer. The handler and its context are shared by the whole process and looked up at
// each call, so a handler has to be set before the dialog runs.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)

namespace {
AFX_COMMONDIALOG_HANDLER g_handler = nullptr;
void* g_context = nullptr;

// The later of the two separators counts: in `C:\a/b.txt` they stand at 2 and 4, so `b.txt`
// remains. With neither, both searches give -1 and the whole string is kept.
CString NameOf(const CString& path) {
    int a = path.ReverseFind(L'\\'), b = path.ReverseFind(L'/');
    return path.Mid((a > b ? a : b) + 1);
}
}  // namespace

void AFXAPI AfxSetCommonDialogHandler(AFX_COMMONDIALOG_HANDLER pfnHandler, void* pContext) {
    g_handler = pfnHandler;
    g_context = pContext;
}

// A handler answers with a path as text, which is turned into an item list, so callers free the
// same kind of result either way.
LPITEMIDLIST AFXAPI AfxShBrowseForFolder(LPBROWSEINFOW lpbi) {
    if (!lpbi) return nullptr;
    if (AFX_COMMONDIALOG_HANDLER h = g_handler) {
        AFX_FOLDER_REQUEST req = {lpbi, {}};
        if (h(afxFolderBrowse, &req, g_context) != IDOK || !req.szPath[0]) return nullptr;
        // A handler may fill the buffer to its last character, so the end is forced before the
        // path is read as a string.
        req.szPath[MAX_PATH - 1] = L'\0';
        if (lpbi->pszDisplayName) lstrcpynW(lpbi->pszDisplayName, NameOf(req.szPath), MAX_PATH);
        return ::ILCreateFromPathW(req.szPath);
    }
    return ::SHBrowseForFolderW(lpbi);
}

BOOL AFXAPI AfxBrowseForFolder(HWND hWndOwner, LPCTSTR lpszTitle, CString& rPath, UINT ulFlags) {
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW bi = {};
    bi.hwndOwner = hWndOwner;
    bi.pszDisplayName = display;
    bi.lpszTitle = lpszTitle;
    bi.ulFlags = ulFlags;
    // The shell's dialog needs COM on this thread. S_FALSE, for a thread already set up, counts as
    // success and needs its own CoUninitialize; a failed call must not be balanced by one.
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LPITEMIDLIST pidl = AfxShBrowseForFolder(&bi);
    BOOL ok = FALSE;
    if (pidl) {
        wchar_t path[MAX_PATH] = {};
        ok = ::SHGetPathFromIDListW(pidl, path);
        // Written on success only, so after a cancel the caller keeps the old path.
        if (ok) rPath = path;
        ::CoTaskMemFree(pidl);
    }
    if (SUCCEEDED(hr)) ::CoUninitialize();
    return ok;
}

// ---- CFileDialog ----

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
    m_ofn.lStructSize = sizeof(m_ofn);
    // The structure points into this object, so it is good only while the object lives and stays
    // in place.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    if (lpszDefExt) {
        // Copied because the structure keeps a bare pointer, and the caller's string may be gone
        // by the time of DoModal.
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (lpszFileName) lstrcpynW(m_szFileName, lpszFileName, MAX_PATH);
    if (lpszFilter) {
        m_strFilter = lpszFilter;
        // `Text|*.txt|` becomes `Text`, zero, `*.txt`, zero: the system reads pairs of strings
        // separated by zeros.
        for (auto& c : m_strFilter)
            if (c == L'|') c = L'\0';
        m_strFilter.push_back(L'\0');  // the list ends with two zeros
        // Taken after push_back, which may move the characters.
        m_ofn.lpstrFilter = m_strFilter.c_str();
    }
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = PreModal();  // the system's dialog disables its owner, PreModal the window above it
    m_ofn.hInstance = AfxGetResourceHandle();
    if (m_ofn.lpstrFile && m_ofn.nMaxFile && (m_ofn.Flags & OFN_ALLOWMULTISELECT)) {
        // Clear the rest of the buffer so the list of names always ends in zeros.
        size_t len = wcsnlen(m_ofn.lpstrFile, m_ofn.nMaxFile);
        if (len + 1 < m_ofn.nMaxFile) memset(m_ofn.lpstrFile + len, 0, (m_ofn.nMaxFile - len) * sizeof(wchar_t));
    }
    if (AFX_COMMONDIALOG_HANDLER h = g_handler) {
        INT_PTR r = h(m_bOpenFileDialog ? afxFileOpen : afxFileSave, &m_ofn, g_context);
        if (m_ofn.lpstrFile && m_ofn.nMaxFile) {
            // GetNextPathName walks this buffer later, so the list has to end inside it whatever
            // the handler wrote.
            m_ofn.lpstrFile[m_ofn.nMaxFile - 1] = L'\0';
            if (m_ofn.nMaxFile >= 2) m_ofn.lpstrFile[m_ofn.nMaxFile - 2] = L'\0';
        }
        PostModal();
        return r == IDOK ? IDOK : IDCANCEL;
    }
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    PostModal();
    return ok ? IDOK : IDCANCEL;
}

// The position is an address in the buffer, so it is lost when the buffer is replaced or refilled.
POSITION CFileDialog::GetStartPosition() const {
    return m_ofn.lpstrFile && m_ofn.nMaxFile && m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(m_ofn.lpstrFile)
                                                                    : nullptr;
}

// With several files the buffer holds the folder and then the bare names: `C:\d`, `a.txt`, `b.txt`
// give `C:\d\a.txt`, then `C:\d\b.txt`, and pos becomes null.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
    const wchar_t* base = m_ofn.lpstrFile;
    const wchar_t* p = reinterpret_cast<const wchar_t*>(pos);
    // Cleared first, so that each early return also ends the caller's loop.
    pos = nullptr;
    if (!base || !p || p < base || p >= base + m_ofn.nMaxFile) return CString();
    const wchar_t* end = base + m_ofn.nMaxFile;
    size_t baseLen = wcsnlen(base, m_ofn.nMaxFile);
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT)) return CString(base, int(baseLen));
    const wchar_t* firstName = base + baseLen + 1;
    if (p == base) {
        // One file chosen: the buffer holds its whole path.
        if (firstName >= end || *firstName == L'\0') return CString(base, int(baseLen));
        p = firstName;
    }
    size_t len = wcsnlen(p, size_t(end - p));
    const wchar_t* next = p + len + 1;
    if (next < end && *next) pos = reinterpret_cast<POSITION>(const_cast<wchar_t*>(next));
    CString dir(base, int(baseLen));
    // A root such as `C:\` already ends in a backslash.
    if (!dir.IsEmpty() && dir[dir.GetLength() - 1] != L'\\') dir += L'\\';
    return dir + CString(p, int(len));
}

CString CFileDialog::GetPathName() const {
    POSITION pos = GetStartPosition();
    return pos ? GetNextPathName(pos) : CString();
}

CString CFileDialog::GetFileName() const { return NameOf(GetPathName()); }

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    // A leading dot does not start an extension here: `.profile` stays whole, `a.tar.gz` becomes
    // `a.tar`.
    return dot > 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const {
    CString path = GetPathName();
    int a = path.ReverseFind(L'\\'), b = path.ReverseFind(L'/');
    int cut = a > b ? a : b;
    return cut >= 0 ? path.Left(cut) : CString();
}

// ---- CColorDialog ----

COLORREF* PASCAL CColorDialog::GetSavedCustomColors() {
    // One table for the process: the dialog writes the user's custom colors into it, and the next
    // dialog shows them.
    static COLORREF colors[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colors;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd) {
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.lpCustColors = GetSavedCustomColors();
    m_cc.Flags = dwFlags;
    m_cc.rgbResult = clrInit;
    // Without the flag the dialog starts with black, so zero needs none.
    if (clrInit != 0) m_cc.Flags |= CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal() {
    m_cc.hwndOwner = PreModal();
    BOOL ok;
    if (AFX_COMMONDIALOG_HANDLER h = g_handler)
        ok = h(afxColorPick, &m_cc, g_context) == IDOK;
    else
        ok = ::ChooseColorW(&m_cc);
    // Needed after both branches, to undo what PreModal did to the windows.
    PostModal();
    return ok ? IDOK : IDCANCEL;
}
