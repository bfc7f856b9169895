// Two small panes of the remote-playback page: the channel tree (dialog 194), a
// check-box copy of the live-preview device tree that the preview tree keeps in
// step (it registers as a mirror tree), and the time-bar host (dialog 197), which
// creates the 24-hour record time bar, names its rows and passes a click on row
// N to playback window N. User-interface thread only; the tree's item data are
// the shared model's records, owned by their lists.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

#include "lang_ids.h"
#include "pb_remote_page.h"
#include "record_time_bar.h"
#include "record_tree_ctrl.h"
#include "res/playback_res.h"
#include "tree_panel.h"

class CDlgPbRemoteDevice : public CTreePanel {
public:
    CDlgPbRemoteDevice() : CTreePanel(IDD_PB_REMOTE_DEVICE, lang::kDeviceList, 17) {}

    // Copies the live-preview device tree (its root and everything below), unchecked.
    void CopyDeviceTree();
    // The copy shown with its top item open: the one the preview's load filled (this tree is
    // one of its mirrors), or, while it holds nothing, one copied now (CopyDeviceTree).
    void ShowDeviceTree();
    void CopyTreeChildren(HTREEITEM source, HTREEITEM target);

    CRecordTreeCtrlEx m_treeChannel;
    CImageList m_imgList;

protected:
    CWnd& PanelControl() override { return m_treeChannel; }
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CDlgPbRemoteBottom : public CDialog {
public:
    static constexpr UINT kTimeBarId = 1;

    explicit CDlgPbRemoteBottom(PbRemotePage& page) : CDialog(IDD_PB_REMOTE_BOTTOM), m_page(page) {}

    CVideoRecordTimeCtrl m_wndTimeBar;

    afx_msg LRESULT OnTimeBarClick(WPARAM wParam, LPARAM lParam);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    PbRemotePage& m_page;
};
