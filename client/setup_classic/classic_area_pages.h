// The classic setup's windows that draw over live video of a channel: the motion
// area editor (cells of 16 x 16 video pixels and the sensitivity), the cover area
// editor (one rectangle and the level) and the privacy-mask page (up to four
// masks and their switch). Included by classic_pages.h.
//
// Each shows the channel's own stream in its video static (CSetupLiveVideo) and
// paints its shapes only from the library's draw callback, on the library's
// render thread. The callback reads a snapshot that the user-interface thread
// publishes after every change (vistrel::LockedValue), never the members the
// mouse edits. The editors are modal, edit copies and hand them to their page on
// IDOK; the mask page reads and writes the picture record itself. Shapes live in
// video-window pixels until OK or Set converts them.
#pragma once
#include "setup_live_video.h"
#include "vistrel/devcfg/area_geometry.h"
#include "vistrel/locked_value.h"

class CClassicAlarmPage;

// The shapes a draw callback paints, as last published.
struct ClassicMotionShapes {
    vistrel::devcfg::MotionGrid grid;
    vistrel::devcfg::PixelRect drag;
    bool dragging;
};
struct ClassicRectShapes {
    int count;  // rectangles in use
    vistrel::devcfg::PixelRect rects[vistrel::devcfg::ClassicPictureCfg::kPrivacyMasks];
};

class CDlgDvrsetupAlarmMobileArea : public CDialog {
public:
    CDlgDvrsetupAlarmMobileArea() : CDialog(IDD_CS_MOTION_AREA) {}
    ~CDlgDvrsetupAlarmMobileArea() override;

    CComboBox m_comboSensitivity;
    CStatic m_stcVideo;
    CDlgDvrSetupBase* m_pFrame = nullptr;
    CClassicAlarmPage* m_pPage = nullptr;
    CButton m_btnDraw;
    int m_bDragging = 0;
    int m_nSensitivity = -1;  // 0-6 once loaded
    vistrel::devcfg::MotionGrid m_grid{};
    vistrel::devcfg::PixelRect m_rcDrag;
    CSetupLiveVideo m_video;

    static void CALLBACK DrawMotionGrid(LONG player, HDC dc, void* user);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void Publish();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnClear();
    afx_msg void OnSensitivityChanged();
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    vistrel::LockedValue<ClassicMotionShapes> m_shapes;
};

class CDlgDvrsetupAlarmShelterArea : public CDialog {
public:
    CDlgDvrsetupAlarmShelterArea() : CDialog(IDD_CS_COVER_AREA) {}
    ~CDlgDvrsetupAlarmShelterArea() override;

    CDlgDvrSetupBase* m_pFrame = nullptr;
    CClassicAlarmPage* m_pPage = nullptr;
    CComboBox m_comboSensitivity;
    CStatic m_stcVideo;
    CButton m_btnDraw;
    int m_nLevel = -1;                    // 1-3 once loaded
    vistrel::devcfg::CoverArea m_area{};  // the result, filled by OK
    int m_bShown = 0;
    vistrel::devcfg::PixelRect m_rect;
    CSetupLiveVideo m_video;

    static void CALLBACK DrawCoverArea(LONG player, HDC dc, void* user);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void Publish();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnClear();
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    vistrel::LockedValue<ClassicRectShapes> m_shapes;
};

class CDlgDvrSetupShowShelter : public CClassicRecordPage<vistrel::devcfg::ClassicPictureCfg> {
public:
    CDlgDvrSetupShowShelter() : CClassicRecordPage(IDD_CS_PRIVACY_MASK) {}
    ~CDlgDvrSetupShowShelter() override;
    BOOL OnInitDialog() override;

    CComboBox m_comboChannel, m_comboSwitch;
    CStatic m_stcVideo;
    int m_nChannel = 0;  // 0-based
    CButton m_btnDraw;
    vistrel::devcfg::PixelRect m_rects[vistrel::devcfg::ClassicPictureCfg::kPrivacyMasks];
    int m_nCount = 0;
    CSetupLiveVideo m_video;

    static void CALLBACK DrawPrivacyMasks(LONG player, HDC dc, void* user);

protected:
    int CurrentItem() const override { return m_nChannel + 1; }
    bool ReadScratch(int item) override;
    void RecordToControls() override;
    bool ControlsToRecord() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void Publish();
    void UpdateClear();
    afx_msg void OnChannelChanged();
    afx_msg void OnSwitchChanged() { UpdateClear(); }
    afx_msg void OnClear();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnPreviewStart(WPARAM, LPARAM);
    afx_msg LRESULT OnPreviewStop(WPARAM, LPARAM);
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    vistrel::LockedValue<ClassicRectShapes> m_shapes;
};
