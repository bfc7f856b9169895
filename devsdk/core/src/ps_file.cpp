/*
 * Reads a recording packet by packet and moves in it by key frame or by time. Open checks the file
 * header, loads the whole index into items_ and reads the first packet. Packets are read through
 * ReadPacket, which fills buffer_ and head_ and sets offset_ to the packet that follows. position_
 * is the place in the index, while offset_ is where ReadNext reads. The mutex is recursive because
 * locked methods call one another, as Open does with CloseFile and First.
 */
#include "sorvik/ps_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

std::mutex g_localTimeMutex;

// localtime returns a pointer to shared storage, so the result is copied out under the lock. On
// false, *out is untouched.
bool LocalTime(uint32_t t, std::tm* out) {
    std::lock_guard<std::mutex> lock(g_localTimeMutex);
#ifdef _WIN32
    const __time64_t tt = t;  // the 32-bit C library's time_t would turn 2038 and later negative
    const std::tm* tm = _localtime64(&tt);
#else
    const std::time_t tt = std::time_t(t);
    const std::tm* tm = std::localtime(&tt);
#endif
    if (!tm) return false;
    *out = *tm;
    return true;
}

// Compares the last three letters in either case and does not ask for a dot. "clip.EXE" matches,
// while a path of just "exe" is too short.
bool EndsWithExe(const std::string& path) {
    if (path.size() <= 3) return false;
    const char* e = path.c_str() + path.size() - 3;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(e[0]) == 'e' && lower(e[1]) == 'x' && lower(e[2]) == 'e';
}

}  // namespace

CPESPacketHead::CPESPacketHead() { Reset(); }

CPESPacketHead::~CPESPacketHead() {
    Trace("\n>>>>Start---->CPESPacketHead::~CPESPacketHead()>>>\n");
    Trace("\n>>>>End---->CPESPacketHead::~CPESPacketHead()>>>\n");
}

void CPESPacketHead::Reset() {
    length_ = 1;
    timeOfDay_ = 0;
    date_ = 0;
    // Nothing has been parsed yet, so Convert must not run on ltime_; the date and time stay 0.
    converted_ = true;
}

void CPESPacketHead::ParsePESPackHead(const uint8_t* raw) {
    std::memcpy(raw_, raw, kPesPacketHeaderSize);
    const PesPacketHeader h = ParsePesPacketHeader(raw);
    frameType_ = h.type;
    channel_ = h.channel;
    timeStamp_ = h.timeStamp;
    length_ = h.length;
    frameKind_ = h.frameKind;
    audioLink_ = h.audioLink;
    byte4_ = h.byte4;
    zero1_ = 0;
    zero2_ = 0;
    const uint32_t previous = ltime_;
    ltime_ = h.ltime;
    // The calendar conversion is put off until Convert is called, which spares it for packets
    // whose date is not asked for.
    converted_ = false;
    Trace("\n>>ParsePESPackHead pesPackHead->ltime = %u pPacketHeader->ltime = %u>>\n", previous, h.ltime);
}

void CPESPacketHead::Convert() const {
    if (converted_) return;
    // Set before the attempt, so a time that can't be converted is tried once and the former date
    // and time stay.
    converted_ = true;
    std::tm tm;
    if (!LocalTime(ltime_, &tm)) return;
    // One byte each for minute and second, with the hour above them: 13:05:09 gives 0x0D0509. The
    // date is packed alike with the year on top, so 15 March 2024 gives 0x07E8030F.
    timeOfDay_ = uint32_t(tm.tm_hour) << 16 | uint32_t(tm.tm_min) << 8 | uint32_t(tm.tm_sec);
    date_ = uint32_t(tm.tm_year + 1900) << 16 | uint32_t(tm.tm_mon + 1) << 8 | uint32_t(tm.tm_mday);
}

uint32_t CPESPacketHead::GetCurLtime() const {
    Trace("\n>>>>CPESPacketHead::GetCurLtime() = %u>>>>\n", ltime_);
    return ltime_;
}

CPSFile::CPSFile(vistrel::IFileSystem& fs)
    : fs_(fs), buffer_(new uint8_t[kPacketBufferSize]()), header_(new uint8_t[kPsFileHeaderSize]()) {
    // 0xFF means that no audio channel is linked to the video channel.
    std::memset(audioMap_, 0xFF, sizeof audioMap_);
}

CPSFile::~CPSFile() { CloseFile(); }

void CPSFile::CloseFile() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The swap gives the memory back; clear would keep the capacity.
    std::vector<PsIndexItem>().swap(items_);
    file_.reset();
    path_.clear();
    position_ = 0;
    offset_ = 0;
}

