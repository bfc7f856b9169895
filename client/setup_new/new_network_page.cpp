/*
 * Edits the device's network record through a working copy and a shadow of what the device last
 * held. A refresh reads the record into both and shows it; a save takes the controls into the
 * working copy, compares it with the shadow, writes it and then moves the shadow up. The selected
 * connection type decides which rows are visible, where the shared account rows sit and which
 * fields a save takes from the screen. The V2 form runs the same steps through virtual overrides
 * and adds a second record, with its own working copy and shadow, for the two ports.
 */
#include "new_network_page.h"

#include <initializer_list>
#include <iterator>

#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel/devcfg/net_test.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

namespace {

void ShowAddress(CIPAddressCtrl& ctrl, const uint8_t (&a)[4]) { ctrl.SetAddress(a[0], a[1], a[2], a[3]); }

// A blank control reads 0.0.0.0.
void TakeAddress(const CIPAddressCtrl& ctrl, uint8_t (&a)[4]) {
    BYTE b[4] = {};
    ctrl.GetAddress(b[0], b[1], b[2], b[3]);
    for (int i = 0; i < 4; ++i) a[i] = b[i];
}

std::wstring Text(const CWnd& w) {
    CString s;
    w.GetWindowText(s);
    return s.GetString();
}

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetBase, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetBase, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_NET_TYPE, &CDlgDvrsetupNewNetBase::OnSelchangeNetType)
    ON_CBN_SELCHANGE(IDC_NET_3G_TYPE, &CDlgDvrsetupNewNetBase::OnSelchange3gType)
    ON_BN_CLICKED(IDC_NET_TEST, &CDlgDvrsetupNewNetBase::OnTest)
END_MESSAGE_MAP()

void CDlgDvrsetupNewNetBase::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NET_TYPE, m_comboType);
    DDX_Control(pDX, IDC_NET_3G_TYPE, m_combo3gType);
    DDX_Control(pDX, IDC_NET_IP, m_ipAddress);
    DDX_Control(pDX, IDC_NET_MASK, m_ipMask);
    DDX_Control(pDX, IDC_NET_GATEWAY, m_ipGateway);
    DDX_Control(pDX, IDC_NET_DNS1, m_ipDns1);
    DDX_Control(pDX, IDC_NET_DNS2, m_ipDns2);
    DDX_Control(pDX, IDC_NET_USER, m_editUser);
    DDX_Control(pDX, IDC_NET_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_NET_DIAL, m_editDial);
    DDX_Control(pDX, IDC_NET_APN, m_editApn);
    DDX_Control(pDX, IDC_NET_HTTP_PORT, m_editHttpPort);
    DDX_Control(pDX, IDC_NET_SERVER_PORT, m_editServerPort);
}

BOOL CDlgDvrsetupNewNetBase::OnInitDialog() {
    CDialog::OnInitDialog();
    // The DNS2 row carries the preferred label and the DNS1 row the alternate one, so what the
    // user sees as preferred DNS is m_cfg.dns2.
    const std::pair<int, int> labels[] = {{IDC_NET_TYPE_LABEL, lang::kNetworkType},
                                          {IDC_NET_IP_LABEL, lang::kIPAddressNetworkPageLabel},
                                          {IDC_NET_MASK_LABEL, lang::kSubnetMask},
                                          {IDC_NET_GATEWAY_LABEL, lang::kDefaultGateway},
                                          {IDC_NET_DNS2_LABEL, lang::kPreferredDNS},
                                          {IDC_NET_DNS1_LABEL, lang::kAlternateDNS},
                                          {IDC_NET_USER_LABEL, lang::kUserNameDeviceDialog},
                                          {IDC_NET_PASSWORD_LABEL, lang::kPasswordDeviceDialog},
                                          {IDC_NET_TEST, lang::kTest}};
    for (const auto& l : labels) SetDlgItemText(l.first, GetLangString(l.second));
    // The order must follow NetType, because the list index is used directly as the record's type:
    // index 2 is PPPOE and kPppoe.
    for (const wchar_t* t : {L"STATIC", L"DHCP", L"PPPOE", L"3G"}) m_comboType.AddString(t);
    m_comboType.SetCurSel(0);
    m_combo3gType.AddString(L"WCDMA");
    m_combo3gType.AddString(L"CDMA");
    m_combo3gType.SetCurSel(0);
    // The same kNetTextBytes also bounds the UTF-8 text ReadControls stores, so change both
    // together.
    for (CQdEdit* e : {&m_editUser, &m_editPassword, &m_editDial, &m_editApn}) {
        e->m_nInputMode = 1;
        e->m_nMaxLength = kNetTextBytes;
    }
    // Five characters hold 65535 but would also admit 70000, so the V2 form still checks the range
    // when it reads the ports.
    for (CQdEdit* e : {&m_editHttpPort, &m_editServerPort}) {
        e->m_nInputMode = 0;
        e->m_nMaxLength = 5;
    }
    return TRUE;
}

