// The PTZ calls of the configuration store: pad commands per device type,
// presets, the DevType 1 cruise record and the DevType 2 cruise lines.
#include <cstring>

#include "dremsim/config_store.h"
#include "vistrel/bytes.h"

namespace dremsim {

using vistrel::devcfg::CruiseEntry;
using vistrel::devcfg::CruiseTable;
using vistrel::devcfg::kPtzCommandTable;

namespace {

// Pad index of a start command of the type's table (stops and automatic-pan
// stops excluded), -1 when it is none.
int PadOf(int type, uint32_t command) {
    // The type indexes kPtzCommandTable directly, so a value outside 0..3 has to leave here before
    // the table is read.
    if (type < 0 || type > 3) return -1;
    for (int pad = 0; pad < 16; ++pad)
        if (pad != 14 && kPtzCommandTable[type][pad] == command) return pad;
    return -1;
}

// The order is the pad index of kPtzCommandTable. The blank name at 14 keeps "auto" at 15, the
// number that PtzControl and PtzCaption test for.
const char* const kPadNames[16] = {"up",    "up-right", "right",  "down-right", "down",  "down-left", "left", "up-left",
                                   "zoom+", "zoom-",    "focus+", "focus-",     "iris+", "iris-",     "",     "auto"};

// One step of a pad on the positions: pan, tilt, zoom, focus, iris.
void Step(int pad, std::array<int, 5>& p) {
    // Both arrays go clockwise from up, in step with kPadNames: pad 3, down-right, adds 1 to pan
    // and takes 1 from tilt.
    static const int pan[8] = {0, 1, 1, 1, 0, -1, -1, -1}, tilt[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    if (pad < 8) {
        p[0] += pan[pad];
        p[1] += tilt[pad];
    } else if (pad < 14) {
        // Pads 8..13 come in plus and minus pairs. Pad 11, focus-, gives 2 + 3 / 2 = 3 and is odd,
        // so p[3] drops by 1. Pad 15 reaches neither branch and moves nothing.
        p[2 + (pad - 8) / 2] += pad % 2 == 0 ? 1 : -1;
    }
}

std::vector<uint8_t> DefaultOrxCruise() {
    // Presets 1, 2 and 3 with dwell times 5, 10 and 5.
    std::vector<uint8_t> r(vistrel::devcfg::kOrxCruiseBytes, 0);
    const uint8_t pts[3][2] = {{1, 5}, {2, 10}, {3, 5}};
    // A point takes four bytes from offset 4 on, preset first and dwell second, so the second
    // point sets bytes 8 and 9 to 2 and 10.
    for (int i = 0; i < 3; ++i) r[4 + 4 * i] = pts[i][0], r[5 + 4 * i] = pts[i][1];
    vistrel::StoreU32(r.data() + 1028, 3);
    return r;
}

}  // namespace

// Gives the stored cruise table of a channel and, through lines, its line count, both made from
// the device's default on first use. Both refer to the stored values, so writing through them
// changes the store; the callers hold mu_ for as long as they use them.
std::vector<uint8_t>& ConfigService::CruiseSlot(int device, const SimDevice& d, int32_t channel, uint32_t** lines) {
    auto key = std::make_pair(device, channel);
    if (!cruises_.count(key)) {
        uint32_t n = 0;
        // The bytes and the count are stored together, since the table can only be loaded with the
        // count that belongs to it.
        cruises_[key] = CruiseTableBytes(d, channel, n);
        cruiseLines_[key] = n;
    }
    *lines = &cruiseLines_[key];
    return cruises_[key];
}

// Tries the command in a fixed order: stop, pad movement, preset, DevType 1 cruise commands. The
// first that fits changes the channel's PtzState, writes the note and returns 1; a refused command
// logs a warning and returns 0 with the note untouched. The stop flag counts only for types 0 and
// 3, param only for presets and ex only for the DevType 1 cruise and clear commands.
int32_t ConfigService::PtzControl(int device, const SimDevice& d, int32_t channel, uint32_t command, int32_t stop,
                                  int64_t param, const std::vector<uint8_t>* ex, std::string* note) {
    const std::string name = "DVR_PTZControl: ";
    if (channel < 0 || channel >= d.channels) {
        log_.Warn(name + "channel " + std::to_string(channel) + " outside the device's channels");
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // A fault result replaces the whole call: it returns before the channel's state is looked up,
    // so nothing moves and no note is written.
    if (auto f = TakeFault("ptz", d.name, command, channel)) return *f;
    // The first command on a channel creates its state here, even if the command is refused
    // further down.
    PtzState& s = ptz_[{device, channel}];
    auto done = [&](const std::string& what) {
        *note = what;
        return 1;
    };
    // Stops: types 0 and 3 repeat the command with the flag, type 1 sends 1, type 2 0 (30 after automatic pan).
    const bool stopCommand = (d.type == 1 && command == 1) || (d.type == 2 && (command == 0 || command == 30));
    // This has to come before the pad test: types 0 and 3 stop with the same command that started
    // the movement, which would otherwise count as one more step.
    if (stopCommand || ((d.type == 0 || d.type == 3) && stop == 1 && PadOf(d.type, command) >= 0)) {
        // Automatic pan outlasts some stops. Type 2 ends it only with 30, so command 0 leaves it
        // on; types 0 and 3 end it by repeating the pad 15 command; type 1 has a single stop for
        // everything, so the last pad started decides.
        if ((d.type == 2 && command == 30) || (d.type != 2 && PadOf(d.type, command) == 15) ||
            (d.type == 1 && s.moving == 15))
            s.autoPan = false;
        s.moving = -1;
        return done("stop");
    }
    const int pad = PadOf(d.type, command);
    if (pad >= 0) {
        s.moving = pad;
        if (pad == 15) s.autoPan = true;
        // A start command moves the position by one step at once. The time until the stop adds
        // nothing, and repeating the start adds another step.
        Step(pad, s.position);
        return done(kPadNames[pad]);
    }
    using namespace vistrel::devcfg;
    if ((d.type == 1 && (command == kPtz1GotoPreset || command == kPtz1SetPreset)) ||
        (d.type == 2 && (command == kPtz2GotoPreset || command == kPtz2SetPreset))) {
        const uint32_t preset = uint32_t(param);
        // Type 1 numbers its presets 1..255 and type 2 0..127, so preset 0 is refused on type 1
        // and accepted on type 2.
        const uint32_t limit = d.type == 1 ? 255 : 127, first = d.type == 1 ? 1 : 0;
        if (param < first || preset > limit) {
            log_.Warn(name + "preset " + std::to_string(param) + " outside " + std::to_string(first) + ".." +
                      std::to_string(limit));
            return 0;
        }
        if (command == kPtz1SetPreset || command == kPtz2SetPreset) {
            // Stores a copy of all five positions, replacing what the preset held before.
            s.presets[preset] = s.position;
            return done("store preset " + std::to_string(preset));
        }
        auto it = s.presets.find(preset);
        // Going to a preset that was never stored still succeeds and leaves the position where it
        // is.
        if (it != s.presets.end()) s.position = it->second;
        return done("go to preset " + std::to_string(preset));
    }
    if (d.type == 1 && (command == kPtz1CruisePoints || command == kPtz1ClearPresets || command == kPtz1CruiseStart ||
                        command == kPtz1CruiseStop)) {
        // The block starts with three 32-bit numbers: channel + 1, command and length of what
        // follows. The size test must come first, as the reads below and the subtraction of 12
        // rely on it.
        if (!ex || ex->size() < 12) {
            log_.Warn(name + "command " + std::to_string(command) + " without its request block");
            return 0;
        }
        const uint8_t* b = ex->data();
        const uint32_t length = vistrel::LoadU32(b + 8);
        // The block has to repeat the call's own channel and command. Points take 8 bytes each, so
        // two points make length 16 in a block of 28 bytes; the other three commands carry no
        // points and need length 0.
        if (vistrel::LoadU32(b) != uint32_t(channel + 1) || vistrel::LoadU32(b + 4) != command ||
            length != ex->size() - 12 || length % 8 != 0 || (command != kPtz1CruisePoints && length != 0)) {
            log_.Warn(name + "request block of command " + std::to_string(command) +
                      " does not match the call (channel + 1, command, length)");
            return 0;
        }
        auto key = std::make_pair(device, channel);
        if (!orxCruises_.count(key)) orxCruises_[key] = DefaultOrxCruise();
        std::vector<uint8_t>& rec = orxCruises_[key];
        if (command == kPtz1CruisePoints) {
            const size_t n = length / 8;
            std::fill(rec.begin(), rec.end(), 0);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* p = b + 12 + 8 * i;
                rec[4 + 4 * i] = uint8_t(vistrel::LoadU32(p));
                rec[5 + 4 * i] = p[4];
            }
            vistrel::StoreU32(rec.data() + 1028, uint32_t(n));
            return done("cruise points " + std::to_string(n));
        }
        if (command == kPtz1ClearPresets) {
            // The zeroed record stays in the map, so PtzCruise then reports no points instead of
            // getting the default three again.
            std::fill(rec.begin(), rec.end(), 0);
            s.presets.clear();
            return done("clear presets");
        }
        // DevType 1 has one cruise record per channel, so a running cruise is always number 0; -1
        // means none runs, the same marks StartCruise uses.
        s.cruise = command == kPtz1CruiseStart ? 0 : -1;
        return done(command == kPtz1CruiseStart ? "cruise start" : "cruise stop");
    }
    // Types 0 and 3 end here for everything that is not on a pad, presets included.
    log_.Warn(name + "command " + std::to_string(command) + " means nothing to DevType " + std::to_string(d.type));
    return 0;
}

// Copies the channel's whole cruise record into the caller's buffer, which must have room for
// kOrxCruiseBytes. The first read creates the default record, the same one that PtzControl later
// edits.
int32_t ConfigService::PtzCruise(int device, const SimDevice& d, int32_t channel, uint8_t* record) {
    if (channel < 0 || channel >= d.channels) {
        // The message counts channels from 1 while the argument counts from 0: argument 4 on a
        // four-channel device is reported as 5 outside 1..4.
        log_.Warn("DVR_PTZGetCruise: channel " + std::to_string(channel + 1) + " outside 1.." +
                  std::to_string(d.channels));
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("ptz_cruise", d.name, std::nullopt, channel)) return *f;
    auto key = std::make_pair(device, channel);
    if (!orxCruises_.count(key)) orxCruises_[key] = DefaultOrxCruise();
    std::memcpy(record, orxCruises_[key].data(), vistrel::devcfg::kOrxCruiseBytes);
    return 1;
}

// Replaces the name and points of one cruise line, or appends a line when the number equals the
// line count. The edit is made on a local table and copied to the store at the end, so a refused
// call leaves the stored line as it was.
int32_t ConfigService::SetCruise(int32_t loginId, int device, const SimDevice& d, int32_t channel, int32_t line,
                                 const std::vector<CruiseEntry>& points, const std::string& name) {
    const std::string call = "DVR_SetCruise: ";
    if (channel < 0 || channel >= d.channels) {
        log_.Warn(call + "channel " + std::to_string(channel) + " outside the device's channels");
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Cruise lines may only be written while this login has its configuration bracket open;
    // DeleteCruise has the same rule.
    if (!brackets_.count(loginId)) {
        log_.Warn(call + "written outside DVR_EnterDVRConfig/DVR_ExitDVRConfig");
        return 0;
    }
    if (auto f = TakeFault("set_cruise", d.name, std::nullopt, channel)) return *f;
    uint32_t* lines = nullptr;
    std::vector<uint8_t>& slot = CruiseSlot(device, d, channel, &lines);
    CruiseTable t;
    std::string why;
    // Loading can fail because PatchCruise puts bytes and a count into the slot without checking
    // that they form a table.
    if (!t.Load(slot.data(), int32_t(*lines), &why)) {
        log_.Warn(call + "the stored table is bad: " + why);
        return 0;
    }
    // With 3 lines stored, 0..2 replace a line, 3 appends one and 4 is refused.
    if (line < 0 || size_t(line) > t.Lines() || points.size() > vistrel::devcfg::kCruiseMaxLinePoints) {
        log_.Warn(call + "line " + std::to_string(line) + " of " + std::to_string(t.Lines()) + " with " +
                  std::to_string(points.size()) + " points");
        return 0;
    }
    CruiseTable edited = t;
    // The comparison uses t, which keeps the old count; edited already has one line more after
    // AddLine.
    if (size_t(line) == t.Lines() && !edited.AddLine(name)) {
        log_.Warn(call + "no room for another line");
        return 0;
    }
    edited.SetName(size_t(line), name);
    while (!edited.Points(size_t(line)).empty()) edited.DeletePoint(size_t(line), 0);
    for (const CruiseEntry& e : points)
        if (!edited.AddPoint(size_t(line), {uint8_t(e.preset), uint8_t(e.speed), uint16_t(e.dwell)})) {
            // Some points may already be in edited here. They are dropped with it, since the slot
            // has not been written yet.
            log_.Warn(call + "no room for the points");
            return 0;
        }
    // Bytes and count must change together under mu_, or the next Load would read the table with
    // the wrong number of lines.
    std::memcpy(slot.data(), edited.Bytes().data(), slot.size());
    *lines = uint32_t(edited.Lines());
    return 1;
}

// Removes one line by loading the stored table, deleting from the local copy and writing bytes and
// count back. The slot is written only after both the load and the delete have succeeded.
int32_t ConfigService::DeleteCruise(int32_t loginId, int device, const SimDevice& d, int32_t channel, int32_t line) {
    const std::string call = "DVR_DeleteCruise: ";
    if (channel < 0 || channel >= d.channels) {
        log_.Warn(call + "channel " + std::to_string(channel) + " outside the device's channels");
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (!brackets_.count(loginId)) {
        log_.Warn(call + "written outside DVR_EnterDVRConfig/DVR_ExitDVRConfig");
        return 0;
    }
    if (auto f = TakeFault("delete_cruise", d.name, std::nullopt, channel)) return *f;
    uint32_t* lines = nullptr;
    std::vector<uint8_t>& slot = CruiseSlot(device, d, channel, &lines);
    CruiseTable t;
    std::string why;
    // A negative line is turned into the line count, one past the last line, so it never becomes a
    // huge size_t. The warning adds a reason only when the load gave one.
    if (!t.Load(slot.data(), int32_t(*lines), &why) || !t.DeleteLine(size_t(line < 0 ? t.Lines() : line))) {
        log_.Warn(call + "no line " + std::to_string(line) + (why.empty() ? "" : " (" + why + ")"));
        return 0;
    }
    std::memcpy(slot.data(), t.Bytes().data(), slot.size());
    *lines = uint32_t(t.Lines());
    return 1;
}

// Only notes which line runs; the positions do not follow the cruise, and the line number is kept
// as given without a look at the stored table.
int32_t ConfigService::StartCruise(int device, const SimDevice& d, int32_t channel, uint32_t command, int32_t line) {
    if (channel < 0 || channel >= d.channels ||
        (command != vistrel::devcfg::kCruiseLineStart && command != vistrel::devcfg::kCruiseLineStop)) {
        log_.Warn("DVR_PTZStartCruise: channel " + std::to_string(channel) + ", command " + std::to_string(command));
        return 0;
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (auto f = TakeFault("start_cruise", d.name, command, channel)) return *f;
    ptz_[{device, channel}].cruise = command == vistrel::devcfg::kCruiseLineStart ? line : -1;
    return 1;
}

// Returns a copy, so the caller can read it without the lock. A channel that has had no command
// gives a default state, and no entry is added for it.
PtzState ConfigService::Ptz(int device, int32_t channel) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = ptz_.find({device, channel});
    return it == ptz_.end() ? PtzState{} : it->second;
}

// Builds the text from a copy of the state. Ptz takes mu_ itself, so this must not be called with
// mu_ held. From zero positions, up-right and then zoom+ give "P1 T1 Z1 F0 I0 zoom+".
std::string ConfigService::PtzCaption(int device, int32_t channel) const {
    const PtzState s = Ptz(device, channel);
    // A channel at rest with all positions zero gets no text at all.
    if (s.moving < 0 && !s.autoPan && s.cruise < 0 && s.position == std::array<int, 5>{}) return std::string();
    const auto& p = s.position;
    // Pan, tilt, zoom, focus, iris.
    std::string text = "P" + std::to_string(p[0]) + " T" + std::to_string(p[1]) + " Z" + std::to_string(p[2]) + " F" +
                       std::to_string(p[3]) + " I" + std::to_string(p[4]);
    // Pad 15 is left out because autoPan adds its own " auto", which also stays while another pad
    // moves.
    if (s.moving >= 0 && s.moving != 15) text += std::string(" ") + kPadNames[s.moving];
    if (s.autoPan) text += " auto";
    if (s.cruise >= 0) text += " cruise " + std::to_string(s.cruise);
    return text;
}

// Overwrites raw bytes of the stored table and, if given, its line count. The result is not parsed
// here; a table that no longer holds together is noticed when SetCruise or DeleteCruise loads it.
bool ConfigService::PatchCruise(int device, const SimDevice& d, int32_t channel, std::optional<uint32_t> lines,
                                size_t offset, const std::vector<uint8_t>& bytes, std::string& why) {
    if (channel < 0 || channel >= d.channels) {
        why = "channel " + std::to_string(channel) + " outside 0.." + std::to_string(d.channels - 1);
        return false;
    }
    // Written as a subtraction because offset + size could overflow. The first test keeps the
    // difference from wrapping: at offset 1000, 24 bytes fit and 25 do not.
    if (offset > kCruiseTableBytes || bytes.size() > kCruiseTableBytes - offset) {
        why = "the patch passes the 1024 bytes";
        return false;
    }
    std::lock_guard<std::mutex> lock(mu_);
    uint32_t* count = nullptr;
    std::vector<uint8_t>& slot = CruiseSlot(device, d, channel, &count);
    // An empty patch changes only the count; the test also keeps a possibly null data() away from
    // memcpy.
    if (!bytes.empty()) std::memcpy(slot.data() + offset, bytes.data(), bytes.size());
    if (lines) *count = *lines;
    return true;
}

}  // namespace dremsim
