// The configuration exports: records (DVR_GetDVRConfig, DVR_SetDVRConfig and
// the bracket), the PTZ protocol list, cruise lines, the network, NTP, speed
// and device tests and the upgrade. What they answer is the core's
// ConfigService; this file checks the arguments, resolves the connection and
// logs. The network test and NTP may be called on any thread and may wait.
#define DREMLIB_BUILD
#include <cstdio>
#include <cstring>
#include <vector>

#include "dremsim/config_store.h"
#include "dremsim/engine.h"
#include "shell.h"
#include "vistrel/devcfg/newer_records.h"
#include "vistrel/host_checksum.h"
#include "vistrel/orxcfg/net_adapters.h"
#include "vistrel/text_convert.h"

using namespace dremshell;

namespace dremshell {

// Built once, on the first call from whichever thread makes it, and shared by the exports below.
// It is held by pointer, so no destructor runs at process exit while another thread may still be
// inside a call that waits.
dremsim::ConfigService& Config() {
    static dremsim::ConfigService* service = new dremsim::ConfigService(g_log);  // lives to the process's end
    return *service;
}

}  // namespace dremshell

namespace {

// What an export knows of its caller's connection once ResolveConfigTarget has said yes. dev()
// dereferences ref, so it may be called only after that; ref is the call's own copy, held until
// the export returns.
struct ConfigTarget {
    int32_t loginId = 0;
    int device = -1;
    dremsim::DeviceRef ref;
    const dremsim::SimDevice& dev() const { return *ref; }
};

// The logged-in connection of loginId on an instance of its type; why when not.
bool ResolveConfigTarget(LONG instance, LONG loginId, ConfigTarget& t, LONG& error, std::string& why) {
    // The checks go from the general to the particular and the first that fails sets error and
    // why: no engine, then no live login, then an instance of another type. The caller passes both
    // to Fail with the value its own export uses for failure.
    auto engine = CurrentEngine();
    if (!engine) {
        error = DVR_ERR_NOT_INIT;
        why = "DVR_Init not called";
        return false;
    }
    // The order of the three tests matters: conn itself may be empty, and only then are its fields
    // read. A connection that is known but offline gets the same error as an unknown id.
    const auto conn = engine->TargetOf(loginId);
    if (!conn || !conn->online || !conn->dev) {
        error = DVR_ERR_NOT_LOGGED_IN;
        why = "login id " + std::to_string(loginId) + " is not logged in";
        return false;
    }
    // The login is good here but was named through an instance of another type, hence a parameter
    // error and not DVR_ERR_NOT_LOGGED_IN.
    if (TypeOf(instance) != conn->type) {
        error = DVR_ERR_PARAMETER;
        why = "instance " + std::to_string(instance) + " is not that of DevType " + std::to_string(conn->type);
        return false;
    }
    // Filled only past every check, so a failed call leaves t at its defaults.
    t.loginId = loginId;
    t.device = conn->device;
    t.ref = conn->dev;
    return true;
}

// A command as the log shows it: hexadecimal for type 2, decimal for the others. Command 1028
// reads 0x404 on a type 2 instance and 1028 elsewhere. The longest text, 0x and eight digits with
// its terminator, takes 11 of the 16 chars.
std::string CommandArg(LONG instance, DWORD command) {
    if (TypeOf(instance) != 2) return std::to_string(command);
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", unsigned(command));
    return b;
}

// Two lower-case digits a byte, high half first: 0x0A gives 0a. With n of 0 the pointer is not
// read and the text is empty.
std::string HexBytes(const void* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<const uint8_t*>(p)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// A record's bytes for the log, passwords zeroed; its checksum alone when its passwords cannot
// be told apart (the log goes to a file and ships).
std::string RecordNote(DWORD command, const void* buffer, size_t size) {
    // A copy, because ZeroOrxPasswords writes into what it is given and the caller's record must
    // stay as it is.
    std::vector<uint8_t> shown(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
    // The checksum is taken over the caller's buffer, not over the copy.
    if (!vistrel::orxcfg::ZeroOrxPasswords(command, shown.data(), shown.size())) {
        char crc[24];
        std::snprintf(crc, sizeof crc, "crc=%08x", unsigned(vistrel::HostChecksum(buffer, size)));
        return crc;
    }
    // DVR_SetDVRConfig looks for this bytes= prefix to tell a full record from the checksum form;
    // change both together.
    return "bytes=" + HexBytes(shown.data(), shown.size());
}

// The answer of a call: logged, the last error none on success, else a fault.
template <class R>
R Answer(const char* name, const std::string& args, R result, bool ok, const std::string& note = std::string()) {
    // ok comes apart from result because exports differ in what success is: 0 for
    // DVR_EnterDVRConfig, 1 for DVR_GetCruise, anything not negative for DVR_GetUpgradeProgress. A
    // failure always becomes DVR_ERR_PARAMETER here, so exports that get a cause from the service
    // do not use this function but set g_lastError themselves.
    LogCall(name, args, Arg(result), note.empty() ? nullptr : note.c_str());
    g_lastError = ok ? DVR_ERR_NONE : DVR_ERR_PARAMETER;
    return result;
}

}  // namespace

// Answers 0 on success, so a failed check answers -1 and not the 0 that most LONG exports here use
// for failure.
LONG WINAPI DVR_EnterDVRConfig(LONG instance, LONG loginId) {
    const char* name = "DVR_EnterDVRConfig";
    std::string args = Args(instance, loginId), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(-1), error, why);
    LONG r = Config().Enter(loginId, t.dev());
    return Answer(name, args, r, r == 0);
}

BOOL WINAPI DVR_ExitDVRConfig(LONG instance, LONG loginId) {
    const char* name = "DVR_ExitDVRConfig";
    std::string args = Args(instance, loginId), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    BOOL r = Config().Exit(loginId, t.dev()) ? TRUE : FALSE;
    return Answer(name, args, r, r != FALSE);
}

LONG WINAPI DVR_GetDVRConfig(LONG instance, LONG loginId, DWORD command, LONG channel, void* buffer, DWORD size,
                             DWORD* returned) {
    const char* name = "DVR_GetDVRConfig";
    std::string args =
        Args(instance, loginId) + ", " + CommandArg(instance, command) + ", " + Args(channel, buffer, size, returned);
    std::string why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    // A local of the service's own type, since DWORD is a different type to the compiler. A null
    // returned is passed on as null, so the service can tell that the caller asked for no size.
    uint32_t got = 0;
    int32_t cause = 0;
    LONG r =
        Config().Get(loginId, t.device, t.dev(), command, channel, buffer, size, returned ? &got : nullptr, &cause);
    // On any other result the caller's variable keeps its old value.
    if (r == 1 && returned) *returned = got;
    std::string note;
    // Only type 1 records are logged by content, and only after a successful read. RecordNote
    // covers the size the caller gave, not the size in got.
    if (t.dev().type == 1 && r == 1 && buffer) note = RecordNote(command, buffer, size);
    LogCall(name, args, Arg(r), note.empty() ? nullptr : note.c_str());
    // The service's own cause, which may be more exact than the single fault Answer would store.
    g_lastError = cause;
    return r;
}

LONG WINAPI DVR_SetDVRConfig(LONG instance, LONG loginId, DWORD command, LONG channel, void* buffer, DWORD size) {
    const char* name = "DVR_SetDVRConfig";
    std::string args =
        Args(instance, loginId) + ", " + CommandArg(instance, command) + ", " + Args(channel, buffer, size);
    std::string why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    // Taken before Set runs, so it describes the record as the caller handed it over. It stays
    // empty for a null buffer or one above 1 MiB (1048576 bytes); the call still goes on to the
    // service.
    char crc[24] = "";
    if (buffer && size <= (1u << 20))
        std::snprintf(crc, sizeof crc, "crc=%08x", unsigned(vistrel::HostChecksum(buffer, size)));
    int32_t cause = 0;
    LONG r = Config().Set(loginId, t.device, t.dev(), command, channel, buffer, size, &cause);
    // The command number alone does not name a record: the same number may mean another one in
    // another command space, so the space is tested too. The cast below leans on r == 1, that is,
    // on the service having accepted this buffer.
    if (r == 1 && dremsim::CfgSpaceOf(t.dev().type) == 2 && command == vistrel::devcfg::NewUserCfg::kCommand) {
        // The device's user now has the written password; the next login checks it.
        const auto* user = static_cast<const vistrel::devcfg::NewUserCfg*>(buffer);
        // Asked for again, as ResolveConfigTarget kept its engine to itself and it may be gone by
        // now. In that case only the password update is skipped; the answer of the call stays as
        // it is.
        auto engine = CurrentEngine();
        if (engine)
            engine->SetUserPassword(t.device, std::string(vistrel::FieldText(user->userName, sizeof user->userName)),
                                    std::string(vistrel::FieldText(user->password, sizeof user->password)));
    }
    std::string note = crc;
    // Both ends count, so this takes in six commands, 0x404 to 0x409.
    const bool stream = t.dev().type == 2 && command >= 0x404 && command <= 0x409;  // stream entries
    if (stream && buffer && size <= 4096) note += " bytes=" + HexBytes(buffer, size);
    // A connection has one type, so this and the stream case above exclude each other and the note
    // gets at most one bytes= part. The limit of 4096 bytes keeps the hex text to 8192 digits.
    if (t.dev().type == 1 && buffer && size <= 4096) {
        const std::string record = RecordNote(command, buffer, size);
        // rfind from position 0 is a test for the prefix. When RecordNote falls back to a checksum
        // it is dropped, as the note already begins with one.
        if (record.rfind("bytes=", 0) == 0) note += " " + record;
    }
    LogCall(name, args, Arg(r), note.c_str());
    g_lastError = cause;
    return r;
}

// ---- DevType 3 device calls -------------------------------------------------

BOOL WINAPI DVR_GetVideoEffect_V2(LONG instance, LONG loginId, LONG channel, LONG* brightness, LONG* contrast,
                                  LONG* saturation, LONG* hue) {
    const char* name = "DVR_GetVideoEffect_V2";
    std::string args = Args(instance, loginId, channel, brightness, contrast, saturation, hue), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    // All four are needed: the service fills one array and the values are handed out together or
    // not at all.
    if (!brightness || !contrast || !saturation || !hue)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "a null value pointer");
    int32_t v[4] = {}, cause = 0;
    // The false asks for a read; DVR_SetVideoEffect_V2 passes true to the same method. Both rely
    // on the order brightness, contrast, saturation, hue in v.
    BOOL r = Config().VideoEffect(t.device, t.dev(), channel, false, v, &cause) == 1 ? TRUE : FALSE;
    if (r) *brightness = v[0], *contrast = v[1], *saturation = v[2], *hue = v[3];
    // The text is a temporary that lives until the whole call statement ends, so its c_str() is
    // still valid inside LogCall. Do not move it to a pointer variable set beforehand.
    LogCall(name, args, Arg(r),
            r ? ("values=" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
                 std::to_string(v[3]))
                    .c_str()
              : nullptr);
    g_lastError = cause;
    return r;
}

