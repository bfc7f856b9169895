/*
 * Edits four network service records of the device (UPnP, DDNS, e-mail and FTP) and asks the
 * device to try the settings out. On each page the load step fills m_cfg and m_shadow, the
 * controls are filled from m_cfg and later read back into it, and the record is written only as a
 * whole. m_shadow follows after a successful read or write, so comparing the two tells whether
 * there is anything to save. The test buttons build a separate block from the controls as they
 * stand, so settings can be tried before they are saved and m_cfg is left alone.
 */
#include "new_net_service_pages.h"

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel/devcfg/net_test.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;
namespace cfg = vistrel::cfg;

namespace {

std::wstring Text(const CWnd& w) {
    CString s;
    w.GetWindowText(s);
    return s.GetString();
}

// Each pair holds a control id first and the id of its language string second.
void SetLabels(CWnd* page, std::initializer_list<std::pair<int, int>> labels) {
    for (const auto& l : labels) page->SetDlgItemText(l.first, GetLangString(l.second));
}

// Input mode 1 is used for free text here, while Digits sets mode 0. The limit is given as the
// slot's size in bytes, and TakeText still does its own cut when the text is stored.
void AnyText(std::initializer_list<CQdEdit*> edits, unsigned bytes) {
    for (CQdEdit* e : edits) {
        e->m_nInputMode = 1;
        e->m_nMaxLength = bytes;
    }
}

// Room for 65535, the highest port. A value such as 99999 can still be typed, so the readers of
// the edit check the range themselves.
void Digits(CQdEdit& e) {
    e.m_nInputMode = 0;
    e.m_nMaxLength = 5;
}

// A text the user left as the device sent it keeps its bytes; a typed one
// replaces the slot, cut to count bytes.
template <size_t N>
void TakeText(char (&slot)[N], size_t count, const std::wstring& typed, bool utf8 = true) {
    // The comparison is made on decoded text, so bytes that decoding does not show survive as long
    // as the user changes nothing. The utf8 flag must match the encoding the edit was filled with;
    // otherwise an untouched text would look typed and be rewritten.
    if (typed == (utf8 ? cfg::ReadUtf8(slot) : cfg::ReadGbk(slot))) return;
    ReplaceSlotText(slot, count, typed, utf8);
}

// Through GBK and back: what the device can store of the text.
std::wstring GbkRoundTrip(const std::wstring& text) { return vistrel::GbkToWide(vistrel::WideToGbk(text)); }

// Decimal digits as a number; anything else, or a value above 65535, gives 0.
uint32_t PortValue(const std::wstring& text) {
    // For 8080 the value grows 8, 80, 808, 8080. For 70000 the last digit takes 7000 to 70000,
    // which is over the limit, and the result is 0. Testing after each digit also keeps long input
    // from overflowing, since v is at most 65535 before the next multiplication. An empty text
    // gives 0 as well.
    uint32_t v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        v = v * 10 + uint32_t(c - L'0');
        if (v > 65535) return 0;
    }
    return v;
}

// Looks for the stored item data and not the visible text, and returns the index selected. If no
// entry carries the value the selection is cleared, and DataOr then keeps the value that was read.
int SelectByData(CComboBox& combo, DWORD_PTR data) {
    for (int i = 0; i < combo.GetCount(); ++i)
        if (combo.GetItemData(i) == data) return combo.SetCurSel(i);
    return combo.SetCurSel(-1);
}

template <class T>
T DataOr(const CComboBox& combo, T read) {
    // The counterpart of SelectByData. Without a selection the caller's value comes back
    // unchanged, so a value the list does not offer is not lost when the page is saved.
    const int sel = combo.GetCurSel();
    return sel == CB_ERR ? read : T(combo.GetItemData(sel));
}

