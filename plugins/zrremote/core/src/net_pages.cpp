/*
 * Moves the network settings of a device between its records and the pages for local net, Wi-Fi,
 * 3G, DDNS and e-mail. Show functions decode the fixed GBK text fields and numbers into a view,
 * and Apply functions write the view back into the same record. For local net and e-mail the
 * checks are separate, so CheckNet or CheckEmail must accept the view before it is applied;
 * ApplyDdns does its own check. Messages are returned as text, with nullptr for success. Several
 * settings that are switched off keep their other stored values.
 */
#include "zrremote/net_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vistrel/cfg_record.h"
#include "zrremote/page_services.h"

namespace zrremote {

using namespace vistrel::devcfg;
using vistrel::cfg::ReadGbk;
using vistrel::cfg::WriteGbkTerminated;

namespace {

// ASCII text for the checks; other characters become one that no check accepts.
std::string Ascii(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c > 0 && c < 128 ? char(c) : '\x01';
    return s;
}

// Empty text is refused here because IsValidIPv4 returns 1 for it.
bool Address(const std::wstring& text) { return !text.empty() && IsValidIPv4(Ascii(text)) == 1; }

// Tests the full number before Port16 cuts it to 16 bits: "65536" fails here but would become 0
// there. Empty text counts as 0 and passes.
bool PortText(const std::wstring& text) {
    long long v = LeadingNumber(text);
    return v >= 0 && v <= 65535;
}

uint16_t Port16(const std::wstring& text) { return uint16_t(LeadingNumber(text)); }

std::wstring Number(unsigned v) { return std::to_wstring(v); }

// Takes the field by reference to its array, so the size is deduced from the field and can't
// disagree with it.
template <size_t N>
void Write(char (&field)[N], const std::wstring& text) {
    WriteGbkTerminated(field, N, text);
}

}  // namespace

// ---- Local network -------------------------------------------------------------

const wchar_t* const kAdapterTypeNames[kAdapterTypes] = {L"10M Base-T",  L"10M Base-T Duplex",       L"100M Base-TX",
                                                         L"100M Duplex", L"10M/100M/1000M Adaptive", L"1000M Duplex"};

// The stored count is capped at the array size, so an adapter index below the result is always
// within the adapters array. ShowNet and ApplyNet depend on this.
int AdapterCount(const RemoteNetCfg& r) {
    return r.adapterCount > RemoteNetCfg::kAdapters ? int(RemoteNetCfg::kAdapters) : int(r.adapterCount);
}

// An adapter index out of range leaves the adapter fields at their initial values, while the
// settings shared by the whole device are still filled.
NetView ShowNet(const RemoteNetCfg& r, int adapter) {
    NetView v;
    if (adapter >= 0 && adapter < AdapterCount(r)) {
        const RemoteNetAdapter& a = r.adapters[adapter];
        v.adapterType = a.type < uint32_t(kAdapterTypes) ? int(a.type) : -1;
        v.ip = ReadGbk(a.ip);
        v.mask = ReadGbk(a.mask);
        v.gateway = ReadGbk(a.gateway);
        v.dns1 = ReadGbk(a.dns1);
        v.dns2 = ReadGbk(a.dns2);
        v.dhcp = a.dhcp != 0;
        // Six two-digit bytes and five colons take 17 characters plus the terminator, which fits
        // in 24.
        wchar_t mac[24];
        std::swprintf(mac, 24, L"%02x:%02x:%02x:%02x:%02x:%02x", a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4],
                      a.mac[5]);
        v.mac = mac;
    }
    v.devicePort = Number(r.devicePort);
    v.httpPort = Number(r.httpPort);
    v.httpsPort = Number(r.httpsPort);
    v.multicastPort = Number(r.multicastPort);
    v.multicastAddress = ReadGbk(r.multicastAddress);
    // A route that names no existing adapter shows as no selection.
    v.defaultRoute = r.defaultRoute < AdapterCount(r) ? int(r.defaultRoute) : -1;
    v.upnp = r.upnp != 0;
    v.alarmHost = ReadGbk(r.alarmHost);
    v.alarmHostPort = Number(r.alarmHostPort);
    v.pppoe = r.pppoe != 0;
    v.pppoeUser = ReadGbk(r.pppoeUser);
    v.pppoePassword = ReadGbk(r.pppoePassword);
    v.pppoeAddress = ReadGbk(r.pppoeAddress);
    return v;
}

