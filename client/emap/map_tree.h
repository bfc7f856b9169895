// CDlgMapPicture: the map tree at the right of the e-map page. Lists the maps
// of MapPicMng below one root item, shows the clicked map in the map view and
// carries the map commands: add, rename, delete with everything below it, and
// add a hot area. It owns the cascade that removes a map's rows and its
// picture copy in the program's MAP folder. User-interface thread.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

#include <vector>

#include "emap_res.h"
#include "lang_ids.h"
#include "tree_panel.h"
#include "xtree_ctrl.h"

class CMapView;

class CDlgMapPicture : public CTreePanel {
public:
    CDlgMapPicture() : CTreePanel(IDD_MAP_PICTURE, lang::kEMapTreeRoot, 18) {}

    CXTreeCtrl m_treeMap;
    CImageList m_imgList;
    HTREEITEM m_hCurrentItem = nullptr;

    void BuildMapTree();
    void ShowMap(HTREEITEM item);
    void ReshowMap(HTREEITEM item);
    // Deletes the map of the item and the maps below it: their rows, pins and hot areas
    // together, then their pictures. false when the database refused (the error is shown):
    // then nothing is deleted.
    bool DeleteMapCascade(HTREEITEM item);
    // The rows of the map of the item and of the maps below it; the pictures they named and
    // their pins are added to the lists. false at the first refusal.
    bool DeleteMapRows(HTREEITEM item, std::vector<CString>* pictures, std::vector<int>* pins);
    bool DeleteMapHotPoints(HTREEITEM item, std::vector<int>* pins);
    bool DeleteMapHotAreas(HTREEITEM item);

    afx_msg void OnAddMap();
    afx_msg void OnRenameMap();
    afx_msg void OnDeleteMap();
    afx_msg void OnAddHotArea();
    afx_msg LRESULT OnRefreshTree(WPARAM wParam, LPARAM lParam);
    // The click and right-click handling at a point of the tree's client area.
    void ClickAt(CPoint client);
    void RightClickAt(CPoint client);

    // Copies a chosen picture (default CopyFile, overwriting); tests make it fail.
    static BOOL (*s_pfnCopyFile)(LPCWSTR from, LPCWSTR to);

protected:
    CWnd& PanelControl() override { return m_treeMap; }
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeRightClick(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    CMapView* View();
    HTREEITEM InsertMapItem(const CString& name, int mapId, HTREEITEM parent);
    void ShowPictureFailure();
};

// True when some MapPicMng row has exactly this name (case-sensitive, untrimmed).
bool IsMapNameUsed(const CString& name);
// The MAP folder of the program folder, with a trailing backslash.
CString MapFolder();
// Deletes a map's picture only when its path, made canonical, lies in the MAP folder.
void DeleteMapPicture(const CString& path);
