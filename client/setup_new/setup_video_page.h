// CSetupVideoPage: what the newer setup's pages over a channel's live video share
// (privacy masks, motion cells): the channel list, the video control with its
// stream in window slot 2 (CSetupLiveVideo), the draw button and the drag over the
// video, the record's refresh and save through the page's steps, and the frame's
// preview messages. User-interface thread; the frame gives the device before the
// window exists and does not hand over its ownership.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "setup_live_video.h"
#include "vistrel/devcfg/area_geometry.h"

class CSetupVideoPage : public CDialog {
    DECLARE_DYNAMIC(CSetupVideoPage)
public:
    explicit CSetupVideoPage(UINT idd) : CDialog(idd) {}

    CComboBox m_comboChannel;
    CStatic m_stcVideo;
    CButton m_btnDraw;
    int m_bLoaded = 0;
    int m_nPlayer = -1;
    int m_bDragging = 0;
    int m_nStartX = 0, m_nStartY = 0, m_nEndX = 0, m_nEndY = 0;
    int m_nVideoChannel = 0;
    _SERVER_INFO__* m_pDevice = nullptr;  // not owned
    vistrel::newsetup::ShadowState m_state;
    CSetupLiveVideo m_video;

    // Joins or starts the video of m_nVideoChannel; stops it. Nothing without a device.
    void StartVideo();
    void StopVideo();

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    virtual vistrel::newsetup::PageSteps Steps() = 0;
    // The video control in page coordinates.
    CRect VideoRect();
    // The video control's client size; 0 x 0 before it exists.
    void VideoSize(int* width, int* height);
    static void Edge(HDC dc, const vistrel::devcfg::PixelRect& r);

    afx_msg LRESULT OnCfgRefresh(WPARAM, LPARAM);
    afx_msg LRESULT OnCfgSave(WPARAM, LPARAM);
    afx_msg LRESULT OnCfgPreviewStart(WPARAM, LPARAM);
    afx_msg LRESULT OnCfgPreviewStop(WPARAM, LPARAM);
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM);
    afx_msg void OnSelchangeChannel();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
