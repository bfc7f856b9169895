// RemotePSFile: a recording that stays on the device, read over the device object's command
// connection: its 1428-byte header, its index (in parts, complete with the part that starts
// at item 1), then one packet at a time by file offset; the device also reports its position.
// The receive thread hands the replies in through Take (PlaybackSink); the play thread and
// callers' threads move the position and request packets. One lock covers the items, the
// packet and the position; the flags the play thread polls are atomic.
// Replies are outside bytes: every length, count and offset is checked before use.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sorvik/command_connection.h"
#include "sorvik/ps_file.h"

namespace sorvik {

// The command connection as the remote file uses it.
class RemoteLink {
public:
    virtual ~RemoteLink() = default;
    virtual bool Send(uint32_t infoType, const void* payload, uint32_t size) = 0;
    // Sends and waits up to waitMs for the reply with `code`.
    virtual bool Ask(uint32_t infoType, const void* payload, uint32_t size, int32_t code,
                     std::vector<uint8_t>* answer, int waitMs) = 0;
    virtual bool online() const = 0;
    virtual int waitMs() const = 0;  // the connection's reply wait
};

constexpr uint32_t kPlayFileName = 22;
constexpr uint32_t kPlayFilePacket = 23;
constexpr uint32_t kPlayFileIndex = 24;
constexpr uint32_t kPlayFileInfo = 25;
constexpr uint32_t kPlayPosition = 26;
constexpr uint32_t kStreamControl = 27;
constexpr uint32_t kPlayEnd = 28;
constexpr uint32_t kFileNameSize = 64;
// Index rooms above this are refused as not allocatable.
constexpr uint64_t kMaxRemoteIndexBytes = 64ull << 20;

class RemotePSFile : public PlaybackSink {
public:
    explicit RemotePSFile(RemoteLink* link);
    ~RemotePSFile() override;
    RemotePSFile(const RemotePSFile&) = delete;
    RemotePSFile& operator=(const RemotePSFile&) = delete;

    // Asks for the header of the named recording (64 bytes, zero-filled past a shorter name);
    // true with the header kept and room for its index. False when sending failed, the
    // connection is down or no whole header came.
    bool OpenFile(const char* name64);
    // The channel mask of the named recording without keeping its header; 0 on failure.
    uint32_t FileInfo(const char* name64);
    // Asks for the index; true once the part that starts at item 1 arrived. False for an empty
    // index or one whose room cannot be allocated, and when the device did not complete it: no
    // part for one reply wait, or ten reply waits in all.
    bool LoadIndex();
    // The packet at the position, when no request is outstanding and the position is inside.
    void Request();
    void RequestCurrent();
    bool FirstKeyFrame();
    bool NextKeyFrame();
    bool PrevKeyFrame();
    void SeekToTime(uint32_t t);
    // Sends play command 29 when the mask changed, and allows a request.
    void SetChannelMask(uint32_t mask);
    bool SendCommand(uint32_t command, uint32_t argument);
    void Reset();  // items freed, packet and flags cleared (the player's close)

    bool IsAtEnd() const;
    bool IsAtStart() const;
    // The current packet: from the packet received in packet mode 1, else from the item at the
    // position (channel 16, type 0, kind 2 without an item).
    uint32_t GetChannel() const;
    uint32_t GetFrameType() const;
    uint32_t GetFrameKind() const;
    uint32_t GetPayloadLength() const;  // 0 when the last packet reply was dropped
    uint32_t GetTimeStamp() const;
    uint32_t GetCurLtime() const;
    // Copies the payload (at most max bytes); returns its length.
    uint32_t CopyPayload(uint8_t* out, uint32_t max) const;

    // PlaybackSink (receive thread). True for index parts that complete the index.
    bool Take(uint32_t infoType, const uint8_t* payload, size_t size) override;

    bool fileOpened() const { return opened_; }
    const uint8_t* header() const { return header_; }
    uint32_t indexCount() const { return count_; }
    uint32_t position() const;
    bool requestAllowed() const { return requestAllowed_; }
    void AllowRequest() { requestAllowed_ = true; }
    bool positionReceived() const { return positionReceived_; }
    bool linkOnline() const { return link_ && link_->online(); }
    int replyWaitMs() const { return link_ ? link_->waitMs() : 0; }
    void ClearPositionReceived() { positionReceived_ = false; }
    bool TakePacketAfterSeek() { return packetAfterSeek_.exchange(false); }
    void SetPacketMode(int mode) { packetMode_ = mode; }
    void ClearEndReached() { endReached_ = false; }
    bool seekMode() const { return seekMode_; }
    bool indexComplete() const { return indexComplete_; }

private:
    bool AskHeader(const char* name64, std::vector<uint8_t>* header);
    uint64_t ItemOffset(uint32_t i) const;
    uint8_t ItemFlags(uint32_t i) const { return items_[size_t(i) * kIndexItemSize + 4]; }
    uint32_t ItemTime(uint32_t i) const { return LoadU32(&items_[size_t(i) * kIndexItemSize]); }
    bool KeyItemShown(uint32_t i) const;
    void RequestLocked();
    void TakeIndex(const uint8_t* p, size_t size);
    void TakePacket(const uint8_t* p, size_t size);
    void TakePosition(const uint8_t* p, size_t size);

    RemoteLink* link_;
    mutable std::mutex lock_;
    uint8_t header_[kPsFileHeaderSize] = {};
    std::vector<uint8_t> items_;  // count_ x 10 bytes, device layout
    uint32_t count_ = 0;
    bool roomOk_ = false;
    CPESPacketHead head_;
    std::vector<uint8_t> packet_;  // header and payload; allocated by the first OpenFile
    bool packetValid_ = false;
    uint32_t position_ = 0;
    uint32_t sentMask_ = 0xFFFFFFFFu;
    std::atomic<bool> requestAllowed_{true};
    std::atomic<int> packetMode_{0};
    std::atomic<bool> opened_{false};
    std::atomic<bool> seekMode_{false};
    std::atomic<bool> packetAfterSeek_{false};
    std::atomic<bool> positionReceived_{false};
    std::atomic<bool> endReached_{false};
    // Index parts are taken from the open until a LoadIndex gives up: later ones are an
    // abandoned ask's.
    std::atomic<bool> indexWanted_{false};
    std::atomic<bool> indexComplete_{false};
    std::vector<bool> filled_;            // items the current LoadIndex has had
    std::atomic<uint32_t> indexFilled_{0};  // items newly filled (only its changes count)
    int seekPackets_ = 0;  // packets received in seek mode (this file's own count)
};

}  // namespace sorvik
