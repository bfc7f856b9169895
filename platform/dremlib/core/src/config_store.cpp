/*
 * Plays the configuration side of the simulated devices: records, write brackets, network tests,
 * speed runs and upgrades. Get and Set check the command, size and channel, then take mu_, let
 * TakeFault answer in the device's place, and last read or write the bytes that Slot builds on
 * first use. DevType 1 requests go to OrxCall instead. Devices of command space 2 accept writes
 * only between Enter and Exit on the same login. The tables and scripts are shared by all logins
 * under mu_, and Slot and TakeFault expect their caller to hold it.
 */
#include "dremsim/config_store.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace dremsim {

namespace {

// Commands of space 2 are logged in hex, the others in decimal.
std::string CommandText(int space, uint32_t command) {
    if (space != 2) return std::to_string(command);
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", unsigned(command));
    return b;
}

}  // namespace

// Empties the records, runs, scripts and faults, so each record is built anew from the world at
// its next use. The upgrade handle counter and the speed clock are not rewound, so an old handle
// cannot name a later upgrade.
void ConfigService::Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    records_.clear();
    netTests_.clear();
    cruises_.clear();
    cruiseLines_.clear();
    ptz_.clear();
    orxCruises_.clear();
    effects_.clear();
    brackets_.clear();
    speeds_.clear();
    upgrades_.clear();
    faults_.clear();
    enterAnswer_.reset();
    speedScript_.clear();
    speedNext_ = 0;
    upgradeScript_ = {20, 40, 60, 80, 100};
    // Held tests answer now; nothing is held from here on.
    testsHeld_ = false;
    // Waiting tests watch this counter, not the flag, so clearing testsHeld_ alone would leave
    // them asleep.
    ++releases_;
    cv_.notify_all();
}

// Finds a record or builds it at first use. The caller must hold mu_, and go on holding it while
// it uses the returned reference into records_.
std::vector<uint8_t>& ConfigService::Slot(int device, const SimDevice& d, uint32_t record, int32_t channel) {
    Key key{device, record, channel};
    auto it = records_.find(key);
    if (it != records_.end()) return it->second;
    std::vector<uint8_t> bytes = CfgDefault(d, record, channel);
    // The world's entries are laid over the default in their listed order. A whole record replaces
    // everything so far, so it has to stand before the patches meant to change it. Later calls
    // find the stored copy and skip this, so written data is not overlaid again.
    for (const auto& o : d.records) {
        if (o.record != record || o.channel != channel) continue;
        if (o.whole) bytes = o.bytes;
        else std::memcpy(bytes.data() + o.offset, o.bytes.data(), o.bytes.size());
    }
    return records_[key] = std::move(bytes);
}

// Gives the answer of the first queued fault that fits the call, or nothing if the device should
// act normally. The caller must hold mu_. A fault that names a command or channel does not fit a
// call that passes none.
std::optional<int32_t> ConfigService::TakeFault(const std::string& call, const std::string& device,
                                                std::optional<uint32_t> command, std::optional<int32_t> channel,
                                                int32_t* error) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->call != call) continue;
        if (!it->device.empty() && it->device != device) continue;
        if (it->command && command != it->command) continue;
        if (it->channel && channel != it->channel) continue;
        // Copied out first, because the erase below may destroy the fault.
        int32_t result = it->result;
        if (error) *error = it->error;
        // With times 2 the first match leaves 1 and the second reaches 0 and removes the fault.
        // Values of 0 or less are not counted, so such a fault stays.
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return result;
    }
    return std::nullopt;
}

