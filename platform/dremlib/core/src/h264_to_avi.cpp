/*
 * Converts a raw H.264 recording into an AVI file, with one video stream for each recorded
 * channel. Open must succeed first: it examines the head of the source for an optional family
 * record, a first key frame and the picture size, and leaves these for Run. Run then reads the
 * source in blocks, lets a splitter cut them into access units and writes each unit to the stream
 * its group record names. The picture size comes from parsing the sequence parameter set bit by
 * bit.
 */
#include "dremsim/h264_to_avi.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "dremsim/access_units.h"
#include "dremsim/avi_writer.h"
#include "dremsim/downloads.h"
#include "dremsim/local_media.h"
#include "dremsim/picture.h"

namespace dremsim {
namespace {

constexpr size_t kBlock = size_t(1) << 20;
constexpr size_t kHead = size_t(4) << 20;  // the first picture must show within this

// Exp-Golomb reader over a NAL unit's payload, emulation bytes dropped; stays failed after a short read.
class Bits {
public:
    Bits(const uint8_t* p, size_t n) {
        // The test looks at the input bytes, not at the output, so in 00 00 03 00 00 03 both 03
        // bytes are dropped.
        for (size_t i = 0; i < n; ++i) {
            if (i >= 2 && p[i] == 3 && p[i - 1] == 0 && p[i - 2] == 0) continue;
            rbsp_.push_back(p[i]);
        }
    }
    // Reads the highest bit first. Running out returns 0 and clears ok_, so a caller can parse on
    // and test ok() later; loops bounded by a value just read test it as they go.
    uint32_t u(int n) {
        uint32_t v = 0;
        while (n-- > 0) {
            if (at_ >= rbsp_.size() * 8) {
                ok_ = false;
                return 0;
            }
            v = v << 1 | ((rbsp_[at_ >> 3] >> (7 - (at_ & 7))) & 1);
            ++at_;
        }
        return v;
    }
    // Counts the leading zeros, then reads as many bits after the 1. For 00101 there are two
    // zeros, so the value is 3 plus the bits 01, giving 4. More than 31 zeros fail, which keeps
    // the result within 32 bits.
    uint32_t ue() {
        int zeros = 0;
        while (ok_ && u(1) == 0)
            if (++zeros > 31) ok_ = false;
        if (!ok_) return 0;
        return uint32_t((uint64_t(1) << zeros) - 1 + u(zeros));
    }
    // Codes 0, 1, 2, 3, 4 map to 0, 1, -1, 2, -2.
    int32_t se() {
        const uint32_t k = ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    bool ok() const { return ok_; }

private:
    std::vector<uint8_t> rbsp_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Offset of the first start code at or after from (its first zero byte), size when none.
size_t NextStart(const uint8_t* s, size_t size, size_t from) {
    // A zero before the three-byte code belongs to it: with 00 00 00 01 at offset 10 the match is
    // at 11 and the result is 10. It does not step back before from.
    for (size_t i = from; i + 2 < size; ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) return i > from && s[i - 1] == 0 ? i - 1 : i;
    return size;
}

// The picture size of the first sequence parameter set of an access unit.
bool UnitPictureSize(const uint8_t* u, size_t size, int* width, int* height) {
    for (size_t i = 0; i + 3 < size; ++i)
        if (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 1 && (u[i + 3] & 0x1F) == 7) {
            const size_t end = NextStart(u, size, i + 3);
            return SpsPictureSize(u + i + 3, end - i - 3, width, height);
        }
    return false;
}

}  // namespace

// nal starts at the NAL header byte, after the start code. Fields are variable in length, so even
// unused ones must be read in order to reach the size. width and height are written only on
// success.
bool SpsPictureSize(const uint8_t* nal, size_t size, int* width, int* height) {
    if (size < 4 || (nal[0] & 0x1F) != 7) return false;
    Bits b(nal + 1, size - 1);
    const uint32_t profile = b.u(8);
    b.u(16);  // constraints, level
    b.ue();   // sps id
    uint32_t chroma = 1;
    bool separate = false;
    static const uint32_t kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // Only these profiles carry the chroma format and scaling lists. For the others the format
    // stays 1, that is 4:2:0.
    if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
        chroma = b.ue();
        if (chroma > 3) return false;
        if (chroma == 3) separate = b.u(1);
        b.ue();
        b.ue();
        b.u(1);
        if (b.u(1)) {
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && b.ok(); ++i) {
                if (!b.u(1)) continue;
                int last = 8, next = 8;
                for (int j = 0; j < (i < 6 ? 16 : 64) && b.ok(); ++j) {
                    // Once next becomes 0 the list has no more deltas in the stream, so no bits
                    // may be read for its remaining entries.
                    if (next) next = (last + b.se() + 256) % 256;
                    last = next ? next : last;
                }
            }
        }
    }
    b.ue();  // log2 max frame number
    const uint32_t pocType = b.ue();
    if (pocType == 0) {
        b.ue();
    } else if (pocType == 1) {
        b.u(1);
        b.se();
        b.se();
        const uint32_t cycle = b.ue();
        if (cycle > 255) return false;
        for (uint32_t i = 0; i < cycle && b.ok(); ++i) b.se();
    } else if (pocType != 2) {
        return false;
    }
    b.ue();  // reference frames
    b.u(1);  // gaps allowed
    const uint64_t mbWidth = uint64_t(b.ue()) + 1;
    const uint64_t mapHeight = uint64_t(b.ue()) + 1;
    const uint32_t frameMbsOnly = b.u(1);
    if (!frameMbsOnly) b.u(1);
    b.u(1);  // direct 8x8
    uint64_t crop[4] = {};
    if (b.u(1))
        for (auto& c : crop) c = b.ue();
    // 1024 macroblocks are 16384 pixels, which keeps the sizes well inside int.
    if (!b.ok() || mbWidth > 1024 || mapHeight > 1024) return false;
    const bool mono = chroma == 0 || separate;
    const uint64_t unitX = mono || chroma == 3 ? 1 : 2;
    // Cropping counts in chroma sample units, doubled vertically for field coding. For 1080 lines
    // in 4:2:0 frames, 68 rows give 1088, and a bottom crop of 4 units of 2 lines leaves 1080.
    const uint64_t unitY = (mono || chroma != 1 ? 1 : 2) * (2 - frameMbsOnly);
    const uint64_t w = mbWidth * 16, h = mapHeight * 16 * (2 - frameMbsOnly);
    // A crop that leaves nothing is refused; the unsigned subtraction below would otherwise wrap.
    if (unitX * (crop[0] + crop[1]) >= w || unitY * (crop[2] + crop[3]) >= h) return false;
    *width = int(w - unitX * (crop[0] + crop[1]));
    *height = int(h - unitY * (crop[2] + crop[3]));
    return true;
}

bool H264ToAvi::Open(std::string* why) {
    size_ = source_.Size();
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size_, kHead)));
    if (head.size() < 4 || source_.ReadAt(0, head.data(), head.size()) != head.size())
        return *why = "too short or unreadable", false;
    const uint8_t* s = head.data();
    const size_t n = head.size();
    size_t lead = 0;
    while (lead < n && s[lead] == 0) ++lead;
    if (lead < 2 || lead >= n || s[lead] != 1) return *why = "no H.264 start code at the start", false;
    // The family record, when the first unit is one.
    const size_t second = NextStart(s, n, lead + 1);
    // second is where the next unit starts, or the end of the head if there is none, so only the
    // first unit is tried as a family record.
    const std::string text = ReadFamilyRecord(s, second);
    int devType = -1;
    if (!text.empty() && ParseFamilyText(text, &devType, &channels_)) {
        // The record's bytes are kept for the AVI header, and data_ moves past them so they are
        // not converted as video.
        family_.assign(s, s + second);
        data_ = second;
    }
    if (channels_.size() > size_t(AviWriter::kMaxStreams)) return *why = "more channels than an AVI file holds", false;
    // The first picture: a key frame, with the picture size of its parameter set.
    bool seen = false, key = false;
    const AccessUnitSplitter::Sink first = [&](const uint8_t* u, size_t size, bool k) {
        if (seen) return;
        seen = true;
        key = k;
        // The result is ignored on purpose of the flow: without a readable size width_ and height_
        // stay as they were, and Run has a fallback.
        UnitPictureSize(u, size, &width_, &height_);
    };
    AccessUnitSplitter split;
    split.Feed(s + data_, n - size_t(data_), first);
    // The last unit is flushed only when the head is the whole source. Otherwise it may be cut off
    // in the middle, and a picture not complete within the head counts as none.
    if (!seen && n == size_) split.Finish(first);
    if (!seen) return *why = "no H.264 picture", false;
    if (!key) return *why = "the first picture is no key frame", false;
    return true;
}

