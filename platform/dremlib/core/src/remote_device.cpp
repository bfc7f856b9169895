// DevType 3 device calls of the configuration store: picture adjustments per
// channel, the compression abilities, disk formatting and the reboot check,
// the defaults of the compression and display records that agree with the
// abilities, network records on the device's own network, and the DDNS
// providers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "dremsim/config_store.h"
#include "vistrel/devcfg/remote_records.h"

namespace dremsim {

using namespace vistrel::devcfg;

namespace {

struct Item {
    uint32_t value;
    const char* name;
};

// Fills the next free entry and raises the counts as it goes. The structure must be zeroed before
// the first call, and the entries and items must fit its fixed arrays. A name too long for its
// field is cut and still terminated.
void AddEntry(RemoteCompressionAbility& a, uint32_t kind, std::initializer_list<Item> items) {
    RemoteAbilityEntry& e = a.entries[a.count++];
    e.kind = kind;
    for (const Item& i : items) {
        RemoteAbilityItem& x = e.items[e.count++];
        x.value = i.value;
        std::snprintf(x.name, sizeof x.name, "%s", i.name);
    }
}

constexpr uint32_t kKbps = 1024;

// The channel argument of a channel record on d; why when it is not one.
bool ChannelOk(const SimDevice& d, int32_t channel, std::string& why) {
    // The rule comes from the type 3 display record, so the calls here accept the same channels as
    // that record. If the command is not found, the answer is false and why stays as it was.
    const CfgCommand* c = FindCfgCommand(3, RemoteDisplayCfg::kGetCommand);
    return c && CfgChannelOk(*c, d, channel, why);
}

}  // namespace

// Bytes set on the device are returned as they are; otherwise the reply is built as a structure
// and copied out byte for byte.
std::vector<uint8_t> CompressionAbilityBytes(const SimDevice& d) {
    if (!d.compressionAbility.empty()) return d.compressionAbility;
    auto a = std::make_unique<RemoteCompressionAbility>();
    // Zeroing sets the counts that AddEntry builds on and gives unused entries and padding a fixed
    // value in the reply.
    std::memset(a.get(), 0, sizeof *a);
    AddEntry(*a, 0, {{0, "Main stream"}, {1, "Sub stream"}});
    // RemoteChannelDefault picks its resolutions, frame rate and bit rates from these lists, so
    // removing a value here means changing the default there.
    AddEntry(*a, 1, {{16, "1080P"}, {19, "720P"}, {3, "D1"}});
    AddEntry(*a, 2, {{1, "CIF"}, {6, "QVGA"}, {5, "QCIF"}});
    AddEntry(*a, 4, {{0, "Full"}, {25, "25"}, {20, "20"}, {15, "15"}, {10, "10"}, {5, "5"}, {1, "1"}});
    AddEntry(*a, 5, {{0, "Variable"}, {1, "Constant"}});
    AddEntry(*a, 6,
             {{256 * kKbps, "256K"},
              {512 * kKbps, "512K"},
              {1024 * kKbps, "1024K"},
              {2048 * kKbps, "2048K"},
              {4096 * kKbps, "4096K"},
              {0xFFFFFFFFu, "Custom"}});
    auto p = reinterpret_cast<const uint8_t*>(a.get());
    return std::vector<uint8_t>(p, p + sizeof *a);
}

namespace {

// The device's IPv4 address as four numbers; 192.0.2.10 when it has none.
std::array<int, 4> Quad(const std::string& address) {
    std::array<int, 4> q{192, 0, 2, 10};
    int a, b, c, e;
    // Text that is not four dotted numbers, such as a host name, keeps the fallback. Masking turns
    // 300 into 44, which keeps each number to three digits.
    if (std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &e) == 4) q = {a & 255, b & 255, c & 255, e & 255};
    return q;
}

// Writes q with its last number replaced, taking the field's size from its type. With numbers in
// 0..255 the longest text has 15 characters and fits text with its terminator.
template <size_t N>
void Dotted(char (&field)[N], const std::array<int, 4>& q, int last) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", q[0], q[1], q[2], last);
    vistrel::cfg::WriteAddressText(field, N, text);
}

