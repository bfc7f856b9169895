/*
 * Writes packets to a recording in segments, each closed by an index packet that CPSFile later
 * walks backward. PushPacket appends a packet and notes key frames in index_. SaveIndexLocked
 * writes the index packet, then rewrites the file header so that it covers the new segment.
 * Methods ending in Locked expect mutex_ to be held by the caller.
 */
#include "sorvik/ps_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sorvik/trace.h"

namespace sorvik {
namespace {

// Header, items and trailer share one buffer, so an index packet goes out in a single write.
constexpr size_t kIndexBufferSize =
    kPesPacketHeaderSize + size_t(kMaxSegmentItems) * kIndexItemSize + kIndexTrailerSize;
// The most an index packet adds to a segment.
constexpr uint64_t kMaxIndexBytes = uint64_t(kMaxSegmentItems) * kIndexItemSize + kIndexOverhead;

bool ContainsMarker(const std::vector<uint8_t>& bytes) {
    const auto* m = reinterpret_cast<const uint8_t*>(kSelfPlayMarker);
    return std::search(bytes.begin(), bytes.end(), m, m + kSelfPlayMarkerSize) != bytes.end();
}

}  // namespace

PSWriter::PSWriter(vistrel::IFileSystem& fs, PlayerFolder playerFolder)
    : fs_(fs), playerFolder_(std::move(playerFolder)) {}

PSWriter::~PSWriter() {
    Trace("\n>>>>PSWriter---->~PSWriter()>>>\n");
    // Saves the last segment if one is open, and keeps the file.
    Close(false);
}

// Leaves path_ alone, since Close still needs it afterwards to delete the file.
void PSWriter::ResetLocked() {
    std::vector<uint8_t>().swap(index_);
    std::memset(channelBytes_, 0, sizeof channelBytes_);
    segmentBytes_ = 0;
    writeOffset_ = 0;
    indexNum_ = 0;
    segmentStart_ = 0;
    totalIndexNum_ = 0;
    firstTime_ = 0;
    lastTime_ = 0;
    prefixSize_ = 0;
    channelFilter_ = 0;
    takeFirstTime_ = false;
    newSegment_ = true;
    selfPlaying_ = false;
    packetLost_ = false;
}

int PSWriter::Open(const char* path, const uint8_t* header, uint32_t headerLen, uint8_t live, uint32_t channelFilter,
                   uint8_t selfPlaying, uint8_t playerFromSystemDir) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Refused before anything is reset, so a recording in progress is not disturbed.
    if (file_ || !path) return 0;
    ResetLocked();
    // Close with delete file removes this path: only ever a file this Open created.
    path_.clear();
    live_ = live != 0;
    // A live recording takes its begin time from the first packet stored. The self-playing prefix
    // and the channel filter apply to other recordings.
    takeFirstTime_ = live_;
    if (!live_) {
        selfPlaying_ = selfPlaying == 1;
        channelFilter_ = channelFilter;
    }

