// The classic device setup of DevType 0 devices: the modal frame
// CDlgDvrSetupBase (a tree of 20 pages, a status line, Refresh and Set) and the
// page base every classic page derives from. The device tree's remote
// configuration opens the frame with the device record (m_pDevice, not owned)
// and runs it modally on the user-interface thread; on WM_CFG_REFRESH the page
// base reads a page's record with a blocking Dremlib call, on WM_CFG_SAVE it
// writes it, and reports to the frame's status line.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <cstring>

#include "client_messages.h"
#include "device_model.h"
#include "setup_classic_res.h"
#include "vistrel/devcfg/page_protocol.h"

class CDlgDvrSetupBase;

// A page of the classic frame: a child dialog owning one record. It says how it
// reads (into a scratch buffer), shows, takes and writes the record; the base
// runs the flow on WM_CFG_REFRESH and WM_CFG_SAVE and keeps the record by the
// item it holds (vistrel::devcfg::PageFlow).
class CClassicCfgPage : public CDialog {
public:
    CClassicCfgPage(UINT idd, bool editsInRecord = false) : CDialog(idd), m_flow(editsInRecord) {}
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The frame (the parent window) and its device record; null outside a frame.
    CDlgDvrSetupBase* Frame() const;
    _SERVER_INFO__* Device() const;

protected:
    // The item of the record the page shows: 0 device-wide, else the channel argument.
    virtual int CurrentItem() const { return 0; }
    virtual bool HasSave() const { return true; }
    // What a Refresh reads before the record (lists the controls offer); false:
    // the Refresh fails, reported as a failed read, and the record stays as it was.
    virtual bool ReadBeforeRefresh() { return true; }
    // Reads the item into a scratch buffer; true when the device filled it.
    virtual bool ReadScratch(int item) = 0;
    // The scratch buffer becomes the page's record.
    virtual void AdoptScratch() = 0;
    virtual void RecordToControls() = 0;
    // Controls into the record; false when the page refused the input (it has
    // told the user already).
    virtual bool ControlsToRecord() = 0;
    virtual bool WriteRecord(int item) = 0;
    // To the frame's status line.
    virtual void Report(int direction, int result);
    // The page turned to another item (its channel list): read and show it.
    void ReadCurrentItem();
    bool GetConfig(int command, int channel, void* buffer, size_t size);
    bool SetConfig(int command, int channel, const void* buffer, size_t size);
    // Number check of an edit: on refusal the edit takes the focus with its text selected.
    bool ReadNumber(int id, int64_t minimum, int64_t maximum, uint32_t* out);
    void EnableItems(std::initializer_list<int> ids, BOOL enable);
    void SetLangTexts(std::initializer_list<std::pair<int, int>> idAndString);

    afx_msg LRESULT OnCfgRefresh(WPARAM, LPARAM);
    afx_msg LRESULT OnCfgSave(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    vistrel::devcfg::PageFlow m_flow;

private:
    vistrel::devcfg::PageSteps Steps(int item);
};

// A page over one record type R (kGetCommand / kSetCommand, whole record both ways).
template <class R>
class CClassicRecordPage : public CClassicCfgPage {
public:
    using CClassicCfgPage::CClassicCfgPage;
    R m_record{};
    R m_scratch{};

protected:
    bool ReadScratch(int item) override {
        std::memset(&m_scratch, 0, sizeof m_scratch);
        return GetConfig(R::kGetCommand, item, &m_scratch, sizeof m_scratch);
    }
    void AdoptScratch() override { m_record = m_scratch; }
    bool WriteRecord(int item) override { return SetConfig(R::kSetCommand, item, &m_record, sizeof m_record); }
};

#include "classic_pages.h"

class CDlgDvrSetupBase : public CDialog {
public:
    CDlgDvrSetupBase();
    static constexpr int kPages = 20;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The status line; enables Refresh and Set whatever the result.
    void ShowCfgStatus(int direction, int result);
    void SwitchPage(HTREEITEM item);
    void CreatePageWindow(CDialog* page);
    CDialog* PageOf(HTREEITEM item) const;
    // The page objects in tree order (0 device information .. 19 disk groups).
    CDialog* Page(int index);
    UINT TemplateOf(const CDialog* page) const;

    CTreeCtrl m_tree;
    CButton m_btnRefresh, m_btnSet;
    _SERVER_INFO__* m_pDevice = nullptr;
    HTREEITEM m_hCurItem = nullptr;
    HICON m_hIcon = nullptr;

    CDlgDvrsetupDeviceInfo m_dlgDeviceInfo;
    CDlgDvrSetupDeviceVesion m_dlgVersion;
    CDlgDvrsetupDeviceDaylight m_dlgDaylight;
    CDlgDvrSetupShowBase m_dlgOsd;
    CDlgDvrSetupShowShelter m_dlgPrivacy;
    CDlgDvrSetupPtz m_dlgPtz;
    CDlgDvrsetup232 m_dlgSerial;
    CDlgDvrsetupRecBase m_dlgRecord;
    CDlgDvrSetupAlarmMobile m_dlgMotion;
    CDlgDvrsetupAlarmShelter m_dlgCover;
    CDlgDvrSetupAlarmLose m_dlgVideoLoss;
    CDlgDvrsetupNetBase m_dlgNet;
    CDlgDvrsetupNetPPPOE m_dlgPppoe;
    CDlgDvrsetupNetDDNS m_dlgDdns;
    CDlgDvrsetupNetNtp m_dlgNtp;
    CDlgDvrsetupNetOthers m_dlgNetOthers;
    CDlgDvrsetupExpection m_dlgException;
    CDlgDvrsetupUserBase m_dlgUsers;
    CDlgDvrsetupHarddiskBase m_dlgDisk;
    CDlgDvrsetupHarddiskGroup m_dlgDiskGroup;

    CString m_strCurPage;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override {}  // no OK button: only the close box ends the dialog
    CRect PageArea();
    void PlacePage(CDialog* page);
    afx_msg void OnSelchangedTree(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRefresh();
    afx_msg void OnSet();
    DECLARE_MESSAGE_MAP()
};
