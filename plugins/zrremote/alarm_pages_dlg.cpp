#include "alarm_pages_dlg.h"

#include <cstring>

#include "remote_calls.h"

using vistrel::devcfg::RemoteAlarmOutCfg;
using vistrel::devcfg::RemoteExceptionCfg;

namespace {

void Fill(CComboBox& list, std::initializer_list<const wchar_t*> items) {
    list.ResetContent();
    for (const wchar_t* i : items) list.AddString(i);
}

int Selection(CComboBox& list) { return list.GetCurSel() < 0 ? 0 : list.GetCurSel(); }

}  // namespace

// The eight period rows shared by the guard-time dialogs.
void ShowPeriods(CWnd* dlg, const zrremote::PeriodTexts& t) {
    for (int i = 0; i < 32; ++i) dlg->SetDlgItemText(IDC_REC_PERIOD_FIRST + 5 * (i / 4) + i % 4, t[size_t(i)].c_str());
}

zrremote::PeriodTexts TakePeriods(CWnd* dlg) {
    zrremote::PeriodTexts t;
    for (int i = 0; i < 32; ++i) {
        CString s;
        dlg->GetDlgItemText(IDC_REC_PERIOD_FIRST + 5 * (i / 4) + i % 4, s);
        t[size_t(i)] = s.GetString();
    }
    return t;
}

void FillDays(CComboBox& list) {
    Fill(list, {L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday", L"Sunday"});
}

// ---- Alarm output ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmAlarmOutput, CRemotePage)
    ON_CBN_SELCHANGE(IDC_ALARMOUT_LIST, &CDlgExceptionAlarmAlarmOutput::OnOutput)
    ON_CBN_SELCHANGE(IDC_REC_DAY, &CDlgExceptionAlarmAlarmOutput::OnDay)
    ON_BN_CLICKED(IDC_SET, &CDlgExceptionAlarmAlarmOutput::OnSet)
END_MESSAGE_MAP()

void CDlgExceptionAlarmAlarmOutput::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ALARMOUT_LIST, m_cbOutput);
    DDX_Control(pDX, IDC_ALARMOUT_DELAY, m_cbDelay);
    DDX_Control(pDX, IDC_REC_DAY, m_cbDay);
}

BOOL CDlgExceptionAlarmAlarmOutput::OnInitDialog() {
    CRemotePage::OnInitDialog();
    Fill(m_cbDelay, {L"5 second", L"10 second", L"30 second", L"1 minute", L"2 minute", L"5 minute", L"10 minute"});
    FillDays(m_cbDay);
    return TRUE;
}

int CDlgExceptionAlarmAlarmOutput::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_nOutput = 0;
    m_cbOutput.ResetContent();
    m_cbDelay.SetCurSel(-1);
    for (int i = 1; i <= DeviceInfo()[49]; ++i) {
        CString text;
        text.Format(L"AlarmOut%d", i);
        m_cbOutput.AddString(text);
    }
    m_cbOutput.SetCurSel(0);
    m_cbDay.SetCurSel(0);
    m_nDay = 0;
    ReadConfig(0);
    return 1;
}

void CDlgExceptionAlarmAlarmOutput::ReadConfig(int index) {
    m_nOutput = index;
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteAlarmOutCfg::kGetCommand, index, &m_Record, sizeof m_Record)) {
        // The cleared record is never written back over the device's.
        GetDlgItem(IDC_SET)->EnableWindow(FALSE);
        ShowMessage(L"Get alarm output config failed");
        return;
    }
    GetDlgItem(IDC_SET)->EnableWindow(TRUE);
    m_cbDelay.SetCurSel(zrremote::DelayPosition(m_Record.delay));
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
}

void CDlgExceptionAlarmAlarmOutput::OnOutput() { ReadConfig(Selection(m_cbOutput)); }

void CDlgExceptionAlarmAlarmOutput::OnDay() {
    m_nDay = Selection(m_cbDay);
    ShowPeriods(this, zrremote::ShowGuardDay(m_Record.guard, m_nDay));
}