// Answers 1 with the record in the buffer, 0 for a refused request, or whatever a fault says. The
// error starts as "not supported", turns into "parameter" once the command and size are accepted,
// and is cleared only after the copy.
int32_t ConfigService::Get(int32_t, int device, const SimDevice& d, uint32_t command, int32_t channel, void* buffer,
                           size_t size, uint32_t* returned, int32_t* error) {
    int32_t ignored = 0;
    int32_t& err = error ? *error : ignored;
    err = kCfgErrNotSupported;
    int space = CfgSpaceOf(d.type);
    if (space == 1) {
        const int32_t r = OrxCall(false, device, d, command, channel, buffer, size, returned);
        // OrxCall hands back no error code, so one is derived from its answer: anything but 1
        // counts as a parameter error if the command exists in space 1, otherwise as not
        // supported.
        err = r == 1 ? kCfgErrNone : FindCfgCommand(1, command) ? kCfgErrParameter : kCfgErrNotSupported;
        return r;
    }
    std::string name = "DVR_GetDVRConfig " + CommandText(space, command) + ": ";
    // A negative space means the device type has no command table, so no lookup is made.
    const CfgCommand* c = space < 0 ? nullptr : FindCfgCommand(space, command);
    std::string why;
    if (!c || !c->read) {
        log_.Warn(name + (c ? "a write-only command" : "no such command for DevType " + std::to_string(d.type)));
        return 0;
    }
    if (!buffer || size != c->size) {
        log_.Warn(name + "buffer of " + std::to_string(size) + " bytes, the record has " + std::to_string(c->size));
        return 0;
    }
    // Of these three stream table commands a device answers only the one for its own stream form;
    // the log names the one to use.
    if (space == 2 && (command == 0x108 || command == 0x109 || command == 0x10A) &&
        command != StreamTableCommand(StreamFormOf(d))) {
        char b[8];
        std::snprintf(b, sizeof b, "%X", unsigned(StreamTableCommand(StreamFormOf(d))));
        log_.Warn(name + "the device speaks the stream form of 0x" + b);
        return 0;
    }
    for (uint32_t u : d.unsupported)
        if (u == command) {
            log_.Warn(name + "the device does not support it");
            return 0;
        }
    err = kCfgErrParameter;
    if (!CfgChannelOk(*c, d, channel, why)) {
        log_.Warn(name + "channel " + std::to_string(channel) + ": " + why);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // The fault sets the error as well as the answer, replacing the parameter error set above.
    if (auto f = TakeFault("get", d.name, command, channel, &err)) return *f;
    const std::vector<uint8_t>& bytes = Slot(device, d, c->record, channel);
    std::memcpy(buffer, bytes.data(), c->size);
    if (returned) *returned = uint32_t(c->size);
    err = kCfgErrNone;
    return 1;
}

// Follows the order of Get, with two additions: stream writes that fill only part of a table, and
// the bracket needed in space 2.
int32_t ConfigService::Set(int32_t loginId, int device, const SimDevice& d, uint32_t command, int32_t channel,
                           const void* buffer, size_t size, int32_t* error) {
    int32_t ignored = 0;
    int32_t& err = error ? *error : ignored;
    err = kCfgErrNotSupported;
    int space = CfgSpaceOf(d.type);
    if (space == 1) {
        // OrxCall has one buffer parameter for both directions; with write set it only reads from
        // it, so the cast does not lead to a change of the caller's data.
        const int32_t r = OrxCall(true, device, d, command, channel, const_cast<void*>(buffer), size, nullptr);
        err = r == 1 ? kCfgErrNone : FindCfgCommand(1, command) ? kCfgErrParameter : kCfgErrNotSupported;
        return r;
    }
    std::string name = "DVR_SetDVRConfig " + CommandText(space, command) + ": ";
    const CfgCommand* c = space < 0 ? nullptr : FindCfgCommand(space, command);
    std::string why;
    if (!c || !c->write) {
        log_.Warn(name + (c ? "a read-only command" : "no such command for DevType " + std::to_string(d.type)));
        return 0;
    }
    // One stream's entries of a stream table land in that stream's half.
    uint32_t streamRecord = 0;
    size_t streamOffset = 0;
    const bool stream = space == 2 && command >= 0x404 && command <= 0x409;
    // The buffer is tested first, so why is logged only if StreamWriteTarget ran and filled it.
    // That function also judges the size, which is why the size check below skips stream writes.
    if (stream && (!buffer || !StreamWriteTarget(d, command, size, &streamRecord, &streamOffset, &why))) {
        log_.Warn(name + (buffer ? why : "no buffer"));
        return 0;
    }
    if (!stream && (!buffer || size != c->size)) {
        log_.Warn(name + "buffer of " + std::to_string(size) + " bytes, the record takes " + std::to_string(c->size));
        return 0;
    }
    err = kCfgErrParameter;
    if (!CfgChannelOk(*c, d, channel, why)) {
        log_.Warn(name + "channel " + std::to_string(channel) + ": " + why);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Checked ahead of the faults, so a write outside a bracket does not use one up.
    if (space == 2 && !brackets_.count(loginId)) {
        log_.Warn(name + "written outside DVR_EnterDVRConfig/DVR_ExitDVRConfig");
        return 0;
    }
    if (auto f = TakeFault("set", d.name, command, channel, &err)) return *f;
    if (stream) {
        // The table is held once for the device, under channel -1, and the other stream's bytes in
        // it are left alone.
        std::vector<uint8_t>& table = Slot(device, d, streamRecord, -1);
        std::memcpy(table.data() + streamOffset, buffer, size);
        err = kCfgErrNone;
        return 1;
    }
    std::vector<uint8_t>& bytes = Slot(device, d, c->record, channel);
    std::memcpy(bytes.data(), buffer, c->size);
    // Writes that change another record too.
    auto copy4 = [&](uint32_t record, size_t offset) {
        std::vector<uint8_t>& other = Slot(device, d, record, -1);
        std::memcpy(other.data() + offset, buffer, 4);
    };
    if (space == 2 && command == 0x105) copy4(0x107, 112);
    if (space == 2 && command == 0x106) copy4(0x102, 12);
    err = kCfgErrNone;
    return 1;
}

// Opens the write bracket for a login and answers 0 on success, unlike the 1 of Get and Set. A
// fault or a scripted non-zero answer returns before the insert, so no bracket is open and later
// space 2 writes are refused.
int32_t ConfigService::Enter(int32_t loginId, const SimDevice& d) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("enter", d.name, std::nullopt, std::nullopt)) return *f;
    if (enterAnswer_ && *enterAnswer_ != 0) return *enterAnswer_;
    // The insert both tests and opens: it reports false if the login already has a bracket, which
    // then stays open.
    if (!brackets_.insert(loginId).second) {
        log_.Warn("DVR_EnterDVRConfig: a second Enter before Exit on login id " + std::to_string(loginId));
        return -1;
    }
    return 0;
}

