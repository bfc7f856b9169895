/*
 * Holds the lookup tables for stream settings, reads and writes the capability blocks inside the
 * video system record, and tests model codes against fixed lists. The capability functions copy
 * bytes at fixed offsets, with one block for the main stream and one for the sub stream.
 */
#include "vistrel/devcfg/stream_records.h"

#include <algorithm>
#include <cstring>

namespace vistrel::devcfg {

// Codes are single bits, and the rows aren't sorted by them, so rows are found by
// FindPlainResolution and not by position.
const PlainResolution kPlainResolutionList[kPlainResolutions] = {
    {1, "WCIF", 1.5, 1, 1.5, 1024},   {2, "CIF", 1, 1, 1, 768},         {4, "HD1", 2, 2, 2, 1024},
    {8, "D1", 4, 4, 4, 1536},         {16, "WHD1", 3, 3, 3, 1280},      {32, "WD1", 6, 6, 6, 1536},
    {64, "720P", 9, 9, 9, 2048},      {128, "1080P", 20, 20, 20, 2048}, {256, "QCIF", 0, 0, 0.25, 0},
    {512, "1080N", 10, 10, 10, 2048},
};

// Needs an exact match: a mask with two bits set, such as 3, finds nothing and gives null.
const PlainResolution* FindPlainResolution(uint32_t code) {
    for (const PlainResolution& r : kPlainResolutionList)
        if (r.code == code) return &r;
    return nullptr;
}

const char* const kExtResolutionNames[kExtResolutions] = {"1080P", "720P", "D1",   "HD1",  "CIF",   "QCIF", "QVGA",
                                                          "VGA",   "4CIF", "960P", "960H", "QQVGA", "SVGA", "360P"};

const uint32_t kExtBitRateList[kExtBitRates] = {128, 256, 384, 512, 768, 1024, 1536, 1792, 2048, 3072, 4096};

NewStreamCaps StreamCapsOf(const NewVideoSystemCfg& system, bool sub) {
    NewStreamCaps caps;
    // Copies the block out instead of casting a pointer into the byte array, which avoids
    // alignment trouble. Changes to the returned copy reach the record only through SetStreamCaps.
    std::memcpy(&caps, system.reserved0 + (sub ? kSubCapsOffset : kMainCapsOffset), sizeof caps);
    return caps;
}

void SetStreamCaps(NewVideoSystemCfg& system, bool sub, const NewStreamCaps& caps) {
    // Uses the same offsets as StreamCapsOf and leaves the other stream's block alone. The
    // assertion below guards the copy from running past reserved0.
    std::memcpy(system.reserved0 + (sub ? kSubCapsOffset : kMainCapsOffset), &caps, sizeof caps);
}
static_assert(kSubCapsOffset + sizeof(NewStreamCaps) <= sizeof(NewVideoSystemCfg::reserved0),
              "both capability blocks lie before the video standard");

bool IsTwelveFrameModel(uint32_t code) {
    static const uint32_t kModels[] = {7522, 7603,  7604,  7606,  7607,  7608, 7609,
                                       7610, 10703, 11903, 12404, 12405, 13001};
    return std::find(std::begin(kModels), std::end(kModels), code) != std::end(kModels);
}

bool IsListedStreamModel(uint32_t code, uint32_t flagWord) {
    static const uint32_t kModels[] = {5400,  7400,  7401,  7402,  10600, 10601, 10602, 11700,
                                       11701, 12000, 12001, 12002, 12100, 12101, 12102};
    // A set lowest bit of flagWord rules out even a listed model: 12100 passes with flagWord 2 but
    // not with 3.
    return !(flagWord & 1) && std::find(std::begin(kModels), std::end(kModels), code) != std::end(kModels);
}

}  // namespace vistrel::devcfg
