/*
 * Reads the device's network record into a model chosen by firmware generation, shows it in the
 * controls and writes it back on save. ReadRecords finds a record length the device accepts and
 * parses the same bytes twice: m_model takes the edits, m_asRead stays as read for later
 * comparison. ShowModel and StoreModel are the two directions between model and controls, and
 * m_bShowing tells the edit handlers that a text comes from the model rather than the user. If
 * reading fails, m_model stays null and the save button is disabled.
 */
#include "dlg_net_config.h"

#include <algorithm>
#include <cstring>

#include "afxcmn.h"
#include "dremlib.h"
#include "msgbox.h"
#include "muti_language.h"
#include "resource.h"
#include "vistrel/host_checksum.h"
#include "vistrel/orxcfg/edit_filters.h"
#include "vistrel/orxcfg/records.h"

using namespace vistrel::orxcfg;

namespace {

// The order is shared with kPortMinimum, m_lastGoodPort and the port arrays in ShowModel and
// StoreModel; a change here must be made in all of them.
const int kPortIds[5] = {IDC_ORX_NET_HTTP_PORT, IDC_ORX_NET_MEDIA_PORT, IDC_ORX_NET_TALK_PORT, IDC_ORX_NET_MOBILE_PORT,
                         IDC_ORX_NET_SMTP_PORT};
// Lowest accepted value for the port at the same index. OnPortKillFocus also uses it as the
// replacement for a value out of range.
const int kPortMinimum[5] = {1, 1024, 1024, 1024, 1};

// Edits of names, addresses and passwords take these characters only (no blank).
const int kTextIds[] = {IDC_ORX_NET_DDNS_SITE,   IDC_ORX_NET_DDNS_HOST,  IDC_ORX_NET_DDNS_USER, IDC_ORX_NET_DDNS_PASSWORD,
                        IDC_ORX_NET_SMTP,        IDC_ORX_NET_SENDER,     IDC_ORX_NET_RECEIVER1, IDC_ORX_NET_MAIL_PASSWORD,
                        IDC_ORX_NET_RECEIVER2,   IDC_ORX_NET_RECEIVER3,  IDC_ORX_NET_DIAL_NUMBER,
                        IDC_ORX_NET_DIAL_USER,   IDC_ORX_NET_DIAL_PASSWORD, IDC_ORX_NET_APN};
const wchar_t kTextCharacters[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@~!@#$%^&*():;<>,.'\"/?{}\\[]+-_=";
const wchar_t kMacCharacters[] = L"ABCDEFabcdef0123456789";

// The index is the provider code held in the record and in the combo's item data, and it also
// selects the site below. Reordering the entries would change the meaning of stored codes.
const wchar_t* const kProviders[6] = {L"CN3322", L"DYNDNS", L"CHANGEIP", L"NOIP", L"ORAY", L"BREVANTO"};
const wchar_t* const kProviderSites[6] = {L"http://cn3322.example.net",  L"http://dyndns.example.net",
                                          L"http://changeip.example.net", L"http://noip.example.net",
                                          L"http://oray.example.net",     L"http://brevanto.example.net"};
const char kOwnDdnsDomain[] = ".ddns.example.net";

// Groups: e-mail, DDNS, dial-up; their controls and labels.
const int kMailIds[] = {IDC_ORX_NET_MAIL_ON,   1700, IDC_ORX_NET_SMTP, 1710, IDC_ORX_NET_SMTP_PORT, 1711,
                        IDC_ORX_NET_SENDER,    1712, IDC_ORX_NET_MAIL_PASSWORD, 1713, IDC_ORX_NET_RECEIVER1};
// Further mail controls, shown only where Mail3() holds.
const int kMail3Ids[] = {1714, IDC_ORX_NET_RECEIVER2, 1715, IDC_ORX_NET_RECEIVER3, 1716, IDC_ORX_NET_MAIL_INTERVAL,
                         IDC_ORX_NET_MAIL_TEST};
// Positions matter: ShowGroup hides the four entries from index 6, the user and password edits
// with their labels, for provider 5.
const int kDdnsIds[] = {IDC_ORX_NET_DDNS_ON,        1720, IDC_ORX_NET_DDNS_TYPE, IDC_ORX_NET_DDNS_SITE, 1721,
                        IDC_ORX_NET_DDNS_HOST,      IDC_ORX_NET_DDNS_USER_LABEL, IDC_ORX_NET_DDNS_USER,
                        IDC_ORX_NET_DDNS_PASSWORD_LABEL, IDC_ORX_NET_DDNS_PASSWORD};
const int kDialIds[] = {IDC_ORX_NET_DIAL_ON,     1730, IDC_ORX_NET_DIAL_MODE, 1731, IDC_ORX_NET_DIAL_NUMBER, 1732,
                        IDC_ORX_NET_DIAL_USER,   1733, IDC_ORX_NET_DIAL_PASSWORD};
const int kApnIds[] = {IDC_ORX_NET_APN_LABEL, IDC_ORX_NET_APN};

// The model keeps the record's bytes (first octet low); the control the octets high first.
DWORD ToControl(uint32_t a) {
    return (a & 0xFF) << 24 | ((a >> 8) & 0xFF) << 16 | ((a >> 16) & 0xFF) << 8 | (a >> 24);
}
// Reversing twice gives the first value again, so the same function serves both ways.
uint32_t FromControl(DWORD a) { return ToControl(a); }

}  // namespace

BEGIN_MESSAGE_MAP(DlgNetConfig, DlgPageBase)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgNetConfig::OnSave)
    ON_BN_CLICKED(IDC_ORX_NET_MAIL_GROUP, &DlgNetConfig::OnMailGroup)
    ON_BN_CLICKED(IDC_ORX_NET_DDNS_GROUP, &DlgNetConfig::OnDdnsGroup)
    ON_BN_CLICKED(IDC_ORX_NET_DIAL_GROUP, &DlgNetConfig::OnDialGroup)
    ON_CBN_SELCHANGE(IDC_ORX_NET_IPMODE, &DlgNetConfig::OnIpModeChange)
    ON_BN_CLICKED(IDC_ORX_NET_DIAL_ON, &DlgNetConfig::OnDialSwitch)
    ON_CBN_SELCHANGE(IDC_ORX_NET_DIAL_MODE, &DlgNetConfig::OnDialModeChange)
    ON_CBN_SELCHANGE(IDC_ORX_NET_QUALITY, &DlgNetConfig::OnQualityChange)
    ON_CBN_SELCHANGE(IDC_ORX_NET_DDNS_TYPE, &DlgNetConfig::OnProviderChange)
    ON_BN_CLICKED(IDC_ORX_NET_MAIL_ON, &DlgNetConfig::OnMailSwitch)
    ON_BN_CLICKED(IDC_ORX_NET_DDNS_ON, &DlgNetConfig::OnDdnsSwitch)
    ON_BN_CLICKED(IDC_ORX_NET_MAIL_TEST, &DlgNetConfig::OnMailTest)
    ON_CONTROL_RANGE(EN_CHANGE, IDC_ORX_NET_HTTP_PORT, IDC_ORX_NET_APN, &DlgNetConfig::OnEditChange)
    ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_ORX_NET_HTTP_PORT, IDC_ORX_NET_MOBILE_PORT, &DlgNetConfig::OnPortKillFocus)
