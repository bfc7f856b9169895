// Common dialogs: CFileDialog (open/save, '|'-separated filters, several
// files at once with OFN_ALLOWMULTISELECT), CColorDialog and folder browsing.
// A test seam answers them instead of the system's dialogs.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string>

#include "afxdlg.h"

// Test seam: while set, every common dialog of this module is answered by
// the handler, which fills the system structure the way the dialog would and
// returns IDOK or IDCANCEL. pStruct is an OPENFILENAMEW* (kinds afxFileOpen,
// afxFileSave), a CHOOSECOLORW* (afxColorPick) or an AFX_FOLDER_REQUEST* (afxFolderBrowse).
enum AfxCommonDialogKind { afxFileOpen, afxFileSave, afxColorPick, afxFolderBrowse };
struct AFX_FOLDER_REQUEST {
    const BROWSEINFOW* pInfo;
    wchar_t szPath[MAX_PATH];  // the handler writes the chosen folder here
};
typedef INT_PTR (*AFX_COMMONDIALOG_HANDLER)(AfxCommonDialogKind kind, void* pStruct, void* pContext);
void AFXAPI AfxSetCommonDialogHandler(AFX_COMMONDIALOG_HANDLER pfnHandler, void* pContext = nullptr);

// SHBrowseForFolder through the seam: the chosen folder's item list (free it
// with CoTaskMemFree), or nullptr when cancelled.
LPITEMIDLIST AFXAPI AfxShBrowseForFolder(LPBROWSEINFOW lpbi);
// Asks for a folder; TRUE with its path in rPath, FALSE when cancelled.
BOOL AFXAPI AfxBrowseForFolder(HWND hWndOwner, LPCTSTR lpszTitle, CString& rPath,
                               UINT ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE);

class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd) : CDialog() { m_pParentWnd = pParentWnd; }
};

class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter: "Text (*.txt)|*.txt|All (*.*)|*.*||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    INT_PTR DoModal() override;

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // Walks the chosen files (several with OFN_ALLOWMULTISELECT).
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    OPENFILENAMEW m_ofn{};
    BOOL m_bOpenFileDialog;

protected:
    std::wstring m_strFilter;  // with the '\0' separators the system wants
    CString m_strDefExt;
    wchar_t m_szFileName[MAX_PATH] = {};
    wchar_t m_szFileTitle[MAX_PATH] = {};
};

class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr) { m_cc.rgbResult = clr; }
    static COLORREF* PASCAL GetSavedCustomColors();

    CHOOSECOLORW m_cc{};
};
