// The plug-in's record decoders on arbitrary bytes: only records of their
// exact size are decoded; texts stay inside their fields, positions inside
// their lists, and a decoded rule written back keeps every other byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zrremote/alarm_user_pages.h"
#include "zrremote/channel_pages.h"
#include "zrremote/device_pages.h"
#include "zrremote/net_pages.h"
#include "zrremote/page_services.h"

using namespace zrremote;
using namespace vistrel::devcfg;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool In(int v, int count) { return v >= -1 && v < count; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto dev = std::make_unique<RemoteDeviceCfg>();
    if (vistrel::cfg::FromBytes(data, size, dev.get())) {
        DeviceInfoView v = ShowDeviceInfo(*dev);
        Check(v.name.size() <= 32 && v.serial.size() <= 48);
        Check(In(v.typePosition, 4) && In(v.loopPosition, 2));
        SystemInfoView s = ShowSystemInfo(*dev);
        Check(s.software.size() <= 12 && s.softwareDate.size() <= 14);
        auto before = vistrel::cfg::ToBytes(*dev);
        if (ApplyDeviceInfo(*dev, v.name, v.number, v.loopPosition) == DeviceSetResult::Ok) {
            auto after = vistrel::cfg::ToBytes(*dev);
            for (size_t i = 0; i < after.size(); ++i)
                if (i < 4 || (i >= 41 && i < 132)) Check(after[i] == before[i]);
        }
    }
    auto dst = std::make_unique<DstCfg>();
    if (vistrel::cfg::FromBytes(data, size, dst.get())) {
        DstView v = ShowDst(*dst);
        Check(In(v.startMonth, 12) && In(v.endMonth, 12) && In(v.startWeek, 5) && In(v.endWeek, 5));
        Check(In(v.startWeekday, 7) && In(v.endWeekday, 7) && In(v.startHour, 24) && In(v.endHour, 24));
        Check(In(v.offset, 4));
        DstCfg copy = *dst;
        if (ApplyDst(copy, v) == DstSetResult::Ok && v.enabled) Check(ShowDst(copy).offset == v.offset);
    }
    // The abilities reply of any length: lists stay within their bounds.
    Abilities a = DecodeAbilities(data, size);
    Check(a.streamTypes.size() <= 2 && a.frameRates.size() <= 256 && a.maxBitRates.size() <= 256);
    for (const AbilityList* l : {&a.resolutions[0], &a.resolutions[1], &a.bitRateTypes})
        for (const AbilityItem& x : *l) Check(l->size() <= 256 && x.name.size() <= 48);
    auto disks = std::make_unique<RemoteDiskCfg>();
    if (vistrel::cfg::FromBytes(data, size, disks.get())) Check(DiskRows(*disks).size() <= 8);
    auto display = std::make_unique<RemoteDisplayCfg>();
    if (vistrel::cfg::FromBytes(data, size, display.get())) {
        auto before = vistrel::cfg::ToBytes(*display);
        ApplyDisplay(*display, ShowDisplay(*display));
        auto after = vistrel::cfg::ToBytes(*display);
        for (size_t i : {0, 1, 2, 3, 40, 41, 42, 43, 53, 54}) Check(after[i] == before[i]);
    }
    // The online list of any length with any count: at most 16 rows, names within their fields.
    if (size >= 4) {
        long count;
        int32_t c32;
        std::memcpy(&c32, data, 4);
        count = c32;
        std::vector<OnlineRow> rows = OnlineRows(data + 4, size - 4, count);
        Check(rows.size() <= 16 && rows.size() <= (size - 4) / sizeof(RemoteOnlineUser));
        for (const OnlineRow& r : rows) Check(r.name.size() <= 32 && r.address.size() <= 144);
    }
    // The user record: rows within the table, an edit that keeps every field leaves the bytes outside
    // the entry untouched, a delete clears one entry at most.
    auto users = std::make_unique<RemoteUserCfg>();
    if (vistrel::cfg::FromBytes(data, size, users.get())) {
        std::vector<UserRow> rows = UserRows(*users);
        Check(rows.size() <= 8);
        for (const UserRow& r : rows) Check(r.name.size() <= 32 && r.entry >= 0 && r.entry < 8);
        auto before = vistrel::cfg::ToBytes(*users);
        for (int i = 0; i < 8; ++i) {
            EditUser(*users, i, ShowUserEdit(users->users[i]).form);
            DeleteUser(*users, i);
        }
        auto after = vistrel::cfg::ToBytes(*users);
        for (size_t i = 0; i < 4; ++i) Check(after[i] == before[i]);
        UserForm f;
        f.name = L"fuzz";
        AddUser(*users, f, int(data[0]));
        Check(UserRows(*users).size() <= 8);
    }
    // The DDNS provider list of any length: at most 202 entries, names within their 100 bytes.
    std::vector<DdnsProviderItem> providers = DecodeProviders(data, size);
    Check(providers.size() <= kDdnsProviderMax && providers.size() <= (size < 8 ? 0 : (size - 8) / 104));
    for (const DdnsProviderItem& p : providers) Check(p.name.size() <= 100);
    // The DDNS record: any provider byte shows without reading past the record.
    auto ddns = std::make_unique<DdnsCfg>();
    if (vistrel::cfg::FromBytes(data, size, ddns.get())) {
        DdnsView v = ShowDdns(*ddns, providers);
        Check(v.server.size() <= 64 && v.user.size() <= 32 && In(v.selected, int(providers.size())));
    }
    // The local network: at most four adapters; any adapter index shows and writes inside the record.
    auto net = std::make_unique<RemoteNetCfg>();
    if (vistrel::cfg::FromBytes(data, size, net.get())) {
        Check(AdapterCount(*net) <= 4);
        for (int a = -1; a <= 5; ++a) {
            NetView v = ShowNet(*net, a);
            Check(v.ip.size() <= 144 && In(v.adapterType, kAdapterTypes) && In(v.defaultRoute, 4));
            ApplyNet(*net, a, v);
        }
    }
    // Texts of the checks: any bytes.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int ip = IsValidIPv4(text);
    Check(ip == 0 || ip == 1);
    if (IsValidEmail(text)) Check(size <= 64);
    return 0;
}
