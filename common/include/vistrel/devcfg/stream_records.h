// Stream settings of newer devices (DevType 2): the per-channel encoding
// settings of the main and sub streams in their three device forms (plain,
// wide, extended), the capability blocks they are chosen from, and the fixed
// choice tables (resolution codes, bit rates) both stream pages and the
// stand-in share. Records are wire bytes (vistrel/cfg_record.h); reserved
// members go back to the device unchanged. Plain data, no locking.
#pragma once
#include "vistrel/cfg_record.h"
#include "vistrel/devcfg/newer_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel::devcfg {

constexpr size_t kStreamChannels = 32;  // entries per stream in every table

// One stream of one channel, 16-bit fields.
struct NewStreamCfg {
    uint8_t reserved0[4];
    uint16_t resolution;  // plain resolution code
    uint16_t frameRate;
    uint8_t reserved8[8];
    uint16_t encoding;  // 1 or 2
    uint16_t quality;   // 1-6
    uint8_t reserved20[2];
    uint16_t bitRate;  // kbit/s
    uint8_t reserved24[32];
};
VISTREL_CFG_RECORD(NewStreamCfg, 56);
VISTREL_CFG_FIELD(NewStreamCfg, resolution, 4);
VISTREL_CFG_FIELD(NewStreamCfg, encoding, 16);
VISTREL_CFG_FIELD(NewStreamCfg, bitRate, 22);

// The same settings as 32-bit fields (devices whose flag word has bit 0 set).
struct NewStreamCfgWide {
    uint32_t resolution;
    uint32_t frameRate;
    uint32_t encoding;
    uint32_t quality;
    uint8_t reserved16[4];
    uint32_t bitRate;
    uint32_t qualityStep;  // 0-2, main stream
    uint8_t reserved28[28];
};
VISTREL_CFG_RECORD(NewStreamCfgWide, 56);
VISTREL_CFG_FIELD(NewStreamCfgWide, bitRate, 20);
VISTREL_CFG_FIELD(NewStreamCfgWide, qualityStep, 24);

// Entries 0-31 main streams of channels 1-32, 32-63 their sub streams.
struct NewStreamTable {
    static constexpr int kCommand = 0x108;
    static constexpr int kMainCommand = 0x404;
    static constexpr int kSubCommand = 0x405;
    NewStreamCfg entries[2 * kStreamChannels];
};
VISTREL_CFG_RECORD(NewStreamTable, 3584);

struct NewStreamTableWide {
    static constexpr int kCommand = 0x109;
    static constexpr int kMainCommand = 0x406;
    static constexpr int kSubCommand = 0x407;
    NewStreamCfgWide entries[2 * kStreamChannels];
};
VISTREL_CFG_RECORD(NewStreamTableWide, 3584);

// What a device offers for one stream of one channel (extended form).
struct NewStreamCapsEx {
    uint32_t frameRateMask;  // bit b: b + 1 frames per second
    uint8_t reserved4[4];
    uint32_t resolutionMask;  // extended codes
    uint8_t reserved12[8];
    uint32_t encodingMask;  // bit 0: encoding 1, bit 1: encoding 2
    uint8_t reserved24[8];
    int32_t minBitRate;
    int32_t maxBitRate;
    uint8_t reserved40[8];
};
VISTREL_CFG_RECORD(NewStreamCapsEx, 48);
VISTREL_CFG_FIELD(NewStreamCapsEx, resolutionMask, 8);
VISTREL_CFG_FIELD(NewStreamCapsEx, encodingMask, 20);
VISTREL_CFG_FIELD(NewStreamCapsEx, minBitRate, 32);

