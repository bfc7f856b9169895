/*
 * Pins down the tables that tie each configuration command to its record size, its channels and
 * the forms tried when reading. The firmware number selects a generation, and the generation and
 * firmware together select the network record sizes and the time command. A separate check decides
 * whether a size is accepted for a protocol version, firmware and command. The last tests join the
 * two sides: what the read attempts propose must pass the size check, and near-miss sizes must
 * fail it.
 */
#include "vistrel/orxcfg/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace vistrel::orxcfg;

// The rows are the full expected catalogue, so a new or changed command needs a matching change
// here.
TEST(OrxCatalogue, ListsEveryRecordWithItsSizeChannelsAndSmallerForm) {
    struct Row {
        uint32_t command;
        const char* record;
        uint32_t size;
        bool readable;
        int32_t readChannel, writeChannel;
        uint32_t smallerCommand, smallerSize;
    };
    // The smaller form may have its own command, as 2000 does for 1, or share the command and
    // differ only in size, as 5 does with 80 and 76 bytes. A pair of zeros stands for no smaller
    // form. Command 4 has size 0 because its size depends on the firmware.
    const Row rows[] = {
        {0, "OrxRecordCfg", 3132, true, -1, -1, 0, 0},
        {1, "OrxChannelCfg", 1632, true, 0, 0, 2000, 680},
        {2000, "OrxChannelCfgLite", 680, true, 0, 0, 0, 0},
        {2, "OrxEventCfg", 2292, true, -1, -1, 0, 0},
        {3, "OrxDisplayCfg", 24, true, 0, -1, 2001, 20},
        {2001, "OrxDisplayCfgLite", 20, true, 0, -1, 0, 0},
        {4, "OrxNetCfg", 0, true, 0, -1, 0, 0},
        {5, "OrxSystemCfg", 80, true, 0, 0, 5, 76},
        {6, "OrxUserCfg", 720, true, -1, -1, 0, 0},
        {8, "OrxTimeCfg", 4, false, -1, -1, 0, 0},
        {9, "OrxTimeCfg", 4, false, -1, -1, 0, 0},
    };
    // Together with the lookups below, the equal count shows that the catalogue holds no further
    // entry.
    EXPECT_EQ(OrxCatalogueSize(), std::size(rows));
    for (const Row& r : rows) {
        const OrxCatalogueEntry* e = FindOrxCommand(r.command);
        // Stops the test here, as the checks below read through the pointer.
        ASSERT_NE(e, nullptr) << r.command;
        EXPECT_EQ(std::string(e->record), r.record) << r.command;
        EXPECT_EQ(e->size, r.size) << r.command;
        EXPECT_EQ(e->readable, r.readable) << r.command;
        EXPECT_EQ(e->readChannel, r.readChannel) << r.command;
        EXPECT_EQ(e->writeChannel, r.writeChannel) << r.command;
        EXPECT_EQ(e->smallerCommand, r.smallerCommand) << r.command;
        EXPECT_EQ(e->smallerSize, r.smallerSize) << r.command;
    }
    EXPECT_EQ(FindOrxCommand(7), nullptr);  // PTZ cruise: not a plug-in record
    EXPECT_EQ(FindOrxCommand(10), nullptr);
}

TEST(OrxCatalogue, FirmwareGenerationAndNetworkSizesAtEachBoundary) {
    // The three sizes are those of read attempts 0, 1 and 2 for the network record.
    struct Case { uint32_t firmware; int generation; uint32_t sizes[3]; uint32_t timeCommand; };
    // Rows come in pairs on both sides of each change: 0x207FF is still generation 1 with 484
    // bytes, 0x20800 is generation 2 with 564. At 0x30020 the generation stays 4, but the attempts
    // change from 844 three times to 848, 840 and 808.
    const Case cases[] = {
        {0, 1, {484, 484, 484}, 9},
        {0x207FF, 1, {484, 484, 484}, 9},
        {0x20800, 2, {564, 564, 564}, 8},
        {0x2080A, 2, {564, 564, 564}, 8},
        {0x2080B, 3, {592, 592, 592}, 8},
        {0x3000A, 3, {592, 592, 592}, 8},
        {0x3000B, 4, {844, 844, 844}, 8},
        {0x3001F, 4, {844, 844, 844}, 8},
        {0x30020, 4, {848, 840, 808}, 8},
        {0xFFFFFFFF, 4, {848, 840, 808}, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrxFirmwareGeneration(c.firmware), c.generation) << std::hex << c.firmware;
        EXPECT_EQ(OrxTimeCommand(c.firmware), c.timeCommand) << std::hex << c.firmware;
        const OrxAttempts a = OrxReadAttempts(OrxRecord::Network, c.firmware);
        // There are three attempts even where all of them use the same size.
        ASSERT_EQ(a.count, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(OrxNetRecordSize(c.firmware, i), c.sizes[i]) << std::hex << c.firmware << " attempt " << i;
            EXPECT_EQ(a.form[i], (OrxForm{4, c.sizes[i]})) << std::hex << c.firmware << " attempt " << i;
        }
        // Attempts outside 0 to 2 give size 0 and not the nearest valid size.
        EXPECT_EQ(OrxNetRecordSize(c.firmware, 3), 0u);
        EXPECT_EQ(OrxNetRecordSize(c.firmware, -1), 0u);
    }
}