int CDlgDvrsetupNewNetBase::LoadRecord() {
    // A failed read keeps the record: a type switch refills the controls from it.
    NewNetCfg read;
    if (!NewCfgGet(Device(), NewNetCfg::kCommand, kNewDeviceWide, &read, sizeof read)) return 0;
    m_cfg = m_shadow = read;
    return 1;
}

// Shows only the rows that belong to type t. DHCP (1), for instance, gives address true and the
// other three flags false, so the address rows and Test stay and the rest is hidden. A type
// outside the list, or -1 for no selection, hides every row in the table. The port controls are
// not in the table and keep the visibility the form gave them.
void CDlgDvrsetupNewNetBase::ShowTypeRows(int t) {
    const bool address = t == kStatic || t == kDhcp, dns = t == kStatic, account = t == kPppoe || t == k3g,
               modem = t == k3g;
    struct Rows {
        int ids[6];
        bool shown;
    };
    const Rows rows[] = {
        {{IDC_NET_IP, IDC_NET_IP_LABEL, IDC_NET_MASK, IDC_NET_MASK_LABEL, IDC_NET_GATEWAY, IDC_NET_GATEWAY_LABEL},
         address},
        {{IDC_NET_DNS1, IDC_NET_DNS1_LABEL, IDC_NET_DNS2, IDC_NET_DNS2_LABEL}, dns},
        {{IDC_NET_USER, IDC_NET_USER_LABEL, IDC_NET_PASSWORD, IDC_NET_PASSWORD_LABEL}, account},
        {{IDC_NET_3G_TYPE, IDC_NET_3G_TYPE_LABEL, IDC_NET_DIAL, IDC_NET_DIAL_LABEL, IDC_NET_APN, IDC_NET_APN_LABEL},
         modem},
        {{IDC_NET_TEST}, address},
    };
    // Shorter rows leave their remaining ids zero-initialised, and the id check skips those.
    for (const Rows& row : rows)
        for (int id : row.ids)
            if (CWnd* w = id ? GetDlgItem(id) : nullptr) w->ShowWindow(row.shown ? SW_SHOW : SW_HIDE);
    // Under DHCP the address rows stay visible but cannot be edited.
    for (CWnd* w : {static_cast<CWnd*>(&m_ipAddress), static_cast<CWnd*>(&m_ipMask), static_cast<CWnd*>(&m_ipGateway)})
        w->EnableWindow(t != kDhcp);
}

