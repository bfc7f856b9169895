// A grown site's database for benchmarks and tests at size: areas (some nested), devices
// of 16 channels, map pins and poll-group entries on a share of the channels, written
// into a database the client made (its root area and first user there). The one place
// that makes a big database: benchmarks and tests that need one call SeedBigSite.
//
// Rows are written interleaved, as a site that grew over years holds them: devices go
// round the areas (an area's DevIDs are not one run) and channels go round the devices
// (a device's ChannelIDs are not one run), so that a load that groups rows by their
// device or area shows whether it keeps the order. Portable; one transaction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "local_db.h"

namespace vistrel::localdb {

struct BigSiteShape {
    int devices = 500;
    int channels = 16;                // rows per device
    int loginAtStart = 8;             // the first devices log in by themselves (AutoLogin "1"); the rest do not
    int devicesPerArea = 50;          // the devices past the first loginAtStart go round areas of about this many
    int pinEvery = 3;                 // every n-th channel row has a map pin (0: none)
    int pollEvery = 4;                // every n-th channel row is in a poll group (0: none)
    int entriesPerGroup = 64;         // poll-group entries per group
    std::string user = "admin";       // the client user owning devices and poll groups
    std::string loginName = "admin";  // the devices' account
    std::string storedPassword = "57395184";  // LoginPsw as stored (clear, or the protected form)
    int devType = 0;
    int port = 8000;
};

struct SeededArea {
    int64_t id = 0;
    int64_t parent = 0;  // 1 (the root area) or another seeded area
    std::string name;
};

struct SeededDevice {
    int number = 0;  // 1, 2, ... in the order seeded: "Site 0001", and its channels "Cam 0001-CC"
    int64_t devId = 0;
    int64_t areaId = 0;
    std::string name, address;
    bool autoLogin = false;
    std::vector<int64_t> channelIds;   // by channel number 1..channels
    std::vector<bool> pinned, polled;  // by channel number
};

struct SeededSite {
    std::vector<SeededArea> areas;      // in AreaID order, the root area not among them
    std::vector<SeededDevice> devices;  // in DevID order
    int pins = 0, pollEntries = 0, pollGroups = 0;
};

// The rows written, in one transaction; false with the database's words when refused.
bool SeedBigSite(Connection* conn, const BigSiteShape& shape, SeededSite* out, std::string* error);

// The channel's name as seeded: "Cam DDDD-CC" (device and channel number).
std::string SeededChannelName(int deviceNumber, int channel);

// The order the client's device tree loads a seeded site in, one row per item: the root
// area (id 1) first; below an area its devices in ascending DevID, each followed by its
// channels in ascending ChannelID, then its child areas in ascending AreaID, each with its
// own subtree. For areas `id` is the AreaID, for devices the DevID, for channels the ChannelID.
struct LoadRow {
    enum Kind { kArea, kDevice, kChannel } kind;
    int depth;  // 0: the root area
    int64_t id;
    std::string name;  // areas and devices as stored ("" for the root), channels as seeded
};
std::vector<LoadRow> LoadOrder(const SeededSite& site, int channelsPerDevice);

}  // namespace vistrel::localdb