END_MESSAGE_MAP()

DlgNetConfig::DlgNetConfig(CWnd* parent, int instance, int loginId, int channels)
    : DlgPageBase(IDD_ORX_NET_CONFIG, parent),
      m_instance(instance),
      m_loginId(loginId),
      m_nChannels(std::clamp(channels, 0, 16)) {}

void DlgNetConfig::Notice(LPCWSTR text, UINT style) {
    ShowMessageBox(TranslateText(text), TranslateText(L"网络配置"), style);
}

// Decides whether receivers 2 and 3, the mail interval and the test button are used. Code that
// fills, shows or stores them has to ask this first.
bool DlgNetConfig::Mail3() const { return m_firmware >= kOrxFirmwareMail; }

static CComboBox* Combo(CWnd* page, int id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }

static void AddItem(CComboBox* combo, LPCWSTR text, DWORD_PTR data) {
    // The data goes to the position AddString returned, which in a sorted combo need not be the
    // last one.
    int at = combo->AddString(text);
    combo->SetItemData(at, data);
}

// Returns the position of the first entry with this data. CB_ERR for a missing code can go
// straight to SetCurSel, which then clears the selection.
static int FindData(CComboBox* combo, DWORD_PTR data) {
    for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->GetItemData(i) == data) return i;
    return CB_ERR;
}

// The firmware version comes first because it decides text limits, list contents and visible
// groups. The lists must be filled before ShowModel, which selects entries in them by position or
// by data.
BOOL DlgNetConfig::OnInitDialog() {
    DlgPageBase::OnInitDialog();
    OrxLanguage().TranslateDialog(this, "DlgNetConfig");
    GetDlgItem(IDC_ORX_RESTORE)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_ORX_NET_MAIL_GROUP)->EnableWindow(FALSE);
    m_firmware = DVR_GetDvrVersion(m_instance, m_loginId);
    m_generation = OrxFirmwareGeneration(m_firmware);

    const bool v3 = m_firmware >= kOrxFirmwareWideText;
    // Text limits for one edit: "below" applies to firmware before kOrxFirmwareWideText, "from" to
    // that version and later. Control 1531, for example, goes from 25 to 31 characters, while 1600
    // drops from 25 to 16.
    struct Limit {
        int id;
        int below, from;
    };
    // This limit follows the generation instead, so both columns of its row hold the same number.
    const int ddnsPassword = m_generation <= 2 ? 8 : 16;
    const Limit limits[] = {{1011, 5, 5},    {1013, 5, 5},     {1016, 5, 5},     {1580, 5, 5},     {1146, 5, 5},
                            {1019, 16, 16},  {1532, 16, 16},   {1015, 16, 16},   {1604, 16, 16},   {1531, 25, 31},
                            {1143, 25, 31},  {1045, 25, 31},   {1012, 25, 31},   {1014, 25, 31},   {1017, 25, 31},
                            {1600, 25, 16},  {1603, 25, 22},   {1606, 32, 32},
                            {1018, ddnsPassword, ddnsPassword}};
    // EM_LIMITTEXT restrains typing only; a longer text set from the record is still shown whole.
    for (const Limit& l : limits) GetDlgItem(l.id)->SendMessage(EM_LIMITTEXT, v3 ? l.from : l.below, 0);

    CComboBox* mode = Combo(this, IDC_ORX_NET_IPMODE);
    mode->AddString(TranslateText(L"固定IP"));
    mode->AddString(TranslateText(L"动态IP"));
    for (LPCWSTR t : {L"关", L"开"}) Combo(this, IDC_ORX_NET_SUB_SWITCH)->AddString(TranslateText(t));
    for (LPCWSTR t : {L"超低", L"低", L"普通", L"高", L"超高"}) Combo(this, IDC_ORX_NET_QUALITY)->AddString(TranslateText(t));
    CComboBox* channel = Combo(this, IDC_ORX_NET_CHANNEL);
    for (int i = 1; i <= m_nChannels; ++i) {
        CString t;
        t.Format(L"%d", i);
        channel->AddString(t);
    }
    channel->SetCurSel(channel->AddString(TranslateText(L"全部")));
    CComboBox* dialMode = Combo(this, IDC_ORX_NET_DIAL_MODE);
    dialMode->AddString(TranslateText(L"有线"));
    // The position in this list is the dial mode of the record. Generation 4 has modes 0 to 2, the
    // others 0 and 1.
    if (m_generation == 4) {
        dialMode->AddString(L"CDMA");
        dialMode->AddString(L"WCDMA");
    } else {
        dialMode->AddString(L"3G");
    }
    CComboBox* providers = Combo(this, IDC_ORX_NET_DDNS_TYPE);
    // Older firmware is offered the first two providers only. A record with a higher code then
    // shows no selection, and StoreModel leaves that code untouched.
    const int providerCount = m_firmware >= kOrxFirmwareDdnsAll ? 6 : 2;
    for (int i = 0; i < providerCount; ++i) AddItem(providers, kProviders[i], DWORD_PTR(i));
    providers->SetCurSel(0);
    if (Mail3()) {
        CComboBox* interval = Combo(this, IDC_ORX_NET_MAIL_INTERVAL);
        // The item data is the interval in seconds, the form in which the model holds it.
        const std::pair<LPCWSTR, DWORD_PTR> items[] = {
            {L"30s", 30}, {L"1min", 60}, {L"3min", 180}, {L"5min", 300}, {L"10min", 600}};
        for (const auto& [text, data] : items) AddItem(interval, TranslateText(text), data);
        interval->SetCurSel(2);
    }
    if (m_generation == 1) GetDlgItem(IDC_ORX_NET_DIAL_GROUP)->ShowWindow(SW_HIDE);
    ShowGroup(0);

    // The page stays open without a model. Handlers that work on the model therefore test m_model
    // for null.
    if (!ReadRecords()) {
        GetDlgItem(IDC_ORX_SAVE)->EnableWindow(FALSE);
        return TRUE;
    }
    // The rates on offer depend on the quality, so the list is built from the record's quality
    // before ShowModel looks up the rate. Index m_nChannels is the entry after the last channel,
    // the one this page displays.
    FillFrameRates(m_model->m_nSubQuality[m_nChannels]);
    ShowModel();
    return TRUE;
}

