// The local network, Wi-Fi, 3G, DDNS and e-mail pages' checks and record
// mapping: what each page shows and what Set writes back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "zrremote/net_pages.h"

using namespace zrremote;
using namespace vistrel::devcfg;

namespace {

// A baseline that CheckNet accepts. Cases change it slightly, so a message can be tied to the
// changed field. The PPPoE password and its confirmation are left as constructed, which counts as
// a match.
NetView GoodNet() {
    NetView v;
    v.ip = L"192.168.1.20";
    v.mask = L"255.255.255.0";
    v.gateway = L"192.168.1.1";
    v.multicastAddress = L"239.1.1.1";
    v.dns1 = L"8.8.8.8";
    v.dns2 = L"8.8.4.4";
    v.devicePort = L"9000";
    v.httpPort = L"80";
    v.httpsPort = L"443";
    v.multicastPort = L"5000";
    v.alarmHostPort = L"7200";
    return v;
}

}  // namespace

TEST(LocalNet, ChecksInOrder) {
    struct Case {
        const char* name;
        void (*change)(NetView&);
        const wchar_t* message;  // nullptr: accepted
    };
    // CheckNet returns the first failure: with both the gateway and the IP wrong, the IP message
    // comes back. The device port must be 2000 to 65535, so 1999 and 65536 fail on either side.
    // The other ports tested also stop at 65535, but a low value such as 80 is fine, and an empty
    // HTTPS port is accepted.
    const Case cases[] = {
        {"all good", [](NetView&) {}, nullptr},
        {"empty IP", [](NetView& v) { v.ip.clear(); }, L"Illegal IP address"},
        {"bad mask", [](NetView& v) { v.mask = L"255.255.255"; }, L"Illegal sub mask"},
        {"bad gateway and mask: the first wins", [](NetView& v) { v.gateway = L"x", v.ip = L"1.2.3.256"; },
         L"Illegal IP address"},
        {"bad gateway", [](NetView& v) { v.gateway = L"1.2.3.4a"; }, L"Illegal gateway"},
        {"bad multicast", [](NetView& v) { v.multicastAddress = L"1.2.3.4.5"; },
         L"Illegal multi cast group IP address"},
        {"bad preferred DNS", [](NetView& v) { v.dns1 = L"300.1.1.1"; }, L"Illegal preferred DNS"},
        {"empty alternate DNS", [](NetView& v) { v.dns2.clear(); }, L"Illegal alternate DNS"},
        {"device port 1999", [](NetView& v) { v.devicePort = L"1999"; }, L"Illegal device port"},
        {"device port 2000", [](NetView& v) { v.devicePort = L"2000"; }, nullptr},
        {"device port 65535", [](NetView& v) { v.devicePort = L"65535"; }, nullptr},
        {"device port 65536", [](NetView& v) { v.devicePort = L"65536"; }, L"Illegal device port"},
        {"HTTP port 65536", [](NetView& v) { v.httpPort = L"65536"; }, L"Illegal port"},
        {"HTTP port -1", [](NetView& v) { v.httpPort = L"-1"; }, L"Illegal port"},
        {"empty HTTPS port", [](NetView& v) { v.httpsPort.clear(); }, nullptr},
        {"alarm host port 70000", [](NetView& v) { v.alarmHostPort = L"70000"; }, L"Illegal port"},
        {"passwords differ", [](NetView& v) { v.pppoePassword = L"secret"; }, L"Password inconsistent"},
        {"passwords match",
         [](NetView& v) {
             // Both fields have to be filled: a password without its confirmation gives "Password
             // inconsistent".
             v.pppoePassword = L"secret";
             v.pppoeConfirm = L"secret";
         },
         nullptr},
    };
    for (const auto& c : cases) {
        NetView v = GoodNet();
        c.change(v);
        const wchar_t* got = CheckNet(v);
        // Null means accepted. It is turned into a text first because a std::wstring must not be
        // built from a null pointer.
        EXPECT_EQ(got ? std::wstring(got) : L"(accepted)", c.message ? std::wstring(c.message) : L"(accepted)")
            << c.name;
    }
}