H264ToAvi::Result H264ToAvi::Run(vistrel::IFile& target, const std::function<void(int)>& percent,
                                 const std::atomic<bool>* stop, std::string* why) {
    AviFormat format;
    // 704 by 576 stands in when Open found no usable picture size.
    format.width = width_ > 0 ? width_ : 704;
    format.height = height_ > 0 ? height_ : 576;
    format.streams = channels_.empty() ? 1 : int(channels_.size());
    format.family = family_;
    AviWriter avi(target);
    frames_ = 0;
    if (!avi.Start(format)) return *why = "the AVI file cannot be written", Result::Failed;

    Result result = Result::Done;
    int stream = 0;
    std::vector<bool> started(size_t(format.streams));
    const AccessUnitSplitter::Sink add = [&](const uint8_t* u, size_t size, bool key) {
        // Feed may hand over several units for one block, so after a stop or failure the remaining
        // ones are ignored here.
        if (result != Result::Done) return;
        if (stop && stop->load()) {
            result = Result::Stopped;
            return;
        }
        // A group record names the channel of the units up to the next one.
        const std::string group = ReadGroupRecord(u, size);
        // stream outlives the call, so units without a record follow the last one named. With
        // channels 1 and 3, "channel=3" selects stream 1, starting with the unit that carries the
        // record.
        int channel = -1;
        if (!group.empty() && std::sscanf(group.c_str(), "channel=%d", &channel) == 1) {
            const auto at = std::find(channels_.begin(), channels_.end(), channel);
            stream = at == channels_.end() ? -1 : int(at - channels_.begin());
        }
        if (stream < 0) return;  // a channel the family record does not name
        // A stream has to begin with a key frame, as later pictures depend on it. Each channel
        // waits for its own.
        if (!started[size_t(stream)] && !key) return;
        started[size_t(stream)] = true;
        if (!avi.AddFrame(u, size, key, stream)) {
            *why = "a frame cannot be written";
            result = Result::Failed;
            return;
        }
        ++frames_;
    };
    int shown = 0;
    AccessUnitSplitter split;
    const auto report = [&](uint64_t done) {
        // Each whole percent is reported once and in order: a jump from 3 to 6 calls percent with
        // 4, 5 and 6.
        const int p = size_ ? int(std::min<uint64_t>(100, done * 100 / size_)) : 100;
        while (shown < p && percent) percent(++shown);
    };
    std::vector<uint8_t> block(kBlock);
    uint64_t at = data_;
    while (at < size_ && result == Result::Done) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - at));
        const size_t got = source_.ReadAt(at, block.data(), want);
        // A short read is fine, since the next one continues at the new offset. Only an empty read
        // needs a reason: a source that shrank ends normally, anything else is a failure.
        if (got == 0) {
            const std::optional<uint64_t> now = source_.TrySize();
            if (now && *now <= at) break;  // shorter than it was: converted to what is there
            *why = "source unreadable";
            result = Result::Failed;
            break;
        }
        at += got;
        split.Feed(block.data(), got, add);
        // Data without a unit boundary would otherwise pile up in the splitter without limit.
        if (split.Pending() > kMaxUnit) {
            *why = "a unit larger than " + std::to_string(kMaxUnit >> 20) + " MiB";
            result = Result::Failed;
        }
        // Bytes of the open unit are not converted yet.
        if (result == Result::Done) report(data_ + split.Fed() - split.Pending());
    }
    if (result == Result::Done) split.Finish(add);
    // Called after a stop or failure as well. Its own failure is reported only if all went well
    // before, so an earlier reason in why is kept.
    const bool finished = avi.Finish();
    if (result == Result::Done && !finished) {
        *why = "the AVI file cannot be completed";
        result = Result::Failed;
    }
    if (result == Result::Done) report(size_);
    return result;
}

// A dot inside a directory name is no extension: "a.b/clip" becomes "a.b/clip.avi". If
// "rec/clip.avi" is taken, "rec/clip_1.avi" is tried next, up to _9999; after that the result is
// empty.
std::string AviNameFor(const std::string& source, const std::function<bool(const std::string&)>& taken) {
    const size_t slash = source.find_last_of("\\/");
    const size_t dot = source.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? source.substr(0, dot) : source;
    for (int n = 0; n < 10000; ++n) {
        const std::string name = stem + (n ? "_" + std::to_string(n) : std::string()) + ".avi";
        if (!taken(name)) return name;
    }
    return {};
}

}  // namespace dremsim