BOOL WINAPI DVR_SetVideoEffect_V2(LONG instance, LONG loginId, LONG channel, LONG brightness, LONG contrast,
                                  LONG saturation, LONG hue) {
    const char* name = "DVR_SetVideoEffect_V2";
    std::string args = Args(instance, loginId, channel, brightness, contrast, saturation, hue), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    // The same order as the read uses. No range is tested here: the service judges the values and
    // its cause becomes the last error.
    int32_t v[4] = {brightness, contrast, saturation, hue}, cause = 0;
    BOOL r = Config().VideoEffect(t.device, t.dev(), channel, true, v, &cause) == 1 ? TRUE : FALSE;
    LogCall(name, args, Arg(r));
    g_lastError = cause;
    return r;
}

BOOL WINAPI DVR_GetDeviceAbility(LONG instance, LONG loginId, DWORD ability, void* input, DWORD inputSize, void* output,
                                 DWORD outputSize) {
    const char* name = "DVR_GetDeviceAbility";
    std::string args = Args(instance, loginId, ability, input, inputSize, output, outputSize), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    // Both must hold, the type and the ability; any other pair is answered as not supported before
    // the buffers are looked at.
    if (t.dev().type != 3 || ability != DVR_ABILITY_COMPRESSION)
        return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "only DevType 3's compression abilities");
    // The input is exactly one 32-bit channel number; a longer buffer is refused too, not cut.
    if (!input || inputSize != 4) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "the input is a channel");
    LONG channel = 0;
    // Copied bytewise, since a void pointer from the caller promises no alignment for a LONG.
    std::memcpy(&channel, input, 4);
    int32_t cause = 0;
    BOOL r = Config().CompressionAbility(t.dev(), channel, output, outputSize, &cause) == 1 ? TRUE : FALSE;
    LogCall(name, args, Arg(r), ("channel=" + std::to_string(channel)).c_str());
    g_lastError = cause;
    return r;
}

