/*
 * Writes H.264 streams into an AVI file that grows past one RIFF by adding 'AVIX' RIFFs, and reads
 * back the family record kept in its header. Start must succeed first: it lays down a header of
 * fixed offsets with zero counts and opens the first RIFF. AddFrame appends at end_, notes an
 * entry per frame, and rolls to a new RIFF when the limit nears; CloseRiff turns the entries into
 * indexes. PatchHeaders and Finish go back to fill in the counts. Appends go to end_, while
 * patches write to earlier offsets and leave end_ alone.
 */
#include "dremsim/avi_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dremsim/picture.h"
#include "vistrel/bytes.h"

namespace dremsim {
namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kIndexKeyFrame = 0x10;       // idx1 flag
constexpr uint32_t kNotKeyFrame = 0x80000000u;  // ix00 size bit

// Header offsets (fixed by the layout written in Start): the 'strl' list of
// stream k starts at kFirstStrl + k * kStrlBytes, the 'odml' list after the last.
constexpr uint64_t kAvihTotalFrames = 48;
constexpr uint64_t kAvihBuffer = 60;
constexpr uint64_t kFirstStrl = 88;
constexpr uint64_t kStrhLength = 52;  // from the 'strl' list
constexpr uint64_t kStrhBuffer = 56;
constexpr uint64_t kIndxInUse = 136;
constexpr uint64_t kIndxEntries = 156;
// 24 bytes of index header, then a 16-byte entry for each RIFF. The room is reserved up front, so
// kMaxRiffs caps how many RIFFs a file can have.
constexpr size_t kIndxSize = 24 + 16 * AviWriter::kMaxRiffs;
// 132 bytes come before the 'indx' payload. Any field added or removed in the stream loop of Start
// shifts this and the offsets above, and patches would then land on the wrong bytes.
constexpr uint64_t kStrlBytes = 132 + kIndxSize;
constexpr uint64_t kDmlhTotalFrames = 20;  // from the 'odml' list
constexpr size_t kDmlhSize = 248;

uint64_t Strl(int stream) { return kFirstStrl + uint64_t(stream) * kStrlBytes; }

// "00dc", "01dc" ... or "ix00", "ix01" ...
std::string StreamId(const char* form, int stream) {
    char id[8];
    std::snprintf(id, sizeof id, form, stream);
    return std::string(id, 4);
}

void Fourcc(vistrel::ByteWriter& w, const char* id) { w.bytes(id, 4); }

uint32_t Id(const char* id) { return vistrel::LoadU32(reinterpret_cast<const uint8_t*>(id)); }

// Chunk header, 24 bytes of index header, then 8 bytes per entry. CloseRiff writes exactly this
// size, which AddFrame counts on when it looks ahead.
size_t IndexChunkSize(size_t entries) { return 8 + 24 + 8 * entries; }
size_t Idx1Size(size_t entries) { return 8 + 16 * entries; }

}  // namespace

bool AviWriter::Write(uint64_t at, const std::vector<uint8_t>& bytes) {
    return file_.WriteAt(at, bytes.data(), bytes.size());
}

