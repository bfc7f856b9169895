/*
 * Builds the simulated world: ParseWorld reads it from JSON and DemoWorld makes a fixed one.
 * ParseWorld first adds up the device counts, then expands each counted entry, checks it with
 * Reader and collects the result in a local World that reaches the caller only when the whole
 * description is good. Reader carries the error text, and its methods return false so that a fault
 * ends the parse at once. The rest looks devices up, lays out a device's info block as bytes, and
 * swaps the letters and digits of UIDs through a given alphabet.
 */
#include "dremsim/world.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "config_world.h"
#include "vistrel/bytes.h"
#include "vistrel/devcfg/newer_page_records.h"
#include "vistrel/text_convert.h"

namespace dremsim {

using nlohmann::json;

// A device known only by its UID has an empty address, so empty ones are skipped and an empty
// query finds nothing. The result is an index into devices, or -1.
int World::FindByAddress(const std::string& address, int port) const {
    for (size_t i = 0; i < devices.size(); ++i)
        if (!devices[i].address.empty() && devices[i].address == address && devices[i].port == port) return int(i);
    return -1;
}

int World::FindByUid(const std::string& uid) const {
    for (size_t i = 0; i < devices.size(); ++i)
        if (!devices[i].uid.empty() && devices[i].uid == uid) return int(i);
    return -1;
}

// Names may be missing or repeated, as ParseWorld does not compare them. The first match wins, and
// an empty name finds the first unnamed device.
int World::FindByName(const std::string& name) const {
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name) return int(i);
    return -1;
}

// Type 1 gives 0 here because its block has a size of its own, which BlockSize adds.
size_t LoginInfoSize(int type) {
    switch (type) {
    case 0:
    case 3: return 80;
    case 2: return 300;
    default: return 0;
    }
}

static size_t BlockSize(int type) { return type == 1 ? kOrxInfoSize : LoginInfoSize(type); }

// A text that fills the field is cut to field - 1 bytes: 36 bytes in a field of 36 leave 35. The
// ending zero is not written, so the block must still be zero at that place.
static void PutText(std::vector<uint8_t>& b, size_t off, size_t field, const std::string& text) {
    size_t n = text.size() < field ? text.size() : field - 1;
    std::memcpy(b.data() + off, text.data(), n);
}

static void PutU16(std::vector<uint8_t>& b, size_t off, uint32_t v) { vistrel::StoreU16(b.data() + off, uint16_t(v)); }

static void PutU32(std::vector<uint8_t>& b, size_t off, uint32_t v) { vistrel::StoreU32(b.data() + off, v); }

// Fills the fields known for the type and then lays the patches over them. A type that BlockSize
// does not know gives an empty block.
std::vector<uint8_t> InfoBlock(const SimDevice& d) {
    std::vector<uint8_t> b(BlockSize(d.type), 0);
    switch (d.type) {
    case 0:
    case 3:
        b[48] = uint8_t(d.alarmIn);
        b[49] = uint8_t(d.alarmOut);
        b[52] = uint8_t(d.channels);
        b[53] = uint8_t(d.firstChannel);
        break;
    case 1:
        PutU32(b, 392, 7);  // D1, CIF and HD1
        b[401] = uint8_t(d.channels);
        b[402] = uint8_t(d.audioIn);
        b[403] = uint8_t(d.alarmIn);
        b[404] = uint8_t(d.alarmOut);
        PutU32(b, 416, 1);  // system language 0
        break;
    case 2:
        b[0] = uint8_t(d.channels);
        b[1] = uint8_t(d.audioIn);
        b[2] = uint8_t(d.alarmIn);
        b[3] = uint8_t(d.alarmOut);
        b[11] = uint8_t(d.deviceMode);
        b[22] = d.talk ? 1 : 0;
        PutU16(b, 28, 16);
        PutText(b, 128, 36, d.build);
        PutText(b, 164, 64, d.version);
        break;
    }
    // Patches come last so that they can replace the values set above, and a later patch wins
    // where two overlap. One that does not fit is skipped; testing the offset first keeps the
    // subtraction from wrapping.
    for (const auto& p : d.info)
        if (p.offset <= b.size() && p.bytes.size() <= b.size() - p.offset)
            std::memcpy(b.data() + p.offset, p.bytes.data(), p.bytes.size());
    return b;
}