BOOL WINAPI DVR_GetLoginUserInfo(LONG instance, LONG loginId, LONG* count, OnlineUserEntry* users) {
    const char* name = "DVR_GetLoginUserInfo";
    std::string args = Args(instance, loginId, count, users), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    int32_t cause = 0, n = 0;
    // n stands in for the caller's LONG, which is another type than int32_t. A null count goes on
    // as null, and users is passed as it came for the service to judge.
    BOOL r = Config().OnlineUsers(t.dev(), count ? &n : nullptr, users, &cause) == 1 ? TRUE : FALSE;
    if (r) *count = n;
    LogCall(name, args, Arg(r), ("count=" + std::to_string(n)).c_str());
    g_lastError = cause;
    return r;
}

BOOL WINAPI DVR_GetDDNServiceAbility(LONG instance, LONG loginId, void* providers) {
    const char* name = "DVR_GetDDNServiceAbility";
    std::string args = Args(instance, loginId, providers), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    if (t.dev().type != 3) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_SUPPORTED, "DevType 3 only");
    int32_t cause = 0;
    BOOL r = Config().DdnsAbility(t.dev(), providers, &cause) == 1 ? TRUE : FALSE;
    LogCall(name, args, Arg(r));
    g_lastError = cause;
    return r;
}

LONG WINAPI DVR_FormatDisk(LONG instance, LONG loginId, LONG disk) {
    const char* name = "DVR_FormatDisk";
    std::string args = Args(instance, loginId, disk), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(-1), error, why);
    if (t.dev().type != 3) return Fail(name, args, LONG(-1), DVR_ERR_NOT_SUPPORTED, "DevType 3 formats only");
    int32_t cause = 0;
    // The device is reached through t's own reference for as long as this waits.
    LONG r = Config().FormatDisk(t.device, t.dev(), disk, &cause);  // may wait; no lock held here
    LogCall(name, args, Arg(r));
    g_lastError = cause;
    return r;
}

