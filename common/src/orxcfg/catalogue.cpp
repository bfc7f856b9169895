/*
 * Decides which command, record size and channels to use for each kind of configuration record,
 * and which sizes are accepted for a command. Read attempts start from the catalogue and are
 * listed in the order to try, with a smaller form second where there is one. The network and time
 * records also depend on the firmware. The size check uses its own table, so a changed record size
 * has to be changed in both places.
 */
#include "vistrel/orxcfg/catalogue.h"

namespace vistrel::orxcfg {
namespace {

// The last two columns give the smaller form to fall back to, or zeros for none. The system record
// falls back to its own command with a smaller size. The network record's size is 0 here because
// it depends on the firmware.
constexpr OrxCatalogueEntry kCatalogue[] = {
    {ORX_RECORDCFG, "OrxRecordCfg", kOrxRecordCfgSize, true, -1, -1, 0, 0},
    {ORX_CHANNELCFG, "OrxChannelCfg", kOrxChannelCfgSize, true, 0, 0, ORX_CHANNELCFG_LITE, kOrxChannelCfgLiteSize},
    {ORX_CHANNELCFG_LITE, "OrxChannelCfgLite", kOrxChannelCfgLiteSize, true, 0, 0, 0, 0},
    {ORX_EVENTCFG, "OrxEventCfg", kOrxEventCfgSize, true, -1, -1, 0, 0},
    {ORX_DISPLAYCFG, "OrxDisplayCfg", kOrxDisplayCfgSize, true, 0, -1, ORX_DISPLAYCFG_LITE, kOrxDisplayCfgLiteSize},
    {ORX_DISPLAYCFG_LITE, "OrxDisplayCfgLite", kOrxDisplayCfgLiteSize, true, 0, -1, 0, 0},
    {ORX_NETCFG, "OrxNetCfg", 0, true, 0, -1, 0, 0},
    {ORX_SYSTEMCFG, "OrxSystemCfg", kOrxSystemCfgSize, true, 0, 0, ORX_SYSTEMCFG, kOrxSystemCfgLiteSize},
    {ORX_USERCFG, "OrxUserCfg", kOrxUserCfgSize, true, -1, -1, 0, 0},
    {ORX_TIMECFG, "OrxTimeCfg", kOrxTimeCfgSize, false, -1, -1, 0, 0},
    {ORX_TIMECFG_OLD, "OrxTimeCfg", kOrxTimeCfgSize, false, -1, -1, 0, 0},
};

// The command must be in the catalogue, as the lookup result is used unchecked. For an entry that
// is not readable, count stays 0 while form[0] still carries its command and size.
OrxAttempts FromCatalogue(uint32_t command) {
    const OrxCatalogueEntry* e = FindOrxCommand(command);
    OrxAttempts a;
    a.readChannel = e->readChannel;
    a.writeChannel = e->writeChannel;
    a.form[0] = {e->command, e->size};
    a.count = e->readable ? 1 : 0;
    if (e->smallerSize) a.form[a.count++] = {e->smallerCommand, e->smallerSize};
    return a;
}

}  // namespace

const OrxCatalogueEntry* FindOrxCommand(uint32_t command) {
    for (const OrxCatalogueEntry& e : kCatalogue)
        if (e.command == command) return &e;
    return nullptr;
}

size_t OrxCatalogueSize() { return sizeof kCatalogue / sizeof kCatalogue[0]; }
// The index is not checked and must be below OrxCatalogueSize().
const OrxCatalogueEntry& OrxCatalogueAt(size_t index) { return kCatalogue[index]; }

// Each limit belongs to the newer generation: firmware equal to kOrxFirmwareGen2 is generation 2.
int OrxFirmwareGeneration(uint32_t firmware) {
    if (firmware < kOrxFirmwareGen2) return 1;
    if (firmware < kOrxFirmwareGen3) return 2;
    if (firmware < kOrxFirmwareGen4) return 3;
    return 4;
}

// From kOrxFirmwareMail on, attempts 0 to 2 go from the largest size to the smallest. Older
// firmware has one size per generation, the same for each attempt. Other attempt numbers give 0.
uint32_t OrxNetRecordSize(uint32_t firmware, int attempt) {
    if (attempt < 0 || attempt > 2) return 0;
    if (firmware >= kOrxFirmwareMail) {
        static const uint32_t sizes[3] = {848, 840, 808};
        return sizes[attempt];
    }
    static const uint32_t byGeneration[4] = {484, 564, 592, 844};
    return byGeneration[OrxFirmwareGeneration(firmware) - 1];
}

uint32_t OrxTimeCommand(uint32_t firmware) { return firmware >= kOrxFirmwareGen2 ? ORX_TIMECFG : ORX_TIMECFG_OLD; }

OrxAttempts OrxReadAttempts(OrxRecord record, uint32_t firmware) {
    switch (record) {
    case OrxRecord::Recording: return FromCatalogue(ORX_RECORDCFG);
    case OrxRecord::Channel: return FromCatalogue(ORX_CHANNELCFG);
    case OrxRecord::Event: return FromCatalogue(ORX_EVENTCFG);
    case OrxRecord::Display: return FromCatalogue(ORX_DISPLAYCFG);
    case OrxRecord::System: return FromCatalogue(ORX_SYSTEMCFG);
    case OrxRecord::User: return FromCatalogue(ORX_USERCFG);
    case OrxRecord::Time: return FromCatalogue(OrxTimeCommand(firmware));
    case OrxRecord::Network: {
        OrxAttempts a = FromCatalogue(ORX_NETCFG);
        // Replaces the catalogue's single form of size 0. Generation 2 firmware below
        // kOrxFirmwareMail gets 564 three times.
        a.count = 3;
        for (int i = 0; i < 3; ++i) a.form[i] = {ORX_NETCFG, OrxNetRecordSize(firmware, i)};
        return a;
    }
    }
    return {};
}

// The lite forms share the command of the full record on the wire, so there only the size tells
// them apart.
uint32_t OrxWireCommand(uint32_t command) {
    if (command == ORX_CHANNELCFG_LITE) return ORX_CHANNELCFG;
    if (command == ORX_DISPLAYCFG_LITE) return ORX_DISPLAYCFG;
    return command;
}

// A command without a row is accepted with any size and any version; one with a row is refused
// outside versions 1 to 4. For example, version 2 takes a network record of 564 bytes only.
bool OrxSdkSizeAccepted(int protocolVersion, uint32_t firmware, uint32_t command, uint32_t size) {
    // Sizes per protocol version 1 to 4; the network record's fourth column
    // and the system record's two sizes are handled below.
    struct Row { uint32_t command; uint32_t size[4]; };
    static const Row rows[] = {
        {ORX_RECORDCFG, {3132, 3132, 3132, 3132}},
        {ORX_CHANNELCFG, {1632, 1632, 1632, 1632}},
        {ORX_EVENTCFG, {2292, 2292, 2292, 2292}},
        {ORX_DISPLAYCFG, {24, 24, 24, 24}},
        {ORX_NETCFG, {484, 564, 592, 844}},
        {ORX_SYSTEMCFG, {80, 80, 80, 80}},
        {ORX_USERCFG, {720, 720, 720, 720}},
        {ORX_PTZCRUISE, {4, 88, 88, 1032}},
        {ORX_TIMECFG, {4, 4, 4, 4}},
        {ORX_CHANNELCFG_LITE, {680, 680, 680, 680}},
        {ORX_DISPLAYCFG_LITE, {20, 20, 20, 20}},
    };
    for (const Row& r : rows) {
        if (r.command != command) continue;
        if (protocolVersion < 1 || protocolVersion > 4) return false;
        if (command == ORX_SYSTEMCFG) return size == kOrxSystemCfgSize || size == kOrxSystemCfgLiteSize;
        // These three sizes replace the 844 of the table's fourth column, which is then refused.
        if (command == ORX_NETCFG && protocolVersion == 4 && firmware >= kOrxFirmwareMail)
            return size == 848 || size == 840 || size == 808;
        return size == r.size[protocolVersion - 1];
    }
    return true;
}

}  // namespace vistrel::orxcfg
