/*
 * Runs JSON text commands that inspect and steer the simulated configuration service. ControlOp
 * pulls out the op, IsConfigControl tells whether it is handled here, and RunConfigControl parses
 * the text again, checks the arguments and calls ConfigService. A refused command yields false and
 * an object with an error text. An accepted one yields true and either an empty object or the op's
 * result. Scripts and faults are checked in full before they reach the service, so a refused one
 * leaves the earlier script or fault list as it was.
 */
#include "dremsim/config_control.h"

#include <nlohmann/json.hpp>

#include "config_world.h"

namespace dremsim {

using nlohmann::json;

namespace {

// The constant false lets a caller set the error reply and leave in a single return statement.
bool Refuse(std::string& reply, const std::string& why) {
    reply = json{{"error", why}}.dump();
    return false;
}

// Reads a required integer within lo..hi. A missing key, a text or a fraction such as 1.0 is
// refused, and out then keeps its old value.
bool Int(const json& cmd, const char* key, long long lo, long long hi, long long& out, std::string& why) {
    auto it = cmd.find(key);
    // The unsigned comparison has to come before the signed ones. 18446744073709551615 would turn
    // into -1 as a long long and slip into a range that allows negative numbers. The cast of hi
    // relies on callers passing an upper bound of zero or more.
    if (it == cmd.end() || !it->is_number_integer() ||
        (it->is_number_unsigned() && it->get<unsigned long long>() > (unsigned long long)hi) ||
        it->get<long long>() < lo || it->get<long long>() > hi) {
        why = std::string(key) + " must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
    }
    out = it->get<long long>();
    return true;
}

// Returns an index into the world's devices, or -1 with the reason in why. The first non-empty
// text among name, uid and address decides alone: a name that matches nothing does not fall back
// to a uid given beside it.
int FindDevice(const World& w, const json& cmd, std::string& why) {
    auto text = [&](const char* key) {
        auto it = cmd.find(key);
        return it != cmd.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    int d = -1;
    if (!text("name").empty()) {
        d = w.FindByName(text("name"));
    } else if (!text("uid").empty()) {
        d = w.FindByUid(text("uid"));
    } else if (!text("address").empty()) {
        long long port = 0;
        // Leaves at once so that the reason written by Int is not replaced by "no such device"
        // below.
        if (!Int(cmd, "port", 1, 65535, port, why)) return -1;
        d = w.FindByAddress(text("address"), int(port));
    } else {
        why = "name a device: name, address and port, or uid";
        return -1;
    }
    if (d < 0) why = "no such device";
    return d;
}

// Writes two lowercase digits per byte, high half first, so 0x0F becomes "0f".
std::string HexText(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

// Parsing with exceptions off turns bad JSON into a discarded value. That, a null text, a
// non-object and an op that is no string all give an empty result, which IsConfigControl does not
// accept.
std::string ControlOp(const char* text, size_t size) {
    if (!text) return {};
    json cmd = json::parse(text, text + size, nullptr, false);
    if (cmd.is_discarded() || !cmd.is_object() || !cmd.contains("op") || !cmd["op"].is_string()) return {};
    return cmd["op"].get<std::string>();
}

// This list and the branches of RunConfigControl must stay in step. An op named only here ends in
// the "unknown op" reply, and one handled only there is denied by this test.
bool IsConfigControl(const std::string& op) {
    for (const char* o : {"cfg_read", "cfg_write", "cfg_fault", "cfg_clear_faults", "enter_answer", "speed_script",
                          "upgrade_script", "hold_tests", "release_tests", "held_tests", "net_tests", "ptz_state",
                          "cruise_patch"})
        if (op == o) return true;
    return false;
}

bool RunConfigControl(ConfigService& cfg, const World& world, const char* text, size_t size, std::string& reply) {
    json cmd = json::parse(text, text + size, nullptr, false);
    if (cmd.is_discarded() || !cmd.is_object() || !cmd.contains("op") || !cmd["op"].is_string())
        return Refuse(reply, "the command must be a JSON object with an op");
    const std::string op = cmd["op"].get<std::string>();
    std::string why;
    long long v = 0;
    // The reply for ops that succeed without a result; the reading ops replace it.
    reply = "{}";
    if (op == "cfg_read" || op == "cfg_write") {
        int d = FindDevice(world, cmd, why);
        if (d < 0) return Refuse(reply, why);
        long long command = 0, channel = 0;
        if (!Int(cmd, "command", 0, 0xFFFFFFFFLL, command, why) || !Int(cmd, "channel", INT32_MIN, INT32_MAX, channel, why))
            return Refuse(reply, why);
        const SimDevice& dev = world.devices[size_t(d)];
        if (op == "cfg_read") {
            // Stored goes past faults and the Enter/Exit bracket, so a test sees what the device
            // holds even while its DVR calls are scripted to fail.
            auto bytes = cfg.Stored(d, dev, uint32_t(command), int32_t(channel), why);
            if (!bytes) return Refuse(reply, why);
            reply = json{{"hex", HexText(*bytes)}}.dump();
            return true;
        }
        std::vector<uint8_t> bytes;
        if (!cmd.contains("hex") || !cmd["hex"].is_string() || !HexBytes(cmd["hex"].get<std::string>(), bytes))
            return Refuse(reply, "hex must be hex digits");
        size_t offset = 0;
        // With an offset the bytes are a partial patch: offset 4 and hex "0a0b" change bytes 4 and
        // 5 only. Without one they must replace the whole record, so their count is compared with
        // the stored size first.
        if (cmd.contains("offset")) {
            if (!Int(cmd, "offset", 0, 1 << 20, v, why)) return Refuse(reply, why);
            offset = size_t(v);
        } else {
            auto stored = cfg.Stored(d, dev, uint32_t(command), int32_t(channel), why);
            if (!stored) return Refuse(reply, why);
            if (stored->size() != bytes.size())
                return Refuse(reply, "a whole record has " + std::to_string(stored->size()) + " bytes");
        }
        if (!cfg.Patch(d, dev, uint32_t(command), int32_t(channel), offset, bytes, why)) return Refuse(reply, why);
        return true;
    }
    if (op == "cfg_fault") {
        // A condition left out of the command stays unset in the fault, and TakeFault treats an
        // unset device, command or channel as matching whatever the call brings.
        CfgFault f;
        if (!cmd.contains("call") || !cmd["call"].is_string()) return Refuse(reply, "call must be a text");
        f.call = cmd["call"].get<std::string>();
        static const char* const calls[] = {"get",     "set",   "enter",    "exit",    "ptz_protocol", "cruise",
                                            "net_test", "ntp",  "speed",    "test_dvr", "upgrade",     "progress",
                                            "effect",   "ability", "format", "reboot", "online", "email_test",
                                            "ptz", "ptz_cruise", "set_cruise", "delete_cruise", "start_cruise", "ddns"};
        // A misspelled call would otherwise be queued as a fault that TakeFault can never match.
        bool known = false;
        for (const char* c : calls) known = known || f.call == c;
        if (!known) return Refuse(reply, "unknown call \"" + f.call + "\"");
        if (cmd.contains("name")) {
            if (!cmd["name"].is_string()) return Refuse(reply, "name must be a text");
            f.device = cmd["name"].get<std::string>();
        }
        if (cmd.contains("command")) {
            if (!Int(cmd, "command", 0, 0xFFFFFFFFLL, v, why)) return Refuse(reply, why);
            f.command = uint32_t(v);
        }
        if (cmd.contains("channel")) {
            if (!Int(cmd, "channel", INT32_MIN, INT32_MAX, v, why)) return Refuse(reply, why);
            f.channel = int32_t(v);
        }
        if (cmd.contains("result")) {
            if (!Int(cmd, "result", INT32_MIN, INT32_MAX, v, why)) return Refuse(reply, why);
            f.result = int32_t(v);
        }
        if (cmd.contains("error")) {
            if (!Int(cmd, "error", 0, INT32_MAX, v, why)) return Refuse(reply, why);
            f.error = int32_t(v);
        }
        if (cmd.contains("times")) {
            if (!Int(cmd, "times", 1, 1000000, v, why)) return Refuse(reply, why);
            f.times = int(v);
        }
        // Handled after times so that it wins when both are given. TakeFault counts down positive
        // values only, so -1 keeps the fault until the faults are cleared or the service is reset.
        // A false value leaves times alone.
        if (auto it = cmd.find("always"); it != cmd.end()) {
            if (!it->is_boolean()) return Refuse(reply, "always must be true or false");
            if (it->get<bool>()) f.times = -1;
        }
        cfg.AddFault(std::move(f));
        return true;
    }
    if (op == "ptz_state" || op == "cruise_patch") {
        int d = FindDevice(world, cmd, why);
        if (d < 0) return Refuse(reply, why);
        long long channel = 0;
        if (!Int(cmd, "channel", 0, 255, channel, why)) return Refuse(reply, why);
        if (op == "ptz_state") {
            const PtzState s = cfg.Ptz(d, int32_t(channel));
            json presets = json::array();
            // Only the preset numbers are reported, not the positions stored with them.
            for (const auto& [number, at] : s.presets) presets.push_back(number);
            reply = json{{"position", s.position}, {"moving", s.moving},   {"auto", s.autoPan},
                         {"cruise", s.cruise},     {"presets", presets}}
                        .dump();
            return true;
        }
        // The line count and the table bytes are independent: either can be patched without the
        // other. Once hex is given, though, an offset is required, because Int refuses a missing
        // key.
        std::optional<uint32_t> lines;
        if (cmd.contains("lines")) {
            if (!Int(cmd, "lines", 0, 0xFFFFFFFFLL, v, why)) return Refuse(reply, why);
            lines = uint32_t(v);
        }
        std::vector<uint8_t> bytes;
        size_t offset = 0;
        if (cmd.contains("hex")) {
            if (!cmd["hex"].is_string() || !HexBytes(cmd["hex"].get<std::string>(), bytes))
                return Refuse(reply, "hex must be hex digits");
            if (!Int(cmd, "offset", 0, 1024, v, why)) return Refuse(reply, why);
            offset = size_t(v);
        }
        if (!cfg.PatchCruise(d, world.devices[size_t(d)], int32_t(channel), lines, offset, bytes, why))
            return Refuse(reply, why);
        return true;
    }
    if (op == "cfg_clear_faults") {
        cfg.ClearFaults();
        return true;
    }
    if (op == "enter_answer") {
        // An explicit null removes the scripted answer, while a missing value is an error. A value
        // of 0 has the same effect as null, since Enter acts on a non-zero answer only.
        if (cmd.contains("value") && cmd["value"].is_null()) {
            cfg.SetEnterAnswer(std::nullopt);
            return true;
        }
        if (!Int(cmd, "value", INT32_MIN, INT32_MAX, v, why)) return Refuse(reply, why);
        cfg.SetEnterAnswer(int32_t(v));
        return true;
    }
    if (op == "speed_script") {
        auto it = cmd.find("steps");
        if (it == cmd.end() || !it->is_array()) return Refuse(reply, "steps must be a list");
        // Steps are gathered here first, so a bad entry in the middle of the list leaves the
        // script in force untouched.
        std::vector<SpeedStep> steps;
        for (const auto& s : *it) {
            if (!s.is_object()) return Refuse(reply, "a step must be an object");
            long long b = 0, first = 0, last = 0;
            if (!Int(s, "bytes", 0, INT32_MAX, b, why) || !Int(s, "first", INT64_MIN, INT64_MAX, first, why) ||
                !Int(s, "last", INT64_MIN, INT64_MAX, last, why))
                return Refuse(reply, why);
            steps.push_back({int32_t(b), first, last});
        }
        cfg.ScriptSpeed(std::move(steps));
        return true;
    }
    if (op == "upgrade_script") {
        auto it = cmd.find("progress");
        if (it == cmd.end() || !it->is_array()) return Refuse(reply, "progress must be a list");
        std::vector<int32_t> steps;
        for (const auto& s : *it) {
            if (!s.is_number_integer() || s.get<long long>() < -1 || s.get<long long>() > 100)
                return Refuse(reply, "a progress value lies in -1..100");
            steps.push_back(s.get<int32_t>());
        }
        cfg.ScriptUpgrade(std::move(steps));
        return true;
    }
    // Network and NTP tests that start after this block inside the service until release_tests or
    // a reset. Tests already past their wait are not affected.
    if (op == "hold_tests") {
        cfg.HoldTests();
        return true;
    }
    if (op == "release_tests") {
        cfg.ReleaseTests();
        return true;
    }
    // Lets a script poll until a held test has really arrived before it releases it.
    if (op == "held_tests") {
        reply = json{{"waiting", cfg.HeldTests()}}.dump();
        return true;
    }
    if (op == "net_tests") {
        json tests = json::array();
        // The service keeps the data as hex text already, so it goes out as it is, oldest test
        // first.
        for (const auto& t : cfg.NetTests()) tests.push_back({{"type", t.first}, {"hex", t.second}});
        reply = json{{"tests", tests}}.dump();
        return true;
    }
    return Refuse(reply, "unknown op \"" + op + "\"");
}

}  // namespace dremsim
