// Transfers of recorded time into files, as the stand-in's downloads give
// them: DVR_GetFileByTime (DevType 2 and 3: one channel as an AVI file of the
// range's frames) and DVR_DumpOpen (DevType 1: raw H.264 of the mask's
// channels, the family record at the head, then for each second of the range
// one closed group of pictures of each channel in turn, led by an SEI
// user-data message with its channel and time). Each transfer writes on a
// thread of its own at the table's pace and reports its position: 0 when
// first asked, then 1 to 99, then 100 once the file is complete and closed,
// -1 when it failed. Any thread may call; no lock is held while a position
// call is held by a test. The table owns its threads and files.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vistrel/file_io.h"

namespace dremsim {

// The access units of one channel's clip, looped by a transfer; the first is a key frame.
struct ClipUnits {
    std::vector<std::vector<uint8_t>> units;
    std::vector<bool> keys;
};
// Splits an Annex B stream into access units (AccessUnitSplitter). Null when
// the stream holds no slice or does not start with a key frame.
std::shared_ptr<ClipUnits> SplitClip(const uint8_t* bytes, size_t size);

// The SEI user-data unit leading a dump's group: "channel=<c> time=<YYYY-MM-DD hh:mm:ss>"
// (channel from 0, the device's civil time).
std::vector<uint8_t> GroupRecord(int channel, int64_t civilSecond);
// Its text, empty when the unit is no group record.
std::string ReadGroupRecord(const uint8_t* unit, size_t size);

struct DownloadRequest {
    int devType = 2;
    int32_t loginId = 0;
    std::vector<int> channels;   // 0-based; one for DevType 2 and 3
    int64_t start = 0, end = 0;  // device civil seconds, the end second included
    std::string path;
    int frameRate = 25;
    int width = 704, height = 576;
    bool sub = false;  // the channel's CIF clip
};

// Faults for transfers, from the control entry.
struct DownloadFaults {
    int failAt = -1;          // a transfer fails on reaching this percent
    bool neverStart = false;  // transfers stay at 0
    int holdAt = -1;          // transfers wait at this percent until released
};

enum class DownloadState { Running, Stalled, Failed, Complete };
const char* DownloadStateName(DownloadState s);

struct DownloadInfo {
    int32_t handle = 0;
    int devType = 0;
    int32_t loginId = 0;
    std::string path;
    int percent = 0;
    DownloadState state = DownloadState::Running;
};

// A login's link: up, lost for now (it comes back under the same login id), or gone
// (logged out: it never comes back).
enum class TransferLink { Up, Lost, Gone };

class DownloadTable {
public:
    // The clip of a channel, D1 or CIF (null when it cannot be read) and the state of a login's link.
    using ClipOf = std::function<std::shared_ptr<const ClipUnits>(int channel, bool sub)>;
    using LinkOf = std::function<TransferLink(int32_t loginId)>;

    DownloadTable(vistrel::IFileSystem& fs, ClipOf clips, LinkOf linkOf);
    ~DownloadTable();  // stops every transfer
    DownloadTable(const DownloadTable&) = delete;
    DownloadTable& operator=(const DownloadTable&) = delete;

    // Creates the file and starts the writer: the handle (DevType 2 and 3 from
    // 4000; DevType 1 the login id, one dump per login id), or 0 and why (an
    // empty range, a clip that cannot be read, a file that cannot be created,
    // a dump of that login running).
    int32_t Start(const DownloadRequest& req, std::string* why);
    // Writes the whole file of a request at once, on the caller's thread (test
    // fixtures: family 0 as raw H.264 of one channel led by the family record,
    // 1 as a dump, 2 and 3 as AVI); false and why when it could not.
    bool WriteNow(const DownloadRequest& req, std::string* why);
    // The position, as above; nullopt for a handle without a transfer. Waits
    // while positions are held (HoldPositions).
    std::optional<int> Position(int32_t handle);
    // Ends the transfer (its writer first, then its file); false when there is none.
    bool Stop(int32_t handle);
    // A stalled DevType 2 transfer goes on once its link is up again; false and
    // nothing changes otherwise (a running transfer included).
    bool Resume(int32_t handle);
    void StopAll();

    // Frames written per second of real time (at least 1).
    void SetPace(int framesPerSecond);
    void SetFaults(const DownloadFaults& f);
    // Lets transfers held at holdAt go on (holdAt is cleared).
    void Release();
    // Position calls of other threads than the caller's wait inside the
    // library while held; the caller's own calls still answer.
    void HoldPositions(bool hold);
    // Position calls waiting now.
    int HeldPositions();
    std::vector<DownloadInfo> List();

private:
    struct Transfer;
    std::shared_ptr<Transfer> Prepare(const DownloadRequest& req, std::string* why);
    void Run(const std::shared_ptr<Transfer>& t);
    int WriteStep(Transfer& t, int frames);

    vistrel::IFileSystem& fs_;
    ClipOf clips_;
    LinkOf linkOf_;
    std::mutex mu_;  // the table, the settings and every transfer's state
    std::condition_variable wake_;
    std::map<int32_t, std::shared_ptr<Transfer>> transfers_;
    int32_t next_ = 4000;
    int pace_ = 2500;
    DownloadFaults faults_;
    std::mutex holdMu_;
    std::condition_variable holdCv_;
    bool holdPositions_ = false;
    int held_ = 0;
};

// The control entry's "download" command (see control.h): pace, faults, hold
// and release, held position calls, and the list of transfers as the reply.
//   {"op":"download", "pace":n, "fail_at":p, "never_start":b, "hold_at":p,
//    "release":true, "hold_positions":b}
//   -> {"downloads":[{handle, type, login_id, path, percent, state}], "held_positions":n}
// Any of fail_at, never_start and hold_at replaces the faults (the others
// cleared). And {"op":"write_recording", "family":f, "channels":[c...],
// "start":"YYYY-MM-DD hh:mm:ss", "end":..., "path":utf8, "sub":b} writes a
// recording at once (WriteNow) -> {"written":path}. False and an error reply
// for a malformed command.
bool RunDownloadControl(DownloadTable& table, const char* command, size_t size, std::string& reply);

}  // namespace dremsim
