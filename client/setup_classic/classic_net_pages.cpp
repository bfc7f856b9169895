// Network, PPPoE, other network settings, DDNS and NTP pages.
#include "classic_setup.h"
#include "client_seams.h"
#include "core_helpers.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
namespace cfg = vistrel::cfg;

namespace {

// Takes unsigned and prints with %u, so large values don't turn negative.
CString Number(unsigned value) {
    CString s;
    s.Format(L"%u", value);
    return s;
}

// The view points into the CString's own buffer and carries its length. It must not outlive the
// string or be used after the string changes.
std::wstring_view View(const CString& s) { return std::wstring_view(s.GetString(), size_t(s.GetLength())); }

// The cast is unchecked, so the id must belong to a combo of this page. MFC may hand out a
// temporary wrapper that it deletes in idle time, so fetch the pointer again for each use rather
// than keeping it in a member.
CComboBox* Combo(CWnd* page, int id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }
CIPAddressCtrl* Address(CWnd* page, int id) { return static_cast<CIPAddressCtrl*>(page->GetDlgItem(id)); }

// Off has to be added first: the pages test for index 1 as on and store the index as the record's
// switch.
void FillOnOff(CComboBox* combo) {
    combo->ResetContent();
    combo->AddString(GetLangString(lang::kOff));
    combo->AddString(GetLangString(lang::kOn));
}

// Shows an address field of the record in an address control. N is deduced from the array, so the
// whole field with its true size reaches ReadAddressText; a plain pointer would not compile here.
template <size_t N>
void ShowAddress(CWnd* page, int id, const char (&field)[N]) {
    uint8_t b[4] = {};
    // The bytes start at zero, so whatever the parser leaves alone is shown as 0.
    ParseIPv4Text(cfg::ReadAddressText(field), &b[0], &b[1], &b[2], &b[3]);
    Address(page, id)->SetAddress(b[0], b[1], b[2], b[3]);
}

// The control's address into the field; a field whose text reads as the same
// address keeps its bytes.
template <size_t N>
void StoreAddress(CWnd* page, int id, char (&field)[N]) {
    // Both sides are brought to four bytes and compared as numbers, so a mere difference in how
    // the text is written doesn't count as a change.
    uint8_t shown[4] = {}, read[4] = {};
    Address(page, id)->GetAddress(shown[0], shown[1], shown[2], shown[3]);
    ParseIPv4Text(cfg::ReadAddressText(field), &read[0], &read[1], &read[2], &read[3]);
    if (std::memcmp(shown, read, 4) != 0)
        cfg::WriteAddressText(field, DottedText(shown[0], shown[1], shown[2], shown[3]));
}

// A text field gets the edit's text, cut to fit; an unchanged text keeps its bytes.
template <size_t N>
void StoreText(char (&field)[N], const CString& text) {
    // The comparison is made on the decoded text, the same text that RecordToControls put into the
    // edit, so opening and saving a page without typing leaves the field alone.
    if (cfg::ReadGbk(field) != text.GetString()) cfg::WriteGbk(field, View(text));
}

CString Text(CWnd* page, int id) {
    CString s;
    page->GetDlgItemText(id, s);
    return s;
}

}  // namespace

// ---- network ----

BOOL CDlgDvrsetupNetBase::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1419, lang::kNICType},
                  {1420, lang::kDHCP},
                  {1421, lang::kIPAddressNetworkPageLabel},
                  {1422, lang::kSubnetMask},
                  {1423, lang::kDefaultGateway},
                  {1424, lang::kPreferredDNS},
                  {1425, lang::kAlternateDNS},
                  {1426, lang::kMACAddressNetworkPageLabel}});
    CComboBox* card = Combo(this, IDC_CSN_CARD);
    // The loop below counts through five neighbouring string ids. If the ids were moved apart, it
    // would add wrong strings, so the build stops instead.
    static_assert(lang::kAuto == lang::kN10MHalfDuplex + 4);
    for (int s = lang::kN10MHalfDuplex; s <= lang::kAuto; ++s) card->AddString(GetLangString(s));
    card->SetCurSel(0);
    FillOnOff(Combo(this, IDC_CSN_DHCP));
    Combo(this, IDC_CSN_DHCP)->SetCurSel(0);
    return TRUE;
}

