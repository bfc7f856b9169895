// Version texts, number and address checks, DDNS blocks, protocols and users.
#include "classic_logic.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

// Turns device record values into the texts the setup pages show, and checks or stores what was
// typed or picked. Wide texts with numbers go through one formatting helper, while lookups that
// find nothing answer with -1, an empty text or the value read before. No state is kept here: the
// records and the user count belong to the caller and change in place, so AddUser and DeleteUser
// must be given the same count from call to call.
const wchar_t* const g_BaudRates[15] = {L"50",   L"75",   L"110",   L"150",   L"300",   L"600",   L"1200",  L"2400",
                                        L"4800", L"9600", L"19200", L"38400", L"57600", L"76800", L"115200"};

namespace vistrel::classic {

namespace {

template <class... A>
std::wstring Format(const wchar_t* format, A... args) {
    // Room for 127 characters and the terminator. swprintf returns a negative number when the text
    // does not fit, and the result is then an empty string, not a cut one.
    wchar_t buffer[128];
    const int n = std::swprintf(buffer, 128, format, args...);
    return n > 0 ? std::wstring(buffer, size_t(n)) : std::wstring();
}

bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

}  // namespace

std::wstring SerialBaudText(int index) {
    if (index < 0 || index >= kBaudCount) return {};
    return index == 14 ? L"115.2k" : g_BaudRates[index];
}

std::wstring SoftwareVersionText(const ClassicDeviceCfg& c) {
    if (c.softwareVersion1 != 0)
        return Format(L"V%d.%d.%d build %02d%02d%02d", int(c.softwareVersion1), int(c.softwareVersion2),
                      int(c.softwareVersion3), int(c.softwareBuildYear), int(c.softwareBuildMonth),
                      int(c.softwareBuildDay));
    // Two-number form: the 16 bits at 94 (byte 95 is 0) and the 16 bits at 92.
    const int second = c.softwareVersion2 | c.softwareVersion1 << 8;
    // softwareVersion1 is 0 on this path, so second equals softwareVersion2: 0, 3 and 41 give
    // V3.41.
    return Format(L"V%d.%d build %02d%02d%02d", second, int(c.softwareVersion3), int(c.softwareBuildYear),
                  int(c.softwareBuildMonth), int(c.softwareBuildDay));
}

std::wstring EncoderVersionText(const ClassicDeviceCfg& c) {
    return Format(L"V%d.%d build %02d%02d%02d", int(c.encoderVersion1), int(c.encoderVersion2),
                  int(c.encoderBuildYear & 0xF82F), int(c.encoderBuildMonth), int(c.encoderBuildDay));
}

std::wstring PanelVersionText(const ClassicDeviceCfg& c) { return Format(L"V%u", unsigned(c.panelVersion)); }

std::wstring HardwareVersionText(const ClassicDeviceCfg& c) { return Format(L"0x%x", unsigned(c.hardwareVersion)); }

bool ParseNumberInRange(std::wstring_view text, int64_t minimum, int64_t maximum, uint32_t* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    int64_t value = 0;
    // Without a digit the loop ends at once and value stays 0, so "abc" passes for 0-65535 but
    // fails for 1-65535.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > (int64_t(1) << 40)) break;  // far past any range; stop before overflow
    }
    if (negative) value = -value;
    if (value < minimum || value > maximum) return false;
    // A negative value inside the range wraps, so -1 is stored as 0xFFFFFFFF. On failure *out
    // keeps what it held.
    if (out) *out = uint32_t(value);
    return true;
}

std::string DottedText(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", a, b, c, d);
    return buffer;
}

std::wstring MacText(const uint8_t m[6]) {
    return Format(L"%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

bool CheckMacText(std::wstring_view text) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool colon = i % 3 == 2;
        if (colon ? text[i] != L':' : !IsHex(text[i])) return false;
    }
    return true;
}

DdnsTexts DdnsBlockTexts(const DdnsCfg& cfg, size_t i) {
    const devcfg::DdnsProvider* p = cfg.Provider(i);
    if (!p) return {};
    return {cfg::ReadGbk(p->user), cfg::ReadGbk(p->password), cfg::ReadGbk(p->domain), cfg::ReadGbk(p->server)};
}

bool StoreDdnsBlock(DdnsCfg& cfg, size_t i, const DdnsTexts& t) {
    devcfg::DdnsProvider* p = cfg.Provider(i);
    if (!p) return false;
    cfg::WriteGbk(p->user, t.user);
    cfg::WriteGbk(p->password, t.password);
    cfg::WriteGbk(p->domain, t.domain);
    cfg::WriteGbk(p->server, t.server);
    return true;
}

int ProtocolIndexOf(const PtzProtocolList& list, uint16_t type) {
    for (size_t i = 0; i < list.Count(); ++i)
        if (list.entries[i].type == type) return int(i);
    return -1;
}

uint16_t ProtocolToStore(const PtzProtocolList& list, int selection, uint16_t read) {
    // The sign is tested before the cast, because -1 as size_t would become a huge index.
    const PtzProtocolList::Entry* e = selection >= 0 ? list.At(size_t(selection)) : nullptr;
    return e ? uint16_t(e->type) : read;
}

bool AddUser(ClassicUserCfg& cfg, size_t& count, const ClassicUserEntry& entry) {
    if (count >= ClassicUserCfg::kMaxUsers) return false;
    cfg.users[count++] = entry;
    return true;
}

int DeleteUser(ClassicUserCfg& cfg, size_t& count, size_t index) {
    // The first test also catches an empty list; the second keeps the shift below inside the users
    // array.
    if (index >= count || count > ClassicUserCfg::kMaxUsers) return -1;
    for (size_t u = index; u + 1 < count; ++u) cfg.users[u] = cfg.users[u + 1];
    // After the shift the last user stands in two places. The old copy is cleared while count
    // still includes it.
    std::memset(&cfg.users[count - 1], 0, sizeof(ClassicUserEntry));
    --count;
    // The user who moved up takes the selection: of three users, deleting 0 selects 0 and deleting
    // 2 selects 1.
    if (index < count) return int(index);
    return count ? int(count - 1) : -1;
}

}  // namespace vistrel::classic