BOOL WINAPI DVR_RebootDVR(LONG instance, LONG loginId) {
    const char* name = "DVR_RebootDVR";
    std::string args = Args(instance, loginId), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    int32_t cause = 0;
    // Asked before anything is touched: a refused reboot answers with the service's cause and
    // leaves the connections up.
    if (!Config().RebootAllowed(t.dev(), &cause)) {
        LogCall(name, args, Arg(BOOL(FALSE)));
        g_lastError = cause;
        return FALSE;
    }
    // Logged and answered as a success ahead of the drop, so the call stands in the log before
    // anything the drop brings about.
    LogCall(name, args, Arg(BOOL(TRUE)));
    g_lastError = DVR_ERR_NONE;
    // The device goes down and comes back: its connections report the loss and the reconnect.
    dremsim::DeviceSelector sel;
    sel.name = t.dev().name;
    // Past this point nothing changes the answer: without an engine the drop is skipped, and a
    // failed one only leaves a warning, with why reused for its text.
    if (auto engine = CurrentEngine(); engine && !engine->Drop(sel, why)) g_log.Warn("DVR_RebootDVR: " + why);
    return TRUE;
}

BOOL WINAPI DVR_GetPTZProtocol(LONG instance, LONG loginId, void* protocols) {
    const char* name = "DVR_GetPTZProtocol";
    std::string args = Args(instance, loginId, protocols), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    if (!protocols) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no list buffer");
    BOOL r = Config().PtzProtocols(t.dev(), protocols) == 1 ? TRUE : FALSE;
    return Answer(name, args, r, r != FALSE);
}