// Every size and count not yet known is written as 0 and patched later. A frame rate of 0 or less
// becomes 25, which gives 40000 microseconds per frame in 'avih'.
bool AviWriter::Start(const AviFormat& format) {
    format_ = format;
    if (format_.frameRate <= 0) format_.frameRate = 25;
    if (format_.streams < 1 || format_.streams > kMaxStreams) return false;
    current_.assign(size_t(format_.streams), {});
    streamFrames_.assign(size_t(format_.streams), 0);
    vistrel::ByteWriter w;
    Fourcc(w, "RIFF");
    w.u32(0);
    Fourcc(w, "AVI ");
    Fourcc(w, "LIST");
    const size_t hdrlSize = w.size();
    w.u32(0);
    Fourcc(w, "hdrl");
    Fourcc(w, "avih");
    w.u32(56);
    w.u32(uint32_t(1000000 / format_.frameRate));
    w.u32(0);  // max bytes per second
    w.u32(0);  // padding granularity
    w.u32(kAvifHasIndex);
    w.u32(0);  // total frames of the first RIFF
    w.u32(0);  // initial frames
    w.u32(uint32_t(format_.streams));
    w.u32(0);  // suggested buffer
    w.u32(uint32_t(format_.width));
    w.u32(uint32_t(format_.height));
    w.zeros(16);
    for (int k = 0; k < format_.streams; ++k) {
        Fourcc(w, "LIST");
        const size_t strlSize = w.size();
        w.u32(0);
        Fourcc(w, "strl");
        Fourcc(w, "strh");
        w.u32(56);
        Fourcc(w, "vids");
        Fourcc(w, "H264");
        w.u32(0);  // flags
        w.u32(0);  // priority, language
        w.u32(0);  // initial frames
        w.u32(1);  // scale
        w.u32(uint32_t(format_.frameRate));
        w.u32(0);            // start
        w.u32(0);            // length in frames
        w.u32(0);            // suggested buffer
        w.u32(0xFFFFFFFFu);  // quality
        w.u32(0);            // sample size
        w.u16(0);
        w.u16(0);
        w.u16(uint16_t(format_.width));
        w.u16(uint16_t(format_.height));
        Fourcc(w, "strf");
        w.u32(40);
        w.u32(40);
        w.u32(uint32_t(format_.width));
        w.u32(uint32_t(format_.height));
        w.u16(1);
        w.u16(24);
        Fourcc(w, "H264");
        w.u32(uint32_t(format_.width * format_.height * 3));
        w.zeros(16);
        Fourcc(w, "indx");
        w.u32(uint32_t(kIndxSize));
        w.u16(4);  // longs per entry
        w.u8(0);   // sub type
        w.u8(0);   // index of indexes
        w.u32(0);  // entries in use
        Fourcc(w, StreamId("%02ddc", k).c_str());
        w.zeros(12);
        w.zeros(16 * kMaxRiffs);
        // A list size counts what follows the size field, hence the 4 taken off; here it comes to
        // kStrlBytes - 8.
        w.put_u32_at(strlSize, uint32_t(w.size() - strlSize - 4));
    }
    Fourcc(w, "LIST");
    w.u32(4 + 8 + kDmlhSize);
    Fourcc(w, "odml");
    Fourcc(w, "dmlh");
    w.u32(uint32_t(kDmlhSize));
    w.zeros(kDmlhSize);  // total frames first
    w.put_u32_at(hdrlSize, uint32_t(w.size() - hdrlSize - 4));
    // Comes after the 'hdrl' size is fixed and behind every patched offset, so a family of any
    // length moves none of them. An odd length gets a pad byte that the chunk size does not count.
    if (!format_.family.empty()) {
        Fourcc(w, "vfam");
        w.u32(uint32_t(format_.family.size()));
        w.bytes(format_.family.data(), format_.family.size());
        if (format_.family.size() & 1) w.u8(0);
    }
    auto header = w.take();
    ok_ = Write(0, header);
    if (!ok_) return false;
    end_ = header.size();
    return OpenRiff();
}

// The first RIFF already has its header from Start at offset 0, so only the 'movi' list is added;
// later ones begin with 12 bytes of 'RIFF', size and 'AVIX'. The list size starts at 4, covering
// just the word 'movi'.
bool AviWriter::OpenRiff() {
    Segment s;
    vistrel::ByteWriter w;
    if (segments_.empty()) {
        s.riff = 0;
    } else {
        s.riff = end_;
        Fourcc(w, "RIFF");
        w.u32(0);
        Fourcc(w, "AVIX");
    }
    s.movi = end_ + w.size();
    Fourcc(w, "LIST");
    w.u32(4);
    Fourcc(w, "movi");
    if (!Write(end_, w.data())) return ok_ = false;
    // Position of the word 'movi' in the first RIFF, the base for idx1 offsets.
    if (segments_.empty()) moviData_ = s.movi + 8;
    end_ += w.size();
    s.indexes.resize(size_t(format_.streams));
    segments_.push_back(s);
    // The old entries belong to the RIFF just closed and are already in its index.
    for (auto& c : current_) c.clear();
    return true;
}

// Appends header, data and a zero pad byte for odd sizes in one write. The stored size leaves out
// the pad: 5 bytes of data store 5 and move end_ by 14. On failure end_ stays put.
bool AviWriter::Chunk(const char* id, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(8 + size + (size & 1), 0);
    std::memcpy(bytes.data(), id, 4);
    vistrel::StoreU32(bytes.data() + 4, uint32_t(size));
    if (size) std::memcpy(bytes.data() + 8, data, size);
    if (!Write(end_, bytes)) return false;
    end_ += bytes.size();
    return true;
}

