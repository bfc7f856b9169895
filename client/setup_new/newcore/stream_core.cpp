/*
 * Keeps a device's stream settings in one of three record forms and gives callers one view of
 * them, StreamFields. Read takes the form, fills the working table and copies it to a shadow; Set
 * edits the working table, Changed compares it with the shadow, and Write sends the main or sub
 * entries, as sub_ says, and renews the shadow on success. The list functions turn capability
 * masks and limits into choices, and the last group works out which frame rates fit a shared
 * budget.
 */
#include "stream_core.h"

#include <algorithm>

#include "lang_ids.h"

using namespace vistrel::devcfg;

namespace vistrel::newsetup {

namespace {

// In the plain and wide tables the main entries come first and the sub entries start at kHalf; the
// extended table has separate arrays for them.
constexpr size_t kHalf = kStreamChannels;

// Limits the count to what one stream's entries hold. A count of 0 or less gives 0, on which Write
// fails and Changed reports no change.
size_t Entries(int channels) { return channels <= 0 ? 0 : std::min(size_t(channels), kHalf); }

}  // namespace

// The flag's lowest bit matters for listedModel 0 alone. Values other than 0 and 1 give None, for
// which Read returns false.
StreamForm ChooseStreamForm(int listedModel, uint32_t flagWord) {
    if (listedModel == 1) return StreamForm::Extended;
    if (listedModel == 0) return flagWord & 1 ? StreamForm::Wide : StreamForm::Plain;
    return StreamForm::None;
}

// A shadow is renewed only after all reads of its form succeed, so a failed read leaves the
// shadows as they were.
bool StreamTables::Read(StreamForm form, const StreamGet& get) {
    form_ = form;
    switch (form) {
    case StreamForm::Extended:
        ext_ = NewStreamTableEx{};
        if (!get(NewStreamTableEx::kCommand, &ext_, sizeof ext_)) return false;
        extShadow_ = ext_;
        return true;
    case StreamForm::Plain:
    case StreamForm::Wide: {
        system_ = NewVideoSystemCfg{};
        if (!get(NewVideoSystemCfg::kCommand, &system_, sizeof system_)) return false;
        const bool ok = form == StreamForm::Plain ? get(NewStreamTable::kCommand, &plain_, sizeof plain_)
                                                  : get(NewStreamTableWide::kCommand, &wide_, sizeof wide_);
        if (!ok) return false;
        // Copying both shadows saves a second test of the form; the table that was not read is
        // just copied as it stands.
        plainShadow_ = plain_;
        wideShadow_ = wide_;
        // Goes through Get, which depends on form_ and the tables, so it has to come after both
        // are set.
        TakeLastAccepted();
        return true;
    }
    case StreamForm::None: break;
    }
    return false;
}

// Sends the first n entries of the current stream in one block: with 4 channels and sub_ set, the
// plain form sends entries kHalf to kHalf + 3.
bool StreamTables::Write(int channels, const StreamSet& set) {
    const size_t n = Entries(channels);
    const size_t first = sub_ ? kHalf : 0;
    bool ok = false;
    switch (form_) {
    case StreamForm::Extended:
        ok = n && set(sub_ ? NewStreamTableEx::kSubCommand : NewStreamTableEx::kMainCommand,
                      sub_ ? ext_.sub : ext_.main, n * sizeof(NewStreamCfgEx));
        if (ok) extShadow_ = ext_;
        return ok;
    case StreamForm::Plain:
        ok = n && set(sub_ ? NewStreamTable::kSubCommand : NewStreamTable::kMainCommand, &plain_.entries[first],
                      n * sizeof(NewStreamCfg));
        if (ok) plainShadow_ = plain_;
        break;
    case StreamForm::Wide:
        ok = n && set(sub_ ? NewStreamTableWide::kSubCommand : NewStreamTableWide::kMainCommand, &wide_.entries[first],
                      n * sizeof(NewStreamCfgWide));
        if (ok) wideShadow_ = wide_;
        break;
    case StreamForm::None: return false;
    }
    // The extended form has already returned, so its writes do not touch the last accepted values.
    if (ok) TakeLastAccepted();
    return ok;
}

// Records all kHalf channels of the stream sub_ selects, not just those the device has.
void StreamTables::TakeLastAccepted() {
    for (size_t c = 0; c < kHalf; ++c) {
        const StreamFields f = Get(int(c));
        lastResolution[c] = f.resolution;
        lastFrameRate[c] = f.frameRate;
    }
}

// Compares the editable fields one by one instead of whole records, so a difference elsewhere in a
// record does not count as a change.
bool StreamTables::Changed(int channels) const {
    const size_t n = Entries(channels), first = sub_ ? kHalf : 0;
    for (size_t c = 0; c < n; ++c) {
        switch (form_) {
        case StreamForm::Extended: {
            const NewStreamCfgEx& a = sub_ ? ext_.sub[c] : ext_.main[c];
            const NewStreamCfgEx& b = sub_ ? extShadow_.sub[c] : extShadow_.main[c];
            if (a.resolution != b.resolution || a.frameRate != b.frameRate || a.encoding != b.encoding ||
                a.bitRate != b.bitRate)
                return true;
            break;
        }
        case StreamForm::Plain: {
            const NewStreamCfg& a = plain_.entries[first + c];
            const NewStreamCfg& b = plainShadow_.entries[first + c];
            if (a.resolution != b.resolution || a.frameRate != b.frameRate || a.encoding != b.encoding ||
                a.quality != b.quality || a.bitRate != b.bitRate)
                return true;
            break;
        }
        case StreamForm::Wide: {
            const NewStreamCfgWide& a = wide_.entries[first + c];
            const NewStreamCfgWide& b = wideShadow_.entries[first + c];
            // qualityStep counts only when compareQualityStep_ is set; otherwise an edit to it
            // alone reports no change.
            if (a.resolution != b.resolution || a.frameRate != b.frameRate || a.encoding != b.encoding ||
                a.quality != b.quality || a.bitRate != b.bitRate ||
                (compareQualityStep_ && a.qualityStep != b.qualityStep))
                return true;
            break;
        }
        case StreamForm::None: return false;
        }
    }
    return false;
}

StreamFields StreamTables::Get(int channel) const {
    StreamFields f;
    // A channel out of range gives default fields, and Set ignores it, so callers need no check of
    // their own.
    if (channel < 0 || size_t(channel) >= kHalf) return f;
    const size_t c = size_t(channel), i = (sub_ ? kHalf : 0) + c;
    switch (form_) {
    case StreamForm::Extended: {
        const NewStreamCfgEx& e = sub_ ? ext_.sub[c] : ext_.main[c];
        // The extended form fills neither quality nor qualityStep; both keep their defaults, and
        // Set drops them for this form.
        f.resolution = e.resolution;
        f.frameRate = e.frameRate;
        f.encoding = e.encoding;
        f.bitRate = e.bitRate;
        break;
    }
    case StreamForm::Plain: {
        const NewStreamCfg& e = plain_.entries[i];
        // The closing 0 is qualityStep, which this form does not carry.
        f = {e.resolution, e.frameRate, e.encoding, e.quality, e.bitRate, 0};
        break;
    }
    case StreamForm::Wide: {
        const NewStreamCfgWide& e = wide_.entries[i];
        f = {e.resolution, e.frameRate, e.encoding, e.quality, e.bitRate, e.qualityStep};
        break;
    }
    case StreamForm::None: break;
    }
    return f;
}

void StreamTables::Set(int channel, const StreamFields& f) {
    if (channel < 0 || size_t(channel) >= kHalf) return;
    const size_t c = size_t(channel), i = (sub_ ? kHalf : 0) + c;
    switch (form_) {
    case StreamForm::Extended: {
        NewStreamCfgEx& e = sub_ ? ext_.sub[c] : ext_.main[c];
        e.resolution = f.resolution;
        e.frameRate = f.frameRate;
        e.encoding = f.encoding;
        e.bitRate = f.bitRate;
        break;
    }
    case StreamForm::Plain: {
        NewStreamCfg& e = plain_.entries[i];
        // The plain form stores 16 bits per field, so a larger value loses its upper part: 70000
        // would become 4464.
        e.resolution = uint16_t(f.resolution);
        e.frameRate = uint16_t(f.frameRate);
        e.encoding = uint16_t(f.encoding);
        e.quality = uint16_t(f.quality);
        e.bitRate = uint16_t(f.bitRate);
        break;
    }
    case StreamForm::Wide: {
        NewStreamCfgWide& e = wide_.entries[i];
        e.resolution = f.resolution;
        e.frameRate = f.frameRate;
        e.encoding = f.encoding;
        e.quality = f.quality;
        e.bitRate = f.bitRate;
        e.qualityStep = f.qualityStep;
        break;
    }
    case StreamForm::None: break;
    }
}

// Returns a reference and so needs a valid entry for any channel: -1 gives the first one, too high
// a number the last. The contents come from the last extended Read.
const NewStreamCapsEx& StreamTables::ExtCaps(int channel) const {
    const size_t c = channel < 0 ? 0 : std::min(size_t(channel), kHalf - 1);
    return sub_ ? ext_.subCaps[c] : ext_.mainCaps[c];
}

// ---- Choice lists

namespace {

// Widens char by char, which is right for plain ASCII names only.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

}  // namespace

// Bit b of the mask offers entry b of the list, but the choice's value is that entry's code and
// not the bit.
ChoiceList PlainResolutionChoices(uint32_t mask) {
    ChoiceList out;
    for (size_t b = 0; b < kPlainResolutions; ++b)
        if (mask >> b & 1) out.push_back({Wide(kPlainResolutionList[b].name), 0, kPlainResolutionList[b].code});
    return out;
}

// Here the value is the bit itself: bit 3 gives 8.
ChoiceList ExtResolutionChoices(uint32_t mask) {
    ChoiceList out;
    for (size_t b = 0; b < kExtResolutions; ++b)
        if (mask >> b & 1) out.push_back({Wide(kExtResolutionNames[b]), 0, uint32_t(1) << b});
    return out;
}

ChoiceList EncodingChoices(uint32_t mask) {
    // Labels are found by adding the bit number to the first language number, so the two must stay
    // adjacent. Values start at 1: a mask of 2 gives one choice, H265 with value 2.
    static_assert(lang::kH265 == lang::kH264 + 1);
    ChoiceList out;
    for (uint32_t b = 0; b < 2; ++b)
        if (mask >> b & 1) out.push_back({L"", lang::kH264 + int(b), b + 1});
    return out;
}

ChoiceList QualityChoices(uint32_t mask) {
    // The same scheme over six consecutive language numbers: mask 0x21 offers the highest quality
    // as 1 and the lowest as 6.
    static_assert(lang::kLowest == lang::kHighest + 5);
    ChoiceList out;
    for (uint32_t b = 0; b < 6; ++b)
        if (mask >> b & 1) out.push_back({L"", lang::kHighest + int(b), b + 1});
    return out;
}

namespace {

StreamChoice Kbps(uint32_t v) { return {std::to_wstring(v) + L" kbps", 0, v}; }

}  // namespace

ChoiceList PlainBitRateChoices(const NewStreamCaps& caps) {
    ChoiceList out;
    for (uint16_t v : caps.bitRates) {
        // The first 0 ends the list; rates after it are not offered.
        if (v == 0) break;
        out.push_back(Kbps(v));
    }
    return out;
}

ChoiceList ExtBitRateChoices(int32_t minRate, int32_t maxRate) {
    ChoiceList out;
    // Both limits are included. Comparing in 64 bits keeps a negative limit negative, where a
    // comparison with the unsigned rate would turn it into a huge number.
    for (uint32_t v : kExtBitRateList)
        if (int64_t(minRate) <= int64_t(v) && int64_t(v) <= int64_t(maxRate)) out.push_back(Kbps(v));
    return out;
}

// A count of 0 or less gives an empty list.
ChoiceList FrameRateChoices(int count) {
    ChoiceList out;
    for (int v = 1; v <= count; ++v) out.push_back({std::to_wstring(v), 0, uint32_t(v)});
    return out;
}

ChoiceList ExtFrameRateChoices(uint32_t mask) {
    ChoiceList out;
    // Bit b stands for b + 1 frames, so mask 0x01000001 offers 1 and 25.
    for (uint32_t b = 0; b < 32; ++b)
        if (mask >> b & 1) out.push_back({std::to_wstring(b + 1), 0, b + 1});
    return out;
}

// Gives the position in this list, which shifts with the mask, so a stored value has to be looked
// up again whenever the list is rebuilt.
int ChoiceIndex(const ChoiceList& list, uint32_t value) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == value) return int(i);
    return -1;
}