// Covers the records other than the network one, whose forms are tested with the firmware
// boundaries.
TEST(OrxCatalogue, ReadAttemptsOfEachRecord) {
    struct Case { OrxRecord record; uint32_t firmware; int count; OrxForm forms[2]; int32_t readCh, writeCh; };
    // The larger form comes first and the smaller one second. The time record has a count of 0
    // because it is not readable, yet its first form still carries the command and size: 9 before
    // 0x20800, 8 from there on.
    const Case cases[] = {
        {OrxRecord::Recording, 0x30020, 1, {{0, 3132}}, -1, -1},
        {OrxRecord::Channel, 0x30020, 2, {{1, 1632}, {2000, 680}}, 0, 0},
        {OrxRecord::Event, 0x30020, 1, {{2, 2292}}, -1, -1},
        {OrxRecord::Display, 0x30020, 2, {{3, 24}, {2001, 20}}, 0, -1},
        {OrxRecord::System, 0x30020, 2, {{5, 80}, {5, 76}}, 0, 0},
        {OrxRecord::User, 0x30020, 1, {{6, 720}}, -1, -1},
        {OrxRecord::Time, 0x207FF, 0, {{9, 4}}, -1, -1},
        {OrxRecord::Time, 0x20800, 0, {{8, 4}}, -1, -1},
    };
    for (const Case& c : cases) {
        const OrxAttempts a = OrxReadAttempts(c.record, c.firmware);
        // The index comes from the element's address, which works only because the loop variable
        // is a reference into the array.
        const int n = int(&c - cases);
        EXPECT_EQ(a.count, c.count) << n;
        // A count of 0 still compares the first form, so the time record is not skipped.
        for (int i = 0; i < (c.count ? c.count : 1); ++i) EXPECT_EQ(a.form[i], c.forms[i]) << n << "/" << i;
        EXPECT_EQ(a.readChannel, c.readCh) << n;
        EXPECT_EQ(a.writeChannel, c.writeCh) << n;
    }
}