// Network records with addresses of the device's own network.
std::vector<uint8_t> RemoteNetDefault(const SimDevice& d, uint32_t record) {
    const std::array<int, 4> q = Quad(d.address);
    if (record == uint32_t(RemoteNetCfg::kGetCommand)) {
        auto r = std::make_unique<RemoteNetCfg>();
        std::memset(r.get(), 0, sizeof *r);
        r->adapterCount = 1;
        RemoteNetAdapter& a = r->adapters[0];
        Dotted(a.ip, q, q[3]);
        vistrel::cfg::WriteAddressText(a.mask, sizeof a.mask, "255.255.255.0");
        Dotted(a.gateway, q, 1);
        Dotted(a.dns1, q, 1);
        Dotted(a.dns2, q, 2);
        a.type = 4;
        const uint8_t mac[6] = {0x00, 0x1a, 0x2b, uint8_t(q[2]), uint8_t(q[3]), uint8_t(d.port & 0xFF)};
        std::memcpy(a.mac, mac, 6);
        r->devicePort = uint16_t(d.port);
        r->httpPort = 80;
        r->httpsPort = 443;
        r->multicastPort = 5000;
        vistrel::cfg::WriteAddressText(r->multicastAddress, sizeof r->multicastAddress, "239.255.0.1");
        Dotted(r->alarmHost, q, 100);
        r->alarmHostPort = 7200;
        return vistrel::cfg::ToBytes(*r);
    }
    if (record == uint32_t(RemoteWifiCfg::kGetCommand)) {
        RemoteWifiCfg r;
        std::memset(&r, 0, sizeof r);
        vistrel::cfg::WriteGbkBytes(r.ssid, d.name + "-WLAN");
        // Moves the host number by 100 and wraps it within a byte: 10 becomes 110, and 200 becomes
        // 44.
        Dotted(r.ip, q, (q[3] + 100) & 255);
        vistrel::cfg::WriteAddressText(r.mask, sizeof r.mask, "255.255.255.0");
        Dotted(r.gateway, q, 1);
        r.autoDns = 1;
        return vistrel::cfg::ToBytes(r);
    }
    if (record == uint32_t(RemoteEmailCfg::kGetCommand)) {
        RemoteEmailCfg r;
        std::memset(&r, 0, sizeof r);
        vistrel::cfg::WriteGbkBytes(r.sender, "camera@example.net");
        vistrel::cfg::WriteGbkBytes(r.server, "smtp.example.net");
        r.port = 25;
        r.interval = 35;
        return vistrel::cfg::ToBytes(r);
    }
    return {};
}

}  // namespace

// Builds the list as a count at offset 4 and entries from offset 8, each a 4-byte code followed by
// the name. Bytes set on the device in ddnsAbility replace all of it.
std::vector<uint8_t> DdnsProviderList(const SimDevice& d) {
    if (!d.ddnsAbility.empty()) return d.ddnsAbility;
    std::vector<uint8_t> list(kDdnsProviderListSize, 0);
    std::vector<std::string> names = d.ddnsProviders;
    if (names.empty()) names = {"3322", "dyndns.example", "noip.example"};
    // Names beyond kDdnsProviderMax are left out, which keeps the writes below inside the list.
    const uint32_t count = uint32_t(std::min(names.size(), kDdnsProviderMax));
    std::memcpy(&list[4], &count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Codes count from 1, so the first provider has code 1 at offset 8 and its name at offset
        // 12.
        const uint32_t code = i + 1;
        std::memcpy(&list[8 + i * kDdnsProviderEntry], &code, 4);
        vistrel::cfg::WriteGbkBytes(reinterpret_cast<char*>(&list[8 + i * kDdnsProviderEntry + 4]),
                                    kDdnsProviderName, names[i]);
    }
    return list;
}

// Copies the provider list into out, which must have room for kDdnsProviderListSize bytes. The
// parameter error is set at the start and replaced by kCfgErrNone only on success, so an early
// return does not report success; TakeFault gets the pointer to set its own.
int32_t ConfigService::DdnsAbility(const SimDevice& d, void* out, int32_t* error) {
    std::lock_guard<std::mutex> lock(mu_);
    *error = kCfgErrParameter;
    if (!out) {
        log_.Warn("DVR_GetDDNServiceAbility: no buffer");
        return 0;
    }
    if (auto f = TakeFault("ddns", d.name, std::nullopt, std::nullopt, error)) return *f;
    std::vector<uint8_t> list = DdnsProviderList(d);
    // A shorter list set on the device copies only its own bytes and leaves the rest of out as it
    // was; a longer one is cut.
    std::memcpy(out, list.data(), std::min(list.size(), kDdnsProviderListSize));
    *error = kCfgErrNone;
    return 1;
}

