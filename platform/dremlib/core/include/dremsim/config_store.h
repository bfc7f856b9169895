// The stand-in's device configuration records: the catalogue of command
// numbers (size, direction, channel scope, effects), one store per device and
// (record, channel) filled on first use from defaults built from the world,
// the configuration bracket per connection, scripted faults, and the device
// tests (network test, NTP, speed test, device test, upgrade).
//
// ConfigService is thread-safe; the DLL's exports call it on the caller's
// thread. A held network test or NTP call waits without any lock held.
// Sizes and offsets come from the shared record module (vistrel/devcfg).
#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dremsim/call_log.h"
#include "dremsim/world.h"
#include "vistrel/devcfg/ptz_records.h"

namespace dremsim {

// Which channel arguments a record takes.
enum class CfgScope { Device, Channel, AlarmIn, AlarmOut, User };

struct CfgCommand {
    int space = 0;          // 0 classic (DevType 0), 1 DevType 1, 2 newer (DevType 2), 3 remote (DevType 3)
    uint32_t command = 0;
    size_t size = 0;        // the buffer size the call must give
    bool read = false;      // DVR_GetDVRConfig takes this number
    bool write = false;     // DVR_SetDVRConfig takes this number
    CfgScope scope = CfgScope::Device;
    uint32_t record = 0;    // the stored record the bytes belong to
    size_t recordSize = 0;  // its size (a write may cover its first bytes only)
};

// The whole catalogue, and one command of a space (null when unknown).
const std::vector<CfgCommand>& CfgCatalogue();
const CfgCommand* FindCfgCommand(int space, uint32_t command);
// The command space of a device type: 0, 2 and 3 have records, -1 for others.
int CfgSpaceOf(int devType);
const char* CfgScopeName(CfgScope scope);

// Whether channel is a valid argument of the command on the device; why
// names the accepted range when not.
bool CfgChannelOk(const CfgCommand& c, const SimDevice& d, int32_t channel, std::string& why);

// The default bytes of a record (record number of the catalogue) for a
// channel argument, built from the world's device.
std::vector<uint8_t> CfgDefault(const SimDevice& d, uint32_t record, int32_t channel);
// The DVR_GetPTZProtocol list (4016 bytes) and a channel's cruise table (1024
// bytes) with its line count, as the world sets them up.
std::vector<uint8_t> PtzProtocolBytes(const SimDevice& d);
std::vector<uint8_t> CruiseTableBytes(const SimDevice& d, int channel, uint32_t& lines);
// DevType 3 channel records with defaults of their own (compression, display);
// empty for other records.
std::vector<uint8_t> RemoteChannelDefault(const SimDevice& d, uint32_t record, int32_t channel);
// The device's DDNS provider list: the world's raw bytes, else its names (or
// three defaults, "3322" first) with codes 1, 2, 3 ... in list order.
std::vector<uint8_t> DdnsProviderList(const SimDevice& d);
// Stream settings of DevType 2 devices (config_streams.cpp): the form a device
// speaks (listed model with flag bit 0 clear: extended; else flag bit 0: wide),
// its table's read number, the defaults of 0x107 and the tables (empty for other
// records), and where a write of one stream's entries lands: 1 to 32 entries,
// only in the device's own form; why says what is refused.
enum class StreamForm { Plain, Wide, Extended };
StreamForm StreamFormOf(const SimDevice& d);
uint32_t StreamTableCommand(StreamForm form);
std::vector<uint8_t> StreamDefault(const SimDevice& d, uint32_t record);
bool StreamWriteTarget(const SimDevice& d, uint32_t command, size_t size, uint32_t* record, size_t* offset,
                       std::string* why);
// The compression abilities reply (160232 bytes) of a DevType 3 device.
std::vector<uint8_t> CompressionAbilityBytes(const SimDevice& d);
constexpr size_t kCompressionAbilityBytes = 160232;
constexpr size_t kPtzProtocolBytes = 4016;
constexpr size_t kCruiseTableBytes = 1024;

// DevType 1 (command space 1): the stored record a command reads and writes
// (2001 shares 3's bytes, 9 shares 8's), the command whose forms a request
// is checked against (2000 is 1's), the size the device holds that record in
// (the world's orx_sizes, else the catalogue's full form) and the defaults.
uint32_t OrxStoredRecord(uint32_t command);
uint32_t OrxBaseCommand(uint32_t command);
uint32_t OrxHeldSize(const SimDevice& d, uint32_t base);
bool OrxIsFormSize(uint32_t base, uint32_t size);
std::vector<uint8_t> OrxDefault(const SimDevice& d, uint32_t record);
// The device's answer when it holds the record in another size.
constexpr int32_t kOrxSizeRefusedAnswer = 101;

// A channel's camera as the PTZ calls leave it: positions moved one step per
// pad press (pan, tilt, zoom, focus, iris), the movement running until its
// stop (pad index, -1 none), automatic pan, stored presets (positions by the
// device's preset number) and the running cruise line (-1 none).
struct PtzState {
    std::array<int, 5> position{};
    int moving = -1;
    bool autoPan = false;
    std::map<uint32_t, std::array<int, 5>> presets;
    int32_t cruise = -1;
};

// A scripted failure of the next calls: by call name ("get", "set", "enter",
// "exit", "ptz_protocol", "cruise", "ptz", "ptz_cruise", "set_cruise",
// "delete_cruise", "start_cruise", "net_test", "ntp", "speed", "test_dvr",
// "upgrade", "progress"), device (empty: any), command and channel (none:
// any). times < 0: always.
struct CfgFault {
    std::string call;
    std::string device;
    std::optional<uint32_t> command;
    std::optional<int32_t> channel;
    int32_t result = 0;
    int times = 1;
    int32_t error = 17;  // the last error the call leaves
};

// Last errors the calls leave (the library's DVR_GetLastError codes).
constexpr int32_t kCfgErrNone = 0;
constexpr int32_t kCfgErrParameter = 17;
constexpr int32_t kCfgErrNotSupported = 23;

// One receive of the speed test: bytes and the two stamps.
struct SpeedStep {
    int32_t bytes = 0;
    int64_t first = 0;
    int64_t last = 0;
};

class ConfigService {
public:
    explicit ConfigService(CallLog& log) : log_(log) {}