// Returns the message for the first failing field, so the order of the tests decides what the user
// sees. With adapter false, the address fields of the adapter are skipped, which suits a view
// without a valid adapter.
const wchar_t* CheckNet(const NetView& v, bool adapter) {
    if (adapter && !Address(v.ip)) return L"Illegal IP address";
    if (adapter && !Address(v.mask)) return L"Illegal sub mask";
    if (adapter && !Address(v.gateway)) return L"Illegal gateway";
    if (!Address(v.multicastAddress)) return L"Illegal multi cast group IP address";
    if (adapter && !Address(v.dns1)) return L"Illegal preferred DNS";
    if (adapter && !Address(v.dns2)) return L"Illegal alternate DNS";
    // The device port has a narrower range than the others: "1999" and an empty text, read as 0,
    // are both refused.
    const long long device = LeadingNumber(v.devicePort);
    if (device < 2000 || device > 65535) return L"Illegal device port";
    for (const std::wstring* p : {&v.httpPort, &v.httpsPort, &v.multicastPort, &v.alarmHostPort})
        if (!PortText(*p)) return L"Illegal port";
    if (v.pppoePassword != v.pppoeConfirm) return L"Password inconsistent";
    return nullptr;
}

// Doesn't check the view itself; the port casts keep their values only for texts CheckNet has
// accepted. The MAC address and the PPPoE address are shown but not written back.
void ApplyNet(RemoteNetCfg& r, int adapter, const NetView& v) {
    if (adapter >= 0 && adapter < AdapterCount(r)) {
        RemoteNetAdapter& a = r.adapters[adapter];
        if (v.adapterType >= 0 && v.adapterType < kAdapterTypes) a.type = uint32_t(v.adapterType);
        Write(a.ip, v.ip);
        a.dhcp = v.dhcp ? 1 : 0;
        Write(a.mask, v.mask);
        Write(a.gateway, v.gateway);
        Write(a.dns1, v.dns1);
        Write(a.dns2, v.dns2);
    }
    // For these four ports an empty text means keep the stored port, where the conversion alone
    // would store 0.
    if (!v.devicePort.empty()) r.devicePort = Port16(v.devicePort);
    if (!v.httpPort.empty()) r.httpPort = Port16(v.httpPort);
    if (!v.httpsPort.empty()) r.httpsPort = Port16(v.httpsPort);
    if (!v.multicastPort.empty()) r.multicastPort = Port16(v.multicastPort);
    Write(r.multicastAddress, v.multicastAddress);
    // No selected route is stored as 255. The range test also keeps larger positions from wrapping
    // to a low number in the 8-bit field.
    r.defaultRoute = v.defaultRoute >= 0 && v.defaultRoute < 255 ? uint8_t(v.defaultRoute) : 255;
    r.upnp = v.upnp ? 1 : 0;
    Write(r.alarmHost, v.alarmHost);
    r.alarmHostPort = Port16(v.alarmHostPort);
    r.pppoe = v.pppoe ? 1 : 0;
    Write(r.pppoeUser, v.pppoeUser);
    Write(r.pppoePassword, v.pppoePassword);
}

// ---- Wi-Fi -----------------------------------------------------------------------

const wchar_t* const kEncryptionNames[kEncryptionTypes] = {L"None", L"WPA-PSK/WPA2-PSK", L"WEP"};

// The record has separate fields for the two key kinds: encryption 1, WPA, uses longKey and 2,
// WEP, uses shortKey. Other types have no key and give an empty text.
std::wstring StoredKey(const RemoteWifiCfg& r, int encryption) {
    if (encryption == 1) return ReadGbk(r.longKey);
    if (encryption == 2) return ReadGbk(r.shortKey);
    return {};
}

// Takes two records because the on/off state comes from the mode record: work mode 0 counts as
// enabled. The remaining settings come from the Wi-Fi record.
WifiView ShowWifi(const RemoteWifiCfg& r, const RemoteWifiModeCfg& mode) {
    WifiView v;
    v.enabled = mode.workMode == 0;
    v.ssid = ReadGbk(r.ssid);
    v.encryption = r.encryption < uint32_t(kEncryptionTypes) ? int(r.encryption) : -1;
    v.key = StoredKey(r, int(r.encryption));
    v.dhcp = r.dhcp != 0;
    v.autoDns = r.autoDns != 0;
    v.ip = ReadGbk(r.ip);
    v.mask = ReadGbk(r.mask);
    v.gateway = ReadGbk(r.gateway);
    v.dns1 = ReadGbk(r.dns1);
    v.dns2 = ReadGbk(r.dns2);
    return v;
}