// Fills m_model and m_asRead only after both the network and the system record have been read.
// Each failure shows its own notice and returns false with no model created.
bool DlgNetConfig::ReadRecords() {
    int32_t result = 0;
    // Only a refused size moves on to the next length; success and failure both end the loop. The
    // index that worked is kept, because OnSave must write with the same length.
    for (m_lengthIndex = 0; m_lengthIndex < 3; ++m_lengthIndex) {
        std::memset(m_buffer, 0, sizeof m_buffer);
        DWORD returned = 0;
        result = DVR_GetDVRConfig(m_instance, m_loginId, ORX_NETCFG, 0, m_buffer,
                                  OrxNetRecordSize(m_firmware, m_lengthIndex), &returned);
        if (result != kOrxSizeRefused) break;
    }
    if (result == 0) {
        Notice(L"获取网络参数失败", 16);
        return false;
    }
    if (result == kOrxSizeRefused) {
        // The loop ended with 3 here; 2 is the last length index it tried.
        m_lengthIndex = 2;
        Notice(L"DVR版本不匹配！", 16);
        return false;
    }
    // The video standard, whichever length the network record took. A system
    // record that cannot be read leaves the page without a model, as the
    // network record does: its frame rates would be guesses.
    OrxSystemCfg system;
    int32_t r = kOrxSizeRefused;
    // The shorter system record is tried only when the full one is refused for its size.
    for (uint32_t size : {kOrxSystemCfgSize, kOrxSystemCfgLiteSize}) {
        std::memset(&system, 0, sizeof system);
        DWORD returned = 0;
        r = DVR_GetDVRConfig(m_instance, m_loginId, ORX_SYSTEMCFG, 0, &system, size, &returned);
        if (r != kOrxSizeRefused) break;
    }
    if (r == 0) {
        Notice(L"获取网络参数失败", 16);
        return false;
    }
    if (r == kOrxSizeRefused) {
        Notice(L"DVR版本不匹配！", 16);
        return false;
    }
    m_ntsc = system.videoStandard == 0;
    // Any generation other than 1 to 3 gets NetVerFour, which also needs the instance and the
    // firmware version.
    auto make = [this]() -> std::unique_ptr<NetBase> {
        switch (m_generation) {
        case 1: return std::make_unique<NetVerOne>();
        case 2: return std::make_unique<NetVerTwo>();
        case 3: return std::make_unique<NetVerThree>();
        default: return std::make_unique<NetVerFour>(m_instance, m_firmware);
        }
    };
    m_model = make();
    // A separate object parsed from the same bytes, so edits stored in m_model cannot alter what
    // OnSave compares against.
    m_asRead = make();
    m_model->ParseRecord(m_buffer, sizeof m_buffer);
    m_asRead->ParseRecord(m_buffer, sizeof m_buffer);
    return true;
}

