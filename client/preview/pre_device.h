// The device tree of the live preview (dialog 165): the window of the device tree
// model (DeviceTreeModel: the rows of the logged-in client user's areas, devices and
// channels, and their items in every tree), with the context menus of areas, devices
// and channels and their commands, the opening of channels on the wall by
// double-click, drop and "open all", and the freeing of the whole model when it is
// destroyed. Also the notify window of device logins. User-interface thread only, but
// for the capture-all thread, which only disables and enables the tree and posts to
// wall windows.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <memory>
#include <set>
#include <vector>

#include "client_commands.h"
#include "device_model.h"
#include "device_sessions.h"
#include "device_tree_model.h"
#include "drawing_hold.h"
#include "owner_menu.h"
#include "preview_host.h"
#include "res/pre_device_res.h"
#include "xtree_ctrl.h"

class CDlgPreVideoMng;
class CDlgPreDeviceCfg;

class CDlgPreDevice : public CDialog {
public:
    static constexpr UINT_PTR kRightsTimer = 1003;
    // Ends a hold of the trees' drawing (HoldTreeDrawing) once the messages queued meanwhile are handled.
    static constexpr UINT_PTR kTreeDrawTimer = 1004;

    explicit CDlgPreDevice(PreviewHost& host, CWnd* pParent = nullptr);
    ~CDlgPreDevice() override;

    // Load (m_model): every item deleted, then the areas below the root key "00000", and the
    // areas below the first top-level item expanded. A database error is shown and ends the
    // reading of that level.
    void ReloadTree();

    // The context menu of an item (area, device or channel) with its entries enabled.
    void FillContextMenu(CMenu& menu, HTREEITEM item);
    // Double-click on an item: opens or closes its channel by the channel's state.
    void ActivateItem(HTREEITEM item);
    // A channel item dropped at a screen point: 1 when its window took it, -1 when
    // the point is outside every wall window.
    LRESULT DropOnWall(HTREEITEM item, CPoint screen);

    // Device connections (m_sessions). Walks the subtree depth first: devices are logged out
    // (logout), or logged in when not already logging in and forced or AutoLogin.
    void LoginLogoutBranch(HTREEITEM item, BOOL logout, BOOL force);
    // Starts the login of an item's device; the outcome comes as WM_DEVICE_EVENT.
    void LoginDevice(HTREEITEM item);
    // For a device whose stored password does not unprotect here: asks for it (a note, then
    // the device dialog) and stores it; true when the device has a password to log in with.
    bool AskStoredPassword(HTREEITEM item);
    void FillDeviceDialog(CDlgPreDeviceCfg& dlg, const _SERVER_INFO__& s, HTREEITEM item);
    // Closes every view of the device's channels and, when a login runs, closes
    // the alarm channel and logs out (DeviceSessions::Logout).
    void LogoutDevice(HTREEITEM item);
    // Opens the wall windows saved for the device's channels (their rows read at once).
    void RestorePreview(_SERVER_INFO__* server);
    // The device trees (this one, its copies and the poll-group tree) stop drawing until the
    // messages queued meanwhile are handled, then draw once, whole: for a burst of changes to
    // many items (connection events, log in or out all, an area's deletion, the exit).
    void HoldTreeDrawing();

    // Area commands.
    afx_msg void OnAddArea();
    afx_msg void OnRenameArea();
    afx_msg void OnAddDevice();
    afx_msg void OnDeleteArea();
    afx_msg void OnSearchDevice();
    afx_msg void OnExpandAll();
    afx_msg void OnCollapseAll();
    afx_msg void OnLoginAll();
    afx_msg void OnLogoutAll();
    // Device commands.
    afx_msg void OnDeviceProperties();
    afx_msg void OnDeleteDevice();
    afx_msg void OnLogin();
    afx_msg void OnLogout();
    afx_msg void OnRemoteConfig();
    afx_msg void OnTalk();
    afx_msg void OnOpenAll();
    afx_msg void OnCloseAll();
    afx_msg void OnCaptureAll();
    afx_msg void OnRecordAll();
    afx_msg void OnStopRecordAll();
    afx_msg void OnMainStreamAll();
    afx_msg void OnSubStreamAll();
    // Channel commands.
    afx_msg void OnRenameChannel();
    afx_msg void OnAlarmLinkage();
    afx_msg void OnChannelMainStream();
    afx_msg void OnChannelSubStream();

    // Two-way talk, offered while no other device talks (DeviceSessions::StartTalk, StopTalk).
    void StartTalk(_SERVER_INFO__* server) { m_sessions.StartTalk(server); }
    void StopTalk(_SERVER_INFO__* server) { m_sessions.StopTalk(server); }
    // Stream switch: stream 0 main, 1 sub, for every channel of a device or one.
    void SwitchDeviceStreams(_SERVER_INFO__* server, int stream);
    void SwitchChannelStream(_SERVER_INFO__* server, _CHANNEL_INFO__* channel, int stream);

