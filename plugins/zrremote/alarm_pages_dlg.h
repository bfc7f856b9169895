// The pages "Alarm output" (hold time and guard time of one alarm output) and
// "Exception information" (reactions to each kind of device exception). Record
// mapping is in zrremote/alarm_user_pages.h; these classes move values between
// it and the controls. Dialog thread only.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include "remote_page.h"
#include "resource.h"
#include "vistrel/devcfg/remote_records.h"
#include "zrremote/alarm_user_pages.h"

// The eight guard-time rows (edits 1117 + 5k .. 1120 + 5k) and the day list.
void ShowPeriods(CWnd* dlg, const zrremote::PeriodTexts& t);
zrremote::PeriodTexts TakePeriods(CWnd* dlg);
void FillDays(CComboBox& list);

class CDlgExceptionAlarmAlarmOutput : public CRemotePage {
public:
    CDlgExceptionAlarmAlarmOutput() : CRemotePage(IDD_ALARM_OUTPUT) {}
    int RefreshPage() override;

    CComboBox m_cbOutput, m_cbDelay, m_cbDay;
    vistrel::devcfg::RemoteAlarmOutCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOutput();
    void OnDay();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void ReadConfig(int index);
    int m_nOutput = 0, m_nDay = 0;
};

class CDlgExceptionAlarmException : public CRemotePage {
public:
    CDlgExceptionAlarmException() : CRemotePage(IDD_ALARM_EXCEPTION) {}
    int RefreshPage() override;

    CComboBox m_cbKind;
    CTreeCtrl m_Tree;
    vistrel::devcfg::RemoteExceptionCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnKind();
    void OnTrigger();
    void OnTreeClick(NMHDR*, LRESULT* pResult);
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void ReadConfig();
    int m_nKind = 0;
    int m_Flags[4] = {};
};

// "Alarm input": one alarm input at a time; its handling and PTZ dialogs edit
// the page's record, which only the page's Set sends.
class CDlgExceptionAlarmAlarmInput : public CRemotePage {
public:
    CDlgExceptionAlarmAlarmInput() : CRemotePage(IDD_ALARM_INPUT) {}
    int RefreshPage() override;

    CComboBox m_cbInput, m_cbType;
    vistrel::devcfg::RemoteAlarmInCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnInput();
    void OnHandle();
    void OnHandleButton();
    void OnPtzButton();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void ReadConfig(int index);
    int m_nInput = 0;
};

class CDlgExceptionAlarmAlarmInputHandle : public CDialog {
public:
    CDlgExceptionAlarmAlarmInputHandle(vistrel::devcfg::RemoteAlarmInCfg* record, int channels, int first,
                                       CWnd* parent = nullptr)
        : CDialog(IDD_ALARM_INPUT_HANDLE, parent), m_pRecord(record), m_nChannels(channels), m_nFirst(first) {}

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTrigger();
    void OnDay();
    void OnSet();
    void OnRecordTree(NMHDR*, LRESULT* pResult);
    void OnAlarmTree(NMHDR*, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    vistrel::devcfg::RemoteAlarmInCfg* m_pRecord;
    int m_nChannels, m_nFirst, m_nDay = 0;
    int m_AlarmOut[4] = {};
    bool m_Record[vistrel::devcfg::RemoteAlarmInCfg::kRecordChannels] = {};
    CComboBox m_cbDay;
    CTreeCtrl m_RecordTree, m_AlarmTree;
};

class CDlgExceptionAlarmAlarmInputPTZ : public CDialog {
public:
    CDlgExceptionAlarmAlarmInputPTZ(vistrel::devcfg::RemoteAlarmInCfg* record, int channels, int first,
                                    CWnd* parent = nullptr)
        : CDialog(IDD_ALARM_INPUT_PTZ, parent), m_pRecord(record), m_nChannels(channels), m_nFirst(first) {}

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;  // stores the channel's linkage; the dialog stays open
    void OnChannel();
    void OnKind(UINT id);
    void OnSpin(UINT id, NMHDR* hdr, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void Load();
    void Follow();
    vistrel::devcfg::RemoteAlarmInCfg* m_pRecord;
    int m_nChannels, m_nFirst, m_nChannel = 0;
    int m_Flags[3] = {};  // preset, cruise, track linkage of the current channel
};