bool ConfigService::Exit(int32_t loginId, const SimDevice& d) {
    std::lock_guard<std::mutex> lock(mu_);
    // A fault replaces the whole call: the bracket stays open even when the fault's answer counts
    // as success.
    if (auto f = TakeFault("exit", d.name, std::nullopt, std::nullopt)) return *f != 0;
    if (!brackets_.erase(loginId)) {
        log_.Warn("DVR_ExitDVRConfig: no Enter on login id " + std::to_string(loginId));
        return false;
    }
    return true;
}

bool ConfigService::InBracket(int32_t loginId) const {
    std::lock_guard<std::mutex> lock(mu_);
    return brackets_.count(loginId) > 0;
}

// Drops a login's bracket and speed run without a warning. Its upgrades are not touched here;
// EndUpgrades deals with those.
void ConfigService::Forget(int32_t loginId) {
    std::lock_guard<std::mutex> lock(mu_);
    brackets_.erase(loginId);
    speeds_.erase(loginId);
}

// No length is passed in, so list must have room for all the bytes that PtzProtocolBytes gives for
// this device.
int32_t ConfigService::PtzProtocols(const SimDevice& d, void* list) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("ptz_protocol", d.name, std::nullopt, std::nullopt)) return *f;
    std::vector<uint8_t> bytes = PtzProtocolBytes(d);
    std::memcpy(list, bytes.data(), bytes.size());
    return 1;
}

int32_t ConfigService::Cruise(int device, const SimDevice& d, int32_t channel, int32_t* count, void* table) {
    if (channel < 0 || channel >= d.channels) {
        log_.Warn("DVR_GetCruise: channel " + std::to_string(channel) + " outside 0.." +
                  std::to_string(d.channels - 1));
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("cruise", d.name, std::nullopt, channel)) return *f;
    uint32_t* lines = nullptr;
    // CruiseSlot also points lines at the table's line count, so this call must come before the
    // count is read. The caller's table needs room for kCruiseTableBytes.
    std::memcpy(table, CruiseSlot(device, d, channel, &lines).data(), kCruiseTableBytes);
    *count = int32_t(*lines);
    return 1;
}

// Shared body of the network and NTP tests: waits while tests are held, then answers a fault or 1.
int32_t ConfigService::WaitTest(const char* call, const SimDevice& d) {
    std::unique_lock<std::mutex> lock(mu_);
    if (testsHeld_) {
        // Remembering the counter rather than watching testsHeld_ means no release is missed. If
        // seen is 3 and a release makes it 4, this test goes on even if HoldTests has set the flag
        // again before the thread wakes.
        uint64_t seen = releases_;
        ++waiting_;
        // Announces the new waiting count. Other held tests woken by it find releases_ unchanged
        // and go back to sleep.
        cv_.notify_all();
        cv_.wait(lock, [&] { return releases_ != seen; });
        --waiting_;
    }
    // Taken after the wait, so a fault added while the test was held still decides its answer.
    if (auto f = TakeFault(call, d.name, std::nullopt, std::nullopt)) return *f;
    return 1;
}

int32_t ConfigService::NetTest(const SimDevice& d) { return WaitTest("net_test", d); }
int32_t ConfigService::Ntp(const SimDevice& d) { return WaitTest("ntp", d); }