TEST(LocalNet, AdapterBlocksRouteAndPorts) {
    auto r = std::make_unique<RemoteNetCfg>();
    // Zeroed as raw bytes, because the checks below read the record at fixed byte offsets and
    // expect untouched parts to be 0.
    std::memset(r.get(), 0, sizeof *r);
    r->adapterCount = 2;
    r->defaultRoute = 0;
    std::strcpy(r->adapters[1].ip, "10.0.0.7");
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(r->adapters[1].mac, mac, 6);
    r->adapters[1].type = 9;  // outside the list
    r->httpsPort = 8443;
    // A nonzero start value, so that the later 0 proves the field was written.
    r->alarmHostPort = 99;
    NetView v = ShowNet(*r, 1);
    EXPECT_EQ(v.ip, L"10.0.0.7");
    // Each byte becomes two lowercase hex digits, so 0x00 shows as "00" and 0x1A as "1a".
    EXPECT_EQ(v.mac, L"00:1a:2b:3c:4d:5e");
    EXPECT_EQ(v.adapterType, -1);
    EXPECT_EQ(v.defaultRoute, 0);

    NetView edit = GoodNet();
    edit.httpsPort.clear();
    edit.alarmHostPort.clear();
    edit.defaultRoute = 1;
    edit.mac = L"ff:ff:ff:ff:ff:ff";
    ApplyNet(*r, 1, edit);
    // This views the live record, not a copy, so bytes[4] further down also reflects the second
    // ApplyNet call.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.get());
    // The adapter blocks start at byte 8 and are 740 bytes long, with the address first, so
    // adapter 1 begins at byte 748.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 8 + 740), "192.168.1.20") << "adapter 1 at 8 + 740";
    EXPECT_EQ(bytes[8], 0) << "adapter 0 untouched";
    EXPECT_EQ(r->adapters[1].type, 9u) << "no selection keeps the stored type";
    EXPECT_EQ(std::memcmp(r->adapters[1].mac, mac, 6), 0) << "the MAC is never written";
    EXPECT_EQ(bytes[4], 1) << "default route stored as position";
    EXPECT_EQ(r->httpsPort, 8443) << "an empty HTTPS port keeps the stored one";
    EXPECT_EQ(r->alarmHostPort, 0) << "the alarm host port is always written";
    EXPECT_EQ(r->devicePort, 9000);
    edit.defaultRoute = -1;
    ApplyNet(*r, 1, edit);
    // A position of -1 becomes 255 in the one-byte field.
    EXPECT_EQ(bytes[4], 255) << "no default route";
}

TEST(LocalNet, AdapterCountsAreClampedAndNoneWritesNoBlock) {
    auto r = std::make_unique<RemoteNetCfg>();
    std::memset(r.get(), 0, sizeof *r);
    r->adapterCount = 200;
    // The stored count comes from the device and may exceed the array, so 200 is limited to the
    // four adapter blocks. Code that loops over adapters should use this result rather than the
    // field.
    EXPECT_EQ(AdapterCount(*r), 4);
    r->defaultRoute = 9;
    EXPECT_EQ(ShowNet(*r, 0).defaultRoute, -1);
    // Index 4 is one past the last block and gives an empty view instead of a read beyond the
    // array.
    EXPECT_TRUE(ShowNet(*r, 4).ip.empty());
    r->adapterCount = 0;
    auto before = std::make_unique<RemoteNetCfg>(*r);
    ApplyNet(*r, -1, GoodNet());
    ApplyNet(*r, 0, GoodNet());
    // With a count of 0, both -1 and 0 are outside the adapters. Only the adapter array is
    // compared, so this check does not hold the ports and other shared fields fixed.
    EXPECT_EQ(std::memcmp(&r->adapters, &before->adapters, sizeof r->adapters), 0) << "no adapter block written";
}