void CDlgDvrsetupNetBase::RecordToControls() {
    const auto& r = m_record;
    // Card types count from 1 while the combo counts from 0: card type 3 is index 2.
    // ControlsToRecord uses the same base of 1 on the way back, and both must change together.
    Combo(this, IDC_CSN_CARD)->SetCurSel(ComboIndexOfBased(r.cardType, 1, kCardTypes));
    Combo(this, IDC_CSN_DHCP)->SetCurSel(ComboIndexOf(r.dhcp, 2));
    ShowAddress(this, IDC_CSN_IP, r.ipAddress);
    ShowAddress(this, IDC_CSN_MASK, r.subnetMask);
    ShowAddress(this, IDC_CSN_GATEWAY, r.gateway);
    ShowAddress(this, IDC_CSN_DNS1, r.preferredDns);
    ShowAddress(this, IDC_CSN_DNS2, r.alternateDns);
    // The hardware address is only shown; ControlsToRecord doesn't read it back.
    SetDlgItemText(IDC_CSN_MAC, MacText(r.mac).c_str());
}

bool CDlgDvrsetupNetBase::ControlsToRecord() {
    auto& r = m_record;
    r.cardType = ComboValueBased<uint32_t>(Combo(this, IDC_CSN_CARD)->GetCurSel(), 1, r.cardType);
    r.dhcp = ComboValue(Combo(this, IDC_CSN_DHCP)->GetCurSel(), r.dhcp);
    StoreAddress(this, IDC_CSN_IP, r.ipAddress);
    StoreAddress(this, IDC_CSN_MASK, r.subnetMask);
    StoreAddress(this, IDC_CSN_GATEWAY, r.gateway);
    StoreAddress(this, IDC_CSN_DNS1, r.preferredDns);
    StoreAddress(this, IDC_CSN_DNS2, r.alternateDns);
    return true;
}

// ---- PPPoE ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupNetPPPOE, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSP_ENABLE, &CDlgDvrsetupNetPPPOE::OnEnableChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupNetPPPOE::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1443, lang::kPPPoEPageLabel},
                  {1444, lang::kDeviceIP},
                  {1445, lang::kUserNamePPPoEPageLabel},
                  {1446, lang::kPasswordPPPoEPageLabel},
                  {1447, lang::kConfirmPasswordPPPoEPageLabel}});
    FillOnOff(Combo(this, IDC_CSP_ENABLE));
    Combo(this, IDC_CSP_ENABLE)->SetCurSel(0);
    // These limits apply to typing and count characters, not bytes. A Chinese character takes two
    // bytes in GBK, so 31 of them need 62; fitting the text to the field is left to StoreText.
    SendDlgItemMessage(IDC_CSP_USER, EM_LIMITTEXT, 31);
    SendDlgItemMessage(IDC_CSP_PASSWORD, EM_LIMITTEXT, 15);
    SendDlgItemMessage(IDC_CSP_CONFIRM, EM_LIMITTEXT, 15);
    // The address is for information on this page: it is greyed for good, ApplyOnOff doesn't touch
    // it and ControlsToRecord doesn't store it.
    GetDlgItem(IDC_CSN_IP)->EnableWindow(FALSE);
    ApplyOnOff();
    return TRUE;
}

// Called after each change of the switch, by the user or by code, since SetCurSel sends no
// notification. Anything but index 1 greys the three edits.
void CDlgDvrsetupNetPPPOE::ApplyOnOff() {
    EnableItems({IDC_CSP_USER, IDC_CSP_PASSWORD, IDC_CSP_CONFIRM}, Combo(this, IDC_CSP_ENABLE)->GetCurSel() == 1);
}

