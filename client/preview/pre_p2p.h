// The P2P servers and groups (template 327) with the server dialog (329) and the
// group-name dialog (328): a server tree to drag servers from and a group tree to
// drop them on, context menus to edit, rename, delete and remove. Every change is
// written at once; a refused or failed write changes neither table nor trees, and
// the server and group dialogs stay open when their row cannot be stored. Server
// passwords are stored protected. Modal, user-interface thread only.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <functional>
#include <utility>
#include <vector>

#include "client_commands.h"
#include "res/device_cfg_res.h"
#include "xtree_ctrl.h"

class CDlgPreP2PServerCfg : public CDialog {
public:
    CDlgPreP2PServerCfg(CWnd* pParent = nullptr) : CDialog(IDD_PRE_P2P_SERVER_CFG, pParent) {}
    CString m_strName, m_strAddress, m_strUser, m_strPassword;
    int m_nType = 0;
    int m_nMode = 0;  // 0 add, 1 edit, 2 view
    int m_nServerID = -1;
    // Stores the checked values (not in view mode); false keeps the dialog open.
    std::function<bool(CDlgPreP2PServerCfg&)> m_store;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
};

class CDlgPreP2PGroupCfg : public CDialog {
public:
    CDlgPreP2PGroupCfg(CWnd* pParent = nullptr) : CDialog(IDD_PRE_P2P_GROUP_CFG, pParent) {}
    CString m_strName;
    int m_nGroupID = -1;  // the group renamed; -1 when adding
    std::function<bool(CDlgPreP2PGroupCfg&)> m_store;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
};

class CDlgPreP2PCfg : public CDialog {
public:
    CDlgPreP2PCfg(CWnd* pParent = nullptr) : CDialog(IDD_PRE_P2P_CFG, pParent) {}

    CTreeCtrl m_treeGroup;
    CXTreeCtrl m_treeServer;
    CImageList m_imgList;
    // The item right-clicked last, in either tree.
    HTREEITEM m_hRClickItem = nullptr;

    void LoadGroupTree();
    void LoadServerTree();
    // The context menu of an item of one of the trees: command and language string.
    std::vector<std::pair<UINT, int>> MenuEntries(const CTreeCtrl& tree, HTREEITEM item) const;

    afx_msg void OnAddServer();
    afx_msg void OnAddGroup();
    afx_msg void OnEditServer();
    afx_msg void OnDeleteServer();
    afx_msg void OnRenameGroup();
    afx_msg void OnDeleteGroup();
    afx_msg void OnRemoveServerFromGroup();
    afx_msg LRESULT OnTreeDrop(WPARAM wParam, LPARAM lParam);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override {}
    afx_msg void OnRClickServerTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRClickGroupTree(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void RClick(CTreeCtrl& tree);
    void RenameServerEntries(int serverId, const CString& text);
    HTREEITEM AddServerEntry(CTreeCtrl& tree, HTREEITEM parent, int serverId);
};