// Rebuilds the list for a quality and selects its last, highest rate. The text is the rate and the
// data the record's code: quality 1 without NTSC offers 2, 6 and 12, and selects 12 with code 4.
// Qualities 3 and 4 end at 6.
void DlgNetConfig::FillFrameRates(uint32_t quality) {
    CComboBox* rates = Combo(this, IDC_ORX_NET_FRAME_RATE);
    rates->ResetContent();
    // An unknown quality leaves the list empty. With no selection, StoreModel then keeps the rates
    // of the model.
    if (quality > 4) return;
    AddItem(rates, L"2", 2);
    AddItem(rates, L"6", 3);
    if (quality <= 2) AddItem(rates, m_ntsc ? L"15" : L"12", 4);
    rates->SetCurSel(rates->GetCount() - 1);
}

// Named from the control's side: this one goes from model to control, GetText from control to
// model. The size is that of the member's array.
void DlgNetConfig::SetText(int id, const char* member, size_t size) {
    SetDlgItemText(id, m_model->GetText(member, size).c_str());
}

void DlgNetConfig::GetText(int id, char* member, size_t size) {
    CString text;
    GetDlgItemText(id, text);
    m_model->SetText(member, size, text.GetString());
}

// Works out all address and dial-up states afresh. While dial-up is on, the IP mode and the fixed
// address are locked. Dial mode 0 takes user and password, higher modes also a number, and only
// mode 2 the APN.
void DlgNetConfig::EnableAddress() {
    const bool dial = m_generation >= 2 && IsDlgButtonChecked(IDC_ORX_NET_DIAL_ON);
    const bool fixed = Combo(this, IDC_ORX_NET_IPMODE)->GetCurSel() == 0;
    for (int id : {IDC_ORX_NET_IP, IDC_ORX_NET_MASK, IDC_ORX_NET_GATEWAY}) GetDlgItem(id)->EnableWindow(fixed && !dial);
    GetDlgItem(IDC_ORX_NET_IPMODE)->EnableWindow(!dial);
    // Taken from m_shownDialMode, not from the combo, so a caller that has changed the selection
    // must update that member first.
    const int mode = m_shownDialMode;
    GetDlgItem(IDC_ORX_NET_DIAL_MODE)->EnableWindow(dial);
    GetDlgItem(IDC_ORX_NET_DIAL_USER)->EnableWindow(dial && mode >= 0);
    GetDlgItem(IDC_ORX_NET_DIAL_PASSWORD)->EnableWindow(dial && mode >= 0);
    GetDlgItem(IDC_ORX_NET_DIAL_NUMBER)->EnableWindow(dial && mode > 0);
    GetDlgItem(IDC_ORX_NET_APN)->EnableWindow(dial && mode == 2);
}

// Puts the texts of one dial mode into the shared edits. They are emptied first, so an unknown
// mode shows blanks instead of the previous mode's texts, and m_shownDialMode becomes -1.
void DlgNetConfig::ShowDialEntries(int mode) {
    m_bShowing = true;
    const bool known = mode >= 0 && mode < int(kNetDialModes);
    SetDlgItemText(IDC_ORX_NET_DIAL_NUMBER, L"");
    SetDlgItemText(IDC_ORX_NET_DIAL_USER, L"");
    SetDlgItemText(IDC_ORX_NET_DIAL_PASSWORD, L"");
    if (known) {
        if (mode != 0) SetText(IDC_ORX_NET_DIAL_NUMBER, m_model->m_szDialNumber[mode], 32);
        SetText(IDC_ORX_NET_DIAL_USER, m_model->m_szDialUser[mode], 32);
        SetText(IDC_ORX_NET_DIAL_PASSWORD, m_model->m_szDialPassword[mode], 20);
    }
    // There is one APN for all modes, unlike the number, user and password, which are kept per
    // mode.
    if (m_generation == 4) SetText(IDC_ORX_NET_APN, m_model->m_szApn, sizeof m_model->m_szApn);
    m_shownDialMode = known ? mode : -1;
    // The flag is cleared, not restored. ShowModel therefore calls this after all its other texts;
    // one set later would be handled as if typed.
    m_bShowing = false;
}

// Takes the shared edits back into the given mode's fields. The mode must be the one whose texts
// are on show, or they would land in another mode's entry.
void DlgNetConfig::StoreDialEntries(int mode) {
    if (mode < 0 || mode >= int(kNetDialModes)) return;  // an unknown mode's fields go back as read
    if (mode != 0) GetText(IDC_ORX_NET_DIAL_NUMBER, m_model->m_szDialNumber[mode], 32);
    GetText(IDC_ORX_NET_DIAL_USER, m_model->m_szDialUser[mode], 32);
    GetText(IDC_ORX_NET_DIAL_PASSWORD, m_model->m_szDialPassword[mode], 20);
    if (mode == 2) GetText(IDC_ORX_NET_APN, m_model->m_szApn, sizeof m_model->m_szApn);
}