// Stacks the account and modem rows under the type row, because PPPoE and 3G share the user and
// password controls at different heights: the user row is 50 below the type row for PPPoE but 150
// below it for 3G. Static and DHCP return at once, as their controls are never moved here.
void CDlgDvrsetupNewNetBase::LayoutTypeRows(int t) {
    if (t != kPppoe && t != k3g) return;
    CRect label, combo;
    // GetWindowRect gives screen coordinates, while MoveWindow on a child expects the parent's
    // client coordinates, hence the conversion.
    GetDlgItem(IDC_NET_TYPE_LABEL)->GetWindowRect(&label);
    ScreenToClient(&label);
    m_comboType.GetWindowRect(&combo);
    ScreenToClient(&combo);
    struct Row {
        int label, control;
    };
    static const Row kPppoeRows[] = {{IDC_NET_USER_LABEL, IDC_NET_USER}, {IDC_NET_PASSWORD_LABEL, IDC_NET_PASSWORD}};
    static const Row k3gRows[] = {{IDC_NET_3G_TYPE_LABEL, IDC_NET_3G_TYPE},
                                  {IDC_NET_DIAL_LABEL, IDC_NET_DIAL},
                                  {IDC_NET_USER_LABEL, IDC_NET_USER},
                                  {IDC_NET_PASSWORD_LABEL, IDC_NET_PASSWORD},
                                  {IDC_NET_APN_LABEL, IDC_NET_APN}};
    const Row* first = t == kPppoe ? kPppoeRows : k3gRows;
    const Row* last = t == kPppoe ? std::end(kPppoeRows) : std::end(k3gRows);
    int step = 0;
    for (const Row* r = first; r != last; ++r) {
        step += 50;
        GetDlgItem(r->label)->MoveWindow(label.left, label.top + step, label.Width(), 25);
        // A drop-down combo's height includes its opened list, so the modem type gets 80 where an
        // edit needs 25.
        GetDlgItem(r->control)
            ->MoveWindow(combo.left, combo.top + step, combo.Width(), r->control == IDC_NET_3G_TYPE ? 80 : 25);
    }
}

// The record keeps a separate set of texts for each modem type. This shows the one in the working
// copy and replaces whatever the four edits held.
void CDlgDvrsetupNewNetBase::Show3gSet(uint32_t type) {
    const Modem3gTexts t = Read3gSet(m_cfg, type);
    m_editUser.SetWindowText(t.user.c_str());
    m_editPassword.SetWindowText(t.password.c_str());
    m_editDial.SetWindowText(t.dial.c_str());
    m_editApn.SetWindowText(t.apn.c_str());
}

void CDlgDvrsetupNewNetBase::FillTypeControls(int t) {
    switch (t) {
    case kStatic:
        // Only static fills the DNS rows, then falls through to the address fields it shares with
        // DHCP.
        ShowAddress(m_ipDns1, m_cfg.dns1);
        ShowAddress(m_ipDns2, m_cfg.dns2);
        [[fallthrough]];
    case kDhcp:
        ShowAddress(m_ipAddress, m_cfg.ipAddress);
        ShowAddress(m_ipMask, m_cfg.subnetMask);
        ShowAddress(m_ipGateway, m_cfg.gateway);
        break;
    case kPppoe:
        m_editUser.SetWindowText(vistrel::cfg::ReadUtf8(m_cfg.pppoeUser).c_str());
        m_editPassword.SetWindowText(vistrel::cfg::ReadUtf8(m_cfg.pppoePassword).c_str());
        break;
    case k3g: {
        SelectIndex(m_combo3gType, m_cfg.modem3gType);
        const int sel = m_combo3gType.GetCurSel();
        // With no valid modem type selected there is no set to show, so the four edits keep their
        // text.
        if (sel == 0 || sel == 1) Show3gSet(uint32_t(sel));
        break;
    }
    default: break;
    }
}

void CDlgDvrsetupNewNetBase::ShowRecord() {
    SelectIndex(m_comboType, m_cfg.netType);
    // Rows follow the record's type and not the list selection, so a type the list lacks, say 7,
    // shows no rows at all.
    const int t = int(m_cfg.netType);
    ShowTypeRows(t);
    LayoutTypeRows(t);
    FillTypeControls(t);
}

