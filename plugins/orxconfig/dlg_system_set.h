// DlgSystemSet (dialog 1169): the system page. Reads and writes OrxSystemCfg
// (command 5, 80 bytes, or 76 on devices that refuse 80), sets the device's
// clock from the PC (command 8 or 9 by firmware) and, after a successful
// write that changed the video standard or language, asks the user to log in
// again and closes the configuration window.
#pragma once
#include <cstdint>

#include "page_base.h"

class DlgSystemSet : public DlgPageBase {
public:
    DlgSystemSet(CWnd* parent, int instance, int loginId, uint32_t supportedLanguages);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnSave();
    afx_msg void OnDeviceNumberChange();
    afx_msg void OnDeviceNumberKillFocus();
    afx_msg void OnLanguageChosen();
    DECLARE_MESSAGE_MAP()

private:
    void FillSystemControls();
    void AddLanguageItem(int code);
    void Notice(LPCWSTR text, LPCWSTR caption, UINT style);

    int m_loginId;
    int m_instance;
    uint8_t m_record[vistrel::orxcfg::kOrxSystemCfgSize] = {};
    uint8_t m_shadowRecord[vistrel::orxcfg::kOrxSystemCfgSize] = {};
    CComboBox m_dateFormat, m_timeZone, m_language, m_standard, m_autoLock;
    CEdit m_deviceNumber;
    CButton m_syncTime;
    int m_deviceNumberValue = 0;
    uint32_t m_supportedLanguages;
    bool m_fullForm = true;
    bool m_languageShown = false;  // the device's language is in the list, or the user chose one
    CString m_lastGoodOnChange;
    CString m_lastGoodOnKillFocus;
    DremlibConfigCalls m_calls;
    vistrel::orxcfg::OrxRecordSession m_session;
};

// Seconds since 1970-01-01 00:00 UTC of the PC's local date and time, low 32 bits.
uint32_t OrxDeviceTimeNow();