TEST(Wifi, KeysByTypeDhcpAndDns) {
    RemoteWifiCfg r{};
    RemoteWifiModeCfg mode{};
    std::strcpy(r.ssid, "Home");
    std::strcpy(r.longKey, "long-key");
    std::strcpy(r.shortKey, "short");
    std::strcpy(r.ip, "10.1.1.1");
    std::strcpy(r.dns1, "1.1.1.1");
    r.encryption = 2;
    WifiView v = ShowWifi(r, mode);
    EXPECT_TRUE(v.enabled);
    // The encryption value picks the key field: 2 shows shortKey and 1 shows longKey.
    EXPECT_EQ(v.key, L"short");
    r.encryption = 1;
    EXPECT_EQ(ShowWifi(r, mode).key, L"long-key");
    mode.workMode = 1;
    // A workMode of 1 in the separate mode record shows Wi-Fi as off; the zeroed record above
    // showed it as on.
    EXPECT_FALSE(ShowWifi(r, mode).enabled);

    // A listed network: its name and encryption; the stored key only for the stored network.
    ChooseNetwork(r, L"Home", L"WEP", v);
    EXPECT_EQ(v.encryption, 2);
    // The record still holds encryption 1, so longKey is used even though the list entry says WEP,
    // which is 2.
    EXPECT_EQ(v.key, L"long-key") << "the stored key of the stored type";
    ChooseNetwork(r, L"Other", L"None", v);
    EXPECT_EQ(v.encryption, 0);
    EXPECT_TRUE(v.key.empty());

    v = ShowWifi(r, RemoteWifiModeCfg{});
    v.enabled = false;
    RemoteWifiCfg copy = r;
    // With Wi-Fi off, ApplyWifi returns false and writes nothing, so the caller can tell that the
    // record is unchanged.
    EXPECT_FALSE(ApplyWifi(copy, v));
    EXPECT_EQ(std::memcmp(&copy, &r, sizeof r), 0);

    v.enabled = true;
    v.dhcp = true;
    v.ip = L"9.9.9.9";
    v.autoDns = true;
    v.dns1 = L"2.2.2.2";
    v.encryption = 2;
    // Sixteen characters are entered for type 2. Only shortKey may change, and it keeps the first
    // eleven; longKey stays as it was.
    v.key = L"0123456789abcdef";
    EXPECT_TRUE(ApplyWifi(copy, v));
    EXPECT_STREQ(copy.ip, "10.1.1.1") << "DHCP leaves the address as read";
    EXPECT_STREQ(copy.dns1, "1.1.1.1") << "automatic DNS leaves the servers";
    EXPECT_STREQ(copy.shortKey, "0123456789a") << "cut to the field";
    EXPECT_STREQ(copy.longKey, "long-key");
    EXPECT_EQ(copy.dhcp, 1u);
}

TEST(Mobile, OffChangesOnlyTheEnableField) {
    Remote3gCfg r{};
    r.enabled = 1;
    r.workMode = 7;  // outside the list
    std::strcpy(r.apn, "apn.example");
    MobileView v = ShowMobile(r);
    EXPECT_EQ(v.workMode, -1);
    v.enabled = false;
    v.apn = L"changed";
    Remote3gCfg copy = r;
    ApplyMobile(copy, v);
    EXPECT_EQ(copy.enabled, 0u);
    // Putting the enable field back lets a single memcmp prove that nothing else changed,
    // including the edited APN.
    copy.enabled = 1;
    EXPECT_EQ(std::memcmp(&copy, &r, sizeof r), 0);
    v.enabled = true;
    v.modemType = 1;
    ApplyMobile(copy, v);
    EXPECT_EQ(copy.workMode, 7u) << "no selection writes the stored position back";
    EXPECT_EQ(copy.modemType, 1u);
    EXPECT_STREQ(copy.apn, "changed");
}

TEST(Ddns, ProviderListIsBounded) {
    std::vector<uint8_t> list(kDdnsProviderListSize, 0);
    const uint32_t hostile = 100000;
    std::memcpy(&list[4], &hostile, 4);
    // Entries start at byte 8 and take 104 bytes: a 4-byte code, then a 100-byte name. The count
    // at byte 4 claims 100000, so the decoder has to stop at 202 entries by itself.
    for (size_t i = 0; i < kDdnsProviderMax; ++i) {
        uint32_t code = uint32_t(i + 1);
        std::memcpy(&list[8 + i * 104], &code, 4);
        std::memset(&list[8 + i * 104 + 4], 'a', 100);  // no terminator
    }
    std::vector<DdnsProviderItem> items = DecodeProviders(list.data(), list.size());
    EXPECT_EQ(items.size(), 202u);
    EXPECT_EQ(items.back().code, 202u);
    EXPECT_EQ(items[0].name.size(), 100u);
    // That is 370 bytes, while a fourth entry would need 8 + 4 x 104 = 424, so the partial one is
    // dropped.
    EXPECT_EQ(DecodeProviders(list.data(), 8 + 104 * 3 + 50).size(), 3u) << "entries wholly inside the reply";
    EXPECT_TRUE(DecodeProviders(list.data(), 7).empty());
}

