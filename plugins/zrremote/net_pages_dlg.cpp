/*
 * Moves network settings between device records and dialog controls addressed by number.
 * RefreshPage checks the login, clears the controls, zeroes the record, reads it from the device
 * and shows the view that the zrremote functions make of it. OnSet gathers a view from the
 * controls, merges it into that same record and sends the whole block, so a set relies on an
 * earlier successful refresh. The Wi-Fi and DDNS pages need two reads per refresh, and a failure
 * of either disables the page. Small helpers at the top do the control access that the pages
 * share.
 */
#include "net_pages_dlg.h"

#include <cstring>

#include "remote_calls.h"

using namespace vistrel::devcfg;

namespace {

// Returns an owned copy, so the text outlives the temporary CString.
std::wstring EditText(CWnd* page, int id) {
    CString s;
    page->GetDlgItemText(id, s);
    return s.GetString();
}
void Put(CWnd* page, int id, const std::wstring& text) { page->SetDlgItemText(id, text.c_str()); }
void Enable(CWnd* page, std::initializer_list<int> ids, bool on) {
    // An id with no control on the page is skipped.
    for (int id : ids)
        if (CWnd* w = page->GetDlgItem(id)) w->EnableWindow(on);
}
// Edits hold at most chars characters (the field's size minus its terminator).
void Limit(CWnd* page, std::initializer_list<int> ids, int chars) {
    // The limit applies to typing and pasting only. Text set by the program, such as a value shown
    // by Put, is not cut by it.
    for (int id : ids) page->SendDlgItemMessage(id, EM_LIMITTEXT, WPARAM(chars), 0);
}
void FillNames(CComboBox& list, const wchar_t* const* items, int count) {
    // Clearing first makes repeated refreshes harmless. It also drops the selection, so callers
    // select again afterwards. The views identify entries by position, so the order of items
    // matters.
    list.ResetContent();
    for (int i = 0; i < count; ++i) list.AddString(items[i]);
}
// A failed read: the message, and the page stays disabled until a later read succeeds.
int ReadFailed(CWnd* page, const wchar_t* message) {
    // Returns 0 so that a RefreshPage can report the failure and leave in one statement.
    ShowMessage(message);
    page->EnableWindow(FALSE);
    return 0;
}

}  // namespace

// ---- Local net -----------------------------------------------------------------------

namespace {
// Address edits that belong to one adapter's block; they are usable only while an adapter is
// selected.
constexpr int kAdapterEdits[] = {1037, 1039, 1040, 1057, 1058};
}

BEGIN_MESSAGE_MAP(CDlgNetParaMulti, CRemotePage)
    ON_CBN_SELCHANGE(1035, &CDlgNetParaMulti::OnAdapter)
    ON_BN_CLICKED(IDC_SET, &CDlgNetParaMulti::OnSet)
END_MESSAGE_MAP()

CDlgNetParaMulti::CDlgNetParaMulti() : CRemotePage(IDD_NETPARA_MULTI), m_Record(std::make_unique<RemoteNetCfg>()) {
    // Clears every byte, padding included, because the record is passed to the device calls as one
    // raw block.
    std::memset(m_Record.get(), 0, sizeof *m_Record);
}

void CDlgNetParaMulti::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, 1035, m_cbAdapter);
    DDX_Control(pDX, 1036, m_cbType);
    DDX_Control(pDX, 1053, m_cbRoute);
}

BOOL CDlgNetParaMulti::OnInitDialog() {
    // The base call comes first: its data exchange attaches m_cbType to its window, and FillNames
    // needs that.
    CRemotePage::OnInitDialog();
    FillNames(m_cbType, zrremote::kAdapterTypeNames, zrremote::kAdapterTypes);
    Limit(this, {1037, 1039, 1040, 1057, 1058, 1044, 1051}, 15);
    Limit(this, {1002, 1042, 1043, 1045, 1052}, 6);
    Limit(this, {1046}, 31);
    Limit(this, {1048, 1049}, 15);
    return TRUE;
}

