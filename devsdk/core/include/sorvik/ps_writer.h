// PSWriter: writes a PS recording file from the packets of a live recording or a
// download, with a key-frame index segment at least every 60 seconds of packet time and
// the header brought up to date after every segment, so an interrupted recording stays
// readable up to its last segment.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sorvik/ps_format.h"
#include "vistrel/file_io.h"

namespace sorvik {

class PSWriter {
public:
    // Gives the folder of the player program of self-playing recordings: the system
    // folder, or the folder of the running program.
    using PlayerFolder = std::function<std::string(bool fromSystemDir)>;

    explicit PSWriter(vistrel::IFileSystem& fs, PlayerFolder playerFolder = {});
    ~PSWriter();
    PSWriter(const PSWriter&) = delete;
    PSWriter& operator=(const PSWriter&) = delete;

    // Creates the file (truncating one that exists) and writes the prefix of a
    // self-playing recording and the header (1428 zero bytes when header is null or
    // headerLen is not 1428). selfPlaying (1) and channelFilter only count for a
    // download (live 0). Returns 1, or 0 on failure.
    int Open(const char* path, const uint8_t* header, uint32_t headerLen, uint8_t live, uint32_t channelFilter,
             uint8_t selfPlaying, uint8_t playerFromSystemDir);

    // Writes one packet (a PesPacketHeader and its payload, length bytes in all), indexes
    // it when it is a video key frame and ends the segment after 60 s of packet time.
    // Refused: no file, null packet, length of 24 or less, channel 16 or more, or a
    // payload length in the header other than length - 24. False also when the packet
    // could not be written; the recording then counts as damaged (Close says so).
    bool PushPacket(const uint8_t* packet, uint32_t length);

    // Writes the pending segment's index packet and updates the header. False when no
    // file is open, the segment holds no packet, or a write failed (the segment then
    // stays pending and the header keeps its previous state).
    bool SaveIndex();

    // Writes the pending segment, closes the file and resets the writer; deleteFile then
    // removes the file. True when every packet taken since Open was written and the last
    // segment was indexed (also with no file open); false when a packet could not be
    // written or the pending segment could not be saved (the file then stays readable up
    // to its last saved segment).
    bool Close(bool deleteFile);

    // Closes the file without writing the pending segment.
    void CloseFile();

    bool IsOpen() const;
    uint64_t WriteOffset() const;
    uint32_t TotalIndexCount() const;
    uint64_t PrefixSize() const;

private:
    bool SaveIndexLocked();
    void ResetLocked();

    vistrel::IFileSystem& fs_;
    PlayerFolder playerFolder_;
    // Index packet of the pending segment: header, items, room for the trailer.
    std::vector<uint8_t> index_;
    uint32_t channelBytes_[kPsChannels] = {};
    uint32_t segmentBytes_ = 0;
    std::unique_ptr<vistrel::IFile> file_;
    mutable std::mutex mutex_;
    uint64_t writeOffset_ = 0;
    uint32_t indexNum_ = 0;
    uint32_t segmentStart_ = 0;
    uint32_t totalIndexNum_ = 0;
    uint32_t firstTime_ = 0;
    uint32_t lastTime_ = 0;
    uint64_t prefixSize_ = 0;
    uint32_t channelFilter_ = 0;
    std::string path_;
    uint8_t header_[kPsFileHeaderSize] = {};
    bool takeFirstTime_ = false;
    bool live_ = false;
    bool newSegment_ = true;
    bool selfPlaying_ = false;
    bool packetLost_ = false;  // a packet write failed since Open
};

}  // namespace sorvik