// Gives the default bytes of a type 3 record, trying the network records first. An empty result
// means there is no default here, which is also the answer for other device types.
std::vector<uint8_t> RemoteChannelDefault(const SimDevice& d, uint32_t record, int32_t channel) {
    if (d.type != 3) return {};
    if (auto net = RemoteNetDefault(d, record); !net.empty()) return net;
    if (record == uint32_t(RemoteCompressionCfg::kGetCommand)) {
        RemoteCompressionCfg r;
        std::memset(&r, 0, sizeof r);
        // Every stream gets the frame rate and quality, but only streams 0 and 3 get a resolution
        // and a bit rate. The values are ones that CompressionAbilityBytes offers: 1080P with
        // 2048K and CIF with 512K.
        for (RemoteStreamBlock& b : r.streams) b.frameRate = 25, b.quality = 2;
        r.streams[0].resolution = 16;
        r.streams[0].maxBitRate = 2048 * kKbps;
        r.streams[3].resolution = 1;
        r.streams[3].maxBitRate = 512 * kKbps;
        return vistrel::cfg::ToBytes(r);
    }
    if (record == uint32_t(RemoteDisplayCfg::kGetCommand)) {
        RemoteDisplayCfg r;
        std::memset(&r, 0, sizeof r);
        char name[16];
        // The channel number is printed as it comes, so channel 1 is "Camera01".
        std::snprintf(name, sizeof name, "Camera%02d", int(channel));
        vistrel::cfg::WriteGbkBytes(r.channelName, name);
        r.showName = 1;
        r.showTime = 1;
        r.timeX = 16;
        r.timeY = 16;
        return vistrel::cfg::ToBytes(r);
    }
    return {};
}

// Reads or writes the four picture values of a channel: values is input when set is true and
// output otherwise.
int32_t ConfigService::VideoEffect(int device, const SimDevice& d, int32_t channel, bool set, int32_t values[4],
                                   int32_t* error) {
    const char* name = set ? "DVR_SetVideoEffect_V2: " : "DVR_GetVideoEffect_V2: ";
    std::string why;
    *error = kCfgErrParameter;
    if (!ChannelOk(d, channel, why)) {
        log_.Warn(name + ("channel " + std::to_string(channel) + ": " + why));
        return 0;
    }
    // All four are checked before anything is stored, so a bad value never leaves a half-changed
    // setting.
    if (set)
        for (int i = 0; i < 4; ++i)
            if (values[i] < 0 || values[i] > 255) {
                log_.Warn(name + ("value " + std::to_string(values[i]) + " outside 0..255"));
                return 0;
            }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("effect", d.name, std::nullopt, channel, error)) return *f;
    // The first use of a channel starts at 128 for all four values; an existing entry stays as it
    // is.
    auto it = effects_.try_emplace({device, channel}, std::array<int32_t, 4>{128, 128, 128, 128}).first;
    // The left side selects the destination and the right side the source, so one loop copies in
    // either direction.
    for (int i = 0; i < 4; ++i) (set ? it->second[size_t(i)] : values[i]) = (set ? values[i] : it->second[size_t(i)]);
    *error = kCfgErrNone;
    return 1;
}

int32_t ConfigService::CompressionAbility(const SimDevice& d, int32_t channel, void* out, size_t size, int32_t* error) {
    std::string why;
    *error = kCfgErrParameter;
    // The size must match exactly; a larger buffer is refused as well.
    if (!out || size != kCompressionAbilityBytes) {
        log_.Warn("DVR_GetDeviceAbility: a reply buffer of " + std::to_string(size) + " bytes, the reply has " +
                  std::to_string(kCompressionAbilityBytes));
        return 0;
    }
    if (!ChannelOk(d, channel, why)) {
        log_.Warn("DVR_GetDeviceAbility: channel " + std::to_string(channel) + ": " + why);
        return 0;
    }
    {
        // The lock covers only the fault lookup, as the reply is built from d alone.
        std::lock_guard<std::mutex> lock(mu_);
        if (auto f = TakeFault("ability", d.name, std::nullopt, channel, error)) return *f;
    }
    std::vector<uint8_t> bytes = CompressionAbilityBytes(d);
    std::memcpy(out, bytes.data(), kCompressionAbilityBytes);
    *error = kCfgErrNone;
    return 1;
}