// Keeps the test's data as hex text. The text is built before the lock is taken, so other calls
// are not held up by the conversion.
void ConfigService::NoteNetTest(int32_t type, const void* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    std::lock_guard<std::mutex> lock(mu_);
    netTests_.emplace_back(type, std::move(hex));
    // Only the newest kNetTestsKept tests are kept; the oldest goes first.
    if (netTests_.size() > kNetTestsKept) netTests_.pop_front();
}

// Returns a copy, so the caller can walk it while new tests are being noted.
std::vector<std::pair<int32_t, std::string>> ConfigService::NetTests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return {netTests_.begin(), netTests_.end()};
}

void ConfigService::HoldTests() {
    std::lock_guard<std::mutex> lock(mu_);
    testsHeld_ = true;
}

// Clears the flag for tests still to come and raises the counter for those already waiting; both
// are needed.
void ConfigService::ReleaseTests() {
    std::lock_guard<std::mutex> lock(mu_);
    testsHeld_ = false;
    ++releases_;
    cv_.notify_all();
}

int ConfigService::HeldTests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return waiting_;
}

// Marks the login as measuring and rewinds the speed script. The script position is shared, so a
// start on one login rewinds it for the others too. A fault returns before either happens.
bool ConfigService::StartSpeed(int32_t loginId, const SimDevice& d) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("speed", d.name, std::nullopt, std::nullopt)) return *f != 0;
    speeds_.insert(loginId);
    speedNext_ = 0;
    return true;
}

int32_t ConfigService::RecvSpeed(int32_t loginId, const SimDevice&, int64_t* first, int64_t* last) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!speeds_.count(loginId)) {
        log_.Warn("DVR_RecvDataForSpeed: no DVR_StartTestNetSpeed on login id " + std::to_string(loginId));
        return 0;
    }
    SpeedStep s;
    // Scripted steps are handed out once each, in order; when they run out, the steady rate below
    // takes over.
    if (speedNext_ < speedScript_.size()) {
        s = speedScript_[speedNext_++];
    } else {
        // A steady 1 MB/s: 64 KiB in 64 ms of a 1 kHz stamp.
        s.bytes = 65536;
        // Each block starts where the last one ended: a clock at 1000 gives 1000 to 1064, then
        // 1064 to 1128. The clock runs on across runs, so the stamps do not jump back between
        // steady blocks.
        s.first = speedClock_;
        s.last = speedClock_ + 64;
        speedClock_ = s.last;
    }
    if (first) *first = s.first;
    if (last) *last = s.last;
    return s.bytes;
}

bool ConfigService::StopSpeed(int32_t loginId, const SimDevice&) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!speeds_.erase(loginId)) {
        log_.Warn("DVR_StopTestNetSpeed: no DVR_StartTestNetSpeed on login id " + std::to_string(loginId));
        return false;
    }
    return true;
}

// The new script starts at its first step, even for a run in progress.
void ConfigService::ScriptSpeed(std::vector<SpeedStep> steps) {
    std::lock_guard<std::mutex> lock(mu_);
    speedScript_ = std::move(steps);
    speedNext_ = 0;
}

// Mode 1 needs at least eight bytes and puts the first eight into note as hex; the other modes
// leave note alone. The note is filled before faults are looked at, so a call made to fail still
// reports its bytes.
bool ConfigService::TestDvr(const SimDevice& d, int32_t mode, const void* buffer, int32_t size, std::string& note) {
    if (mode < 0 || mode > 2) {
        log_.Warn("DVR_TestDVR: mode " + std::to_string(mode) + " is not 0, 1 or 2");
        return false;
    }
    if (mode == 1) {
        if (!buffer || size < 8) {
            log_.Warn("DVR_TestDVR: mode 1 needs 8 bytes");
            return false;
        }
        static const char digits[] = "0123456789abcdef";
        note = "bytes=";
        for (int i = 0; i < 8; ++i) {
            uint8_t b = static_cast<const uint8_t*>(buffer)[i];
            note += digits[b >> 4];
            note += digits[b & 15];
        }
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("test_dvr", d.name, std::nullopt, std::nullopt)) return *f != 0;
    return true;
}

// Answers a handle for UpgradeProgress and CloseUpgrade, or 0 if the file cannot be used. The path
// serves only the warning, and the login is kept so that EndUpgrades can find the run.
int32_t ConfigService::Upgrade(const SimDevice& d, const std::string& path, bool fileUsable, int32_t loginId) {
    if (!fileUsable) {
        log_.Warn("DVR_Upgrade: no usable file at " + path);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("upgrade", d.name, std::nullopt, std::nullopt)) return *f;
    int32_t h = nextUpgrade_++;
    upgrades_[h] = UpgradeRun{0, loginId};
    return h;
}