// Puts a network picked by the user into the view without touching the record. The encryption name
// must match a table entry exactly; otherwise no type is selected.
void ChooseNetwork(const RemoteWifiCfg& r, const std::wstring& ssid, const std::wstring& encryption, WifiView& v) {
    v.ssid = ssid;
    v.encryption = -1;
    for (int i = 0; i < kEncryptionTypes && v.encryption < 0; ++i)
        if (encryption == kEncryptionNames[i]) v.encryption = i;
    v.key.clear();
    // Picking the network that is already stored brings its key back. For another network the key
    // stays empty, so the old key isn't carried over to it.
    if (ssid == ReadGbk(r.ssid) && (r.encryption == 1 || r.encryption == 2)) v.key = StoredKey(r, int(r.encryption));
}

// Returns false, with the record unchanged, when Wi-Fi is off; true means the record now holds the
// view's settings. The mode record isn't handled here.
bool ApplyWifi(RemoteWifiCfg& r, const WifiView& v) {
    if (!v.enabled) return false;
    Write(r.ssid, v.ssid);
    if (v.encryption >= 0) r.encryption = uint32_t(v.encryption);
    // Reads the record's type after the line above may have changed it, so the key goes to the
    // field of the new type. The other key field keeps its content.
    if (r.encryption == 1) Write(r.longKey, v.key);
    if (r.encryption == 2) Write(r.shortKey, v.key);
    r.dhcp = v.dhcp ? 1 : 0;
    // With DHCP on, the typed addresses are ignored and the stored ones stay; the DNS servers
    // below follow autoDns in the same way.
    if (!v.dhcp) {
        Write(r.ip, v.ip);
        Write(r.mask, v.mask);
        Write(r.gateway, v.gateway);
    }
    r.autoDns = v.autoDns ? 1 : 0;
    if (!v.autoDns) {
        Write(r.dns1, v.dns1);
        Write(r.dns2, v.dns2);
    }
    return true;
}

// ---- 3G ----------------------------------------------------------------------------

const wchar_t* const kWorkModeNames[kWorkModes] = {L"Always online", L"Dial on demand", L"Manual dial"};
const wchar_t* const kModemTypeNames[kModemTypes] = {L"WCDMA", L"CDMA2000", L"TD-SCDMA", L"EVDO"};

MobileView ShowMobile(const Remote3gCfg& r) {
    MobileView v;
    v.enabled = r.enabled != 0;
    v.workMode = r.workMode < uint32_t(kWorkModes) ? int(r.workMode) : -1;
    v.modemType = r.modemType < uint32_t(kModemTypes) ? int(r.modemType) : -1;
    v.apn = ReadGbk(r.apn);
    v.dialNumber = ReadGbk(r.dialNumber);
    v.ip = ReadGbk(r.ip);
    return v;
}

void ApplyMobile(Remote3gCfg& r, const MobileView& v) {
    r.enabled = v.enabled ? 1 : 0;
    // Switching 3G off stores just that, so the dial settings are still there when it is switched
    // on again.
    if (!v.enabled) return;
    if (v.workMode >= 0) r.workMode = uint32_t(v.workMode);
    if (v.modemType >= 0) r.modemType = uint32_t(v.modemType);
    Write(r.apn, v.apn);
    Write(r.dialNumber, v.dialNumber);
    Write(r.ip, v.ip);
}

// ---- DDNS -----------------------------------------------------------------------------

std::vector<DdnsProviderItem> DecodeProviders(const uint8_t* list, size_t size) {
    std::vector<DdnsProviderItem> items;
    if (!list || size < 8) return items;
    uint32_t count = 0;
    std::memcpy(&count, list + 4, 4);
    // Whole entries that fit behind the header; the size test above keeps the subtraction from
    // wrapping. The smallest of count, room and maximum is used, so a count of 10 with room for 3
    // reads at most 3.
    const size_t room = (size - 8) / kDdnsProviderEntry;
    const size_t n = std::min<size_t>({count, room, kDdnsProviderMax});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = list + 8 + i * kDdnsProviderEntry;
        DdnsProviderItem item;
        std::memcpy(&item.code, e, 4);
        item.name = ReadGbk(reinterpret_cast<const char*>(e + 4), kDdnsProviderName);
        items.push_back(std::move(item));
    }
    return items;
}

