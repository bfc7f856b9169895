/*
 * Turns the configuration fields of a world file's devices and users into SimDevice and SimUser
 * values, and refuses bad input with a message that starts with the path of the field.
 * ParseDeviceConfig walks the optional keys one after another; Whole bounds the numbers, HexBytes
 * decodes byte strings and Override handles one entry of the record and patch lists. A bad field
 * goes through Fail, which sets the error and returns false, so the first one ends the parse.
 * Device type and channel count must be set beforehand, because the cruise lines and the overrides
 * are checked against them.
 */
#include "config_world.h"

#include <cstdlib>

#include "dremsim/config_store.h"
#include "vistrel/devcfg/remote_records.h"

namespace dremsim {

using nlohmann::json;

namespace {

// Bytes of a user record from the first right byte to its end.
constexpr size_t kRightsOffset = 288;
constexpr size_t kUserRecordBytes = 476;

bool Fail(std::string& error, const std::string& where, const std::string& what) {
    error = where + ": " + what;
    return false;
}

// Takes integers only, so 1.0 is refused as a floating value. out is written only on success.
bool Whole(const json& v, long long lo, long long hi, long long& out) {
    if (!v.is_number_integer()) return false;
    // Values above the signed range have to be caught before get<long long>: 18446744073709551615
    // would convert to -1 and pass as a channel, whose lower limit is INT32_MIN. The cast needs an
    // hi that is not negative.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > (unsigned long long)hi) return false;
    long long x = v.get<long long>();
    if (x < lo || x > hi) return false;
    out = x;
    return true;
}

// Reads one list entry as a full record or, with whole false, as a patch; offset is an accepted
// key only for a patch. out.record receives the record that the command belongs to, which may
// differ from the number written in the file.
bool Override(const json& o, const std::string& where, const SimDevice& d, bool whole, CfgOverride& out,
              std::string& error) {
    if (!o.is_object()) return Fail(error, where, "must be an object");
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string& k = it.key();
        if (k != "command" && k != "channel" && k != "hex" && (whole || k != "offset"))
            return Fail(error, where, "unknown key \"" + k + "\"");
    }
    long long v = 0;
    if (!o.contains("command") || !Whole(o["command"], 0, 0xFFFFFFFFLL, v))
        return Fail(error, where + ".command", "must be a command number");
    const CfgCommand* c = FindCfgCommand(CfgSpaceOf(d.type), uint32_t(v));
    if (!c) return Fail(error, where + ".command", "no such record for this device type");
    out.record = c->record;
    if (!o.contains("channel") || !Whole(o["channel"], INT32_MIN, INT32_MAX, v))
        return Fail(error, where + ".channel", "must be a whole number");
    out.channel = int32_t(v);
    std::string why;
    // The channel rule comes from the record's own catalogue entry, not from the entry of the
    // command that was named.
    if (!CfgChannelOk(*FindCfgCommand(c->space, c->record), d, out.channel, why))
        return Fail(error, where + ".channel", why);
    if (!o.contains("hex") || !o["hex"].is_string() || !HexBytes(o["hex"].get<std::string>(), out.bytes))
        return Fail(error, where + ".hex", "must be hex digits");
    out.whole = whole;
    if (whole) {
        if (out.bytes.size() != c->recordSize)
            return Fail(error, where + ".hex", "must hold " + std::to_string(c->recordSize) + " bytes");
        return true;
    }
    if (!o.contains("offset") || !Whole(o["offset"], 0, (long long)c->recordSize - 1, v))
        return Fail(error, where + ".offset", "must lie in 0.." + std::to_string(c->recordSize - 1));
    out.offset = size_t(v);
    // out.offset is at most recordSize - 1, so the subtraction leaves at least 1. For a 100-byte
    // record and offset 96, the patch may hold 1 to 4 bytes.
    if (out.bytes.empty() || out.bytes.size() > c->recordSize - out.offset)
        return Fail(error, where + ".hex", "must be 1 to " + std::to_string(c->recordSize - out.offset) + " bytes");
    return true;
}

}  // namespace

// Pairs digits from left to right and skips spaces even inside a pair: "0A 1 b" gives 0x0A and
// 0x1B. Text without digits succeeds with no bytes, so a caller that needs some has to test for
// that. out is replaced only on success.
bool HexBytes(const std::string& text, std::vector<uint8_t>& out) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes;
    int hi = -1;
    for (char c : text) {
        if (c == ' ') continue;
        int n = nibble(c);
        if (n < 0) return false;
        if (hi < 0) {
            hi = n;
        } else {
            bytes.push_back(uint8_t(hi << 4 | n));
            hi = -1;
        }
    }
    // A first digit still waiting here means the count was odd.
    if (hi >= 0) return false;
    out = std::move(bytes);
    return true;
}