    CXTreeCtrl m_treeDevice;
    CImageList m_imgList;
    // The item the context menu's commands act on (the one right-clicked last).
    HTREEITEM CurrentItem() const { return m_hCurItem; }
    void SetCurrentItem(HTREEITEM item) { m_hCurItem = item; }
    // A deletion was refused because something below the item is busy.
    bool BusyBelow() const { return m_bBusyBelow != FALSE; }
    // The automatic logins when the tree opens (tests of the tree alone switch them off).
    void SetLoginAtStart(bool on) { m_bLoginAtStart = on ? TRUE : FALSE; }
    // The rows, records and items of every tree: loads, the operations that keep the other
    // device trees in step, channel rows fitted and removed.
    DeviceTreeModel& Model() { return m_model; }
    // The wall it works on (the page's wall when none is given).
    void UseWall(CDlgPreVideoMng* wall) { m_pWall = wall; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnRClickTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClkTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnTreeDrop(WPARAM wParam, LPARAM lParam);

public:
    afx_msg LRESULT OnDeviceEvent(WPARAM wParam, LPARAM lParam);
    // Every connected device's rights read now (DeviceSessions::RefreshRights). Timer 1003 reads
    // them spread out instead (DeviceSessions::RefreshDueRights).
    void RefreshRights() { m_sessions.RefreshRights(); }
    // WM_DEVICE_RIGHTS: the rights of the device a login brought back (wParam its DevID).
    afx_msg LRESULT OnDeviceRights(WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()

private:
    PreviewHost& m_host;
    CDlgPreVideoMng* m_pWall = nullptr;
    HTREEITEM m_hCurItem = nullptr;
    BOOL m_bBusyBelow = FALSE;
    UINT_PTR m_nTimer = 0;
    BOOL m_bLoginAtStart = TRUE;
    BurstDrawingHold m_treeHold{kTreeDrawTimer};
    // The live stream of a channel whose stored choice changed; while its device's link is
    // down the switch waits (by channel id) until the device is back.
    void SwitchLiveStream(_SERVER_INFO__* server, _CHANNEL_INFO__* channel);
    void SwitchWaitingStreams(_SERVER_INFO__* server);
    std::set<LONG> m_streamSwitchesWaiting;
    CDlgPreVideoMng* Wall();
    BYTE KindOf(HTREEITEM item) { return m_model.KindOf(item); }
    template <class T>
    T* RecordOf(HTREEITEM item, BYTE kind) {
        return m_model.RecordOf<T>(item, kind);
    }
    // The device record of a channel item's parent.
    _SERVER_INFO__* ServerOfChannel(HTREEITEM channelItem) { return m_model.ServerOfChannel(channelItem); }
    int ImageOf(HTREEITEM item);
    // Closes every wall window and e-map pop-up that shows a channel of the device,
    // and forgets the device in the wall's windows.
    void CloseViewsOfDevice(_SERVER_INFO__* server);
    CArray<MenuItemData*, MenuItemData*> m_menuData;
    void FreeMenuData();
    // The tree's part of the model: its items and the views of channels (pre_device.cpp).
    class TreeView : public DeviceTreeModel::Owner {
    public:
        explicit TreeView(CDlgPreDevice& tree) : t(tree) {}
        HTREEITEM InsertItem(HTREEITEM parent, const CString& text, int image, void* record) override;
        void SetItemImage(HTREEITEM item, int image) override;
        void SetItemText(HTREEITEM item, const CString& text) override;
        void DeleteItem(HTREEITEM item) override;
        void DeleteAllItems() override;
        void ExpandItem(HTREEITEM item) override;
        void* RecordOf(HTREEITEM item) override;
        CString TextOf(HTREEITEM item) override;
        int ImageOf(HTREEITEM item) override;
        HTREEITEM ParentOf(HTREEITEM item) override;
        std::vector<HTREEITEM> ChildrenOf(HTREEITEM item) override;
        void CloseViewsOfDevice(_SERVER_INFO__* server) override;
        void CloseViewsOfChannel(_CHANNEL_INFO__* channel) override;
        void StopPlaybackOfChannel(_CHANNEL_INFO__* channel) override;
        void RedrawMap() override;

    private:
        CDlgPreDevice& t;
    };
    TreeView m_treeView{*this};
    // The device logins, and what they change in the tree, the wall and the talk
    // (pre_device_conn.cpp).
    class SessionView;
    std::unique_ptr<SessionView> m_sessionView;

    DeviceTreeModel m_model;
    DeviceSessions m_sessions;
};