bool AviWriter::AddFrame(const uint8_t* unit, size_t size, bool key, int stream) {
    // The size limit keeps the top bit of a size free, since the ix entries use it as the
    // not-a-key-frame flag.
    if (!ok_ || finished_ || size > 0x7FFFFFF0u || stream < 0 || stream >= format_.streams) return false;
    const uint64_t total = 8 + size + (size & 1);
    const Segment& s = segments_.back();
    size_t open = 0;  // chunks in the open RIFF
    uint64_t indexes = 0;
    for (size_t k = 0; k < current_.size(); ++k) {
        open += current_[k].size();
        indexes += IndexChunkSize(current_[k].size() + (int(k) == stream ? 1 : 0));
    }
    // Size the open RIFF would reach if closed right after this frame: data so far, the frame, an
    // ix chunk per stream and, in the first RIFF only, idx1.
    const uint64_t projected =
        end_ + total + indexes + (segments_.size() == 1 ? Idx1Size(first_.size() + 1) : 0) - s.riff;
    // Needs at least one frame in the open RIFF, so a frame larger than the limit still gets
    // written into an empty one instead of rolling over for nothing.
    if (projected > format_.riffLimit && open) {
        // The super index has no entry left. ok_ stays true, so Finish can still complete the
        // file.
        if (segments_.size() >= kMaxRiffs) return false;
        if (!CloseRiff() || !OpenRiff()) return false;
    }
    // Read only now, because a rollover moves end_. It also grows segments_, after which the
    // reference s must not be used.
    const uint64_t at = end_;
    if (!Chunk(StreamId("%02ddc", stream).c_str(), unit, size)) return false;
    const Entry e{at, uint32_t(size), key, stream};
    current_[size_t(stream)].push_back(e);
    if (segments_.size() == 1) first_.push_back(e);
    ++segments_.back().indexes[size_t(stream)].frames;
    ++streamFrames_[size_t(stream)];
    ++frames_;
    largest_ = std::max(largest_, uint32_t(size));
    // Patching at each key frame keeps the header and sizes in step with the data, so a recording
    // cut short is described up to its last key frame.
    return !key || PatchHeaders(true);
}

bool AviWriter::AddJunk(size_t bytes) {
    if (!ok_ || finished_) return false;
    // The argument is the whole chunk with its 8-byte header, rounded up to even: 100 gives 92
    // data bytes, 11 gives 4, and anything up to 8 gives an empty chunk.
    const size_t data = (std::max<size_t>(bytes, 8) - 8 + 1) & ~size_t(1);
    std::vector<uint8_t> zeros(data, 0);
    return Chunk("JUNK", zeros.data(), data);
}

// Writes the open RIFF's ixkk of each stream (and the first RIFF's idx1) and its sizes.
bool AviWriter::CloseRiff() {
    Segment& s = segments_.back();
    for (size_t k = 0; k < current_.size(); ++k) {
        const std::vector<Entry>& entries = current_[k];
        vistrel::ByteWriter w;
        Fourcc(w, StreamId("ix%02d", int(k)).c_str());
        w.u32(uint32_t(IndexChunkSize(entries.size()) - 8));
        w.u16(2);
        w.u8(0);
        w.u8(1);  // index of chunks
        w.u32(uint32_t(entries.size()));
        Fourcc(w, StreamId("%02ddc", int(k)).c_str());
        w.u64(s.movi);  // base
        w.u32(0);
        for (const Entry& e : entries) {
            // Points at the frame data, past its 8-byte chunk header. The first frame of a RIFF
            // starts 12 bytes after the list, so its entry is 20.
            w.u32(uint32_t(e.offset + 8 - s.movi));
            w.u32(e.size | (e.key ? 0 : kNotKeyFrame));
        }
        s.indexes[k].offset = end_;
        s.indexes[k].size = uint32_t(w.size());
        if (!Write(end_, w.data())) return false;
        end_ += w.size();
    }
    uint8_t size[4];
    // Taken after the ix chunks and before idx1: the former lie inside the 'movi' list, the latter
    // outside it.
    vistrel::StoreU32(size, uint32_t(end_ - s.movi - 8));
    if (!file_.WriteAt(s.movi + 4, size, 4)) return false;
    if (segments_.size() == 1) {
        vistrel::ByteWriter x;
        Fourcc(x, "idx1");
        x.u32(uint32_t(16 * first_.size()));
        for (const Entry& e : first_) {
            Fourcc(x, StreamId("%02ddc", e.stream).c_str());
            x.u32(e.key ? kIndexKeyFrame : 0);
            // Unlike the ix entries this points at the chunk header and counts from the word
            // 'movi', so the first frame gets 4.
            x.u32(uint32_t(e.offset - moviData_));
            x.u32(e.size);
        }
        if (!Write(end_, x.data())) return false;
        end_ += x.size();
        first_.clear();
        first_.shrink_to_fit();
    }
    vistrel::StoreU32(size, uint32_t(end_ - s.riff - 8));
    return file_.WriteAt(s.riff + 4, size, 4);
}

