/*
 * Loads device records into dialog controls and writes edited ones back. RefreshPage checks the
 * login, blanks the fields, reads the record into m_Record, turns it into a view through the
 * zrremote mapping functions and shows that view. OnSet works the other way: it takes the
 * controls, merges them into the same m_Record and sends the whole record. A set therefore builds
 * on the last read, and fields the page does not edit go back from that copy. The system
 * information page only reads. A failed read disables the page until a later refresh succeeds.
 */
#include "device_pages_dlg.h"

#include <cstring>

#include "remote_calls.h"
#include "zrremote/device_pages.h"

using vistrel::devcfg::DstCfg;
using vistrel::devcfg::RemoteDeviceCfg;

namespace {

// Reads a device-wide record into r (zeroed first); false on failure.
template <class R>
bool ReadRecord(int command, R& r) {
    // The size sent with the request comes from R alone, so the caller must pair each command with
    // its own record type; the compiler cannot catch a mismatch.
    std::memset(&r, 0, sizeof r);
    return remote::GetConfig(DWORD(command), 0, &r, DWORD(sizeof r)) != 0;
}

template <class R>
bool WriteRecord(int command, R& r) {
    // Sends all of r, including the parts no control shows, so r should hold an earlier read with
    // the edits merged in.
    return remote::SetConfig(DWORD(command), 0, &r, DWORD(sizeof r)) != 0;
}

}  // namespace

// ---- Device information ------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgDevParaDevInfo, CRemotePage)
    ON_BN_CLICKED(IDC_SET, &CDlgDevParaDevInfo::OnSet)
END_MESSAGE_MAP()

void CDlgDevParaDevInfo::DoDataExchange(CDataExchange* pDX) {
    // The edits travel through CString members and move only on UpdateData. The two combo boxes
    // are attached as control objects, so their selection is read and set directly.
    CRemotePage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DEV_NAME, m_strName);
    DDX_Text(pDX, IDC_DEV_ID, m_strNumber);
    DDX_Control(pDX, IDC_DEV_TYPE, m_cbType);
    DDX_Text(pDX, IDC_DEV_START_CHANNEL, m_strStartChannel);
    DDX_Text(pDX, IDC_DEV_CHANNELS, m_strChannels);
    DDX_Text(pDX, IDC_DEV_ALARM_INS, m_strAlarmIns);
    DDX_Text(pDX, IDC_DEV_ALARM_OUTS, m_strAlarmOuts);
    DDX_Control(pDX, IDC_DEV_LOOP_RECORD, m_cbLoopRecord);
    DDX_Text(pDX, IDC_DEV_DISKS, m_strDisks);
    DDX_Text(pDX, IDC_DEV_SERIAL, m_strSerial);
}

int CDlgDevParaDevInfo::RefreshPage() {
    // The record's name field holds 31 bytes; longer text is cut when written.
    SendDlgItemMessage(IDC_DEV_NAME, EM_LIMITTEXT, zrremote::kDeviceNameChars);
    // Without a login the strings from the last showing are put back in the edits, and the record
    // and the page's enabled state stay as they were.
    if (!CheckLoggedIn()) {
        UpdateData(FALSE);
        return 0;
    }
    m_strName.Empty();
    m_strNumber.Empty();
    m_cbType.ResetContent();
    // The type list is rebuilt on each refresh after ResetContent, which keeps entries from
    // doubling. Item data carries the type value beside its text.
    for (const auto& t : zrremote::kDeviceTypes) m_cbType.SetItemData(m_cbType.AddString(t.text), DWORD_PTR(t.value));
    m_strStartChannel.Empty();
    m_strChannels.Empty();
    m_strAlarmIns.Empty();
    m_strAlarmOuts.Empty();
    m_strDisks.Empty();
    m_strSerial.Empty();
    m_cbLoopRecord.SetCurSel(-1);
    // The fields were blanked before this read, so a failure leaves no values of an earlier read
    // on screen.
    if (!ReadRecord(RemoteDeviceCfg::kGetCommand, m_Record)) {
        ShowMessage(L"Get device information failed");
        UpdateData(FALSE);
        EnableWindow(FALSE);
        return 0;
    }
    EnableWindow(TRUE);
    zrremote::DeviceInfoView v = zrremote::ShowDeviceInfo(m_Record);
    m_strName = v.name.c_str();
    m_strNumber = v.number.c_str();
    // A negative position means the view has no list entry for the type. The position from the
    // last successful match is then selected again, or nothing if it is still -1.
    if (v.typePosition >= 0) m_nTypePosition = v.typePosition;
    m_cbType.SetCurSel(m_nTypePosition);
    m_strStartChannel = v.firstChannel.c_str();
    m_strChannels = v.channels.c_str();
    m_strAlarmIns = v.alarmIns.c_str();
    m_strAlarmOuts = v.alarmOuts.c_str();
    m_strDisks = v.disks.c_str();
    m_cbLoopRecord.SetCurSel(v.loopPosition);
    m_strSerial = v.serial.c_str();
    UpdateData(FALSE);
    return 1;
}