// Returns 0 on success and -1 on failure, unlike the calls around it, which return 1 and 0. A
// fault result is returned unchanged.
int32_t ConfigService::FormatDisk(int device, const SimDevice& d, int32_t disk, int32_t* error) {
    // The wait comes before the lock, so other calls on the store go on while the format takes its
    // time.
    if (d.formatMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d.formatMs));
    std::lock_guard<std::mutex> lock(mu_);
    *error = kCfgErrParameter;
    if (auto f = TakeFault("format", d.name, std::nullopt, disk, error)) return *f;
    // This refers to the stored record, so assigning to bytes below is what saves the change.
    std::vector<uint8_t>& bytes = Slot(device, d, RemoteDiskCfg::kGetCommand, 0);
    RemoteDiskCfg r;
    if (!vistrel::cfg::FromBytes(bytes.data(), bytes.size(), &r)) return -1;
    // The stored count is limited to the array, as the loop must not pass kMaxDisks whatever the
    // record says.
    size_t count = r.count < RemoteDiskCfg::kMaxDisks ? r.count : RemoteDiskCfg::kMaxDisks;
    for (size_t i = 0; i < count; ++i) {
        if (r.disks[i].number != uint32_t(disk)) continue;
        r.disks[i].state = 0;
        // A formatted disk reports all of its capacity as free; the other disks keep their values.
        r.disks[i].freeMb = r.disks[i].capacityMb;
        bytes = vistrel::cfg::ToBytes(r);
        *error = kCfgErrNone;
        return 0;
    }
    log_.Warn("DVR_FormatDisk: no disk " + std::to_string(disk));
    return -1;
}

// Allows the reboot unless a fault is set with result 0; a fault with another result still allows
// it.
bool ConfigService::RebootAllowed(const SimDevice& d, int32_t* error) {
    std::lock_guard<std::mutex> lock(mu_);
    *error = kCfgErrNone;
    if (auto f = TakeFault("reboot", d.name, std::nullopt, std::nullopt, error)) return *f != 0;
    return true;
}

}  // namespace dremsim

namespace dremsim {

// Writes the logged-in users to out, which must have room for as many as there are, up to
// RemoteOnlineUser::kMax. *count is the device's onlineCount if that is not negative, else the
// number of all its users, so it can differ from the number of entries written.
int32_t ConfigService::OnlineUsers(const SimDevice& d, int32_t* count, void* out, int32_t* error) {
    std::lock_guard<std::mutex> lock(mu_);
    *error = kCfgErrParameter;
    if (!count || !out) {
        log_.Warn("DVR_GetLoginUserInfo: no count or no buffer");
        return 0;
    }
    if (auto f = TakeFault("online", d.name, std::nullopt, std::nullopt, error)) return *f;
    size_t n = d.onlineUsers.size() < RemoteOnlineUser::kMax ? d.onlineUsers.size() : RemoteOnlineUser::kMax;
    for (size_t i = 0; i < n; ++i) {
        const SimOnlineUser& u = d.onlineUsers[i];
        RemoteOnlineUser e;
        std::memset(&e, 0, sizeof e);
        vistrel::cfg::WriteGbkBytes(e.name, u.name);
        e.loginTime = u.loginTime;
        e.loginMode = u.local ? 1 : 0;
        vistrel::cfg::WriteGbkBytes(e.address, u.address);
        // Entries follow each other without gaps. Copying bytes means out needs no particular
        // alignment.
        std::memcpy(static_cast<uint8_t*>(out) + i * sizeof e, &e, sizeof e);
    }
    *count = d.onlineCount >= 0 ? d.onlineCount : int32_t(d.onlineUsers.size());
    *error = kCfgErrNone;
    return 1;
}

}  // namespace dremsim
