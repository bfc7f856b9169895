/*
 * Opens an AVI recording and hands out its frames forward, backward by key frames, or skipping
 * ahead, with seeking by time or by key frame. Open runs Parse, which walks the top-level chunks
 * for the stream headers, the frame data, the index and the time table; FormIndex then makes the
 * index offsets absolute and lists the whole video frames in video_. Forward reading follows the
 * chunks in the file from pos_ and does not consult the index, while the jumps take a new pos_
 * from video_ or entries_. current_ is the matching frame number in video_. Close puts all of this
 * back to the unopened state.
 */
#include "qdplay/avi_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "vistrel/bytes.h"

namespace qdplay {

using vistrel::LoadU16;
using vistrel::LoadU32;

namespace {

constexpr uint32_t kMaxHeaderList = 1 << 20;
// A multiple of both 16 and 8, so a block holds whole index entries (4096) or whole time stamps
// (8192) and none is split between two reads.
constexpr size_t kReadBlock = 64 * 1024;  // the index and the time table are read in blocks

// Compares without regard to case, so "00DB" equals "00db"; b needs no terminator, as exactly n
// bytes are read from each side.
bool Same(const void* a, const char* b, size_t n = 4) {
    const auto* p = static_cast<const uint8_t*>(a);
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(p[i]) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// AVI chunks are padded to an even length: 5 becomes 6. In 64 bits the largest odd 32-bit size
// does not wrap to 0.
uint64_t Even(uint64_t n) { return n + (n & 1); }

}  // namespace

// All or nothing: a partly available range counts as failure. Subtracting from size_ instead of
// adding at and n keeps huge offsets from a damaged file from overflowing.
bool QDAVIFileReader::ReadAt(uint64_t at, void* p, size_t n) {
    return at <= size_ && n <= size_ - at && file_->ReadAt(at, p, n) == n;
}

bool QDAVIFileReader::Open(const std::string& path) {
    Close();
    file_ = fs_.Open(path, vistrel::FileMode::Read);
    if (!file_) return false;
    size_ = file_->Size();
    if (!Parse()) {
        Close();
        return false;
    }
    return true;
}

void QDAVIFileReader::Close() {
    file_.reset();
    size_ = 0;
    kind_ = 1;
    kind2Flags_ = false;
    frameRate_ = 0;
    headerFrames_ = width_ = height_ = 0;
    videoStream_ = audioStream_ = -1;
    videoFormat_ = haveHeaderList_ = false;
    channels_ = 0;
    sampleRate_ = 0;
    audioBytes_ = movi_ = pos_ = 0;
    entries_.clear();
    video_.clear();
    times_.clear();
    keyCount_ = 0;
    current_ = 0;
    aheadNext_ = 0;
}

// Changes how chunks are read from now on; the index keeps the kind that was set while Parse ran,
// and Close goes back to 1.
int QDAVIFileReader::SetKind(uint16_t kind) {
    if (!file_) return 0;
    kind_ = kind;
    return 1;
}

bool QDAVIFileReader::Parse() {
    uint8_t riff[12];
    if (!ReadAt(0, riff, 12) || !Same(riff, "RIFF") || !Same(riff + 8, "AVI ")) return false;
    uint64_t at = 12;
    uint8_t head[12];
    // Ends when no further chunk head fits. A data list whose stated size runs past the end of the
    // file stops the walk here, with movi_ already noted.
    while (ReadAt(at, head, 8)) {
        const uint64_t size = Even(LoadU32(head + 4));
        if (Same(head, "LIST")) {
            // A list's size includes its 4-byte type, so the content is 4 bytes shorter and starts
            // 12 bytes after the head.
            if (size < 4 || !ReadAt(at + 8, head + 8, 4)) break;
            const uint64_t rest = size - 4;
            if (Same(head + 8, "hdrl")) {
                if (rest == 77788 || rest > kMaxHeaderList) return false;
                std::vector<uint8_t> list{};
                list.resize(size_t(rest));
                if (!ReadAt(at + 12, list.data(), list.size())) return false;
                if (rest == 296) kind_ = 2;
                if (!ParseHeaderList(list)) return false;
                haveHeaderList_ = true;
            } else if (Same(head + 8, "movi") && !movi_) {
                // Points at the first chunk inside the list; the type word itself is at movi_ - 4,
                // which FormIndex relies on. Later lists of this type are ignored.
                movi_ = at + 12;
            }
        } else if (Same(head, "idx1")) {
            // An index or time table the file ends inside of was cut while the recording was
            // closed: it is left out (the index is then rebuilt from the chunks).
            const uint32_t indexSize = LoadU32(head + 4);
            // The subtraction cannot wrap, since the 8-byte head at this position has just been
            // read.
            if (uint64_t(indexSize / 16) * 16 > size_ - at - 8) break;
            if (!ReadIndex(at + 8, indexSize)) return false;
            const uint64_t next = at + 8 + size;
            uint8_t junk[8];
            // The time table is a JUNK chunk directly behind the index, holding one 64-bit time
            // per video frame: times_[i] is used with video_[i].
            if (ReadAt(next, junk, 8) && Same(junk, "JUNK")) {
                const uint64_t n = LoadU32(junk + 4) / 8;
                if (n * 8 > size_ - next - 8) break;
                // Times past the entries the index may hold belong to no frame.
                times_.resize(size_t(std::min<uint64_t>(n, kMaxIndexEntries)));
                uint8_t block[kReadBlock];
                for (size_t i = 0; i < times_.size(); i += kReadBlock / 8) {
                    const size_t k = std::min(times_.size() - i, kReadBlock / 8);
                    if (!ReadAt(next + 8 + i * 8, block, k * 8)) return false;
                    for (size_t j = 0; j < k; ++j) times_[i + j] = vistrel::LoadU64(block + j * 8);
                }
            }
        }
        at += 8 + size;
    }
    if (!haveHeaderList_ || !movi_ || videoStream_ < 0 || !videoFormat_ || headerFrames_ == 0) return false;
    // Has to come before FormIndex, which uses kind_ to work out how many bytes lie behind each
    // payload.
    if (kind2Flags_) kind_ = 2;
    // Builds the chunk name from the stream number in two decimal digits: stream 1 gives "01db"
    // for video or "01wb" for audio.
    const auto tag = [](char* out, int stream, const char* suffix) {
        out[0] = char('0' + stream / 10 % 10);
        out[1] = char('0' + stream % 10);
        out[2] = suffix[0];
        out[3] = suffix[1];
    };
    tag(videoTag_, videoStream_, "db");
    // Without an audio stream, or with one of no channels, the tag becomes "99wb", so ordinary
    // audio chunks are passed over.
    tag(audioTag_, audioStream_ < 0 || channels_ == 0 ? 99 : audioStream_, "wb");
    if (!FormIndex()) return false;
    pos_ = movi_;
    current_ = 0;
    return true;
}

// Flattens the nested lists by stepping over their 12-byte heads. A format chunk carries no stream
// type, so last remembers what the stream header before it announced.
bool QDAVIFileReader::ParseHeaderList(const std::vector<uint8_t>& list) {
    size_t at = 0;
    int streams = 0;
    enum { None, Vids, Auds } last = None;
    while (at + 8 <= list.size()) {
        const uint8_t* c = &list[at];
        if (Same(c, "LIST")) {
            at += 12;
            continue;
        }
        const uint64_t size = LoadU32(c + 4);
        const uint64_t avail = list.size() - at - 8;
        const uint8_t* d = c + 8;
        const uint64_t n = size < avail ? size : avail;  // a chunk is read only inside the list
        if (Same(c, "avih") && n >= 16) {
            // The library's own kind-2 recordings say so in their flags.
            const uint32_t flags = LoadU32(d + 12);
            // The has-index bit 0x10 is masked out, so 0x10020 and 0x10030 both count as kind 2.
            kind2Flags_ = (flags & ~0x10u) == 0x10020;
        } else if (Same(c, "strh")) {
            last = None;
            if (n >= 36 && Same(d, "vids") && videoStream_ < 0) {
                const uint32_t scale = LoadU32(d + 20), rate = LoadU32(d + 24);
                // The added half makes cutting to a whole number round: 30000 / 1001 is 29.97,
                // stored as 30.47, which gives 30 and not 29. A zero scale leaves the rate at 0.
                if (scale) frameRate_ = double(rate) / scale + 0.5;
                headerFrames_ = LoadU32(d + 32);
                videoStream_ = streams;
                last = Vids;
            } else if (n >= 4 && Same(d, "auds") && audioStream_ < 0) {
                audioStream_ = streams;
                last = Auds;
            }
            // Streams of other types are counted too, because the number in a chunk's name is the
            // stream's place among all headers.
            ++streams;
        } else if (Same(c, "strf")) {
            if (last == Vids && n >= 12) {
                width_ = LoadU32(d + 4);
                height_ = LoadU32(d + 8);
                videoFormat_ = true;
            } else if (last == Auds && n >= 16) {
                channels_ = LoadU16(d + 2);
                sampleRate_ = LoadU32(d + 4);
            }
            last = None;
        }
        // Steps by the clipped size, so an oversized chunk ends the loop instead of carrying the
        // position far off.
        at += 8 + size_t(Even(n));
    }
    return true;
}

bool QDAVIFileReader::ReadIndex(uint64_t at, uint32_t size) {
    const uint64_t n = size / 16;
    if (at > size_ || n * 16 > size_ - at) return false;
    // Entries past the cap are left out: reading in file order does not need them.
    entries_.resize(size_t(std::min<uint64_t>(n, kMaxIndexEntries)));
    uint8_t block[kReadBlock];
    for (size_t i = 0; i < entries_.size(); i += kReadBlock / 16) {
        const size_t k = std::min(entries_.size() - i, kReadBlock / 16);
        if (!ReadAt(at + i * 16, block, k * 16)) return false;
        for (size_t j = 0; j < k; ++j) {
            const uint8_t* raw = block + j * 16;
            Entry& e = entries_[i + j];
            std::memcpy(e.id, raw, 4);
            // The entry's flags at raw + 4 are not kept; whether a frame is a key frame follows
            // from its chunk name.
            e.header = LoadU32(raw + 8);  // made absolute by FormIndex
            e.length = LoadU32(raw + 12);
        }
    }
    return true;
}

// Index offsets may count from the start of the file or from the list's type word. The first video
// entry is tried both ways against the real chunk head: with movi_ at 2060, offset 2060 fits the
// first way, and offset 4 the second (2056 + 4). If neither fits, the index is rebuilt. False when
// no whole video frame is left.
bool QDAVIFileReader::FormIndex() {
    bool formed = false;
    if (!entries_.empty()) {
        const Entry* first = nullptr;
        for (const Entry& e : entries_)
            if (Same(e.id, videoTag_, 3)) {
                first = &e;
                break;
            }
        if (!first) return false;
        uint8_t h[8];
        const auto matches = [&](uint64_t at) {
            return ReadAt(at, h, 8) && std::memcmp(h, first->id, 4) == 0 && LoadU32(h + 4) == first->length;
        };
        uint64_t base = 0;
        if (matches(first->header)) {
            formed = true;
        } else if (movi_ >= 4 && matches(movi_ - 4 + first->header)) {
            base = movi_ - 4;
            formed = true;
        }
        if (formed)
            for (Entry& e : entries_) e.header += base;
    }
    if (!formed) RebuildIndex();
    // Fast play steps through the entries in file order.
    const auto before = [](const Entry& a, const Entry& b) { return a.header < b.header; };
    // ReadIFrameAhead's binary search needs this order too. The stable sort keeps entries that
    // name the same chunk in their original order.
    if (!std::is_sorted(entries_.begin(), entries_.end(), before))
        std::stable_sort(entries_.begin(), entries_.end(), before);
    // entries_ keeps what is left out here, so an index into entries_ is not an index into video_.
    for (const Entry& e : entries_) {
        // An entry outside the file is no frame, nor one cut short (a recording never closed).
        if (e.header + 8 > size_ || e.length + Stored(e.id) > size_ - e.header - 8) continue;
        // The first three characters match both "00db" and "00dc"; the full name matches key
        // frames alone.
        if (Same(e.id, videoTag_, 3)) {
            const bool key = Same(e.id, videoTag_);
            video_.push_back({e.header, e.length, key});
            keyCount_ += key;
        } else if (Same(e.id, audioTag_)) {
            audioBytes_ += e.length;
        }
    }
    return !video_.empty();
}

// Bytes that kind 2 keeps behind a payload and that the chunk's own size does not include: a frame
// header, and 8 more for audio.
uint64_t QDAVIFileReader::Stored(const void* id) const {
    if (kind_ != 2) return 0;
    return Same(id, videoTag_, 3) ? kFrameHeaderSize : Same(id, audioTag_) ? kFrameHeaderSize + 8 : 0;
}

// Distance from one chunk head to the next. Padding applies to payload and stored bytes together:
// a plain chunk of 5 bytes spans 8 + 6 = 14.
uint64_t QDAVIFileReader::Span(const void* id, uint32_t size) const { return 8 + Even(uint64_t(size) + Stored(id)); }

// Takes the picture and sound chunks of every stream; FormIndex sorts out those of the chosen
// ones. Each step moves at least 8 bytes on, so damaged sizes cannot stall the loop.
void QDAVIFileReader::RebuildIndex() {
    entries_.clear();
    uint64_t at = movi_;
    uint8_t h[8];
    while (entries_.size() < kMaxIndexEntries && ReadAt(at, h, 8)) {
        if (Same(h, "LIST")) {
            at += 12;
            continue;
        }
        const uint32_t size = LoadU32(h + 4);
        if (Same(h + 2, "db", 2) || Same(h + 2, "dc", 2) || Same(h + 2, "wb", 2)) {
            Entry e;
            std::memcpy(e.id, h, 4);
            e.header = at;
            e.length = size;
            entries_.push_back(e);
        }
        // Kind 2 keeps the frame's header behind the payload: stepped over as reading does.
        at += Span(h, size);
    }
}

// Reads the chunk at pos_. Skipped means that pos_ is already behind a frame that could not be
// delivered, so the caller may simply call again. With videoOnly the caller has placed pos_ on a
// video frame, and meeting anything else gives End.
QDAVIFileReader::Got QDAVIFileReader::ReadChunk(NetFrameHeader* header, uint8_t* payload, uint32_t capacity,
                                                bool videoOnly) {
    uint8_t h[8];
    for (;;) {
        if (!ReadAt(pos_, h, 8)) return Got::End;
        if (Same(h, "LIST")) {
            pos_ += 12;
            continue;
        }
        const uint32_t size = LoadU32(h + 4);
        const bool video = Same(h, videoTag_, 3), audio = !videoOnly && Same(h, audioTag_);
        const uint64_t stored = Stored(h);
        const uint64_t span = Span(h, size);
        const uint64_t at = pos_ + 8;
        if (!video && !audio) {
            if (videoOnly) return Got::End;
            pos_ += span;
            continue;
        }
        // Moved before the checks below; otherwise a frame too large for the buffer would be met
        // again on every call.
        pos_ += span;
        if (video) ++current_;
        // The frame with everything stored for it must fit, and lie inside the file.
        const uint64_t length = uint64_t(size) + (audio && kind_ == 2 ? 4 : 0);
        // A length equal to the capacity is refused, because the terminating zero needs one byte
        // more: 1000 bytes of room take a payload of up to 999.
        if (length >= capacity || at + size + stored > size_) return Got::Skipped;
        NetFrameHeader out;
        if (kind_ == 2) {
            uint8_t tail[48];
            if (!ReadAt(at + size, tail, size_t(stored))) return Got::Skipped;
            std::memcpy(&out, tail, sizeof out);
            if (audio) {
                // Kind 2 sound is put together from two places: 4 bytes from behind the stored
                // header, then the chunk itself. A chunk of 160 bytes gives a payload of 164.
                std::memcpy(payload, tail + 40, 4);
                if (!ReadAt(at, payload + 4, size)) return Got::Skipped;
            } else if (!ReadAt(at, payload, size)) {
                return Got::Skipped;
            }
        } else {
            out = MakeFrameHeader(video ? (Same(h + 2, "dc", 2) ? kFrameP : kFrameI) : kFrameAudio, size);
            if (video) {
                out.rateOrChannels = frameRateByte();
            } else {
                out.setSampleRate(sampleRate_);
                out.rateOrChannels = 1;
                out.bits = 16;
                out.subFrameLength = uint16_t(size);
            }
            if (!ReadAt(at, payload, size)) return Got::Skipped;
        }
        // What is handed out says what was read, whatever a stored header claims.
        out.length = uint32_t(length);
        out.raw = 1;
        payload[length] = 0;
        *header = out;
        return Got::Frame;
    }
}

// Forward, undeliverable frames are passed over until a frame or the end comes. Backward, the
// nearest key frame before current_ is read: with keys at 0, 25 and 50 and current_ at 50, frame
// 25 is returned.
int QDAVIFileReader::ReadFrame(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, bool backward) {
    if (!file_) return 0;
    if (!backward) {
        for (;;) {
            const Got g = ReadChunk(header, payload, capacity, false);
            if (g != Got::Skipped) return g == Got::Frame ? 1 : 0;
        }
    }
    if (current_ < 0 || current_ >= int64_t(video_.size())) return 0;
    int64_t k = current_ - 1;
    while (k >= 0 && !video_[size_t(k)].key) --k;
    if (k < 0) return 0;
    current_ = k;
    pos_ = video_[size_t(k)].header;
    const Got g = ReadChunk(header, payload, capacity, true);
    // ReadChunk has counted the frame; without setting this back, the next backward call would
    // find the same key frame again.
    current_ = k;
    return g == Got::Frame ? 1 : 0;
}

// Moves n index entries on and delivers the last key frame among them. From entry 10 with n = 50
// and keys at 12 and 37, entry 37 is read and the next call starts at 60.
int QDAVIFileReader::ReadIFrameAhead(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, uint32_t n) {
    if (!file_) return kAheadEnd;
    // From where the last call left off (entries may name one chunk more than once), else from
    // the entry at the position or, when normal reading left it on a chunk no entry names (or
    // behind the last), from the next one.
    size_t found = aheadNext_;
    if (found >= entries_.size() || entries_[found].header != pos_)
        found = size_t(std::lower_bound(entries_.begin(), entries_.end(), pos_,
                                        [](const Entry& e, uint64_t pos) { return e.header < pos; }) -
                       entries_.begin());
    // Entry found + n must exist, as the new position is taken from it below. At the end nothing
    // is moved. The 64-bit sum cannot wrap where size_t has 32 bits.
    if (uint64_t(found) + n >= entries_.size()) return kAheadEnd;
    // The position passes every video frame of these entries, key frames too.
    size_t iframe = entries_.size();
    int64_t passed = 0;
    for (size_t i = found; i < found + n; ++i) {
        if (!Same(entries_[i].id, videoTag_, 3)) continue;
        ++passed;
        if (Same(entries_[i].id, videoTag_)) iframe = i;
    }
    const int64_t current = current_ + passed;
    int result = kAheadNone;
    if (iframe < entries_.size()) {
        pos_ = entries_[iframe].header;
        if (ReadChunk(header, payload, capacity, true) == Got::Frame) result = kAheadFound;
    }
    current_ = current;  // ReadChunk counted the key frame again
    // Past these entries even when the I frame could not be read: the next call goes on.
    aheadNext_ = found + n;
    pos_ = entries_[aheadNext_].header;
    return result;
}

// Goes to the last key frame strictly earlier than micros, else to frame 0. With keys at 1 s and 2
// s, seeking 2 s lands on the one at 1 s. Without a time table the position stays, and the result
// is still 1.
int QDAVIFileReader::SeekTime(uint64_t micros) {
    if (!file_ || times_.empty()) return 1;
    int64_t chosen = 0;
    // The table and the frame list may differ in length, so only the part they share is searched.
    // FormIndex guarantees at least one video frame.
    const int64_t last = int64_t(std::min(video_.size(), times_.size())) - 1;
    for (int64_t i = last; i >= 1; --i)
        if (times_[size_t(i)] < micros && video_[size_t(i)].key) {
            chosen = i;
            break;
        }
    current_ = chosen;
    pos_ = video_[size_t(chosen)].header;
    return 1;
}

// The frame at position itself is not counted; positions outside the list, including the one
// behind the last frame, give 0.
uint32_t QDAVIFileReader::KeysBefore(int64_t position) const {
    if (position < 0 || position >= int64_t(video_.size())) return 0;
    uint32_t k = 0;
    for (int64_t i = 0; i < position; ++i) k += video_[size_t(i)].key;
    return k;
}

uint32_t QDAVIFileReader::GetCurrentIFrameNo() { return KeysBefore(current_); }

// Moves by count key frames relative to those already passed. With keys at 0, 25, 50 and 75 and
// current_ at 30, two are passed, so count 1 makes the target the third, frame 50. The result is 0
// whether or not it moved.
int QDAVIFileReader::Seek(int, int32_t count) {
    if (!file_) return 0;
    const int64_t target = int64_t(KeysBefore(current_)) + count;  // counted from 1
    if (target <= 0 || target >= int64_t(keyCount_) || (kind_ == 2 && times_.empty())) return 0;
    int64_t seen = 0;
    for (size_t i = 0; i < video_.size(); ++i) {
        // The counter goes up for key frames alone, since the test before it ends the condition
        // for others.
        if (!video_[i].key || ++seen < target) continue;
        current_ = int64_t(i);
        pos_ = video_[i].header;
        break;
    }
    return 0;
}

void QDAVIFileReader::GetTimeRange(uint64_t* start, uint64_t* end) {
    *start = times_.empty() ? 0 : times_.front();
    *end = times_.empty() ? 0 : times_.back();
}

// All bits set means there is no time table. The loop checks frames n - 1 down to 1; frame 0 is
// the fallback, key frame or not.
uint64_t QDAVIFileReader::GetLastIFrameTime() {
    if (times_.empty()) return ~uint64_t(0);
    const size_t n = std::min(video_.size(), times_.size());
    for (size_t i = n; i-- > 1;)
        if (video_[i].key) return times_[i];
    return times_[0];
}

}  // namespace qdplay