// The frame counts and, while a RIFF is open, its sizes as far as written.
bool AviWriter::PatchHeaders(bool sizes) {
    const Segment& s = segments_.back();
    // 'avih' holds the first stream's frames in the first RIFF only; the total over all RIFFs goes
    // to 'dmlh' in Finish.
    std::vector<std::pair<uint64_t, uint32_t>> patches = {
        {kAvihTotalFrames, segments_.front().indexes[0].frames},
        {kAvihBuffer, largest_},
    };
    for (int k = 0; k < format_.streams; ++k) {
        patches.push_back({Strl(k) + kStrhLength, streamFrames_[size_t(k)]});
        patches.push_back({Strl(k) + kStrhBuffer, largest_});
    }
    if (sizes) {
        patches.push_back({s.riff + 4, uint32_t(end_ - s.riff - 8)});
        patches.push_back({s.movi + 4, uint32_t(end_ - s.movi - 8)});
    }
    bool ok = true;
    for (const auto& [at, value] : patches) {
        uint8_t b[4];
        vistrel::StoreU32(b, value);
        // The write comes before the test of ok, so one failure does not stop the remaining
        // patches.
        ok = file_.WriteAt(at, b, 4) && ok;
    }
    return ok;
}

bool AviWriter::Finish() {
    if (finished_) return ok_;
    finished_ = true;
    if (!ok_) return false;
    // No sizes here: CloseRiff has written them, and end_ now lies past idx1, which would wrongly
    // count as part of 'movi'.
    bool ok = CloseRiff() && PatchHeaders(false);
    // Each stream's super index, and the total frames of the first stream in 'dmlh'.
    uint8_t b[4];
    for (int k = 0; k < format_.streams; ++k) {
        vistrel::ByteWriter w;
        // One 16-byte entry per RIFF: where this stream's ix chunk is, its size, and the frames it
        // covers.
        for (const Segment& s : segments_) {
            w.u64(s.indexes[size_t(k)].offset);
            w.u32(s.indexes[size_t(k)].size);
            w.u32(s.indexes[size_t(k)].frames);
        }
        vistrel::StoreU32(b, uint32_t(segments_.size()));
        ok = file_.WriteAt(Strl(k) + kIndxInUse, b, 4) && ok;
        ok = Write(Strl(k) + kIndxEntries, w.data()) && ok;
    }
    vistrel::StoreU32(b, streamFrames_[0]);
    ok = file_.WriteAt(Strl(format_.streams) + kDmlhTotalFrames, b, 4) && ok;
    ok_ = ok;
    return ok;
}

// Walks the top-level chunks up to 'movi', so the start of a file is enough. Returns empty when
// the record is absent, the data is not AVI, or a chunk runs past the buffer.
std::string ReadAviFamily(const uint8_t* file, size_t size) {
    vistrel::ByteReader r(file, size);
    if (r.u32() != Id("RIFF")) return {};
    r.u32();
    if (r.u32() != Id("AVI ") || !r.ok()) return {};
    while (r.remaining() >= 8) {
        const uint32_t id = r.u32();
        const uint32_t length = r.u32();
        if (id == Id("LIST")) {
            if (length < 4 || r.remaining() < 4) return {};
            // The list type is only peeked at, as length includes its 4 bytes and the skip below
            // must cover them.
            const uint8_t* type = r.here();
            if (vistrel::LoadU32(type) == Id("movi")) return {};
            if (!r.skip(length + (length & 1))) return {};
            continue;
        }
        if (length > r.remaining()) return {};
        if (id == Id("vfam")) return ReadFamilyRecord(r.here(), length);
        if (!r.skip(length) || (length & 1 && r.remaining() && !r.skip(1))) return {};
    }
    return {};
}

}  // namespace dremsim