namespace {

// A text with each "{n}" replaced by number and each "{n:W}" by number in W digits (1-20), zeros first.
std::string Numbered(const std::string& text, long long number) {
    // The bounds test lets the code below look ahead past the end of the text, as with a text that
    // ends in "{n:".
    auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "{n}") == 0) {
            out += std::to_string(number);
            i += 3;
            continue;
        }
        if (text.compare(i, 3, "{n:") == 0 && digit(i + 3)) {
            // One or two digits are taken as the width. With "{n:100}" the end falls on the last 0
            // instead of the brace, so the whole token stays in the text as it is.
            const size_t end = digit(i + 4) ? i + 5 : i + 4;
            const size_t width = size_t(std::stoi(text.substr(i + 3, end - i - 3)));
            if (end < text.size() && text[end] == '}' && width >= 1 && width <= 20) {
                std::string digits = std::to_string(number);
                // Zeros are added but digits are not cut: "{n:3}" turns 7 into 007, while "{n:2}"
                // leaves 123 as 123.
                if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
                out += digits;
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// "a.b.c.d" moved on by step addresses; false when it is no IPv4 address or passes the last one.
bool StepIpv4(const std::string& text, long long step, std::string& out) {
    std::array<uint8_t, 4> ip{};
    if (!ParseIpv4(text, ip)) return false;
    // The address is handled as one number, so a step carries between its parts: a last part of
    // 250 moved on by 10 becomes 4 and the part before it grows by one. The first part is widened
    // before the shift, since 128 or more shifted by 24 does not fit an int.
    const long long v = (long long)ip[0] << 24 | ip[1] << 16 | ip[2] << 8 | ip[3];
    // The sum is made in 64 bits, so passing the last address shows as a larger value instead of
    // wrapping to 0.
    if (v + step > 0xFFFFFFFFLL) return false;
    const uint32_t n = uint32_t(v + step);
    out = std::to_string(n >> 24) + "." + std::to_string(n >> 16 & 255) + "." + std::to_string(n >> 8 & 255) + "." +
          std::to_string(n & 255);
    return true;
}

// Reads a checked world description; the first fault ends the parse.
class Reader {
public:
    std::string error;

    // Keeps the first message and returns false, so that a check can report and leave in one
    // statement.
    bool Fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }

    // A missing optional key returns true and leaves out alone, so the caller must either preset
    // out or ask whether the key is there. The bound hi must not be negative, as it is also
    // compared as unsigned.
    bool Int(const json& obj, const char* key, const std::string& where, long long lo, long long hi, long long& out,
             bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) return required ? Fail(where + "." + key, "missing") : true;
        // A number written with a fraction is refused even when it is whole, such as 4.0, because
        // the JSON library holds it as a float.
        if (!it->is_number_integer()) return Fail(where + "." + key, "must be a whole number");
        // Unsigned values are compared before the conversion: 18446744073709551615 read as long
        // long would be -1 and could pass for a small number.
        bool tooBig = it->is_number_unsigned() && it->get<unsigned long long>() > (unsigned long long)hi;
        long long v = tooBig ? 0 : it->get<long long>();
        if (tooBig || v < lo || v > hi)
            return Fail(where + "." + key, "must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
        out = v;
        return true;
    }

    // The limit counts bytes, not characters, so a name in UTF-8 may hold fewer characters than
    // maxBytes. Like Int, it leaves out alone when an optional key is missing.
    bool Text(const json& obj, const char* key, const std::string& where, size_t maxBytes, std::string& out,
              bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) return required ? Fail(where + "." + key, "missing") : true;
        if (!it->is_string()) return Fail(where + "." + key, "must be a text");
        const auto& s = it->get_ref<const std::string&>();
        if (s.size() > maxBytes) return Fail(where + "." + key, "longer than " + std::to_string(maxBytes) + " bytes");
        // JSON can carry a zero as an escape, and a text holding one would end early wherever it
        // is read as a C string.
        if (s.find('\0') != std::string::npos) return Fail(where + "." + key, "holds a zero byte");
        out = s;
        return true;
    }

    // An unknown key is a fault, so a misspelt optional key is reported instead of quietly leaving
    // the default in force.
    bool Keys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : allowed) known = known || it.key() == k;
            if (!known) return Fail(where, "unknown key \"" + it.key() + "\"");
        }
        return true;
    }

    // Reads one patch as an offset and the bytes to put there. The block size comes from the
    // device type, so the type must be read before any patch.
    bool Patch(const json& p, const std::string& where, size_t blockSize, InfoPatch& out) {
        if (!p.is_object()) return Fail(where, "must be an object");
        if (!Keys(p, where, {"offset", "u8", "u16", "u32", "text"})) return false;
        long long off = 0;
        // The offset must lie inside the block, which also keeps blockSize - out.offset from
        // wrapping in the size check below.
        if (!Int(p, "offset", where, 0, (long long)blockSize - 1, off, true)) return false;
        out.offset = size_t(off);
        int kinds = 0;
        long long v = 0;
        if (p.contains("u8")) {
            ++kinds;
            if (!Int(p, "u8", where, 0, 0xFF, v, true)) return false;
            out.bytes = {uint8_t(v)};
        }
        if (p.contains("u16")) {
            ++kinds;
            if (!Int(p, "u16", where, 0, 0xFFFF, v, true)) return false;
            out.bytes.resize(2);
            vistrel::StoreU16(out.bytes.data(), uint16_t(v));
        }
        if (p.contains("u32")) {
            ++kinds;
            if (!Int(p, "u32", where, 0, 0xFFFFFFFFLL, v, true)) return false;
            out.bytes.resize(4);
            vistrel::StoreU32(out.bytes.data(), uint32_t(v));
        }
        if (p.contains("text")) {
            ++kinds;
            std::string t;
            if (!Text(p, "text", where, blockSize, t, true)) return false;
            out.bytes.assign(t.begin(), t.end());
            // The text is stored with its ending zero, so a text of 4 bytes takes 5 in the block.
            out.bytes.push_back(0);
        }
        // A patch with two kinds has overwritten its bytes by now; the count refuses it here, as
        // it does one with none.
        if (kinds != 1) return Fail(where, "needs exactly one of u8, u16, u32, text");
        // In a block of 80 bytes a u32 fits at offset 76 but not at 77, where 3 bytes are left.
        if (out.bytes.size() > blockSize - out.offset) return Fail(where, "runs past the block's end");
        return true;
    }

    // How many devices an entry stands for ("count", 1 by default) and how their addresses
    // and ports step; false on a fault.
    bool Count(const json& d, const std::string& where, long long& count, long long& addressStep, long long& portStep) {
        count = 1, addressStep = 1, portStep = 0;
        // An entry that is no object counts as one device here, and Device then reports the fault.
        if (!d.is_object()) return true;
        return Int(d, "count", where, 1, kMaxWorldDevices, count, false) &&
               Int(d, "address_step", where, 0, 1 << 24, addressStep, false) &&
               Int(d, "port_step", where, 0, 1000, portStep, false);
    }

    // The entry of the index-th device (from 0) of a counted entry: "{n}" in its name and
    // UID (and in those of its search answer) numbered from 1, its address and search
    // answer's address stepped, its port and search answer's MAC stepped.
    bool NumberedEntry(const json& d, const std::string& where, long long index, long long addressStep,
                       long long portStep, json& out) {
        // Works on a copy, since the same entry is the pattern for the next numbers. The three
        // counting keys are removed because Device would refuse them as unknown.
        out = d;
        out.erase("count");
        out.erase("address_step");
        out.erase("port_step");
        // Numbers start at 1 but steps at 0: the first device is number 1 and keeps the address
        // and port as written.
        const long long number = index + 1;
        auto number_text = [&](json& obj, const char* key) {
            if (auto it = obj.find(key); it != obj.end() && it->is_string())
                *it = Numbered(it->get<std::string>(), number);
        };
        auto step_address = [&](json& obj, const char* key, const std::string& at) {
            auto it = obj.find(key);
            // Without a step the text is left alone, so with address_step 0 it may be a host name,
            // which StepIpv4 would refuse. A wrong JSON type is left for the later checks to
            // report.
            if (it == obj.end() || !it->is_string() || index * addressStep == 0) return true;
            std::string stepped;
            if (!StepIpv4(it->get<std::string>(), index * addressStep, stepped))
                return Fail(at + "." + key,
                            "must be an IPv4 address with room for every device of the count "
                            "(or address_step 0)");
            *it = stepped;
            return true;
        };
        number_text(out, "name");
        number_text(out, "uid");
        if (!step_address(out, "address", where)) return false;
        // With port 8000 and a step of 10, the third device (index 2) gets 8020. A port stepped
        // beyond 65535 is refused by the range check in Device.
        if (auto it = out.find("port"); it != out.end() && it->is_number_integer())
            *it = it->get<long long>() + index * portStep;
        // Fields missing from "lan" need no step here, because DeviceLan takes them from the
        // device, whose values are already stepped. A media_port given in "lan" stays the same for
        // all devices of the entry.
        if (auto lan = out.find("lan"); lan != out.end() && lan->is_object()) {
            number_text(*lan, "name");
            number_text(*lan, "uid");
            if (!step_address(*lan, "ip", where + ".lan")) return false;
            if (auto mac = lan->find("mac"); mac != lan->end() && mac->is_string()) {
                std::string text = mac->get<std::string>();
                std::vector<uint8_t> bytes;
                for (char& c : text)
                    if (c == ':' || c == '-') c = ' ';
                // A MAC that cannot be read is left as written, and Lan reports it when the device
                // is checked.
                if (HexBytes(text, bytes) && bytes.size() == 6) {
                    uint64_t v = 0;
                    for (uint8_t b : bytes) v = v << 8 | b;
                    // The six bytes are stepped as one number, so a last byte of ff with index 1
                    // becomes 00 and carries into the byte before it. A carry out of the first
                    // byte is dropped by the masks below.
                    v += uint64_t(index);
                    // Six pairs of digits, five colons and the ending zero make 18.
                    char stepped[18];
                    std::snprintf(stepped, sizeof stepped, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(v >> 40 & 255),
                                  unsigned(v >> 32 & 255), unsigned(v >> 24 & 255), unsigned(v >> 16 & 255),
                                  unsigned(v >> 8 & 255), unsigned(v & 255));
                    *mac = stepped;
                }
            }
        }
        return true;
    }

    // Fills out from one entry without counting keys. The order matters: the type sets the size
    // for info patches, and the channel count bounds the recordings read at the end. On false, out
    // may be partly filled.
    bool Device(const json& d, const std::string& where, SimDevice& out) {
        if (!d.is_object()) return Fail(where, "must be an object");
        if (!Keys(d, where,
                  {"name",
                   "type",
                   "address",
                   "port",
                   "uid",
                   "users",
                   "channels",
                   "first_channel",
                   "alarm_in",
                   "alarm_out",
                   "device_mode",
                   "version",
                   "build",
                   "firmware",
                   "reachable",
                   "info",
                   "audio_in",
                   "talk",
                   "recordings",
                   "record_days",
                   "playback_stream",
                   "model_code",
                   "ptz_protocols",
                   "cruise_lines",
                   "config_records",
                   "config_patches",
                   "video_standard",
                   "orx_sizes",
                   "lan",
                   "format_ms",
                   "unsupported_commands",
                   "compression_ability",
                   "online_users",
                   "online_count",
                   "sub_size",
                   "ddns_providers",
                   "ddns_ability"}))
            return false;
        long long v = 0;
        if (!Text(d, "name", where, 63, out.name, false)) return false;
        if (!Int(d, "type", where, 0, 3, v, true)) return false;
        out.type = int(v);
        if (!Text(d, "address", where, 63, out.address, false)) return false;
        if (!Text(d, "uid", where, 63, out.uid, false)) return false;
        if (out.address.empty() && out.uid.empty()) return Fail(where, "needs an address or a uid");
        // The port is required only together with an address; a device reached by UID alone needs
        // none, and a port given for it is not read here.
        if (!out.address.empty()) {
            if (!Int(d, "port", where, 1, 65535, v, true)) return false;
            out.port = int(v);
        }
        if (!Int(d, "channels", where, 0, 255, v, false)) return false;
        // v is shared by the fields and keeps the last number read when a key is missing. Without
        // this test a device with no "channels" would get its type as the channel count; the
        // fields below are guarded for the same reason.
        if (d.contains("channels")) out.channels = int(v);
        if (!Int(d, "first_channel", where, 0, 255, v, false)) return false;
        if (d.contains("first_channel")) out.firstChannel = int(v);
        if (d.contains("alarm_in") && !Int(d, "alarm_in", where, 0, 255, v, true)) return false;
        if (d.contains("alarm_in")) out.alarmIn = int(v);
        if (d.contains("audio_in") && !Int(d, "audio_in", where, 0, 255, v, true)) return false;
        if (d.contains("audio_in")) out.audioIn = int(v);
        if (auto it = d.find("talk"); it != d.end()) {
            if (!it->is_boolean()) return Fail(where + ".talk", "must be true or false");
            out.talk = it->get<bool>();
        }
        if (d.contains("alarm_out") && !Int(d, "alarm_out", where, 0, 255, v, true)) return false;
        if (d.contains("alarm_out")) out.alarmOut = int(v);
        if (d.contains("device_mode") && !Int(d, "device_mode", where, 0, 255, v, true)) return false;
        if (d.contains("device_mode")) out.deviceMode = int(v);
        if (d.contains("firmware") && !Int(d, "firmware", where, 0, 0xFFFFFFFFLL, v, true)) return false;
        if (d.contains("firmware")) out.firmware = uint32_t(v);
        if (!Text(d, "version", where, 63, out.version, false)) return false;
        if (!Text(d, "build", where, 35, out.build, false)) return false;
        if (auto it = d.find("reachable"); it != d.end()) {
            if (!it->is_boolean()) return Fail(where + ".reachable", "must be true or false");
            out.reachable = it->get<bool>();
        }
        auto users = d.find("users");
        if (users == d.end()) return Fail(where + ".users", "missing");
        if (!users->is_array() || users->empty()) return Fail(where + ".users", "must be a list of users");
        for (size_t i = 0; i < users->size(); ++i) {
            const json& u = (*users)[i];
            std::string uw = where + ".users[" + std::to_string(i) + "]";
            if (!u.is_object()) return Fail(uw, "must be an object");
            if (!Keys(u, uw, {"name", "password", "rights", "group", "mac"})) return false;
            SimUser user;
            if (!Text(u, "name", uw, 31, user.name, true)) return false;
            if (!Text(u, "password", uw, 31, user.password, true)) return false;
            // ParseUserRights gets the error text itself instead of going through Fail, so it must
            // set the message when it returns false.
            if (u.contains("rights") && !ParseUserRights(u["rights"], uw + ".rights", user, error)) return false;
            if (u.contains("group")) {
                const json& g = u["group"];
                // The group is a single bit of three, so combinations such as 3 are refused.
                if (!g.is_number_integer() || (g != 1 && g != 2 && g != 4))
                    return Fail(uw + ".group", "must be 1, 2 or 4");
                user.group = g.get<uint32_t>();
            }
            if (u.contains("mac")) {
                std::string text;
                if (!Text(u, "mac", uw, 17, text, true)) return false;
                if (!vistrel::devcfg::ParseMacText(text, user.mac))
                    return Fail(uw + ".mac", "must be like 00-1a-2b-3c-4d-5e");
                user.bindMac = true;
            }
            out.users.push_back(std::move(user));
        }
        if (auto it = d.find("info"); it != d.end()) {
            if (!it->is_array()) return Fail(where + ".info", "must be a list of patches");
            size_t size = BlockSize(out.type);
            for (size_t i = 0; i < it->size(); ++i) {
                InfoPatch p;
                if (!Patch((*it)[i], where + ".info[" + std::to_string(i) + "]", size, p)) return false;
                out.info.push_back(std::move(p));
            }
        }
        if (auto it = d.find("playback_stream"); it != d.end()) {
            if (!it->is_string() || (*it != "main" && *it != "sub"))
                return Fail(where + ".playback_stream", "must be \"main\" or \"sub\"");
            out.playbackSub = *it == "sub";
        }
        if (auto it = d.find("sub_size"); it != d.end()) {
            // The list's shape is tested before its values are read, because reading a number from
            // another JSON type throws.
            if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() || !(*it)[1].is_number_integer() ||
                (*it)[0].get<long long>() < 16 || (*it)[0].get<long long>() > 2048 || (*it)[1].get<long long>() < 16 ||
                (*it)[1].get<long long>() > 2048)
                return Fail(where + ".sub_size", "must be [width, height], each 16 to 2048");
            out.subWidth = (*it)[0].get<int>();
            out.subHeight = (*it)[1].get<int>();
        }
        // These run left to right and stop at the first fault. Recordings and RecordDaysOf need
        // the channel count read above, so they cannot move to the front.
        return Recordings(d, where, out) && RecordDaysOf(d, where, out) && ParseDeviceConfig(d, where, out, error);
    }

    // A device's "lan": true (what the device is) or an object of fields that differ.
    bool DeviceLan(const json& d, const std::string& where, const SimDevice& dev, std::vector<LanEntry>& out) {
        auto it = d.find("lan");
        // A missing "lan" and false mean the same: the device gives no search answer, which is no
        // fault.
        if (it == d.end() || (it->is_boolean() && !it->get<bool>())) return true;
        LanEntry e;
        // A device name may have 63 bytes but a search answer takes 36, so the name is shortened,
        // with FitUtf8 choosing the length. The UID below is cut to 20 bytes in the same way.
        e.name = dev.name.substr(0, vistrel::FitUtf8(dev.name, 36));
        e.channels = dev.channels;
        e.mediaPort = dev.port;
        e.webPort = 80;
        // The result is not tested, since a device with only a UID or a host name may answer a
        // search too.
        ParseIpv4(dev.address, e.ip);
        e.uid = dev.uid.substr(0, 20);
        // An object is read over the values copied from the device, so the keys it leaves out keep
        // those.
        if (!it->is_boolean() && !Lan(*it, where + ".lan", e)) return false;
        out.push_back(std::move(e));
        return true;
    }

    // Used for a device's own answer and for the world's "lan" list. In the first case e already
    // holds the device's values, so a key that is missing must leave its field untouched.
    bool Lan(const json& l, const std::string& where, LanEntry& e) {
        if (!l.is_object()) return Fail(where, "must be true, false or an object");
        if (!Keys(l, where, {"name", "channels", "media_port", "web_port", "ip", "mac", "uid"})) return false;
        long long v = 0;
        if (!Text(l, "name", where, 36, e.name, false) || !Text(l, "uid", where, 20, e.uid, false)) return false;
        if (l.contains("channels") && !Int(l, "channels", where, 0, 65535, v, true)) return false;
        if (l.contains("channels")) e.channels = int(v);
        if (l.contains("media_port") && !Int(l, "media_port", where, 0, 65535, v, true)) return false;
        if (l.contains("media_port")) e.mediaPort = int(v);
        if (l.contains("web_port") && !Int(l, "web_port", where, 0, 65535, v, true)) return false;
        if (l.contains("web_port")) e.webPort = int(v);
        std::string text;
        if (l.contains("ip")) {
            if (!Text(l, "ip", where, 15, text, true)) return false;
            if (!ParseIpv4(text, e.ip)) return Fail(where + ".ip", "must be an IPv4 address \"a.b.c.d\"");
        }
        if (l.contains("mac")) {
            std::vector<uint8_t> bytes;
            if (!Text(l, "mac", where, 17, text, true)) return false;
            for (char& c : text)
                if (c == ':' || c == '-') c = ' ';
            // The size must be exactly six before the copy, which writes as many bytes as were
            // read.
            if (!HexBytes(text, bytes) || bytes.size() != 6) return Fail(where + ".mac", "must be six hex bytes");
            std::copy(bytes.begin(), bytes.end(), e.mac.begin());
        }
        return true;
    }

    // The key is always required. The limit of 19 bytes is the length of the full form, ten for
    // the date, one space and eight for the time.
    bool Civil(const json& obj, const char* key, const std::string& where, bool dateOnly, CivilTime& out) {
        std::string text;
        if (!Text(obj, key, where, 19, text, true)) return false;
        if (!ParseCivil(text, dateOnly, &out))
            return Fail(where + "." + key, dateOnly ? "must be a date \"YYYY-MM-DD\" from 1970"
                                                    : "must be a time \"YYYY-MM-DD hh:mm:ss\" from 1970");
        return true;
    }

    // Starts from the value already in out, so a missing "type" keeps the caller's default.
    bool Type(const json& obj, const std::string& where, int& out) {
        long long v = out;
        if (!Int(obj, "type", where, 1, kRecordTypes, v, false)) return false;
        out = int(v);
        return true;
    }

    bool Recordings(const json& d, const std::string& where, SimDevice& out) {
        auto list = d.find("recordings");
        if (list == d.end()) return true;
        if (!list->is_array()) return Fail(where + ".recordings", "must be a list");
        for (size_t i = 0; i < list->size(); ++i) {
            const json& r = (*list)[i];
            const std::string rw = where + ".recordings[" + std::to_string(i) + "]";
            if (!r.is_object()) return Fail(rw, "must be an object");
            if (!Keys(r, rw, {"channel", "start", "end", "type"})) return false;
            RecordEntry e;
            long long ch = 1;
            // At least channel 1 is allowed even when the device states 0 channels. Type 1 may
            // leave the channel out, and then ch keeps its preset 1.
            if (!Int(r, "channel", rw, 1, std::max(out.channels, 1), ch, out.type != 1)) return false;
            // Channels are written from 1 but kept from 0, as the searches expect.
            e.channel = int(ch) - 1;
            CivilTime s, t;
            if (!Civil(r, "start", rw, false, s) || !Civil(r, "end", rw, false, t) || !Type(r, rw, e.type))
                return false;
            e.start = ToCivilSeconds(s);
            e.end = ToCivilSeconds(t);
            // Equal times are accepted; only an end before the start is a fault.
            if (e.end < e.start) return Fail(rw, "ends before it starts");
            out.recordings.push_back(e);
        }
        return true;
    }

    // Reads rules that describe recordings day by day, instead of single files as in Recordings.
    // The days are either a count, last_days, or a fixed span from/to, and the two forms exclude
    // each other.
    bool RecordDaysOf(const json& d, const std::string& where, SimDevice& out) {
        auto list = d.find("record_days");
        if (list == d.end()) return true;
        if (!list->is_array()) return Fail(where + ".record_days", "must be a list");
        for (size_t i = 0; i < list->size(); ++i) {
            const json& r = (*list)[i];
            const std::string rw = where + ".record_days[" + std::to_string(i) + "]";
            if (!r.is_object()) return Fail(rw, "must be an object");
            if (!Keys(r, rw,
                      {"from", "to", "last_days", "channels", "start_hour", "end_hour", "file_minutes", "gap_minutes",
                       "type", "events"}))
                return false;
            RecordDays p;
            long long v = 0;
            if (r.contains("last_days")) {
                if (r.contains("from") || r.contains("to")) return Fail(rw, "has last_days and from/to");
                if (!Int(r, "last_days", rw, 1, 3660, v, true)) return false;
                p.lastDays = int(v);
            } else {
                CivilTime a, b;
                // With none of the three keys present the fault is reported here, as a missing
                // "from".
                if (!Civil(r, "from", rw, true, a) || !Civil(r, "to", rw, true, b)) return false;
                // A day holds 86400 seconds, so the division turns a date into a day number that
                // can be compared and subtracted.
                p.firstDay = ToCivilSeconds(a) / 86400;
                p.lastDay = ToCivilSeconds(b) / 86400;
                // Both ends belong to the span, so a difference of 3659 is 3660 days, the same
                // limit as for last_days.
                if (p.lastDay < p.firstDay || p.lastDay - p.firstDay >= 3660)
                    return Fail(rw, "needs from <= to within 3660 days");
            }
            if (auto it = r.find("channels"); it != r.end()) {
                if (!it->is_array()) return Fail(rw + ".channels", "must be a list of channel numbers from 1");
                for (const json& c : *it) {
                    // The upper bound is the device's own channel count, so a device with 0
                    // channels accepts no number in this list.
                    if (!c.is_number_integer() || c.get<long long>() < 1 || c.get<long long>() > out.channels)
                        return Fail(rw + ".channels", "must be a list of channel numbers from 1");
                    p.channels.push_back(c.get<int>() - 1);
                }
            }
            // The hour and minute fields share one check. Each row holds the key, its lowest and
            // highest value, and a pointer into p, which must stay in place while the table is
            // used.
            const std::tuple<const char*, long long, long long, int*> ints[] = {
                {"start_hour", 0, 23, &p.startHour},
                {"end_hour", 1, 24, &p.endHour},
                {"file_minutes", 1, 1440, &p.fileMinutes},
                {"gap_minutes", 0, 1440, &p.gapMinutes}};
            for (const auto& [key, lo, hi, field] : ints) {
                // The default goes through v, because Int leaves v alone when the key is missing
                // and v is written back in either case.
                v = *field;
                if (!Int(r, key, rw, lo, hi, v, false)) return false;
                *field = int(v);
            }
            // end_hour may be 24, the end of the day, but equal hours are refused, so a rule
            // cannot run past midnight.
            if (p.endHour <= p.startHour) return Fail(rw, "end_hour must come after start_hour");
            if (!Type(r, rw, p.type)) return false;
            if (auto it = r.find("events"); it != r.end()) {
                if (!it->is_array()) return Fail(rw + ".events", "must be a list");
                for (size_t k = 0; k < it->size(); ++k) {
                    const json& e = (*it)[k];
                    const std::string ew = rw + ".events[" + std::to_string(k) + "]";
                    if (!e.is_object()) return Fail(ew, "must be an object");
                    if (!Keys(e, ew, {"at", "minutes", "type"})) return false;
                    RecordEvent ev;
                    std::string at;
                    CivilTime t;
                    if (!Text(e, "at", ew, 8, at, true)) return false;
                    // A fixed date is put in front so that ParseCivil can check a time of day; the
                    // date itself is not used. The time 09:30:00 gives second 34200.
                    if (!ParseCivil("2000-01-01 " + at, false, &t)) return Fail(ew + ".at", "must be \"hh:mm:ss\"");
                    ev.secondOfDay = t.hour * 3600 + t.minute * 60 + t.second;
                    v = ev.minutes;
                    if (!Int(e, "minutes", ew, 1, 1440, v, false)) return false;
                    ev.minutes = int(v);
                    if (!Type(e, ew, ev.type)) return false;
                    p.events.push_back(ev);
                }
            }
            out.recordDays.push_back(std::move(p));
        }
        return true;
    }
};

}  // namespace