// adapter is a zero-based position, while the lists show numbers from 1. The record is read again
// on every call, also when only the adapter changes.
int CDlgNetParaMulti::RefreshPage(int adapter) {
    if (!CheckLoggedIn()) return 0;
    m_cbAdapter.ResetContent();
    m_cbRoute.ResetContent();
    m_cbType.SetCurSel(-1);
    for (int id :
         {1037, 1039, 1040, 1041, 1057, 1058, 1002, 1042, 1043, 1044, 1045, 1051, 1052, 1046, 1047, 1048, 1049})
        Put(this, id, L"");
    for (int id : {1059, 1056, 1050}) Tick(this, id, false);
    // Zeroed before the read, so no bytes of an earlier record are left over from the last
    // showing.
    std::memset(m_Record.get(), 0, sizeof *m_Record);
    if (!remote::GetConfig(RemoteNetCfg::kGetCommand, 0, m_Record.get(), sizeof *m_Record))
        return ReadFailed(this, L"Get local net config failed");
    EnableWindow(TRUE);
    const int count = zrremote::AdapterCount(*m_Record);
    for (int i = 1; i <= count; ++i) {
        m_cbAdapter.AddString(std::to_wstring(i).c_str());
        m_cbRoute.AddString(std::to_wstring(i).c_str());
    }
    // Anything outside 0 to count - 1 becomes -1, meaning no adapter. With count 2, position 1
    // selects the entry "2", while position 2 or an empty selection gives -1.
    m_nAdapter = adapter >= 0 && adapter < count ? adapter : -1;
    m_cbAdapter.SetCurSel(m_nAdapter);
    zrremote::NetView v = zrremote::ShowNet(*m_Record, m_nAdapter);
    m_cbType.SetCurSel(v.adapterType);
    Put(this, 1037, v.ip);
    Put(this, 1039, v.mask);
    Put(this, 1040, v.gateway);
    Put(this, 1057, v.dns1);
    Put(this, 1058, v.dns2);
    Put(this, 1041, v.mac);
    Tick(this, 1059, v.dhcp);
    Put(this, 1002, v.devicePort);
    Put(this, 1042, v.httpPort);
    Put(this, 1043, v.httpsPort);
    Put(this, 1045, v.multicastPort);
    Put(this, 1044, v.multicastAddress);
    m_cbRoute.SetCurSel(v.defaultRoute);
    Tick(this, 1056, v.upnp);
    Put(this, 1051, v.alarmHost);
    Put(this, 1052, v.alarmHostPort);
    Tick(this, 1050, v.pppoe);
    Put(this, 1046, v.pppoeUser);
    Put(this, 1047, v.pppoeAddress);
    Put(this, 1048, v.pppoePassword);
    // Without an adapter there is no block to edit.
    for (int id : kAdapterEdits) Enable(this, {id}, m_nAdapter >= 0);
    // The type list and the DHCP box belong to the adapter block too, so they follow the same
    // condition as the address edits.
    Enable(this, {1036, 1059}, m_nAdapter >= 0);
    return 1;
}

// Collects what the user can change, using the same ids as RefreshPage. The MAC and the PPPoE
// address are shown but not collected, so they keep the view's defaults. Combos yield positions,
// with -1 for no selection.
zrremote::NetView CDlgNetParaMulti::Taken() {
    zrremote::NetView v;
    v.adapterType = m_cbType.GetCurSel();
    v.ip = EditText(this, 1037);
    v.mask = EditText(this, 1039);
    v.gateway = EditText(this, 1040);
    v.dns1 = EditText(this, 1057);
    v.dns2 = EditText(this, 1058);
    v.dhcp = Ticked(this, 1059);
    v.devicePort = EditText(this, 1002);
    v.httpPort = EditText(this, 1042);
    v.httpsPort = EditText(this, 1043);
    v.multicastPort = EditText(this, 1045);
    v.multicastAddress = EditText(this, 1044);
    v.defaultRoute = m_cbRoute.GetCurSel();
    v.upnp = Ticked(this, 1056);
    v.alarmHost = EditText(this, 1051);
    v.alarmHostPort = EditText(this, 1052);
    v.pppoe = Ticked(this, 1050);
    v.pppoeUser = EditText(this, 1046);
    v.pppoePassword = EditText(this, 1048);
    v.pppoeConfirm = EditText(this, 1049);
    return v;
}

// Goes back to the device instead of switching within the record in memory, so edits not yet set
// are replaced on the whole page, not just in the adapter fields.
void CDlgNetParaMulti::OnAdapter() { RefreshPage(m_cbAdapter.GetCurSel()); }

