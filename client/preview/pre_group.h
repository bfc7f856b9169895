// The poll-group tree of the live preview: the logged-in user's poll groups and
// their channels. Opens a channel or a whole group on the wall, closes a group,
// takes channels dragged onto the wall and starts or stops page polling of one
// group. Its load builds g_GroupChnList.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "client_commands.h"
#include "owner_menu.h"
#include "preview_pages.h"
#include "xtree_ctrl.h"

#define IDD_PRE_GROUP 269
#define IDC_PRE_GROUP_TREE 1318

class CDlgPreGroup : public CDialog {
public:
    explicit CDlgPreGroup(PreviewHost& host, CWnd* pParent = nullptr) : CDialog(IDD_PRE_GROUP, pParent), m_host(host) {}
    ~CDlgPreGroup() override;

    void LoadTree();
    // Opens the group's channels in consecutive wall windows from first on.
    void OpenGroupOnWall(HTREEITEM item, int first);
    // The group menu's entries, greyed as the group and the polling state ask.
    void FillGroupMenu(CMenu& menu, HTREEITEM group);
    // Double click on an item: opens or closes its channel by the channel's state.
    void ActivateItem(HTREEITEM item);
    // A channel item dropped at a screen point: 1 when it opened on the wall, -1 outside it.
    LRESULT DropOnWall(HTREEITEM item, CPoint screen);

    CImageList m_imgList;
    CXTreeCtrl m_tree;
    // The item the context menu's commands act on (the one right-clicked last).
    void SetCurrentItem(HTREEITEM item) { m_hSelItem = item; }
    // The wall it works on (the page's wall when none is given).
    void UseWall(CDlgPreVideoMng* wall) { m_pWall = wall; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnRClickTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClkTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnOpenGroup();
    afx_msg void OnCloseGroup();
    afx_msg LRESULT OnTreeDrop(WPARAM wParam, LPARAM lParam);
    afx_msg void OnShowGroup();
    afx_msg void OnStopGroup();
    DECLARE_MESSAGE_MAP()

private:
    PreviewHost& m_host;
    CDlgPreVideoMng* m_pWall = nullptr;
    HTREEITEM m_hSelItem = nullptr;
    CDlgPreVideoMng* Wall();
    bool IsGroupItem(HTREEITEM item);
    // Device and channel of a channel item's entry; false when either is gone.
    bool ChannelOf(HTREEITEM item, _SERVER_INFO__** server, _CHANNEL_INFO__** channel);
    CArray<MenuItemData*, MenuItemData*> m_menuData;
    void FreeMenuData();
};