void CDlgExceptionAlarmAlarmOutput::OnSet() {
    if (const wchar_t* message = zrremote::ApplyGuardDay(m_Record.guard, m_nDay, TakePeriods(this))) {
        ShowMessage(message);
        return;
    }
    if (m_cbDelay.GetCurSel() >= 0) m_Record.delay = uint32_t(m_cbDelay.GetCurSel());
    ShowMessage(remote::SetConfig(RemoteAlarmOutCfg::kSetCommand, m_nOutput, &m_Record, sizeof m_Record)
                    ? L"Set alarm output config succeed"
                    : L"Set alarm output config failed");
}

// ---- Exception information ------------------------------------------------------------

namespace {

const int kReactionIds[zrremote::kReactionBoxes] = {IDC_EXC_MONITOR, IDC_EXC_AUDIO, IDC_EXC_CENTER, IDC_EXC_EMAIL,
                                                    IDC_EXC_TRIGGER};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgExceptionAlarmException, CRemotePage)
    ON_CBN_SELCHANGE(IDC_EXC_KIND, &CDlgExceptionAlarmException::OnKind)
    ON_BN_CLICKED(IDC_EXC_TRIGGER, &CDlgExceptionAlarmException::OnTrigger)
    ON_NOTIFY(NM_CLICK, IDC_ALARMOUT_TREE, &CDlgExceptionAlarmException::OnTreeClick)
    ON_BN_CLICKED(IDC_SET, &CDlgExceptionAlarmException::OnSet)
END_MESSAGE_MAP()

void CDlgExceptionAlarmException::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EXC_KIND, m_cbKind);
    DDX_Control(pDX, IDC_ALARMOUT_TREE, m_Tree);
}

BOOL CDlgExceptionAlarmException::OnInitDialog() {
    CRemotePage::OnInitDialog();
    Fill(m_cbKind, {L"HDD full", L"HDD fail", L"Network error", L"IP conflict", L"Illegal access",
                    L"Input and output video standard not match", L"Video signal abnormalities",
                    L"Record abnormalities"});
    return TRUE;
}

int CDlgExceptionAlarmException::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_nKind = 0;
    m_cbKind.SetCurSel(0);
    for (int id : kReactionIds) CheckDlgButton(id, BST_UNCHECKED);
    ReadConfig();
    return 1;
}

void CDlgExceptionAlarmException::ReadConfig() {
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteExceptionCfg::kGetCommand, 0, &m_Record, sizeof m_Record)) {
        GetDlgItem(IDC_SET)->EnableWindow(FALSE);
        ShowMessage(L"Get exception config failed");
        return;
    }
    GetDlgItem(IDC_SET)->EnableWindow(TRUE);
    const auto& e = m_Record.entries[m_nKind];
    zrremote::ReactionBoxes boxes = zrremote::ShowReactions(e.reactions);
    for (int i = 0; i < zrremote::kReactionBoxes; ++i)
        CheckDlgButton(kReactionIds[i], boxes[size_t(i)] ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 4; ++i) m_Flags[i] = e.alarmOutputs[i] != 0;
    FillAlarmOutTree(m_Tree, m_Flags);
    OnTrigger();
}

void CDlgExceptionAlarmException::OnKind() {
    m_nKind = Selection(m_cbKind);
    ReadConfig();
}

void CDlgExceptionAlarmException::OnTrigger() {
    m_Tree.EnableWindow(IsDlgButtonChecked(IDC_EXC_TRIGGER) == BST_CHECKED);
}

void CDlgExceptionAlarmException::OnTreeClick(NMHDR*, LRESULT* pResult) {
    bool state = false;
    int index = ClickCheckTree(m_Tree, true, &state);
    if (index < 0 || index >= 4) return;
    m_Flags[index] = state;
    *pResult = 0;
}

void CDlgExceptionAlarmException::OnSet() {
    m_nKind = Selection(m_cbKind);
    zrremote::ReactionBoxes boxes{};
    for (int i = 0; i < zrremote::kReactionBoxes; ++i)
        boxes[size_t(i)] = IsDlgButtonChecked(kReactionIds[i]) == BST_CHECKED;
    auto& e = m_Record.entries[m_nKind];
    e.reactions = zrremote::ReactionBits(boxes);
    for (int i = 0; i < 4; ++i) e.alarmOutputs[i] = uint8_t(m_Flags[i] ? 1 : 0);
    ShowMessage(remote::SetConfig(RemoteExceptionCfg::kSetCommand, 0, &m_Record, sizeof m_Record)
                    ? L"Set exception config succeed"
                    : L"Set exception config failed");
}
