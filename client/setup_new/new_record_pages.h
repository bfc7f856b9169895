// Recording pages of the newer setup frames: recording parameters per channel
// (0x502; the V2 form adds the device-wide recycle switch of 0x102), the OSD
// overlay per channel (bytes 4 and 5 of 0x303) and the recycle switch (0x102).
// The frame owns the objects and creates their windows; every device call runs
// on the user-interface thread when the frame posts WM_CFG_REFRESH / WM_CFG_SAVE.
// Each page uses the device the frame gave it and reports through PostCfgResult.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "vistrel/devcfg/newer_page_records.h"

class CDlgDvrsetupNewRecordBase : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordBase)
public:
    enum { IDD = IDD_NEW_RECORD_BASE };
    CDlgDvrsetupNewRecordBase() : CNewSetupPage(IDD) {}

    int m_bV2 = 0;
    vistrel::devcfg::NewRecordCfg m_cfg{}, m_shadow{};
    CComboBox m_comboChannel, m_comboRecord, m_comboAudio, m_comboPre, m_comboPost, m_comboExpiry;

    // Zero the working copy and read 0x502 of the chosen channel; FALSE without a device.
    int LoadRecordCfg();
    void ShowRecordCfg();
    // Lists without a selection keep the value read.
    void ReadRecordCfg();
    bool IsRecordCfgChanged() const;
    int WriteRecordCfg();
    // The audio switch shows for channels the device records sound of (never in the V2 form).
    void ShowAudioSwitch();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeChannel();
    DECLARE_MESSAGE_MAP()
};

// The V2 form: channel and alarm times, and the recycle switch (offset 32 of 0x102).
class CDlgDvrCfgPageRecordAdvance : public CDlgDvrsetupNewRecordBase {
    DECLARE_DYNAMIC(CDlgDvrCfgPageRecordAdvance)
public:
    vistrel::devcfg::NewDeviceCfg m_device{}, m_deviceShadow{};
    CButton m_checkRecycle;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
};

class CDlgDvrsetupNewRecordOverlying : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordOverlying)
public:
    enum { IDD = IDD_NEW_RECORD_OVERLAY };
    CDlgDvrsetupNewRecordOverlying() : CNewSetupPage(IDD) {}

    vistrel::devcfg::NewOsdMaskCfg m_cfg{}, m_shadow{};
    CComboBox m_comboChannel, m_comboName, m_comboTime;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeChannel();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewRecordRecycle : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewRecordRecycle)
public:
    enum { IDD = IDD_NEW_RECORD_RECYCLE };
    CDlgDvrsetupNewRecordRecycle() : CNewSetupPage(IDD) {}

    vistrel::devcfg::NewDeviceCfg m_cfg{}, m_shadow{};
    CButton m_checkRecycle;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    DECLARE_MESSAGE_MAP()
};

// Writes the recycle flag alone: 0x102 is read again just before the write, so
// what another page wrote meanwhile stays; on success *written holds the record sent.
// kCfgSuccess or kCfgFailure.
int WriteRecycleFlag(const _SERVER_INFO__* device, uint32_t flag, vistrel::devcfg::NewDeviceCfg* written);