void CDlgDvrsetupNetPPPOE::RecordToControls() {
    const auto& r = m_record;
    Combo(this, IDC_CSP_ENABLE)->SetCurSel(ComboIndexOf(r.pppoeEnabled, 2));
    ApplyOnOff();
    ShowAddress(this, IDC_CSN_IP, r.ipAddress);
    SetDlgItemText(IDC_CSP_USER, cfg::ReadGbk(r.pppoeUser).c_str());
    // The same password goes into both edits, so a page saved without touching them passes the
    // confirmation check in ControlsToRecord.
    const std::wstring password = cfg::ReadGbk(r.pppoePassword);
    SetDlgItemText(IDC_CSP_PASSWORD, password.c_str());
    SetDlgItemText(IDC_CSP_CONFIRM, password.c_str());
}

bool CDlgDvrsetupNetPPPOE::ControlsToRecord() {
    auto& r = m_record;
    const CString password = Text(this, IDC_CSP_PASSWORD);
    // Checked before the first write to the record, so a refused page leaves the record as it was.
    // The comparison is case-sensitive. It runs even with PPPoE off.
    if (password != Text(this, IDC_CSP_CONFIRM)) {
        ClientDialogs().showMessageBox(GetLangString(lang::kPasswordsDoNotMatchPasswordConfirmationDiffers), CString(),
                                       MB_OK);
        return false;
    }
    r.pppoeEnabled = ComboValue(Combo(this, IDC_CSP_ENABLE)->GetCurSel(), r.pppoeEnabled);
    StoreText(r.pppoeUser, Text(this, IDC_CSP_USER));
    StoreText(r.pppoePassword, password);
    return true;
}

// ---- other network settings ----

BOOL CDlgDvrsetupNetOthers::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1438, lang::kAlarmHostIP},
                  {1439, lang::kAlarmHostPort},
                  {1440, lang::kServerPortOtherSettingsPage},
                  {1441, lang::kHTTPPortOtherSettingsPage},
                  {1442, lang::kMulticastAddress}});
    return TRUE;
}

void CDlgDvrsetupNetOthers::RecordToControls() {
    const auto& r = m_record;
    ShowAddress(this, IDC_CSO_ALARM_HOST, r.alarmHostAddress);
    ShowAddress(this, IDC_CSO_MULTICAST, r.multicastAddress);
    SetDlgItemText(IDC_CSO_ALARM_PORT, Number(r.alarmHostPort));
    SetDlgItemText(IDC_CSO_SERVER_PORT, Number(r.serverPort));
    SetDlgItemText(IDC_CSO_HTTP_PORT, Number(r.httpPort));
}

bool CDlgDvrsetupNetOthers::ControlsToRecord() {
    auto& r = m_record;
    // Only the first byte decides whether the address is multicast; the other three are fetched
    // because GetAddress returns all four at once.
    uint8_t first = 0, b1, b2, b3;
    Address(this, IDC_CSO_MULTICAST)->GetAddress(first, b1, b2, b3);
    // This check and the port checks come before any store, so returning false never leaves a
    // half-updated record.
    if (!IsMulticastFirstByte(first)) {
        CString text;
        text.Format(L"以%d起头的IP地址不是有效的多播地址。请在224和239之间指定一些其他有效值。", int(first));
        ClientDialogs().showMessageBox(text, CString(), MB_OK);
        return false;
    }
    // The numbers go into locals first. The chain stops at the first edit that fails. The alarm
    // host port may be 0, while the server and HTTP ports must be at least 1.
    uint32_t alarmPort = 0, serverPort = 0, httpPort = 0;
    if (!ReadNumber(IDC_CSO_ALARM_PORT, 0, 65535, &alarmPort) ||
        !ReadNumber(IDC_CSO_SERVER_PORT, 1, 65535, &serverPort) || !ReadNumber(IDC_CSO_HTTP_PORT, 1, 65535, &httpPort))
        return false;
    StoreAddress(this, IDC_CSO_MULTICAST, r.multicastAddress);
    StoreAddress(this, IDC_CSO_ALARM_HOST, r.alarmHostAddress);
    // The fields are 16 bits wide; the narrowing relies on the upper limit of 65535 passed to
    // ReadNumber above.
    r.alarmHostPort = uint16_t(alarmPort);
    r.serverPort = uint16_t(serverPort);
    r.httpPort = uint16_t(httpPort);
    return true;
}