void CDlgNetParaMulti::OnSet() {
    zrremote::NetView v = Taken();
    // Checked before ApplyNet, so rejected input leaves m_Record as it was. The second argument
    // tells the check whether there is an adapter block; a null result means the input is
    // accepted.
    if (const wchar_t* message = zrremote::CheckNet(v, m_nAdapter >= 0)) {
        ShowMessage(message);
        return;
    }
    zrremote::ApplyNet(*m_Record, m_nAdapter, v);
    // The complete record is sent, so whatever ApplyNet leaves alone returns to the device as it
    // was read.
    ShowMessage(remote::SetConfig(RemoteNetCfg::kSetCommand, 0, m_Record.get(), sizeof *m_Record)
                    ? L"Set multi net config succeed"
                    : L"Set multi net config failed");
}

// ---- WIFI ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgNetParaWifi, CRemotePage)
    ON_NOTIFY(NM_DBLCLK, IDC_WIFI_LIST, &CDlgNetParaWifi::OnListDblClk)
    ON_BN_CLICKED(IDC_WIFI_ENABLE, &CDlgNetParaWifi::OnEnable)
    ON_BN_CLICKED(1057, &CDlgNetParaWifi::OnAddressing)
    ON_BN_CLICKED(1058, &CDlgNetParaWifi::OnAddressing)
    ON_CBN_SELCHANGE(1056, &CDlgNetParaWifi::OnAddressing)
    ON_BN_CLICKED(IDC_SET, &CDlgNetParaWifi::OnSet)
END_MESSAGE_MAP()

void CDlgNetParaWifi::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WIFI_LIST, m_List);
    DDX_Control(pDX, 1056, m_cbEncryption);
}

BOOL CDlgNetParaWifi::OnInitDialog() {
    CRemotePage::OnInitDialog();
    // OnListDblClk reads the name from column 0 and the encryption from column 1, so the column
    // order must match it.
    m_List.InsertColumn(0, L"SSID", LVCFMT_LEFT, 300);
    m_List.InsertColumn(1, L"Encryption type", LVCFMT_LEFT, 200);
    m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    Limit(this, {1059, 1060, 1040, 1062, 1063}, 15);
    Limit(this, {1054}, 31);
    return TRUE;
}

// Serves two purposes: with a default view it clears the page, with a view made from the records
// it fills it. It does not touch the enabled states, so EnableControls has to follow.
void CDlgNetParaWifi::Show(const zrremote::WifiView& v) {
    Tick(this, IDC_WIFI_ENABLE, v.enabled);
    Put(this, 1054, v.ssid);
    m_cbEncryption.SetCurSel(v.encryption);
    Put(this, 1004, v.key);
    Tick(this, 1057, v.dhcp);
    Tick(this, 1058, v.autoDns);
    Put(this, 1059, v.ip);
    Put(this, 1060, v.mask);
    Put(this, 1040, v.gateway);
    Put(this, 1062, v.dns1);
    Put(this, 1063, v.dns2);
}

// Counterpart of Show with the same ids; a field added to one needs adding to the other.
zrremote::WifiView CDlgNetParaWifi::Taken() {
    zrremote::WifiView v;
    v.enabled = Ticked(this, IDC_WIFI_ENABLE);
    v.ssid = EditText(this, 1054);
    v.encryption = m_cbEncryption.GetCurSel();
    v.key = EditText(this, 1004);
    v.dhcp = Ticked(this, 1057);
    v.autoDns = Ticked(this, 1058);
    v.ip = EditText(this, 1059);
    v.mask = EditText(this, 1060);
    v.gateway = EditText(this, 1040);
    v.dns1 = EditText(this, 1062);
    v.dns2 = EditText(this, 1063);
    return v;
}

// Derives the enabled states from the boxes as they stand on screen, so it can be called after any
// change. The address edits need Wi-Fi on and DHCP (1057) off; the DNS edits need Wi-Fi on and
// automatic DNS (1058) off. With Wi-Fi and 1057 ticked and 1058 clear, only the two DNS edits
// accept input.
void CDlgNetParaWifi::EnableControls() {
    const bool on = Ticked(this, IDC_WIFI_ENABLE);
    Enable(this, {IDC_WIFI_LIST, 1054, 1056, 1004, 1057, 1058}, on);
    // No configuration command of the device lists the networks it can see: no search.
    Enable(this, {IDC_WIFI_SEARCH}, false);
    Enable(this, {1059, 1060, 1040}, on && !Ticked(this, 1057));
    Enable(this, {1062, 1063}, on && !Ticked(this, 1058));
    // The key field of the chosen encryption: 131 characters for the long one, 11 for the short one.
    Limit(this, {1004}, m_cbEncryption.GetCurSel() == 2 ? 11 : 131);
}