// Refills the rows from the working copy, so text typed under the previous type and not yet taken
// by ReadControls is replaced. m_cfg.netType itself changes only in ReadControls.
void CDlgDvrsetupNewNetBase::OnSelchangeNetType() {
    const int t = m_comboType.GetCurSel();
    ShowTypeRows(t);
    LayoutTypeRows(t);
    FillTypeControls(t);
}

void CDlgDvrsetupNewNetBase::OnSelchange3gType() {
    const int sel = m_combo3gType.GetCurSel();
    if (sel != 0 && sel != 1) return;
    // Stored at once, so that switching the connection type away and back to 3G selects this modem
    // type again instead of the one read.
    m_cfg.modem3gType = uint32_t(sel);
    Show3gSet(uint32_t(sel));
}

bool CDlgDvrsetupNewNetBase::ReadControls() {
    // A type the list does not hold goes back as read, with everything under it.
    m_cfg.netType = IndexOr(m_comboType, m_cfg.netType);
    // Takes only the fields of the selected type; those of the other types stay as they are in the
    // working copy. This matters because PPPoE and 3G share edits, and the text on screen belongs
    // to just one of them.
    switch (m_cfg.netType) {
    case kStatic:
        TakeAddress(m_ipDns1, m_cfg.dns1);
        TakeAddress(m_ipDns2, m_cfg.dns2);
        [[fallthrough]];
    case kDhcp:  // the hidden DNS rows keep what was read
        TakeAddress(m_ipAddress, m_cfg.ipAddress);
        TakeAddress(m_ipMask, m_cfg.subnetMask);
        TakeAddress(m_ipGateway, m_cfg.gateway);
        break;
    case kPppoe:
        WriteUtf8Slot(m_cfg.pppoeUser, kNetTextBytes, Text(m_editUser));
        WriteUtf8Slot(m_cfg.pppoePassword, kNetTextBytes, Text(m_editPassword));
        break;
    case k3g: {
        const int sel = m_combo3gType.GetCurSel();
        // Without a modem type there is no set to write into, so the modem fields are left alone.
        if (sel != 0 && sel != 1) break;
        m_cfg.modem3gType = uint32_t(sel);
        Write3gSet(&m_cfg, uint32_t(sel), {Text(m_editUser), Text(m_editPassword), Text(m_editDial), Text(m_editApn)});
        break;
    }
    default: break;
    }
    return true;
}

bool CDlgDvrsetupNewNetBase::IsChanged() { return NetCfgChanged(m_cfg, m_shadow); }

