// DevType 3 device calls of the configuration store: picture adjustments per
// channel, the compression abilities, disk formatting and the reboot check,
// and the defaults of the compression and display records that agree with
// the abilities.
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
    const CfgCommand* c = FindCfgCommand(3, RemoteDisplayCfg::kGetCommand);
    return c && CfgChannelOk(*c, d, channel, why);
}

}  // namespace

std::vector<uint8_t> CompressionAbilityBytes(const SimDevice& d) {
    if (!d.compressionAbility.empty()) return d.compressionAbility;
    auto a = std::make_unique<RemoteCompressionAbility>();
    std::memset(a.get(), 0, sizeof *a);
    AddEntry(*a, 0, {{0, "Main stream"}, {1, "Sub stream"}});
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

std::vector<uint8_t> RemoteChannelDefault(const SimDevice& d, uint32_t record, int32_t channel) {
    if (d.type != 3) return {};
    if (record == uint32_t(RemoteCompressionCfg::kGetCommand)) {
        RemoteCompressionCfg r;
        std::memset(&r, 0, sizeof r);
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

int32_t ConfigService::VideoEffect(int device, const SimDevice& d, int32_t channel, bool set, int32_t values[4],
                                   int32_t* error) {
    const char* name = set ? "DVR_SetVideoEffect_V2: " : "DVR_GetVideoEffect_V2: ";
    std::string why;
    *error = kCfgErrParameter;
    if (!ChannelOk(d, channel, why)) {
        log_.Warn(name + ("channel " + std::to_string(channel) + ": " + why));
        return 0;
    }
    if (set)
        for (int i = 0; i < 4; ++i)
            if (values[i] < 0 || values[i] > 255) {
                log_.Warn(name + ("value " + std::to_string(values[i]) + " outside 0..255"));
                return 0;
            }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("effect", d.name, std::nullopt, channel, error)) return *f;
    auto it = effects_.try_emplace({device, channel}, std::array<int32_t, 4>{128, 128, 128, 128}).first;
    for (int i = 0; i < 4; ++i) (set ? it->second[size_t(i)] : values[i]) = (set ? values[i] : it->second[size_t(i)]);
    *error = kCfgErrNone;
    return 1;
}

int32_t ConfigService::CompressionAbility(const SimDevice& d, int32_t channel, void* out, size_t size, int32_t* error) {
    std::string why;
    *error = kCfgErrParameter;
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
        std::lock_guard<std::mutex> lock(mu_);
        if (auto f = TakeFault("ability", d.name, std::nullopt, channel, error)) return *f;
    }
    std::vector<uint8_t> bytes = CompressionAbilityBytes(d);
    std::memcpy(out, bytes.data(), kCompressionAbilityBytes);
    *error = kCfgErrNone;
    return 1;
}

int32_t ConfigService::FormatDisk(int device, const SimDevice& d, int32_t disk, int32_t* error) {
    if (d.formatMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d.formatMs));
    std::lock_guard<std::mutex> lock(mu_);
    *error = kCfgErrParameter;
    if (auto f = TakeFault("format", d.name, std::nullopt, disk, error)) return *f;
    std::vector<uint8_t>& bytes = Slot(device, d, RemoteDiskCfg::kGetCommand, 0);
    RemoteDiskCfg r;
    if (!vistrel::cfg::FromBytes(bytes.data(), bytes.size(), &r)) return -1;
    size_t count = r.count < RemoteDiskCfg::kMaxDisks ? r.count : RemoteDiskCfg::kMaxDisks;
    for (size_t i = 0; i < count; ++i) {
        if (r.disks[i].number != uint32_t(disk)) continue;
        r.disks[i].state = 0;
        r.disks[i].freeMb = r.disks[i].capacityMb;
        bytes = vistrel::cfg::ToBytes(r);
        *error = kCfgErrNone;
        return 0;
    }
    log_.Warn("DVR_FormatDisk: no disk " + std::to_string(disk));
    return -1;
}

bool ConfigService::RebootAllowed(const SimDevice& d, int32_t* error) {
    std::lock_guard<std::mutex> lock(mu_);
    *error = kCfgErrNone;
    if (auto f = TakeFault("reboot", d.name, std::nullopt, std::nullopt, error)) return *f != 0;
    return true;
}

}  // namespace dremsim

namespace dremsim {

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
        std::memcpy(static_cast<uint8_t*>(out) + i * sizeof e, &e, sizeof e);
    }
    *count = d.onlineCount >= 0 ? d.onlineCount : int32_t(d.onlineUsers.size());
    *error = kCfgErrNone;
    return 1;
}

}  // namespace dremsim