int CDlgNetParaWifi::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    FillNames(m_cbEncryption, zrremote::kEncryptionNames, zrremote::kEncryptionTypes);
    // Leaves the combo empty until the real selection is known; the default view on the next line
    // then resets the remaining fields.
    m_cbEncryption.SetCurSel(-1);
    Show(zrremote::WifiView{});
    std::memset(&m_Mode, 0, sizeof m_Mode);
    std::memset(&m_Record, 0, sizeof m_Record);
    // Both records are needed before anything is shown, because ShowWifi combines them. OnSet
    // sends back only m_Record, not the work mode.
    if (!remote::GetConfig(RemoteWifiModeCfg::kGetCommand, 0, &m_Mode, sizeof m_Mode))
        return ReadFailed(this, L"Get WIFI work mode failed");
    if (!remote::GetConfig(RemoteWifiCfg::kGetCommand, 0, &m_Record, sizeof m_Record))
        return ReadFailed(this, L"Get WIFI config failed");
    EnableWindow(TRUE);
    Show(zrremote::ShowWifi(m_Record, m_Mode));
    // Has to come after Show, since it reads the boxes and the encryption choice that Show has
    // just set.
    EnableControls();
    return 1;
}

void CDlgNetParaWifi::OnEnable() { EnableControls(); }

// Also runs when the encryption choice changes, because the length limit of the key edit depends
// on it: position 2 allows 11 characters, and any other position, or none, 131.
void CDlgNetParaWifi::OnAddressing() { EnableControls(); }

void CDlgNetParaWifi::OnListDblClk(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // Searching from -1 returns the first selected row, or -1 when the double click hit no row.
    const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    // Starts from the current page contents, so ChooseNetwork works on what the user has entered
    // so far. Only name, encryption and key are put back.
    zrremote::WifiView v = Taken();
    zrremote::ChooseNetwork(m_Record, m_List.GetItemText(row, 0).GetString(), m_List.GetItemText(row, 1).GetString(),
                            v);
    Put(this, 1054, v.ssid);
    m_cbEncryption.SetCurSel(v.encryption);
    Put(this, 1004, v.key);
    // Setting a combo selection from code sends no change notification, so the key limit and
    // enabled states are refreshed by hand.
    EnableControls();
}

void CDlgNetParaWifi::OnSet() {
    // A false result ends the set here: nothing is sent and this handler shows no message.
    if (!zrremote::ApplyWifi(m_Record, Taken())) return;
    ShowMessage(remote::SetConfig(RemoteWifiCfg::kSetCommand, 0, &m_Record, sizeof m_Record)
                    ? L"Set WIFI config succeed"
                    : L"Set WIFI config failed");
}

// ---- 3G ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgNetPara3G, CRemotePage)
    ON_BN_CLICKED(IDC_SET, &CDlgNetPara3G::OnSet)
END_MESSAGE_MAP()

void CDlgNetPara3G::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, 1064, m_cbWorkMode);
    DDX_Control(pDX, 1009, m_cbModem);
}

BOOL CDlgNetPara3G::OnInitDialog() {
    CRemotePage::OnInitDialog();
    Limit(this, {1066, 1067, 1068}, 31);
    return TRUE;
}

int CDlgNetPara3G::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    Tick(this, 1062, false);
    // Both lists are refilled on each refresh and stay without a selection until the record has
    // been read, so a failed read shows empty combos.
    FillNames(m_cbWorkMode, zrremote::kWorkModeNames, zrremote::kWorkModes);
    FillNames(m_cbModem, zrremote::kModemTypeNames, zrremote::kModemTypes);
    for (int id : {1066, 1067, 1068}) Put(this, id, L"");
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(Remote3gCfg::kGetCommand, 0, &m_Record, sizeof m_Record))
        return ReadFailed(this, L"Get 3G config failed");
    EnableWindow(TRUE);
    zrremote::MobileView v = zrremote::ShowMobile(m_Record);
    Tick(this, 1062, v.enabled);
    Enable(this, {1064, 1009, 1066, 1067, 1068}, v.enabled);
    m_cbWorkMode.SetCurSel(v.workMode);
    m_cbModem.SetCurSel(v.modemType);
    Put(this, 1066, v.dialNumber);
    Put(this, 1067, v.ip);
    Put(this, 1068, v.apn);
    return 1;
}

