// The device object's download: the start exchange on the data connection, the thread that
// writes the recording's packets through a PSWriter, progress and the close.
#include <algorithm>
#include <cstring>
#include <vector>

#include "sorvik/answers.h"
#include "sorvik/device.h"
#include "sorvik/qdsy_packet.h"
#include "sorvik/trace.h"
#include "vistrel/bytes.h"

namespace sorvik {
namespace {

constexpr uint32_t kDownloadRefused = 12;
constexpr uint32_t kRightInvalid = 13;
constexpr uint32_t kDownloadEnd = 28;
constexpr uint32_t kFileOpenFailed = 31;
// Reserved for a finished download; running progress is capped one below it, at 65534.
constexpr int kProgressDone = 65535;
constexpr uint64_t kMiB = 1048576;

// Whether the writer would take these bytes as a media packet at all.
bool IsMediaPacket(const uint8_t* p, uint32_t length) {
    if (length <= kPesPacketHeaderSize) return false;
    const PesPacketHeader h = ParsePesPacketHeader(p);
    return h.channel < kPsChannels && h.length == length - kPesPacketHeaderSize;
}

}  // namespace

// Returns 1 once the download thread runs, otherwise 0. The header is fetched over the command
// connection; then the data connection goes through a fixed exchange: first packet, file name,
// rights check, size request, start. Each step waits for the device's packet before the next is
// sent, except the start, which the thread's reads follow. The file argument must span 64 bytes.
int DvsPro16::DumpOpen(const void* file, const char* target, uint32_t word1, uint32_t word2, uint32_t channelMask,
                       bool selfPlaying, bool systemFolder) {
    std::lock_guard<std::mutex> lock(dumpLock_);
    // A running download keeps its writer and its counts.
    if (writer_ || dumpActive_) return 0;
    if (!file || !target) return 0;
    dumpTotal_ = 0;
    dumpReceived_ = 0;
    uint8_t name[64];
    std::memcpy(name, file, sizeof name);
    if (!conn_->online()) return 0;
    Trace("\n>>>>>filename = %.64s\n", reinterpret_cast<const char*>(name));
    conn_->Send(PLAY_FILE_NAME, name, sizeof name);
    std::vector<uint8_t> header;
    bool sent = false;
    const bool answered = conn_->Ask(WANT_PLAY_FILE_INFO, name, sizeof name, kCodePlayFileInfo, &header, 0, 1, &sent);
    // Nothing has been opened yet, so there is nothing for fail to undo.
    if (!sent) return 0;

    // The messages are code page 936 text for the debugger output.
    auto fail = [&](const char* message) {
        Trace("%s", message);
        conn_->CloseData();
        writer_.reset();
        return 0;
    };
    if (!answered || header.size() < kPsFileHeaderSize)
        return fail("\xbb\xf1\xc8\xa1\xce\xc4\xbc\xfe\xcd\xb7\xd0\xc5\xcf\xa2\xca\xa7\xb0\xdc!\n");
    ReceivedPacket packet;
    if (!conn_->OpenData() || !conn_->online() || !conn_->ReadData(&packet, timings_.dumpStepWaitMs))
        return fail("\xb4\xb4\xbd\xa8\xcf\xc2\xd4\xd8socket\xca\xa7\xb0\xdc!\n");
    if (packet.head.infoType == kDownloadRefused) return fail("\xcf\xc2\xd4\xd8\xb1\xbb\xbe\xdc\xbe\xf8!\n");
    if (!conn_->SendData(PLAY_FILE_NAME, name, sizeof name) || !conn_->ReadData(&packet, timings_.dumpStepWaitMs))
        return fail("\xb7\xa2\xcb\xcd\xce\xc4\xbc\xfe\xd0\xc5\xcf\xa2\xca\xa7\xb0\xdc!\n");
    if (packet.head.infoType == kFileOpenFailed) return fail("\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc!\n");
    if (!conn_->online() || !conn_->SendData(BACKUP_RIGHT_CHECK, nullptr, 0) ||
        !conn_->ReadData(&packet, timings_.dumpStepWaitMs))
        return fail("\xbb\xf1\xc8\xa1\xcd\xa8\xb5\xc0\xc8\xa8\xcf\xde\xca\xa7\xb0\xdc!\n");
    // The last two words go out as zero and come back in the answer holding the total size.
    uint32_t block[7] = {channelMask, channelMask, word1, word2, 2, 0, 0};
    uint8_t wire[28];
    for (int i = 0; i < 7; ++i) vistrel::StoreU32(wire + 4 * i, block[i]);
    if (!conn_->online() || !conn_->SendData(DOWNLOAD_REQUEST, wire, sizeof wire) ||
        !conn_->ReadData(&packet, timings_.dumpSizeWaitMs) || packet.payload.size() < sizeof wire)
        return fail("\xbb\xf1\xc8\xa1\xcf\xc2\xd4\xd8\xd7\xd6\xbd\xda\xca\xfd\xca\xa7\xb0\xdc!\n");
    // The device's answer replaces the request block and is sent back unchanged as the start
    // command.
    std::memcpy(wire, packet.payload.data(), sizeof wire);
    // Low word first: a low word of 0 and a high word of 1 make 4294967296 bytes.
    dumpTotal_ = uint64_t(vistrel::LoadU32(wire + 20)) | uint64_t(vistrel::LoadU32(wire + 24)) << 32;
    if (!conn_->online() || !conn_->SendData(FILE_DOWNLOAD_START, wire, sizeof wire))
        return fail("failed to start the download\n");
    // Created only after the device has accepted every step, so a refused download does not touch
    // the target file.
    writer_ = std::make_unique<PSWriter>(*fs_, playerFolder_);
    if (!writer_->Open(target, header.data(), kPsFileHeaderSize, 0, channelMask, selfPlaying ? 1 : 0,
                       systemFolder ? 1 : 0))
        return fail("\xb4\xb4\xbd\xa8\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc!\n");
    // The flags are set before the thread starts, since DumpLoop leaves at once when it finds
    // dumpEnd_ set.
    dumpEnd_ = false;
    dumpState_ = kDumpRunning;
    dumpActive_ = true;
    dumpThread_ = std::thread([this] { DumpLoop(); });
    return 1;
}

// Waits in short turns, up to dumpReadWaits of them, so a close is noticed between two turns. A
// closed data connection ends the wait early.
bool DvsPro16::ReadDumpPacket(ReceivedPacket* packet) {
    for (int i = 0; i < timings_.dumpReadWaits && !dumpEnd_; ++i) {
        if (conn_->ReadData(packet, timings_.dumpReadWaitMs)) return true;
        if (!conn_->dataOpen()) return false;
    }
    return false;
}

// Judges one packet: Done at the end mark, Failed when the download cannot go on, More otherwise.
// Unknown types count as More, so they do not break a download.
DumpTaker::Step DumpTaker::Take(uint32_t infoType, const std::vector<uint8_t>& p) {
    switch (infoType) {
    case PLAY_FILE_PES_PACKET: {
        const uint32_t length = p.size() >= 4 ? vistrel::LoadU32(p.data()) : 0;
        // The first word states the packet's length. With 104 bytes received it may be at most
        // 100; bytes beyond it are ignored.
        if (p.size() < 4 || length > p.size() - 4) {
            Trace("pes length %u beyond the %u bytes that came\n", length, uint32_t(p.size()));
            return Step::Failed;
        }
        Trace("pes length = %d\n", int(length));
        // Counted before the media check, so skipped packets are included and the sum can reach
        // the total the device announced.
        received_ += length;
        if (!IsMediaPacket(p.data() + 4, length)) {
            Trace("not a media packet, skipped\n");
            return Step::More;
        }
        if (!writer_.PushPacket(p.data() + 4, length)) {
            Trace("\xd0\xb4\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc!\n");
            return Step::Failed;
        }
        return Step::More;
    }
    case kDownloadEnd: Trace("down end\n"); return Step::Done;
    case kRightInvalid:
        Trace("Right is invalid\n");
        writer_.Close(true);
        return Step::Failed;
    default: Trace("unkown packet type\n"); return Step::More;
    }
}

// Keeps the state in a local variable and publishes it only after the writer is closed, so
// DumpProgress does not see the done state while the last segment is still being written.
void DvsPro16::DumpLoop() {
    ReceivedPacket packet;
    DumpTaker taker(*writer_, dumpReceived_);
    int state = kDumpRunning;
    while (state == kDumpRunning && conn_->online() && !dumpEnd_) {
        if (!ReadDumpPacket(&packet)) break;
        const DumpTaker::Step step = taker.Take(packet.head.infoType, packet.payload);
        if (step == DumpTaker::Step::Done) state = kDumpDone;
        if (step == DumpTaker::Step::Failed) state = kDumpFailed;
    }
    const uint64_t total = dumpTotal_.load();
    // The loop ended without an end mark: it still counts as done if the received bytes match a
    // known total, otherwise as failed.
    if (state == kDumpRunning) state = total != 0 && dumpReceived_.load() == total ? kDumpDone : kDumpFailed;
    // What arrived stays readable: the pending segment is written too. A download whose
    // packets or last segment could not be written has not finished.
    if (writer_->IsOpen() && !writer_->Close(false)) state = kDumpFailed;
    // After an end mark the two counts may differ; what arrived becomes the total.
    if (state == kDumpDone) dumpTotal_ = dumpReceived_.load();
    dumpState_ = state;
    dumpEnd_ = true;
}

// Needed after a finished download too, because until then dumpActive_ stays set and DumpOpen
// refuses a new one. Calling it with no download running is harmless to the join, which is
// skipped.
void DvsPro16::DumpClose() {
    std::lock_guard<std::mutex> lock(dumpLock_);
    // The thread's pending read returns once the connection is shut; only then is it closed.
    conn_->ShutdownData();
    dumpEnd_ = true;
    if (dumpThread_.joinable()) dumpThread_.join();
    conn_->CloseData();
    // Must follow the join, since the thread's DumpTaker holds a reference to this writer.
    writer_.reset();
    dumpActive_ = false;
}

// Gives -1 without a download or after a failure, 65535 when done, and otherwise the whole MiB
// received: 5242880 bytes give 5.
int DvsPro16::DumpProgress() {
    if (!dumpActive_) return -1;
    const int state = dumpState_.load();
    if (state == kDumpFailed) return -1;
    const uint64_t received = dumpReceived_.load();
    const uint64_t total = dumpTotal_.load();
    // The total is unknown while it is 0, and without that test a download that has just begun
    // would count as finished, with 0 equal to 0.
    if (state == kDumpDone || (received == total && total != 0)) return kProgressDone;
    Trace("m_dumpedSize.QuadPart >>>>>>>> = %dM\n", int(received / kMiB));
    return int(std::min<uint64_t>(received / kMiB, kProgressDone - 1));
}

}  // namespace sorvik