void CPSFile::ClearKeyFrameSeen() { std::fill(std::begin(keySeen_), std::end(keySeen_), false); }

uint8_t CPSFile::GetAudioChannel(uint32_t videoChannel) const {
    return videoChannel < kPsChannels ? audioMap_[videoChannel] : 0xFF;
}

int CPSFile::Open(const char* path, uint32_t* channelMask) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CloseFile();
    if (!path || std::strlen(path) > kMaxPath) return 0;
    path_ = path;
    prefix_ = 0;
    file_ = fs_.Open(path_, vistrel::FileMode::Read);
    bool ok = file_ != nullptr;
    if (ok && EndsWithExe(path_)) ok = FindPrefix();
    if (ok) {
        ok = file_->ReadAt(prefix_, header_.get(), kPsFileHeaderSize) == kPsFileHeaderSize;
        // The mask is handed out before the format tag and index are checked, so it can be set
        // even if Open returns 0.
        if (ok && channelMask) *channelMask = LoadU32(header_.get() + kHdrChannelMask);
        ok = ok && GetFormatTag() == kPsFormatTag && LoadIndex() && First();
    }
    if (!ok) {
        CloseFile();
        return 0;
    }
    return 1;
}

// The recording of a self-playing file follows the first marker within the first 2 MiB.
bool CPSFile::FindPrefix() {
    const size_t want = size_t(std::min<uint64_t>(file_->Size(), kMarkerSearchSize));
    std::vector<uint8_t> head(want);
    const size_t got = file_->ReadAt(0, head.data(), want);
    if (got < kSelfPlayMarkerSize) return false;
    // Counts the places where the marker could begin. For 100 bytes read and a 10-byte marker
    // there are 91, and the search range then ends at 91 + 10 - 1 = 100. The range is cut short
    // when kMarkerSearchPositions is smaller.
    const size_t positions = std::min<size_t>(got - kSelfPlayMarkerSize + 1, kMarkerSearchPositions);
    const auto* m = reinterpret_cast<const uint8_t*>(kSelfPlayMarker);
    const auto last = head.begin() + positions + kSelfPlayMarkerSize - 1;
    const auto it = std::search(head.begin(), last, m, m + kSelfPlayMarkerSize);
    if (it == last) return false;
    // The file header begins right after the marker. The offsets stored in the index already count
    // from the start of the file, so prefix_ is not added to them.
    prefix_ = uint64_t(it - head.begin()) + kSelfPlayMarkerSize;
    return true;
}

// Walks the segments from the last to the first. Each ends with an index packet whose trailer
// gives its item count and the size of the whole segment, and stepping back by that size leads to
// the end of the segment before. The walk must land exactly on bodyStart with every item accounted
// for.
bool CPSFile::LoadIndex() {
    const uint8_t* h = header_.get();
    const uint32_t count = LoadU32(h + kHdrIndexCount);
    uint64_t end = LoadU64(h + kHdrIndexedEnd);
    const uint64_t bodyStart = prefix_ + kPsFileHeaderSize;
    if (end < kIndexTrailerSize || count == 0) return false;
    // The index lies in the file: that bounds both the walk and the item array.
    if (end > file_->Size() || end < bodyStart) return false;
    if (count > (end - bodyStart) / kIndexItemSize) return false;
    try {
        items_.assign(count, PsIndexItem());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<uint8_t> raw;
    uint32_t remaining = count;
    while (end > bodyStart) {
        const uint64_t span = end - bodyStart;
        if (span < kIndexOverhead) return false;
        uint8_t trailer[kIndexTrailerSize];
        if (file_->ReadAt(end - kIndexTrailerSize, trailer, sizeof trailer) != sizeof trailer) return false;
        vistrel::ByteReader r(trailer, sizeof trailer);
        r.skip(4 * kPsChannels);  // per-channel sizes
        const uint32_t n = r.u32();
        const uint32_t segmentSize = r.u32();
        if (r.u32() != kIndexTrailerTag) return false;
        // Keeps the item writes below inside items_.
        if (n > remaining) return false;
        const uint64_t packetBytes = uint64_t(n) * kIndexItemSize + kIndexOverhead;
        // A segment is at least as large as its index packet, so each round moves end back and the
        // loop ends. It is at most span, so end can't pass bodyStart and wrap.
        if (packetBytes > span || segmentSize < packetBytes || segmentSize > span) return false;
        uint8_t ph[kPesPacketHeaderSize];
        const uint64_t packetAt = end - packetBytes;
        if (file_->ReadAt(packetAt, ph, sizeof ph) != sizeof ph) return false;
        const PesPacketHeader ih = ParsePesPacketHeader(ph);
        if (ih.channel != kIndexPacketChannel || ih.type != kPacketIndex ||
            ih.length != n * kIndexItemSize + kIndexTrailerSize)
            return false;
        raw.resize(size_t(n) * kIndexItemSize);
        if (n && file_->ReadAt(packetAt + kPesPacketHeaderSize, raw.data(), raw.size()) != raw.size()) return false;
        remaining -= n;
        // Items are filled from the back to keep file order. With 5 in all and 2 in the last
        // segment, that one fills items 3 and 4, and the next one ends at item 2.
        for (uint32_t i = 0; i < n; ++i) items_[remaining + i] = ParseIndexItem(&raw[size_t(i) * kIndexItemSize]);
        end -= segmentSize;
    }
    return remaining == 0;
}

bool CPSFile::ReadPacket(uint64_t offset) {
    uint8_t raw[kPesPacketHeaderSize];
    if (!file_ || file_->ReadAt(offset, raw, sizeof raw) != sizeof raw) return false;
    const PesPacketHeader h = ParsePesPacketHeader(raw);
    // The length comes from the file and must be checked before it is used to fill buffer_.
    if (h.length > kMaxReadPayload) return false;
    if (h.type == kPacketVideo && h.channel >= kPsChannels) return false;
    if (file_->ReadAt(offset + kPesPacketHeaderSize, buffer_.get(), h.length) != h.length) return false;
    // head_ and offset_ change after both reads have succeeded. A failed call leaves them as they
    // were, though buffer_ may have been overwritten.
    head_.ParsePESPackHead(raw);
    offset_ = offset + kPesPacketHeaderSize + h.length;
    // The link is stored plus one, with 0 for none: 3 means audio channel 2.
    if (h.type == kPacketVideo) audioMap_[h.channel] = h.audioLink ? uint8_t(h.audioLink - 1) : 0xFF;
    return true;
}

int CPSFile::First() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (items_.empty() || !ReadPacket(items_[0].offset)) return 0;
    position_ = 0;
    ClearKeyFrameSeen();
    return 1;
}