// ---- DDNS ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupNetDDNS, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSDD_ENABLE, &CDlgDvrsetupNetDDNS::OnEnableChanged)
    ON_CBN_SELCHANGE(IDC_CSDD_PROVIDER, &CDlgDvrsetupNetDDNS::OnProviderChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupNetDDNS::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1427, lang::kDDNSPageLabel459},
                  {1428, lang::kProviderDDNSPageLabel460},
                  {1429, lang::kServer},
                  {1430, lang::kDomain},
                  {1431, lang::kUserNameDDNSPageLabel463},
                  {1432, lang::kPasswordDDNSPageLabel464},
                  {1433, lang::kConfirmPasswordDDNSPageLabel}});
    FillOnOff(Combo(this, IDC_CSDD_ENABLE));
    // The position in this list is the provider value in the record and also the number of the
    // text block that goes with it. ShowBlock's switch uses the same numbers, so the order must
    // stay.
    CComboBox* provider = Combo(this, IDC_CSDD_PROVIDER);
    provider->AddString(L"lpServer");
    provider->AddString(L"DynDns");
    provider->AddString(L"花生壳");
    SendDlgItemMessage(IDC_CSDD_SERVER, EM_LIMITTEXT, 63);
    SendDlgItemMessage(IDC_CSDD_DOMAIN, EM_LIMITTEXT, 63);
    SendDlgItemMessage(IDC_CSDD_USER, EM_LIMITTEXT, 31);
    SendDlgItemMessage(IDC_CSDD_PASSWORD, EM_LIMITTEXT, 15);
    SendDlgItemMessage(IDC_CSDD_CONFIRM, EM_LIMITTEXT, 15);
    return TRUE;
}

void CDlgDvrsetupNetDDNS::ApplyOnOff() {
    EnableItems(
        {IDC_CSDD_PROVIDER, IDC_CSDD_SERVER, IDC_CSDD_DOMAIN, IDC_CSDD_USER, IDC_CSDD_PASSWORD, IDC_CSDD_CONFIRM},
        Combo(this, IDC_CSDD_ENABLE)->GetCurSel() == 1);
}

// Fills the edits from the block numbered m_nProvider and opens the ones that provider uses. It
// overwrites whatever the edits hold, so StoreBlock has to run first if that text is to be kept.
void CDlgDvrsetupNetDDNS::ShowBlock() {
    const DdnsTexts t = DdnsBlockTexts(m_record, size_t(m_nProvider));
    SetDlgItemText(IDC_CSDD_SERVER, t.server.c_str());
    SetDlgItemText(IDC_CSDD_DOMAIN, t.domain.c_str());
    SetDlgItemText(IDC_CSDD_USER, t.user.c_str());
    SetDlgItemText(IDC_CSDD_PASSWORD, t.password.c_str());
    // Filled with the same text as the password, so a block that was only looked at passes the
    // confirmation check in StoreBlock.
    SetDlgItemText(IDC_CSDD_CONFIRM, t.password.c_str());
    const int rest[] = {IDC_CSDD_DOMAIN, IDC_CSDD_USER, IDC_CSDD_PASSWORD, IDC_CSDD_CONFIRM};
    // Provider 0 takes only a server, 1 takes all the fields, and 2 takes all but the server.
    // Another value leaves the controls as they are.
    switch (m_nProvider) {
    case 0:
        EnableItems({IDC_CSDD_SERVER}, TRUE);
        for (int id : rest) GetDlgItem(id)->EnableWindow(FALSE);
        break;
    case 1:
        EnableItems({IDC_CSDD_SERVER}, TRUE);
        for (int id : rest) GetDlgItem(id)->EnableWindow(TRUE);
        break;
    case 2:
        EnableItems({IDC_CSDD_SERVER}, FALSE);
        for (int id : rest) GetDlgItem(id)->EnableWindow(TRUE);
        break;
    default: break;
    }
}