// Each call moves the run one step along the shared script, and the last value repeats. With 20,
// 40, 60, 80, 100 the fifth call and those after it give 100; a script that ends at 60 stays
// there.
int32_t ConfigService::UpgradeProgress(int32_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = upgrades_.find(handle);
    if (it == upgrades_.end()) {
        log_.Warn("DVR_GetUpgradeProgress: no upgrade " + std::to_string(handle));
        return -1;
    }
    // The run does not record its device, so an empty name is passed. A progress fault must
    // therefore leave out the device, command and channel to match.
    if (auto f = TakeFault("progress", std::string(), std::nullopt, std::nullopt)) return *f;
    if (upgradeScript_.empty()) return 100;
    size_t& step = it->second.step;
    // The limit also covers a shorter script set during the run: a run at step 4 with a new script
    // of two values gets the second one.
    size_t i = step < upgradeScript_.size() ? step : upgradeScript_.size() - 1;
    if (step < upgradeScript_.size()) ++step;
    return upgradeScript_[i];
}

bool ConfigService::CloseUpgrade(int32_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!upgrades_.erase(handle)) {
        log_.Warn("DVR_CloseUpgradeHandle: no upgrade " + std::to_string(handle));
        return false;
    }
    return true;
}

// Removes the upgrades a login left open and logs each of them. The loop goes on from the iterator
// that erase returns, since the erased one is no longer valid.
void ConfigService::EndUpgrades(int32_t loginId) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = upgrades_.begin(); it != upgrades_.end();) {
        if (it->second.loginId != loginId) {
            ++it;
            continue;
        }
        log_.Warn("DVR_Logout: upgrade " + std::to_string(it->first) + " still open");
        it = upgrades_.erase(it);
    }
}

// Runs in progress keep their step, so they continue at the same position in the new script.
void ConfigService::ScriptUpgrade(std::vector<int32_t> progress) {
    std::lock_guard<std::mutex> lock(mu_);
    upgradeScript_ = std::move(progress);
}

// Added at the end, so when several faults fit a call, the one added first is used first.
void ConfigService::AddFault(CfgFault fault) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.push_back(std::move(fault));
}

void ConfigService::ClearFaults() {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.clear();
}

void ConfigService::SetEnterAnswer(std::optional<int32_t> answer) {
    std::lock_guard<std::mutex> lock(mu_);
    enterAnswer_ = answer;
}

// Hands out a copy of a record for the control commands. It builds the record if it was not used
// yet, but takes no faults and needs no bracket.
std::optional<std::vector<uint8_t>> ConfigService::Stored(int device, const SimDevice& d, uint32_t record,
                                                          int32_t channel, std::string& why) {
    const CfgCommand* c = FindCfgCommand(CfgSpaceOf(d.type), record);
    if (!c) {
        why = "no such record for DevType " + std::to_string(d.type);
        return std::nullopt;
    }
    // Several commands can lead to one record, so the lookup is repeated with the record's own
    // number, and the channel is judged by that entry's rules.
    c = FindCfgCommand(c->space, c->record);
    if (!CfgChannelOk(*c, d, channel, why)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mu_);
    return Slot(device, d, c->record, channel);
}

// Changes stored bytes directly: no fault, no bracket, and none of the linked copies that Set
// makes into other records.
bool ConfigService::Patch(int device, const SimDevice& d, uint32_t record, int32_t channel, size_t offset,
                          const std::vector<uint8_t>& bytes, std::string& why) {
    const CfgCommand* c = FindCfgCommand(CfgSpaceOf(d.type), record);
    if (!c) {
        why = "no such record for DevType " + std::to_string(d.type);
        return false;
    }
    c = FindCfgCommand(c->space, c->record);
    if (!CfgChannelOk(*c, d, channel, why)) return false;
    // Testing the offset first keeps the subtraction from wrapping below zero. For a record of 100
    // bytes and offset 98, two bytes fit and three are refused.
    if (offset > c->recordSize || bytes.size() > c->recordSize - offset) {
        why = "the bytes run past the record's " + std::to_string(c->recordSize) + " bytes";
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<uint8_t>& slot = Slot(device, d, c->record, channel);
    std::memcpy(slot.data() + offset, bytes.data(), bytes.size());
    return true;
}

}  // namespace dremsim