// Only name, number and loop selection are taken from the page; the type combo is shown but not
// read back. Any result other than Ok gives the same message and stops before the device is
// written.
void CDlgDevParaDevInfo::OnSet() {
    UpdateData(TRUE);
    if (zrremote::ApplyDeviceInfo(m_Record, m_strName.GetString(), m_strNumber.GetString(),
                                  m_cbLoopRecord.GetCurSel()) != zrremote::DeviceSetResult::Ok) {
        ShowMessage(L"Illegal Device ID");
        return;
    }
    ShowMessage(WriteRecord(RemoteDeviceCfg::kSetCommand, m_Record) ? L"Set device config succeed"
                                                                    : L"Set device config failed");
}

// ---- System information ------------------------------------------------------

void CDlgDevParaSysInfo::DoDataExchange(CDataExchange* pDX) {
    // No control is written back on this page, so these members only carry text towards the
    // screen.
    CRemotePage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SYS_SOFTWARE, m_strSoftware);
    DDX_Text(pDX, IDC_SYS_SOFTWARE_DATE, m_strSoftwareDate);
    DDX_Text(pDX, IDC_SYS_DSP, m_strDsp);
    DDX_Text(pDX, IDC_SYS_DSP_DATE, m_strDspDate);
    DDX_Text(pDX, IDC_SYS_HARDWARE, m_strHardware);
    DDX_Text(pDX, IDC_SYS_PANEL, m_strPanel);
}

// Reads with the same command as the device information page but into its own m_Record, so neither
// page sees the other's copy.
int CDlgDevParaSysInfo::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    for (CString* s : {&m_strSoftware, &m_strSoftwareDate, &m_strDsp, &m_strDspDate, &m_strHardware, &m_strPanel})
        s->Empty();
    if (!ReadRecord(RemoteDeviceCfg::kGetCommand, m_Record)) {
        // Pushes the emptied strings to the controls before the message, so old versions are gone
        // when it appears.
        UpdateData(FALSE);
        ShowMessage(L"Get system information failed");
        EnableWindow(FALSE);
        return 0;
    }
    EnableWindow(TRUE);
    zrremote::SystemInfoView v = zrremote::ShowSystemInfo(m_Record);
    m_strSoftware = v.software.c_str();
    m_strSoftwareDate = v.softwareDate.c_str();
    m_strDsp = v.dsp.c_str();
    m_strDspDate = v.dspDate.c_str();
    m_strHardware = v.hardware.c_str();
    m_strPanel = v.panel.c_str();
    UpdateData(FALSE);
    return 1;
}

// ---- Daylight saving -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgDevParaDSTPara, CRemotePage)
    ON_BN_CLICKED(IDC_DST_ENABLE, &CDlgDevParaDSTPara::OnEnableDst)
    ON_BN_CLICKED(IDC_SET, &CDlgDevParaDSTPara::OnSet)
END_MESSAGE_MAP()