// Puts the edits into the block numbered m_nProvider, which is the block they were filled from and
// not necessarily the one the combo now names. Returns false, with the record unchanged, when the
// two passwords differ.
bool CDlgDvrsetupNetDDNS::StoreBlock() {
    const CString password = Text(this, IDC_CSDD_PASSWORD);
    if (password != Text(this, IDC_CSDD_CONFIRM)) {
        ClientDialogs().showMessageBox(GetLangString(lang::kPasswordsDoNotMatchPasswordConfirmationDiffers), CString(),
                                       MB_OK);
        // The user may already have picked another provider, so the combo goes back to the one
        // whose block is still shown. SetCurSel sends no CBN_SELCHANGE, so this doesn't call
        // OnProviderChanged again.
        Combo(this, IDC_CSDD_PROVIDER)->SetCurSel(ComboIndexOf(uint32_t(m_nProvider), kDdnsProviderEntries));
        return false;
    }
    // The values are matched by position: user, password, domain, server. All are strings, so a
    // swapped pair would still compile.
    const DdnsTexts shown{Text(this, IDC_CSDD_USER).GetString(), password.GetString(),
                          Text(this, IDC_CSDD_DOMAIN).GetString(), Text(this, IDC_CSDD_SERVER).GetString()};
    // Read afresh from the record for the comparison. One changed text is enough to write the
    // whole block; with none changed, nothing is written.
    const DdnsTexts read = DdnsBlockTexts(m_record, size_t(m_nProvider));
    // Fields whose text is unchanged keep their bytes.
    if (shown.user != read.user || shown.password != read.password || shown.domain != read.domain ||
        shown.server != read.server)
        StoreDdnsBlock(m_record, size_t(m_nProvider), shown);
    return true;
}

void CDlgDvrsetupNetDDNS::RecordToControls() {
    const auto& r = m_record;
    Combo(this, IDC_CSDD_ENABLE)->SetCurSel(ComboIndexOf(r.enabled, 2));
    ApplyOnOff();
    Combo(this, IDC_CSDD_PROVIDER)->SetCurSel(ComboIndexOf(r.provider, kDdnsProviderEntries));
    // Must be set before ShowBlock, which picks the block by it.
    m_nProvider = r.provider;
    ShowBlock();
}

void CDlgDvrsetupNetDDNS::OnProviderChanged() {
    // The old block is stored before m_nProvider moves. Going from provider 0 to 1, the edits are
    // saved into block 0 and then refilled from block 1. If the passwords differ, m_nProvider
    // stays at 0 and ShowBlock refills the edits from the record, dropping what was typed.
    if (StoreBlock()) {
        const int sel = Combo(this, IDC_CSDD_PROVIDER)->GetCurSel();
        // GetCurSel gives -1 when nothing is selected; the shown block then stays the current one.
        if (sel >= 0) m_nProvider = sel;
    }
    ShowBlock();
}

bool CDlgDvrsetupNetDDNS::ControlsToRecord() {
    // Only the block on screen needs storing here; the edits of the other providers went into the
    // record when the user switched away from them.
    if (!StoreBlock()) return false;
    auto& r = m_record;
    r.enabled = ComboValue(Combo(this, IDC_CSDD_ENABLE)->GetCurSel(), r.enabled);
    r.provider = ComboValue(Combo(this, IDC_CSDD_PROVIDER)->GetCurSel(), r.provider);
    return true;
}

// ---- NTP ----

