// The device tree's modal dialogs: the area name dialog (adds an area row below
// another area, or renames one), the channel name dialog (checks a name; the tree
// stores it) and the alarm linkage dialog of one channel. All run on the
// user-interface thread; refusals go through the client's message box.
#pragma once
#include <afxwin.h>

#include "device_model.h"
#include "res/pre_device_res.h"

// Longest area or channel name the dialogs take.
constexpr int kMaxTreeName = 31;

class CDlgPreAreaCfg : public CDialog {
public:
    enum { kAdd = 0, kRename = 1 };
    CDlgPreAreaCfg(CWnd* pParent = nullptr) : CDialog(IDD_PRE_AREA_CFG, pParent) {}

    int m_nMode = -1;
    // Rename: the area renamed. Add: after IDOK the new area's id, from the insert.
    int m_nAreaID = -1;
    int m_nParentAreaID = -1;
    CString m_strAreaName;
    CString m_strParentName;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Checks the name; stores the row; a refused name or a failed write keeps the
    // dialog open with the operator's text in place.
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class CDlgPreChannelCfg : public CDialog {
public:
    CDlgPreChannelCfg(CWnd* pParent = nullptr) : CDialog(IDD_PRE_CHANNEL_CFG, pParent) {}
    CString m_strName;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// Alarm reactions of one channel for its three kinds (0 M, 1 L, 2 S). Stores only
// on the save button, for the channel or every channel of its device in the
// preview tree; the records are the opener's.
class CDlgPreChnAlarmCfg : public CDialog {
public:
    CDlgPreChnAlarmCfg(CWnd* pParent = nullptr) : CDialog(IDD_PRE_CHN_ALARM_CFG, pParent) {}

    // Read as the dialog opens: a login may free the records while it is open, so the
    // dialog keeps their ids and looks them up again.
    _SERVER_INFO__* m_pServer = nullptr;
    _CHANNEL_INFO__* m_pChannel = nullptr;
    // The tree whose channel items under the device's TreeItem "every channel" walks.
    CTreeCtrl* m_pTree = nullptr;

    CComboBox m_cmbKind, m_cmbEnable, m_cmbFlicker, m_cmbVideo, m_cmbSound, m_cmbSoundFile, m_cmbRecord, m_cmbCapture,
        m_cmbApply;

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnKindChange();
    afx_msg void OnEnableChange();
    afx_msg void OnTestPlay();
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    void LoadKind();
    void ApplyEnableRule();

    int m_nDevID = -1, m_nChannelID = -1;
};