struct NewStreamCfgEx {
    uint8_t reserved0[16];
    uint32_t frameRate;  // counted from 1
    uint32_t bitRate;
    uint8_t reserved24[8];
    uint32_t resolution;  // extended code
    uint8_t reserved36[4];
    uint32_t encoding;
};
VISTREL_CFG_RECORD(NewStreamCfgEx, 44);
VISTREL_CFG_FIELD(NewStreamCfgEx, frameRate, 16);
VISTREL_CFG_FIELD(NewStreamCfgEx, resolution, 32);
VISTREL_CFG_FIELD(NewStreamCfgEx, encoding, 40);

struct NewStreamTableEx {
    static constexpr int kCommand = 0x10A;
    static constexpr int kMainCommand = 0x408;
    static constexpr int kSubCommand = 0x409;
    NewStreamCapsEx mainCaps[kStreamChannels];
    NewStreamCapsEx subCaps[kStreamChannels];
    NewStreamCfgEx main[kStreamChannels];
    NewStreamCfgEx sub[kStreamChannels];
};
VISTREL_CFG_RECORD(NewStreamTableEx, 5888);
VISTREL_CFG_FIELD(NewStreamTableEx, subCaps, 1536);
VISTREL_CFG_FIELD(NewStreamTableEx, main, 3072);
VISTREL_CFG_FIELD(NewStreamTableEx, sub, 4480);

// One capability block of NewVideoSystemCfg (main at 0, sub at 56).
struct NewStreamCaps {
    static constexpr size_t kBitRates = 16;
    uint8_t reserved0[4];
    uint16_t resolutionMask;  // plain codes
    uint8_t reserved6[2];
    uint16_t maxFrameRate[2];  // one channel: NTSC, PAL
    uint16_t frameBudget[2];   // all channels, CIF frames per second: NTSC, PAL
    uint16_t encodingMask;
    uint16_t qualityMask;
    uint8_t reserved20[4];
    uint16_t bitRates[kBitRates];  // kbit/s; a 0 ends the list
};
VISTREL_CFG_RECORD(NewStreamCaps, 56);
VISTREL_CFG_FIELD(NewStreamCaps, maxFrameRate, 8);
VISTREL_CFG_FIELD(NewStreamCaps, frameBudget, 12);
VISTREL_CFG_FIELD(NewStreamCaps, encodingMask, 16);
VISTREL_CFG_FIELD(NewStreamCaps, bitRates, 24);

constexpr size_t kMainCapsOffset = 0;
constexpr size_t kSubCapsOffset = 56;
NewStreamCaps StreamCapsOf(const NewVideoSystemCfg& system, bool sub);
void SetStreamCaps(NewVideoSystemCfg& system, bool sub, const NewStreamCaps& caps);
// 0 for NTSC, 1 for any other standard: the index of maxFrameRate and frameBudget.
inline int StandardIndex(const NewVideoSystemCfg& system) { return system.videoStandard == 0 ? 0 : 1; }

// ---- Choice tables

// Plain codes: bit b of a mask offers entry b (bits 10-15 offer nothing).
struct PlainResolution {
    uint32_t code;
    const char* name;
    double budgetWeight;      // CIF units per frame, WCIF 1.5
    int checkWeight;          // the whole-number weight of a changed channel
    double fillWeight;        // the record page's resolution weight
    uint32_t defaultBitRate;  // after a main-stream change; 0 none
};
constexpr size_t kPlainResolutions = 10;
extern const PlainResolution kPlainResolutionList[kPlainResolutions];
// The entry of a code, or null for a code outside the table.
const PlainResolution* FindPlainResolution(uint32_t code);

constexpr size_t kExtResolutions = 14;
extern const char* const kExtResolutionNames[kExtResolutions];  // bit b, list order

constexpr size_t kExtBitRates = 11;
extern const uint32_t kExtBitRateList[kExtBitRates];

// Model codes whose main stream is capped at 12 frames in 720P and 1080N.
bool IsTwelveFrameModel(uint32_t modelCode);
// The dispatcher's listed models: the extended form, when bit 0 of the flag
// word is clear.
bool IsListedStreamModel(uint32_t modelCode, uint32_t flagWord);

}  // namespace vistrel::devcfg
