// The PTZ exports: pad commands, presets and cruises. What they do is the
// core's ConfigService; this file resolves the connection (a DevType 3 call
// names the live player), reads the request blocks and logs.
#define DREMLIB_BUILD
#include <cstring>

#include "shell.h"

using namespace dremshell;

namespace {

namespace cfg = vistrel::devcfg;
// The exports below hand the caller's command number to ConfigService with nothing but a cast, so
// the core's codes and the DLL's must be equal; a changed value on either side stops the build
// here.
static_assert(cfg::kPtz1GotoPreset == DVR_PTZ1_GOTO_PRESET && cfg::kPtz1SetPreset == DVR_PTZ1_SET_PRESET &&
                  cfg::kPtz1CruisePoints == DVR_PTZ1_CRUISE_POINTS &&
                  cfg::kPtz1ClearPresets == DVR_PTZ1_CLEAR_PRESETS && cfg::kPtz1CruiseStart == DVR_PTZ1_CRUISE_START &&
                  cfg::kPtz1CruiseStop == DVR_PTZ1_CRUISE_STOP && cfg::kPtz2GotoPreset == DVR_PTZ2_GOTO_PRESET &&
                  cfg::kPtz2SetPreset == DVR_PTZ2_SET_PRESET && cfg::kCruiseLineStart == DVR_CRUISE_LINE_START &&
                  cfg::kCruiseLineStop == DVR_CRUISE_LINE_STOP,
              "PTZ commands");

// What a PTZ call acts on, filled by ResolvePtzTarget. dev() dereferences ref, so it may be used
// once that function has returned true and not before.
struct PtzTarget {
    int32_t loginId = 0;
    int device = -1;
    dremsim::DeviceRef ref;
    const dremsim::SimDevice& dev() const { return *ref; }
};

// The logged-in connection of link (a DevType 3 instance: the live player's).
bool ResolvePtzTarget(LONG instance, LONG link, bool playerLink, PtzTarget& t, LONG& error, std::string& why) {
    auto engine = CurrentEngine();
    if (!engine) {
        error = DVR_ERR_NOT_INIT;
        why = "DVR_Init not called";
        return false;
    }
    // With playerLink, link is a player's handle and is swapped for the login id stored in that
    // player; otherwise link already is the login id. The checks that follow are the same for
    // both.
    LONG loginId = link;
    if (playerLink) {
        auto player = engine->PlayerOf(link);
        if (!player) {
            error = DVR_ERR_PARAMETER;
            why = "no live player " + std::to_string(link);
            return false;
        }
        loginId = player->loginId;
    }
    const auto conn = engine->TargetOf(loginId);
    if (!conn || !conn->online || !conn->dev) {
        error = DVR_ERR_NOT_LOGGED_IN;
        why = "login id " + std::to_string(loginId) + " is not logged in";
        return false;
    }
    // The connection's type must match the instance's, so a valid login id used with the instance
    // of another DevType is refused. This holds for a login id reached through a player too.
    if (TypeOf(instance) != conn->type) {
        error = DVR_ERR_PARAMETER;
        why = "instance " + std::to_string(instance) + " is not that of DevType " + std::to_string(conn->type);
        return false;
    }
    // t is written after the last check; a failed call leaves it as it was and sets just error and
    // why.
    t.loginId = loginId;
    t.device = conn->device;
    t.ref = conn->dev;
    return true;
}

// The common end of calls that reached the core: logs the result, sets the last error and hands
// the result back in the export's own type. Success clears an earlier error, and any refusal by
// the core becomes DVR_ERR_PARAMETER; failures found before that go through Fail with their own
// code.
template <class R>
R PtzDone(const char* name, const std::string& args, R result, bool ok, const std::string& note = std::string()) {
    LogCall(name, args, Arg(result), note.empty() ? nullptr : note.c_str());
    g_lastError = ok ? DVR_ERR_NONE : DVR_ERR_PARAMETER;
    return result;
}

}  // namespace

BOOL WINAPI DVR_PTZControl(LONG instance, LONG link, LONG channel, LONG command, LONG stop, LONG_PTR parameter) {
    const char* name = "DVR_PTZControl";
    std::string args = Args(instance, link, channel, command, stop, static_cast<long long>(parameter)), why;
    PtzTarget t;
    LONG error = 0;
    if (!ResolvePtzTarget(instance, link, TypeOf(instance) == 3, t, error, why))
        return Fail(name, args, BOOL(FALSE), error, why);
    // DevType 1 numbers channels from 1; its request commands pass a block.
    const int32_t ch = t.dev().type == 1 ? channel - 1 : channel;
    std::vector<uint8_t> ex;
    // For these four commands parameter is the address of a block, for the rest a plain number.
    // The type is tested as well, so the same command number on another DevType is never read as
    // an address.
    const bool block = t.dev().type == 1 && (command == DVR_PTZ1_CRUISE_POINTS || command == DVR_PTZ1_CLEAR_PRESETS ||
                                             command == DVR_PTZ1_CRUISE_START || command == DVR_PTZ1_CRUISE_STOP);
    if (block) {
        if (!parameter) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no request block");
        const auto* p = reinterpret_cast<const uint8_t*>(parameter);
        // The block is a 12-byte header, whose last four bytes hold the length of the data behind
        // it, then 8 bytes a point. Three points give length 24 and a copy of 36 bytes. memcpy
        // reads the length without needing an aligned address.
        DWORD length = 0;
        std::memcpy(&length, p + 8, 4);
        // Checked before the copy, as it decides how much of the caller's memory is read: 2048
        // passes, 2049 does not. The length is unsigned, so a negative one counts as huge and is
        // refused.
        if (length > 8 * 256) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "request length past 256 points");
        ex.assign(p, p + 12 + length);
    }
    std::string note;
    // Exactly one of the two carries the request: with a block the number is 0, without one the
    // block pointer is null.
    BOOL r = Config().PtzControl(t.device, t.dev(), ch, DWORD(command), stop, block ? 0 : int64_t(parameter),
                                 block ? &ex : nullptr, &note)
                 ? TRUE
                 : FALSE;
    return PtzDone(name, args, r, r != FALSE, note);
}

