// What the alarm input, alarm output, exception, user and users-online pages
// and their dialogs show of their records and what they write back:
// reaction bits, guard-time days, PTZ linkage numbers, the user table with
// its default rights and channel lists, and the online list.
//
// Standard C++ only; the pages call it on the dialog's thread. Stateless
// except that OnlineRows reads the process's time zone.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel/devcfg/remote_records.h"
#include "zrremote/page_services.h"

namespace zrremote {

// ---- Reactions ---------------------------------------------------------------

// The five reaction boxes in control order: "Monitor alarm", "Audio alarm",
// "Report center", "Email JPEG", "Trigger alarm output".
constexpr int kReactionBoxes = 5;
using ReactionBoxes = std::array<bool, kReactionBoxes>;
extern const uint32_t kReactionBoxBits[kReactionBoxes];
ReactionBoxes ShowReactions(uint32_t bits);
// The bits rebuilt from zero.
uint32_t ReactionBits(const ReactionBoxes& boxes);
constexpr int kTriggerBox = 4;  // the box that also enables the alarm-output tree

// ---- Guard-time days -----------------------------------------------------------

PeriodTexts ShowGuardDay(const vistrel::devcfg::ArmSchedule& s, int day);
// Runs the schedule check; when it passes, writes the day's eight segments.
// Returns the check's message (s untouched) or nullptr.
const wchar_t* ApplyGuardDay(vistrel::devcfg::ArmSchedule& s, int day, const PeriodTexts& periods);

// ---- PTZ linkage ---------------------------------------------------------------

// Numbers are stored in a byte: 1 .. 255.
constexpr int kPtzMin = 1, kPtzMax = 255;
// One spin step: up from kPtzMax or above gives kPtzMin, down from kPtzMin or below gives kPtzMax.
int PtzStep(int number, bool up);
// A typed number clamped to 1 .. 255.
uint8_t PtzNumber(std::wstring_view text);

// ---- Alarm output and exception pages -------------------------------------------

constexpr int kDelayPositions = 7;
constexpr int kExceptionKinds = 8;
// The delay list position of a stored value; -1 when outside the list.
int DelayPosition(uint32_t stored);

// ---- User accounts --------------------------------------------------------------

constexpr int kUserNameBytes = 31, kPasswordBytes = 15;
constexpr int kLocalRights = 10, kRemoteRights = 14, kChannelSlots = 64;

struct UserRow {
    std::wstring number, name, type;
    int entry;
};
// One row per entry with a name, numbered from 1.
std::vector<UserRow> UserRows(const vistrel::devcfg::RemoteUserCfg& r);
const wchar_t* UserTypeText(uint8_t type);  // "" for unknown types
// The first entry whose name equals name exactly; -1 when none.
int FindUser(const vistrel::devcfg::RemoteUserCfg& r, std::wstring_view name);
// "admin" and "default" cannot be deleted.
bool IsProtectedUser(std::wstring_view name);

// The fields of the add and edit dialogs. type: position in the type list.
struct UserForm {
    std::wstring name, password, confirm, address;
    int type = 0;
    std::array<std::wstring, 6> mac;
};
// What the edit dialog shows and which of its fields can change.
struct UserEditView {
    UserForm form;
    bool administrator = false;  // type list holds only "admin"; name and type fixed
    bool defaultUser = false;    // name and passwords fixed
};
UserEditView ShowUserEdit(const vistrel::devcfg::RemoteUserEntry& e);

enum class UserResult { Ok, Full, NameEmpty, NameExists, PasswordMismatch, BadAddress, Protected };
// The message of a refusal; nullptr for Ok.
const wchar_t* UserMessage(UserResult r);

// Adds into the first free entry with the type's default rights and, for the
// channels 0 .. channels - 1, its channel lists. *entry gets the entry used.
UserResult AddUser(vistrel::devcfg::RemoteUserCfg& r, const UserForm& f, int channels, int* entry = nullptr);
// Clears the entry (all bytes) unless its user is protected.
UserResult DeleteUser(vistrel::devcfg::RemoteUserCfg& r, int entry);
// Stores the edit dialog's fields into the entry: a type change sets the new
// type's general rights and keeps the rest; administrators keep name and
// type 2; "default" keeps name and password.
UserResult EditUser(vistrel::devcfg::RemoteUserCfg& r, int entry, const UserForm& f);

// ---- Rights dialog --------------------------------------------------------------

// Channel-list kinds of the local (0-3) and remote (0-3) lists.
constexpr int kRightKinds = 4;
uint8_t* KindChannels(vistrel::devcfg::RemoteUserEntry& e, bool remote, int kind);
// The right (index into the local or remote rights) that opens a kind.
int OpeningRight(bool remote, int kind);
using ChannelStates = std::array<bool, kChannelSlots>;
ChannelStates LoadChannels(const uint8_t* list, int channels);
// The states of the channels 0 .. channels - 1 followed by zeros: 64 bytes.
void StoreChannels(uint8_t* list, const ChannelStates& states, int channels);
bool IsAdminUser(const vistrel::devcfg::RemoteUserEntry& e);

// ---- Users online ---------------------------------------------------------------

struct OnlineRow {
    std::wstring number, name, mode, time, address;
};
// Rows of the first count entries (count limited to 0 .. 16 and to the
// entries that lie wholly in size bytes); login time in local time.
std::vector<OnlineRow> OnlineRows(const uint8_t* buffer, size_t size, long count);

}  // namespace zrremote