BEGIN_MESSAGE_MAP(CDlgDvrsetupNetNtp, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CST_ENABLE, &CDlgDvrsetupNetNtp::OnEnableChanged)
    ON_EN_CHANGE(IDC_CST_INTERVAL, &CDlgDvrsetupNetNtp::OnIntervalChanged)
    ON_EN_CHANGE(IDC_CST_PORT, &CDlgDvrsetupNetNtp::OnPortChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupNetNtp::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{IDC_CST_LABEL_ENABLE, lang::kNTPPageLabel},
                  {IDC_CST_LABEL_INTERVAL, lang::kInterval},
                  {IDC_CST_UNIT, lang::kMinutes},
                  {IDC_CST_LABEL_SERVER, lang::kNTPServerPageLabel},
                  {IDC_CST_LABEL_PORT, lang::kPortNTPPageLabel}});
    FillOnOff(Combo(this, IDC_CST_ENABLE));
    Combo(this, IDC_CST_ENABLE)->SetCurSel(0);
    // Five digits are enough for 65535 but also allow 99999, so the length limit doesn't replace
    // the range checks.
    SendDlgItemMessage(IDC_CST_INTERVAL, EM_LIMITTEXT, 5);
    SendDlgItemMessage(IDC_CST_SERVER, EM_LIMITTEXT, 63);
    SendDlgItemMessage(IDC_CST_PORT, EM_LIMITTEXT, 5);
    ApplyOnOff();
    return TRUE;
}

void CDlgDvrsetupNetNtp::ApplyOnOff() {
    EnableItems({IDC_CST_INTERVAL, IDC_CST_SERVER, IDC_CST_PORT}, Combo(this, IDC_CST_ENABLE)->GetCurSel() == 1);
}

// Runs on each change of the interval or port edit. When CheckEditNumber refuses the text, the
// edit gets the focus with all its text selected, so the next key replaces it.
void CDlgDvrsetupNetNtp::CheckNumber(int id, int maximum) {
    if (m_bLoading) return;
    static CString lastInterval, lastPort;  // the last good texts, for the life of the program
    // Each edit has its own last text; any id other than the interval's is treated as the port.
    CString& last = id == IDC_CST_INTERVAL ? lastInterval : lastPort;
    auto* edit = static_cast<CEdit*>(GetDlgItem(id));
    if (!CheckEditNumber(edit, L"0123456789", last, maximum, 0, TRUE, FALSE, L"")) {
        edit->SetFocus();
        edit->SetSel(0, -1);
    }
}

void CDlgDvrsetupNetNtp::RecordToControls() {
    const auto& r = m_record;
    // SetDlgItemText raises EN_CHANGE just as typing does. The flag keeps CheckNumber from judging
    // the record's values and moving the focus while the page is being filled.
    m_bLoading = true;
    Combo(this, IDC_CST_ENABLE)->SetCurSel(ComboIndexOf(r.enabled, 2));
    ApplyOnOff();
    SetDlgItemText(IDC_CST_INTERVAL, Number(r.intervalMinutes));
    SetDlgItemText(IDC_CST_PORT, Number(r.port));
    SetDlgItemText(IDC_CST_SERVER, cfg::ReadGbk(r.server).c_str());
    // Cleared only after the last edit is filled; left set, it would switch off the checks while
    // the user types.
    m_bLoading = false;
}

bool CDlgDvrsetupNetNtp::ControlsToRecord() {
    auto& r = m_record;
    uint32_t interval = 0, port = 0;
    // Both numbers are read before anything is stored, so a bad port doesn't leave a new interval
    // behind in the record.
    if (!ReadNumber(IDC_CST_INTERVAL, 0, 65535, &interval) || !ReadNumber(IDC_CST_PORT, 0, 65535, &port)) return false;
    r.enabled = ComboValue(Combo(this, IDC_CST_ENABLE)->GetCurSel(), r.enabled);
    r.intervalMinutes = uint16_t(interval);
    r.port = uint16_t(port);
    StoreText(r.server, Text(this, IDC_CST_SERVER));
    return true;
}
