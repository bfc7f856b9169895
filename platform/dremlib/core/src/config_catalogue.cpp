// The catalogue of configuration commands and the default records built from
// the world. Sizes and offsets come from the shared record module.
#include <cstdio>
#include <cstring>
#include <memory>

#include "dremsim/config_store.h"
#include "vistrel/bytes.h"
#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/commands.h"
#include "vistrel/devcfg/newer_page_records.h"
#include "vistrel/devcfg/newer_net_records.h"
#include "vistrel/devcfg/newer_records.h"
#include "vistrel/devcfg/remote_records.h"
#include "vistrel/devcfg/stream_records.h"

namespace dremsim {

using namespace vistrel::devcfg;

namespace {

// Each entry gives the space, the command number, the size on the wire, whether it reads and
// writes, its scope, and the number and size of the record behind it. Several commands may share
// one record. In spaces 0, 2 and 3 the record number is that of the command reading it, which is
// what CfgDefault looks up and switches on.
std::vector<CfgCommand> Build() {
    std::vector<CfgCommand> all;
    // Classic: read N, write N + 1 (none for read-only records).
    auto classic = [&](int get, int set, size_t size, CfgScope scope, size_t writeSize = 0) {
        all.push_back({0, uint32_t(get), size, true, false, scope, uint32_t(get), size});
        // A negative set number means read only. The write entry may have its own size, but its
        // record stays that of the read command.
        if (set >= 0) all.push_back({0, uint32_t(set), writeSize ? writeSize : size, false, true, scope, uint32_t(get), size});
    };
    classic(ClassicDeviceCfg::kGetCommand, ClassicDeviceCfg::kSetCommand, sizeof(ClassicDeviceCfg), CfgScope::Device);
    classic(DstCfg::kGetCommand, DstCfg::kSetCommand, sizeof(DstCfg), CfgScope::Device);
    classic(ClassicNetCfg::kGetCommand, ClassicNetCfg::kSetCommand, sizeof(ClassicNetCfg), CfgScope::Device);
    classic(DdnsCfg::kGetCommand, DdnsCfg::kSetCommand, sizeof(DdnsCfg), CfgScope::Device);
    classic(ClassicNtpCfg::kGetCommand, ClassicNtpCfg::kSetCommand, sizeof(ClassicNtpCfg), CfgScope::Device);
    // The one classic record written with a size of its own: writes take kWriteBytes while the
    // stored record has the full structure size.
    classic(ClassicSerialCfg::kGetCommand, ClassicSerialCfg::kSetCommand, sizeof(ClassicSerialCfg), CfgScope::Device,
            ClassicSerialCfg::kWriteBytes);
    classic(ClassicDecoderCfg::kGetCommand, ClassicDecoderCfg::kSetCommand, sizeof(ClassicDecoderCfg),
            CfgScope::Channel);
    classic(ClassicUserCfg::kGetCommand, ClassicUserCfg::kSetCommand, sizeof(ClassicUserCfg), CfgScope::Device);
    classic(ClassicExceptionCfg::kGetCommand, ClassicExceptionCfg::kSetCommand, sizeof(ClassicExceptionCfg),
            CfgScope::Device);
    classic(ClassicDiskCfg::kGetCommand, -1, sizeof(ClassicDiskCfg), CfgScope::Device);
    classic(ClassicDiskGroupCfg::kGetCommand, ClassicDiskGroupCfg::kSetCommand, sizeof(ClassicDiskGroupCfg),
            CfgScope::Device);
    classic(ClassicPictureCfg::kGetCommand, ClassicPictureCfg::kSetCommand, sizeof(ClassicPictureCfg),
            CfgScope::Channel);
    classic(RecordCfg::kGetCommand, RecordCfg::kSetCommand, sizeof(RecordCfg), CfgScope::Channel);

    // Newer: one number both ways.
    auto newer = [&](int cmd, size_t size, CfgScope scope, bool read = true, bool write = true) {
        // One entry serves both directions, so the flags decide what is allowed, and the command
        // number is also the record number.
        all.push_back({2, uint32_t(cmd), size, read, write, scope, uint32_t(cmd), size});
    };
    newer(NewModelCode::kCommand, sizeof(NewModelCode), CfgScope::Device, true, false);
    newer(NewUserCfg::kCommand, sizeof(NewUserCfg), CfgScope::User);
    newer(NewDeviceCfg::kCommand, sizeof(NewDeviceCfg), CfgScope::Device);
    newer(NewDateTimeCfg::kCommand, sizeof(NewDateTimeCfg), CfgScope::Device);
    newer(NewDstCfg::kCommand, sizeof(NewDstCfg), CfgScope::Device);
    // Write-only commands still have a record of their own, under their own number.
    newer(NewVideoStandardCfg::kCommand, sizeof(NewVideoStandardCfg), CfgScope::Device, false, true);
    newer(NewOutputCfg::kCommand, sizeof(NewOutputCfg), CfgScope::Device, false, true);
    newer(NewVideoSystemCfg::kCommand, sizeof(NewVideoSystemCfg), CfgScope::Device, true, false);
    newer(NewNetPortCfg::kCommand, sizeof(NewNetPortCfg), CfgScope::Device);
    newer(NewNetCfg::kCommand, sizeof(NewNetCfg), CfgScope::Device);
    newer(NewDdnsCfg::kCommand, sizeof(NewDdnsCfg), CfgScope::Device);
    newer(NewEmailCfg::kCommand, sizeof(NewEmailCfg), CfgScope::Device);
    newer(NewUpnpCfg::kCommand, sizeof(NewUpnpCfg), CfgScope::Device);
    newer(NewFtpCfg::kCommand, sizeof(NewFtpCfg), CfgScope::Device);
    newer(NewChannelNameCfg::kCommand, sizeof(NewChannelNameCfg), CfgScope::Channel);
    newer(NewOsdMaskCfg::kCommand, sizeof(NewOsdMaskCfg), CfgScope::Channel);
    newer(NewMotionCfg::kCommand, sizeof(NewMotionCfg), CfgScope::Channel);
    newer(NewSensorCfg::kCommand, sizeof(NewSensorCfg), CfgScope::AlarmIn);
    newer(NewAlarmOutCfg::kCommand, sizeof(NewAlarmOutCfg), CfgScope::AlarmOut);
    newer(NewBuzzerCfg::kCommand, sizeof(NewBuzzerCfg), CfgScope::Device);
    newer(NewExceptionAlarmCfg::kCommand, sizeof(NewExceptionAlarmCfg), CfgScope::Device);
    newer(NewPresetNameCfg::kCommand, sizeof(NewPresetNameCfg), CfgScope::Channel);
    newer(NewRecordCfg::kCommand, sizeof(NewRecordCfg), CfgScope::Channel);
    newer(NewPtzCfg::kCommand, sizeof(NewPtzCfg), CfgScope::Channel);
    // Stream tables: read whole; each stream written as 1 to 32 entries (the store checks the size).
    newer(NewStreamTable::kCommand, sizeof(NewStreamTable), CfgScope::Device, true, false);
    newer(NewStreamTableWide::kCommand, sizeof(NewStreamTableWide), CfgScope::Device, true, false);
    newer(NewStreamTableEx::kCommand, sizeof(NewStreamTableEx), CfgScope::Device, true, false);
    // Each of these writes covers one stream, half of the table, but names the whole table as its
    // record. The comparison with 0x405 picks the table by command number, so renumbering these
    // commands means changing it too.
    for (int cmd : {NewStreamTable::kMainCommand, NewStreamTable::kSubCommand, NewStreamTableWide::kMainCommand,
                    NewStreamTableWide::kSubCommand})
        all.push_back({2, uint32_t(cmd), sizeof(NewStreamTable) / 2, false, true, CfgScope::Device,
                       uint32_t(cmd <= 0x405 ? NewStreamTable::kCommand : NewStreamTableWide::kCommand),
                       sizeof(NewStreamTable)});
    // The same split for the extended table, sized by channel count and entry size instead of half
    // the table.
    for (int cmd : {NewStreamTableEx::kMainCommand, NewStreamTableEx::kSubCommand})
        all.push_back({2, uint32_t(cmd), kStreamChannels * sizeof(NewStreamCfgEx), false, true, CfgScope::Device,
                       uint32_t(NewStreamTableEx::kCommand), sizeof(NewStreamTableEx)});
    // Indexed by the schedule kind itself, so the order must follow the kind constants; a new kind
    // needs an entry here before the loop's upper bound moves.
    const CfgScope scheduleScopes[] = {CfgScope::AlarmOut, CfgScope::Channel, CfgScope::AlarmIn,
                                       CfgScope::Channel,  CfgScope::Channel, CfgScope::Channel};
    for (int kind = kScheduleAlarmOutput; kind <= kScheduleRecord5; ++kind)
        newer(ScheduleCommand(kind), sizeof(NewScheduleCfg), scheduleScopes[kind]);
    // Also indexed by kind: sensor links are counted by alarm input, the other two by channel.
    const CfgScope alarmScopes[] = {CfgScope::AlarmIn, CfgScope::Channel, CfgScope::Channel};
    for (int kind = kAlarmLinkSensor; kind <= kAlarmLinkThird; ++kind) {
        // Each alarm kind has three commands of its own, for linkage, trigger and PTZ, all with
        // the same scope.
        AlarmLinkCommands c = AlarmLinkCommandsOf(kind);
        newer(c.linkage, sizeof(NewAlarmLinkCfg), alarmScopes[kind]);
        newer(c.trigger, sizeof(NewAlarmTriggerCfg), alarmScopes[kind]);
        newer(c.ptz, sizeof(NewAlarmPtzCfg), alarmScopes[kind]);
    }

    // Remote (DevType 3): a get and a set number per record, some read only.
    for (const RemoteCommand& r : kRemoteCommands) {
        // Translates the scope of the shared command table; whatever is not channel, alarm input
        // or alarm output becomes device-wide.
        CfgScope scope = r.scope == RemoteScope::Channel  ? CfgScope::Channel
                         : r.scope == RemoteScope::AlarmIn ? CfgScope::AlarmIn
                         : r.scope == RemoteScope::AlarmOut ? CfgScope::AlarmOut
                                                            : CfgScope::Device;
        all.push_back({3, uint32_t(r.get), r.size, true, false, scope, uint32_t(r.get), r.size});
        // As with classic commands, the set number points back at the record of the get number.
        if (r.set != kRemoteReadOnly) all.push_back({3, uint32_t(r.set), r.size, false, true, scope, uint32_t(r.get), r.size});
    }

    // DevType 1: one entry per command with its full size; the other forms are
    // checked by the store (config_orx.cpp). Device-wide, stored under channel 0.
    auto orx = [&](uint32_t cmd, size_t size, uint32_t record, size_t recordSize, bool read = true) {
        // Every command here can be written; only reading can be switched off. The record is
        // passed apart from the command because two pairs share one.
        all.push_back({1, cmd, size, read, true, CfgScope::Device, record, recordSize});
    };
    orx(0, 3132, 0, 3132);
    orx(1, 1632, 1, 1632);
    orx(2000, 680, 2000, 680);
    orx(2, 2292, 2, 2292);
    orx(3, 24, 3, 24);
    // A shorter form of command 3: 20 bytes on the wire, backed by the same 24-byte record.
    orx(2001, 20, 3, 24);
    orx(4, 848, 4, 848);
    orx(5, 80, 5, 80);
    orx(6, 720, 6, 720);
    // Commands 8 and 9 are write only and both land in record 8.
    orx(8, 4, 8, 4, false);
    orx(9, 4, 8, 4, false);
    return all;
}

// UTF-8 text cut to the field less its terminator.
void Text(char* field, size_t size, const std::string& text) {
    // Writes no terminator itself, so the field must already be zeroed, as it is in records from
    // Zero. A 32-byte field takes at most 31 bytes of text.
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

// "a.b.c" to its numbers (missing parts 0).
void Version(const std::string& text, int out[3]) {
    out[0] = out[1] = out[2] = 0;
    int i = 0;
    for (char c : text) {
        if (c == '.') {
            if (++i == 3) break;
        } else if (c >= '0' && c <= '9') {
            out[i] = out[i] * 10 + (c - '0');
        }
    }
}

template <class R>
std::vector<uint8_t> Bytes(const R& r) {
    return vistrel::cfg::ToBytes(r);
}

// Starts a record from all zero bytes, so fields a default does not set read as 0. R must be a
// plain structure for memset to be valid.
template <class R>
R Zero() {
    R r;
    std::memset(&r, 0, sizeof r);
    return r;
}

void Address(char* field, size_t size, const std::string& dotted) { vistrel::cfg::WriteAddressText(field, size, dotted); }

std::vector<uint8_t> UserRecord(const SimDevice& d, size_t index) {
    auto u = Zero<NewUserCfg>();
    // An index past the world's users gives an empty record, not an error. A negative channel cast
    // to size_t by the caller ends up here too.
    if (index >= d.users.size()) return Bytes(u);
    const SimUser& user = d.users[index];
    // A group given by the world wins; otherwise the first user gets 1 and the others 2.
    u.group = user.group ? user.group : index == 0 ? 1 : 2;
    u.bindMac = user.bindMac ? 1 : 0;
    std::memcpy(u.mac, user.mac, sizeof u.mac);
    Text(u.userName, sizeof u.userName, user.name);
    Text(u.password, sizeof u.password, user.password);
    // From here the record is edited as bytes, since the rights are a run of fields that is easier
    // to fill by offset than by name.
    std::vector<uint8_t> b = Bytes(u);
    constexpr size_t rights = offsetof(NewUserCfg, right0);
    if (user.rights.empty()) {
        // No rights given: every right, every channel.
        for (size_t i = rights; i < offsetof(NewUserCfg, reserved294); ++i) b[i] = 1;
        // The loop stops at a reserved area, so the rights that lie elsewhere in the record are
        // set one by one here and below.
        b[offsetof(NewUserCfg, rights6to7)] = b[offsetof(NewUserCfg, rights6to7) + 1] = 1;
        for (size_t k = 0; k < NewUserCfg::kChannelRights; ++k) b[offsetof(NewUserCfg, channelRightEnable) + k] = 1;
        // The map has one bit per channel, so 0xFF turns on eight channels at a time.
        for (size_t i = 0; i < sizeof u.channelRightMap; ++i) b[offsetof(NewUserCfg, channelRightMap) + i] = 0xFF;
        b[offsetof(NewUserCfg, right8)] = b[offsetof(NewUserCfg, right9)] = 1;
    } else {
        std::memcpy(b.data() + rights, user.rights.data(), user.rights.size());
    }
    return b;
}

// A fixed address: the device's own, its /24 network, gateway .1 and DNS .1 and .2.
std::vector<uint8_t> NetRecord(const SimDevice& d) {
    auto r = Zero<NewNetCfg>();
    unsigned a[4] = {};
    // The range tests come before the narrowing to bytes; without them 256 would turn into 0. Text
    // that fails leaves address, gateway and DNS at zero, while the mask is still set.
    if (std::sscanf(d.address.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) == 4 && a[0] < 256 &&
        a[1] < 256 && a[2] < 256 && a[3] < 256) {
        for (int i = 0; i < 4; ++i) r.ipAddress[i] = uint8_t(a[i]);
        for (int i = 0; i < 3; ++i) r.gateway[i] = r.dns1[i] = r.dns2[i] = uint8_t(a[i]);
        r.gateway[3] = r.dns1[3] = 1;
        r.dns2[3] = 2;
    }
    r.subnetMask[0] = r.subnetMask[1] = r.subnetMask[2] = 255;
    return Bytes(r);
}

// The device record of a DevType 3 device: counts and versions as the world has them.
std::vector<uint8_t> RemoteDevice(const SimDevice& d, const int v[3]) {
    auto r = Zero<RemoteDeviceCfg>();
    vistrel::cfg::WriteGbkBytes(r.deviceName, d.name);
    // Without a uid the serial number is made from the address, so devices at different addresses
    // still differ.
    vistrel::cfg::WriteGbkBytes(r.serialNumber, d.uid.empty() ? "SN" + d.address : d.uid);
    r.deviceNumber = 1;
    r.loopRecord = 1;
    // A major version of 0 counts as no version and gives 2.10. The minor number follows the same
    // test, so "0.5" also becomes 2.10.
    r.softwareMajor = uint16_t(v[0] ? v[0] : 2);
    r.softwareMinor = uint16_t(v[0] ? v[1] : 10);
    r.softwareDay = 5;
    r.softwareMonth = 3;
    r.softwareYear = 2014;
    r.dspMajor = 1;
    r.dspMinor = 2;
    r.dspDay = 17;
    r.dspMonth = 11;
    r.dspYear = 2013;
    r.panelMajor = 1;
    r.panelMinor = 0;
    r.hardwareMajor = 1;
    r.hardwareMinor = 1;
    r.alarmInputs = uint8_t(d.alarmIn);
    r.alarmOutputs = uint8_t(d.alarmOut);
    r.diskCount = 2;
    r.deviceType = 3;
    r.channelCount = uint8_t(d.channels);
    r.firstChannel = uint8_t(d.firstChannel);
    return Bytes(r);
}

}  // namespace

// Built on the first call and never changed afterwards, so pointers into it stay valid for the
// life of the program. The static initialisation is thread safe.
const std::vector<CfgCommand>& CfgCatalogue() {
    static const std::vector<CfgCommand> all = Build();
    return all;
}

// Compares the space as well, because the same number may mean different commands in different
// spaces. Returns null when there is no match.
const CfgCommand* FindCfgCommand(int space, uint32_t command) {
    for (const auto& c : CfgCatalogue())
        if (c.space == space && c.command == command) return &c;
    return nullptr;
}

// The space is the device type itself for 0 to 3. Anything else gives -1, which no catalogue entry
// has, so lookups find nothing.
int CfgSpaceOf(int devType) { return devType >= 0 && devType <= 3 ? devType : -1; }

const char* CfgScopeName(CfgScope s) {
    switch (s) {
    case CfgScope::Device: return "device";
    case CfgScope::Channel: return "channel";
    case CfgScope::AlarmIn: return "alarm input";
    case CfgScope::AlarmOut: return "alarm output";
    case CfgScope::User: return "user";
    }
    return "?";
}

// Each space counts channels its own way: classic from 1, newer from 0, remote from the device's
// first channel. The reason is written to why only on refusal; on success it keeps its old
// content.
bool CfgChannelOk(const CfgCommand& c, const SimDevice& d, int32_t ch, std::string& why) {
    if (c.space == 1) {
        if (ch == 0) return true;
        why = "a DevType 1 record is stored under channel 0";
        return false;
    }
    if (c.space == 0) {
        if (c.scope == CfgScope::Device) {
            if (ch == kClassicDeviceWide) return true;
            why = "a device-wide record takes channel 0";
            return false;
        }
        // All classic scopes other than device-wide are checked against the channel count.
        if (ch >= 1 && ch <= d.channels) return true;
        why = "channel must lie in 1.." + std::to_string(d.channels);
        return false;
    }
    if (c.space == 3) {
        if (c.scope == CfgScope::Device) {
            if (ch == 0) return true;
            why = "a device-wide record takes channel 0";
            return false;
        }
        if (c.scope == CfgScope::Channel) {
            // With first channel 33 and 8 channels, 33 to 40 are accepted.
            if (ch >= d.firstChannel && ch < d.firstChannel + d.channels) return true;
            why = "channel must lie in " + std::to_string(d.firstChannel) + ".." +
                  std::to_string(d.firstChannel + d.channels - 1) + " (first channel + position)";
            return false;
        }
    }
    // Reached by space 2, and by space 3 for alarm inputs and outputs, which are counted from 0 in
    // both.
    if (c.scope == CfgScope::Device) {
        if (ch == kNewDeviceWide) return true;
        why = "a device-wide record takes channel -1";
        return false;
    }
    int count = c.scope == CfgScope::Channel  ? d.channels
                : c.scope == CfgScope::AlarmIn ? d.alarmIn
                : c.scope == CfgScope::AlarmOut ? d.alarmOut
                                                : int(NewUserCfg::kUsers);
    // A count of 0 refuses every index.
    if (ch >= 0 && ch < count) return true;
    why = std::string(CfgScopeName(c.scope)) + " index must lie in 0.." + std::to_string(count - 1);
    return false;
}

// Builds the record a device starts out with. DevType 1 goes to OrxDefault; for the rest the
// remote and stream helpers are asked first, and an empty answer means the record is not theirs.
// The switch then handles the records with content of their own.
std::vector<uint8_t> CfgDefault(const SimDevice& d, uint32_t record, int32_t ch) {
    if (CfgSpaceOf(d.type) == 1) return OrxDefault(d, record);
    const CfgCommand* c = FindCfgCommand(CfgSpaceOf(d.type), record);
    // An unknown record has size 0, so the fallback at the end returns an empty vector.
    size_t size = c ? c->recordSize : 0;
    std::vector<uint8_t> b(size, 0);
    int v[3];
    Version(d.version, v);
    if (auto remote = RemoteChannelDefault(d, record, ch); !remote.empty()) return remote;
    if (CfgSpaceOf(d.type) == 2)
        if (auto stream = StreamDefault(d, record); !stream.empty()) return stream;
    // The space goes above the low 16 bits so equal command numbers stay apart: record 100 in
    // space 3 is 0x30064. Classic cases need no offset, their space being 0.
    switch (CfgSpaceOf(d.type) * 0x10000 + int(record)) {
    case ClassicDeviceCfg::kGetCommand: {
        auto r = Zero<ClassicDeviceCfg>();
        vistrel::cfg::WriteGbkBytes(r.deviceName, d.name);
        vistrel::cfg::WriteGbkBytes(r.serialNumber, d.uid.empty() ? "SN" + d.address : d.uid);
        r.softwareVersion1 = uint8_t(v[0]);
        r.softwareVersion2 = uint8_t(v[1]);
        r.softwareVersion3 = uint16_t(v[2]);
        r.alarmInputs = uint8_t(d.alarmIn);
        r.alarmOutputs = uint8_t(d.alarmOut);
        r.diskCount = 2;
        r.channelCount = uint8_t(d.channels);
        vistrel::cfg::WriteGbkBytes(r.deviceTypeName, "DVR");
        return Bytes(r);
    }
    case ClassicNetCfg::kGetCommand: {
        auto r = Zero<ClassicNetCfg>();
        Address(r.ipAddress, sizeof r.ipAddress, d.address);
        Address(r.subnetMask, sizeof r.subnetMask, "255.255.255.0");
        r.cardType = 5;
        r.serverPort = uint16_t(d.port);
        r.httpPort = 80;
        return Bytes(r);
    }
    case ClassicUserCfg::kGetCommand: {
        auto r = std::make_unique<ClassicUserCfg>();
        std::memset(r.get(), 0, sizeof *r);
        for (size_t i = 0; i < d.users.size() && i < ClassicUserCfg::kMaxUsers; ++i) {
            vistrel::cfg::WriteGbkBytes(r->users[i].name, d.users[i].name);
            vistrel::cfg::WriteGbkBytes(r->users[i].password, d.users[i].password);
            // The first user in the world ranks above the others.
            r->users[i].priority = i == 0 ? 2 : 1;
        }
        return Bytes(*r);
    }
    case ClassicDiskGroupCfg::kGetCommand: {
        auto r = Zero<ClassicDiskGroupCfg>();
        r.groupCount = 2;
        for (uint32_t g = 0; g < 2; ++g) {
            r.groups[g].number = g + 1;
            // Channels alternate between the groups: with four channels, group 1 gets 1, 0, 1, 0
            // and group 2 gets 0, 1, 0, 1.
            for (int i = 0; i < d.channels && i < int(ClassicDiskGroup::kChannels); ++i)
                r.groups[g].channels[i] = (i % 2) == int(g) ? 1 : 0;
        }
        return Bytes(r);
    }
    case ClassicPictureCfg::kGetCommand: {
        auto r = std::make_unique<ClassicPictureCfg>();
        std::memset(r.get(), 0, sizeof *r);
        char name[8];
        // Classic channels start at 1, so the number is used as it is; the newer channel name adds
        // 1 and arrives at the same "CH01" for the first channel.
        std::snprintf(name, sizeof name, "CH%02d", int(ch));
        vistrel::cfg::WriteGbkBytes(r->channelName, name);
        r->showChannelName = 1;
        return Bytes(*r);
    }
    case 0x30000 + RemoteDeviceCfg::kGetCommand: return RemoteDevice(d, v);
    case 0x30000 + RemoteDiskCfg::kGetCommand: {
        auto r = Zero<RemoteDiskCfg>();
        r.count = 2;
        for (uint32_t i = 0; i < r.count; ++i) {
            r.disks[i].number = i + 1;
            r.disks[i].capacityMb = 953869;
            // The divisor differs per disk so that they do not look alike: 476934 MB free on the
            // first, 317956 on the second.
            r.disks[i].freeMb = 953869 / (i + 2);
            r.disks[i].group = 1;
        }
        return Bytes(r);
    }
    case 0x30000 + RemoteUserCfg::kGetCommand: {
        auto r = std::make_unique<RemoteUserCfg>();
        std::memset(r.get(), 0, sizeof *r);
        // "admin" (administrator) and "default" always exist; world users follow.
        std::vector<std::pair<std::string, std::string>> names{{"admin", ""}, {"default", ""}};
        // A world user called "admin" or "default" only supplies the password of the built-in
        // entry, so neither name appears twice.
        for (const SimUser& u : d.users) {
            if (u.name == "admin" || u.name == "default") {
                (u.name == "admin" ? names[0] : names[1]).second = u.password;
            } else {
                names.emplace_back(u.name, u.password);
            }
        }
        for (size_t i = 0; i < names.size() && i < RemoteUserCfg::kUsers; ++i) {
            RemoteUserEntry& e = r->users[i];
            vistrel::cfg::WriteGbkBytes(e.name, names[i].first);
            vistrel::cfg::WriteGbkBytes(e.password, names[i].second);
            // Goes by position: entry 0 is always "admin", so the two built-in entries must stay
            // first in names.
            e.userType = i == 0 ? 2 : 0;
            std::memset(e.localRights, 1, sizeof e.localRights);
            std::memset(e.remoteRights, 1, sizeof e.remoteRights);
            for (int c = 0; c < d.channels && c < 64; ++c) e.previewChannels[c] = e.playbackChannels[c] = 1;
        }
        return Bytes(*r);
    }
    case 0x20000 + NewModelCode::kCommand: {
        NewModelCode r{d.modelCode};
        return Bytes(r);
    }
    case 0x20000 + NewUserCfg::kCommand: return UserRecord(d, size_t(ch));
    case 0x20000 + NewDeviceCfg::kCommand: {
        auto r = Zero<NewDeviceCfg>();
        // Unlike Text this may fill the whole field, so a long name has no terminator and its end
        // is that of the field.
        std::memcpy(r.name, d.name.data(), d.name.size() < sizeof r.name ? d.name.size() : sizeof r.name);
        r.outputResolution = kOutputResolutionList[0].value;
        // Sets the nine lowest bits.
        r.supportedOutputs = 0x1FF;
        r.maxNetUsers = 10;
        r.maxNetUsersLimit = 32;
        return Bytes(r);
    }
    case 0x20000 + NewNetPortCfg::kCommand: {
        auto r = Zero<NewNetPortCfg>();
        r.httpPort = 80;
        r.serverPort = uint16_t(d.port);
        return Bytes(r);
    }
    case 0x20000 + NewNetCfg::kCommand: return NetRecord(d);
    case 0x20000 + NewDdnsCfg::kCommand: {
        auto r = Zero<NewDdnsCfg>();
        r.updatePeriod = 60;
        r.provider = 4;
        // The chosen provider, 4, is in this list; the rest of the provider field stays 0.
        const uint8_t listed[] = {4, 5, 13, 14, 15};
        std::memcpy(r.providers, listed, sizeof listed);
        return Bytes(r);
    }
    case 0x20000 + NewEmailCfg::kCommand: {
        auto r = std::make_unique<NewEmailCfg>();
        std::memset(r.get(), 0, sizeof *r);
        r->smtpPort = 25;
        const int8_t pictures[] = {0, 1, 2, 3}, seconds[] = {1, 2, 3, 5};
        std::memcpy(r->attachmentChoices, pictures, sizeof pictures);
        std::memcpy(r->intervalChoices, seconds, sizeof seconds);
        // One of the interval choices offered just above; keep the two in step.
        r->captureInterval = 2;
        return Bytes(*r);
    }
    case 0x20000 + NewUpnpCfg::kCommand: return Bytes(Zero<NewUpnpCfg>());
    case 0x20000 + NewFtpCfg::kCommand: {
        auto r = Zero<NewFtpCfg>();
        r.ftpPort = 21;
        return Bytes(r);
    }
    case 0x20000 + NewChannelNameCfg::kCommand: {
        auto r = Zero<NewChannelNameCfg>();
        // Newer channels start at 0, so channel 0 is named "CH01".
        std::snprintf(r.name, sizeof r.name, "CH%02d", int(ch) + 1);
        r.showName = 1;
        return Bytes(r);
    }
    case 0x20000 + NewPresetNameCfg::kCommand: {
        // Presets 1-3 set and named.
        auto r = std::make_unique<NewPresetNameCfg>();
        std::memset(r.get(), 0, sizeof *r);
        static const char* const names[] = {"Gate", "Yard", "Door"};
        for (size_t i = 0; i < 3; ++i) {
            std::snprintf(r->names[i], sizeof r->names[i], "%s", names[i]);
            r->enabled[i] = 1;
        }
        return Bytes(*r);
    }
    case 0x20000 + NewRecordCfg::kCommand: {
        auto r = Zero<NewRecordCfg>();
        r.recordOn = 1;
        r.preAlarmSeconds = 5;
        r.postAlarmSeconds = 30;
        r.expiryDays = 30;
        return Bytes(r);
    }
    case 0x20000 + NewPtzCfg::kCommand: {
        auto r = Zero<NewPtzCfg>();
        // Gives each channel its own address starting at 1: channel 0 gets 1. The cast keeps only
        // the low byte.
        r.address = uint8_t(ch + 1);
        r.protocol = 2;  // PELCOD
        r.baudRate = 6;  // 9600
        return Bytes(r);
    }
    case 0x20000 + NewMotionCfg::kCommand: {
        auto r = std::make_unique<NewMotionCfg>();
        std::memset(r.get(), 0, sizeof *r);
        r->columns = 22;
        r->rows = 18;
        r->sensitivity = 4;
        return Bytes(*r);
    }
    }
    // Records without a case of their own start as zeros of the full record size.
    return b;
}

std::vector<uint8_t> PtzProtocolBytes(const SimDevice& d) {
    auto r = Zero<PtzProtocolList>();
    // A negative count is treated as 0, since the cast alone would turn it into a huge number.
    size_t n = d.ptzProtocols < 0 ? 0 : size_t(d.ptzProtocols);
    for (size_t i = 0; i < n && i < PtzProtocolList::kMaxEntries; ++i) {
        // Types are numbered from 1, in step with the names: entry 0 is type 1, "PROTO-1".
        r.entries[i].type = uint32_t(i + 1);
        std::snprintf(r.entries[i].name, sizeof r.entries[i].name, "PROTO-%zu", i + 1);
    }
    r.count = uint32_t(n);
    return Bytes(r);
}

// The table opens with one 48-byte header per line: index at 0, a zero word at 4, the name in the
// 36 bytes from 8, and an offset at 44. The number of headers written is returned through lines.
std::vector<uint8_t> CruiseTableBytes(const SimDevice& d, int channel, uint32_t& lines) {
    std::vector<uint8_t> t(kCruiseTableBytes, 0);
    // One line on channels the world gives no count.
    lines = channel >= 0 && size_t(channel) < d.cruiseLines.size() ? d.cruiseLines[size_t(channel)] : 1;
    // Keeps every header inside the table, and the caller sees the reduced count. A listed count
    // of 0 is kept and gives an all-zero table.
    if (lines > kCruiseTableBytes / 48) lines = kCruiseTableBytes / 48;
    // Headers of lines without points; each names the table's first free byte.
    for (uint32_t i = 0; i < lines; ++i) {
        uint8_t* h = t.data() + 48 * i;
        vistrel::StoreU32(h, i);
        vistrel::StoreU32(h + 4, 0);
        std::snprintf(reinterpret_cast<char*>(h + 8), 36, "Line %u", unsigned(i + 1));
        vistrel::StoreU32(h + 44, 48 * lines);
    }
    return t;
}

}  // namespace dremsim
