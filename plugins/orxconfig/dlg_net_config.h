// DlgNetConfig (dialog 1141): the network page. Shows and writes the network
// record (command 4) through the layout adapters of vistrel/orxcfg/net_adapters.h:
// the current model is what the controls show and Save writes, the model as
// read decides whether the user must log in again. Reads the system record
// for its video standard. User-interface thread; owns both adapters.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "page_base.h"
#include "vistrel/orxcfg/net_adapters.h"

class DlgNetConfig : public DlgPageBase {
public:
    DlgNetConfig(CWnd* parent, int instance, int loginId, int channels);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnSave();
    afx_msg void OnMailGroup() { ShowGroup(0); }
    afx_msg void OnDdnsGroup() { ShowGroup(1); }
    afx_msg void OnDialGroup() { ShowGroup(2); }
    afx_msg void OnIpModeChange();
    afx_msg void OnDialSwitch();
    afx_msg void OnDialModeChange();
    afx_msg void OnQualityChange();
    afx_msg void OnProviderChange();
    afx_msg void OnMailSwitch();
    afx_msg void OnDdnsSwitch();
    afx_msg void OnMailTest();
    afx_msg void OnEditChange(UINT id);
    afx_msg void OnPortKillFocus(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    bool ReadRecords();
    void ShowModel();
    void StoreModel();
    void ShowGroup(int group);
    void FillFrameRates(uint32_t quality);
    void EnableAddress();
    void ShowDialEntries(int mode);
    void StoreDialEntries(int mode);
    void SetText(int id, const char* member, size_t size);
    void GetText(int id, char* member, size_t size);
    void Notice(LPCWSTR text, UINT style);
    bool Mail3() const;  // receivers 2 and 3, interval and test
    void OnPortChange(int index);
    void OnTextChange(int id);

    int m_instance;
    int m_loginId;
    int m_nChannels;  // N, capped at 16
    uint32_t m_firmware = 0;
    int m_generation = 1;
    int m_lengthIndex = 0;
    bool m_ntsc = true;  // video standard byte 0 until read
    int m_shownDialMode = 0;
    bool m_bShowing = false;
    uint8_t m_buffer[vistrel::orxcfg::kOrxNetCfgMaxSize] = {};
    std::unique_ptr<vistrel::orxcfg::NetBase> m_model;
    std::unique_ptr<vistrel::orxcfg::NetBase> m_asRead;
    CString m_lastGoodPort[5];
    std::map<int, CString> m_lastGoodText;  // text and MAC edits
};
