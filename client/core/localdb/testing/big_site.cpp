/*
 * Fills an open database with a synthetic site and works out, from the record kept while filling,
 * the order a tree load should return. The seeding runs in stages, areas, then devices, then
 * channels with their pins and poll entries, because each stage stores ids the inserts before it
 * returned. LoadOrder reads only that record, never the database, so its result can be held
 * against a real load. Both sides build channel names with the same function.
 */
#include "big_site.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace vistrel::localdb {

// The widths are minimums: device 7, channel 3 gives "Cam 0007-03", and a longer number is printed
// in full.
std::string SeededChannelName(int deviceNumber, int channel) {
    char name[32];
    std::snprintf(name, sizeof name, "Cam %04d-%02d", deviceNumber, channel);
    return name;
}

namespace {

std::string Address(int d) {
    // 10.0.0.1 onwards, 250 a block: enough for any site size here.
    return "10." + std::to_string(d / 62500) + "." + std::to_string(d / 250 % 250) + "." + std::to_string(d % 250 + 1);
}

}  // namespace

// Call it outside a transaction, since SQLite refuses a nested BEGIN. After a false return *out
// may hold ids of rows that were rolled back, so use it only on success.
bool SeedBigSite(Connection* c, const BigSiteShape& s, SeededSite* out, std::string* error) {
    *out = SeededSite();
    // The error text is copied before the ROLLBACK, which is a statement of its own and could
    // replace it.
    auto fail = [&] {
        *error = c->error();
        c->Execute("ROLLBACK");
        return false;
    };
    if (!c->Execute("BEGIN")) return fail();
    // Areas: the root holds the devices that log in at start; the others go round areas
    // below it, every fifth area nested in the one before it.
    const int others = std::max(0, s.devices - s.loginAtStart);
    // Rounds up: 492 others at 50 an area give 541 / 50 = 10 areas. With any others there is at
    // least one area, which the modulo in the device loop relies on.
    const int areaCount =
        others == 0 ? 0 : std::max(1, (others + s.devicesPerArea - 1) / std::max(1, s.devicesPerArea));
    for (int a = 0; a < areaCount; ++a) {
        SeededArea area;
        // Area 005 goes into Area 004, Area 010 into Area 009. The area before a nested one is
        // itself under the root, so nesting stops at one level.
        area.parent = a % 5 == 4 ? out->areas.back().id : 1;
        char name[32];
        std::snprintf(name, sizeof name, "Area %03d", a + 1);
        area.name = name;
        if (!c->Insert("INSERT INTO [DevAreaMng] (AreaName, ParentAreaID) VALUES (?, ?)",
                       {Value(area.name), Value(std::to_string(area.parent))}, &area.id))
            return fail();
        out->areas.push_back(area);
    }
    for (int d = 0; d < s.devices; ++d) {
        SeededDevice dev;
        dev.number = d + 1;
        dev.autoLogin = d < s.loginAtStart;
        // With 8 login devices and 10 areas, indexes 8 and 18 both land in the first area.
        dev.areaId = dev.autoLogin ? 1 : out->areas[size_t((d - s.loginAtStart) % areaCount)].id;
        char name[32];
        std::snprintf(name, sizeof name, "Site %04d", d + 1);
        dev.name = name;
        dev.address = Address(d);
        if (!c->Insert(
                "INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, AreaID, "
                "AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '', '', -1)",
                {Value(s.user), Value(dev.name), Value(dev.address), Value(std::to_string(s.port)), Value(s.loginName),
                 Value(s.storedPassword), Value(dev.areaId), Value(dev.autoLogin ? "1" : "0"),
                 Value(std::to_string(s.devType))},
                &dev.devId))
            return fail();
        out->devices.push_back(dev);
    }
    // Channels go round the devices; the n-th row written gets a pin and a poll entry as the
    // shape says.
    int64_t group = -1;
    // The row count runs on across channels and is not reset per device; row 0 gets both a pin and
    // a poll entry when both are enabled.
    int row = 0, inGroup = 0;
    for (int ch = 1; ch <= s.channels; ++ch) {
        for (size_t d = 0; d < out->devices.size(); ++d, ++row) {
            SeededDevice& dev = out->devices[d];
            const std::string name = SeededChannelName(dev.number, ch);
            int64_t id = 0;
            if (!c->Insert("INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName, SavePreview, SaveRecord, SaveWndIndex, "
                           "SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, "
                           "AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
                           "AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) "
                           "VALUES (?, ?, ?, '0', '0', '-1', '1', '1', '1', '1', '0', '1', '1', '1', '1', '1', '1', "
                           "'0', '1', '1', '1', '0')",
                           {Value(dev.devId), Value(std::to_string(ch)), Value(name)}, &id))
                return fail();
            dev.channelIds.push_back(id);
            // The test for a positive interval comes first, so 0 turns the feature off instead of
            // dividing by zero.
            const bool pin = s.pinEvery > 0 && row % s.pinEvery == 0;
            const bool poll = s.pollEvery > 0 && row % s.pollEvery == 0;
            dev.pinned.push_back(pin);
            dev.polled.push_back(poll);
            if (pin) {
                // Pins fill a grid of 40 columns and 30 lines, 15 apart: row 43 lands at (65, 35).
                // Positions repeat after 1200 rows.
                if (!c->Execute(
                        "INSERT INTO [MapHotPointMng] (MapID, PinX, PinY, ChannelID, PinName, DevID, TextRgb) "
                        "VALUES (1, ?, ?, ?, ?, ?, '255')",
                        {Value(std::to_string(20 + row % 40 * 15)), Value(std::to_string(20 + row / 40 % 30 * 15)),
                         Value(id), Value(name), Value(dev.devId)}))
                    return fail();
                ++out->pins;
            }
            if (poll) {
                // A group is made only when an entry needs it, so none stays empty. An
                // entriesPerGroup of 0 never matches the count and leaves all entries in one
                // group.
                if (group < 0 || inGroup == s.entriesPerGroup) {
                    char groupName[32];
                    std::snprintf(groupName, sizeof groupName, "Round %03d", out->pollGroups + 1);
                    if (!c->Insert(
                            "INSERT INTO [GroupPollDirMng] (GroupDirName, DelayTime, UserName) VALUES (?, 10, ?)",
                            {Value(groupName), Value(s.user)}, &group))
                        return fail();
                    ++out->pollGroups;
                    inGroup = 0;
                }
                if (!c->Execute("INSERT INTO [GroupPollChnMng] (ChannelName, GroupDirID, ChannelID, DevID) "
                                "VALUES (?, ?, ?, ?)",
                                {Value(name), Value(group), Value(id), Value(dev.devId)}))
                    return fail();
                ++inGroup;
                ++out->pollEntries;
            }
        }
    }
    // A refused COMMIT can leave the transaction open, so this failure rolls back too.
    if (!c->Execute("COMMIT")) return fail();
    return true;
}

