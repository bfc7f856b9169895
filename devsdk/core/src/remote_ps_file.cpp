/*
 * Keeps the local picture of a file being played on the device: its header, its index of items and
 * the last packet received. One side chooses an index item and sends its offset; the other side,
 * Take, is fed the device's messages and fills in index, packet and position. requestAllowed_
 * links the two: it drops when a packet is asked for and rises when one arrives, so one request is
 * out at a time. lock_ guards the index, the position and the packet. OpenFile must come before
 * LoadIndex, because it makes the room the index parts are copied into.
 */
#include "sorvik/remote_ps_file.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "sorvik/trace.h"

namespace sorvik {

namespace {

constexpr uint32_t kSeekPackets = 3;  // packets after which a seek counts as done
constexpr uint32_t kSeekBack = 100;   // a seek at the end goes back this many items
constexpr uint32_t kNoChannel = 16;

// Zero-filled to full size; a name that takes all of kFileNameSize ends without a zero.
void Name64(const char* name, uint8_t out[kFileNameSize]) {
    std::memset(out, 0, kFileNameSize);
    if (!name) return;
    for (uint32_t i = 0; i < kFileNameSize && name[i]; ++i) out[i] = uint8_t(name[i]);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

RemotePSFile::RemotePSFile(RemoteLink* link) : link_(link) { Trace("---init m_Section---\n"); }

RemotePSFile::~RemotePSFile() {
    Trace("\n>>>>Start---->CRemotePSFile::~CRemotePSFile()>>>\n");
    Trace("\n>>>>End---->CRemotePSFile::~CRemotePSFile()>>>\n");
}

// Called without lock_, so that Take can go on handling messages while the reply is awaited. The
// size check at the end lets callers read header fields without checking again.
bool RemotePSFile::AskHeader(const char* name64, std::vector<uint8_t>* header) {
    if (!link_ || !link_->online()) return false;
    uint8_t name[kFileNameSize];
    Name64(name64, name);
    if (!link_->Send(kPlayFileName, name, kFileNameSize)) return false;
    if (!link_->Ask(kPlayFileInfo, name, kFileNameSize, kCodePlayFileInfo, header, link_->waitMs())) return false;
    return header->size() >= kPsFileHeaderSize;  // a shorter reply is no header
}

// Succeeds even when the index is empty or too large: the file then counts as opened with no
// items, and LoadIndex refuses.
bool RemotePSFile::OpenFile(const char* name64) {
    std::vector<uint8_t> reply;
    if (!AskHeader(name64, &reply)) return false;
    std::lock_guard<std::mutex> lock(lock_);
    // The packet buffer comes with the first file: every device object has a remote file.
    if (packet_.empty()) {
        try {
            packet_.resize(kPesPacketHeaderSize + kMaxReadPayload);
        } catch (const std::exception&) {
            return false;
        }
    }
    std::memcpy(header_, reply.data(), kPsFileHeaderSize);
    count_ = LoadU32(header_ + kHdrIndexCount);
    // In 64 bits, as the count is the device's word and the product could wrap in 32.
    const uint64_t room = uint64_t(count_) * kIndexItemSize;
    items_.clear();
    // Old memory is given back first, so that two large indexes need not exist side by side.
    items_.shrink_to_fit();
    filled_.clear();
    filled_.shrink_to_fit();
    roomOk_ = count_ != 0 && room <= 0xFFFFFFFFull && room <= kMaxRemoteIndexBytes;
    if (roomOk_) {
        try {
            items_.assign(size_t(room), 0);
        } catch (const std::exception&) {
            roomOk_ = false;
        }
    }
    // With a count of 0 the searches and requests below find nothing to work on.
    if (!roomOk_) count_ = 0;
    position_ = 0;
    packetValid_ = false;
    indexComplete_ = false;
    indexWanted_ = roomOk_;
    opened_ = true;
    return true;
}

// Leaves the open file's state alone. A result of 0 means a failed ask or a header naming no
// channel.
uint32_t RemotePSFile::FileInfo(const char* name64) {
    std::vector<uint8_t> reply;
    if (!AskHeader(name64, &reply)) return 0;
    const uint32_t mask = LoadU32(reply.data() + kHdrChannelMask);
    Trace("only record channel %04x\n", int(mask));
    return mask;
}

// Blocks while polling, so Take has to be called from another thread for the index to arrive.
bool RemotePSFile::LoadIndex() {
    if (!roomOk_ || !link_) return false;
    indexComplete_ = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        filled_.assign(count_, false);
    }
    // Raised before the send, as the first part may arrive before Send returns.
    indexWanted_ = true;
    if (!link_->online() || !link_->Send(kPlayFileIndex, nullptr, 0)) {
        indexWanted_ = false;
        return false;
    }
    // Each part that brings new items gives the device another reply wait; a device repeating
    // what it sent gets no more time.
    using Clock = std::chrono::steady_clock;
    const auto wait = std::chrono::milliseconds(link_->waitMs());
    auto quietUntil = Clock::now() + wait;
    // The counter is not reset for a new ask, so progress is seen as a change from this value.
    uint32_t filled = indexFilled_;
    while (!indexComplete_ && link_->online() && Clock::now() < quietUntil) {
        SleepMs(1);
        if (indexFilled_ != filled) {
            filled = indexFilled_;
            // With a wait of 3000 ms, new items at 2500 ms move the limit to 5500 ms.
            quietUntil = Clock::now() + wait;
        }
    }
    if (!indexComplete_) {
        indexWanted_ = false;  // parts still coming are this ask's: none goes into the room now
        // A part already past the indexWanted_ check gets time to finish; the return below reads
        // the result afresh.
        SleepMs(10);
    }
    return indexComplete_;
}

// Offsets have 40 bits: byte 5 is the top part, the next four the rest, so 1 and 0x10 give
// 0x100000010. i must be below count_.
uint64_t RemotePSFile::ItemOffset(uint32_t i) const {
    const uint8_t* p = &items_[size_t(i) * kIndexItemSize];
    return uint64_t(p[5]) << 32 | LoadU32(p + 6);
}

// The caller holds lock_. Does nothing while a request is out, past the index or offline.
void RemotePSFile::RequestLocked() {
    if (!requestAllowed_ || position_ >= count_ || !link_ || !link_->online()) return;
    const uint64_t offset = ItemOffset(position_);
    uint8_t words[8];
    StoreU32(words, uint32_t(offset >> 32));
    StoreU32(words + 4, uint32_t(offset));
    // Lowered before sending: a quick reply raises it from another thread, and lowering it
    // afterwards would leave the player waiting for a packet that has already come.
    requestAllowed_ = false;
    endReached_ = false;
    // No reply will follow a failed send, so the next request is let through.
    if (!link_->Send(kPlayFilePacket, words, sizeof words)) requestAllowed_ = true;
}

void RemotePSFile::Request() {
    std::lock_guard<std::mutex> lock(lock_);
    RequestLocked();
}

void RemotePSFile::RequestCurrent() {
    std::lock_guard<std::mutex> lock(lock_);
    // Standing on the last item counts as the end: with 100 items, position 99 asks for nothing.
    if (!(endReached_ || position_ + 1 >= count_)) RequestLocked();
}

// Class bits of 0 mark a key item, and the low four bits are its channel: channel 3 is shown when
// bit 3 of sentMask_, 0x0008, is set.
bool RemotePSFile::KeyItemShown(uint32_t i) const {
    const uint8_t flags = ItemFlags(i);
    return (flags & kIndexClassMask) == 0 && ((sentMask_ >> (flags & 0x0F)) & 1);
}

// True means that an item was found and the position moved, not that a request went out. The two
// searches below report in the same way and leave the position alone when they fail.
bool RemotePSFile::FirstKeyFrame() {
    std::lock_guard<std::mutex> lock(lock_);
    for (uint32_t i = 0; i < count_; ++i) {
        if (KeyItemShown(i)) {
            position_ = i;
            RequestLocked();
            return true;
        }
    }
    return false;
}

bool RemotePSFile::NextKeyFrame() {
    std::lock_guard<std::mutex> lock(lock_);
    for (uint32_t i = position_ + 1; i < count_; ++i) {
        if (KeyItemShown(i)) {
            position_ = i;
            RequestLocked();
            return true;
        }
    }
    return false;
}

bool RemotePSFile::PrevKeyFrame() {
    std::lock_guard<std::mutex> lock(lock_);
    // Starts at the item before the current one. Testing before the decrement keeps the unsigned
    // index from wrapping, so position 0 ends the search at once.
    for (uint32_t i = position_ < count_ ? position_ : count_; i-- > 0;) {
        if (KeyItemShown(i)) {
            position_ = i;
            RequestLocked();
            return true;
        }
    }
    return false;
}

// Goes to the first item at or after t: with times 100, 105 and 110, a seek to 103 lands on the
// second item.
void RemotePSFile::SeekToTime(uint32_t t) {
    std::lock_guard<std::mutex> lock(lock_);
    if (count_ == 0) return;
    // Until kSeekPackets packets have come, position reports are ignored, since one from before
    // the seek would pull the position back.
    seekMode_ = true;
    seekPackets_ = 0;
    uint32_t p = count_ - 1;
    for (uint32_t i = 0; i < count_; ++i) {
        if (ItemTime(i) >= t) {
            p = i;
            break;
        }
    }
    // The last item counts as the end and would not play on, so 500 items lead to 399 and 50 items
    // to 0.
    if (p + 1 >= count_) p = p >= kSeekBack ? p - kSeekBack : 0;
    position_ = p;
    RequestLocked();
}

void RemotePSFile::SetChannelMask(uint32_t mask) {
    std::lock_guard<std::mutex> lock(lock_);
    if (mask != sentMask_) {
        sentMask_ = mask;
        uint8_t words[8];
        StoreU32(words, 29);
        StoreU32(words + 4, mask);
        if (link_ && link_->online()) link_->Send(kStreamControl, words, sizeof words);
    }
    // Done for an unchanged mask too, so that setting the channels always gets a waiting play loop
    // going again.
    requestAllowed_ = true;
}

bool RemotePSFile::SendCommand(uint32_t command, uint32_t argument) {
    // Cleared before the send, so that a report answering this command is not wiped out, and
    // cleared even when offline.
    if (command == 1) positionReceived_ = false;
    if (!link_ || !link_->online()) return false;
    uint8_t words[8];
    StoreU32(words, command);
    StoreU32(words + 4, argument);
    return link_->Send(kStreamControl, words, sizeof words);
}

// The packet buffer, the header and opened_ stay as they are; the index and the play state go back
// to their start.
void RemotePSFile::Reset() {
    std::lock_guard<std::mutex> lock(lock_);
    items_.clear();
    items_.shrink_to_fit();
    filled_.clear();
    filled_.shrink_to_fit();
    count_ = 0;
    roomOk_ = false;
    position_ = 0;
    packetValid_ = false;
    head_.Reset();
    requestAllowed_ = true;
    seekMode_ = false;
    packetAfterSeek_ = false;
    positionReceived_ = false;
    endReached_ = false;
    indexComplete_ = false;
    indexWanted_ = false;
    packetMode_ = 0;
    // All ones differs from any 16-bit mask, so the first mask set for the next file is sent to
    // the device.
    sentMask_ = 0xFFFFFFFFu;
}

bool RemotePSFile::IsAtEnd() const {
    std::lock_guard<std::mutex> lock(lock_);
    // An empty index is at its end too, as 0 + 1 >= 0.
    return endReached_ || position_ + 1 >= count_;
}

bool RemotePSFile::IsAtStart() const {
    std::lock_guard<std::mutex> lock(lock_);
    return position_ == 0;
}

uint32_t RemotePSFile::position() const {
    std::lock_guard<std::mutex> lock(lock_);
    return position_;
}

// Mode 1 describes the packet that arrived, mode 0 the index item that was chosen. The type and
// kind getters choose in the same way.
uint32_t RemotePSFile::GetChannel() const {
    std::lock_guard<std::mutex> lock(lock_);
    if (packetMode_ == 1) return packetValid_ ? head_.GetChannel() : kNoChannel;
    return position_ < count_ ? ItemFlags(position_) & 0x0F : kNoChannel;
}

uint32_t RemotePSFile::GetFrameType() const {
    std::lock_guard<std::mutex> lock(lock_);
    if (packetMode_ == 1) return packetValid_ ? head_.GetFrameType() : 0;
    if (position_ >= count_) return 0;
    // Kinds 0 and 1 are video, 2 and 3 audio.
    return (ItemFlags(position_) >> 4 & 3) < 2 ? kPacketVideo : kPacketAudio;
}

uint32_t RemotePSFile::GetFrameKind() const {
    std::lock_guard<std::mutex> lock(lock_);
    // Without a packet or item the kind is 2, so it is not mistaken for key kind 0.
    if (packetMode_ == 1) return packetValid_ ? head_.GetFrameKind() : 2;
    return position_ < count_ ? ItemFlags(position_) >> 4 & 3 : 2;
}

// Comes from the packet in either mode, so 0 also tells that the last packet was dropped.
uint32_t RemotePSFile::GetPayloadLength() const {
    std::lock_guard<std::mutex> lock(lock_);
    return packetValid_ ? head_.GetPayloadLength() : 0;
}

uint32_t RemotePSFile::GetTimeStamp() const {
    std::lock_guard<std::mutex> lock(lock_);
    return head_.GetTimeStamp();
}

uint32_t RemotePSFile::GetCurLtime() const {
    std::lock_guard<std::mutex> lock(lock_);
    return head_.GetCurLtime();
}

// Copies at most max bytes and returns the number copied, 0 without a valid packet.
uint32_t RemotePSFile::CopyPayload(uint8_t* out, uint32_t max) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (!packetValid_) return 0;
    uint32_t n = head_.GetPayloadLength();
    if (n > max) n = max;
    std::memcpy(out, packet_.data() + kPesPacketHeaderSize, n);
    return n;
}

// Returns whether the message is of interest to the caller; for index parts that is the completing
// one alone.
bool RemotePSFile::Take(uint32_t infoType, const uint8_t* p, size_t size) {
    switch (infoType) {
    case kPlayFileIndex: {
        const bool completes = size >= 8 && LoadU32(p) == 1 && (!link_ || link_->online());
        TakeIndex(p, size);
        return completes && indexComplete_;
    }
    case kPlayFilePacket:
        TakePacket(p, size);
        return true;
    case kPlayPosition:
        TakePosition(p, size);
        return true;
    case kPlayEnd:
        endReached_ = true;
        return true;
    default:
        return false;
    }
}

void RemotePSFile::TakeIndex(const uint8_t* p, size_t size) {
    if (size < 8) return;
    const uint32_t first = LoadU32(p), last = LoadU32(p + 4);
    std::lock_guard<std::mutex> lock(lock_);
    if (!roomOk_ || count_ == 0 || !indexWanted_) return;
    // 0-based: first limited to the index count, last raised to at least 1.
    const uint32_t from = (first < count_ ? first : count_) - (first ? 1 : 0);
    const uint32_t to = (last ? last : 1) - 1;
    // The range is the device's claim; held limits copying to the whole items that arrived.
    const size_t held = (size - 8) / kIndexItemSize;
    for (uint64_t i = from, k = 0; i <= to && i < count_ && k < held; ++i, ++k) {
        std::memcpy(&items_[size_t(i) * kIndexItemSize], p + 8 + k * kIndexItemSize, kIndexItemSize);
        // Counting new items alone keeps a repeated part from prolonging the wait in LoadIndex.
        if (i < filled_.size() && !filled_[size_t(i)]) {
            filled_[size_t(i)] = true;
            ++indexFilled_;
        }
    }
    if (link_ && !link_->online()) return;
    // The part beginning with item 1 marks the index as complete and puts play at its start.
    if (first == 1) {
        position_ = 0;
        indexComplete_ = true;
    }
}

void RemotePSFile::TakePacket(const uint8_t* p, size_t size) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        const uint32_t length = size >= 4 ? LoadU32(p) : 0;
        // Only a whole packet that fits the buffer and the reply is kept.
        const bool ok = size >= 4 && length >= kPesPacketHeaderSize && length <= size - 4 &&
                        length - kPesPacketHeaderSize <= kMaxReadPayload && length <= packet_.size();
        // Cleared first, so that after a bad reply the previous packet is not played again.
        packetValid_ = false;
        if (ok) {
            // Read from the packet's own header and held against the bytes received, since
            // CopyPayload relies on it.
            const uint32_t payloadLength = LoadU32(p + 4 + 20);
            if (payloadLength <= length - kPesPacketHeaderSize) {
                std::memcpy(packet_.data(), p + 4, length);
                head_.ParsePESPackHead(packet_.data());
                packetValid_ = true;
            }
        }
        // Dropped packets count too, so that a seek does not stay open after bad replies.
        if (seekMode_) {
            packetAfterSeek_ = true;
            if (++seekPackets_ >= int(kSeekPackets)) {
                seekMode_ = false;
                seekPackets_ = 0;
            }
        }
    }
    requestAllowed_ = true;  // also after a dropped packet: the play thread must not wait forever
}

// Finds the last item at or before the reported offset, relying on offsets that rise through the
// index. With 0, 100, 200 and 300, a report of 250 moves lo from 0 to 1 to 2 and settles on item
// 2.
void RemotePSFile::TakePosition(const uint8_t* p, size_t size) {
    if (size >= 8 && !seekMode_ && packetMode_ == 1) {
        const uint64_t offset = uint64_t(LoadU32(p) & 0xFF) << 32 | LoadU32(p + 4);
        std::lock_guard<std::mutex> lock(lock_);
        if (count_ > 0) {
            uint32_t lo = 0, hi = count_ - 1;
            if (offset <= ItemOffset(0)) {
                position_ = 0;
            } else if (offset >= ItemOffset(hi)) {
                position_ = hi;
            } else {
                while (hi - lo > 1) {
                    const uint32_t mid = lo + (hi - lo) / 2;
                    const uint64_t m = ItemOffset(mid);
                    if (m == offset) {
                        lo = mid;
                        break;
                    }
                    if (m < offset) lo = mid;
                    else hi = mid;
                }
                position_ = lo;
            }
        }
    }
    // Set even when the report was too short or ignored: those waiting need to know that the
    // device has answered.
    positionReceived_ = true;
}

}  // namespace sorvik