    // A new world or library start: every store, bracket, fault, script and
    // test state is dropped, and held tests answer.
    void Reset();

    // The calls, for a connection (login id) of a device (world index). The
    // answer is what the export returns; refusals log a warning. error gets
    // the last error: none, not supported (unknown command, wrong direction or
    // size), parameter (channel, bracket) or a fault's. A failed read leaves
    // the buffer untouched.
    int32_t Get(int32_t loginId, int device, const SimDevice& d, uint32_t command, int32_t channel, void* buffer,
                size_t size, uint32_t* returned, int32_t* error = nullptr);
    int32_t Set(int32_t loginId, int device, const SimDevice& d, uint32_t command, int32_t channel,
                const void* buffer, size_t size, int32_t* error = nullptr);
    int32_t Enter(int32_t loginId, const SimDevice& d);
    bool Exit(int32_t loginId, const SimDevice& d);
    bool InBracket(int32_t loginId) const;
    void Forget(int32_t loginId);  // the connection is gone
    int32_t PtzProtocols(const SimDevice& d, void* list);
    int32_t Cruise(int device, const SimDevice& d, int32_t channel, int32_t* count, void* table);

    // PTZ (ptz_store.cpp); channel from 0, faults by the names above.
    // DVR_PTZControl: the device type's pad commands (stops as each type
    // sends them), presets (type 1: 10 go, 11 store, numbers from 1; type 2:
    // 15 go, 16 store, indexes from 0) and type 1's request commands (ex: the
    // request block; 31 saves the cruise points, 32 clears them and the
    // presets, 33 and 35 start and stop the cruise). 1 or 0; note says what
    // it did, a refusal logs a warning.
    int32_t PtzControl(int device, const SimDevice& d, int32_t channel, uint32_t command, int32_t stop,
                       int64_t param, const std::vector<uint8_t>* ex, std::string* note);
    // The ORX_PTZCRUISE record (1032 bytes) of a type 1 channel into record.
    int32_t PtzCruise(int device, const SimDevice& d, int32_t channel, uint8_t* record);
    // Type 2 cruise lines, inside the connection's bracket: line == the line
    // count adds a line, a smaller one replaces that line's points and name.
    int32_t SetCruise(int32_t loginId, int device, const SimDevice& d, int32_t channel, int32_t line,
                      const std::vector<vistrel::devcfg::CruiseEntry>& points, const std::string& name);
    int32_t DeleteCruise(int32_t loginId, int device, const SimDevice& d, int32_t channel, int32_t line);
    // DVR_PTZStartCruise: 22 starts line, 35 stops.
    int32_t StartCruise(int device, const SimDevice& d, int32_t channel, uint32_t command, int32_t line);
    PtzState Ptz(int device, int32_t channel) const;
    // The line the pictures of the channel show; empty while nothing was moved.
    std::string PtzCaption(int device, int32_t channel) const;
    // Control: the stored cruise table patched as it stands (a line count
    // and/or bytes at offset), so that bad tables can be served.
    bool PatchCruise(int device, const SimDevice& d, int32_t channel, std::optional<uint32_t> lines, size_t offset,
                     const std::vector<uint8_t>& bytes, std::string& why);
    // Network test and NTP: the log line is written by the caller; these wait
    // while answers are held, then give the answer (1 or the fault's).
    int32_t NetTest(const SimDevice& d);
    // The data of the network tests asked for (it holds the passwords typed for the test, so the
    // log has only its checksum): the last kNetTestsKept, oldest first; each as hex digits.
    static constexpr size_t kNetTestsKept = 16;
    void NoteNetTest(int32_t type, const void* data, size_t length);
    std::vector<std::pair<int32_t, std::string>> NetTests() const;
    int32_t Ntp(const SimDevice& d);
    // The e-mail test of a DevType 1 device: the "email_test" fault's answer,
    // else 0 (sent) when its stored network record holds an SMTP server and a
    // sender, -1 otherwise.
    int32_t EmailTest(int device, const SimDevice& d);
    void HoldTests();
    void ReleaseTests();
    int HeldTests() const;  // calls waiting now