void CDlgNetPara3G::OnSet() {
    // Reads the controls whether or not they are enabled, so values in greyed fields are passed on
    // as well.
    zrremote::MobileView v;
    v.enabled = Ticked(this, 1062);
    v.workMode = m_cbWorkMode.GetCurSel();
    v.modemType = m_cbModem.GetCurSel();
    v.dialNumber = EditText(this, 1066);
    v.ip = EditText(this, 1067);
    v.apn = EditText(this, 1068);
    // There is no check step on this page; the merged record is always sent.
    zrremote::ApplyMobile(m_Record, v);
    ShowMessage(remote::SetConfig(Remote3gCfg::kSetCommand, 0, &m_Record, sizeof m_Record) ? L"Set 3G config succeed"
                                                                                           : L"Set 3G config failed");
}

// ---- DDNS ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgNetParaDDNS, CRemotePage)
    ON_BN_CLICKED(1067, &CDlgNetParaDDNS::OnEnable)
    ON_BN_CLICKED(IDC_SET, &CDlgNetParaDDNS::OnSet)
END_MESSAGE_MAP()

CDlgNetParaDDNS::CDlgNetParaDDNS()
    : CRemotePage(IDD_NETPARA_DDNS),
      m_Providers(new uint8_t[kDdnsProviderListSize]()),
      m_Record(std::make_unique<DdnsCfg>()) {
    // The provider buffer is already zeroed by its initializer; this clears the record in the same
    // way, byte for byte.
    std::memset(m_Record.get(), 0, sizeof *m_Record);
}

void CDlgNetParaDDNS::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, 1069, m_cbServer);
}

BOOL CDlgNetParaDDNS::OnInitDialog() {
    CRemotePage::OnInitDialog();
    Limit(this, {1070, 1075}, 63);
    Limit(this, {1003}, 31);
    Limit(this, {1004, 1074}, 15);
    Limit(this, {1002}, 5);
    return TRUE;
}

// Leaves out the enable box 1067, which must stay usable to switch the fields on again.
void CDlgNetParaDDNS::EnableFields(bool on) { Enable(this, {1069, 1070, 1002, 1003, 1004, 1074, 1075}, on); }

int CDlgNetParaDDNS::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    Tick(this, 1067, false);
    m_cbServer.ResetContent();
    for (int id : {1070, 1002, 1003, 1004, 1074, 1075}) Put(this, id, L"");
    std::memset(m_Providers.get(), 0, kDdnsProviderListSize);
    // The call is given no buffer size, so m_Providers must stay at least as large as the list the
    // device call fills in. It runs before the configuration read because ShowDdns needs the
    // decoded providers to find the selected entry.
    if (!remote::GetDdnsAbility(m_Providers.get())) return ReadFailed(this, L"Get DDNS server ability failed");
    const std::vector<zrremote::DdnsProviderItem> providers =
        zrremote::DecodeProviders(m_Providers.get(), kDdnsProviderListSize);
    // The visible name and the provider code are kept together, the code as item data of the
    // entry.
    for (const auto& p : providers) m_cbServer.SetItemData(m_cbServer.AddString(p.name.c_str()), p.code);
    std::memset(m_Record.get(), 0, sizeof *m_Record);
    if (!remote::GetConfig(zrremote::kDdnsGetCommand, 0, m_Record.get(), sizeof *m_Record))
        return ReadFailed(this, L"Get DDNS config failed");
    EnableWindow(TRUE);
    zrremote::DdnsView v = zrremote::ShowDdns(*m_Record, providers);
    Tick(this, 1067, v.enabled);
    EnableFields(v.enabled);
    m_cbServer.SetCurSel(v.selected);
    Put(this, 1070, v.server);
    Put(this, 1002, v.port);
    Put(this, 1003, v.user);
    Put(this, 1004, v.password);
    Put(this, 1074, v.confirm);
    Put(this, 1075, v.domain);
    return 1;
}

// Unticking only greys the fields. Ticking has two outcomes: if the record in memory is already
// enabled, the page is read again and shows the device's values in place of local edits; otherwise
// default provider, host and port are filled in.
void CDlgNetParaDDNS::OnEnable() {
    const bool on = Ticked(this, 1067);
    EnableFields(on);
    if (!on) return;
    if (m_Record->enabled) {
        RefreshPage();
        return;
    }
    // The default applies only if the device offers that provider. FindStringExact gives a
    // negative result when it does not, and the fields then keep their contents.
    const int entry = m_cbServer.FindStringExact(-1, zrremote::kDefaultDdnsProvider);
    if (entry < 0) return;
    m_cbServer.SetCurSel(entry);
    CString host;
    host.LoadString(IDS_DDNS_DEFAULT_HOST);
    Put(this, 1070, host.GetString());
    Put(this, 1002, zrremote::kDefaultDdnsPort);
}