// Returns false with a message in error and leaves out as it was; on success out is replaced as a
// whole.
bool ParseWorld(const void* data, size_t size, World& out, std::string& error) {
    const char* p = static_cast<const char*>(data);
    // Null data with size 0 passes this test and is then reported as invalid JSON, as an empty
    // text is.
    if (!p && size) {
        error = "no data";
        return false;
    }
    // The last argument turns exceptions off, so bad input comes back as a discarded value.
    json doc = json::parse(p, p + size, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    Reader r;
    World world;
    if (!doc.is_object()) {
        error = "the world must be a JSON object";
        return false;
    }
    if (!r.Keys(doc, "world",
                {"devices", "frame_rate", "record_padding", "record_buffer_kib", "info_events", "reconnect_ms", "lan",
                 "search_gap_ms", "control"})) {
        error = r.error;
        return false;
    }
    // One variable serves the number settings in turn, so each is copied only if its key is
    // present; otherwise it would take the value of the setting before it.
    long long setting = 0;
    if (doc.contains("frame_rate") && !r.Int(doc, "frame_rate", "world", 1, 100, setting, true)) {
        error = r.error;
        return false;
    }
    if (doc.contains("frame_rate")) world.frameRate = int(setting);
    if (doc.contains("record_padding") && !r.Int(doc, "record_padding", "world", 0, 1 << 20, setting, true)) {
        error = r.error;
        return false;
    }
    if (doc.contains("record_padding")) world.recordPadding = uint32_t(setting);
    if (doc.contains("record_buffer_kib") && !r.Int(doc, "record_buffer_kib", "world", 0, 1 << 16, setting, true)) {
        error = r.error;
        return false;
    }
    if (doc.contains("record_buffer_kib")) world.recordBufferKiB = uint32_t(setting);
    if (doc.contains("reconnect_ms") && !r.Int(doc, "reconnect_ms", "world", 0, 10000, setting, true)) {
        error = r.error;
        return false;
    }
    if (doc.contains("reconnect_ms")) world.reconnectMs = int(setting);
    if (doc.contains("search_gap_ms") && !r.Int(doc, "search_gap_ms", "world", 0, 5000, setting, true)) {
        error = r.error;
        return false;
    }
    if (doc.contains("search_gap_ms")) world.searchGapMs = int(setting);
    if (auto it = doc.find("info_events"); it != doc.end()) {
        if (!it->is_boolean()) {
            error = "world: info_events must be true or false";
            return false;
        }
        world.infoEvents = it->get<bool>();
    }
    auto devs = doc.find("devices");
    if (devs == doc.end() || !devs->is_array()) {
        error = "devices: missing or not a list";
        return false;
    }
    // The counts first: a world too big is refused before any device is made.
    long long total = 0;
    for (size_t i = 0; i < devs->size(); ++i) {
        long long count = 1, addressStep = 1, portStep = 0;
        const std::string entryWhere = "devices[" + std::to_string(i) + "]";
        if (!r.Count((*devs)[i], entryWhere, count, addressStep, portStep)) {
            error = r.error;
            return false;
        }
        total += count;
        // Testing after each entry also keeps the sum small, since Count limits one entry to
        // kMaxWorldDevices.
        if (total > kMaxWorldDevices) {
            error = entryWhere + ": more than " + std::to_string(kMaxWorldDevices) + " devices in the world";
            return false;
        }
    }
    std::set<std::pair<std::string, int>> addresses;
    std::set<std::string> uids;
    for (size_t i = 0; i < devs->size(); ++i) {
        const std::string entryWhere = "devices[" + std::to_string(i) + "]";
        const json& entry = (*devs)[i];
        long long count = 1, addressStep = 1, portStep = 0;
        // The result can be ignored: the first pass has already accepted the counts of this same
        // entry.
        r.Count(entry, entryWhere, count, addressStep, portStep);
        // A step key without "count" also makes an entry counted, because NumberedEntry must take
        // that key out before Device sees it. A plain entry is used without a copy, and "{n}" in
        // its name stays as written.
        const bool counted = entry.is_object() &&
                             (entry.contains("count") || entry.contains("address_step") || entry.contains("port_step"));
        json numbered;
        for (long long k = 0; k < count; ++k) {
            const std::string where = counted ? entryWhere + " (number " + std::to_string(k + 1) + ")" : entryWhere;
            if (counted && !r.NumberedEntry(entry, where, k, addressStep, portStep, numbered)) {
                error = r.error;
                return false;
            }
            const json& one = counted ? numbered : entry;
            SimDevice d;
            if (!r.Device(one, where, d)) {
                error = r.error;
                return false;
            }
            // The same address may appear again with another port. The texts are compared as
            // written, so two spellings of one host count as different.
            if (!d.address.empty() && !addresses.insert({d.address, d.port}).second) {
                error = where + ": a second device at " + d.address + ":" + std::to_string(d.port);
                return false;
            }
            if (!d.uid.empty() && !uids.insert(d.uid).second) {
                error = where + ": a second device with uid " + d.uid;
                return false;
            }
            // Runs on the numbered entry, so the answer gets the stepped address and port of its
            // own device.
            if (!r.DeviceLan(one, where, d, world.lan)) {
                error = r.error;
                return false;
            }
            world.devices.push_back(std::move(d));
        }
    }
    // These answers need no device behind them and follow those already added from the devices'
    // own "lan" keys.
    if (auto lan = doc.find("lan"); lan != doc.end()) {
        if (!lan->is_array()) {
            error = "lan: must be a list of search answers";
            return false;
        }
        for (size_t i = 0; i < lan->size(); ++i) {
            LanEntry e;
            if (!r.Lan((*lan)[i], "lan[" + std::to_string(i) + "]", e)) {
                error = r.error;
                return false;
            }
            world.lan.push_back(std::move(e));
        }
    }
    if (auto control = doc.find("control"); control != doc.end()) {
        if (!control->is_array()) {
            error = "control: must be a list of control commands";
            return false;
        }
        for (size_t i = 0; i < control->size(); ++i) {
            const auto& cmd = (*control)[i];
            // Only the presence of a text "op" is checked here; the rest of the command is kept
            // without being examined.
            if (!cmd.is_object() || !cmd.contains("op") || !cmd["op"].is_string()) {
                error = "control[" + std::to_string(i) + "]: must be an object with an op";
                return false;
            }
            // The command is stored as JSON text again, so a World does not hold parsed JSON for
            // it.
            world.control.push_back(cmd.dump());
        }
    }
    out = std::move(world);
    return true;
}

// Fills the World directly, without the checks of ParseWorld, so addresses, UIDs and text lengths
// must be kept valid and distinct by hand when devices are added.
World DemoWorld() {
    World w;
    auto dev = [&](const char* name, int type, const char* address, int port, int channels) {
        SimDevice d;
        d.name = name;
        d.type = type;
        d.address = address;
        d.port = port;
        d.channels = channels;
        d.alarmIn = 4;
        d.alarmOut = 1;
        d.users = {{"admin", "57395184", {}}, {"guest", "guest", {}}};
        RecordDays days;
        // The days are given as a count and not as dates, so the recordings move along with the
        // current day.
        days.lastDays = 7;
        days.startHour = 6;
        days.endHour = 22;
        days.fileMinutes = 30;
        days.gapMinutes = 2;
        // Events are placed by the second of the day: 09:30 is 34200 and 14:10 is 51000.
        days.events = {{9 * 3600 + 30 * 60, 3, 3}, {14 * 3600 + 10 * 60, 2, 2}};
        d.recordDays = {days};
        w.devices.push_back(d);
        // The pointer leads into w.devices and may be left dangling when the next device is added.
        // Finish with it before calling dev again, as is done with n and v2 below.
        return &w.devices.back();
    };
    dev("Demo DVR", 0, "192.0.2.10", 8000, 4);
    dev("Demo ORX", 1, "192.0.2.11", 5002, 8);  // the client adds 2 to the stored port
    SimDevice* n = dev("Demo NVR", 2, "192.0.2.12", 6000, 4);
    n->uid = "DEMONVR0000000000002";
    n->version = "3.1.0";
    n->build = "2430.1";
    n->cruiseLines = {2, 1};
    // The DevType 2 devices answer a LAN search (the search adds what it finds as DevType 2),
    // added through it with "admin" and the default password.
    auto answers = [&](const SimDevice& d, uint8_t last) {
        LanEntry found;
        found.name = d.name;
        found.channels = d.channels;
        found.mediaPort = d.port;
        found.webPort = 80;
        found.ip = {192, 0, 2, last};
        // The last byte follows the address so that the two answers differ: 12 gives 9a and 14
        // gives 9c.
        found.mac = {0x00, 0x12, 0x34, 0x56, 0x78, uint8_t(0x8e + last)};
        found.uid = d.uid;
        w.lan.push_back(found);
    };
    answers(*n, 12);
    dev("Demo IPC", 3, "192.0.2.13", 9000, 1);
    // The version text that selects the V2 setup frame.
    SimDevice* v2 = dev("Demo NVR V2", 2, "192.0.2.14", 6000, 4);
    v2->uid = "DEMOV2NVR00000000003";
    v2->version = "2.6.25";
    v2->build = "2422.7";
    v2->cruiseLines = {1, 1};
    answers(*v2, 14);
    return w;
}

// Numbers the 62 letters and digits in the order 0-9, a-z, A-Z: 'b' is 11 and 'C' is 38. Other
// characters give -1.
static int ClassIndex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 36 + (c - 'A');
    return -1;
}