int CPSFile::FirstKeyFrame() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!First()) return 0;
    while (head_.GetFrameKind() != 0)
        if (!ReadNext()) return 0;
    return 1;
}

int CPSFile::ReadNext() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsAtEnd()) position_ = IndexCount() - 1;
    if (!ReadPacket(offset_)) return 0;
    // PSWriter adds an index item for such a packet, so position_ moves on with it.
    if (head_.GetFrameType() == kPacketVideo && head_.GetFrameKind() == 0) ++position_;
    return 1;
}

int CPSFile::NextKeyFrame() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The search runs on a copy, so position_ stays put if no key frame is found or the read
    // fails.
    for (uint32_t p = position_;;) {
        // The test for an empty index comes first, because IndexCount() - 1 would wrap around.
        if (items_.empty() || p >= IndexCount() - 1) return 0;
        ++p;
        // Items with class bits set are passed over: from position 2, if item 3 has them and item
        // 4 does not, item 4 is read.
        if (items_[p].flags & kIndexClassMask) continue;
        if (!ReadPacket(items_[p].offset)) return 0;
        position_ = p;
        return 1;
    }
}

int CPSFile::PrevKeyFrame() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (uint32_t p = position_;;) {
        if (p == 0) return 0;
        --p;
        // A position beyond the index has no item before it to go by.
        if (p >= IndexCount()) return 0;
        if (items_[p].flags & kIndexClassMask) continue;
        if (!ReadPacket(items_[p].offset)) return 0;
        position_ = p;
        return 1;
    }
}

int CPSFile::SeekToIndex(uint32_t item) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (item >= IndexCount()) return 0;
    // Nothing is read yet; buffer_ and head_ keep the former packet until ReadNext.
    offset_ = items_[item].offset;
    return 1;
}

// Needs at least one item, which SeekToTime ensures. Times outside the index are clamped to its
// first or last item. Otherwise the first pair that encloses t wins: with times 10, 20 and 30, t =
// 25 gives item 1 and t = 20 gives item 0. If no pair encloses t, the result is item 0.
uint32_t CPSFile::FindItem(uint32_t t) const {
    const uint32_t count = IndexCount();
    if (t <= items_[0].time) return 0;
    if (t >= items_[count - 1].time) return count - 1;
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (items_[i].time <= t && t <= items_[i + 1].time) return i;
    return 0;
}

int CPSFile::SeekToTime(uint32_t t) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IndexCount() < 2) return 0;
    const uint32_t i = FindItem(t);
    if (i >= IndexCount()) return 0;
    position_ = i;
    offset_ = items_[i].offset;
    ClearKeyFrameSeen();
    return 1;
}

}  // namespace sorvik
