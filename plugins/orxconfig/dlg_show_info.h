// DlgShowInfo (dialog 1004): the display page. Reads and writes OrxDisplayCfg
// (command 3, 24 bytes) or, on devices that refuse it, OrxDisplayCfgLite
// (command 2001, 20 bytes); bytes it does not edit go back as read.
#pragma once
#include <cstdint>

#include "page_base.h"

class DlgShowInfo : public DlgPageBase {
public:
    DlgShowInfo(CWnd* parent, int instance, int loginId, uint8_t boardType, uint8_t spotCount);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    void FillDisplayControls();
    void Notice(LPCWSTR text, UINT style);

    CComboBox m_mainSwitch, m_spotSwitch, m_ignoreLoss, m_resolution, m_osdDevice;
    int m_loginId;
    int m_instance;
    uint8_t m_record[vistrel::orxcfg::kOrxDisplayCfgSize] = {};
    bool m_fullForm = true;
    bool m_resolutionShown = false;  // the device's code is in the list
    uint8_t m_boardType;
    uint8_t m_spotCount;
    DremlibConfigCalls m_calls;
    vistrel::orxcfg::OrxRecordSession m_session;
};
