// CSetupVideoPage: what the newer setup's pages over a channel's live video share
// (privacy masks, motion cells): the channel list, the video control with its
// stream in window slot 2 (CSetupLiveVideo), the draw button and the drag over the
// video, and the frame's preview messages; refresh and save come with
// CNewSetupPage. User-interface thread; the frame gives the device before the
// window exists and does not hand over its ownership.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_live_video.h"
#include "vistrel/devcfg/area_geometry.h"

class CSetupVideoPage : public CNewSetupPage {
    DECLARE_DYNAMIC(CSetupVideoPage)
public:
    explicit CSetupVideoPage(UINT idd) : CNewSetupPage(idd) {}

    CComboBox m_comboChannel;
    CStatic m_stcVideo;
    CButton m_btnDraw;
    int m_nPlayer = -1;
    int m_bDragging = 0;
    int m_nStartX = 0, m_nStartY = 0, m_nEndX = 0, m_nEndY = 0;
    int m_nVideoChannel = 0;
    CSetupLiveVideo m_video;

    // Joins or starts the video of m_nVideoChannel; stops it. Nothing without a device.
    void StartVideo();
    void StopVideo();

protected:
    // The video control in page coordinates.
    CRect VideoRect();
    // The video control's client size; 0 x 0 before it exists.
    void VideoSize(int* width, int* height);
    static void Edge(HDC dc, const vistrel::devcfg::PixelRect& r);

    afx_msg LRESULT OnCfgPreviewStart(WPARAM, LPARAM);
    afx_msg LRESULT OnCfgPreviewStop(WPARAM, LPARAM);
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM);
    afx_msg void OnSelchangeChannel();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
