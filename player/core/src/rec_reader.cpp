#include "qdplay/rec_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qdplay/avi_reader.h"
#include "vistrel/bytes.h"

namespace qdplay {

using vistrel::LoadU32;
using vistrel::LoadU64;

namespace {

// Offsets into header_. The values stored at kOffVideo, kOffAudio and kOffIndex are themselves
// file offsets.
constexpr size_t kOffFourCC = 8, kOffFrameHeaderSize = 12, kOffState = 20, kOffCount = 36, kOffVideo = 40,
                 kOffAudio = 44, kOffIndex = 48, kOffStart = 112, kOffEnd = 120;

bool IsFrameId(uint32_t id) { return id == kIdVideoI || id == kIdVideoP || id == kIdAudio || id == kIdText; }

// Drops the upper 32 bits, so 4294967297 becomes 1; the time range, frame times and the SeekTime
// search all compare or report this form.
uint32_t Low(uint64_t v) { return uint32_t(v); }

}  // namespace

bool CRecReader::Head::video() const { return id == kIdVideoI || id == kIdVideoP; }

// Fills out only when it returns Ok, so a failed read leaves the caller's frame as it was.
CRecReader::Read CRecReader::ReadHead(uint64_t offset, Head* out) {
    if (offset > file_->Size()) return Read::CannotPosition;
    uint8_t b[kRecFrameHeaderSize];
    if (file_->ReadAt(offset, b, sizeof b) != sizeof b) return Read::Failed;
    const uint32_t id = LoadU32(b);
    if (!IsFrameId(id)) return Read::NotFrame;
    out->id = id;
    out->offset = offset;
    out->time = LoadU64(b + 8);
    out->length = LoadU32(b + 16);
    out->prev = LoadU32(b + 20);
    out->next = LoadU32(b + 24);
    return Read::Ok;
}

// Tries a second time only while the file is incomplete, and returns that second result whatever
// it is.
CRecReader::Read CRecReader::ReadHeadRetry(uint64_t offset, Head* out) {
    Read r = ReadHead(offset, out);
    // The writer may still be adding this frame.
    if (r != Read::Ok && !complete_) r = ReadHead(offset, out);
    return r;
}

bool CRecReader::Open(const std::string& path) {
    // Must come before lock_ is taken here, because Close locks the same non-recursive mutex.
    Close();
    file_ = fs_.Open(path, vistrel::FileMode::Read);
    if (!file_) return false;
    std::lock_guard<std::mutex> lock(lock_);
    // The order matters: the seek uses the entries and complete_ that LoadIndex sets.
    const bool ok = file_->ReadAt(0, header_, kRecHeaderSize) == kRecHeaderSize &&
                    std::memcmp(header_ + kOffFourCC, "H264", 4) == 0 &&
                    LoadU32(header_ + kOffFrameHeaderSize) == kRecFrameHeaderSize && LoadIndex() &&
                    SeekLocked(kSeekFirstI, 0) == kRecDone;
    if (!ok) {
        // A null file_ is how reads and seeks recognise that nothing is open.
        file_.reset();
        index_.clear();
        cur_ = Head();
    }
    return ok;
}

bool CRecReader::LoadIndex() {
    if (file_->ReadAt(0, header_, kRecHeaderSize) != kRecHeaderSize) return false;
    // A zero state marks a finished file; otherwise its count is not used and the index is scanned
    // instead.
    complete_ = LoadU32(header_ + kOffState) == 0;
    if (file_->ReadAt(LoadU32(header_ + kOffVideo), video_, sizeof video_) != sizeof video_) return false;
    if (file_->ReadAt(LoadU32(header_ + kOffAudio), audio_, sizeof audio_) != sizeof audio_) return false;
    const uint64_t at = LoadU32(header_ + kOffIndex);

    std::vector<uint8_t> area;
    uint32_t count = 0;
    if (complete_) {
        count = LoadU32(header_ + kOffCount);
        // Bounds the allocation below, and rejects an empty index because the seeks use index_[0]
        // without checking.
        if (count < 1 || count > kRecMaxIndex) return false;
        area.resize(size_t(count) * kRecIndexEntrySize);
        if (file_->ReadAt(at, area.data(), area.size()) != area.size()) return false;
    } else {
        if (LoadU64(header_ + kOffStart) == 0) return false;
        // Here the entry count is the length of the unbroken run of entries that start with the
        // I-frame id.
        area.resize(kRecOpenIndexArea);
        if (file_->ReadAt(at, area.data(), area.size()) != area.size()) return false;
        while (count < kRecMaxIndex && LoadU32(&area[size_t(count) * kRecIndexEntrySize]) == kIdVideoI) ++count;
    }
    index_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &area[size_t(i) * kRecIndexEntrySize];
        const Entry entry{LoadU64(e + 4), LoadU32(e + 16)};
        // Entries in file order: the I-frame seeks rely on it to move at all.
        if (!index_.empty() && entry.offset <= index_.back().offset) return false;
        index_.push_back(entry);
    }
    if (complete_) return true;

