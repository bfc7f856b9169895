// The four small modal dialogs of the electronic map: hot area (add or edit),
// hot point, add map, rename map. The caller fills the inputs, runs DoModal
// and reads the outputs after IDOK; the dialogs write nothing to the
// database. Names are refused when empty or taken (exact comparison) and are
// at most 255 characters (the add-map name 127). User-interface thread.
#pragma once
#include <afxwin.h>

#include "emap_res.h"
#include "small_controls.h"

constexpr int kMapNameLimit = 255;
constexpr int kAddMapNameLimit = 127;

class CDlgMapCfgHotArea : public CDialog {
public:
    CDlgMapCfgHotArea() : CDialog(IDD_MAP_HOT_AREA) {}
    CEdit m_editName;
    CListBox m_listMaps;
    int m_nEdit = -1;  // 0 a new hot area, any other value editing
    CString m_strName;
    CString m_strInitialName;
    CString m_strOwnerMap;
    COLORREF m_crLabel = 0;
    CColorBtn m_btnColour;
    CArray<int, int> m_arrTakenMaps;
    int m_nLinkedMap = -1;

    void CollectLinkedMaps();
    void FillLinkedMapList();
    int FindLinkedRow();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnColour();
    afx_msg void OnSelectMap();
    DECLARE_MESSAGE_MAP()
};

class CDlgMapCfgHotPoint : public CDialog {
public:
    CDlgMapCfgHotPoint() : CDialog(IDD_MAP_HOT_POINT) {}
    CColorBtn m_btnColour;
    CString m_strName;
    CString m_strInitialName;
    CString m_strChannel;
    COLORREF m_crLabel = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnColour();
    DECLARE_MESSAGE_MAP()
};

class CDlgMapPicCfgAdd : public CDialog {
public:
    CDlgMapPicCfgAdd() : CDialog(IDD_MAP_PIC_ADD) {}
    CString m_strParentName;
    CString m_strSourcePath;
    CString m_strMapName;
    CShowStaic m_stcPreview;
    CString m_strNewFileName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnBrowse();
    afx_msg void OnCheckOk();
    DECLARE_MESSAGE_MAP()
};

class CDlgMapCfgPicName : public CDialog {
public:
    CDlgMapCfgPicName() : CDialog(IDD_MAP_PIC_NAME) {}
    CString m_strName;
    CString m_strInitialName;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Seams of the common dialogs: the colour choice (starts at black; TRUE with the
// colour) and the picture file choice (TRUE with the full path and the file's title).
struct MapDialogHooks {
    BOOL (*chooseColour)(COLORREF* colour);
    BOOL (*choosePicture)(CString* path, CString* title);
    DWORD (*tickCount)();
    // How the map tree and view run the four dialogs (default DoModal).
    INT_PTR (*runHotArea)(CDlgMapCfgHotArea& dlg);
    INT_PTR (*runHotPoint)(CDlgMapCfgHotPoint& dlg);
    INT_PTR (*runAddMap)(CDlgMapPicCfgAdd& dlg);
    INT_PTR (*runRename)(CDlgMapCfgPicName& dlg);
};
MapDialogHooks& MapDialogs();
void ResetMapDialogs();