// Ids without a control on the page are skipped.
void ShowIds(CWnd* page, std::initializer_list<int> ids, bool show) {
    for (int id : ids)
        if (CWnd* w = page->GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// ---- UPnP

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetUpnp, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetUpnp, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_UPNP_ENABLE, &CDlgDvrsetupNewNetUpnp::OnSelchangeEnable)
    ON_BN_CLICKED(IDC_UPNP_TEST, &CDlgDvrsetupNewNetUpnp::OnTest)
END_MESSAGE_MAP()

void CDlgDvrsetupNewNetUpnp::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_UPNP_ENABLE, m_comboEnable);
}

BOOL CDlgDvrsetupNewNetUpnp::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_UPNP_TEST, GetLangString(lang::kTest));
    AddOffOn(m_comboEnable);
    return TRUE;
}

void CDlgDvrsetupNewNetUpnp::OnSelchangeEnable() {
    // No selection gives -1 and so disables the test button, just like off.
    GetDlgItem(IDC_UPNP_TEST)->EnableWindow(m_comboEnable.GetCurSel() > 0);
}

PageSteps CDlgDvrsetupNewNetUpnp::Steps() {
    return {[this] {
                // The read goes into m_cfg directly, and m_shadow is updated only when it
                // succeeds.
                if (!NewCfgGet(Device(), NewUpnpCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return false;
                m_shadow = m_cfg;
                return true;
            },
            [this] {
                SelectIndex(m_comboEnable, m_cfg.enable);
                // Selecting an entry from code sends no notice, so the button state is set by
                // calling the handler.
                OnSelchangeEnable();
            },
            [this] {
                // The current value is passed along for the case that the combo has no selection.
                m_cfg.enable = IndexOr(m_comboEnable, m_cfg.enable);
                return true;
            },
            [this] { return m_cfg.enable != m_shadow.enable; },
            [this] {
                if (!NewCfgSet(Device(), NewUpnpCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewNetUpnp::OnTest() {
    // Uses the choice now in the combo, saved or not.
    const std::vector<uint8_t> block = NetTestUpnpPayload(IndexOr(m_comboEnable, m_cfg.enable));
    StartNetTest(this, kNetTestUpnp, block.data(), DWORD(block.size()));
}

// ---- DDNS

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetDDNS, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetDDNS, CNewSetupPage)
    ON_CBN_SELCHANGE(IDC_DDNS_ENABLE, &CDlgDvrsetupNewNetDDNS::OnSelchangeEnable)
    ON_CBN_SELCHANGE(IDC_DDNS_PROVIDER, &CDlgDvrsetupNewNetDDNS::OnSelchangeProvider)
    ON_BN_CLICKED(IDC_DDNS_TEST, &CDlgDvrsetupNewNetDDNS::OnTest)
END_MESSAGE_MAP()

void CDlgDvrsetupNewNetDDNS::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DDNS_ENABLE, m_comboEnable);
    DDX_Control(pDX, IDC_DDNS_PROVIDER, m_comboProvider);
    DDX_Control(pDX, IDC_DDNS_PERIOD, m_comboPeriod);
    DDX_Control(pDX, IDC_DDNS_USER, m_editUser);
    DDX_Control(pDX, IDC_DDNS_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_DDNS_HOST, m_editHost);
    DDX_Control(pDX, IDC_DDNS_EMAIL, m_editEmail);
}

BOOL CDlgDvrsetupNewNetDDNS::OnInitDialog() {
    // Must come first: the data exchange it runs attaches the combos and edits used below to their
    // windows.
    CDialog::OnInitDialog();
    SetLabels(this, {{IDC_DDNS_ENABLE_LABEL, lang::kDDNSPageLabel877},
                     {IDC_DDNS_PROVIDER_LABEL, lang::kProviderDDNSPageLabel878},
                     {IDC_DDNS_USER_LABEL, lang::kUserNameDDNSPageLabel879},
                     {IDC_DDNS_PASSWORD_LABEL, lang::kPasswordDDNSPageLabel880},
                     {IDC_DDNS_HOST_LABEL, lang::kHostName},
                     {IDC_DDNS_EMAIL_LABEL, lang::kEMailAddress},
                     {IDC_DDNS_PERIOD_LABEL, lang::kUpdatePeriodMin},
                     {IDC_DDNS_TEST, lang::kTest}});
    AddOffOn(m_comboEnable);
    // Entries follow the order of kDdnsPeriodMinutes, because FillControls and TakeControls use
    // the combo index as an index into that table.
    for (uint16_t minutes : kDdnsPeriodMinutes) {
        CString t;
        t.Format(L"%d", int(minutes));
        m_comboPeriod.AddString(t);
    }
    m_comboPeriod.SetCurSel(0);
    AnyText({&m_editUser, &m_editPassword, &m_editHost, &m_editEmail}, kNetTextBytes);
    // The address stays all zero when there is no device, so the two host names can be formed in
    // any case.
    uint8_t mac[6] = {};
    if (const _SERVER_INFO__* d = Device()) std::memcpy(mac, d->NewDevInfo.mac, sizeof mac);
    // Both derived host names depend only on the device's hardware address, so they are formed
    // once here and reused by ApplyProviderView at each provider change.
    m_crcHost = vistrel::Utf8ToWide(DdnsCrcHost(mac));
    m_macHost = vistrel::Utf8ToWide(DdnsMacHost(mac));
    return TRUE;
}

// Returns the provider code kept as item data, or -1 without a selection. The list index would not
// do, because the entries depend on the loaded record.
int CDlgDvrsetupNewNetDDNS::SelectedProvider() const {
    const int sel = m_comboProvider.GetCurSel();
    return sel == CB_ERR ? -1 : int(m_comboProvider.GetItemData(sel));
}

void CDlgDvrsetupNewNetDDNS::ApplyEnableState() {
    const BOOL on = m_comboEnable.GetCurSel() > 0;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_comboProvider, &m_editUser, &m_editPassword, &m_editEmail,
                                                &m_comboPeriod, GetDlgItem(IDC_DDNS_TEST)})
        w->EnableWindow(on);
    const int code = SelectedProvider();
    // For the two providers with a derived host name the edit stays disabled even when the service
    // is on, since the user must not change that name.
    m_editHost.EnableWindow(on && code != int(kDdnsCrcProvider) && code != int(kDdnsMacProvider));
}

// Brings the page in line with the selected provider. All texts are first refilled from m_cfg,
// which drops anything typed but not yet taken, and then the branch for the provider hides edits
// and replaces texts. Because of the refill, going to another provider and back to the record's
// own one shows the record's texts again.
void CDlgDvrsetupNewNetDDNS::ApplyProviderView() {
    ApplyEnableState();
    // Restores the normal caption, which one of the branches below replaces.
    SetDlgItemText(IDC_DDNS_TEST, GetLangString(lang::kTest));
    m_editUser.SetWindowText(cfg::ReadUtf8(m_cfg.userName).c_str());
    m_editPassword.SetWindowText(cfg::ReadUtf8(m_cfg.password).c_str());
    m_editHost.SetWindowText(cfg::ReadUtf8(m_cfg.hostName).c_str());
    m_editEmail.SetWindowText(cfg::ReadUtf8(m_cfg.email).c_str());
    const int code = SelectedProvider();
    if (code == int(kDdnsCrcProvider)) {
        // This provider is shown with the host name alone. The hidden user name and password are
        // cleared in the record by TakeControls.
        ShowIds(this,
                {IDC_DDNS_USER_LABEL, IDC_DDNS_PASSWORD_LABEL, IDC_DDNS_EMAIL_LABEL, IDC_DDNS_USER, IDC_DDNS_PASSWORD,
                 IDC_DDNS_EMAIL},
                false);
        m_editHost.SetWindowText(m_crcHost.c_str());
    } else if (code == int(kDdnsMacProvider)) {
        // The hidden user name and password edits still hold the record's texts from the refill
        // above, so TakeControls finds them unchanged and keeps their slots.
        ShowIds(this, {IDC_DDNS_USER_LABEL, IDC_DDNS_PASSWORD_LABEL, IDC_DDNS_USER, IDC_DDNS_PASSWORD}, false);
        ShowIds(this, {IDC_DDNS_EMAIL_LABEL, IDC_DDNS_EMAIL}, true);
        m_editHost.SetWindowText(m_macHost.c_str());
        SetDlgItemText(IDC_DDNS_TEST, L"Reg.MAIL");
    } else {
        ShowIds(this, {IDC_DDNS_USER_LABEL, IDC_DDNS_PASSWORD_LABEL, IDC_DDNS_USER, IDC_DDNS_PASSWORD}, true);
        // The hidden e-mail edit keeps the record's text too, so choosing an ordinary provider
        // does not erase the stored address.
        ShowIds(this, {IDC_DDNS_EMAIL_LABEL, IDC_DDNS_EMAIL}, false);
        // Another provider than the device's starts empty; none chosen keeps the device's texts.
        if (code >= 0 && uint32_t(code) != m_cfg.provider) {
            m_editUser.SetWindowText(L"");
            m_editPassword.SetWindowText(L"");
            m_editHost.SetWindowText(L"");
        }
    }
}

void CDlgDvrsetupNewNetDDNS::FillControls() {
    // The list is built from the record just loaded, so the old entries have to go before each
    // fill.
    m_comboProvider.ResetContent();
    for (uint8_t code : ListedDdnsProviders(m_cfg)) {
        const int i = m_comboProvider.AddString(vistrel::Utf8ToWide(DdnsProviderText(code)).c_str());
        // Uses the position AddString returns, so the code is attached to the right entry wherever
        // the combo placed it.
        m_comboProvider.SetItemData(i, code);
    }
    SelectIndex(m_comboEnable, m_cfg.enable);
    // A provider missing from the list leaves no selection; ApplyProviderView then keeps the
    // device's texts and TakeControls keeps the provider.
    SelectByData(m_comboProvider, m_cfg.provider);
    for (size_t i = 0; i < kDdnsPeriods; ++i)
        if (kDdnsPeriodMinutes[i] == m_cfg.updatePeriod) m_comboPeriod.SetCurSel(int(i));
    // Comes last because it reads the enable and provider selections made above.
    ApplyProviderView();
}

bool CDlgDvrsetupNewNetDDNS::TakeControls() {
    m_cfg.enable = IndexOr(m_comboEnable, m_cfg.enable);
    // Taken before the texts, because the provider decides below which slots are cleared and how
    // long the host name may be.
    m_cfg.provider = DataOr(m_comboProvider, m_cfg.provider);
    const int period = m_comboPeriod.GetCurSel();
    if (period >= 0 && size_t(period) < kDdnsPeriods) m_cfg.updatePeriod = kDdnsPeriodMinutes[period];
    if (m_cfg.provider == kDdnsCrcProvider) {
        // Clears the whole slots, so no old account data stays behind for a provider that does not
        // show it.
        std::memset(m_cfg.userName, 0, sizeof m_cfg.userName);
        std::memset(m_cfg.password, 0, sizeof m_cfg.password);
    } else {
        TakeText(m_cfg.userName, kNetTextBytes, Text(m_editUser));
        TakeText(m_cfg.password, kNetTextBytes, Text(m_editPassword));
    }
    // A derived host is written whole (up to its slot); a typed one is cut to 32 bytes.
    const bool derived = m_cfg.provider == kDdnsCrcProvider || m_cfg.provider == kDdnsMacProvider;
    TakeText(m_cfg.hostName, derived ? sizeof m_cfg.hostName - 1 : kNetTextBytes, Text(m_editHost));
    // Taken for every provider. Where the edit is hidden it holds the text ApplyProviderView put
    // there, so the slot is left as it is.
    TakeText(m_cfg.email, sizeof m_cfg.email, Text(m_editEmail));
    return true;
}

PageSteps CDlgDvrsetupNewNetDDNS::Steps() {
    return {[this] {
                // A failed read keeps the record: a provider switch refills the texts from it.
                NewDdnsCfg read;
                if (!NewCfgGet(Device(), NewDdnsCfg::kCommand, kNewDeviceWide, &read, sizeof read)) return false;
                // Both copies are set from the local record only once the read has succeeded.
                m_cfg = m_shadow = read;
                return true;
            },
            [this] { FillControls(); },
            [this] { return TakeControls(); },
            [this] { return DdnsCfgChanged(m_cfg, m_shadow); },
            [this] {
                // Until the device accepts the record m_shadow keeps the old state, so a failed
                // save can be repeated and still counts as a change.
                if (!NewCfgSet(Device(), NewDdnsCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// Only the enabled state changes here. The texts are not refilled, so switching the service off
// and on keeps what was typed.
void CDlgDvrsetupNewNetDDNS::OnSelchangeEnable() { ApplyEnableState(); }

void CDlgDvrsetupNewNetDDNS::OnSelchangeProvider() { ApplyProviderView(); }

void CDlgDvrsetupNewNetDDNS::OnTest() {
    const int code = SelectedProvider();
    const bool derived = code == int(kDdnsCrcProvider) || code == int(kDdnsMacProvider);
    // The two providers with a derived host name do not show a user name, so the check applies to
    // the others only.
    if (!derived && Text(m_editUser).empty()) {
        ClientDialogs().showMessageBox(GetLangString(lang::kEnterUserNameDDNSFTPPages), CString(), MB_OK);
        return;
    }
    DdnsTestBlock block;
    // Zeroes the block with its padding, so fields that are not filled below go out as zero and no
    // stack contents are sent.
    std::memset(&block, 0, sizeof block);
    block.one0 = block.one1 = 1;
    // Without a selection the code is -1 and the provider of the loaded record is used instead.
    block.provider = uint16_t(code < 0 ? m_cfg.provider : uint32_t(code));
    if (!derived) {
        // The test block takes its texts as GBK, while the record on this page holds UTF-8. That
        // is why they are converted from the edits and not copied from m_cfg.
        cfg::WriteGbk(block.userName, Text(m_editUser));
        cfg::WriteGbk(block.password, Text(m_editPassword));
    }
    // For a derived provider the edit already holds the formed name, so one line serves all
    // providers.
    cfg::WriteGbk(block.hostName, Text(m_editHost));
    StartNetTest(this, kNetTestDdns, &block, sizeof block);
}

// ---- E-mail

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetEmail, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetEmail, CNewSetupPage)
    ON_BN_CLICKED(IDC_MAIL_TEST, &CDlgDvrsetupNewNetEmail::OnTest)
END_MESSAGE_MAP()

void CDlgDvrsetupNewNetEmail::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MAIL_SERVER, m_editServer);
    DDX_Control(pDX, IDC_MAIL_PORT, m_editPort);
    DDX_Control(pDX, IDC_MAIL_SENDER, m_editSender);
    DDX_Control(pDX, IDC_MAIL_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_MAIL_RECEIVER1, m_editReceiver[0]);
    DDX_Control(pDX, IDC_MAIL_RECEIVER2, m_editReceiver[1]);
    DDX_Control(pDX, IDC_MAIL_RECEIVER3, m_editReceiver[2]);
    DDX_Control(pDX, IDC_MAIL_SSL, m_comboSsl);
    DDX_Control(pDX, IDC_MAIL_PICTURES, m_comboPictures);
    DDX_Control(pDX, IDC_MAIL_INTERVAL, m_comboInterval);
}

BOOL CDlgDvrsetupNewNetEmail::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLabels(this, {{IDC_MAIL_SERVER_LABEL, lang::kSMTPServer},
                     {IDC_MAIL_PORT_LABEL, lang::kPortEMailFTP},
                     {IDC_MAIL_SSL_LABEL, lang::kSSL},
                     {IDC_MAIL_SENDER_LABEL, lang::kSender},
                     {IDC_MAIL_PASSWORD_LABEL, lang::kPasswordEMailPage},
                     {IDC_MAIL_RECEIVER1_LABEL, lang::kRecipient1},
                     {IDC_MAIL_RECEIVER2_LABEL, lang::kRecipient2},
                     {IDC_MAIL_RECEIVER3_LABEL, lang::kRecipient3},
                     {IDC_MAIL_GROUP, lang::kAttachments},
                     {IDC_MAIL_PICTURES_LABEL, lang::kPictures},
                     {IDC_MAIL_INTERVAL_LABEL, lang::kCaptureIntervalS},
                     {IDC_MAIL_TEST, lang::kTest}});
    AddOffOn(m_comboSsl);
    // All six texts have slots of the same size; the port is set up separately because it takes
    // digits only.
    AnyText({&m_editServer, &m_editSender, &m_editPassword, &m_editReceiver[0], &m_editReceiver[1], &m_editReceiver[2]},
            kNetTextBytes);
    Digits(m_editPort);
    return TRUE;
}

void CDlgDvrsetupNewNetEmail::FillControls() {
    // Both lists depend on the loaded record, so they are rebuilt on every fill.
    m_comboPictures.ResetContent();
    for (const ChoiceEntry& e : AttachmentChoiceList(m_cfg)) {
        CString t;
        if (e.value == kNoPictures)
            t = GetLangString(lang::kUnlimited);
        else
            t.Format(L"%d", e.value);
        // The visible number and the stored value are separate: the text comes from e.value, while
        // e.data is what TakeControls later writes to the record.
        m_comboPictures.SetItemData(m_comboPictures.AddString(t), e.data);
    }
    m_comboInterval.ResetContent();
    for (const ChoiceEntry& e : IntervalChoiceList(m_cfg)) {
        CString t;
        t.Format(L"%d", e.value);
        m_comboInterval.SetItemData(m_comboInterval.AddString(t), e.data);
    }
    // This record holds GBK text, unlike the DDNS and FTP ones. TakeControls passes false to
    // TakeText for the same reason, and the two have to stay in step.
    m_editServer.SetWindowText(cfg::ReadGbk(m_cfg.smtpServer).c_str());
    m_editSender.SetWindowText(cfg::ReadGbk(m_cfg.sender).c_str());
    m_editPassword.SetWindowText(cfg::ReadGbk(m_cfg.password).c_str());
    m_editReceiver[0].SetWindowText(cfg::ReadGbk(m_cfg.receiver1).c_str());
    m_editReceiver[1].SetWindowText(cfg::ReadGbk(m_cfg.receiver2).c_str());
    m_editReceiver[2].SetWindowText(cfg::ReadGbk(m_cfg.receiver3).c_str());
    CString port;
    port.Format(L"%d", int(m_cfg.smtpPort));
    m_editPort.SetWindowText(port);
    SelectIndex(m_comboSsl, m_cfg.ssl);
    // The lists must be complete before this point, since the entry is looked up by its data.
    SelectByData(m_comboPictures, m_cfg.attachments);
    SelectByData(m_comboInterval, m_cfg.captureInterval);
}

bool CDlgDvrsetupNewNetEmail::TakeControls() {
    uint16_t port = 0;
    // The port is checked before anything is stored, so a refused one leaves the whole record as
    // it was.
    if (!ParsePort(Text(m_editPort), m_shadow.smtpPort, &port)) return false;
    m_cfg.smtpPort = port;
    TakeText(m_cfg.smtpServer, kNetTextBytes, Text(m_editServer), false);
    TakeText(m_cfg.sender, kNetTextBytes, Text(m_editSender), false);
    TakeText(m_cfg.password, kNetTextBytes, Text(m_editPassword), false);
    TakeText(m_cfg.receiver1, kNetTextBytes, Text(m_editReceiver[0]), false);
    TakeText(m_cfg.receiver2, kNetTextBytes, Text(m_editReceiver[1]), false);
    TakeText(m_cfg.receiver3, kNetTextBytes, Text(m_editReceiver[2]), false);
    m_cfg.ssl = IndexOr(m_comboSsl, m_cfg.ssl);
    // If the list had no entry for the device's value nothing is selected, and the value goes back
    // as it was read.
    m_cfg.attachments = DataOr(m_comboPictures, m_cfg.attachments);
    m_cfg.captureInterval = DataOr(m_comboInterval, m_cfg.captureInterval);
    return true;
}

PageSteps CDlgDvrsetupNewNetEmail::Steps() {
    return {[this] {
                // m_shadow is set only after a good read, so it always matches something the
                // device has sent or accepted.
                if (!NewCfgGet(m_pDevice, NewEmailCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return false;
                m_shadow = m_cfg;
                return true;
            },
            [this] { FillControls(); },
            [this] { return TakeControls(); },
            [this] { return EmailCfgChanged(m_cfg, m_shadow); },
            [this] {
                // Sends the full record, including fields that no control on the page shows.
                if (!NewCfgSet(m_pDevice, NewEmailCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewNetEmail::OnTest() {
    EmailTestBlock block;
    // Clears padding and the unused ends of the text slots before the block is sent.
    std::memset(&block, 0, sizeof block);
    block.ssl = uint32_t(IndexOr(m_comboSsl, 0));
    // The test does not refuse a bad port as TakeControls does: an empty text, one with other
    // characters, or a value such as 70000 goes out as 0.
    block.port = PortValue(Text(m_editPort));
    cfg::WriteGbk(block.server, Text(m_editServer));
    cfg::WriteGbk(block.sender, Text(m_editSender));
    cfg::WriteGbk(block.password, Text(m_editPassword));
    cfg::WriteGbk(block.receiver1, Text(m_editReceiver[0]));
    cfg::WriteGbk(block.receiver2, Text(m_editReceiver[1]));
    cfg::WriteGbk(block.receiver3, Text(m_editReceiver[2]));
    StartNetTest(this, kNetTestEmail, &block, sizeof block);
}

// ---- FTP

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetFtp, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetFtp, CNewSetupPage)
    ON_BN_CLICKED(IDC_FTP_TEST, &CDlgDvrsetupNewNetFtp::OnTest)
END_MESSAGE_MAP()

void CDlgDvrsetupNewNetFtp::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FTP_ENABLE, m_checkEnable);
    DDX_Control(pDX, IDC_FTP_ACTIVE, m_checkActive);
    DDX_Control(pDX, IDC_FTP_SERVER, m_editServer);
    DDX_Control(pDX, IDC_FTP_PORT, m_editPort);
    DDX_Control(pDX, IDC_FTP_USER, m_editUser);
    DDX_Control(pDX, IDC_FTP_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_FTP_DIR, m_editDir);
}

BOOL CDlgDvrsetupNewNetFtp::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLabels(this, {{IDC_FTP_SERVER_LABEL, lang::kFTPServer},
                     {IDC_FTP_PORT_LABEL, lang::kPortEMailFTP},
                     {IDC_FTP_USER_LABEL, lang::kUserNameDevicePageFTP},
                     {IDC_FTP_PASSWORD_LABEL, lang::kPasswordDeviceUserPage},
                     {IDC_FTP_DIR_LABEL, lang::kPath},
                     {IDC_FTP_ACTIVE_LABEL, lang::kActiveMode},
                     {IDC_FTP_TEST, lang::kTest}});
    AnyText({&m_editServer, &m_editUser, &m_editPassword}, kNetTextBytes);
    // The directory has a longer slot than the other texts, so its limit is taken from the field
    // itself.
    AnyText({&m_editDir}, sizeof m_cfg.remoteDir);
    Digits(m_editPort);
    return TRUE;
}

void CDlgDvrsetupNewNetFtp::FillControls() {
    // Any nonzero value shows as checked, while TakeControls stores exactly 1 or 0.
    m_checkEnable.SetCheck(m_cfg.enable ? BST_CHECKED : BST_UNCHECKED);
    m_editServer.SetWindowText(cfg::ReadUtf8(m_cfg.ftpServer).c_str());
    m_editUser.SetWindowText(cfg::ReadUtf8(m_cfg.userName).c_str());
    m_editPassword.SetWindowText(cfg::ReadUtf8(m_cfg.password).c_str());
    m_editDir.SetWindowText(cfg::ReadUtf8(m_cfg.remoteDir).c_str());
    CString port;
    port.Format(L"%d", int(m_cfg.ftpPort));
    m_editPort.SetWindowText(port);
    m_checkActive.SetCheck(m_cfg.activeMode ? BST_CHECKED : BST_UNCHECKED);
}

bool CDlgDvrsetupNewNetFtp::TakeControls() {
    uint16_t port = 0;
    // Returns before the first assignment, so a refused port changes neither the check box values
    // nor the texts in m_cfg.
    if (!ParsePort(Text(m_editPort), m_shadow.ftpPort, &port)) return false;
    m_cfg.ftpPort = port;
    m_cfg.enable = m_checkEnable.GetCheck() == BST_CHECKED ? 1 : 0;
    m_cfg.activeMode = m_checkActive.GetCheck() == BST_CHECKED ? 1 : 0;
    // What GBK cannot hold becomes its default character; at most 31 (131) bytes.
    TakeText(m_cfg.ftpServer, kNetTextBytes - 1, GbkRoundTrip(Text(m_editServer)));
    // GBK serves only as a filter for the characters here. TakeText is left at its UTF-8 default,
    // so the slot is compared and written as UTF-8 and the limit counts those bytes: 31 bytes have
    // room for ten characters of three bytes each.
    TakeText(m_cfg.userName, kNetTextBytes - 1, GbkRoundTrip(Text(m_editUser)));
    TakeText(m_cfg.password, kNetTextBytes - 1, GbkRoundTrip(Text(m_editPassword)));
    TakeText(m_cfg.remoteDir, sizeof m_cfg.remoteDir - 1, GbkRoundTrip(Text(m_editDir)));
    return true;
}

PageSteps CDlgDvrsetupNewNetFtp::Steps() {
    return {[this] {
                // Reads into the working copy and lets the shadow follow on success, so right
                // after loading the two are equal and nothing counts as changed.
                if (!NewCfgGet(Device(), NewFtpCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) return false;
                m_shadow = m_cfg;
                return true;
            },
            [this] { FillControls(); },
            [this] { return TakeControls(); },
            [this] { return FtpCfgChanged(m_cfg, m_shadow); },
            [this] {
                if (!NewCfgSet(Device(), NewFtpCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// Works on a copy of the common rules, so turning on readEverySave affects this page and not the
// shared constant.
FlowRules CDlgDvrsetupNewNetFtp::Rules() const {
    FlowRules rules = kNewSetupFlow;
    rules.readEverySave = true;
    return rules;
}

void CDlgDvrsetupNewNetFtp::OnTest() {
    // Stops before anything is sent, so a test without a user name never reaches the device.
    if (Text(m_editUser).empty()) {
        ClientDialogs().showMessageBox(GetLangString(lang::kEnterUserNameDDNSFTPPages), CString(), MB_OK);
        return;
    }
    // The test uses the same layout as the stored record, but in a local one, so neither m_cfg nor
    // the change check is affected.
    NewFtpCfg block;
    std::memset(&block, 0, sizeof block);
    // Set whatever the check box says, so a server can be tried before the service is switched on.
    block.enable = 1;
    block.ftpPort = uint16_t(PortValue(Text(m_editPort)));
    // The zeroed slots have no earlier text worth keeping, so they are written directly, without
    // the comparison TakeText makes. The round trip through GBK gives the test the same characters
    // a save would store.
    ReplaceSlotText(block.ftpServer, kNetTextBytes, GbkRoundTrip(Text(m_editServer)));
    ReplaceSlotText(block.userName, kNetTextBytes, GbkRoundTrip(Text(m_editUser)));
    ReplaceSlotText(block.password, kNetTextBytes, GbkRoundTrip(Text(m_editPassword)));
    ReplaceSlotText(block.remoteDir, sizeof block.remoteDir, GbkRoundTrip(Text(m_editDir)));
    StartNetTest(this, kNetTestFtp, &block, sizeof block);
}