// Builds the reverse of the alphabet, from a character to its place in it. The alphabet must hold
// each of the 62 letters and digits once; null, another length, a repeat or a foreign character
// gives false.
static bool AlphabetIndex(const char* alphabet, int (&index)[256]) {
    for (int& i : index) i = -1;
    if (!alphabet || std::strlen(alphabet) != 62) return false;
    for (int i = 0; i < 62; ++i) {
        auto c = static_cast<unsigned char>(alphabet[i]);
        // With 62 places and no repeats among 62 possible characters, none can be left out, so a
        // later lookup of a letter or digit does not meet -1.
        if (index[c] >= 0 || ClassIndex(c) < 0) return false;
        index[c] = i;
    }
    return true;
}

// The reverse of ClassIndex, for 0 to 61: 11 gives 'b' and 38 gives 'C'.
static char FromClassIndex(int i) {
    if (i < 10) return char('0' + i);
    if (i < 36) return char('a' + i - 10);
    return char('A' + i - 36);
}

// Replaces each letter or digit by the alphabet's character at its ClassIndex: if the alphabet
// starts with z, '0' becomes 'z'. Other characters, such as a dash, stay, and so does the length.
// A bad alphabet gives an empty text, the same as an empty uid does.
std::string ScrambleUid(const std::string& uid, const char* alphabet) {
    int index[256];
    if (!AlphabetIndex(alphabet, index)) return {};
    std::string out = uid;
    for (char& c : out) {
        int i = ClassIndex(static_cast<unsigned char>(c));
        if (i >= 0) c = alphabet[i];
    }
    return out;
}

// Undoes ScrambleUid when given the same alphabet: the place of a character in the alphabet is the
// ClassIndex of the original one. With an alphabet that starts with z, 'z' is at place 0 and
// becomes '0' again. A different valid alphabet gives a wrong UID without any sign of failure.
std::string UnscrambleUid(const std::string& scrambled, const char* alphabet) {
    int index[256];
    if (!AlphabetIndex(alphabet, index)) return {};
    std::string out = scrambled;
    for (char& c : out) {
        // Only letters and digits were substituted; the alphabet holds exactly those.
        if (ClassIndex(static_cast<unsigned char>(c)) >= 0) c = FromClassIndex(index[static_cast<unsigned char>(c)]);
    }
    return out;
}

}  // namespace dremsim
