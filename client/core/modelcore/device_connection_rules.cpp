/*
 * Turns connection event codes into changes for the caller to apply, scrambles UIDs and answers
 * rights questions from a cached user record. Differences between device types come from the
 * KindOf row. RightsCopy refuses everything until a Load has found the account; Check then reads
 * the cached record without asking the device.
 */
#include "device_connection_rules.h"

#include <cstring>

#include "device_kind.h"
#include "lang_ids.h"

namespace vistrel::model {

namespace {

struct ErrorLine {
    int code;
    int logString;
};
constexpr ErrorLine kLoginErrors[] = {
    {1, lang::kLoginError},          {7, lang::kLoginFailedError7},   {8, lang::kLoginFailedError8},
    {9, lang::kLoginFailedError9},   {10, lang::kLoginFailedError10}, {11, lang::kLoginFailedError11},
    {13, lang::kLoginFailedError13}, {22, lang::kLoginFailedError22}, {23, lang::kLoginFailedError23},
};

}  // namespace

// Starts from a reaction that keeps everything, so each case sets only what changes. A code in
// neither the switch nor kLoginErrors comes back as kIgnored with no log line.
DeviceEventReaction ReactToDeviceEvent(int code, int devType) {
    DeviceEventReaction r;
    switch (code) {
    case 200:
        r.kind = DeviceEventReaction::kInfo;
        r.logString = lang::kLoggingIn;
        return r;
    case 205:
        r.kind = DeviceEventReaction::kInfo;
        r.logString = lang::kReconnected;
        return r;
    case 201:
    case 204:
        r.kind = DeviceEventReaction::kLoginOk;
        r.logString = lang::kLoginSucceeded;
        r.deviceImage = kImgDevLoggedIn;
        r.loggedIn = 1;
        return r;
    case 202:
        r.kind = DeviceEventReaction::kLoginFailed;
        r.logString = lang::kLoginFailed;
        r.deviceImage = kImgDevIdle;
        // Other kinds stay logging in until the operator logs them out.
        if (KindOf(devType).login.failureEnds) r.loggingIn = 0;
        r.clearRestore = true;
        return r;
    case 203:
        r.kind = DeviceEventReaction::kLost;
        r.logString = lang::kConnectionLostReconnecting;
        r.deviceImage = kImgDevLoggingIn;
        // The login id and loggingIn are kept here, unlike in event 206, which ends the connection
        // state altogether.
        r.loggedIn = 0;
        return r;
    case 206:
        r.kind = DeviceEventReaction::kClosed;
        r.logString = lang::kDeviceDisconnected;
        r.deviceImage = kImgDevIdle;
        r.loggingIn = 0;
        r.loggedIn = 0;
        r.clearLoginId = true;
        return r;
    default: break;
    }
    for (const ErrorLine& e : kLoginErrors) {
        if (e.code == code) {
            r.kind = DeviceEventReaction::kLoginError;
            r.logString = e.logString;
            // Only the login id goes; the image and both login flags stay as they were.
            r.clearLoginId = true;
            return r;
        }
    }
    return r;
}

int ChannelImageAfterLogin(int devType, bool hasLiveHandle) {
    return KindOf(devType).tree.shownAfterLogin && hasLiveHandle ? kImgChnShown : kImgChnIdle;
}

bool ScrambleUid(const char* uid, char* out, size_t outSize, const char* alphabet) {
    if (!out || outSize == 0) return false;
    out[0] = 0;
    // The indexes below run from 0 to 61 (10 digits and two times 26 letters), so a shorter
    // alphabet would be read past its end.
    if (!alphabet || std::strlen(alphabet) != 62) return false;
    size_t n = 0;
    // Stops one byte early to leave room for the NUL. A null uid gives an empty text and still
    // returns true.
    for (; uid && uid[n] && n + 1 < outSize; ++n) {
        unsigned char c = static_cast<unsigned char>(uid[n]);
        int i = -1;
        if (c >= '0' && c <= '9')
            i = c - '0';
        else if (c >= 'a' && c <= 'z')
            i = 10 + (c - 'a');
        else if (c >= 'A' && c <= 'Z')
            i = 36 + (c - 'A');
        // For example 'b' takes entry 11 and 'C' entry 38, while '-' stays '-'.
        out[n] = i >= 0 ? alphabet[i] : static_cast<char>(c);
    }
    out[n] = 0;
    return true;
}

bool RightsCopy::Load(std::string_view loginName, const Reader& read) {
    // The walk fills locals, and the members change only after it ends, so a read failing halfway
    // cannot leave a mixed copy.
    NewUserCfg found{};
    bool any = false;
    for (int index = 0; index < static_cast<int>(NewUserCfg::kUsers); ++index) {
        NewUserCfg record{};
        if (!read(index, record)) return false;
        size_t len = strnlen(record.userName, sizeof(record.userName));
        // This also means an empty loginName never matches a record.
        if (len == 0) break;
        // A name that fills its field without a terminator compares as it stands.
        if (std::string_view(record.userName, len) == loginName) {
            found = record;
            any = true;
        }
    }
    m_record = found;
    m_found = any;
    return true;
}

// Rights 0-9 ignore the channel and return the stored byte itself, so test for non-zero rather
// than for 1.
int RightsCopy::Check(int right, int channel) const {
    if (!m_found) return 0;
    const NewUserCfg& r = m_record;
    if (right == 0) return r.right0;
    if (right == 1) return r.right1;
    if (right >= 2 && right <= 5) return r.rights2to5[right - 2];
    if (right == 6 || right == 7) return r.rights6to7[right - 6];
    if (right == 8) return r.right8;
    if (right == 9) return r.right9;
    if (right < 10 || right > 19) return 0;
    int k = right - 10;
    constexpr int kMapChannels = int(sizeof r.channelRightMap[0]) * 8;
    // The channel range must be tested before the map is indexed below.
    if (channel < 0 || channel >= kMapChannels || !r.channelRightEnable[k]) return 0;
    // Channels are packed lowest bit first: right 12 on channel 19 reads map 2, byte 2, bit 3.
    return (r.channelRightMap[k][channel / 8] >> (channel % 8)) & 1;
}

void RightsCopy::Clear() {
    m_record = NewUserCfg{};
    m_found = false;
}

}  // namespace vistrel::model