    // Still being written: the end is the last video frame reachable from the latest indexed
    // I frame that can be read.
    const uint64_t start = LoadU64(header_ + kOffStart);
    // Goes from the newest entry backwards, since the newest may point at a frame not yet
    // readable.
    for (uint32_t j = count; j-- > 0;) {
        uint64_t end = 0;
        Head h;
        uint64_t offset = index_[j].offset;
        while (ReadHead(offset, &h) == Read::Ok && h.time >= start) {
            if (h.video()) end = h.time;
            // A link that does not go forward ends the chain; following it could loop for ever.
            if (h.next <= offset) break;
            offset = h.next;
        }
        if (end != 0) {
            // Drops the entries after the one that worked: if entry 3 of 0 to 4 is the first to
            // give an end, four entries stay.
            index_.resize(j + 1);
            // Changes only the copy in memory, which is where GetTimeRange and SeekTime read the
            // end.
            vistrel::StoreU64(header_ + kOffEnd, end);
            return true;
        }
    }
    return false;
}

void CRecReader::Close() {
    std::lock_guard<std::mutex> lock(lock_);
    file_.reset();
    index_.clear();
    index_.shrink_to_fit();
    cur_ = Head();
    pos_ = 0;
}

void CRecReader::GetTimeRange(uint64_t* start, uint64_t* end) {
    *start = Low(LoadU64(header_ + kOffStart));
    *end = Low(LoadU64(header_ + kOffEnd));
}

// Finds the first entry strictly later than the time: with entries at 10, 20 and 30, asking for 20
// gives 2. Returns -1 if none is later.
int CRecReader::FindIndexByTime(uint64_t micros) {
    for (size_t i = 0; i < index_.size(); ++i)
        if (index_[i].time > micros) return int(i);
    return -1;
}

uint64_t CRecReader::GetIndexTime(int entry) {
    if (entry < 0 || size_t(entry) >= index_.size()) return uint64_t(-1);
    return index_[size_t(entry)].time;
}

void CRecReader::NoteIndexPosition(const Head& head) {
    for (size_t i = 0; i < index_.size(); ++i) {
        if (index_[i].time == head.time) {
            pos_ = uint32_t(i);
            return;
        }
    }
}

// Copies one frame out without moving cur_. Returns false, with header and payload untouched, if
// it does not fit.
bool CRecReader::Deliver(const Head& head, NetFrameHeader* header, uint8_t* payload, uint32_t capacity) {
    // One byte is kept for the closing zero, so a 100-byte frame needs a capacity of at least 101.
    if (head.length >= capacity) return false;
    NetFrameHeader& h = *header;
    // A short read still counts as delivered, with the payload zeroed, so playback goes on past
    // it.
    if (file_->ReadAt(head.offset + kRecFrameHeaderSize, payload, head.length) != head.length)
        std::memset(payload, 0, head.length);
    payload[head.length] = 0;
    h.flags = 0;
    h.raw = 0;
    h.number = pos_;
    h.length = head.length;
    h.time = Low(head.time);
    h.rateOrChannels = 25;
    if (head.video()) {
        h.type = head.id == kIdVideoI ? kFrameI : kFrameP;
        h.width = uint16_t(LoadU32(video_ + 4));
        h.height = uint16_t(LoadU32(video_ + 8));
    } else if (head.id == kIdAudio) {
        h.type = kFrameAudio;
        h.codec = 0;
        h.setSampleRate(LoadU32(audio_ + 4));
        h.rateOrChannels = audio_[2];
        h.bits = audio_[14];
        h.subFrameLength = kRecAudioSubFrame;
    } else {
        h.type = 0;  // text: players pass over it
    }
    return true;
}

