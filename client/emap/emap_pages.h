// The e-map page (dialog 134) and its children: the zoom tool bar across the
// top, the e-map device tree at the left, the map tree at the right and, in
// between, the map manager with the frame window that holds the map view.
// Also the video pop-up (dialog 262) the main frame keeps sixteen of.
// All on the user-interface thread; the main frame owns the page and the pop-ups.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

#include "device_model.h"
#include "emap_res.h"
#include "lang_ids.h"
#include "live_players.h"
#include "map_tree.h"
#include "map_view.h"
#include "png_button.h"
#include "tree_panel.h"
#include "xtree_ctrl.h"

class CDlgMapToolBar : public CDialog {
public:
    CDlgMapToolBar() : CDialog(IDD_MAP_TOOLBAR) {}
    ~CDlgMapToolBar() override;
    CPngButton m_btnZoomOut, m_btnZoomIn, m_btnRealSize, m_btnMaxSize;
    Gdiplus::Image* m_pBackground = nullptr;

    afx_msg void OnBnClickedZoomOut();
    afx_msg void OnBnClickedZoomIn();
    afx_msg void OnBnClickedRealSize();
    afx_msg void OnBnClickedMaxSize();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The map window: a frame inside the map manager so that the view sits in a frame.
class CCuFrameWnd : public CFrameWnd {
public:
    CCuFrameWnd() = default;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

class CDlgMapMng : public CDialog {
public:
    CDlgMapMng() : CDialog(IDD_MAP_MNG) {}
    CCuFrameWnd* m_pFrame = nullptr;
    CMapView* m_pView = nullptr;
    BOOL m_bWideMap = FALSE;
    void CreateMapFrame();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// The e-map device tree: a copy of the live preview's device tree, the drag source of new hot points.
class CDlgMapDevice : public CTreePanel {
public:
    CDlgMapDevice() : CTreePanel(IDD_MAP_DEVICE, lang::kDeviceList, 17) {}
    CXTreeCtrl m_treeDevice;
    CImageList m_imgList;

    // Rebuilds the tree as a copy of the preview tree's first top-level item; one level expanded.
    void CopyDeviceTree();
    // The copy shown with its top item open: the one the preview's load filled (this tree is
    // one of its mirrors), or, while it holds nothing, one copied now (CopyDeviceTree).
    void ShowDeviceTree();
    void CopyChildItems(CTreeCtrl& source, HTREEITEM from, HTREEITEM parent);

protected:
    CWnd& PanelControl() override { return m_treeDevice; }
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CMainMapDlg : public CDialog {
public:
    CMainMapDlg() : CDialog(IDD_MAIN_MAP) {}
    CDlgMapToolBar m_dlgToolBar;
    CDlgMapDevice m_dlgDevice;
    CDlgMapPicture m_dlgPicture;
    CDlgMapMng m_dlgMapMng;

    CMapView* GetMapView() const { return m_dlgMapMng.m_pView; }
    // Destroys the map window and with it the view (which stores the default map).
    void DestroyMapFrame();
    // The device tree deleted devices or channel rows, and their hot points with them:
    // the shown map loads its pins again.
    void ReloadPins();
    // The same once the messages already queued are handled: asks in a row (a log-in of
    // every device, each one's channel rows rebuilt) make one reload.
    void ReloadPinsSoon();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnReloadPins(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bReloadPosted = FALSE;
};

// The e-map page while its window exists (the main frame's), else null.
CMainMapDlg* GetMapPage();
// Side panels' width, 0 while the map is widened.
constexpr int kMapPanelWidth = 244;
constexpr int kMapToolBarHeight = 46;

// Loads "ImageList.bmp" of the skin folder into an 18 x 18 image list.

// One of the main frame's 16 live-video pop-ups: the map view opens it on a hot
// point's double click (state 2), an alarm's reaction opens it (state 3) and closes
// it when the alarm ends; the device tree closes it before a logout. It shows the
// channel's own stream, or (DevType 2) joins the stream a live or setup window
// already shows, with its window in slot 1, through the channels' players' owner. A
// start it no longer wants when the answer comes (stopped meanwhile, or the pop-up
// reused) is stopped at once; a player that ended with its connection hides and frees
// the pop-up. User-interface thread; the frame owns the pop-ups, the records are the
// model's.
class CDlgMapVideo : public CDialog, public LiveView {
public:
    CDlgMapVideo() : CDialog(IDD_MAP_VIDEO) {}
    ~CDlgMapVideo() override;
    static constexpr LONG kPopupSlot = 1;

    int m_nIndex = 0;
    CStatic m_stcVideo;
    _SERVER_INFO__* m_pDevice = nullptr;
    _CHANNEL_INFO__* m_pChannel = nullptr;
    // 0 free, 1 start requested, 2 showing (from the map), 3 showing (opened by an alarm).
    int m_nPlayState = 0;
    int m_nPendingState = 0;  // what the awaited answer turns the state into

    void SetIndex(int index) { m_nIndex = index; }
    // Stores channel and device; caption "device-channel", cut with an ellipsis when it is
    // longer than the title bar.
    void SetChannel(_CHANNEL_INFO__* channel, _SERVER_INFO__* device);
    // Starts the channel's video; the pop-up shows once it plays. The channel's
    // MapVideoIndex is this pop-up's from the request on; a channel another pop-up
    // holds (showing or awaiting its answer) is not started and this one is freed.
    // A DevType 2 channel whose live-view right the account lacks is refused as the
    // wall refuses it (lang::kNoPermission logged) and the pop-up freed.
    void StartPlay(int state);
    // Hides the pop-up at once, stops the video and frees the pop-up.
    void StopPlay();
    // Its player ended with its device's connection: hidden and freed, nothing asked of the player.
    void PlayerEnded() override;
    // The caption again, after a rename.
    void UpdateTitle();
    // Answers still due for starts of this pop-up.
    size_t PendingStarts() const;
    // The play state, or while the start is awaited the one its answer brings.
    int WantedState() const { return m_nPlayState == 1 && m_nPendingState ? m_nPendingState : m_nPlayState; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    void Free();
    // Hidden now, not when a posted message is taken.
    void Hide();
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMapVideoShow(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
