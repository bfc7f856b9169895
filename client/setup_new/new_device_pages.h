// Device-wide pages of the newer setup frame: device information (name, output
// resolution, screen saver, permission check, time display, wizard, maximum of
// network users; record 0x102, and 0x106 after an output change) and the video
// standard (read 0x107, written 0x105). The frame owns the objects and creates
// their windows; the pages read and write their records on the user-interface
// thread when the frame posts WM_CFG_REFRESH / WM_CFG_SAVE, and report through the
// frame's status routine. Subclasses reach every routine and member, and their
// own message-map entries come first.
#pragma once
#include <afxwin.h>

#include "new_setup_core.h"
#include "new_setup_page.h"
#include "setup_new_res.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_records.h"

class CDlgDvrsetupNewDeviceInfo : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewDeviceInfo)
public:
    enum { IDD = IDD_NEW_DEVICE_INFO };
    CDlgDvrsetupNewDeviceInfo();

    CQdEdit m_editName;
    CComboBox m_comboCheck, m_comboTime, m_comboWizard, m_comboUsers, m_comboOutput, m_comboSaver;
    vistrel::devcfg::NewDeviceCfg m_cfg{};     // working copy
    vistrel::devcfg::NewDeviceCfg m_shadow{};  // last state known to be on the device
    int m_bOutputChanged = 0;
    // 0x102 holds an output whose 0x106 was refused: the next Set sends both, whatever output.
    bool m_bOutputPending = false;
    CComboBox m_comboStandard;  // bound only; subclasses fill and read it

    // Zero the working copy and read 0x102; on success shadow = working copy.
    // Nonzero on success.
    int LoadDeviceCfg();
    // Network-user and output lists from the device's limits in the working copy (the users list
    // stops at 255).
    void FillDeviceCfgLists();
    // Controls from the working copy (a network-user maximum above 9 becomes 9).
    void ShowDeviceCfg();
    // Working copy from the controls; a combo without a selection keeps the value read.
    void ReadDeviceCfg();
    // Working copy against the shadow over the edited fields; sets m_bOutputChanged (also while an
    // output is pending).
    bool IsDeviceCfgChanged();
    // Writes 0x102, then 0x106 after an output change: kCfgSuccess or kCfgFailure.
    int WriteDeviceCfg();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNewDeviceVideoFormat : public CNewSetupPage {
    DECLARE_DYNAMIC(CDlgDvrsetupNewDeviceVideoFormat)
public:
    enum { IDD = IDD_NEW_VIDEO_FORMAT };
    CDlgDvrsetupNewDeviceVideoFormat() : CNewSetupPage(IDD) {}

    vistrel::devcfg::NewVideoSystemCfg m_cfg{};
    vistrel::devcfg::NewVideoSystemCfg m_shadow{};
    CComboBox m_comboStandard;

    // Zero the working copy and read 0x107; on success shadow = working copy.
    int LoadVideoSystem();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    vistrel::newsetup::PageSteps Steps() override;
    DECLARE_MESSAGE_MAP()
};

// Selects the entry whose item data equals value; FALSE (selection unchanged) when none does.
BOOL SelectComboByData(CComboBox& combo, DWORD_PTR value);
