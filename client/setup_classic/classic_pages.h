// The pages of the classic setup frame (included by classic_setup.h): device,
// versions and daylight saving; network, PPPoE, DDNS, NTP and other network
// settings; serial port and PTZ decoder; device users with their two dialogs;
// the alarm, OSD, record, exception and disk pages (classic_alarm_pages.h);
// the privacy-mask page and the area editors over live video (classic_area_pages.h).
#pragma once
#include "classic_logic.h"
#include "vistrel/devcfg/classic_records.h"

// ---- device pages ----

class CDlgDvrsetupDeviceInfo : public CClassicRecordPage<vistrel::devcfg::ClassicDeviceCfg> {
public:
    CDlgDvrsetupDeviceInfo() : CClassicRecordPage(IDD_CS_DEVICE_INFO) {}
    BOOL OnInitDialog() override;
    // These members have no window until CDialog::OnInitDialog has run DoDataExchange; don't use
    // them before that.
    CEdit m_editName;
    CComboBox m_comboOverwrite, m_comboNumber;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void RecordToControls() override;
    bool ControlsToRecord() override;
};

// Shows the version fields of the same kind of record as CDlgDvrsetupDeviceInfo, in a page that
// has nothing to edit.
class CDlgDvrSetupDeviceVesion : public CClassicRecordPage<vistrel::devcfg::ClassicDeviceCfg> {
public:
    CDlgDvrSetupDeviceVesion() : CClassicRecordPage(IDD_CS_VERSIONS) {}
    BOOL OnInitDialog() override;

protected:
    // The page offers no save, and ControlsToRecord returns false to match, so the record here is
    // only ever displayed.
    bool HasSave() const override { return false; }
    void RecordToControls() override;
    bool ControlsToRecord() override { return false; }
};

// One switch and nine combos over a DstCfg. The combos' indices are the stored values, so the
// lists filled in OnInitDialog define what the record means on screen.
class CDlgDvrsetupDeviceDaylight : public CClassicRecordPage<vistrel::devcfg::DstCfg> {
public:
    CDlgDvrsetupDeviceDaylight() : CClassicRecordPage(IDD_CS_DAYLIGHT) {}
    BOOL OnInitDialog() override;

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
    // Greys or opens the nine combos by the switch. RecordToControls calls it too, because setting
    // a combo from code sends no message.
    void ApplyOnOff();
    afx_msg void OnEnableChanged() { ApplyOnOff(); }
    DECLARE_MESSAGE_MAP()
};

// ---- network pages (each holds its own copy of the network record) ----

class CDlgDvrsetupNetBase : public CClassicRecordPage<vistrel::devcfg::ClassicNetCfg> {
public:
    CDlgDvrsetupNetBase() : CClassicRecordPage(IDD_CS_NET) {}
    BOOL OnInitDialog() override;

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
};

// Edits only the switch, user and password of its network record; the other fields stay as they
// were read.
class CDlgDvrsetupNetPPPOE : public CClassicRecordPage<vistrel::devcfg::ClassicNetCfg> {
public:
    CDlgDvrsetupNetPPPOE() : CClassicRecordPage(IDD_CS_PPPOE) {}
    BOOL OnInitDialog() override;

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
    void ApplyOnOff();
    afx_msg void OnEnableChanged() { ApplyOnOff(); }
    DECLARE_MESSAGE_MAP()
};

// Edits the alarm host, the multicast address and the ports. ControlsToRecord can refuse the page,
// and does so before it changes the record.
class CDlgDvrsetupNetOthers : public CClassicRecordPage<vistrel::devcfg::ClassicNetCfg> {
public:
    CDlgDvrsetupNetOthers() : CClassicRecordPage(IDD_CS_NET_OTHERS) {}
    BOOL OnInitDialog() override;

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
};

