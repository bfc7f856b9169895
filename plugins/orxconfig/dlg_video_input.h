// DlgVideoInput (dialog 1156): the channel page. Per channel the name, the
// PTZ protocol, baud rate and address, and brightness, contrast, saturation
// and hue on four click-to-position sliders. Reads OrxChannelCfg (command 1,
// 1632 bytes) or, on devices that refuse it, OrxChannelCfgLite (command 2000,
// 680 bytes), and writes back the form it read. User-interface thread.
#pragma once
#include <cstdint>

#include "nice_slider.h"
#include "page_base.h"

class DlgVideoInput : public DlgPageBase {
public:
    DlgVideoInput(CWnd* parent, int instance, int loginId, int channels, uint32_t supportedLanguages);
    BOOL OnInitDialog() override;
    // Stores the controls into block index, or shows block index.
    void ExchangeChannel(int index, bool store);

protected:
    afx_msg void OnChannelChange();
    afx_msg void OnCopy();
    afx_msg void OnSave();
    afx_msg void OnRestore();
    afx_msg void OnAddressChange();
    afx_msg void OnNameChange();
    afx_msg void OnSliderDraw(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    vistrel::orxcfg::OrxChannelBlock& Block(int index);
    void Notice(LPCWSTR text, UINT style);
    void UpdatePercent(int sliderId);

    int m_instance;
    int m_loginId;
    int m_nChannels;
    uint32_t m_supportedLanguages;
    int m_nCurrent = 0;
    uint32_t m_firmware = 0;
    bool m_bLongForm = true;
    bool m_bShowing = false;  // the page itself is filling the edits
    vistrel::orxcfg::OrxChannelCfg m_long{};
    vistrel::orxcfg::OrxChannelCfgLite m_lite{};
    vistrel::orxcfg::OrxChannelCfg m_longSaved{};
    vistrel::orxcfg::OrxChannelCfgLite m_liteSaved{};
    CString m_lastGoodName;
    CString m_lastGoodAddress;
    CString m_nameShown;  // the name as shown, kept byte for byte when not edited
    CNiceSliderCtrl m_sliders[4];
    DremlibConfigCalls m_calls;
    vistrel::orxcfg::OrxRecordSession m_session;
};
