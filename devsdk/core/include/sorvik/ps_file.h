// CPSFile: reads a PS recording file (plain, or self-playing when its name ends in
// "exe"): checks the header, loads the whole key-frame index by walking the index
// segments backwards from the indexed end, then reads one packet at a time,
// sequentially, from key frame to key frame, or from the key frame of a given time.
// Every length, count and offset read from the file is checked before use.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sorvik/ps_format.h"
#include "vistrel/file_io.h"

namespace sorvik {

// The values of the last packet header parsed.
class CPESPacketHead {
public:
    CPESPacketHead();
    virtual ~CPESPacketHead();

    void ParsePESPackHead(const uint8_t* raw);  // 24 bytes
    void Reset();                               // payload length 1, time words 0

    uint32_t GetFrameType() const { return frameType_; }
    uint32_t GetChannel() const { return channel_; }
    uint32_t GetTimeStamp() const { return timeStamp_; }
    uint32_t GetPayloadLength() const { return length_; }
    uint32_t GetFrameKind() const { return frameKind_; }
    uint32_t GetAudioLink() const { return audioLink_; }
    uint32_t GetByte4() const { return byte4_; }
    // hour << 16 | minute << 8 | second and year << 16 | month << 8 | day of ltime in
    // local time; unchanged when ltime cannot be converted. Converted when first asked
    // for, as the conversion costs more than reading a packet.
    uint32_t GetTimeOfDay() const {
        Convert();
        return timeOfDay_;
    }
    uint32_t GetDate() const {
        Convert();
        return date_;
    }
    uint32_t GetCurLtime() const;
    const uint8_t* GetRawHeader() const { return raw_; }

private:
    void Convert() const;

    uint32_t frameType_ = 0;
    uint32_t channel_ = 0;
    uint32_t timeStamp_ = 0;
    uint32_t length_ = 0;
    uint32_t frameKind_ = 0;
    mutable uint32_t timeOfDay_ = 0;
    mutable uint32_t date_ = 0;
    uint32_t audioLink_ = 0;
    uint32_t byte4_ = 0;
    uint32_t zero1_ = 0;
    uint32_t zero2_ = 0;
    uint32_t ltime_ = 0;
    uint8_t raw_[kPesPacketHeaderSize] = {};
    mutable bool converted_ = true;
};

class CPSFile {
public:
    static constexpr size_t kMaxPath = 260;
    static constexpr size_t kPacketBufferSize = kMaxReadPayload;

    explicit CPSFile(vistrel::IFileSystem& fs);
    virtual ~CPSFile();
    CPSFile(const CPSFile&) = delete;
    CPSFile& operator=(const CPSFile&) = delete;

    // All results: 1 success, 0 failure.
    int Open(const char* path, uint32_t* channelMask);
    void CloseFile();
    int First();
    int FirstKeyFrame();
    int ReadNext();
    int NextKeyFrame();
    int PrevKeyFrame();
    int SeekToIndex(uint32_t item);
    int SeekToTime(uint32_t t);
    bool IsAtEnd() const { return position_ >= IndexCount() - 1; }
    bool IsAtStart() const { return position_ == 0; }

    const uint8_t* GetFileHeader() const { return header_.get(); }
    uint32_t GetFormatTag() const { return LoadU32(header_.get() + kHdrFormatTag); }
    uint32_t GetFrameType() const { return head_.GetFrameType(); }
    uint32_t GetChannel() const { return head_.GetChannel(); }
    uint32_t GetTimeStamp() const { return head_.GetTimeStamp(); }
    uint32_t GetPayloadLength() const { return head_.GetPayloadLength(); }
    uint32_t GetFrameKind() const { return head_.GetFrameKind(); }
    uint32_t GetCurLtime() const { return head_.GetCurLtime(); }
    const CPESPacketHead& GetPacketHead() const { return head_; }
    const uint8_t* GetPayload() const { return buffer_.get(); }
    // Audio channel of a video channel, 0xFF for none or a channel of 16 or more.
    uint8_t GetAudioChannel(uint32_t videoChannel) const;

    bool KeyFrameSeen(uint32_t channel) const { return channel < kPsChannels && keySeen_[channel]; }
    void SetKeyFrameSeen(uint32_t channel) {
        if (channel < kPsChannels) keySeen_[channel] = true;
    }
    void ClearKeyFrameSeen(uint32_t channel) {
        if (channel < kPsChannels) keySeen_[channel] = false;
    }

    uint32_t IndexCount() const { return uint32_t(items_.size()); }
    const std::vector<PsIndexItem>& IndexItems() const { return items_; }
    uint32_t Position() const { return position_; }
    uint64_t CurrentOffset() const { return offset_; }
    uint64_t PrefixSize() const { return prefix_; }
    bool IsOpen() const { return file_ != nullptr; }

    // Serialises the positioning calls; the owner holds it while it takes the payload.
    std::recursive_mutex& Lock() { return mutex_; }

private:
    bool FindPrefix();
    bool LoadIndex();
    bool ReadPacket(uint64_t offset);
    uint32_t FindItem(uint32_t t) const;
    void ClearKeyFrameSeen();

    vistrel::IFileSystem& fs_;
    std::unique_ptr<vistrel::IFile> file_;
    std::string path_;
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<uint8_t[]> header_;
    std::vector<PsIndexItem> items_;
    std::recursive_mutex mutex_;
    uint64_t prefix_ = 0;
    CPESPacketHead head_;
    uint32_t position_ = 0;
    uint64_t offset_ = 0;
    uint8_t audioMap_[kPsChannels];
    bool keySeen_[kPsChannels] = {};
};

}  // namespace sorvik
