// Recordings of live players and playback channels, started by
// DVR_SaveRealData and ended by DVR_StopSaveRealData: one file per player (or
// playback channel), written through a file system seam (the shell passes the
// Windows one, tests a memory one). A generated recording starts with its
// header and first chunk, then grows on a writer thread of its own every
// period until its stop, which ends the writer, patches the RIFF and 'movi'
// sizes and closes the file before it returns. A fed recording holds the
// frames handed to Append, as raw H.264 led by its family record or as AVI
// through AviWriter (indexes written and sizes patched at the stop).
// A recorder may buffer as a device library does (SetWriteBuffer): what a
// recording adds at its end is held until that many bytes are, then written at
// once, so that its file stands still between two writes. The first write of a
// recording that fails is told (SetWriteFailed), once.
// Any thread may call; one lock guards the table by player (HoldsPlayer takes
// only a small one of its own, never held across file work), one per recording
// its file. The recorder owns its open files and threads; the file system
// must outlive it.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dremsim/avi_writer.h"
#include "vistrel/file_io.h"

namespace dremsim {

// What a live player records: its channel, the bytes at the start (header
// included) and the bytes added every period.
struct RecordingSpec {
    int channel = 0;
    uint64_t recordBytes = 0;
    uint32_t growBytes = 0;
};

// A live player's recording for its window (channel -1) or for the alarm
// reaction (channel -2), or one channel of a playback.
struct RecordingKey {
    int32_t player = 0;
    int channel = -1;
    RecordingKey(int32_t p, int c = -1) : player(p), channel(c) {}
    bool operator<(const RecordingKey& o) const { return player != o.player ? player < o.player : channel < o.channel; }
    bool operator==(const RecordingKey& o) const { return player == o.player && channel == o.channel; }
};

inline RecordingKey LiveRecordingKey(int32_t player, bool byAlarm) { return {player, byAlarm ? -2 : -1}; }

class Recorder {
public:
    enum class Start { Started, AlreadyRecording, CannotCreate };
    struct Finished {
        std::string path;
        uint64_t size = 0;      // bytes in the file
        uint32_t frames = 0;    // frames of a fed recording
        bool lostData = false;  // a write, the finish or the flush failed: the file lacks what it was handed
    };

    explicit Recorder(vistrel::IFileSystem& fs, std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~Recorder();  // finishes what is still open
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file (truncating one that exists) and starts its writer.
    // AlreadyRecording: this player records, or another call is starting it;
    // CannotCreate: the file system refused the path. Neither touches a file
    // of another recording.
    Start Begin(RecordingKey key, const std::string& path, const RecordingSpec& spec);
    // A fed recording: it holds what Append hands it, led by lead, from the
    // first key frame on; nothing is generated and no writer runs.
    Start BeginFed(RecordingKey key, const std::string& path, const std::vector<uint8_t>& lead);
    // The same as an AVI file of that format (CannotCreate too when the
    // headers cannot be written; the file is removed then).
    Start BeginAvi(RecordingKey key, const std::string& path, const AviFormat& format);
    // Appends a frame to a fed recording (frames before the first key frame
    // are left out), then padding bytes of filler (a filler unit in raw H.264,
    // a 'JUNK' chunk in AVI); false when the key has no fed recording.
    bool Append(RecordingKey key, const uint8_t* bytes, size_t size, bool keyFrame, uint32_t padding = 0);
    // Ends the recording; nothing when it does not record.
    std::optional<Finished> Stop(RecordingKey key);
    // Whether the key records now.
    bool Records(RecordingKey key);
    // Whether any recording of the player is open or being started.
    bool HoldsPlayer(int32_t player);
    // Ends every recording, in order of key; what was still open.
    std::vector<std::pair<RecordingKey, Finished>> StopAll();
    // Ends the recordings of every channel of a player; what was open.
    std::vector<std::pair<RecordingKey, Finished>> StopPlayer(int32_t player);

    // Recordings begun from now on hold what they add at their end until bytes are held,
    // then write it at once; a write inside what the file holds goes through, and the stop
    // writes what is held. 0 (the default): every write goes to the file as it comes.
    void SetWriteBuffer(uint32_t bytes);
    // told(key) runs once per recording at its first write that failed (not at its stop),
    // outside the recorder's locks, on the thread that wrote. Null: nobody is told.
    void SetWriteFailed(std::function<void(RecordingKey)> told);

private:
    struct Recording;
    Start Open(RecordingKey key, const std::string& path, const RecordingSpec* spec, const std::vector<uint8_t>* lead,
               const AviFormat* avi);
    void Finish(Recording& r);
    // A recording's first failed write told (no lock of the recorder held).
    void Tell(RecordingKey key);
    std::vector<std::pair<RecordingKey, Finished>> StopWhere(bool all, int32_t player);

    // Keys of open_ come and go under mu_ and heldMu_ both.
    void Hold(int32_t player, bool hold);

    vistrel::IFileSystem& fs_;
    const std::chrono::milliseconds period_;
    std::mutex mu_;
    std::map<RecordingKey, std::unique_ptr<Recording>> open_;  // null while being started
    // Keys in open_ by player, for HoldsPlayer: its lock is never held across file work
    // nor while taking another.
    std::mutex heldMu_;
    std::map<int32_t, int> held_;
    std::mutex settingsMu_;  // the two below; taken alone
    uint32_t bufferBytes_ = 0;
    std::function<void(RecordingKey)> writeFailed_;
};

}  // namespace dremsim
