// What the local network, Wi-Fi, 3G, DDNS and e-mail pages show of their
// records and what "Set" writes back, with the checks that refuse input
// (the first failing check's message; nothing is written then).
//
// Texts are read within their fields and written as code page 936 cut on a
// character boundary to the field size minus one. List selections are
// positions (-1: none); a stored value outside its list shows no selection,
// and no selection writes the stored value back. Standard C++ only; the
// pages call it on the dialog's thread. Stateless.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/remote_records.h"

namespace zrremote {

// ---- Local network -------------------------------------------------------------

constexpr int kAdapterTypes = 6;
extern const wchar_t* const kAdapterTypeNames[kAdapterTypes];
// The adapters the record holds: the device's count, at most 4.
int AdapterCount(const vistrel::devcfg::RemoteNetCfg& r);

struct NetView {
    int adapterType = -1;
    std::wstring ip, mask, gateway, dns1, dns2, mac;
    bool dhcp = false, upnp = false, pppoe = false;
    std::wstring devicePort, httpPort, httpsPort, multicastPort, multicastAddress;
    int defaultRoute = -1;  // position in the default-route list
    std::wstring alarmHost, alarmHostPort, pppoeUser, pppoePassword, pppoeConfirm, pppoeAddress;
};
// Adapter a's block (empty fields when a is not one of the adapters) and the device-wide part.
NetView ShowNet(const vistrel::devcfg::RemoteNetCfg& r, int adapter);
// Without an adapter to show, its fields are not checked.
const wchar_t* CheckNet(const NetView& v, bool adapter = true);
// Writes adapter a's block only when a is one of the adapters; ports only
// when their text is not empty (the alarm host port always); the MAC and
// the PPPoE address never.
void ApplyNet(vistrel::devcfg::RemoteNetCfg& r, int adapter, const NetView& v);

// ---- Wi-Fi -----------------------------------------------------------------------

// Encryption 0 none, 1 the long key (at 164), 2 the short key (at 152).
constexpr int kEncryptionTypes = 3;
extern const wchar_t* const kEncryptionNames[kEncryptionTypes];

struct WifiView {
    bool enabled = false;  // work mode 0
    std::wstring ssid, key;
    int encryption = -1;
    bool dhcp = false, autoDns = false;
    std::wstring ip, mask, gateway, dns1, dns2;
};
WifiView ShowWifi(const vistrel::devcfg::RemoteWifiCfg& r, const vistrel::devcfg::RemoteWifiModeCfg& mode);
// The stored key of an encryption type (empty for types without one).
std::wstring StoredKey(const vistrel::devcfg::RemoteWifiCfg& r, int encryption);
// A network chosen from the search list (name, encryption text): its SSID,
// encryption position and the stored key when it is the stored network.
void ChooseNetwork(const vistrel::devcfg::RemoteWifiCfg& r, const std::wstring& ssid, const std::wstring& encryption,
                   WifiView& v);
// False when "Enable WIFI" is off: nothing is written and nothing is to be sent.
bool ApplyWifi(vistrel::devcfg::RemoteWifiCfg& r, const WifiView& v);

// ---- 3G ----------------------------------------------------------------------------

constexpr int kWorkModes = 3, kModemTypes = 4;
extern const wchar_t* const kWorkModeNames[kWorkModes];
extern const wchar_t* const kModemTypeNames[kModemTypes];

struct MobileView {
    bool enabled = false;
    int workMode = -1, modemType = -1;
    std::wstring apn, dialNumber, ip;
};
MobileView ShowMobile(const vistrel::devcfg::Remote3gCfg& r);
// Off changes only the enable field.
void ApplyMobile(vistrel::devcfg::Remote3gCfg& r, const MobileView& v);

// ---- DDNS -----------------------------------------------------------------------------

// DdnsCfg under this plug-in's command numbers.
constexpr int kDdnsGetCommand = 142, kDdnsSetCommand = 242;

struct DdnsProviderItem {
    uint32_t code;
    std::wstring name;
};
// At most kDdnsProviderMax entries and those wholly inside size; names within their 100 bytes.
std::vector<DdnsProviderItem> DecodeProviders(const uint8_t* list, size_t size);

constexpr const wchar_t* kDefaultDdnsProvider = L"3322";
constexpr const wchar_t* kDefaultDdnsPort = L"80";
constexpr const wchar_t* kDdnsNoBlock = L"This server type has no place in the device's DDNS record";

struct DdnsView {
    bool enabled = false;
    int selected = -1;  // the last entry whose code is the provider byte
    std::wstring server, port, user, password, confirm, domain;
};
// A provider byte whose block lies past the record shows empty fields.
DdnsView ShowDdns(const vistrel::devcfg::DdnsCfg& r, const std::vector<DdnsProviderItem>& providers);
// Off: only the enable byte. On: the passwords must match and the chosen
// position + 1 must name a block of the record; the provider byte and its
// block are written. The message of a refusal (r untouched) or nullptr.
const wchar_t* ApplyDdns(vistrel::devcfg::DdnsCfg& r, const DdnsView& v);

// ---- E-mail ---------------------------------------------------------------------------------

constexpr int kIntervals = 4;
extern const wchar_t* const kIntervalNames[kIntervals];  // "25S" .. "55S"
int IntervalPosition(uint8_t stored);                    // -1 when no entry has that number

struct EmailView {
    std::wstring sender, password, confirm, server, port;
    bool ssl = false;
    int interval = -1;
    std::array<std::wstring, 3> recipients;
};
EmailView ShowEmail(const vistrel::devcfg::RemoteEmailCfg& r);
const wchar_t* CheckEmail(const EmailView& v);
// The interval of the chosen entry; without one the stored interval stays.
void ApplyEmail(vistrel::devcfg::RemoteEmailCfg& r, const EmailView& v);

}  // namespace zrremote
