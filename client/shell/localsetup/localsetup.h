// The local settings frame and its pages: storage and log parameters, client
// users, poll groups, P2P server addresses.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "client_commands.h"
#include "localsetup_res.h"
#include "xtree_ctrl.h"

// Enter and Escape never reach the frame or its pages (FilterDialogKeys).
#include "mfc_helpers.h"

class CDlgLocalsetupParam : public CDialog {
public:
    CDlgLocalsetupParam() : CDialog(IDD_LOCALSETUP_PARAM) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Shows the folder the chosen kind's log lines are in.
    void ShowLogPath();
    // Writes the storage settings and shows savedText; false (with the members already set, and
    // nothing shown) when the settings file could not be written.
    bool WriteStorageSettings(const CString& savedText);

    CStatic m_lblSavePath, m_lblReserve, m_lblRecSize, m_lblAlarm, m_lblMb1, m_lblMb2;
    CComboBox m_comboAlarm;
    CComboBox m_comboLogType;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSave();
    afx_msg void OnBrowse();
    afx_msg void OnOpenLogFolder();
    afx_msg void OnLogTypeChange() { ShowLogPath(); }
    int LogKind();  // LOG_ALARM or LOG_OPERATION, as the log type list shows
    DECLARE_MESSAGE_MAP()
};

class CDlgLocalsetupUser : public CDialog {
public:
    CDlgLocalsetupUser() : CDialog(IDD_LOCALSETUP_USER) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void LoadUserList();

    CListCtrl m_listUser;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnClickUserList(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnAddUser();
    afx_msg void OnModifyUser();
    afx_msg void OnDeleteUser();
    DECLARE_MESSAGE_MAP()
};

// The user's devices with their channels, map hot points and poll-group entries, and
// the user's poll groups (names compare exactly). P2P servers are shared by all users
// and stay. False when a deletion failed (shown); the caller rolls back.
bool DeleteUserData(CString userName);

// The poll-group editor: a copy of the device tree on the left, the user's poll
// groups on the right, both copied from the preview's trees (PreviewTrees()) when
// the page opens. The device copy then follows the preview's changes; the group
// copy's channel nodes carry entry IDs, as the preview may free an entry while the
// page is open. Every change goes at once to the database, g_GroupChnList,
// its own group tree and the preview's poll-group tree. Read-only while group
// polling or a poll-group show runs.
class CDlgLocalsetupGroupPoll : public CDialog {
public:
    static constexpr int kMaxRows = 64;  // of each table, all client users together

    CDlgLocalsetupGroupPoll() : CDialog(IDD_LOCALSETUP_GROUPPOLL) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void LoadDeviceTree();
    void CopyDeviceSubtree(HTREEITEM source, HTREEITEM dest);
    void LoadGroupTree();
    void LabelGroupTree();
    // Adds the dragged channel node of the device tree to the group of target
    // (a group node, or a channel node of that group).
    void AddChannelToGroup(HTREEITEM dragged, HTREEITEM target);

    CXTreeCtrl m_treeDevice;
    CTreeCtrl m_treeGroup;
    HTREEITEM m_hRClickItem = nullptr;
    CImageList m_imgList;
    CStatic m_lblDeviceHint, m_lblGroupHint;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnGroupTreeRClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnAddGroup();
    afx_msg void OnEditGroup();
    afx_msg void OnDeleteGroup();
    afx_msg void OnRenameChannel();
    afx_msg void OnDeleteChannel();
    afx_msg LRESULT OnTreeDrop(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool IsGroupNode(HTREEITEM item);
    bool IsChannelNode(HTREEITEM item);
    void TakeEntryIds(HTREEITEM item);
    void DropStaleNode(HTREEITEM item);
};

// Asks a poll group's name and dwell time (mode 0 new group, 1 edit).
class CDlgLocalsetupGroupPollCfgDir : public CDialog {
public:
    CDlgLocalsetupGroupPollCfgDir(CWnd* pParent = nullptr) : CDialog(IDD_LOCALSETUP_GROUPDIR, pParent) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

    static const int kDwellTimes[5];
    int m_nMode = -1;
    CEdit m_edtName;
    CComboBox m_cmbDwell;
    CString m_strName;
    int m_nDelayTime = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// Asks a poll-group channel's new name (mode 2).
class CDlgLocalsetupCfg : public CDialog {
public:
    CDlgLocalsetupCfg(CWnd* pParent = nullptr) : CDialog(IDD_LOCALSETUP_CFG, pParent) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_nMode = -1;
    CEdit m_edtName;
    CString m_strName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CDlgLocalsetupTutk : public CDialog {
public:
    CDlgLocalsetupTutk() : CDialog(IDD_LOCALSETUP_TUTK) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

class CDlgLocalsetupBase : public CDialog {
public:
    CDlgLocalsetupBase() : CDialog(IDD_LOCALSETUP_BASE) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // 0 parameters, 1 users, 2 poll groups, 3 P2P servers; any other value hides all.
    void ShowPage(int index);

    CDlgLocalsetupParam m_dlgParam;
    CDlgLocalsetupUser m_dlgUser;
    CDlgLocalsetupGroupPoll m_dlgGroupPoll;
    CDlgLocalsetupTutk m_dlgTutk;
    HICON m_hIcon = nullptr;

protected:
    afx_msg void OnParamPage() { ShowPage(0); }
    afx_msg void OnUserPage() { ShowPage(1); }
    afx_msg void OnGroupPage() { ShowPage(2); }
    afx_msg void OnTutkPage() { ShowPage(3); }
    DECLARE_MESSAGE_MAP()
};

// Whether group polling or a poll-group show runs (the main frame's state); the
// frame's title of the poll-group page and the editor read it.
using PollingStateQuery = bool (*)();
void SetPollingStateQuery(PollingStateQuery query);
bool IsPollingRunning();