// Leaves cur_ unchanged on failure; callers clear it themselves to mark the end.
bool CRecReader::StepNext() {
    if (!cur_.id || cur_.next <= cur_.offset) return false;
    Head h;
    if (ReadHeadRetry(cur_.next, &h) != Read::Ok) return false;
    cur_ = h;
    return true;
}

int CRecReader::ReadFrame(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, bool backward) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!file_) return 0;
    // Frames that do not fit are passed over; each pass moves strictly, so this ends.
    for (size_t tries = 0; tries <= index_.size() + 1 || !backward; ++tries) {
        if (!cur_.id) return 0;
        const Head head = cur_;
        // Has to run before Deliver, which copies pos_ into the frame number.
        NoteIndexPosition(head);
        const bool delivered = Deliver(head, header, payload, capacity);
        if (backward) {
            // The result can be ignored: a failed seek leaves cur_ empty, so the next pass or call
            // returns 0.
            SeekLocked(kSeekBackI, 1);
        } else if (!StepNext()) {
            cur_ = Head();  // the next call reports the end
        }
        if (delivered) return 1;
    }
    return 0;
}

int CRecReader::ReadIFrameAhead(NetFrameHeader* header, uint8_t* payload, uint32_t capacity, uint32_t n) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!file_) return kAheadEnd;
    Head found;
    for (uint32_t i = 0; i < n; ++i) {
        if (!cur_.id) break;
        if (cur_.id == kIdVideoI) found = cur_;
        // Text frames are passed too: one left current would stop fast play for good.
        if (!StepNext()) cur_ = Head();
    }
    if (!found.id) return cur_.id ? kAheadNone : kAheadEnd;
    const Head reached = cur_;
    NoteIndexPosition(found);
    const bool delivered = Deliver(found, header, payload, capacity);
    cur_ = reached;
    return delivered ? kAheadFound : kAheadNone;
}

int CRecReader::SeekTime(uint64_t micros) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!file_) return kRecNoFile;
    const uint32_t t = Low(micros);
    const size_t n = index_.size();
    size_t m = 0;
    int result = kRecDone;
    if (t < Low(LoadU64(header_ + kOffStart))) {
        result = kRecStart;
    } else if (t > Low(LoadU64(header_ + kOffEnd))) {
        m = n - 1;
        result = kRecEnd;
    } else if (t <= Low(index_[0].time)) {
        m = 0;
    } else if (t >= Low(index_[n - 1].time)) {
        m = n - 1;
    } else {
        // At least two entries exist here, because with a single one the two tests above cover
        // every time.
        size_t lo = 0, hi = n - 1;  // Low(time(lo)) <= t < Low(time(hi))
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            if (Low(index_[mid].time) <= t)
                lo = mid;
            else
                hi = mid;
        }
        m = lo;
    }
    if (index_[m].time < micros && m + 1 < n) {
        const uint64_t before = micros - index_[m].time;
        const uint64_t next = index_[m + 1].time;
        // Takes the later entry if it is nearer, if it falls in the same whole second, or if the
        // earlier one is over 300 seconds back. For 13 s between 10 s and 14 s the later wins, 1 s
        // against 3 s.
        if (before > 300000000ull || next / 1000000 == micros / 1000000 || next - micros < before) ++m;
    }
    Head h;
    switch (ReadHeadRetry(index_[m].offset, &h)) {
    case Read::Ok: break;
    case Read::CannotPosition: cur_ = Head(); return kRecCannotPosition;
    case Read::Failed: cur_ = Head(); return kRecReadFailed;
    case Read::NotFrame: cur_ = Head(); return kRecNoFrameThere;
    }
    cur_ = h;
    pos_ = uint32_t(m);
    return result;
}