double ResolutionFillWeight(uint32_t mask, double current) {
    // Searches from the top bit down, so the last resolution offered decides. b is tested before
    // it is lowered, which lets the unsigned counter reach 0 and stop there. With no known bit
    // set, current is kept.
    for (size_t b = kPlainResolutions; b-- > 0;)
        if (mask >> b & 1) return kPlainResolutionList[b].fillWeight;
    return current;
}

// ---- Frame budget

int RemainingBudget(int budget, const std::vector<ChannelPick>& picks, int except) {
    int64_t total = 0;
    for (size_t k = 0; k < picks.size(); ++k) {
        // The excepted channel is left out, so the result is what that channel may use. A negative
        // except leaves no channel out.
        if (int(k) == except) continue;
        const ChannelPick& p = picks[k];
        if (p.resolution == 1) {
            // Resolution 1 costs one and a half per frame, and the cast drops the fraction after
            // each addition: 25 frames on an empty total count as 37.
            total = int64_t(double(total) + double(p.frameRate) * 1.5);
        } else if (const PlainResolution* r = FindPlainResolution(p.resolution)) {
            // A resolution that is not in the list costs nothing.
            total += int64_t(p.frameRate) * r->checkWeight;
        }
    }
    const int64_t r = int64_t(budget) - total;
    // May be negative when the other channels already exceed the budget; the limits guard the
    // conversion back to int.
    return int(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

int CheckWeight(uint32_t resolution) {
    const PlainResolution* r = FindPlainResolution(resolution);
    // An unknown resolution weighs 0, for which ReduceOverBudget never proposes a frame rate.
    return r ? r->checkWeight : 0;
}

// With weight 4, a remainder of 50 allows 12 frames, while 3 cannot carry even one and asks for
// the earlier resolution. With weight 0 and a remainder of 0 or more, the result keeps its default
// kind.
Reduction ReduceOverBudget(int remaining, int weight) {
    Reduction out;
    if (weight > 0 && remaining >= weight) {
        out.kind = Reduction::FrameRate;
        out.frameRate = uint32_t(remaining / weight);
    } else if (remaining < weight) {
        out.kind = Reduction::BackResolution;
    }
    return out;
}

// 25 gives 12; a maximum of 1 still gives 1, not 0.
int Hd1Limit(int maxFrameRate) { return std::max(1, maxFrameRate / 2); }

int WideCap(int maxFrameRate, double resolutionWeight) {
    // Written as a negation so that NaN also takes this branch, as do zero and negative weights,
    // before the division. Otherwise 25 at weight 1.5 gives 16.
    if (!(resolutionWeight > 0)) return std::max(1, maxFrameRate);
    return std::max(1, int(double(maxFrameRate) / resolutionWeight));
}

}  // namespace vistrel::newsetup