int CDlgDvrsetupNewNetBase::WriteRecord() {
    if (!NewCfgSet(Device(), NewNetCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return kCfgFailure;
    // The shadow moves only after the device took the record; after a failed write it still holds
    // the old values, so the next comparison is made against those.
    m_shadow = m_cfg;
    return kCfgSuccess;
}

// The lambdas call virtual methods, so the V2 form gets its port handling into refresh and save
// without overriding Steps. They capture this, so the page must outlive them.
PageSteps CDlgDvrsetupNewNetBase::Steps() {
    return {[this] { return LoadRecord() != 0; }, [this] { ShowRecord(); },
            [this] { return ReadControls(); },    [this] { return IsChanged(); },
            [this] { return WriteRecord(); },     [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// Tests the addresses now on screen, saved or not. The payload takes gateway before mask, unlike
// the order on the form.
void CDlgDvrsetupNewNetBase::OnTest() {
    const int t = m_comboType.GetCurSel();
    if (t != kStatic && t != kDhcp) return;
    uint8_t address[4], gateway[4], mask[4];
    TakeAddress(m_ipAddress, address);
    TakeAddress(m_ipGateway, gateway);
    TakeAddress(m_ipMask, mask);
    const std::vector<uint8_t> block = NetTestAddressPayload(address, gateway, mask);
    StartNetTest(this, kNetTestAddress, block.data(), DWORD(block.size()));
}

// ---- V2 form

IMPLEMENT_DYNAMIC(CDlgDvrCfgPageNetwork, CDlgDvrsetupNewNetBase)

BOOL CDlgDvrCfgPageNetwork::OnInitDialog() {
    CDlgDvrsetupNewNetBase::OnInitDialog();
    SetDlgItemText(IDC_NET_HTTP_LABEL, GetLangString(lang::kHTTPPortAdvancedNetworkPage));
    SetDlgItemText(IDC_NET_SERVER_LABEL, GetLangString(lang::kServerPortAdvancedNetworkPage));
    const struct {
        int id, x, y, width;
    } places[] = {{IDC_NET_SERVER_LABEL, 43, 12, 167},
                  {IDC_NET_SERVER_PORT, 211, 12, 160},
                  {IDC_NET_HTTP_LABEL, 43, 52, 167},
                  {IDC_NET_HTTP_PORT, 211, 52, 160}};
    // The base never lays out or hides these four controls, so one placement at creation serves
    // every connection type.
    for (const auto& p : places) {
        CWnd* w = GetDlgItem(p.id);
        w->MoveWindow(p.x, p.y, p.width, 25);
        w->ShowWindow(SW_SHOW);
    }
    return TRUE;
}

int CDlgDvrCfgPageNetwork::LoadRecord() {
    const int net = CDlgDvrsetupNewNetBase::LoadRecord();
    // The read goes straight into m_port, so a failure copies the shadow back. The network record
    // read just before stays adopted, yet the result is 0; a good port read likewise still returns
    // the network read's result.
    if (!NewCfgGet(Device(), NewNetPortCfg::kCommand, kNewDeviceWide, &m_port, sizeof m_port)) {
        m_port = m_portShadow;
        return 0;
    }
    m_portShadow = m_port;
    return net;
}

void CDlgDvrCfgPageNetwork::ShowRecord() {
    CDlgDvrsetupNewNetBase::ShowRecord();
    CString t;
    t.Format(L"%d", int(m_port.httpPort));
    m_editHttpPort.SetWindowText(t);
    t.Format(L"%d", int(m_port.serverPort));
    m_editServerPort.SetWindowText(t);
}

bool CDlgDvrCfgPageNetwork::ReadControls() {
    // Ports outside 1-65535 are refused; one the device holds as 0 may stay 0.
    uint16_t http = 0, server = 0;
    // Both ports are parsed into locals before anything is stored. With 80 and 70000 typed, the
    // second is refused and neither m_port nor m_cfg has changed.
    if (!ParsePort(Text(m_editHttpPort), m_portShadow.httpPort, &http) ||
        !ParsePort(Text(m_editServerPort), m_portShadow.serverPort, &server))
        return false;
    m_port.httpPort = http;
    m_port.serverPort = server;
    return CDlgDvrsetupNewNetBase::ReadControls();
}

bool CDlgDvrCfgPageNetwork::IsChanged() {
    return CDlgDvrsetupNewNetBase::IsChanged() || m_port.httpPort != m_portShadow.httpPort ||
           m_port.serverPort != m_portShadow.serverPort;
}

int CDlgDvrCfgPageNetwork::WriteRecord() {
    // The network record goes first, and the ports are not sent if it fails.
    if (CDlgDvrsetupNewNetBase::WriteRecord() != kCfgSuccess) return kCfgFailure;
    if (m_port.httpPort == m_portShadow.httpPort && m_port.serverPort == m_portShadow.serverPort) return kCfgSuccess;
    // The return value below speaks only for the ports, so the network record's success is
    // reported here.
    PostCfgResult(this, kCfgWrite, kCfgSuccess);
    if (!NewCfgSet(Device(), NewNetPortCfg::kCommand, kNewDeviceWide, &m_port, sizeof m_port)) return kCfgFailure;
    m_portShadow = m_port;
    return kCfgSuccess;
}
