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
