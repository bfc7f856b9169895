/*
 * Turns alarm and user-account records into page values and writes the page's choices back,
 * working on the caller's record and keeping no state of its own. Schedule texts pass
 * CheckSchedulePeriods before a byte is stored. Account changes run their name, password and
 * address checks first, so a refusal leaves the record untouched. An entry whose name starts with
 * a zero byte counts as free: deleting zeroes an entry and adding takes the first free one. Rights
 * and channel lists are addressed by type and kind numbers through the small tables here.
 */
#include "zrremote/alarm_user_pages.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "vistrel/date_time.h"

namespace zrremote {

using vistrel::devcfg::ArmSchedule;
using vistrel::devcfg::RemoteOnlineUser;
using vistrel::devcfg::RemoteUserCfg;
using vistrel::devcfg::RemoteUserEntry;

// ---- Reactions ---------------------------------------------------------------

const uint32_t kReactionBoxBits[kReactionBoxes] = {vistrel::devcfg::kReactionMonitor, vistrel::devcfg::kReactionAudio,
                                                   vistrel::devcfg::kReactionCenter, vistrel::devcfg::kReactionEmail,
                                                   vistrel::devcfg::kReactionAlarmOut};

ReactionBoxes ShowReactions(uint32_t bits) {
    ReactionBoxes b{};
    for (int i = 0; i < kReactionBoxes; ++i) b[size_t(i)] = (bits & kReactionBoxBits[i]) != 0;
    return b;
}

// Builds the value from zero, so bits of the stored value that belong to no box are not carried
// over; a caller that needs them must merge them itself.
uint32_t ReactionBits(const ReactionBoxes& boxes) {
    uint32_t bits = 0;
    for (int i = 0; i < kReactionBoxes; ++i)
        if (boxes[size_t(i)]) bits |= kReactionBoxBits[i];
    return bits;
}

// ---- Guard-time days -----------------------------------------------------------

PeriodTexts ShowGuardDay(const ArmSchedule& s, int day) {
    PeriodTexts t;
    // An unknown day gives 32 empty texts rather than zeros.
    if (day < 0 || day >= int(ArmSchedule::kDays)) return t;
    for (size_t k = 0; k < ArmSchedule::kSegments; ++k) {
        const auto& g = s.segments[day][k];
        t[4 * k] = std::to_wstring(g.startHour);
        t[4 * k + 1] = std::to_wstring(g.startMinute);
        t[4 * k + 2] = std::to_wstring(g.endHour);
        t[4 * k + 3] = std::to_wstring(g.endMinute);
    }
    return t;
}

const wchar_t* ApplyGuardDay(ArmSchedule& s, int day, const PeriodTexts& periods) {
    // The check comes before the day test, so bad texts are reported even when no valid day is
    // chosen. It also has to precede the loop, because the casts to uint8_t below keep only the
    // low byte and refuse nothing.
    if (const wchar_t* message = CheckSchedulePeriods(periods)) return message;
    // No message here means nothing was wrong with the texts, not that something was written.
    if (day < 0 || day >= int(ArmSchedule::kDays)) return nullptr;
    for (size_t k = 0; k < ArmSchedule::kSegments; ++k) {
        auto& g = s.segments[day][k];
        g.startHour = uint8_t(LeadingNumber(periods[4 * k]));
        g.startMinute = uint8_t(LeadingNumber(periods[4 * k + 1]));
        g.endHour = uint8_t(LeadingNumber(periods[4 * k + 2]));
        g.endMinute = uint8_t(LeadingNumber(periods[4 * k + 3]));
    }
    return nullptr;
}

// ---- PTZ linkage ---------------------------------------------------------------

int PtzStep(int number, bool up) {
    // Steps past either end wrap round to the other. A number that starts outside the range is
    // pulled to the nearest end when stepped towards it.
    if (up) return number >= kPtzMax ? kPtzMin : std::max(number + 1, kPtzMin);
    return number <= kPtzMin ? kPtzMax : std::min(number - 1, kPtzMax);
}

uint8_t PtzNumber(std::wstring_view text) {
    // Clamping happens in long long before the cast, so a huge number ends at kPtzMax instead of
    // wrapping in the byte. Text without digits counts as 0 and is clamped likewise.
    return uint8_t(std::clamp<long long>(LeadingNumber(text), kPtzMin, kPtzMax));
}

int DelayPosition(uint32_t stored) { return stored < uint32_t(kDelayPositions) ? int(stored) : -1; }

// ---- User accounts --------------------------------------------------------------

namespace {

struct TypeDefaults {
    std::vector<int> local, remote;
    bool allLists;  // all eight lists, else the local playback list only
};
// Indexed by user type, 0 or 1. The numbers are positions in localRights and remoteRights that a
// new account of the type starts with.
const TypeDefaults kDefaults[2] = {
    {{2, 4, 9}, {2, 4, 13}, true},
    {{0, 1, 2, 8, 9}, {0, 1, 2, 6, 7, 13}, false},
};

// Only sets rights and clears none, so on an entry already in use the type's defaults are added to
// what it holds. Type 2, the administrator, has no row in the table and is left alone.
void SetGeneralRights(RemoteUserEntry& e, int type) {
    if (type < 0 || type > 1) return;
    for (int i : kDefaults[type].local) e.localRights[i] = 1;
    for (int i : kDefaults[type].remote) e.remoteRights[i] = 1;
}

// Bounds a device's channel count to the slots of a list, so loops over the result cannot run past
// its end.
int Channels(int channels) { return std::clamp(channels, 0, kChannelSlots); }

// The name as its field holds it: code page 936, cut to 31 bytes.
std::string FieldName(std::wstring_view name) {
    // Going through a field of the stored size makes the name comparable with StoredName: two long
    // names that differ only after the cut count as the same user.
    char field[32] = {};
    vistrel::cfg::WriteGbk(field, name);
    return std::string(field, strnlen(field, sizeof field));
}

// The raw bytes up to the terminator or the end of the field, whichever comes first, so a name
// filling the whole field is still read within bounds.
std::string StoredName(const RemoteUserEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// All six edits filled with one or two hexadecimal digits: the MAC is stored;
// anything else leaves it as it was.
void StoreMac(RemoteUserEntry& e, const std::array<std::wstring, 6>& mac) {
    // Digits are gathered here first, so a bad sixth edit cannot leave a half-written address in
    // the entry.
    uint8_t bytes[6];
    for (size_t i = 0; i < 6; ++i) {
        const std::wstring& t = mac[i];
        if (t.empty() || t.size() > 2) return;
        int v = 0;
        for (wchar_t c : t) {
            int d = HexDigit(c);
            if (d < 0) return;
            // Shifts the earlier digit up by one place: "a5" gives 10 * 16 + 5 = 165.
            v = v * 16 + d;
        }
        bytes[i] = uint8_t(v);
    }
    std::memcpy(e.mac, bytes, sizeof bytes);
}

// The checks both dialogs share after the name.
UserResult CheckPasswords(const UserForm& f) {
    if (f.password != f.confirm) return UserResult::PasswordMismatch;
    // An empty address is accepted without a check.
    if (!f.address.empty()) {
        std::string ascii;
        // Replacing other characters with '?' makes the address check fail. A plain cast to char
        // could turn one into a digit: U+0131 would become 0x31, the character '1'.
        for (wchar_t c : f.address) ascii += c < 0x80 ? char(c) : '?';
        if (!IsValidIPv4(ascii)) return UserResult::BadAddress;
    }
    return UserResult::Ok;
}

// The name must not be empty, since it would match every free entry; both callers refuse that
// first. except is the entry being edited, which may keep its own name, or -1 to compare with all.
bool NameTaken(const RemoteUserCfg& r, const std::string& name, int except) {
    for (int i = 0; i < int(RemoteUserCfg::kUsers); ++i)
        if (i != except && StoredName(r.users[i]) == name) return true;
    return false;
}

}  // namespace

const wchar_t* UserTypeText(uint8_t type) {
    static const wchar_t* const texts[] = {L"Normal", L"Operator", L"Administrator"};
    return type < 3 ? texts[type] : L"";
}

std::vector<UserRow> UserRows(const RemoteUserCfg& r) {
    std::vector<UserRow> rows;
    for (int i = 0; i < int(RemoteUserCfg::kUsers); ++i) {
        const RemoteUserEntry& e = r.users[i];
        if (!e.name[0]) continue;
        // The shown number counts rows while the last member keeps the index in the record. With
        // entries 0 and 3 in use, the rows are numbered 1 and 2 but carry 0 and 3.
        rows.push_back({std::to_wstring(rows.size() + 1), vistrel::cfg::ReadGbk(e.name), UserTypeText(e.userType), i});
    }
    return rows;
}

int FindUser(const RemoteUserCfg& r, std::wstring_view name) {
    for (int i = 0; i < int(RemoteUserCfg::kUsers); ++i)
        if (r.users[i].name[0] && vistrel::cfg::ReadGbk(r.users[i].name) == name) return i;
    return -1;
}

bool IsProtectedUser(std::wstring_view name) { return name == L"admin" || name == L"default"; }

bool IsAdminUser(const RemoteUserEntry& e) { return StoredName(e) == "admin"; }

const wchar_t* UserMessage(UserResult r) {
    switch (r) {
    case UserResult::Ok: return nullptr;
    case UserResult::Full: return L"Achieve max user number";
    case UserResult::NameEmpty: return L"User name is empty";
    case UserResult::NameExists: return L"User name has existed";
    case UserResult::PasswordMismatch: return L"Password inconsistent";
    case UserResult::BadAddress: return L"Illegal IP address";
    case UserResult::Protected: return L"User can not be deleted";
    }
    return nullptr;
}

// The search for a free entry comes first, so a full table reports Full whatever the form holds.
// No byte of r changes until every check has passed.
UserResult AddUser(RemoteUserCfg& r, const UserForm& f, int channels, int* entry) {
    int free = -1;
    for (int i = 0; i < int(RemoteUserCfg::kUsers) && free < 0; ++i)
        if (!r.users[i].name[0]) free = i;
    if (free < 0) return UserResult::Full;
    std::string name = FieldName(f.name);
    if (name.empty()) return UserResult::NameEmpty;
    if (NameTaken(r, name, -1)) return UserResult::NameExists;
    if (UserResult c = CheckPasswords(f); c != UserResult::Ok) return c;
    RemoteUserEntry& e = r.users[free];
    // Address, rights and channel lists are only added to here, so an empty address or an
    // ungranted right keeps what the free entry held. DeleteUser zeroes the whole entry for that
    // reason too, not just the name.
    if (!f.address.empty()) vistrel::cfg::WriteGbk(e.allowedAddress, f.address);
    vistrel::cfg::WriteGbk(e.password, f.password);
    vistrel::cfg::WriteGbk(e.name, f.name);
    // Type 2 from the form becomes 1 and a missing selection (-1) becomes 0, so this path creates
    // no administrator and the index into kDefaults stays valid.
    int type = std::clamp(f.type, 0, 1);
    e.userType = uint8_t(type);
    SetGeneralRights(e, type);
    int n = Channels(channels);
    std::vector<uint8_t*> lists{e.playbackChannels};
    if (kDefaults[type].allLists) {
        lists.push_back(e.previewChannels);
        for (auto& l : e.channelLists) lists.push_back(l);
    }
    for (uint8_t* l : lists) std::fill(l, l + n, uint8_t(1));
    // An incomplete MAC does not refuse the account; the entry just keeps its MAC bytes.
    StoreMac(e, f.mac);
    if (entry) *entry = free;
    return UserResult::Ok;
}

// An index outside the table is answered with Ok and changes nothing.
UserResult DeleteUser(RemoteUserCfg& r, int entry) {
    if (entry < 0 || entry >= int(RemoteUserCfg::kUsers)) return UserResult::Ok;
    if (IsProtectedUser(vistrel::cfg::ReadGbk(r.users[entry].name))) return UserResult::Protected;
    std::memset(&r.users[entry], 0, sizeof r.users[entry]);
    return UserResult::Ok;
}

UserEditView ShowUserEdit(const RemoteUserEntry& e) {
    UserEditView v;
    v.form.name = vistrel::cfg::ReadGbk(e.name);
    v.administrator = e.userType == 2;
    v.defaultUser = !v.administrator && StoredName(e) == "default";
    // The administrator's type 2 is shown as 0; EditUser ignores the form's type for that account,
    // so the 0 is not written back.
    v.form.type = v.administrator ? 0 : e.userType;
    v.form.password = v.form.confirm = vistrel::cfg::ReadGbk(e.password);
    v.form.address = vistrel::cfg::ReadGbk(e.allowedAddress);
    for (size_t i = 0; i < 6; ++i) {
        wchar_t t[4];
        // Two digits per byte, the form StoreMac accepts, so an unedited address is stored back
        // unchanged.
        std::swprintf(t, 4, L"%02x", e.mac[i]);
        v.form.mac[i] = t;
    }
    return v;
}

UserResult EditUser(RemoteUserCfg& r, int entry, const UserForm& f) {
    if (entry < 0 || entry >= int(RemoteUserCfg::kUsers)) return UserResult::Ok;
    RemoteUserEntry& e = r.users[entry];
    // What is fixed is decided from the stored entry, not from the form: the administrator and the
    // default user keep their names, and the default user its password as well.
    UserEditView fixed = ShowUserEdit(e);
    bool keepName = fixed.administrator || fixed.defaultUser;
    std::string name = keepName ? StoredName(e) : FieldName(f.name);
    if (!keepName) {
        if (name.empty()) return UserResult::NameEmpty;
        if (NameTaken(r, name, entry)) return UserResult::NameExists;
    }
    // The two password texts must agree even for the default user, whose password is then not
    // written.
    if (UserResult c = CheckPasswords(f); c != UserResult::Ok) return c;
    // Written even when empty, so clearing the edit removes the stored address, unlike in AddUser.
    vistrel::cfg::WriteGbk(e.allowedAddress, f.address);
    if (!fixed.defaultUser) vistrel::cfg::WriteGbk(e.password, f.password);
    if (!keepName) vistrel::cfg::WriteGbk(e.name, f.name);
    // Default rights are added only when the type really changes, so saving an unchanged type does
    // not bring back rights switched off earlier. The channel lists stay as they are.
    if (!fixed.administrator && f.type != e.userType && f.type >= 0 && f.type <= 1) {
        e.userType = uint8_t(f.type);
        SetGeneralRights(e, f.type);
    }
    StoreMac(e, f.mac);
    return UserResult::Ok;
}

// ---- Rights dialog --------------------------------------------------------------

uint8_t* KindChannels(RemoteUserEntry& e, bool remote, int kind) {
    // Local: playback, record, PTZ, backup. Remote: playback, preview, manual record, PTZ.
    if (kind < 0 || kind >= kRightKinds) return nullptr;
    if (remote) {
        uint8_t* lists[] = {e.channelLists[0], e.previewChannels, e.channelLists[2], e.channelLists[4]};
        return lists[kind];
    }
    uint8_t* lists[] = {e.playbackChannels, e.channelLists[1], e.channelLists[3], e.channelLists[5]};
    return lists[kind];
}

// Takes the same kind range as KindChannels; kind 3, for example, gives 8 locally and 0 remotely.
// The -1 for an unknown kind must be tested before it is used as an index.
int OpeningRight(bool remote, int kind) {
    static const int local[] = {2, 1, 0, 8}, remoteRights[] = {2, 7, 1, 0};
    if (kind < 0 || kind >= kRightKinds) return -1;
    return remote ? remoteRights[kind] : local[kind];
}

ChannelStates LoadChannels(const uint8_t* list, int channels) {
    ChannelStates s{};
    // Only a stored 1 counts as on; slots from the channel count upwards stay false.
    for (int i = 0; i < Channels(channels); ++i) s[size_t(i)] = list[i] == 1;
    return s;
}

void StoreChannels(uint8_t* list, const ChannelStates& states, int channels) {
    int n = Channels(channels);
    // Covers every slot, not just the device's channels: with 4 channels, slots 4 and up are set
    // to 0 whatever they held.
    for (int i = 0; i < kChannelSlots; ++i) list[i] = i < n && states[size_t(i)] ? 1 : 0;
}

// ---- Users online ---------------------------------------------------------------

std::vector<OnlineRow> OnlineRows(const uint8_t* buffer, size_t size, long count) {
    std::vector<OnlineRow> rows;
    long n = std::clamp<long>(count, 0, long(RemoteOnlineUser::kMax));
    // The reported count is cut to the records that lie wholly inside size, so a short reply
    // yields fewer rows and a trailing partial record is never read.
    n = std::min<long>(n, long(size / sizeof(RemoteOnlineUser)));
    for (long i = 0; i < n; ++i) {
        RemoteOnlineUser u;
        // Copied out because the byte buffer need not be aligned for the record type.
        std::memcpy(&u, buffer + size_t(i) * sizeof u, sizeof u);
        OnlineRow row;
        row.number = std::to_wstring(i + 1);
        row.name = vistrel::cfg::ReadGbk(u.name);
        row.mode = u.loginMode ? L"Local" : L"Remote";
        std::tm tm{};
        const bool ok = vistrel::LocalTimeParts(int64_t(u.loginTime), &tm);
        char text[32];
        // When the time cannot be converted or formatted, the row is still listed, with an empty
        // time.
        if (ok && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm))
            row.time.assign(text, text + std::strlen(text));
        row.address = vistrel::cfg::ReadGbk(u.address);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace zrremote