bool ParseUserRights(const json& value, const std::string& where, SimUser& user, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!value.is_string() || !HexBytes(value.get<std::string>(), bytes))
        return Fail(error, where, "must be hex digits");
    // At most 476 - 288 = 188 bytes fit between the first right byte and the end of the record.
    // Fewer are stored at their given length, without padding.
    if (bytes.empty() || bytes.size() > kUserRecordBytes - kRightsOffset)
        return Fail(error, where, "must be 1 to " + std::to_string(kUserRecordBytes - kRightsOffset) + " bytes");
    user.rights = std::move(bytes);
    return true;
}

// A missing key leaves its field as it was, and keys not known here are ignored. Lists are
// appended to, so out should come in with them empty. After a failure, out keeps the fields read
// before the bad one.
bool ParseDeviceConfig(const json& d, const std::string& where, SimDevice& out, std::string& error) {
    long long v = 0;
    if (auto it = d.find("model_code"); it != d.end()) {
        if (!Whole(*it, 0, 0xFFFFFFFFLL, v)) return Fail(error, where + ".model_code", "must be a 32-bit number");
        out.modelCode = uint32_t(v);
    }
    if (auto it = d.find("ptz_protocols"); it != d.end()) {
        // Past the list's 200 entries is allowed: the count is written as it stands.
        if (!Whole(*it, 0, 100000, v)) return Fail(error, where + ".ptz_protocols", "must lie in 0..100000");
        out.ptzProtocols = int(v);
    }
    if (auto it = d.find("cruise_lines"); it != d.end()) {
        // A list shorter than the channel count is accepted.
        if (!it->is_array() || it->size() > size_t(out.channels))
            return Fail(error, where + ".cruise_lines", "must be a list of line counts, one per channel");
        // 1024 / 48 rounds down to 21: the headers of 21 lines take 1008 bytes, and a 22nd would
        // end at 1056, past the table.
        for (size_t i = 0; i < it->size(); ++i) {
            // 48-byte headers of lines without points in a 1024-byte table.
            if (!Whole((*it)[i], 0, (long long)(kCruiseTableBytes / 48), v))
                return Fail(error, where + ".cruise_lines[" + std::to_string(i) + "]", "must lie in 0..21");
            out.cruiseLines.push_back(uint32_t(v));
        }
    }
    if (auto it = d.find("video_standard"); it != d.end()) {
        if (!Whole(*it, 0, 1, v)) return Fail(error, where + ".video_standard", "must be 0 (NTSC) or 1 (PAL)");
        out.videoStandard = int(v);
    }
    if (auto it = d.find("orx_sizes"); it != d.end()) {
        if (!it->is_object()) return Fail(error, where + ".orx_sizes", "must map commands to sizes");
        for (auto s = it->begin(); s != it->end(); ++s) {
            std::string w = where + ".orx_sizes." + s.key();
            char* end = nullptr;
            unsigned long command = std::strtoul(s.key().c_str(), &end, 10);
            // strtoul stops at the first character it cannot use, so *end exposes trailing text,
            // and an overflow returns ULONG_MAX, which fails the limit of 6. The last test admits
            // a command only under its base number.
            bool readable = !s.key().empty() && !*end && command <= 6 && OrxBaseCommand(uint32_t(command)) == command;
            if (!readable) return Fail(error, w, "is no readable DevType 1 command");
            if (!Whole(*s, 1, 1 << 20, v) || !OrxIsFormSize(uint32_t(command), uint32_t(v)))
                return Fail(error, w, "must be a size of that command's catalogue forms");
            out.orxSizes[uint32_t(command)] = uint32_t(v);
        }
    }
    if (auto it = d.find("format_ms"); it != d.end()) {
        if (!Whole(*it, 0, 60000, v)) return Fail(error, where + ".format_ms", "must lie in 0..60000");
        out.formatMs = int(v);
    }
    if (auto it = d.find("unsupported_commands"); it != d.end()) {
        if (!it->is_array()) return Fail(error, where + ".unsupported_commands", "must be a list of read numbers");
        for (size_t i = 0; i < it->size(); ++i) {
            if (!Whole((*it)[i], 0, 0xFFFFFFFFLL, v))
                return Fail(error, where + ".unsupported_commands[" + std::to_string(i) + "]", "must be a number");
            out.unsupported.push_back(uint32_t(v));
        }
    }
    if (auto it = d.find("compression_ability"); it != d.end()) {
        // Raw reply bytes, zero-filled to the reply's size: hostile counts and names are kept.
        std::vector<uint8_t> bytes;
        if (!it->is_string() || !HexBytes(it->get<std::string>(), bytes) || bytes.size() > kCompressionAbilityBytes)
            return Fail(error, where + ".compression_ability",
                        "must be hex digits of at most " + std::to_string(kCompressionAbilityBytes) + " bytes");
        bytes.resize(kCompressionAbilityBytes, 0);
        out.compressionAbility = std::move(bytes);
    }
    if (auto it = d.find("ddns_providers"); it != d.end()) {
        if (!it->is_array()) return Fail(error, where + ".ddns_providers", "must be a list of names");
        for (const json& n : *it) {
            // The limit counts bytes, not characters, so a UTF-8 name with multi-byte letters
            // reaches it sooner.
            if (!n.is_string() || n.get<std::string>().size() > 99)
                return Fail(error, where + ".ddns_providers", "names are texts of at most 99 bytes");
            out.ddnsProviders.push_back(n.get<std::string>());
        }
    }
    if (auto it = d.find("ddns_ability"); it != d.end()) {
        // Raw reply bytes, zero-filled: hostile counts and names are kept.
        std::vector<uint8_t> bytes;
        if (!it->is_string() || !HexBytes(it->get<std::string>(), bytes) || bytes.size() > vistrel::devcfg::kDdnsProviderListSize)
            return Fail(error, where + ".ddns_ability",
                        "must be hex digits of at most " + std::to_string(vistrel::devcfg::kDdnsProviderListSize) + " bytes");
        bytes.resize(vistrel::devcfg::kDdnsProviderListSize, 0);
        out.ddnsAbility = std::move(bytes);
    }
    if (auto it = d.find("online_users"); it != d.end()) {
        if (!it->is_array()) return Fail(error, where + ".online_users", "must be a list");
        for (size_t i = 0; i < it->size(); ++i) {
            const json& u = (*it)[i];
            std::string w = where + ".online_users[" + std::to_string(i) + "]";
            if (!u.is_object()) return Fail(error, w, "must be an object");
            for (const auto& [k, value] : u.items())
                if (k != "name" && k != "time" && k != "local" && k != "address")
                    return Fail(error, w, "unknown key \"" + k + "\"");
            SimOnlineUser o;
            // Each lookup follows contains() because operator[] on a const object must not be
            // given a missing key. The type checks also keep value() below from throwing on a
            // mismatch.
            if (u.contains("name") && !u["name"].is_string()) return Fail(error, w + ".name", "must be a text");
            if (u.contains("address") && !u["address"].is_string()) return Fail(error, w + ".address", "must be a text");
            if (u.contains("local") && !u["local"].is_boolean()) return Fail(error, w + ".local", "must be true or false");
            if (u.contains("time") && !Whole(u["time"], 0, 0xFFFFFFFFLL, v))
                return Fail(error, w + ".time", "must lie in 0..4294967295");
            o.name = u.value("name", std::string());
            o.address = u.value("address", std::string());
            o.local = u.value("local", false);
            // v is shared by the whole function and still holds an earlier number when time is
            // absent, so it counts only if this entry had one.
            o.loginTime = u.contains("time") ? uint32_t(v) : 0;
            out.onlineUsers.push_back(std::move(o));
        }
    }
    // The count is not compared with online_users, so it may differ from the length of that list.
    if (auto it = d.find("online_count"); it != d.end()) {
        if (!Whole(*it, 0, 1000, v)) return Fail(error, where + ".online_count", "must lie in 0..1000");
        out.onlineCount = int(v);
    }
    // Full records are read before patches and so come first in out.records, whatever the order of
    // the two keys in the file.
    for (const char* key : {"config_records", "config_patches"}) {
        auto it = d.find(key);
        if (it == d.end()) continue;
        std::string w = where + "." + key;
        if (!it->is_array()) return Fail(error, w, "must be a list");
        for (size_t i = 0; i < it->size(); ++i) {
            CfgOverride o;
            // Character 7 is the first after the prefix config_: 'r' for config_records makes
            // whole true, 'p' for config_patches makes it false.
            if (!Override((*it)[i], w + "[" + std::to_string(i) + "]", out, key[7] == 'r', o, error)) return false;
            out.records.push_back(std::move(o));
        }
    }
    return true;
}

}  // namespace dremsim