TEST(Ddns, ProviderByteSelectsTheBlock) {
    const std::vector<DdnsProviderItem> providers = {{1, L"one"}, {2, L"3322"}, {3, L"three"}};
    auto r = std::make_unique<DdnsCfg>();
    std::memset(r.get(), 0, sizeof *r);
    r->enabled = 1;
    r->provider = 2;
    std::strcpy(r->providers[2].server, "members.example.net");
    r->providers[2].port = 0xABCD0050;
    std::strcpy(r->providers[2].password, "pw");
    std::strcpy(r->providers[1].user, "kept");
    DdnsView v = ShowDdns(*r, providers);
    // The stored byte 2 is looked up among the provider codes and found at position 1. The same
    // byte also indexes the provider blocks, so the texts come from providers[2].
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(v.server, L"members.example.net");
    // Only the low 16 bits are the port: 0xABCD0050 gives 0x0050, which is 80.
    EXPECT_EQ(v.port, L"80");
    EXPECT_EQ(v.confirm, L"pw");

    // The third entry: byte 3 and block 3 at 4 + 188 x 3; blocks 1 and 2 as read.
    v.selected = 2;
    v.user = L"me";
    v.port = L"8080";
    // ApplyDdns gets no provider list, so the stored byte is the position plus one: position 2
    // selects block 3.
    EXPECT_EQ(ApplyDdns(*r, v), nullptr);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.get());
    EXPECT_EQ(bytes[1], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4 + 188 * 3), "me");
    EXPECT_STREQ(r->providers[1].user, "kept");
    EXPECT_EQ(r->providers[2].port, 0xABCD0050u);

    v.confirm = L"other";
    EXPECT_STREQ(ApplyDdns(*r, v), L"Password inconsistent");
    v.enabled = false;
    EXPECT_EQ(ApplyDdns(*r, v), nullptr) << "off: the passwords are not compared";
    EXPECT_EQ(r->enabled, 0);

    // A stored byte of 12 has no block: empty fields; choosing position 9 (byte 10) is refused.
    r->provider = 12;
    v = ShowDdns(*r, providers);
    EXPECT_EQ(v.selected, -1);
    EXPECT_TRUE(v.server.empty() && v.port.empty());
    v.enabled = true;
    v.selected = 9;
    auto before = std::make_unique<DdnsCfg>(*r);
    // Position 8 gives byte 9, the last with a block, and is accepted below. Position 9 is refused
    // before anything is written, which the memcmp confirms.
    EXPECT_STREQ(ApplyDdns(*r, v), kDdnsNoBlock);
    EXPECT_EQ(std::memcmp(r.get(), before.get(), sizeof *r), 0);
    v.selected = 8;
    EXPECT_EQ(ApplyDdns(*r, v), nullptr);
    EXPECT_EQ(r->provider, 9);
}

TEST(Email, ChecksAndTheInterval) {
    RemoteEmailCfg r{};
    std::strcpy(r.sender, "cam@example.net");
    std::strcpy(r.recipient1, "ops@example.net");
    r.interval = 45;
    EmailView v = ShowEmail(r);
    EXPECT_EQ(v.interval, 2) << "45 selects \"45S\"";
    EXPECT_EQ(v.recipients[0], L"ops@example.net");
    EXPECT_EQ(CheckEmail(v), nullptr) << "empty recipients 2 and 3 pass";

    struct Case {
        void (*change)(EmailView&);
        const wchar_t* message;
    };
    // The sender is checked before the passwords, so the last row, with both wrong, reports the
    // address. A recipient is checked only when it is not empty.
    const Case cases[] = {
        {[](EmailView& e) { e.sender = L"nobody"; }, L"Illegal email address"},
        {[](EmailView& e) { e.confirm = L"x"; }, L"Password inconsistent"},
        {[](EmailView& e) { e.recipients[1] = L"no-at-sign.net"; }, L"Illegal recipient address"},
        {[](EmailView& e) { e.sender = L"bad", e.confirm = L"x"; }, L"Illegal email address"},
    };
    for (const auto& c : cases) {
        EmailView e = v;
        c.change(e);
        EXPECT_STREQ(CheckEmail(e), c.message);
    }

    r.interval = 30;
    v = ShowEmail(r);
    // 30 is not among the listed intervals, so nothing is selected, and applying that view must
    // keep the 30.
    EXPECT_EQ(v.interval, -1);
    RemoteEmailCfg copy = r;
    ApplyEmail(copy, v);
    EXPECT_EQ(copy.interval, 30) << "written back as read without a choice";
    v.interval = 0;
    ApplyEmail(copy, v);
    EXPECT_EQ(copy.interval, 25);
}
