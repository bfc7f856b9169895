// Fuzzes the stream pages' portable logic with device records of any content: the first bytes
// pick the form, the stream and the channel count, the rest is what the device answers to each
// read (zeros past the input's end). Properties: a table just read, or just written, shows no
// change; setting a channel's own fields back changes nothing, setting another value does; a
// write sends exactly the stream's entries of the table; the choice lists offer each value
// once (the device's bit-rate list as it gives it) and only values their capabilities allow; a frame-rate cut fits the budget; the plain
// and wide forms take the stream's values as the last accepted ones at each read and write.
#include <bitset>
#include <cstring>
#include <vector>

#include "stream_core.h"

using namespace vistrel::newsetup;
using namespace vistrel::devcfg;

namespace {

void CheckList(const ChoiceList& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (ChoiceIndex(list, list[i].value) != int(i)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const StreamForm form = ChooseStreamForm(data[0] % 3, data[0] >> 2);
    const bool sub = data[1] & 1;
    const int channels = int(int8_t(data[2]));
    const int pick = data[3] % 40 - 4;
    size_t at = 4;
    StreamTables t(sub);
    const bool read = t.Read(form, [&](int, void* record, size_t n) {
        std::memset(record, 0, n);
        const size_t take = size - at < n ? size - at : n;
        std::memcpy(record, data + at, take);
        at += take;
        return true;
    });
    if (read != (form != StreamForm::None)) __builtin_trap();
    if (!read) return 0;
    t.SetCompareQualityStep(data[1] & 2);
    const int n = channels <= 0 ? 0 : channels > 32 ? 32 : channels;
    if (t.Changed(channels)) __builtin_trap();
    for (int c = -2; c < 34; ++c) t.Set(c, t.Get(c));
    if (t.Changed(channels)) __builtin_trap();

    if (pick >= 0 && pick < n) {
        StreamFields f = t.Get(pick);
        f.resolution = (f.resolution + 1) & 0xFFFF;
        t.Set(pick, f);
        if (!t.Changed(channels)) __builtin_trap();
        if (t.Get(pick).resolution != f.resolution) __builtin_trap();
    }
    std::vector<uint8_t> sent;
    const bool wrote = t.Write(channels, [&](int, const void* record, size_t bytes) {
        sent.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + bytes);
        return true;
    });
    if (wrote != (n > 0)) __builtin_trap();
    if (wrote) {
        const size_t first = sub ? kStreamChannels : 0;
        const void* want = form == StreamForm::Extended ? static_cast<const void*>(sub ? t.ext_.sub : t.ext_.main)
                           : form == StreamForm::Plain  ? static_cast<const void*>(&t.plain_.entries[first])
                                                        : static_cast<const void*>(&t.wide_.entries[first]);
        if (std::memcmp(sent.data(), want, sent.size()) != 0) __builtin_trap();
        if (t.Changed(channels)) __builtin_trap();
        // The last accepted values belong to the plain and wide forms' frame budget.
        for (int c = 0; form != StreamForm::Extended && c < int(kStreamChannels); ++c)
            if (t.lastResolution[c] != t.Get(c).resolution || t.lastFrameRate[c] != t.Get(c).frameRate)
                __builtin_trap();
    }

    const NewStreamCaps caps = t.Caps();
    const NewStreamCapsEx& ext = t.ExtCaps(pick);
    const ChoiceList lists[] = {PlainResolutionChoices(caps.resolutionMask), ExtResolutionChoices(ext.resolutionMask),
                                EncodingChoices(caps.encodingMask | ext.encodingMask), QualityChoices(caps.qualityMask),
                                ExtFrameRateChoices(ext.frameRateMask),
                                FrameRateChoices(caps.maxFrameRate[t.Standard()] % 256)};
    for (const ChoiceList& l : lists) CheckList(l);
    if (lists[4].size() != std::bitset<32>(ext.frameRateMask).count()) __builtin_trap();
    // The device's own bit-rate list, as it gives it (a repeated rate is shown twice).
    const ChoiceList rates = PlainBitRateChoices(caps);
    if (rates.size() > NewStreamCaps::kBitRates) __builtin_trap();
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i].value != caps.bitRates[i] || rates[i].value == 0) __builtin_trap();
    for (const StreamChoice& c : ExtBitRateChoices(ext.minBitRate, ext.maxBitRate))
        if (int64_t(c.value) < ext.minBitRate || int64_t(c.value) > ext.maxBitRate) __builtin_trap();

    std::vector<ChannelPick> picks;
    for (int c = 0; c < n; ++c) picks.push_back({t.Get(c).resolution, t.Get(c).frameRate});
    const int budget = caps.frameBudget[t.Standard()];
    const int remaining = RemainingBudget(budget, picks, pick);
    const int weight = CheckWeight(t.Get(pick < 0 ? 0 : pick).resolution);
    const Reduction r = ReduceOverBudget(remaining, weight);
    if (r.kind == Reduction::FrameRate && (weight <= 0 || int64_t(r.frameRate) * weight > remaining)) __builtin_trap();
    if (Hd1Limit(caps.maxFrameRate[0]) < 1 || WideCap(caps.maxFrameRate[1], ResolutionFillWeight(caps.resolutionMask, 1.0)) < 1)
        __builtin_trap();
    return 0;
}