// selected is the position in the provider list, or -1 for none; the item data is not read here.
zrremote::DdnsView CDlgNetParaDDNS::Taken() {
    zrremote::DdnsView v;
    v.enabled = Ticked(this, 1067);
    v.selected = m_cbServer.GetCurSel();
    v.server = EditText(this, 1070);
    v.port = EditText(this, 1002);
    v.user = EditText(this, 1003);
    v.password = EditText(this, 1004);
    v.confirm = EditText(this, 1074);
    v.domain = EditText(this, 1075);
    return v;
}

void CDlgNetParaDDNS::OnSet() {
    // ApplyDdns checks and merges in one call. A null result means the record is ready to send;
    // otherwise the returned text is shown and the device is not written.
    if (const wchar_t* message = zrremote::ApplyDdns(*m_Record, Taken())) {
        ShowMessage(message);
        return;
    }
    ShowMessage(remote::SetConfig(zrremote::kDdnsSetCommand, 0, m_Record.get(), sizeof *m_Record)
                    ? L"Set DDNS config succeed"
                    : L"Set DDNS config failed");
}

// ---- EMAIL ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgNetParaEmail, CRemotePage)
    ON_BN_CLICKED(IDC_SET, &CDlgNetParaEmail::OnSet)
END_MESSAGE_MAP()

void CDlgNetParaEmail::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, 1074, m_cbInterval);
}

BOOL CDlgNetParaEmail::OnInitDialog() {
    CRemotePage::OnInitDialog();
    // The interval names are fixed, so they are filled once here and RefreshPage only resets the
    // selection.
    FillNames(m_cbInterval, zrremote::kIntervalNames, zrremote::kIntervals);
    Limit(this, {1004, 1073}, 63);
    Limit(this, {1071}, 47);
    Limit(this, {1075}, 127);
    Limit(this, {1077, 1080, 1078, 1081}, 79);
    Limit(this, {1079, 1082}, 49);
    Limit(this, {1076}, 5);
    return TRUE;
}

int CDlgNetParaEmail::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    for (int id : {1071, 1004, 1073, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082}) Put(this, id, L"");
    Tick(this, 1083, false);
    m_cbInterval.SetCurSel(-1);
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteEmailCfg::kGetCommand, 0, &m_Record, sizeof m_Record))
        return ReadFailed(this, L"Get email config failed");
    EnableWindow(TRUE);
    zrremote::EmailView v = zrremote::ShowEmail(m_Record);
    Put(this, 1071, v.sender);
    Put(this, 1004, v.password);
    Put(this, 1073, v.confirm);
    Tick(this, 1083, v.ssl);
    m_cbInterval.SetCurSel(v.interval);
    Put(this, 1075, v.server);
    Put(this, 1076, v.port);
    // The control ids are consecutive, so k from 0 to 2 reaches 1077 to 1079 and 1080 to 1082.
    // Renumbering them in the resource would break this arithmetic.
    for (int k = 0; k < 3; ++k) {
        Put(this, 1077 + k, v.recipients[size_t(k)]);
        Put(this, 1080 + k, v.recipients[size_t(k)]);
    }
    return 1;
}

void CDlgNetParaEmail::OnSet() {
    zrremote::EmailView v;
    v.sender = EditText(this, 1071);
    v.password = EditText(this, 1004);
    v.confirm = EditText(this, 1073);
    v.ssl = Ticked(this, 1083);
    v.interval = m_cbInterval.GetCurSel();
    v.server = EditText(this, 1075);
    v.port = EditText(this, 1076);
    for (int k = 0; k < 3; ++k) v.recipients[size_t(k)] = EditText(this, 1080 + k);
    // As on the local net page, the check precedes the merge, so a rejected form leaves m_Record
    // unchanged for the next attempt.
    if (const wchar_t* message = zrremote::CheckEmail(v)) {
        ShowMessage(message);
        return;
    }
    zrremote::ApplyEmail(m_Record, v);
    ShowMessage(remote::SetConfig(RemoteEmailCfg::kSetCommand, 0, &m_Record, sizeof m_Record)
                    ? L"Set email config succeed"
                    : L"Set email config failed");
}
