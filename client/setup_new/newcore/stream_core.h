// What the two stream pages of the newer setup share, without windows: the
// form a device delivers its stream settings in, the read and write order of
// the tables with their shadows and last accepted values, the change test, the
// choice lists and the frame-budget rule. The pages own one StreamTables each
// and call it on the user-interface thread; the device calls are passed in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vistrel/devcfg/stream_records.h"

namespace vistrel::newsetup {

enum class StreamForm { None, Plain, Wide, Extended };
// Listed-model flag 1: extended; 0: plain or wide by bit 0 of the flag word;
// any other value: none (every read and write fails).
StreamForm ChooseStreamForm(int listedModel, uint32_t flagWord);

// One channel's edited fields, whatever the layout.
struct StreamFields {
    uint32_t resolution = 0;
    uint32_t frameRate = 0;
    uint32_t encoding = 0;
    uint32_t quality = 0;
    uint32_t bitRate = 0;
    uint32_t qualityStep = 0;  // wide form only
};

// A device call with channel -1; true when the library answered nonzero.
using StreamGet = std::function<bool(int command, void* record, size_t size)>;
using StreamSet = std::function<bool(int command, const void* record, size_t size)>;

class StreamTables {
public:
    explicit StreamTables(bool sub) : sub_(sub) {}

    // Extended: 0x10A. Plain and wide: 0x107, then 0x108 or 0x109 (not asked
    // when 0x107 fails). Success copies the table to its shadow and the
    // stream's half to the last accepted values; failure copies nothing.
    bool Read(StreamForm form, const StreamGet& get);
    // The first min(channels, 32) entries of the stream in one call; success
    // copies the table to its shadow and the half to the last accepted values.
    bool Write(int channels, const StreamSet& set);
    // An edited field of the first min(channels, 32) entries differs from the
    // shadow, each compared in its own width. QualityStep counts when asked.
    bool Changed(int channels) const;

    StreamForm Form() const { return form_; }
    bool Sub() const { return sub_; }
    StreamFields Get(int channel) const;  // the working entry; channel 0-31
    void Set(int channel, const StreamFields& f);
    void SetCompareQualityStep(bool on) { compareQualityStep_ = on; }

    // Plain and wide: the stream's capability block; standard index 0 NTSC, 1 PAL.
    devcfg::NewStreamCaps Caps() const { return devcfg::StreamCapsOf(system_, sub_); }
    int Standard() const { return devcfg::StandardIndex(system_); }
    // Extended: the stream's capabilities of a channel.
    const devcfg::NewStreamCapsEx& ExtCaps(int channel) const;

    uint32_t lastResolution[devcfg::kStreamChannels] = {};
    uint32_t lastFrameRate[devcfg::kStreamChannels] = {};

    devcfg::NewVideoSystemCfg system_{};
    devcfg::NewStreamTable plain_{}, plainShadow_{};
    devcfg::NewStreamTableWide wide_{}, wideShadow_{};
    devcfg::NewStreamTableEx ext_{}, extShadow_{};

private:
    void TakeLastAccepted();
    bool sub_;
    bool compareQualityStep_ = false;
    StreamForm form_ = StreamForm::None;
};

// ---- Choice lists

struct StreamChoice {
    std::wstring text;  // shown as it stands unless lang is set
    int lang = 0;       // language string number
    uint32_t value = 0;
};
using ChoiceList = std::vector<StreamChoice>;

ChoiceList PlainResolutionChoices(uint32_t mask);
ChoiceList ExtResolutionChoices(uint32_t mask);
ChoiceList EncodingChoices(uint32_t mask);  // H.264, H.265; values 1, 2
ChoiceList QualityChoices(uint32_t mask);   // highest to lowest; values 1-6
// "%d kbps" of the block's list up to its first 0 (all 16 without one).
ChoiceList PlainBitRateChoices(const devcfg::NewStreamCaps& caps);
// The extended list between min and max, both included.
ChoiceList ExtBitRateChoices(int32_t minRate, int32_t maxRate);
// "1" to count.
ChoiceList FrameRateChoices(int count);
// One choice b + 1 per set bit b of the mask.
ChoiceList ExtFrameRateChoices(uint32_t mask);
// The position of the choice carrying value, or -1.
int ChoiceIndex(const ChoiceList& list, uint32_t value);
// The record page's resolution weight: the fill weight of the highest offered
// code of bits 0-9; current when none is offered.
double ResolutionFillWeight(uint32_t mask, double current);

// ---- Frame budget

struct ChannelPick {
    uint32_t resolution = 0;  // plain code
    uint32_t frameRate = 0;
};
// Budget minus the weighted frame rates of every channel but except (-1: none);
// WCIF weighs 1.5 and the running total is cut after each such channel.
int RemainingBudget(int budget, const std::vector<ChannelPick>& picks, int except);
// The whole-number weight of a changed channel's resolution (0 outside the table).
int CheckWeight(uint32_t resolution);
struct Reduction {
    enum Kind { None, FrameRate, BackResolution } kind = None;
    uint32_t frameRate = 0;
};
// An over-budget change: frame rate R / w when R >= w > 0; back to the last
// accepted resolution when R < w.
Reduction ReduceOverBudget(int remaining, int weight);
// HD1 limit of the sub stream and D1/WD1 cap of the main stream, at least 1.
int Hd1Limit(int maxFrameRate);
int WideCap(int maxFrameRate, double resolutionWeight);

}  // namespace vistrel::newsetup