class CDlgDvrsetupNetDDNS : public CClassicRecordPage<vistrel::devcfg::DdnsCfg> {
public:
    CDlgDvrsetupNetDDNS() : CClassicRecordPage(IDD_CS_DDNS) {}
    BOOL OnInitDialog() override;
    // Lags behind the combo on purpose: after the user picks another provider, it still names the
    // old block until OnProviderChanged has stored the edits.
    int m_nProvider = 0;  // the block the edits show

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
    void ApplyOnOff();
    // ShowBlock goes from record to edits and StoreBlock from edits to record, both for block
    // m_nProvider. Change m_nProvider only between a successful store and the next show, or texts
    // end up in the wrong provider's block.
    void ShowBlock();
    bool StoreBlock();
    afx_msg void OnEnableChanged() { ApplyOnOff(); }
    afx_msg void OnProviderChanged();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupNetNtp : public CClassicRecordPage<vistrel::devcfg::ClassicNtpCfg> {
public:
    CDlgDvrsetupNetNtp() : CClassicRecordPage(IDD_CS_NTP) {}
    BOOL OnInitDialog() override;

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
    void ApplyOnOff();
    // Checks one edit while the user types; the id also selects which last good text is used.
    // ControlsToRecord reads and checks both numbers again on its own.
    void CheckNumber(int id, int maximum);
    afx_msg void OnEnableChanged() { ApplyOnOff(); }
    afx_msg void OnIntervalChanged() { CheckNumber(IDC_CST_INTERVAL, 10080); }
    afx_msg void OnPortChanged() { CheckNumber(IDC_CST_PORT, 65535); }
    DECLARE_MESSAGE_MAP()
    bool m_bLoading = false;
};

// ---- serial port and PTZ decoder ----

class CDlgDvrsetup232 : public CClassicRecordPage<vistrel::devcfg::ClassicSerialCfg> {
public:
    CDlgDvrsetup232() : CClassicRecordPage(IDD_CS_SERIAL) {}
    BOOL OnInitDialog() override;

protected:
    void RecordToControls() override;
    bool ControlsToRecord() override;
    bool WriteRecord(int item) override;  // the first 152 bytes only
};

class CDlgDvrSetupPtz : public CClassicRecordPage<vistrel::devcfg::ClassicDecoderCfg> {
public:
    CDlgDvrSetupPtz() : CClassicRecordPage(IDD_CS_PTZ) {}
    BOOL OnInitDialog() override;
    vistrel::devcfg::PtzProtocolList m_protocols{};
    int m_nChannel = 0;  // 0-based

protected:
    // The page counts channels from 0 and the item number from 1, so channel index 0 is item 1.
    int CurrentItem() const override { return m_nChannel + 1; }
    // The device's protocol list, which the protocol combo offers.
    bool ReadBeforeRefresh() override;
    bool ReadScratch(int item) override;
    void RecordToControls() override;
    bool ControlsToRecord() override;
    afx_msg void OnChannelChanged();
    DECLARE_MESSAGE_MAP()
};

// ---- device users ----

class CDlgDvrsetupUserBase : public CClassicRecordPage<vistrel::devcfg::ClassicUserCfg> {
public:
    CDlgDvrsetupUserBase();
    BOOL OnInitDialog() override;
    void FillUserList();
    void ShowUserRights();
    void StoreUserRights();
    CString PriorityName(int priority) const;

    // The number of users and the selected one; -1 is the start value, before any user is
    // selected.
    int m_nUsers = 0;
    int m_nSelUser = -1;
    CListCtrl m_listUsers;
    CString m_strPriority[3];

protected:
    bool ReadScratch(int item) override;
    // The list is the whole view of the record, so showing a record means filling the list again.
    void RecordToControls() override { FillUserList(); }
    // Never refuses a save. It only moves the rights on screen into the record.
    bool ControlsToRecord() override {
        StoreUserRights();
        return true;
    }
    void DoDataExchange(CDataExchange* pDX) override;
    void SetRow(int row);
    void SelectRow(int row);
    afx_msg void OnAddUser();
    afx_msg void OnModifyUser();
    afx_msg void OnDeleteUser();
    afx_msg void OnUserSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnChannelRightButton(UINT id);
    DECLARE_MESSAGE_MAP()
    bool m_bFilling = false;
};

// Works on its own copy of one user entry, m_entry, which starts zeroed. The mode starts at -1,
// neither add nor modify, so it has to be set before the dialog is shown.
class CDlgDvrsetupUserBaseCfg : public CDialog {
public:
    CDlgDvrsetupUserBaseCfg() : CDialog(IDD_CS_USER_EDIT) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    // Static, so a text can be checked without an open dialog.
    static bool CheckMacText(const CString& text);

    int m_nMode = -1;  // 0 add, 1 modify
    vistrel::devcfg::ClassicUserEntry m_entry{};
    CDlgDvrsetupUserBase* m_pPage = nullptr;
};

class CDlgDvrsetupUserBaseChannel : public CDialog {
public:
    CDlgDvrsetupUserBaseChannel() : CDialog(IDD_CS_USER_CHANNELS) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;

    // The dialog's own set of 32 flags, all 0 until they are filled in.
    uint8_t m_flags[32] = {};
    CDlgDvrSetupBase* m_pFrame = nullptr;
};

#include "classic_alarm_pages.h"
#include "classic_area_pages.h"