std::vector<LoadRow> LoadOrder(const SeededSite& site, int channelsPerDevice) {
    std::vector<LoadRow> rows;
    // Equal keys in a multimap keep their insertion order, which carries the device order over.
    // The pointers refer into site.
    std::multimap<int64_t, const SeededDevice*> byArea;  // ascending DevID within an area (devices are in DevID order)
    for (const SeededDevice& d : site.devices) byArea.emplace(d.areaId, &d);
    std::function<void(int64_t, int)> area = [&](int64_t id, int depth) {
        auto [from, to] = byArea.equal_range(id);
        for (auto it = from; it != to; ++it) {
            const SeededDevice& d = *it->second;
            rows.push_back({LoadRow::kDevice, depth + 1, d.devId, d.name});
            // The id comes first in the pair so that it decides the sort; the number travels along
            // to rebuild the name.
            std::vector<std::pair<int64_t, int>> channels;  // (ChannelID, number)
            for (int ch = 0; ch < channelsPerDevice && ch < int(d.channelIds.size()); ++ch)
                channels.push_back({d.channelIds[size_t(ch)], ch + 1});
            std::sort(channels.begin(), channels.end());
            for (const auto& [channelId, ch] : channels)
                rows.push_back({LoadRow::kChannel, depth + 2, channelId, SeededChannelName(d.number, ch)});
        }
        for (const SeededArea& a : site.areas)
            if (a.parent == id) {
                rows.push_back({LoadRow::kArea, depth + 1, a.id, a.name});
                // Recursion ends because a seeded area's parent is the root or an earlier area.
                // Area 004 has depth 1, Area 005 inside it 2, and that one's channels 4.
                area(a.id, depth + 1);
            }
    };
    rows.push_back({LoadRow::kArea, 0, 1, ""});
    area(1, 0);
    return rows;
}

}  // namespace vistrel::localdb