// The selection comes from the provider list and the texts from the record's block for that
// provider, so the texts can be filled even when the list has no matching code.
DdnsView ShowDdns(const DdnsCfg& r, const std::vector<DdnsProviderItem>& providers) {
    DdnsView v;
    v.enabled = r.enabled != 0;
    for (size_t i = 0; i < providers.size(); ++i)
        if (providers[i].code == r.provider) v.selected = int(i);
    if (const DdnsProvider* p = r.Provider(r.provider)) {
        v.server = ReadGbk(p->server);
        // Shows the low 16 bits, the part that ApplyDdns replaces.
        v.port = Number(p->port & 0xFFFF);
        v.user = ReadGbk(p->user);
        v.password = ReadGbk(p->password);
        v.confirm = v.password;
        v.domain = ReadGbk(p->domain);
    }
    return v;
}

const wchar_t* ApplyDdns(DdnsCfg& r, const DdnsView& v) {
    if (!v.enabled) {
        r.enabled = 0;
        return nullptr;
    }
    if (v.password != v.confirm) return L"Password inconsistent";
    // The provider number is the position plus one, so position 2 is stored as 3 and no selection
    // as 0. It must fit the 8-bit field, hence the limit of 255.
    const int provider = v.selected < 0 ? 0 : v.selected + 1;
    DdnsProvider* p = provider <= 255 ? r.Provider(size_t(provider)) : nullptr;
    // Returns before the first write, so without a block the old provider and the enabled flag
    // remain.
    if (!p) return kDdnsNoBlock;
    r.enabled = 1;
    r.provider = uint8_t(provider);
    Write(p->server, v.server);
    Write(p->domain, v.domain);
    Write(p->user, v.user);
    // Keeps the upper half of the field: a stored 0x00010050 with port text "8080" becomes
    // 0x00011F90.
    p->port = (p->port & 0xFFFF0000u) | Port16(v.port);
    Write(p->password, v.password);
    return nullptr;
}

// ---- E-mail ---------------------------------------------------------------------------------

const wchar_t* const kIntervalNames[kIntervals] = {L"25S", L"35S", L"45S", L"55S"};

// Compares with the number at the start of each name, so the names also define the stored values:
// 45 matches "45S" at position 2, and 30 gives -1. Changing a name changes what ApplyEmail stores.
int IntervalPosition(uint8_t stored) {
    for (int i = 0; i < kIntervals; ++i)
        if (LeadingNumber(std::wstring_view(kIntervalNames[i])) == stored) return i;
    return -1;
}

EmailView ShowEmail(const RemoteEmailCfg& r) {
    EmailView v;
    v.sender = ReadGbk(r.sender);
    v.password = ReadGbk(r.password);
    v.confirm = v.password;
    v.ssl = r.ssl != 0;
    v.interval = IntervalPosition(r.interval);
    v.server = ReadGbk(r.server);
    v.port = Number(r.port);
    v.recipients = {ReadGbk(r.recipient1), ReadGbk(r.recipient2), ReadGbk(r.recipient3)};
    return v;
}

// The sender is required, since IsValidEmail refuses an empty text, while an empty recipient is
// allowed and skipped.
const wchar_t* CheckEmail(const EmailView& v) {
    if (!IsValidEmail(Ascii(v.sender))) return L"Illegal email address";
    if (v.password != v.confirm) return L"Password inconsistent";
    for (const std::wstring& to : v.recipients)
        if (!to.empty() && !IsValidEmail(Ascii(to))) return L"Illegal recipient address";
    return nullptr;
}

void ApplyEmail(RemoteEmailCfg& r, const EmailView& v) {
    Write(r.sender, v.sender);
    Write(r.password, v.password);
    r.ssl = v.ssl ? 1 : 0;
    // Without a valid selection the stored interval stays, so a value missing from the names
    // survives an unrelated edit.
    if (v.interval >= 0 && v.interval < kIntervals)
        r.interval = uint8_t(LeadingNumber(std::wstring_view(kIntervalNames[v.interval])));
    Write(r.server, v.server);
    r.port = Port16(v.port);
    Write(r.recipient1, v.recipients[0]);
    Write(r.recipient2, v.recipients[1]);
    Write(r.recipient3, v.recipients[2]);
}

}  // namespace zrremote
