// The add and edit device dialog (template 167): adds a device row with its record
// and tree items below an area, edits a device's row and record, or only shows a
// device whose login was started. The opener sets the mode and the values, and the
// device tree (and the item the command came from) that the new or edited device
// lives in. Modal, user-interface thread only. Passwords are stored protected and
// read back before the dialog ends; every refusal or failure keeps it open with the
// operator's entries and leaves row, record and items as they were.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "res/device_cfg_res.h"
#include "small_controls.h"

class CDlgPreDevice;

// How the device tree and the LAN search open the device dialog.
enum DeviceDialogMode { kDeviceAdd = 0, kDeviceEdit = 1, kDeviceView = 2 };

class CDlgPreDeviceCfg : public CDialog {
public:
    CDlgPreDeviceCfg(CWnd* pParent = nullptr);

    // Values exchanged with the controls (read back on OK).
    CString m_strName;
    UINT m_nPort = 9000;
    CString m_strLoginName = L"admin";
    CString m_strAddress;   // the default device address
    CString m_strPassword;  // the default device password
    int m_nAutoLogin = 0;
    int m_nDevType = 2;
    int m_nLoginType = 0;
    CString m_strP2pID;
    int m_nP2PGroup = -1;
    CString m_strTutkID;
    int m_nMode = kDeviceAdd;
    int m_nDevID = -1;
    int m_nAreaID = -1;

    // Where the device goes: the tree, and the area item (add) or device item (edit).
    CDlgPreDevice* m_pTree = nullptr;
    HTREEITEM m_hItem = nullptr;
    // After IDOK in add mode: the new device's record (in g_ServerList).
    _SERVER_INFO__* m_pNewServer = nullptr;

    CComboBox m_cmbLoginType, m_cmbAutoLogin, m_cmbDevType, m_cmbGroup;
    CQdEdit m_editLoginName;
    CUIDEditOw m_editUid;
    CColorStatic m_stNoGroup;

    // The formatter's last text of the UID field and its raw copy.
    CString m_strUidShown;
    CString m_strUidRaw;
    int m_nUidSelStart = 0, m_nUidSelEnd = 0;

    void EnableForLoginType();
    void ApplyDevType();
    void FillP2PGroups();

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnSelchangeLoginType();
    afx_msg void OnSelchangeDevType();
    afx_msg void OnEditGroups();
    afx_msg void OnChangeTutkUid();
    DECLARE_MESSAGE_MAP()

private:
    // The login type the controls show; the opener's when no item stands for it.
    int SelectedLoginType() const;
    int SelectedDevType() const;
    int SelectedGroup() const;
    // The write of a checked entry; false (shown, nothing kept) when it failed.
    bool InsertDevice();
    bool UpdateDevice();
    int m_nOpenPort = 0;
    CString m_strOpenAddress;
    int m_nOpenLoginType = 0;
    CString m_strOpenUid;
};