LONG WINAPI DVR_GetCruise(LONG instance, LONG loginId, LONG channel, LONG* lineCount, void* table) {
    const char* name = "DVR_GetCruise";
    std::string args = Args(instance, loginId, channel, lineCount, table), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    if (!lineCount || !table) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "a null count or table");
    if (t.dev().type != 2) return Fail(name, args, LONG(0), DVR_ERR_NOT_SUPPORTED, "cruise lines are DevType 2's");
    int32_t count = 0;
    // The count goes through a local and reaches the caller only on success, while table is handed
    // straight to the service.
    LONG r = Config().Cruise(t.device, t.dev(), channel, &count, table);
    if (r == 1) *lineCount = count;
    return Answer(name, args, r, r == 1, r == 1 ? "lines=" + std::to_string(count) : std::string());
}

LONG WINAPI DVR_TestNetWork(LONG instance, LONG loginId, LONG type, void* data, LONG length) {
    const char* name = "DVR_TestNetWork";
    std::string args = Args(instance, loginId, type, data, length), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    // A length of 0 passes with or without a buffer; a length of 10 needs one, and 4097 or a
    // negative length is refused. The check comes before the checksum, which reads length bytes
    // and casts it to size_t.
    if (length < 0 || length > 4096 || (length > 0 && !data))
        return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "length " + std::to_string(length) + " with that buffer");
    // The data holds the passwords typed for the test (mail, DDNS, FTP): its checksum alone.
    char crc[24];
    std::snprintf(crc, sizeof crc, "crc=%08x", unsigned(vistrel::HostChecksum(data, size_t(length))));
    const std::string note = "type=" + std::to_string(type) + " length=" + std::to_string(length) + " " + crc;
    // Must come before NetTest, which is given only the device: type and data reach the service
    // through this call alone.
    Config().NoteNetTest(type, data, size_t(length));
    LONG r = Config().NetTest(t.dev());  // may wait for a release; no lock held
    return Answer(name, args, r, r == 1, note);
}

LONG WINAPI DVR_RequestEmailTest(LONG instance, LONG loginId) {
    const char* name = "DVR_RequestEmailTest";
    std::string args = Args(instance, loginId), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(-1), error, why);
    // Here 0 is success, as in DVR_EnterDVRConfig, and failed checks answer -1.
    LONG r = Config().EmailTest(t.device, t.dev());
    return Answer(name, args, r, r == 0, std::string());
}

LONG WINAPI DVR_SyncTimeWithNtp(LONG instance, LONG loginId, const char* server) {
    const char* name = "DVR_SyncTimeWithNtp";
    std::string args = Args(instance, loginId, server), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    if (!server || !*server) return Fail(name, args, LONG(0), DVR_ERR_PARAMETER, "no server");
    // The server has to be named, but the name goes to the log only; the answer depends on the
    // device.
    LONG r = Config().Ntp(t.dev());
    return Answer(name, args, r, r == 1, "server=" + dremsim::Quote(server, 260));
}

