// DevType 1 configuration records: the forms a record travels in, the size
// the device holds it in (a catalogue size it does not hold answers 101), the
// defaults built from the world, and the time commands that set its clock.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "dremsim/config_store.h"
#include "vistrel/bytes.h"
#include "vistrel/orxcfg/catalogue.h"
#include "vistrel/orxcfg/net_adapters.h"
#include "vistrel/orxcfg/records.h"
#include "vistrel/text_convert.h"

namespace dremsim {

using namespace vistrel::orxcfg;

namespace {

// Copies the object's memory as it lies, so R must be a plain struct whose layout is the record's
// layout.
template <class R>
std::vector<uint8_t> Bytes(const R& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// Clears the whole object, padding included, so the image made by Bytes holds no leftover stack
// contents.
template <class R>
R Zero() {
    R r;
    std::memset(&r, 0, sizeof r);
    return r;
}

uint32_t Ipv4(const std::string& dotted) {
    uint32_t parts[4] = {};
    int n = std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    if (n != 4) return 0;
    return (parts[0] & 255) | (parts[1] & 255) << 8 | (parts[2] & 255) << 16 | (parts[3] & 255) << 24;
}

// Takes a channel index from zero and numbers it from one: 0 gives "CH01", 11 gives "CH12".
std::wstring ChannelName(int k) {
    wchar_t b[8];
    std::swprintf(b, 8, L"CH%02d", k + 1);
    return b;
}

}  // namespace

// The net record's layout depends on the firmware generation, so code that touches its fields goes
// through the adapter chosen here. Generations other than 1 to 3 share the last adapter, which is
// also told the firmware.
static std::unique_ptr<NetBase> NetAdapter(uint32_t firmware) {
    switch (OrxFirmwareGeneration(firmware)) {
    case 1: return std::make_unique<NetVerOne>();
    case 2: return std::make_unique<NetVerTwo>();
    case 3: return std::make_unique<NetVerThree>();
    default: return std::make_unique<NetVerFour>(0, firmware);
    }
}

// Names the slot a command reads and writes. The lite display and old time commands share the slot
// of their base record. The lite channel command is left alone on purpose of its separate default:
// it has its own slot, so a write to it does not show in the full channel record.
uint32_t OrxStoredRecord(uint32_t command) {
    if (command == ORX_DISPLAYCFG_LITE) return ORX_DISPLAYCFG;
    if (command == ORX_TIMECFG_OLD) return ORX_TIMECFG;
    return command;
}

namespace {

// The forms (command, size) a record travels in, by its base command.
std::vector<OrxForm> OrxFormsOf(uint32_t base) {
    switch (base) {
    // The order within a list matters: OrxHeldSize takes the first form as the held size when the
    // world names none.
    case ORX_DISPLAYCFG: return {{ORX_DISPLAYCFG, kOrxDisplayCfgSize}, {ORX_DISPLAYCFG_LITE, kOrxDisplayCfgLiteSize}};
    case ORX_CHANNELCFG: return {{ORX_CHANNELCFG, kOrxChannelCfgSize}, {ORX_CHANNELCFG_LITE, kOrxChannelCfgLiteSize}};
    case ORX_SYSTEMCFG: return {{ORX_SYSTEMCFG, kOrxSystemCfgSize}, {ORX_SYSTEMCFG, kOrxSystemCfgLiteSize}};
    case ORX_NETCFG: {
        std::vector<OrxForm> forms;
        for (uint32_t s : {484u, 564u, 592u, 844u, 848u, 840u, 808u}) forms.push_back({ORX_NETCFG, s});
        return forms;
    }
    case ORX_RECORDCFG: return {{ORX_RECORDCFG, kOrxRecordCfgSize}};
    case ORX_EVENTCFG: return {{ORX_EVENTCFG, kOrxEventCfgSize}};
    case ORX_USERCFG: return {{ORX_USERCFG, kOrxUserCfgSize}};
    case ORX_TIMECFG: return {{ORX_TIMECFG, kOrxTimeCfgSize}, {ORX_TIMECFG_OLD, kOrxTimeCfgSize}};
    // No forms means that OrxCall refuses every buffer size and OrxHeldSize gives 0.
    default: return {};
    }
}

}  // namespace

// Groups commands by family for the form and size checks. Unlike OrxStoredRecord it folds the lite
// channel command in too, so the two must not be swapped: this one would send lite channel data to
// the full record's slot.
uint32_t OrxBaseCommand(uint32_t command) {
    if (command == ORX_CHANNELCFG_LITE) return ORX_CHANNELCFG;
    return OrxStoredRecord(command);
}

// Looks at the size alone, whichever command of the family it belongs to. OrxCall is stricter and
// wants command and size from the same form.
bool OrxIsFormSize(uint32_t base, uint32_t size) {
    for (const OrxForm& f : OrxFormsOf(base))
        if (f.size == size) return true;
    return false;
}

// A size given by the world comes first, then the firmware's size for the net record, then the
// first catalogue form. Where a family has forms of different sizes, this one value decides which
// of them the device answers.
uint32_t OrxHeldSize(const SimDevice& d, uint32_t base) {
    auto it = d.orxSizes.find(base);
    if (it != d.orxSizes.end()) return it->second;
    if (base == ORX_NETCFG) return OrxNetRecordSize(d.firmware, 0);
    std::vector<OrxForm> forms = OrxFormsOf(base);
    return forms.empty() ? 0 : forms[0].size;
}

// Builds a record's first contents from the world's device. The lite display and old time commands
// have no case and give empty bytes; OrxStoredRecord maps them to records that do.
std::vector<uint8_t> OrxDefault(const SimDevice& d, uint32_t record) {
    // Caps the channel count so that the loops below stay under index kOrxBlocks - 1; blocks from
    // there on keep their zeros.
    const int channels = d.channels < int(kOrxBlocks) - 1 ? d.channels : int(kOrxBlocks) - 1;
    switch (record) {
    case ORX_DISPLAYCFG: {
        auto r = Zero<OrxDisplayCfg>();
        r.mainSwitchIndex = 3;
        r.vgaResolution = 8;
        return Bytes(r);
    }
    case ORX_SYSTEMCFG: {
        auto r = Zero<OrxSystemCfg>();
        r.timeZone = 26;  // GMT+08:00
        r.videoStandard = uint8_t(d.videoStandard);
        return Bytes(r);
    }
    case ORX_USERCFG: {
        auto r = Zero<OrxUserCfg>();
        // "admin" takes the first entry, the others follow in the world's order.
        std::vector<size_t> order;
        // Two passes keep the others in order: users guest, admin, ops give the order 1, 0, 2.
        for (size_t i = 0; i < d.users.size(); ++i)
            if (d.users[i].name == "admin") order.push_back(i);
        for (size_t i = 0; i < d.users.size(); ++i)
            if (d.users[i].name != "admin") order.push_back(i);
        // Users beyond kOrxUsers are dropped, and entries without a user stay zero, so inUse is 0
        // there.
        for (size_t i = 0; i < order.size() && i < kOrxUsers; ++i) {
            OrxUserEntry& u = r.user[i];
            u.inUse = 1;
            WriteOrxText(u.name, vistrel::GbkToWide(d.users[order[i]].name));
            WriteOrxText(u.password, vistrel::GbkToWide(d.users[order[i]].password));
            u.recordSearch = u.remotePlayback = 1;
            u.systemSettings = u.manualRecording = u.logView = u.ptzControl = u.backup = 1;
            u.remoteChannels = 0xFFFF;
            u.remoteSettings = u.remoteLogView = u.remotePtz = u.remoteSystemInfo = u.remoteMobile = 1;
        }
        return Bytes(r);
    }
    case ORX_CHANNELCFG: {
        auto r = Zero<OrxChannelCfg>();
        for (int k = 0; k < channels; ++k) {
            OrxChannelBlock& b = r.channel[k].head;
            WriteOrxText(b.name, ChannelName(k));
            b.ptzProtocol = 3;
            b.ptzBaudRate = 9600;
            b.ptzAddress = uint32_t(k + 1);
            b.saturation = b.contrast = 128;
        }
        return Bytes(r);
    }
    case ORX_CHANNELCFG_LITE: {
        auto r = Zero<OrxChannelCfgLite>();
        for (int k = 0; k < channels; ++k) {
            // The same values as in the full channel record, so both forms describe the channels
            // alike until one of them is written.
            WriteOrxText(r.channel[k].name, ChannelName(k));
            r.channel[k].ptzProtocol = 3;
            r.channel[k].ptzBaudRate = 9600;
            r.channel[k].ptzAddress = uint32_t(k + 1);
            r.channel[k].saturation = r.channel[k].contrast = 128;
        }
        return Bytes(r);
    }
    case ORX_RECORDCFG: {
        auto r = Zero<OrxRecordCfg>();
        r.cyclicOverwrite = 1;
        for (int k = 0; k < channels; ++k) {
            r.channel[k].quality = 2;
            r.channel[k].frameRate = 5;
            r.channel[k].preEventRate = 2;
            r.channel[k].resolution = 1;
            // Weekdays timed from 08:00 to 18:00, alarm recording at all other hours.
            std::memset(r.channel[k].schedule, 3, sizeof r.channel[k].schedule);
            // Covers the ten hour entries 8 to 17; entry 18 keeps the 3 set above, as do the days
            // outside 1 to 5. Filling with memset relies on entries of one byte.
            for (int day = 1; day <= 5; ++day) std::memset(&r.channel[k].schedule[day][8], 2, 10);
        }
        return Bytes(r);
    }
    case ORX_EVENTCFG: {
        auto r = Zero<OrxEventCfg>();
        // Input k records channel k, so inputs beyond the channel count get no linkage.
        const int inputs = d.alarmIn < channels ? d.alarmIn : channels;
        // Bit 0 stands for the first alarm output; a device without outputs gets an empty mask.
        const uint32_t firstOutput = d.alarmOut > 0 ? 1 : 0;
        for (int k = 0; k < inputs; ++k) {
            r.alarmIn[k].recordMask = 1u << k;  // an input records its own channel
            r.alarmIn[k].outputMask = firstOutput;
            r.alarmIn[k].workTime = 2;
            r.alarmIn[k].sensorType = 1;
            r.alarmIn[k].buzzer = 1;
        }
        for (auto& m : r.motion) m.sensitivity = 5;
        for (int k = 0; k < channels; ++k) {
            r.motion[k].recordMask = 1u << k;
            r.motion[k].workTime = 1;
            // Ten rows, 4 to 13, each with the ten bits 6 to 15 set.
            for (size_t row = 4; row < 14; ++row) r.motion[k].areaRows[row] = 0xFFC0;  // the picture's middle
        }
        for (OrxEventLinkage* l : {&r.diskError, &r.videoLoss, &r.videoCover, &r.passwordError}) {
            l->outputMask = firstOutput;
            l->buzzer = 1;
        }
        return Bytes(r);
    }
    case ORX_NETCFG: {
        // The largest size leaves room for whichever layout the adapter writes.
        std::vector<uint8_t> b(kOrxNetCfgMaxSize, 0);
        std::unique_ptr<NetBase> net = NetAdapter(d.firmware);
        // Parsing the blank record first gives the fields not set below their values from zero
        // bytes.
        net->ParseRecord(b.data(), b.size());
        net->m_dwIP = Ipv4(d.address);
        net->m_dwNetMask = Ipv4("255.255.255.0");
        // Keeps the first three octets and makes the last one 1. The last octet sits in the top
        // byte, so 0x4001A8C0 becomes 0x0101A8C0.
        net->m_dwGateway = (net->m_dwIP & 0x00FFFFFF) | 1u << 24;
        net->m_nHttpPort = 80;
        net->m_nMediaPort = uint32_t(d.port);
        net->m_nMobilePort = 8000;
        net->m_nTalkPort = 8001;
        net->m_nSmtpPort = 25;
        wchar_t mac[20];  // a locally administered address ending in the IP's last three octets
        // The shifts by 8, 16 and 24 pick octets two to four: 0x4001A8C0 ends the text in
        // A8:01:40. The 17 characters and the terminator fit the 20 places.
        std::swprintf(mac, 20, L"02:00:00:%02X:%02X:%02X", unsigned(net->m_dwIP >> 8 & 255),
                      unsigned(net->m_dwIP >> 16 & 255), unsigned(net->m_dwIP >> 24));
        net->SetText(net->m_szMac, mac);
        net->BuildRecord(b.data(), b.size());
        // Returned at the largest size for all firmware; OrxCall copies only as many bytes as the
        // request's form has.
        return b;
    }
    case ORX_TIMECFG: return std::vector<uint8_t>(kOrxTimeCfgSize, 0);
    default: return {};
    }
}

// A DevType 1 request: the form must be one of the record's catalogue forms;
// a form whose size the device does not hold answers 101.
int32_t ConfigService::OrxCall(bool write, int device, const SimDevice& d, uint32_t command, int32_t channel,
                               void* buffer, size_t size, uint32_t* returned) {
    const char* call = write ? "DVR_SetDVRConfig " : "DVR_GetDVRConfig ";
    std::string name = call + std::to_string(command) + ": ";
    const OrxCatalogueEntry* e = FindOrxCommand(command);
    if (!e || (!write && !e->readable)) {
        log_.Warn(name + (e ? "a write-only command" : "no such command for DevType 1"));
        return 0;
    }
    const uint32_t base = OrxBaseCommand(command);
    bool known = false;
    // Both must match in one form, so the full record's size under the lite command is refused.
    for (const OrxForm& f : OrxFormsOf(base)) known = known || (f.command == command && f.size == size);
    if (!buffer || !known) {
        log_.Warn(name + "buffer of " + std::to_string(size) + " bytes is no size of this command");
        return 0;
    }
    const int32_t expected = write ? e->writeChannel : e->readChannel;
    if (channel != expected) {
        log_.Warn(name + "channel " + std::to_string(channel) + ", the record takes " + std::to_string(expected));
        return 0;
    }
    // Taken after the argument checks, which use no shared state. TakeFault and Slot do use it and
    // do not lock for themselves.
    std::lock_guard<std::mutex> lock(mu_);
    // A malformed call has returned by now, so it does not use up a fault. A fault's answer leaves
    // the record and the buffer unchanged.
    if (auto f = TakeFault(write ? "set" : "get", d.name, command, channel)) return *f;
    std::vector<uint8_t>& slot = Slot(device, d, OrxStoredRecord(command), 0);
    if (base == ORX_TIMECFG) {
        // A time command meant for other firmware is only logged; the clock is still stored and
        // the call answers 1.
        if (command != OrxTimeCommand(d.firmware)) {
            char fw[16];
            std::snprintf(fw, sizeof fw, "0x%X", unsigned(d.firmware));
            log_.Warn(name + "firmware " + fw + " takes the time with command " +
                      std::to_string(OrxTimeCommand(d.firmware)));
        }
        std::memcpy(slot.data(), buffer, kOrxTimeCfgSize);
        return 1;
    }
    // A size known to the catalogue but not held by this device gets its own answer, apart from
    // the 0 of a malformed call.
    if (size != OrxHeldSize(d, base)) return kOrxSizeRefusedAnswer;
    // The slot may be shorter than the form, so it grows with zeros before the copy. It is not cut
    // when longer: a shorter form touches only the front.
    if (slot.size() < size) slot.resize(size, 0);
    if (write)
        std::memcpy(slot.data(), buffer, size);
    else
        std::memcpy(buffer, slot.data(), size);
    if (returned) *returned = uint32_t(size);
    return 1;
}

// Answers 0 when the stored net record names both an SMTP server and a sender, otherwise -1.
// Nothing is sent. A fault that sets a command or channel cannot match, since none is passed to
// TakeFault.
int32_t ConfigService::EmailTest(int device, const SimDevice& d) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("email_test", d.name, std::nullopt, std::nullopt)) return *f;
    std::vector<uint8_t> record = Slot(device, d, ORX_NETCFG, 0);
    std::unique_ptr<NetBase> net = NetAdapter(d.firmware);
    net->ParseRecord(record.data(), record.size());
    return net->m_szSmtpServer[0] && net->m_szMailSender[0] ? 0 : -1;
}

}  // namespace dremsim