void DlgNetConfig::ShowModel() {
    NetBase& m = *m_model;
    // Setting a text raises EN_CHANGE at once. The flag lets OnTextChange accept the record's text
    // unfiltered.
    m_bShowing = true;
    // A mode above 1 shows no selection, and StoreModel then leaves the member as it was.
    Combo(this, IDC_ORX_NET_IPMODE)->SetCurSel(m.m_byIPMode <= 1 ? m.m_byIPMode : -1);
    const std::pair<int, uint32_t> addresses[] = {{IDC_ORX_NET_IP, m.m_dwIP},         {IDC_ORX_NET_MASK, m.m_dwNetMask},
                                                  {IDC_ORX_NET_GATEWAY, m.m_dwGateway}, {IDC_ORX_NET_NTP, m.m_dwNtpServer},
                                                  {IDC_ORX_NET_DNS1, m.m_dwDns1},       {IDC_ORX_NET_DNS2, m.m_dwDns2}};
    for (const auto& [id, a] : addresses) GetDlgItem(id)->SendMessage(IPM_SETADDRESS, 0, LPARAM(ToControl(a)));
    const uint32_t ports[5] = {m.m_nHttpPort, m.m_nMediaPort, m.m_nTalkPort, m.m_nMobilePort, m.m_nSmtpPort};
    for (int i = 0; i < 5; ++i) {
        // The last good value is set before the text, because setting the text already runs
        // OnPortChange, which checks against it.
        m_lastGoodPort[i].Format(L"%u", ports[i]);
        SetDlgItemText(kPortIds[i], m_lastGoodPort[i]);
    }
    const uint32_t quality = m.m_nSubQuality[m_nChannels];
    Combo(this, IDC_ORX_NET_QUALITY)->SetCurSel(quality <= 4 ? int(quality) : -1);
    // A code the list lacks shows no selection and is written back as read.
    CComboBox* rates = Combo(this, IDC_ORX_NET_FRAME_RATE);
    rates->SetCurSel(FindData(rates, m.m_nSubFrameRate[m_nChannels]));
    // These two choices do not come from the model, and StoreModel does not read them back.
    Combo(this, IDC_ORX_NET_SUB_SWITCH)->SetCurSel(1);
    Combo(this, IDC_ORX_NET_SUB_RESOLUTION)->SetCurSel(1);

    const std::wstring mac = m.GetText(m.m_szMac);
    // Field i starts after the i-th colon. For "00:1A:2B" field 1 starts at 3 and runs to the
    // colon at 5, giving "1A". The last field has no colon after it and takes the rest; missing
    // fields stay empty, which OnSave refuses.
    for (int i = 0; i < 6; ++i) {
        size_t at = 0;
        for (int k = 0; k < i && at != std::wstring::npos; ++k) {
            at = mac.find(L':', at);
            if (at != std::wstring::npos) ++at;
        }
        std::wstring field;
        if (at != std::wstring::npos) field = mac.substr(at, mac.find(L':', at) - at);
        SetDlgItemText(IDC_ORX_NET_MAC1 + i, field.c_str());
        GetDlgItem(IDC_ORX_NET_MAC1 + i)->EnableWindow(FALSE);
    }
    CheckDlgButton(IDC_ORX_NET_UPNP, m.m_byUpnp ? BST_CHECKED : BST_UNCHECKED);

    CheckDlgButton(IDC_ORX_NET_DDNS_ON, m.m_byDdnsEnable ? BST_CHECKED : BST_UNCHECKED);
    CComboBox* providers = Combo(this, IDC_ORX_NET_DDNS_TYPE);
    // SetCurSel raises no change message, so OnProviderChange does not run and the host name
    // appears as stored in the record.
    providers->SetCurSel(FindData(providers, m.m_nDdnsType));
    SetDlgItemText(IDC_ORX_NET_DDNS_SITE, m.m_nDdnsType < 6 ? kProviderSites[m.m_nDdnsType] : L"");
    SetText(IDC_ORX_NET_DDNS_HOST, m.m_szDdnsHost, sizeof m.m_szDdnsHost);
    SetText(IDC_ORX_NET_DDNS_USER, m.m_szDdnsUser, sizeof m.m_szDdnsUser);
    SetText(IDC_ORX_NET_DDNS_PASSWORD, m.m_szDdnsPassword, sizeof m.m_szDdnsPassword);
    // Called directly, because setting the check mark from code sends no click.
    OnDdnsSwitch();

    CheckDlgButton(IDC_ORX_NET_MAIL_ON, m.m_byEmailEnable ? BST_CHECKED : BST_UNCHECKED);
    SetText(IDC_ORX_NET_SMTP, m.m_szSmtpServer, sizeof m.m_szSmtpServer);
    SetText(IDC_ORX_NET_SENDER, m.m_szMailSender, sizeof m.m_szMailSender);
    SetText(IDC_ORX_NET_RECEIVER1, m.m_szMailReceiver[0], 32);
    SetText(IDC_ORX_NET_MAIL_PASSWORD, m.m_szMailPassword, sizeof m.m_szMailPassword);
    if (Mail3()) {
        SetText(IDC_ORX_NET_RECEIVER2, m.m_szMailReceiver[1], 32);
        SetText(IDC_ORX_NET_RECEIVER3, m.m_szMailReceiver[2], 32);
        CComboBox* interval = Combo(this, IDC_ORX_NET_MAIL_INTERVAL);
        interval->SetCurSel(FindData(interval, m.m_wMailInterval));
    }
    OnMailSwitch();

    if (m_generation >= 2) {
        CheckDlgButton(IDC_ORX_NET_DIAL_ON, m.m_byDialEnable ? BST_CHECKED : BST_UNCHECKED);
        CComboBox* dialMode = Combo(this, IDC_ORX_NET_DIAL_MODE);
        // A mode beyond this firmware's list becomes -1: nothing is selected, and the model keeps
        // the mode it read.
        const int mode = m.m_byDialMode < dialMode->GetCount() ? m.m_byDialMode : -1;
        dialMode->SetCurSel(mode);
        ShowDialEntries(mode);
    }
    EnableAddress();
    m_bShowing = false;
}