BOOL WINAPI DVR_StartTestNetSpeed(LONG instance, LONG loginId) {
    const char* name = "DVR_StartTestNetSpeed";
    std::string args = Args(instance, loginId), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    // Keyed by the login, as are DVR_RecvDataForSpeed and DVR_StopTestNetSpeed, so the three must
    // be called with the same loginId.
    BOOL r = Config().StartSpeed(loginId, t.dev()) ? TRUE : FALSE;
    return Answer(name, args, r, r != FALSE);
}

LONG WINAPI DVR_RecvDataForSpeed(LONG instance, LONG loginId, LONGLONG* firstStamp, LONGLONG* lastStamp) {
    const char* name = "DVR_RecvDataForSpeed";
    std::string args = Args(instance, loginId, firstStamp, lastStamp), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    // Locals let the caller pass null for either stamp. Unlike other outputs here they are copied
    // back whatever the result, as 0 when the service set none.
    int64_t first = 0, last = 0;
    LONG r = Config().RecvSpeed(loginId, t.dev(), &first, &last);
    if (firstStamp) *firstStamp = first;
    if (lastStamp) *lastStamp = last;
    // Only a result above 0 counts as success; 0 also sets the parameter fault.
    return Answer(name, args, r, r > 0, "stamps=" + std::to_string(first) + ".." + std::to_string(last));
}

BOOL WINAPI DVR_StopTestNetSpeed(LONG instance, LONG loginId) {
    const char* name = "DVR_StopTestNetSpeed";
    std::string args = Args(instance, loginId), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    BOOL r = Config().StopSpeed(loginId, t.dev()) ? TRUE : FALSE;
    return Answer(name, args, r, r != FALSE);
}

BOOL WINAPI DVR_TestDVR(LONG instance, LONG loginId, LONG mode, void* buffer, LONG size) {
    const char* name = "DVR_TestDVR";
    std::string args = Args(instance, loginId, mode, buffer, size), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, BOOL(FALSE), error, why);
    std::string note;
    // The service writes note by reference, and Answer logs it whether the test succeeded or not.
    BOOL r = Config().TestDvr(t.dev(), mode, buffer, size, note) ? TRUE : FALSE;
    return Answer(name, args, r, r != FALSE, note);
}

LONG WINAPI DVR_Upgrade(LONG instance, LONG loginId, const char* path) {
    const char* name = "DVR_Upgrade";
    std::string args = Args(instance, loginId, path), why;
    ConfigTarget t;
    LONG error = 0;
    if (!ResolveConfigTarget(instance, loginId, t, error, why)) return Fail(name, args, LONG(0), error, why);
    std::wstring wide;
    // True only for a path that converts and names an existing file, not a directory, with
    // something in it. The size comes in two 32-bit halves and both are tested: a file of exactly
    // 4 GiB has a low half of 0 and a high half of 1.
    bool usable = false;
    if (PathOf(path, wide)) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        usable = GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &a) &&
                 !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (a.nFileSizeLow || a.nFileSizeHigh);
    }
    // Called even when the file is not usable: the service is told so and decides the answer. The
    // login id goes along with it, though the two calls below take only the upgrade handle.
    LONG r = Config().Upgrade(t.dev(), path ? ShownPath(wide) : std::string("(none)"), usable, t.loginId);
    return Answer(name, args, r, r != 0);
}

// No login or instance is checked; instance serves the log alone. A progress of 0 is a success,
// and only a negative result sets the fault.
LONG WINAPI DVR_GetUpgradeProgress(LONG instance, LONG upgrade) {
    LONG r = Config().UpgradeProgress(upgrade);
    return Answer("DVR_GetUpgradeProgress", Args(instance, upgrade), r, r >= 0);
}

// As with the progress, the handle alone says which upgrade is meant.
BOOL WINAPI DVR_CloseUpgradeHandle(LONG instance, LONG upgrade) {
    BOOL r = Config().CloseUpgrade(upgrade) ? TRUE : FALSE;
    return Answer("DVR_CloseUpgradeHandle", Args(instance, upgrade), r, r != FALSE);
}