TEST(OrxSdkCheck, AcceptsTheSizesOfEachProtocolVersion) {
    // Version and firmware are separate inputs here, so combinations that do not belong together
    // can be tested too.
    struct Case { int version; uint32_t firmware; uint32_t command; uint32_t size; bool accepted; };
    // A size is accepted only under its own command: 680 passes for 2000 but not for 1. Within
    // version 4 the firmware matters as well: 848 bytes for command 4 fail at 0x3001F and pass at
    // 0x30020. An unknown version refuses command 3 but still lets command 9 through.
    const Case cases[] = {
        {1, 0x20000, 0, 3132, true},     {4, 0x30020, 0, 3131, false},
        {2, 0x20800, 1, 1632, true},     {2, 0x20800, 1, 680, false},
        {3, 0x2080B, 2, 2292, true},     {1, 0x20000, 3, 24, true},
        {1, 0x20000, 3, 20, false},      {1, 0x20000, 2001, 20, true},
        {4, 0x3000B, 2000, 680, true},   {4, 0x3000B, 2000, 1632, false},
        {1, 0x20000, 4, 484, true},      {1, 0x20000, 4, 564, false},
        {2, 0x20800, 4, 564, true},      {3, 0x2080B, 4, 592, true},
        {3, 0x2080B, 4, 564, false},     {4, 0x3001F, 4, 844, true},
        {4, 0x3001F, 4, 848, false},     {4, 0x30020, 4, 848, true},
        {4, 0x30020, 4, 840, true},      {4, 0x30020, 4, 808, true},
        {4, 0x30020, 4, 844, false},     {3, 0x30020, 4, 592, true},  // the version picks the column
        {1, 0x20000, 5, 80, true},       {4, 0x30020, 5, 76, true},
        {2, 0x20800, 5, 78, false},      {3, 0x2080B, 6, 720, true},
        {1, 0x20000, 7, 4, true},        {1, 0x20000, 7, 88, false},
        {2, 0x20800, 7, 88, true},       {3, 0x2080B, 7, 88, true},
        {3, 0x2080B, 7, 1032, false},    {4, 0x3000B, 7, 1032, true},
        {4, 0x3000B, 7, 88, false},      {2, 0x20800, 8, 4, true},
        {2, 0x20800, 8, 8, false},       {1, 0x20000, 9, 0, true},    // command 9 is not checked
        {4, 0x30020, 9, 5000, true},     {4, 0x30020, 12345, 7, true},  // neither are unknown commands
        {0, 0, 3, 24, false},            {5, 0x30020, 3, 24, false},  // no version, no checked command
        {0, 0, 9, 4, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrxSdkSizeAccepted(c.version, c.firmware, c.command, c.size), c.accepted)
            << "version " << c.version << " command " << c.command << " size " << c.size;
}

TEST(OrxSdkCheck, SmallerFormsTravelAsTheirFullCommand) {
    EXPECT_EQ(OrxWireCommand(2000), 1u);
    EXPECT_EQ(OrxWireCommand(2001), 3u);
    // Other commands travel unchanged, among them 2002, which lies just past the two smaller
    // forms.
    for (uint32_t c : {0u, 1u, 3u, 4u, 7u, 9u, 2002u}) EXPECT_EQ(OrxWireCommand(c), c);
}

// Guards against the two tables drifting apart: a form proposed for reading but refused by the
// size check could never be requested.
TEST(OrxSdkCheck, PassesEveryFormThePagesAskFor) {
    const OrxRecord records[] = {OrxRecord::Recording, OrxRecord::Channel, OrxRecord::Event, OrxRecord::Display,
                                 OrxRecord::Network,   OrxRecord::System,  OrxRecord::User,  OrxRecord::Time};
    for (uint32_t firmware : {0u, 0x207FFu, 0x20800u, 0x2080Au, 0x2080Bu, 0x3000Au, 0x3000Bu, 0x3001Fu, 0x30020u}) {
        // The version is derived from the firmware, so only matching pairs are tried.
        const int version = OrxFirmwareGeneration(firmware);
        for (OrxRecord record : records) {
            const OrxAttempts a = OrxReadAttempts(record, firmware);
            // The time record has no read attempts, but its first form is checked all the same.
            for (int i = 0; i < (a.count ? a.count : 1); ++i)
                EXPECT_TRUE(OrxSdkSizeAccepted(version, firmware, a.form[i].command, a.form[i].size))
                    << std::hex << firmware << " command " << std::dec << a.form[i].command << " size "
                    << a.form[i].size;
        }
    }
}

// Every catalogued command at the firmware boundaries: exactly the listed sizes pass.
TEST(OrxSdkCheck, AcceptsExactlyTheListedSizesAtEachFirmwareBoundary) {
    // The last two columns both belong to version 4; v4mail applies from kOrxFirmwareMail on. In
    // these rows only command 4 differs between them.
    struct Row { uint32_t command; std::vector<uint32_t> v1, v2, v3, v4, v4mail; };
    // Command 7 is listed although the catalogue has no entry for it, since the size check knows
    // it: 4 bytes in version 1, 88 in versions 2 and 3, 1032 in version 4. Command 9 is missing
    // because its size is not checked.
    const Row rows[] = {
        {0, {3132}, {3132}, {3132}, {3132}, {3132}},
        {1, {1632}, {1632}, {1632}, {1632}, {1632}},
        {2, {2292}, {2292}, {2292}, {2292}, {2292}},
        {3, {24}, {24}, {24}, {24}, {24}},
        {4, {484}, {564}, {592}, {844}, {808, 840, 848}},
        {5, {76, 80}, {76, 80}, {76, 80}, {76, 80}, {76, 80}},
        {6, {720}, {720}, {720}, {720}, {720}},
        {7, {4}, {88}, {88}, {1032}, {1032}},
        {8, {4}, {4}, {4}, {4}, {4}},
        {2000, {680}, {680}, {680}, {680}, {680}},
        {2001, {20}, {20}, {20}, {20}, {20}},
    };
    for (uint32_t firmware : {0x207FFu, 0x20800u, 0x2080Au, 0x2080Bu, 0x3000Au, 0x3000Bu, 0x3001Fu, 0x30020u}) {
        const int version = OrxFirmwareGeneration(firmware);
        for (const Row& r : rows) {
            // The version is tested first and the firmware only for version 4, so 0x3001F uses v4
            // and 0x30020 uses v4mail.
            const std::vector<uint32_t>& sizes = version == 1   ? r.v1
                                                 : version == 2 ? r.v2
                                                 : version == 3 ? r.v3
                                                 : firmware >= kOrxFirmwareMail ? r.v4mail
                                                                                : r.v4;
            // Holds every size from the rows, so each command is also tried with the sizes of the
            // others, plus 0, 84 and 3136, which belong to none.
            for (uint32_t size : {0u, 4u, 20u, 24u, 76u, 80u, 84u, 88u, 484u, 564u, 592u, 680u, 720u, 808u, 840u,
                                  844u, 848u, 1032u, 1632u, 2292u, 3132u, 3136u}) {
                // The expectation works both ways: a listed size that is refused fails the test
                // just as an unlisted one that is accepted.
                const bool listed = std::find(sizes.begin(), sizes.end(), size) != sizes.end();
                EXPECT_EQ(OrxSdkSizeAccepted(version, firmware, r.command, size), listed)
                    << std::hex << firmware << std::dec << " command " << r.command << " size " << size;
            }
        }
        // For command 9 even 0 and 5000 bytes must pass.
        for (uint32_t size : {0u, 4u, 8u, 5000u}) EXPECT_TRUE(OrxSdkSizeAccepted(version, firmware, 9, size));
    }
}