int CRecReader::Seek(int type, int32_t count) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!file_) return kRecNoFile;
    return SeekLocked(type, count);
}

// The position must be inside the index. pos_ changes even if the read fails, while cur_ is set
// only on success.
int CRecReader::ReadIndexed(uint32_t position) {
    pos_ = position;
    Head h;
    switch (ReadHeadRetry(index_[position].offset, &h)) {
    case Read::Ok: cur_ = h; return kRecDone;
    case Read::CannotPosition: return kRecCannotPosition;
    default: return kRecReadFailed;
    }
}

int CRecReader::SeekLocked(int type, int32_t count) {
    const Head from = cur_;
    // Cleared first, so every failing return below leaves no current frame.
    cur_ = Head();
    const int64_t last = int64_t(index_.size()) - 1;
    switch (type) {
    case kSeekPrevVideo:
    case kSeekNextVideo: {
        const bool back = type == kSeekPrevVideo;
        const int stuck = back ? kRecStart : kRecEnd;
        Head h = from;
        for (;;) {
            if (!h.id) return stuck;
            const uint32_t link = back ? h.prev : h.next;
            // Each link must move strictly in the seek direction, which guarantees that the walk
            // over audio and text frames ends.
            if (back ? link >= h.offset : link <= h.offset) return stuck;
            Head n;
            switch (ReadHeadRetry(link, &n)) {
            case Read::Ok: break;
            case Read::CannotPosition: return kRecCannotPosition;
            case Read::Failed: return kRecReadFailed;
            case Read::NotFrame: return stuck;
            }
            h = n;
            if (h.video()) {
                cur_ = h;
                return kRecDone;
            }
        }
    }
    case kSeekFirstI: return ReadIndexed(0);
    case kSeekLastI: return ReadIndexed(uint32_t(last));
    case kSeekBackI: {
        // A previous link that does not lie before the frame cannot lead back.
        if (from.id && from.prev >= from.offset) return kRecStart;
        // pos_ is only a starting guess; as offsets ascend, the search ends at the first entry
        // beyond from.prev wherever it starts.
        int64_t e = std::min<int64_t>(pos_, last);
        if (index_[size_t(e)].offset > from.prev) {
            while (e > 0 && index_[size_t(e - 1)].offset > from.prev) --e;
            if (e == 0) return kRecStart;
        } else {
            while (e <= last && index_[size_t(e)].offset <= from.prev) ++e;
        }
        // With entries at 100, 500 and 900 and a previous link of 800, e is 2, so a count of 1
        // gives the entry at 500. Larger counts stop at entry 0.
        int64_t p = e - int64_t(count);
        p = p < 0 ? 0 : p > last ? last : p;
        return ReadIndexed(uint32_t(p));
    }
    case kSeekForwardI: {
        int64_t e = std::min<int64_t>(pos_, last);
        if (index_[size_t(e)].offset < from.next) {
            while (e <= last && index_[size_t(e)].offset < from.next) ++e;
            if (e > last) return kRecEnd;
        } else {
            while (e > 0 && index_[size_t(e - 1)].offset >= from.next) --e;
        }
        // e is the first entry at or after the next link, so a count of 1 selects e itself.
        int64_t p = e + int64_t(count) - 1;
        p = p < 0 ? 0 : p > last ? last : p;
        return ReadIndexed(uint32_t(p));
    }
    default: return kRecBadSeekType;
    }
}

// ---- reader choice ----

std::unique_ptr<IFileReader> OpenFileReader(vistrel::IFileSystem& fs, const std::string& path, uint16_t* kind) {
    std::unique_ptr<IFileReader> avi(new (std::nothrow) QDAVIFileReader(fs));
    if (avi && avi->Open(path)) {
        if (*kind == kKindAviPlain || *kind == kKindAviHeaders)
            avi->SetKind(*kind);
        else
            *kind = avi->GetKind();
        return avi;
    }
    avi.reset();
    std::unique_ptr<IFileReader> rec(new (std::nothrow) CRecReader(fs));
    if (!rec || !rec->Open(path)) return nullptr;
    *kind = rec->GetKind();
    return rec;
}

}  // namespace qdplay