// Shows the controls of one group, 0 mail, 1 DDNS or 2 dial-up, and hides the others. The button
// of the group on show is disabled, which also marks it as the current one.
void DlgNetConfig::ShowGroup(int group) {
    const int buttons[3] = {IDC_ORX_NET_MAIL_GROUP, IDC_ORX_NET_DDNS_GROUP, IDC_ORX_NET_DIAL_GROUP};
    auto show = [this](const int* ids, size_t n, bool on) {
        for (size_t i = 0; i < n; ++i) GetDlgItem(ids[i])->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    show(kMailIds, std::size(kMailIds), group == 0);
    show(kMail3Ids, std::size(kMail3Ids), group == 0 && Mail3());
    show(kDdnsIds, std::size(kDdnsIds), group == 1);
    // Provider 5 needs no login: its user and password stay hidden while it is chosen.
    CComboBox* providers = Combo(this, IDC_ORX_NET_DDNS_TYPE);
    const int chosen = providers->GetCurSel();
    // Has to follow the call that shows the whole DDNS group, since it takes four of those
    // controls away again.
    if (group == 1 && m_model && chosen != CB_ERR && providers->GetItemData(chosen) == 5) show(&kDdnsIds[6], 4, false);
    show(kDialIds, std::size(kDialIds), group == 2 && m_generation >= 2);
    show(kApnIds, std::size(kApnIds), group == 2 && m_generation == 4);
    for (int i = 0; i < 3; ++i) GetDlgItem(buttons[i])->EnableWindow(i != group);
}

void DlgNetConfig::OnIpModeChange() { EnableAddress(); }

void DlgNetConfig::OnDialSwitch() {
    if (!m_model) return;
    // EnableAddress reads this member, so it is brought in line with the combo first. No selection
    // gives -1, the value for an unknown mode.
    m_shownDialMode = Combo(this, IDC_ORX_NET_DIAL_MODE)->GetCurSel();
    EnableAddress();
}

void DlgNetConfig::OnDialModeChange() {
    if (!m_model) return;
    const int next = Combo(this, IDC_ORX_NET_DIAL_MODE)->GetCurSel();
    // The combo already holds the new mode, so m_shownDialMode is what still tells whose texts are
    // in the edits. They must be stored before ShowDialEntries overwrites them.
    StoreDialEntries(m_shownDialMode);
    ShowDialEntries(next);
    EnableAddress();
}

void DlgNetConfig::OnQualityChange() {
    int q = Combo(this, IDC_ORX_NET_QUALITY)->GetCurSel();
    // 5 lies outside the known qualities and empties the rate list.
    FillFrameRates(q == CB_ERR ? 5u : uint32_t(q));
}

void DlgNetConfig::OnProviderChange() {
    CComboBox* providers = Combo(this, IDC_ORX_NET_DDNS_TYPE);
    int sel = providers->GetCurSel();
    if (sel == CB_ERR) return;
    const DWORD_PTR code = providers->GetItemData(sel);
    // Undo what provider 5 may have left behind, a locked host and a hidden login, before looking
    // at the new choice.
    GetDlgItem(IDC_ORX_NET_DDNS_HOST)->EnableWindow(TRUE);
    for (int id : {IDC_ORX_NET_DDNS_USER, IDC_ORX_NET_DDNS_PASSWORD, IDC_ORX_NET_DDNS_USER_LABEL,
                   IDC_ORX_NET_DDNS_PASSWORD_LABEL})
        GetDlgItem(id)->ShowWindow(SW_SHOW);
    SetDlgItemText(IDC_ORX_NET_DDNS_SITE, code < 6 ? kProviderSites[code] : L"");
    if (code != 5 || !m_model) return;
    // For provider 5 the host name is a checksum of the MAC address as read from the device plus
    // the fixed domain. It is not open to editing.
    const std::wstring mac = m_asRead->GetText(m_asRead->m_szMac);
    std::string macBytes(mac.begin(), mac.end());  // hexadecimal digits and colons
    std::string host = vistrel::HostChecksumText(macBytes) + kOwnDdnsDomain;
    SetDlgItemText(IDC_ORX_NET_DDNS_HOST, CString(std::wstring(host.begin(), host.end()).c_str()));
    GetDlgItem(IDC_ORX_NET_DDNS_HOST)->EnableWindow(FALSE);
    for (int id : {IDC_ORX_NET_DDNS_USER, IDC_ORX_NET_DDNS_PASSWORD, IDC_ORX_NET_DDNS_USER_LABEL,
                   IDC_ORX_NET_DDNS_PASSWORD_LABEL})
        GetDlgItem(id)->ShowWindow(SW_HIDE);
}

// Only greys the mail fields. StoreModel reads them even when disabled, so switching mail off does
// not lose the settings.
void DlgNetConfig::OnMailSwitch() {
    const bool on = IsDlgButtonChecked(IDC_ORX_NET_MAIL_ON) != 0;
    for (int id : {IDC_ORX_NET_SMTP, IDC_ORX_NET_SENDER, IDC_ORX_NET_RECEIVER1, IDC_ORX_NET_MAIL_PASSWORD,
                   IDC_ORX_NET_SMTP_PORT})
        GetDlgItem(id)->EnableWindow(on);
    if (Mail3())
        for (int id : {IDC_ORX_NET_RECEIVER2, IDC_ORX_NET_RECEIVER3, IDC_ORX_NET_MAIL_INTERVAL, IDC_ORX_NET_MAIL_TEST})
            GetDlgItem(id)->EnableWindow(on);
}

void DlgNetConfig::OnDdnsSwitch() {
    const bool on = IsDlgButtonChecked(IDC_ORX_NET_DDNS_ON) != 0;
    for (int id : {IDC_ORX_NET_DDNS_TYPE, IDC_ORX_NET_DDNS_HOST, IDC_ORX_NET_DDNS_USER, IDC_ORX_NET_DDNS_PASSWORD})
        GetDlgItem(id)->EnableWindow(on);
}

void DlgNetConfig::OnMailTest() {
    // Here 0 means success, the opposite of the configuration calls, where 0 is a failure.
    if (DVR_RequestEmailTest(m_instance, m_loginId) == 0)
        Notice(L"测试邮件已发送，请注意查收", 64);
    else
        Notice(L"测试邮件发送失败，请检查Email地址是否正确", 16);
}

// One message range covers ports and texts. An id found among the ports goes to OnPortChange;
// OnTextChange ignores those it does not know.
void DlgNetConfig::OnEditChange(UINT id) {
    for (int i = 0; i < 5; ++i)
        if (kPortIds[i] == int(id)) return OnPortChange(i);
    OnTextChange(int(id));
}

// Checks a port while it is being typed, with its last good value at hand. If the check returns
// false for the HTTP or SMTP port, the whole text is selected so that the next key replaces it,
// but not while the model is being shown.
void DlgNetConfig::OnPortChange(int index) {
    const int id = kPortIds[index];
    auto* edit = static_cast<CEdit*>(GetDlgItem(id));
    const bool leadingZero = !(id == IDC_ORX_NET_MOBILE_PORT);
    if (!CheckEditNumber(L"0123456789", m_lastGoodPort[index], 65535, kPortMinimum[index], true, leadingZero, L"1",
                         edit) &&
        !m_bShowing && (id == IDC_ORX_NET_HTTP_PORT || id == IDC_ORX_NET_SMTP_PORT))
        edit->SetSel(0, -1);
}

void DlgNetConfig::OnTextChange(int id) {
    const bool mac = id >= IDC_ORX_NET_MAC1 && id < IDC_ORX_NET_MAC1 + 6;
    if (!mac && std::find(std::begin(kTextIds), std::end(kTextIds), id) == std::end(kTextIds)) return;
    auto* edit = static_cast<CEdit*>(GetDlgItem(id));
    if (!edit) return;
    CString& lastGood = m_lastGoodText[id];
    if (m_bShowing && !mac) {
        // What the device holds is shown as it is: refusing it here would write it back empty.
        edit->GetWindowText(lastGood);
        return;
    }
    CString text;
    edit->GetWindowText(text);
    std::wstring last = lastGood.GetString();
    const vistrel::EditNumberCheck c =
        mac ? CheckEditLength(text.GetString(), kMacCharacters, last, 2, 0, true, false, L"")
            : CheckEditLength(text.GetString(), kTextCharacters, last, 0, 0, false, false, L"");
    // Saved before the text is replaced: SetWindowText raises EN_CHANGE and enters this method
    // again, which then needs the current last good value.
    lastGood = last.c_str();
    if (!c.setText) return;
    edit->SetWindowText(c.newText.c_str());
    if (!mac) edit->SetSel(0, -1);
}

// Repairs a port once the user leaves the edit, as a half-typed number may be too small. An empty,
// low or excessive value becomes the minimum: 80 as media port turns into 1024, and 70000 as HTTP
// port into 1.
void DlgNetConfig::OnPortKillFocus(UINT id) {
    for (int i = 0; i < 5; ++i) {
        if (kPortIds[i] != int(id)) continue;
        const int value = int(GetDlgItemInt(id, nullptr, FALSE));
        CString text;
        GetDlgItemText(id, text);
        if (text.IsEmpty() || value < kPortMinimum[i] || value > 65535) {
            CString fix;
            fix.Format(L"%d", kPortMinimum[i]);
            SetDlgItemText(id, fix);
        }
    }
}

// Carries all controls into m_model. A combo without a selection leaves its member unchanged, so
// codes the lists could not show return to the device as read.
void DlgNetConfig::StoreModel() {
    NetBase& m = *m_model;
    const int quality = Combo(this, IDC_ORX_NET_QUALITY)->GetCurSel();
    CComboBox* rates = Combo(this, IDC_ORX_NET_FRAME_RATE);
    const int rate = rates->GetCurSel();
    // The one quality and rate on the page go to every channel and to the entry after the last:
    // with 4 channels, indexes 0 to 4.
    for (int i = 0; i <= m_nChannels; ++i) {
        if (quality != CB_ERR) m.m_nSubQuality[i] = uint32_t(quality);
        if (rate != CB_ERR) m.m_nSubFrameRate[i] = uint32_t(rates->GetItemData(rate));
    }
    std::wstring mac;
    // Joins the six fields with colons, the form that ShowModel splits.
    for (int i = 0; i < 6; ++i) {
        CString field;
        GetDlgItemText(IDC_ORX_NET_MAC1 + i, field);
        if (i) mac += L':';
        mac += field.GetString();
    }
    m.SetText(m.m_szMac, mac);
    const int mode = Combo(this, IDC_ORX_NET_IPMODE)->GetCurSel();
    if (mode != CB_ERR) m.m_byIPMode = uint8_t(mode);
    const std::pair<int, uint32_t*> addresses[] = {{IDC_ORX_NET_IP, &m.m_dwIP},         {IDC_ORX_NET_MASK, &m.m_dwNetMask},
                                                   {IDC_ORX_NET_GATEWAY, &m.m_dwGateway}, {IDC_ORX_NET_NTP, &m.m_dwNtpServer},
                                                   {IDC_ORX_NET_DNS1, &m.m_dwDns1},       {IDC_ORX_NET_DNS2, &m.m_dwDns2}};
    for (const auto& [id, member] : addresses) {
        DWORD a = 0;
        GetDlgItem(id)->SendMessage(IPM_GETADDRESS, 0, LPARAM(&a));
        *member = FromControl(a);
    }
    uint32_t* ports[5] = {&m.m_nHttpPort, &m.m_nMediaPort, &m.m_nTalkPort, &m.m_nMobilePort, &m.m_nSmtpPort};
    // GetDlgItemInt yields 0 for an empty or unreadable text.
    for (int i = 0; i < 5; ++i) *ports[i] = GetDlgItemInt(kPortIds[i], nullptr, FALSE);
    m.m_byUpnp = IsDlgButtonChecked(IDC_ORX_NET_UPNP) ? 1 : 0;

    m.m_byDdnsEnable = IsDlgButtonChecked(IDC_ORX_NET_DDNS_ON) ? 1 : 0;
    CComboBox* providers = Combo(this, IDC_ORX_NET_DDNS_TYPE);
    if (providers->GetCurSel() != CB_ERR) m.m_nDdnsType = uint32_t(providers->GetItemData(providers->GetCurSel()));
    GetText(IDC_ORX_NET_DDNS_HOST, m.m_szDdnsHost, sizeof m.m_szDdnsHost);
    GetText(IDC_ORX_NET_DDNS_USER, m.m_szDdnsUser, sizeof m.m_szDdnsUser);
    GetText(IDC_ORX_NET_DDNS_PASSWORD, m.m_szDdnsPassword, sizeof m.m_szDdnsPassword);

    m.m_byEmailEnable = IsDlgButtonChecked(IDC_ORX_NET_MAIL_ON) ? 1 : 0;
    OnMailSwitch();
    GetText(IDC_ORX_NET_SMTP, m.m_szSmtpServer, sizeof m.m_szSmtpServer);
    GetText(IDC_ORX_NET_SENDER, m.m_szMailSender, sizeof m.m_szMailSender);
    GetText(IDC_ORX_NET_MAIL_PASSWORD, m.m_szMailPassword, sizeof m.m_szMailPassword);
    GetText(IDC_ORX_NET_RECEIVER1, m.m_szMailReceiver[0], 32);

    if (m_generation >= 2) {
        m.m_byDialEnable = IsDlgButtonChecked(IDC_ORX_NET_DIAL_ON) ? 1 : 0;
        const int dialMode = Combo(this, IDC_ORX_NET_DIAL_MODE)->GetCurSel();
        if (dialMode != CB_ERR) m.m_byDialMode = uint8_t(dialMode);
        // Set before EnableAddress and StoreDialEntries, so that states, texts and the stored mode
        // all refer to the same selection.
        m_shownDialMode = dialMode;
        EnableAddress();
        // Only the selected mode's texts are still in the edits; those of other modes were stored
        // by OnDialModeChange when the user left them.
        StoreDialEntries(dialMode);
        // Generation 4 stores the APN in every mode, whereas StoreDialEntries does so in mode 2
        // only.
        if (m_generation == 4) GetText(IDC_ORX_NET_APN, m.m_szApn, sizeof m.m_szApn);
    }
    if (Mail3()) {
        GetText(IDC_ORX_NET_RECEIVER2, m.m_szMailReceiver[1], 32);
        GetText(IDC_ORX_NET_RECEIVER3, m.m_szMailReceiver[2], 32);
        CComboBox* interval = Combo(this, IDC_ORX_NET_MAIL_INTERVAL);
        if (interval->GetCurSel() != CB_ERR) m.m_wMailInterval = uint16_t(interval->GetItemData(interval->GetCurSel()));
    }
}

void DlgNetConfig::OnSave() {
    if (!m_model) return;
    // Checked before StoreModel, so a refused save leaves the model untouched.
    for (int i = 0; i < 6; ++i) {
        if (GetDlgItem(IDC_ORX_NET_MAC1 + i)->GetWindowTextLength() == 0) {
            Notice(L"Mac地址不能为空", 16);
            return;
        }
    }
    StoreModel();
    Combo(this, IDC_ORX_NET_SUB_SWITCH)->SetCurSel(1);
    Combo(this, IDC_ORX_NET_SUB_RESOLUTION)->SetCurSel(1);
    // Clears the bytes of the last read, so that nothing but what BuildRecord puts there is sent.
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_model->BuildRecord(m_buffer, sizeof m_buffer);
    // The same length index with which the device accepted the read.
    const uint32_t size = OrxNetRecordSize(m_firmware, m_lengthIndex);
    const int32_t written = DVR_SetDVRConfig(m_instance, m_loginId, ORX_NETCFG, -1, m_buffer, size);
    if (written == 0 || written == kOrxSizeRefused) {
        Notice(L"设置网络参数失败", 16);
        return;
    }
    Notice(L"设置网络参数成功", 64);
    const NetBase& m = *m_model;
    const NetBase& r = *m_asRead;
    // Only these settings call for a new login; changes to mail, DDNS or DNS servers do not count.
    // The comparison is with the record as read when the page opened, as m_asRead is not renewed
    // after a save.
    const bool changed = m.m_byIPMode != r.m_byIPMode || m.m_dwIP != r.m_dwIP || m.m_nHttpPort != r.m_nHttpPort ||
                         m.m_dwNetMask != r.m_dwNetMask || m.m_dwGateway != r.m_dwGateway ||
                         m.m_nMediaPort != r.m_nMediaPort || m.m_nTalkPort != r.m_nTalkPort ||
                         m.m_nMobilePort != r.m_nMobilePort || m.GetText(m.m_szMac) != r.GetText(r.m_szMac);
    // Confirming the message closes the page through the base class.
    if (changed && ShowMessageBox(TranslateText(L"网络参数已修改，稍后请重新登录"), L"", 0) == IDOK) DlgPageBase::OnOK();
}