BOOL WINAPI DVR_PTZGetCruise(LONG instance, LONG loginId, PtzCruiseQuery* query) {
    const char* name = "DVR_PTZGetCruise";
    std::string args = Args(instance, loginId, query), why;
    PtzTarget t;
    LONG error = 0;
    if (!ResolvePtzTarget(instance, loginId, false, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    if (!query) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no query");
    if (t.dev().type != 1)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "the cruise record is DevType 1's");
    if (query->code != DVR_CRUISE_QUERY) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "query code is not 7");
    // The core fills a local record, copied to the caller on success alone, so a failed query
    // leaves query->cruise untouched.
    std::vector<uint8_t> rec(sizeof(ORX_PTZCRUISE));
    BOOL r = Config().PtzCruise(t.device, t.dev(), LONG(query->channel) - 1, rec.data()) == 1 ? TRUE : FALSE;
    if (r) std::memcpy(&query->cruise, rec.data(), rec.size());
    return PtzDone(name, args, r, r != FALSE, "channel=" + std::to_string(query->channel));
}

BOOL WINAPI DVR_PTZStartCruise(LONG instance, LONG loginId, LONG channel, LONG command, LONG line) {
    const char* name = "DVR_PTZStartCruise";
    std::string args = Args(instance, loginId, channel, command, line), why;
    PtzTarget t;
    LONG error = 0;
    if (!ResolvePtzTarget(instance, loginId, false, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    // Neither the DevType nor the channel is checked or shifted here; both go to the core as they
    // are, and an answer other than 1 is a failure.
    BOOL r = Config().StartCruise(t.device, t.dev(), channel, DWORD(command), line) == 1 ? TRUE : FALSE;
    return PtzDone(name, args, r, r != FALSE);
}

LONG WINAPI DVR_SetCruise(LONG instance, LONG loginId, LONG channel, LONG line, CruisePointEntry* points,
                          LONG pointCount, const char* lineName) {
    const char* name = "DVR_SetCruise";
    std::string args = Args(instance, loginId, channel, line, points, pointCount, lineName), why;
    PtzTarget t;
    LONG error = 0;
    if (!ResolvePtzTarget(instance, loginId, false, t, error, why)) return Fail(name, args, LONG(0), error, why);
    if (t.dev().type != 2) return Fail(name, args, LONG(0), DVR_ERR_NOT_SUPPORTED, "cruise lines are DevType 2's");
    // Zero points are accepted, and points may then be null; with 1 to 16 it must be set. The name
    // is required in either case.
    if (pointCount < 0 || pointCount > 16 || (pointCount > 0 && !points) || !lineName)
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, std::to_string(pointCount) + " points or no name");
    std::vector<vistrel::devcfg::CruiseEntry> pts;
    // The log note lists preset/speed/dwell for each point, so two points might read
    // points=1/5/10,2/5/10.
    std::string note = "points=";
    for (LONG i = 0; i < pointCount; ++i) {
        pts.push_back({points[i].preset, points[i].speed, points[i].dwell});
        note += (i ? "," : "") + std::to_string(points[i].preset) + "/" + std::to_string(points[i].speed) + "/" +
                std::to_string(points[i].dwell);
    }
    // At most kPathBytes characters of the name are read, so a longer one is cut and a missing
    // terminator does not run the read past that limit.
    const std::string text(lineName, strnlen(lineName, kPathBytes));
    LONG r = Config().SetCruise(t.loginId, t.device, t.dev(), channel, line, pts, text);
    // The core's number is returned unchanged, but just 1 counts as success for the last error.
    return PtzDone(name, args, r, r == 1, note);
}

LONG WINAPI DVR_DeleteCruise(LONG instance, LONG loginId, LONG channel, LONG line) {
    const char* name = "DVR_DeleteCruise";
    std::string args = Args(instance, loginId, channel, line), why;
    PtzTarget t;
    LONG error = 0;
    if (!ResolvePtzTarget(instance, loginId, false, t, error, why)) return Fail(name, args, LONG(0), error, why);
    if (t.dev().type != 2) return Fail(name, args, LONG(0), DVR_ERR_NOT_SUPPORTED, "cruise lines are DevType 2's");
    // As in DVR_SetCruise, the core gets the login id besides the device, and the channel
    // unshifted.
    LONG r = Config().DeleteCruise(t.loginId, t.device, t.dev(), channel, line);
    return PtzDone(name, args, r, r == 1);
}
