// The stream settings of DevType 2 devices: which form a device speaks, the
// default capability blocks and stream tables built from the world, and where
// a write of one stream's entries lands in the stored table.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dremsim/config_store.h"
#include "vistrel/bytes.h"
#include "vistrel/devcfg/stream_records.h"

namespace dremsim {

using namespace vistrel::devcfg;

namespace {

// The copy is the raw storage, exactly sizeof r bytes, padding and unused entries included. R has
// to be a flat type, because a pointer or container member would be copied as an address and not
// as its content.
template <class R>
std::vector<uint8_t> Bytes(const R& r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(p, p + sizeof r);
}

// The word occupies bytes 36 to 39, so a block shorter than 40 bytes yields 0. StreamFormOf then
// sees no flag set, which means Plain unless the model is a listed one.
uint32_t FlagWord(const SimDevice& d) {
    const std::vector<uint8_t> info = InfoBlock(d);
    return info.size() >= 40 ? vistrel::LoadU32(info.data() + 36) : 0;
}

// The sign is tested before the cast: -1 as a size_t would be huge, and the cap would turn it into
// a full kStreamChannels.
size_t Channels(const SimDevice& d) { return d.channels < 0 ? 0 : std::min(size_t(d.channels), kStreamChannels); }

uint16_t MaxRate(const SimDevice& d) { return d.videoStandard == 0 ? 30 : 25; }

NewStreamCaps Caps(const SimDevice& d, bool sub) {
    NewStreamCaps c{};
    // A device without channels still gets the budget of one channel, so neither budget is zero.
    const uint16_t ch = uint16_t(d.channels < 1 ? 1 : d.channels);
    c.resolutionMask = sub ? (2 | 4 | 256) : (2 | 4 | 8);  // CIF, HD1, QCIF / CIF, HD1, D1
    c.maxFrameRate[0] = 30;
    c.maxFrameRate[1] = 25;
    // Every channel at its default resolution and full rate fits.
    c.frameBudget[0] = uint16_t(ch * 30 * (sub ? 1 : 4));
    c.frameBudget[1] = uint16_t(ch * 25 * (sub ? 1 : 4));
    // With 4 channels the 25-frame budget is 4 * 25 * 4 = 400 for main and 4 * 25 * 1 = 100 for
    // sub.
    c.encodingMask = 3;
    c.qualityMask = 0x3F;
    // memcpy moves raw bytes, so both lists need the element type of c.bitRates. Slots that a list
    // does not reach keep the zero from c{}.
    const uint16_t mainRates[] = {256, 512, 768, 1024, 1536, 2048};
    const uint16_t subRates[] = {64, 128, 256, 384, 512};
    if (sub)
        std::memcpy(c.bitRates, subRates, sizeof subRates);
    else
        std::memcpy(c.bitRates, mainRates, sizeof mainRates);
    return c;
}

}  // namespace

StreamForm StreamFormOf(const SimDevice& d) {
    const uint32_t flags = FlagWord(d);
    // The model list outranks flag bit 0: a listed model with the bit set is Extended, not Wide.
    if (IsListedStreamModel(d.modelCode, flags)) return StreamForm::Extended;
    return flags & 1 ? StreamForm::Wide : StreamForm::Plain;
}

uint32_t StreamTableCommand(StreamForm form) {
    switch (form) {
    case StreamForm::Plain: return NewStreamTable::kCommand;
    case StreamForm::Wide: return NewStreamTableWide::kCommand;
    case StreamForm::Extended: return NewStreamTableEx::kCommand;
    }
    return 0;
}

// Fills only the first n channels and leaves the later entries zero. A number that is none of the
// four stream records gives an empty vector. The defaults have to stay within the capability
// blocks: main resolution 8 is in the mask 2 | 4 | 8, and bit rate 1536 is in mainRates.
std::vector<uint8_t> StreamDefault(const SimDevice& d, uint32_t record) {
    const size_t n = Channels(d);
    const uint16_t rate = MaxRate(d);
    switch (record) {
    case NewVideoSystemCfg::kCommand: {
        NewVideoSystemCfg r{};
        SetStreamCaps(r, false, Caps(d, false));
        SetStreamCaps(r, true, Caps(d, true));
        r.videoStandard = uint32_t(d.videoStandard);
        return Bytes(r);
    }
    case NewStreamTable::kCommand: {
        auto t = std::make_unique<NewStreamTable>();
        std::memset(t.get(), 0, sizeof *t);
        for (size_t c = 0; c < n; ++c) {
            t->entries[c] = NewStreamCfg{};
            t->entries[c].resolution = 8;
            t->entries[c].frameRate = rate;
            t->entries[c].encoding = 1;
            t->entries[c].quality = 3;
            t->entries[c].bitRate = 1536;
            // Sub entries start at kStreamChannels whatever the channel count, so on a 4-channel
            // device the first one is not at index 4. StreamWriteTarget relies on the same split.
            NewStreamCfg& s = t->entries[kStreamChannels + c];
            s.resolution = 2;
            s.frameRate = rate;
            s.encoding = 1;
            s.quality = 3;
            s.bitRate = 256;
        }
        return Bytes(*t);
    }
    case NewStreamTableWide::kCommand: {
        auto t = std::make_unique<NewStreamTableWide>();
        std::memset(t.get(), 0, sizeof *t);
        for (size_t c = 0; c < n; ++c) {
            // The values are positional and have to follow the declared field order. The one after
            // the bit rate is 1 for main and 0 for sub.
            t->entries[c] = {8, rate, 1, 3, {}, 1536, 1, {}};
            t->entries[kStreamChannels + c] = {2, rate, 1, 3, {}, 256, 0, {}};
        }
        return Bytes(*t);
    }
    case NewStreamTableEx::kCommand: {
        auto t = std::make_unique<NewStreamTableEx>();
        std::memset(t.get(), 0, sizeof *t);
        for (size_t c = 0; c < n; ++c) {
            NewStreamCapsEx& m = t->mainCaps[c];
            // Sets the lowest rate bits: 25 gives 0x1FFFFFF and 30 gives 0x3FFFFFFF. The shift is
            // defined because MaxRate stays below 32.
            m.frameRateMask = (1u << rate) - 1;
            m.resolutionMask = 1 | 2 | 4;  // 1080P, 720P, D1
            m.encodingMask = 3;
            m.minBitRate = 512;
            m.maxBitRate = 4096;
            NewStreamCapsEx& s = t->subCaps[c];
            s.frameRateMask = (1u << rate) - 1;
            s.resolutionMask = 4 | 16 | 32;  // D1, CIF, QCIF
            s.encodingMask = 3;
            s.minBitRate = 128;
            s.maxBitRate = 1024;
            t->main[c].resolution = 2;
            t->main[c].frameRate = rate;
            t->main[c].bitRate = 2048;
            t->main[c].encoding = 1;
            t->sub[c].resolution = 16;
            t->sub[c].frameRate = rate;
            t->sub[c].bitRate = 512;
            t->sub[c].encoding = 1;
        }
        return Bytes(*t);
    }
    }
    return {};
}

// On success record and offset say where the entries go, main or sub half; on failure only why is
// set.
bool StreamWriteTarget(const SimDevice& d, uint32_t command, size_t size, uint32_t* record, size_t* offset,
                       std::string* why) {
    const bool ext = command == NewStreamTableEx::kMainCommand || command == NewStreamTableEx::kSubCommand;
    const bool sub = command == NewStreamTable::kSubCommand || command == NewStreamTableWide::kSubCommand ||
                     command == NewStreamTableEx::kSubCommand;
    // The ranges sort the command but do not check it, so the caller has to pass a stream write
    // command; an unrelated number would land in one of the forms too.
    const StreamForm form = command <= 0x405   ? StreamForm::Plain
                            : command <= 0x407 ? StreamForm::Wide
                                               : StreamForm::Extended;
    if (StreamFormOf(d) != form) {
        *why = "the device speaks the stream form of 0x" + [&] {
            char b[8];
            std::snprintf(b, sizeof b, "%X", unsigned(StreamTableCommand(StreamFormOf(d))));
            return std::string(b);
        }();
        return false;
    }
    const size_t entry = ext ? sizeof(NewStreamCfgEx) : sizeof(NewStreamCfg);
    // Zero needs its own test, because 0 % entry is 0 as well.
    if (size == 0 || size % entry || size / entry > kStreamChannels) {
        *why = "buffer of " + std::to_string(size) + " bytes, not 1 to 32 entries of " + std::to_string(entry);
        return false;
    }
    *record = StreamTableCommand(form);
    *offset = ext ? (sub ? offsetof(NewStreamTableEx, sub) : offsetof(NewStreamTableEx, main))
                  : (sub ? kStreamChannels * entry : 0);
    return true;
}

}  // namespace dremsim