void CDlgDevParaDSTPara::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    // m_bEnable is the only value UpdateData moves here. The combos are attached as controls and
    // take selections at once.
    DDX_Check(pDX, IDC_DST_ENABLE, m_bEnable);
    DDX_Control(pDX, IDC_DST_START_MONTH, m_cbStartMonth);
    DDX_Control(pDX, IDC_DST_START_WEEK, m_cbStartWeek);
    DDX_Control(pDX, IDC_DST_START_WEEKDAY, m_cbStartWeekday);
    DDX_Control(pDX, IDC_DST_START_HOUR, m_cbStartHour);
    DDX_Control(pDX, IDC_DST_END_MONTH, m_cbEndMonth);
    DDX_Control(pDX, IDC_DST_END_WEEK, m_cbEndWeek);
    DDX_Control(pDX, IDC_DST_END_WEEKDAY, m_cbEndWeekday);
    DDX_Control(pDX, IDC_DST_END_HOUR, m_cbEndHour);
    DDX_Control(pDX, IDC_DST_OFFSET, m_cbOffset);
}

// Greys the nine rule combos only; the enable box stays usable so that the rule can be switched on
// again. Disabled combos keep their selection, and OnSet still reads it.
void CDlgDevParaDSTPara::EnableRule(BOOL enable) {
    for (CComboBox* c : {&m_cbStartMonth, &m_cbStartWeek, &m_cbStartWeekday, &m_cbStartHour, &m_cbEndMonth,
                         &m_cbEndWeek, &m_cbEndWeekday, &m_cbEndHour, &m_cbOffset})
        c->EnableWindow(enable);
}

int CDlgDevParaDSTPara::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_bEnable = 0;
    // A selection of -1 shows an empty combo, which is what remains if the read below fails.
    for (CComboBox* c : {&m_cbStartMonth, &m_cbStartWeek, &m_cbStartWeekday, &m_cbStartHour, &m_cbEndMonth,
                         &m_cbEndWeek, &m_cbEndWeekday, &m_cbEndHour, &m_cbOffset})
        c->SetCurSel(-1);
    if (!ReadRecord(DstCfg::kRemoteGetCommand, m_Record)) {
        UpdateData(FALSE);
        ShowMessage(L"Get DST parameter failed");
        EnableWindow(FALSE);
        return 0;
    }
    EnableWindow(TRUE);
    zrremote::DstView v = zrremote::ShowDst(m_Record);
    m_bEnable = v.enabled ? 1 : 0;
    m_cbStartMonth.SetCurSel(v.startMonth);
    m_cbStartWeek.SetCurSel(v.startWeek);
    m_cbStartWeekday.SetCurSel(v.startWeekday);
    m_cbStartHour.SetCurSel(v.startHour);
    m_cbEndMonth.SetCurSel(v.endMonth);
    m_cbEndWeek.SetCurSel(v.endWeek);
    m_cbEndWeekday.SetCurSel(v.endWeekday);
    m_cbEndHour.SetCurSel(v.endHour);
    m_cbOffset.SetCurSel(v.offset);
    // Must follow the assignment of m_bEnable above. EnableWindow on the page does not change the
    // combos' own enabled state, so it is set separately here.
    EnableRule(m_bEnable);
    UpdateData(FALSE);
    return 1;
}

void CDlgDevParaDSTPara::OnEnableDst() {
    // A click changes the box but not m_bEnable, so it has to be fetched first. Nothing reaches
    // the device until OnSet.
    UpdateData(TRUE);
    EnableRule(m_bEnable);
}

void CDlgDevParaDSTPara::OnSet() {
    UpdateData(TRUE);
    zrremote::DstView p;
    p.enabled = m_bEnable != 0;
    // GetCurSel gives a zero-based list position, or -1 for an empty combo. ApplyDst receives
    // these positions unchecked, and its result decides whether anything is sent.
    p.startMonth = m_cbStartMonth.GetCurSel();
    p.startWeek = m_cbStartWeek.GetCurSel();
    p.startWeekday = m_cbStartWeekday.GetCurSel();
    p.startHour = m_cbStartHour.GetCurSel();
    p.endMonth = m_cbEndMonth.GetCurSel();
    p.endWeek = m_cbEndWeek.GetCurSel();
    p.endWeekday = m_cbEndWeekday.GetCurSel();
    p.endHour = m_cbEndHour.GetCurSel();
    p.offset = m_cbOffset.GetCurSel();
    if (zrremote::ApplyDst(m_Record, p) != zrremote::DstSetResult::Ok) {
        ShowMessage(L"DST parameter error");
        return;
    }
    ShowMessage(WriteRecord(DstCfg::kRemoteSetCommand, m_Record) ? L"Set DST config succeed"
                                                                 : L"Set DST config failed");
}
