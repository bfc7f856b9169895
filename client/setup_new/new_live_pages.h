// The newer setup frame's pages over a channel's live video, and the channel-name
// page beside them:
//  - CDlgDvrsetupNewLiveBase: name and show-name flag of a channel (0x301);
//  - CDlgDvrsetupNewLiveShelter: up to three privacy masks in thousandths of the
//    picture (0x303), dragged with the mouse over the live video;
//  - CDlgDvrsetupNewAlarmMotionBase: motion detection of a channel (0x901), its
//    cell grid painted by dragging over the live video.
// The two video pages (CSetupVideoPage) join a stream the channel already shows (or
// start one) in window slot 2 through CSetupLiveVideo, and draw their shapes from the library's
// draw callback on its render thread; the callback reads only a snapshot the page
// publishes after each change. Each page reads and writes its record on the
// user-interface thread; the frame owns the objects and gives them their device
// before their windows exist. The V2 subclasses use every member and routine.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "setup_video_page.h"
#include "small_controls.h"
#include "vistrel/devcfg/area_geometry.h"
#include "vistrel/devcfg/newer_records.h"
#include "vistrel/locked_value.h"

class CDlgDvrsetupNewLiveBase : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewLiveBase)
public:
    enum { IDD = IDD_NEW_LIVE_BASE };
    CDlgDvrsetupNewLiveBase() : CNewSetupPage(IDD) {}
    void SetChannelCount(int count) { m_nChannelCount = count; }

    CComboBox m_comboChannel, m_comboShowName;
    CQdEdit m_editName;
    vistrel::devcfg::NewChannelNameCfg m_cfg{};
    vistrel::devcfg::NewChannelNameCfg m_shadow{};
    CString m_strName;
    int m_nChannelCount = 0;

    int LoadChannelNameCfg();
    void ShowChannelNameCfg();
    void ReadChannelNameCfg();
    bool IsChannelNameCfgChanged() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeChannel();
    afx_msg void OnSelchangeShowName();
    DECLARE_MESSAGE_MAP()
};

// What the privacy-mask page's draw callback paints.
struct NewMaskShapes {
    vistrel::devcfg::MaskRect masks[vistrel::devcfg::NewOsdMaskCfg::kMasks];
    int count;
    bool dragging;
    vistrel::devcfg::PixelRect drag;  // start and end in window pixels
    int ww, wh;                       // the video window's size
};

class CDlgDvrsetupNewLiveShelter : public CSetupVideoPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewLiveShelter)
public:
    enum { IDD = IDD_NEW_LIVE_SHELTER };
    CDlgDvrsetupNewLiveShelter() : CSetupVideoPage(IDD) {}
    ~CDlgDvrsetupNewLiveShelter() override;
    void SetMaskDevice(_SERVER_INFO__* device);

    // The mouse edits m_cfg's masks; m_shadow is the record as last read or written.
    // A read goes to m_shadow only, so a failed one keeps the masks shown; show
    // gives m_cfg the read record, and take the rest of it beside the masks.
    vistrel::devcfg::NewOsdMaskCfg m_cfg{};
    vistrel::devcfg::NewOsdMaskCfg m_shadow{};
    int m_nMaskCount = 0;
    int m_nChannelCount = 0;

    int LoadOsdMaskCfg();
    bool ReadMaskRecord(int channel);
    void TakeMasks();
    bool IsMaskCfgChanged() const;
    static void CALLBACK MaskDrawCallback(HDC dc, LONG width, LONG height, void* user);
    void DrawMasks(HDC dc, int width, int height) const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    void Publish();
    afx_msg void OnClearMasks();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    vistrel::LockedValue<NewMaskShapes> m_shapes;
};

// What the motion page's draw callback paints.
struct NewMotionShapes {
    vistrel::devcfg::NewMotionCfg grid;  // rows, columns and cells; the rest unused
    bool dragging;
    vistrel::devcfg::PixelRect drag;
    int ww, wh;
};

class CDlgDvrsetupNewAlarmMotionBase : public CSetupVideoPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewAlarmMotionBase)
public:
    enum { IDD = IDD_NEW_ALARM_MOTION };
    static constexpr int kDelays = 7;
    static constexpr int kListedDelays = 6;  // 65535 has no entry
    CDlgDvrsetupNewAlarmMotionBase();
    ~CDlgDvrsetupNewAlarmMotionBase() override;

    CComboBox m_comboEnable;
    CComboBox m_comboDelay, m_comboSensitivity;
    uint32_t m_delays[kDelays];
    // As on the mask page: the mouse edits m_cfg's cells, a read fills m_shadow only.
    vistrel::devcfg::NewMotionCfg m_cfg{};
    vistrel::devcfg::NewMotionCfg m_shadow{};
    int m_bSensitivityFromZero = 0;

    int LoadMotionCfg();
    void ShowMotionCfg();
    void ReadMotionCfg();
    bool IsMotionCfgChanged() const;
    static void CALLBACK MotionDrawCallback(HDC dc, LONG width, LONG height, void* user);
    void DrawMotionCells(HDC dc, int width, int height) const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    void Publish();
    afx_msg void OnSelchangeMotionEnable();
    afx_msg void OnClearCells();
    afx_msg void OnSelectAllCells();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    vistrel::LockedValue<NewMotionShapes> m_shapes;
};