    // The player program must lie, with the marker, inside the span a reader searches,
    // and must not hold the marker itself: either would make the file unreadable.
    std::vector<uint8_t> program;
    if (selfPlaying_) {
        if (!playerFolder_) return 0;
        const std::string programPath = playerFolder_(playerFromSystemDir != 0) + kPlayerProgramName;
        if (!vistrel::ReadWholeFile(fs_, programPath, kMaxPlayerProgramSize, &program) || ContainsMarker(program))
            return 0;
    }
    try {
        // Allocated before the file is created, so running out of memory leaves no new file
        // behind.
        index_.assign(kIndexBufferSize, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    file_ = fs_.Open(path, vistrel::FileMode::CreateReadWrite);
    if (file_) path_ = path;
    bool ok = file_ != nullptr;
    if (ok && selfPlaying_) {
        ok = file_->WriteAt(0, program.data(), program.size()) &&
             file_->WriteAt(program.size(), kSelfPlayMarker, kSelfPlayMarkerSize);
        prefixSize_ = program.size() + kSelfPlayMarkerSize;
    }
    // A header of any other length is treated as none, and the file starts with zeros there.
    if (header && headerLen == kPsFileHeaderSize)
        std::memcpy(header_, header, kPsFileHeaderSize);
    else
        std::memset(header_, 0, kPsFileHeaderSize);
    ok = ok && file_->WriteAt(prefixSize_, header_, kPsFileHeaderSize) && file_->Flush();
    if (!ok) {
        file_.reset();  // a created file stays on disk
        ResetLocked();
        return 0;
    }
    writeOffset_ = prefixSize_ + kPsFileHeaderSize;
    return 1;
}

bool PSWriter::PushPacket(const uint8_t* packet, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A packet with no payload is refused as well.
    if (!file_ || !packet || length <= kPesPacketHeaderSize) return false;
    const PesPacketHeader h = ParsePesPacketHeader(packet);
    // A length that disagrees with the header would put every later packet out of step.
    if (h.channel >= kPsChannels || h.length != length - kPesPacketHeaderSize) return false;

    // The segment size field is 32 bits: end the segment before it could overflow.
    if (!newSegment_ && segmentBytes_ + uint64_t(length) + kMaxIndexBytes > UINT32_MAX && !SaveIndexLocked()) {
        packetLost_ = true;
        return false;
    }
    // Such a packet would not fit even into an empty segment together with a full index packet.
    if (uint64_t(length) + kMaxIndexBytes > UINT32_MAX) return false;

    if (!file_->WriteAt(writeOffset_, packet, length)) {
        packetLost_ = true;  // the next packet overwrites what was written of it
        return false;
    }

    if (takeFirstTime_) {
        firstTime_ = h.ltime;
        takeFirstTime_ = false;
    }
    lastTime_ = h.ltime;
    Trace("\n>>>>PushPacket m_lastTime = %u\n", lastTime_);
    // The counters are reset after the first packet has been written, not when the last segment
    // ended. If that write fails, no segment is open and Close has no index to save.
    if (newSegment_) {
        segmentStart_ = h.ltime;
        newSegment_ = false;
        indexNum_ = 0;
        segmentBytes_ = 0;
        std::memset(channelBytes_, 0, sizeof channelBytes_);
    }
    segmentBytes_ += length;
    channelBytes_[h.channel] += length;
    // Once index_ is full, further key frames are still stored but get no item.
    if (h.type == kPacketVideo && h.frameKind == 0 && indexNum_ < kMaxSegmentItems) {
        PsIndexItem item;
        item.time = h.ltime;
        // Counted from the start of the file, prefix included, as CPSFile::ReadPacket expects.
        item.offset = writeOffset_;
        WriteIndexItem(item, &index_[kPesPacketHeaderSize + size_t(indexNum_) * kIndexItemSize]);
        Trace("\n>>PushPacket m_pIndex[m_indexNum].time = %u pHeader->ltime = %u>>\n", item.time, h.ltime);
        ++indexNum_;
    }
    writeOffset_ += length;
    // If this save fails, the segment stays open: the next packet is written at the same
    // writeOffset_, over any part of the index packet, and a save is tried again when its time is
    // also past the limit.
    if (h.ltime >= uint32_t(segmentStart_ + kSegmentSeconds)) SaveIndexLocked();
    return true;
}

bool PSWriter::SaveIndex() {
    std::lock_guard<std::mutex> lock(mutex_);
    return SaveIndexLocked();
}

// On failure writeOffset_, header_ and the counters keep their values, so the same segment can be
// saved again by a later call.
bool PSWriter::SaveIndexLocked() {
    // A segment with packets but no key frame still gets its trailer (with no items), so
    // that the backward walk of a reader can pass over it.
    if (!file_ || newSegment_) return false;
    const uint32_t n = indexNum_;
    const uint32_t itemBytes = n * kIndexItemSize;
    uint8_t* p = index_.data();

    PesPacketHeader ih;
    ih.channel = kIndexPacketChannel;
    ih.type = kPacketIndex;
    ih.length = itemBytes + kIndexTrailerSize;
    WritePesPacketHeader(ih, p);
    uint8_t* trailer = p + kPesPacketHeaderSize + itemBytes;
    // Stored in whole units of 1024 bytes: 5000 bytes become 4.
    for (uint32_t c = 0; c < kPsChannels; ++c) StoreU32(trailer + 4 * c, channelBytes_[c] >> 10);
    StoreU32(trailer + 64, n);
    // Includes the index packet itself, because LoadIndex steps back by this size to reach the end
    // of the segment before.
    StoreU32(trailer + 68, segmentBytes_ + itemBytes + kIndexOverhead);
    StoreU32(trailer + 72, kIndexTrailerTag);
    const uint32_t packetBytes = itemBytes + kIndexOverhead;
    // The index packet goes out before the header. Until the header is rewritten it still names
    // the former end, so an interruption between the two leaves the earlier segments readable.
    if (!file_->WriteAt(writeOffset_, p, packetBytes)) return false;

    const uint64_t end = writeOffset_ + packetBytes;
    const uint32_t total = totalIndexNum_ + n;
    uint8_t header[kPsFileHeaderSize];
    // Changes are made to a copy, which replaces header_ after the write and flush have succeeded.
    std::memcpy(header, header_, sizeof header);
    StoreU32(header + kHdrIndexCount, total);
    StoreU64(header + kHdrIndexedEnd, end);
    if (live_) {
        StoreU32(header + kHdrTimeBegin, firstTime_);
    } else if (channelFilter_ != 0) {
        // With channels 0 to 3 in the header and a filter of 0x5, the mask becomes 0x5 and the
        // blocks of all other channels are cleared. This affects the header; PushPacket does not
        // test packets against the filter.
        const uint32_t mask = LoadU32(header + kHdrChannelMask) & channelFilter_;
        StoreU32(header + kHdrChannelMask, mask);
        for (uint32_t c = 0; c < kPsChannels; ++c)
            if (!(mask & (1u << c)))
                std::memset(header + kHdrChannelBlocks + c * kChannelBlockSize, 0, kChannelBlockSize);
    }
    StoreU32(header + kHdrTimeEnd, lastTime_);
    Trace("\n>>>SaveIndex fileInfo.TimeEnd = %d>>>\n", int(lastTime_));
    // Once this returns, everything up to the segment has been handed to the system.
    if (!file_->WriteAt(prefixSize_, header, kPsFileHeaderSize) || !file_->Flush()) return false;

    std::memcpy(header_, header, sizeof header);
    writeOffset_ = end;
    totalIndexNum_ = total;
    indexNum_ = 0;
    newSegment_ = true;
    return true;
}

bool PSWriter::Close(bool deleteFile) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With no file open, or no packet since the last index, there is nothing to save and this
    // counts as success. It must run before file_ is released.
    const bool saved = !file_ || newSegment_ || SaveIndexLocked();
    const bool whole = saved && !packetLost_;
    // The file is closed before Remove, since some systems refuse to delete an open file.
    file_.reset();
    ResetLocked();
    // path_ outlives a Close that keeps the file, so a later Close(true) can still delete it.
    if (deleteFile && !path_.empty()) fs_.Remove(path_);
    return whole;
}

// Drops the file without saving an index. Packets since the last save stay outside the range named
// in the header, and the counters keep their values until Close or the next Open.
void PSWriter::CloseFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
}

bool PSWriter::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr;
}

uint64_t PSWriter::WriteOffset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeOffset_;
}

uint32_t PSWriter::TotalIndexCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return totalIndexNum_;
}

// This is also where the file header starts: 0 unless the recording is self-playing.
uint64_t PSWriter::PrefixSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return prefixSize_;
}

}  // namespace sorvik
