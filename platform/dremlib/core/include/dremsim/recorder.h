// Recordings of live players, started by DVR_SaveRealData and ended by
// DVR_StopSaveRealData: one file per player, written through a file system
// seam (the shell passes the Windows one, tests a memory one). A recording
// starts with its header and first chunk, then grows on a writer thread of its
// own every period until its stop, which ends the writer, patches the RIFF and
// 'movi' sizes and closes the file before it returns.
// Any thread may call; one lock guards the table by player, one per recording
// its file. The recorder owns its open files and threads; the file system
// must outlive it.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vistrel/file_io.h"

namespace dremsim {

// What a live player records: its channel, the bytes at the start (header
// included) and the bytes added every period.
struct RecordingSpec {
    int channel = 0;
    uint64_t recordBytes = 0;
    uint32_t growBytes = 0;
};

class Recorder {
public:
    enum class Start { Started, AlreadyRecording, CannotCreate };
    struct Finished {
        std::string path;
        uint64_t size = 0;  // bytes in the file
    };

    explicit Recorder(vistrel::IFileSystem& fs, std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~Recorder();  // finishes what is still open
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file (truncating one that exists) and starts its writer.
    // AlreadyRecording: this player records, or another call is starting it;
    // CannotCreate: the file system refused the path. Neither touches a file
    // of another recording.
    Start Begin(int32_t player, const std::string& path, const RecordingSpec& spec);
    // A fed recording: it holds what Append hands it, led by lead, from the
    // first key frame on; nothing is generated and no writer runs.
    Start BeginFed(int32_t player, const std::string& path, const std::vector<uint8_t>& lead);
    // Appends a frame to the player's fed recording (frames before the first
    // key frame are left out); false when the player has no fed recording.
    bool Append(int32_t player, const uint8_t* bytes, size_t size, bool key);
    // Ends the player's recording; nothing when it does not record.
    std::optional<Finished> Stop(int32_t player);
    // Ends every recording, in order of player; what was still open.
    std::vector<std::pair<int32_t, Finished>> StopAll();

private:
    struct Recording;
    Start Open(int32_t player, const std::string& path, const RecordingSpec* spec, const std::vector<uint8_t>* lead);
    void Finish(Recording& r);

    vistrel::IFileSystem& fs_;
    const std::chrono::milliseconds period_;
    std::mutex mu_;
    std::map<int32_t, std::unique_ptr<Recording>> open_;  // null while being started
};

}  // namespace dremsim
