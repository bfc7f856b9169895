#include "qdplay/avi_writer.h"

#include <cstring>
#include <new>

#include "vistrel/bytes.h"

namespace qdplay {

using vistrel::StoreU16;
using vistrel::StoreU32;

namespace {

void Tag(uint8_t* p, const char* s) { std::memcpy(p, s, 4); }

// Rounds to the nearest microsecond: 25 gives 40000 and 30 gives 33333. Rates under 0.001 give 0,
// so there is no division by zero and the result stays within 32 bits.
uint32_t MicrosPerFrame(double rate) { return rate < 0.001 ? 0 : uint32_t(1000000.0 / rate + 0.5); }

}  // namespace

// Codecs 4 to 7 share tag 100, 8 to 10 get 0, and numbers above 10 fall back to 6, the tag of
// codec 1.
uint16_t AviFormatTag(uint8_t codec) {
    if (codec == 0) return 1;
    if (codec == 1) return 6;
    if (codec == 2) return 7;
    if (codec == 3) return 97;
    if (codec <= 7) return 100;
    if (codec <= 10) return 0;
    return 6;
}

std::unique_ptr<AviWriteFile> AviWriteFile::Open(vistrel::IFileSystem& fs, const std::string& path) {
    std::unique_ptr<vistrel::IFile> f = fs.Open(path, vistrel::FileMode::CreateReadWrite);
    if (!f) return nullptr;
    return std::unique_ptr<AviWriteFile>(new (std::nothrow) AviWriteFile(std::move(f)));
}

std::vector<uint8_t> AviWriteFile::Header(bool audioList) const {
    std::vector<uint8_t> h(kAviHeaderSize, 0);
    uint8_t* p = h.data();
    // A file closed before its first chunk has pos_ inside the header area. The clamp makes the
    // RIFF size cover at least the whole header.
    const uint32_t pos = uint32_t(pos_ < kAviHeaderSize ? kAviHeaderSize : pos_);
    // Offset where the header lists end. The video part ends at 212; the audio list adds its
    // 8-byte head plus 100 bytes for kind 2 (320) or 94 for the others (314). These sizes must
    // match the list sizes stored below.
    const uint32_t e = audioList ? (kind == 2 ? 320 : 314) : 212;
    const uint32_t u = MicrosPerFrame(frameRate);
    Tag(p, "RIFF");
    StoreU32(p + 4, pos - 8);
    Tag(p + 8, "AVI ");
    Tag(p + 12, "LIST");
    StoreU32(p + 16, e - 20);
    Tag(p + 20, "hdrl");
    Tag(p + 24, "avih");
    StoreU32(p + 28, 56);
    StoreU32(p + 32, u);
    StoreU32(p + 36, 10000000);
    const uint32_t flags = kind == 2 ? 0x10020 : 0x800;
    // The index bit appears only once Close has written idx1, so a recording cut short does not
    // announce an index it lacks.
    StoreU32(p + 44, flags | (indexWritten_ ? 0x10 : 0));
    StoreU32(p + 48, frames);
    StoreU32(p + 56, audioBytes ? 2 : 1);
    StoreU32(p + 64, width);
    StoreU32(p + 68, height);
    Tag(p + 88, "LIST");
    StoreU32(p + 92, 116);
    Tag(p + 96, "strl");
    Tag(p + 100, "strh");
    StoreU32(p + 104, 56);
    Tag(p + 108, "vids");
    std::memcpy(p + 112, compressor, 4);
    StoreU32(p + 116, 1);
    // Scale and rate together give the frame rate: 1000000 / 40000 is 25 frames per second.
    StoreU32(p + 128, u);
    StoreU32(p + 132, 1000000);
    StoreU32(p + 140, frames);
    StoreU32(p + 152, 0xFFFFFFFF);
    Tag(p + 164, "strf");
    StoreU32(p + 168, 40);
    StoreU32(p + 172, 40);
    StoreU32(p + 176, width);
    StoreU32(p + 180, height);
    StoreU16(p + 184, 1);
    StoreU16(p + 186, uint16_t(bitCount));
    std::memcpy(p + 188, compressor, 4);
    StoreU32(p + 192, width * height * 4);
    if (audioList) {
        uint8_t* a = p + 212;
        Tag(a, "LIST");
        Tag(a + 8, "strl");
        Tag(a + 12, "strh");
        Tag(a + 20, "auds");
        StoreU32(a + 4, kind == 2 ? 100 : 94);
        if (kind == 2) {
            StoreU32(a + 16, 64);
            // Block size as scale and bytes per second as rate make one block the unit of length,
            // hence the division of audioBytes below.
            StoreU32(a + 40, blockAlign);
            StoreU32(a + 44, bitRate / 8);
            StoreU32(a + 52, blockAlign ? uint32_t(audioBytes / blockAlign) : 0);
            StoreU32(a + 60, 0xFFFFFFFF);
            StoreU32(a + 64, blockAlign);
            Tag(a + 84, "strf");
            StoreU32(a + 88, 16);
            StoreU16(a + 92, formatTag);
            StoreU16(a + 94, channels);
            StoreU32(a + 96, sampleRate);
            StoreU32(a + 100, bitRate / 8);
            StoreU16(a + 104, uint16_t(blockAlign));
            StoreU16(a + 106, bitsPerSample);
        } else {
            StoreU32(a + 16, 56);
            StoreU32(a + 40, 1);
            StoreU32(a + 44, sampleRate);
            StoreU32(a + 52, uint32_t(audioBytes / 640));
            StoreU32(a + 56, 640);
            StoreU32(a + 60, 10000);
            StoreU32(a + 64, 2);
            Tag(a + 76, "strf");
            StoreU32(a + 80, 18);
            StoreU16(a + 84, formatTag);
            StoreU16(a + 86, channels);
            StoreU32(a + 88, sampleRate);
            StoreU32(a + 92, sampleRate * 2);
            StoreU16(a + 96, 2);
            StoreU16(a + 98, 16);
        }
    }
    // Filler up to the movi list: the 8-byte chunk head at e plus 2028 - e bytes ends at 2036 for
    // each value of e. The header can therefore gain an audio list later without moving any chunk.
    Tag(p + e, "JUNK");
    StoreU32(p + e + 4, 2028 - e);
    StoreU32(p + e + 12, lastSecond_ - firstSecond_);
    Tag(p + 2036, "LIST");
    StoreU32(p + 2040, uint32_t((moviEnd_ < kAviHeaderSize ? kAviHeaderSize : moviEnd_) - 2044));
    Tag(p + 2044, "movi");
    return h;
}

// Rewrites the whole header in place at offset 0. The first call also moves pos_ past the reserved
// area, so it has to come before the first chunk.
bool AviWriteFile::WriteHeader(bool audioList) {
    if (pos_ == 0) pos_ = kAviHeaderSize;
    const std::vector<uint8_t> h = Header(audioList);
    return file_->WriteAt(0, h.data(), h.size());
}

// Appends one chunk made of up to three parts. sizeField is stored as given and may be less than
// the bytes written: kind 2 adds trailing bytes that neither the chunk head nor the index counts.
bool AviWriteFile::WriteChunk(const char* id, uint32_t sizeField, const uint8_t* a, uint32_t na, const uint8_t* b,
                              uint32_t nb, const uint8_t* c, uint32_t nc) {
    const uint64_t body = uint64_t(na) + nb + nc;
    uint8_t head[8];
    Tag(head, id);
    StoreU32(head + 4, sizeField);
    static const uint8_t zero = 0;
    uint64_t at = pos_;
    bool ok = file_->WriteAt(at, head, 8);
    at += 8;
    for (auto [p, n] : {std::pair<const uint8_t*, uint32_t>{a, na}, {b, nb}, {c, nc}}) {
        if (!ok || n == 0) continue;
        ok = file_->WriteAt(at, p, n);
        at += n;
    }
    // RIFF chunks start on even offsets, so an odd body gets one zero byte. The real body length
    // decides this, not sizeField.
    if (ok && (body & 1)) ok = file_->WriteAt(at++, &zero, 1);
    if (!ok) return false;  // the next chunk overwrites what was written of it
    moviEnd_ = at;
    uint8_t entry[16];
    Tag(entry, id);
    const bool keyVideo = std::memcmp(id, "00db", 4) == 0, audio = std::memcmp(id, "01wb", 4) == 0;
    // Video is marked as a key frame by its 00db id; audio gets the mark in kind 1 only.
    StoreU32(entry + 4, (keyVideo || (audio && kind == 1)) ? 0x10 : 0);
    // Kind 2 indexes by absolute file offset, the others relative to the movi tag at 2044: a chunk
    // at 2048 gets 4.
    StoreU32(entry + 8, uint32_t(kind == 2 ? pos_ : pos_ - 2044));
    StoreU32(entry + 12, sizeField);
    try {
        index_.insert(index_.end(), entry, entry + 16);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Moves only after both the bytes and the index entry are in place, so the space of a failed
    // chunk is used again.
    pos_ = at;
    return true;
}

void AviWriteFile::NoteSeconds(uint64_t micros) {
    const uint32_t second = uint32_t(micros / 1000000);
    // Both counters are still zero only for the first stored chunk, so callers must note the time
    // before they raise a counter.
    if (frames == 0 && audioBytes == 0) firstSecond_ = second;
    lastSecond_ = second;
}

bool AviWriteFile::WriteVideo(const uint8_t* payload, uint32_t length, bool key, const NetFrameHeader& header) {
    // The header is written before the first picture, and again before the second to pick up an
    // audio list if sound arrived in between.
    if (frames <= 1 && !WriteHeader(audioBytes != 0 && channels != 0)) return false;
    const uint64_t extra = kind == 2 ? kFrameHeaderSize : 0;
    // Keeps room for the index at 16 bytes an entry. The two extra entries, 32 bytes, cover this
    // chunk's own entry and the 8-byte heads of the chunk and of idx1.
    if (pos_ + (indexEntries() + 2) * 16 + length + extra > kAviMaxFile) return false;
    try {
        // Memory for the time is taken before anything is written. The push_back below then cannot
        // fail and leave a stored frame without its time.
        times_.reserve(times_.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const char* id = key ? "00db" : "00dc";
    const bool ok = kind == 2 ? WriteChunk(id, length, payload, length, reinterpret_cast<const uint8_t*>(&header),
                                           uint32_t(kFrameHeaderSize))
                              : WriteChunk(id, length, payload, length);
    if (!ok) return false;
    NoteSeconds(header.time);
    times_.push_back(header.time);
    ++frames;
    return true;
}

bool AviWriteFile::WriteAudio(const uint8_t* piece, uint32_t length, const NetFrameHeader& header) {
    if (audioBytes == 0 && !WriteHeader(true)) return false;
    if (kind == 2) {
        // A piece under 4 bytes would make length - 4 wrap around. Five extra entries, 80 bytes,
        // also cover the 48-byte tail.
        if (length < 4 || pos_ + (indexEntries() + 5) * 16 + length > kAviMaxFile) return false;
        uint8_t tail[48] = {};
        NetFrameHeader h = header;
        h.length = length;
        std::memcpy(tail, &h, sizeof h);
        // The piece's first 4 bytes move behind the frame header in the tail, so the counted part
        // of the chunk is sound data alone.
        std::memcpy(tail + 40, piece, 4);
        if (!WriteChunk("01wb", length - 4, piece + 4, length - 4, tail, sizeof tail)) return false;
        const bool first = frames == 0 && audioBytes == 0;
        audioBytes += length - 4;
        if (first) firstSecond_ = uint32_t(header.time / 1000000);
        lastSecond_ = uint32_t(header.time / 1000000);
        return true;
    }
    if (pos_ + (indexEntries() + 2) * 16 + length > kAviMaxFile) return false;
    if (!WriteChunk("01wb", length, piece, length)) return false;
    audioBytes += length;
    return true;
}

int AviWriteFile::Close() {
    if (closed_) return 0;
    closed_ = true;
    int result = 0;
    const uint64_t tableBytes = uint64_t(times_.size()) * 8;
    uint8_t head[8];
    Tag(head, "idx1");
    StoreU32(head + 4, uint32_t(index_.size()));
    // Has to be settled before the final WriteHeader, which turns it into the index flag.
    indexWritten_ =
        file_->WriteAt(pos_, head, 8) && (index_.empty() || file_->WriteAt(pos_ + 8, index_.data(), index_.size()));
    if (indexWritten_) {
        pos_ += 8 + index_.size();
        std::vector<uint8_t> table(size_t(tableBytes) + 8);
        Tag(table.data(), "JUNK");
        StoreU32(table.data() + 4, uint32_t(tableBytes));
        for (size_t i = 0; i < times_.size(); ++i) vistrel::StoreU64(&table[8 + i * 8], times_[i]);
        // Without its time table the file cannot be sought by time.
        if (file_->WriteAt(pos_, table.data(), table.size()))
            pos_ += table.size();
        else
            result = -1;
    } else {
        result = -1;
    }
    // Runs even when the index failed, so that the sizes and frame counts still match the chunks
    // already stored.
    if (!WriteHeader(audioBytes != 0 && channels != 0) || !file_->Flush()) result = -1;
    file_.reset();
    return result;
}

// ---- the writer ----

bool QDAVIFileWriter::Open(const std::string& path) {
    // Finishes a recording still in progress, whose result is dropped here.
    Close();
    file_ = AviWriteFile::Open(fs_, path);
    waiting_ = true;
    std::memset(rateCounts_, 0, sizeof rateCounts_);
    return file_ != nullptr;
}

void QDAVIFileWriter::SetKind(uint16_t kind) {
    if (file_) file_->kind = kind;
}

bool QDAVIFileWriter::WriteFrame(const NetFrameHeader& h, const uint8_t* payload) {
    if (!file_) return false;
    if (waiting_) {
        if (h.type != kFrameI) return true;
        waiting_ = false;
    }
    if (h.type == kFrameI || h.type == kFrameP) {
        // A rate outside 1 to 30 is taken as 25, which also keeps the rateCounts_ index within 0
        // to 29.
        const uint8_t rate = h.rateOrChannels >= 1 && h.rateOrChannels <= 30 ? h.rateOrChannels : 25;
        if (file_->frames == 0) {
            file_->width = h.width;
            file_->height = h.height;
            file_->frameRate = rate;
            std::memcpy(file_->compressor, "H264", 4);
            file_->bitCount = 12;
        }
        ++rateCounts_[rate - 1];
        return file_->WriteVideo(payload, h.length, h.type == kFrameI, h);
    }
    if (h.type != kFrameAudio || file_->frames == 0) return true;
    // A sub-frame of 4 bytes or less cannot be cut into pieces (nor stored as kind 2).
    const uint32_t sub = h.subFrameLength;
    if (sub <= 4) return true;
    // The sound format is fixed by the first stored piece; later frames do not change it.
    if (file_->audioBytes == 0) {
        file_->formatTag = AviFormatTag(h.codec);
        file_->channels = h.rateOrChannels;
        file_->sampleRate = h.sampleRate();
        file_->blockAlign = sub - 4;
        if (h.codec == 0) {
            // PCM, the only audio the library produces itself: 16-bit samples.
            file_->bitsPerSample = 16;
            file_->bitRate = file_->sampleRate * 16 * file_->channels;
        } else if (h.codec == 1) {
            file_->bitsPerSample = uint16_t(h.bits / 2);
            file_->bitRate = file_->sampleRate * file_->bitsPerSample;
        }
    }
    // Only whole sub-frames are stored. With a length of 700 and sub 324, pieces start at 0 and
    // 324 and the last 52 bytes are dropped.
    for (uint32_t at = 0; at + sub <= h.length; at += sub)
        if (!file_->WriteAudio(payload + at, sub, h)) return false;
    return true;
}

int QDAVIFileWriter::Close() {
    if (!file_) return 0;
    uint32_t best = 0;
    for (uint32_t r = 1; r < 30; ++r)
        if (rateCounts_[r] > rateCounts_[best]) best = r;
    if (rateCounts_[best]) file_->frameRate = best + 1;
    const int r = file_->Close();
    file_.reset();
    return r;
}

}  // namespace qdplay