    bool StartSpeed(int32_t loginId, const SimDevice& d);
    int32_t RecvSpeed(int32_t loginId, const SimDevice& d, int64_t* first, int64_t* last);
    bool StopSpeed(int32_t loginId, const SimDevice& d);
    void ScriptSpeed(std::vector<SpeedStep> steps);
    bool TestDvr(const SimDevice& d, int32_t mode, const void* buffer, int32_t size, std::string& note);

    // An upgrade of a connection (loginId); its handle, or 0.
    int32_t Upgrade(const SimDevice& d, const std::string& path, bool fileUsable, int32_t loginId = 0);
    int32_t UpgradeProgress(int32_t handle);
    bool CloseUpgrade(int32_t handle);
    void ScriptUpgrade(std::vector<int32_t> progress);
    // At a logout: a warning for each upgrade of the connection still open; they are dropped.
    void EndUpgrades(int32_t loginId);

    // DevType 3 device calls; fault calls "effect", "ability", "format" and
    // "reboot". values: brightness, contrast, saturation, hue (0-255, 128 at
    // first). FormatDisk gives 0 or -1 and waits the world's format_ms first.
    int32_t VideoEffect(int device, const SimDevice& d, int32_t channel, bool set, int32_t values[4],
                        int32_t* error);
    int32_t CompressionAbility(const SimDevice& d, int32_t channel, void* out, size_t size, int32_t* error);
    int32_t FormatDisk(int device, const SimDevice& d, int32_t disk, int32_t* error);
    bool RebootAllowed(const SimDevice& d, int32_t* error);
    // The users online into out (RemoteOnlineUser entries, at most 16 whatever
    // count says); fault call "online". 1 or 0.
    int32_t OnlineUsers(const SimDevice& d, int32_t* count, void* out, int32_t* error);
    // The DDNS providers into out (kDdnsProviderListSize bytes); fault call "ddns". 1 or 0.
    int32_t DdnsAbility(const SimDevice& d, void* out, int32_t* error);

    // Control (tests).
    void AddFault(CfgFault fault);
    void ClearFaults();
    void SetEnterAnswer(std::optional<int32_t> answer);  // none: 0
    // The stored bytes of a record (filled from defaults when new).
    std::optional<std::vector<uint8_t>> Stored(int device, const SimDevice& d, uint32_t record, int32_t channel,
                                               std::string& why);
    bool Patch(int device, const SimDevice& d, uint32_t record, int32_t channel, size_t offset,
               const std::vector<uint8_t>& bytes, std::string& why);

private:
    using Key = std::tuple<int, uint32_t, int32_t>;  // device, record, channel
    std::vector<uint8_t>& Slot(int device, const SimDevice& d, uint32_t record, int32_t channel);
    std::optional<int32_t> TakeFault(const std::string& call, const std::string& device,
                                     std::optional<uint32_t> command, std::optional<int32_t> channel,
                                     int32_t* error = nullptr);
    int32_t WaitTest(const char* call, const SimDevice& d);
    // Get (write false) or Set of a DevType 1 record.
    int32_t OrxCall(bool write, int device, const SimDevice& d, uint32_t command, int32_t channel, void* buffer,
                    size_t size, uint32_t* returned);

    CallLog& log_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<Key, std::vector<uint8_t>> records_;
    std::map<std::pair<int, int32_t>, std::vector<uint8_t>> cruises_;
    std::map<std::pair<int, int32_t>, uint32_t> cruiseLines_;
    std::map<std::pair<int, int32_t>, std::array<int32_t, 4>> effects_;  // device, channel
    std::map<std::pair<int, int32_t>, PtzState> ptz_;
    std::map<std::pair<int, int32_t>, std::vector<uint8_t>> orxCruises_;  // ORX_PTZCRUISE
    // The stored cruise table of a channel, seeded from the world (lock held).
    std::vector<uint8_t>& CruiseSlot(int device, const SimDevice& d, int32_t channel, uint32_t** lines);
    std::set<int32_t> brackets_;
    std::vector<CfgFault> faults_;
    std::optional<int32_t> enterAnswer_;
    std::deque<std::pair<int32_t, std::string>> netTests_;
    bool testsHeld_ = false;
    uint64_t releases_ = 0;
    int waiting_ = 0;
    std::set<int32_t> speeds_;
    std::vector<SpeedStep> speedScript_;
    size_t speedNext_ = 0;
    int64_t speedClock_ = 0;
    std::vector<int32_t> upgradeScript_{20, 40, 60, 80, 100};
    struct UpgradeRun {
        size_t step = 0;  // next progress entry
        int32_t loginId = 0;
    };
    std::map<int32_t, UpgradeRun> upgrades_;
    int32_t nextUpgrade_ = 1;
};

}  // namespace dremsim
