/*
 * Runs one JSON text command against the simulated engine and writes the answer as JSON text.
 * RunControl parses the command and picks a branch by its "op"; the helpers above it check single
 * fields, devices and hex, and on bad input leave a reason in why, which Refuse turns into an
 * error reply. A branch reads its fields into locals first and then calls the engine, whose state
 * is the only state the commands share besides the call log. The log commands work without an
 * engine, and every other op is refused until there is one.
 */
#include "dremsim/control.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

#include "dremsim/alarm.h"

namespace dremsim {

using nlohmann::json;

namespace {

// The constant false lets a caller refuse and leave in one statement, return Refuse(reply, why).
bool Refuse(std::string& reply, const std::string& why) {
    reply = json{{"error", why}}.dump();
    return false;
}

// Fills sel from the command and needs at least one of name, address or uid; giving several is
// allowed and all are passed on. An empty text counts as not given.
bool Selector(const json& cmd, DeviceSelector& sel, std::string& why) {
    // An absent key succeeds and leaves out untouched, so only a value of the wrong type is an
    // error here; whether enough was given is decided at the end.
    auto text = [&](const char* key, std::string& out) {
        auto it = cmd.find(key);
        if (it == cmd.end()) return true;
        if (!it->is_string()) {
            why = std::string(key) + " must be a text";
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    if (!text("name", sel.name) || !text("address", sel.address) || !text("uid", sel.uid)) return false;
    // The port is read only along with an address, so a port next to a bare name or uid is
    // ignored.
    if (!sel.address.empty()) {
        auto it = cmd.find("port");
        if (it == cmd.end() || !it->is_number_integer()) {
            why = "address needs a whole-number port";
            return false;
        }
        sel.port = it->get<int>();
    }
    if (sel.name.empty() && sel.address.empty() && sel.uid.empty()) {
        why = "name a device: name, address and port, or uid";
        return false;
    }
    return true;
}

// Reads a required integer in lo..hi, both ends allowed. A missing key, a text and a fraction such
// as 1.0 are all refused, so callers with an optional field test contains() first. out is written
// only on success, which keeps the caller's default otherwise.
bool Whole(const json& obj, const char* key, long long lo, long long hi, long long& out, std::string& why) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) {
        why = std::string(key) + " must be a whole number";
        return false;
    }
    // The JSON library keeps non-negative numbers as unsigned. Without this test
    // 18446744073709551615 would turn into -1 in the signed read below and pass a range that
    // starts at -1, as the one of search_busy does.
    if (it->is_number_unsigned() && it->get<unsigned long long>() > (unsigned long long)hi) {
        why = std::string(key) + " out of range";
        return false;
    }
    long long v = it->get<long long>();
    if (v < lo || v > hi) {
        why = std::string(key) + " out of range";
        return false;
    }
    out = v;
    return true;
}

// Finds the login id a command is about. An explicit login_id wins and is not looked up in the
// engine, so a command can name an id that has no connection; otherwise the device selector must
// lead to a connection.
bool Target(Engine& engine, const json& cmd, int32_t& loginId, std::string& why) {
    if (cmd.contains("login_id")) {
        long long v = 0;
        if (!Whole(cmd, "login_id", INT32_MIN, INT32_MAX, v, why)) return false;
        loginId = int32_t(v);
        return true;
    }
    DeviceSelector sel;
    if (!Selector(cmd, sel, why)) return false;
    loginId = engine.LoginIdOf(sel);
    // LoginIdOf answers 0 for a device without a connection, so 0 cannot be a result on this path.
    if (!loginId) {
        why = "that device has no connection";
        return false;
    }
    return true;
}

// Turns hex text into bytes appended to out. Blanks are dropped before pairing, so "4 4 72" gives
// the two bytes 0x44 and 0x72, and a text without digits gives no bytes and succeeds. On a bad
// character the bytes before it stay in out, so the caller must discard out when this fails.
bool Hex(const std::string& s, std::vector<uint8_t>& out, std::string& why) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string digits;
    for (char c : s)
        if (c != ' ') digits += c;
    if (digits.size() % 2) {
        why = "hex needs an even number of digits";
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
        if (hi < 0 || lo < 0) {
            why = "hex holds a non-hex character";
            return false;
        }
        // The first digit is the high half: "a5" gives 10 << 4 | 5 = 165.
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

// Describes one player for the "player" and "players" ops, so both answer with the same fields.
// Window handles go out as plain numbers because JSON has no type for them.
json PlayerJson(const Player& p, const PlayerStats& stats) {
    json windows = json::array(), callbacks = json::array();
    for (const auto& [slot, w] : p.windows) windows.push_back({{"slot", slot}, {"window", uint64_t(w)}});
    for (const auto& [slot, hook] : p.hooks) callbacks.push_back({{"slot", slot}, {"form", FormName(hook.form)}});
    // The region is either the text "whole" or the array left, top, right, bottom; readers must
    // handle both shapes.
    json region =
        p.region.whole ? json("whole") : json::array({p.region.left, p.region.top, p.region.right, p.region.bottom});
    json out = {{"player", p.handle},
                {"index", p.index},
                {"type", p.devType},
                {"login_id", p.loginId},
                {"channel", p.channel},
                {"stream", p.sub ? "sub" : "main"},
                {"playing", p.playing},
                {"windows", windows},
                {"callbacks", callbacks},
                {"region", region},
                {"display_type", p.displayType},
                {"audio_open", p.audioOpen},
                {"audio_playing", p.audioPlaying},
                {"volume", p.volume}};
    // stats may be unset. Its values are added last, so a key that equals one above replaces it.
    if (stats)
        for (const auto& [key, value] : stats(p.handle)) out[key] = value;
    return out;
}

// Edits a copy of the current faults and hands it back in one call at the end. Faults the command
// does not name keep their setting, and a bad key or value anywhere leaves the engine's faults as
// they were.
bool SetFaults(Engine& engine, const json& cmd, std::string& why) {
    Faults f = engine.CurrentFaults();
    // The pointers lead into the local copy f, so a new switch needs only its key and field here.
    const std::pair<const char*, bool*> keys[] = {{"start", &f.start},
                                                  {"stop", &f.stop},
                                                  {"picture", &f.picture},
                                                  {"save", &f.save},
                                                  {"stop_save", &f.stopSave},
                                                  {"audio", &f.audio},
                                                  {"talk", &f.talk},
                                                  {"effects", &f.effects},
                                                  {"search", &f.search},
                                                  {"playback", &f.playback},
                                                  {"search_endless", &f.searchEndless},
                                                  {"local_time", &f.localTime},
                                                  {"local_display", &f.localDisplay},
                                                  {"local_start", &f.localStart},
                                                  {"local_seek", &f.localSeek},
                                                  {"local_memory", &f.localMemory},
                                                  {"local_thread", &f.localThread},
                                                  {"disk_full", &f.diskFull}};
    // Walking the command's keys, not the table, is what gets a misspelt fault refused instead of
    // silently ignored.
    for (auto it = cmd.begin(); it != cmd.end(); ++it) {
        if (it.key() == "op") continue;
        // The one fault that is a number; it must be handled before the table lookup, which knows
        // only switches.
        if (it.key() == "search_busy") {
            long long v = 0;
            if (!Whole(cmd, "search_busy", -1, 1000000, v, why)) return false;
            f.searchBusy = int(v);
            continue;
        }
        bool* field = nullptr;
        for (const auto& [k, ptr] : keys)
            if (it.key() == k) field = ptr;
        if (!field) {
            why = "unknown fault \"" + it.key() + "\"";
            return false;
        }
        if (!it->is_boolean()) {
            why = it.key() + " must be true or false";
            return false;
        }
        *field = it->get<bool>();
    }
    engine.SetFaults(f);
    return true;
}

}  // namespace

// Returns true with the result in reply, or false with an "error" object in it. engine may be
// null; text need not end in a zero byte, since size bounds it.
bool RunControl(Engine* engine, CallLog& log, const char* text, size_t size, std::string& reply,
                const PlayerStats& stats) {
    if (!text) return Refuse(reply, "no command");
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next test
    // refuses.
    json cmd = json::parse(text, text + size, nullptr, false);
    if (cmd.is_discarded() || !cmd.is_object()) return Refuse(reply, "the command must be a JSON object");
    auto opIt = cmd.find("op");
    if (opIt == cmd.end() || !opIt->is_string()) return Refuse(reply, "op missing");
    const std::string op = opIt->get<std::string>();
    std::string why;

    // The two log ops stand before the engine check so that calls can be read even when the
    // library was not initialised.
    if (op == "log") {
        // Log lines may hold bytes that are not UTF-8. The replace handler swaps those for the
        // replacement character, where a plain dump() would throw.
        reply = json{{"lines", log.Lines()}}.dump(-1, ' ', false, json::error_handler_t::replace);
        return true;
    }
    if (op == "clear_log") {
        log.Clear();
        reply = "{}";
        return true;
    }
    if (!engine) return Refuse(reply, "library not initialised (DVR_Init)");

    // Both ops end in the same Inject call and differ in where the bytes come from: "alarm" builds
    // them from a list of entries, "alarm_raw" takes them as hex. command is optional and 0 when
    // absent.
    if (op == "alarm" || op == "alarm_raw") {
        int32_t loginId = 0;
        if (!Target(*engine, cmd, loginId, why)) return Refuse(reply, why);
        long long command = 0;
        if (cmd.contains("command") && !Whole(cmd, "command", INT32_MIN, INT32_MAX, command, why))
            return Refuse(reply, why);
        std::vector<uint8_t> bytes;
        if (op == "alarm") {
            auto it = cmd.find("entries");
            if (it == cmd.end() || !it->is_array() || it->empty())
                return Refuse(reply, "entries must be a list of alarms");
            // Injection comes after the whole list has passed, so a bad third entry means that the
            // first two are not sent either.
            for (const auto& e : *it) {
                if (!e.is_object()) return Refuse(reply, "an alarm must be an object");
                // state is optional and 1 when absent, while kind and channel must be given.
                long long kind = 0, channel = 0, state = 1;
                if (!Whole(e, "kind", INT32_MIN, INT32_MAX, kind, why) ||
                    !Whole(e, "channel", INT32_MIN, INT32_MAX, channel, why))
                    return Refuse(reply, why);
                if (e.contains("state") && !Whole(e, "state", INT32_MIN, INT32_MAX, state, why))
                    return Refuse(reply, why);
                AppendAlarm(bytes, Alarm{int32_t(kind), int32_t(channel), int32_t(state)});
            }
        } else {
            auto it = cmd.find("hex");
            if (it == cmd.end() || !it->is_string()) return Refuse(reply, "hex must be a text");
            if (!Hex(it->get<std::string>(), bytes, why)) return Refuse(reply, why);
        }
        engine->Inject(int32_t(command), loginId, std::move(bytes));
        reply = json{{"login_id", loginId}}.dump();
        return true;
    }
    if (op == "live") {
        LiveStream live;
        if (!Target(*engine, cmd, live.loginId, why)) return Refuse(reply, why);
        long long v = 0;
        if (!Whole(cmd, "channel", 0, 255, v, why)) return Refuse(reply, why);
        live.channel = int(v);
        // Each pair ties a key to the field it fills; an absent key keeps the default of
        // LiveStream. The limit 16 << 20 is 16777216, so the cast to uint32_t loses nothing.
        // Reusing v is fine because the channel was already copied out.
        for (auto [key, field] :
             {std::pair{"record_bytes", &live.recordBytes}, std::pair{"grow_bytes", &live.growBytes}}) {
            if (!cmd.contains(key)) continue;
            if (!Whole(cmd, key, 0, 16 << 20, v, why)) return Refuse(reply, why);
            *field = uint32_t(v);
        }
        for (auto [key, field] : {std::pair{"fail_save", &live.failSave}, std::pair{"fail_stop", &live.failStop}}) {
            auto it = cmd.find(key);
            if (it == cmd.end()) continue;
            if (!it->is_boolean()) return Refuse(reply, std::string(key) + " must be true or false");
            *field = it->get<bool>();
        }
        // OpenLive returns 0 when it fails and leaves the reason in why.
        int32_t player = engine->OpenLive(live, why);
        if (!player) return Refuse(reply, why);
        reply = json{{"player", player}}.dump();
        return true;
    }
    if (op == "drop" || op == "reachable") {
        DeviceSelector sel;
        if (!Selector(cmd, sel, why)) return Refuse(reply, why);
        bool ok;
        // Only "reachable" carries a value, and it is required: there is no default direction.
        if (op == "drop") {
            ok = engine->Drop(sel, why);
        } else {
            auto it = cmd.find("value");
            if (it == cmd.end() || !it->is_boolean()) return Refuse(reply, "value must be true or false");
            ok = engine->SetReachable(sel, it->get<bool>(), why);
        }
        if (!ok) return Refuse(reply, why);
        reply = "{}";
        return true;
    }
    if (op == "login_fault") {
        DeviceSelector sel;
        if (!Selector(cmd, sel, why)) return Refuse(reply, why);
        int code = 0;
        auto hang = cmd.find("hang");
        auto c = cmd.find("code");
        // hang true wins over any code. hang false with a code uses the code, hang false alone is
        // refused, and with neither key the code stays 0.
        if (hang != cmd.end() && hang->is_boolean() && hang->get<bool>())
            code = ConnectionTable::kLoginHang;
        else if (c != cmd.end() && c->is_number_integer())
            code = c->get<int>();
        else if (c != cmd.end() || hang != cmd.end())
            return Refuse(reply, "code must be a login error code, hang true");
        if (!engine->SetLoginFault(sel, code, why)) return Refuse(reply, why);
        reply = "{}";
        return true;
    }
    if (op == "hold" || op == "release" || op == "flush") {
        if (op == "hold") engine->Hold();
        if (op == "release") engine->Release();
        // On the engine's own worker thread the flush is skipped, yet the reply is the same as if
        // it had run.
        if (op == "flush" && !engine->OnWorker()) engine->Flush();
        reply = "{}";
        return true;
    }
    if (op == "world") {
        auto it = cmd.find("world");
        if (it == cmd.end()) return Refuse(reply, "world missing");
        // ParseWorld takes text, so the parsed value is written out again for it.
        std::string body = it->dump();
        World w;
        // The world is built in a local first, so a description that fails to parse leaves the
        // current world in place.
        if (!ParseWorld(body.data(), body.size(), w, why)) return Refuse(reply, "world: " + why);
        engine->SetWorld(std::move(w));
        reply = "{}";
        return true;
    }
    if (op == "connections") {
        json list = json::array();
        // Holding the pointer keeps this world alive through the loop even if another thread sets
        // a new one.
        const std::shared_ptr<const World> w = engine->CurrentWorld();
        for (const auto& c : engine->Connections()) {
            list.push_back({{"login_id", c.loginId},
                            {"state", StateName(c.state)},
                            {"type", c.type},
                            {"device", c.device >= 0 && size_t(c.device) < w->devices.size() ? w->devices[c.device].name
                                                                                             : std::string()}});
        }
        reply = json{{"connections", list}}.dump(-1, ' ', false, json::error_handler_t::replace);
        return true;
    }
    if (op == "fault") {
        if (!SetFaults(*engine, cmd, why)) return Refuse(reply, why);
        reply = "{}";
        return true;
    }
    // The steps run in a fixed order: set the time or go manual, advance, go back to real, report.
    // One command can thus set a time and advance from it, and the reply shows the clock after all
    // of it.
    if (op == "clock") {
        SimClock& clock = engine->Clock();
        if (auto it = cmd.find("at"); it != cmd.end()) {
            CivilTime t;
            if (!it->is_string() || !ParseCivil(it->get<std::string>(), false, &t))
                return Refuse(reply, "at must be a UTC time \"YYYY-MM-DD hh:mm:ss\"");
            clock.SetManual(ToCivilSeconds(t));
        } else if (cmd.value("manual", false)) {
            clock.SetManual();
        }
        if (cmd.contains("advance_ms")) {
            long long ms = 0;
            // The upper limit of 2^40 milliseconds is about 34 years.
            if (!Whole(cmd, "advance_ms", 0, 1LL << 40, ms, why)) return Refuse(reply, why);
            // at and manual have already taken effect here, so either one in the same command
            // satisfies this test.
            if (!clock.Manual()) return Refuse(reply, "the clock is not manual");
            clock.Advance(ms);
        }
        if (cmd.value("real", false)) clock.SetReal();
        reply = json{{"manual", clock.Manual()}, {"now_ms", clock.NowMs()}, {"wall", clock.WallSeconds()}}.dump();
        return true;
    }
    if (op == "playbacks") {
        json list = json::array();
        // Read once so that all positions in the list belong to the same instant.
        const int64_t now = engine->Clock().NowMs();
        for (int32_t h : engine->Playbacks().Handles()) {
            auto v = engine->Playbacks().View(h, now);
            // A playback can end between the listing of handles and this call; it is then left
            // out.
            if (!v) continue;
            // The position is split into whole seconds for the date and a rest for the fraction: a
            // position ending in 1500 ms past a minute prints as second 01 and .500.
            const CivilTime t = FromCivilSeconds(v->positionMs / 1000);
            char at[40];
            std::snprintf(at, sizeof at, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                          t.second, int(v->positionMs % 1000));
            json item = {{"playback", h},          {"type", v->devType},
                         {"login_id", v->loginId}, {"state", PlayStateName(v->state)},
                         {"position", at},         {"mask", v->channelMask}};
            json windows = json::array();
            for (const auto& [channel, window] : v->Targets())
                windows.push_back({{"channel", channel}, {"window", uint64_t(window)}});
            item["windows"] = windows;
            // As in PlayerJson, the added values come last and replace equal keys.
            if (stats)
                for (const auto& [key, value] : stats(h)) item[key] = value;
            list.push_back(item);
        }
        reply = json{{"playbacks", list}}.dump();
        return true;
    }
    if (op == "players") {
        json list = json::array();
        for (const auto& p : engine->Players()) list.push_back(PlayerJson(p, stats));
        reply = json{{"players", list}}.dump();
        return true;
    }
    if (op == "player") {
        long long h = 0;
        if (!Whole(cmd, "player", INT32_MIN, INT32_MAX, h, why)) return Refuse(reply, why);
        auto p = engine->PlayerOf(int32_t(h));
        if (!p) return Refuse(reply, "no such player");
        reply = PlayerJson(*p, stats).dump();
        return true;
    }
    if (op == "talks") {
        json list = json::array();
        for (const auto& [talk, loginId] : engine->Talks()) list.push_back({{"talk", talk}, {"login_id", loginId}});
        reply = json{{"talks", list}}.dump();
        return true;
    }
    if (op == "audio") {
        json list = json::array();
        for (const auto& [h, a] : engine->AudioHandles())
            list.push_back({{"audio", h}, {"login_id", a.loginId}, {"channel", a.channel}, {"volume", a.volume}});
        reply = json{{"audio", list}}.dump();
        return true;
    }
    if (op == "effects") {
        int32_t loginId = 0;
        if (!Target(*engine, cmd, loginId, why)) return Refuse(reply, why);
        long long channel = 0;
        // The channel is checked against the same 0..255 that "live" accepts.
        if (!Whole(cmd, "channel", 0, 255, channel, why)) return Refuse(reply, why);
        Effects e = engine->EffectsOf(loginId, int(channel));
        reply =
            json{{"brightness", e.brightness}, {"contrast", e.contrast}, {"saturation", e.saturation}, {"hue", e.hue}}
                .dump();
        return true;
    }
    return Refuse(reply, "unknown op \"" + op + "\"");
}

}  // namespace dremsim
