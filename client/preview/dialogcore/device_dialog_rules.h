// Rules of the device dialog, the LAN search dialog and the P2P dialogs that need
// no window: the TUTK UID formatter, the port reading and the OK-check order of
// the device dialog, the search record reader with the list's texts and the export
// file's lines, and the P2P slot, type and name checks. Pure functions, called on
// the user-interface thread (the search record reader also on the library's
// search thread).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::devdlg {

// ---- TUTK UID field ----

struct UidFormat {
    std::wstring text;
    int caret = 0;
};
// The field's text after a change: letters and digits in groups of three joined
// by "-", other characters dropped, a "-" typed inside a group removed. caret is
// the raw text's caret; the result's caret stays behind the same character.
// While backspace is set the text is left as it is.
UidFormat FormatUid(std::wstring_view raw, int caret, bool backspace);
// Every "-" removed.
std::wstring StripUidDashes(std::wstring_view text);

// ---- device dialog ----

// The port field as an unsigned whole number: leading blanks, an optional sign
// ("-" wraps around), then digits; what follows them is ignored. false when the
// field does not begin with a number.
bool ParsePort(std::wstring_view text, uint32_t* port);

struct DeviceEntry {
    std::wstring name, address, loginName, password, uidField;
    int loginType = 0;  // 0 IP, 1 TUTK
    uint32_t port = 0;
};
// The refusal of the first failed OK check: language strings first and second
// (second 0 for none), joined by a space when spaced. first == 0: accepted.
struct Refusal {
    int first = 0;
    int second = 0;
    bool spaced = false;
};
Refusal CheckDeviceEntry(const DeviceEntry& e);

// The device record holds this many UTF-16 units of address (the login block takes them
// whole: at most two bytes each in code page 936).
constexpr size_t kDeviceAddressUnits = 31;
// True when the address fits the device record whole.
bool AddressFitsRecord(std::wstring_view address);

// Devices of type 1 speak a login that carries at most 8 bytes (code page 936) of the password:
// true when this password is longer and would be cut at login.
constexpr size_t kShortLoginBytes = 8;
bool PasswordCutAtLogin(int devType, std::wstring_view password);

// How a device is reached: by address and port (login type 0) or by UID (login type 1).
struct DeviceReach {
    int loginType = 0;
    uint32_t port = 0;
    std::wstring_view address;
    std::wstring_view uid;
};
// Whether an edit changed how the device is reached (its channel rows go then).
bool ConnectionChanged(const DeviceReach& before, const DeviceReach& after);

// ---- LAN search ----

constexpr size_t kSearchRecordSize = 1112;
constexpr size_t kSearchNameBytes = 36;
constexpr size_t kSearchUidBytes = 20;

struct FoundDevice {
    std::string name;  // UTF-8, at most 36 bytes
    uint16_t channels = 0, mediaPort = 0, webPort = 0;
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 6> mac{};
    std::string uid;  // at most 20 bytes
    bool HasAddress() const { return ip[0] || ip[1] || ip[2] || ip[3]; }
    bool HasUid() const { return !uid.empty(); }
};
// Reads a search record of size bytes; false (out untouched) when it is shorter
// than a record. Name and UID end at their first zero or at their field's end.
bool ReadSearchRecord(const void* record, size_t size, FoundDevice* out);

// The list's texts of columns 1 to 7 (the row number is apart).
std::array<std::wstring, 7> SearchRowTexts(const FoundDevice& d);
std::wstring SearchRowNumber(int zeroBasedRow);
std::wstring AddressText(const FoundDevice& d);

// One 143-byte line of the export file and its CR LF: each column's text
// (code page 936) cut on a character boundary to its width less one, then a
// zero byte, the rest spaces.
std::string ExportLine(const std::array<std::string, 7>& columns);
// The header line's texts.
std::array<std::string, 7> ExportHeader();
constexpr size_t kExportLineBytes = 145;

// ---- P2P servers and groups ----

// "stun" for type 0, "echa" for every other type.
std::wstring ServerTypeText(int type);
// "name_address_type".
std::wstring ServerItemText(std::wstring_view name, std::wstring_view address, int type);
// The slot a server of this type goes to: 1 for type 0, 2 for any other.
int SlotOfType(int type);
// Refusal of a server dropped on a group: 74 no group hit, 75 both slots set,
// 76 a held server already has the dragged one's type; 0 accepted. A slot of -1
// is empty; typeOf gives a held server's type.
int DropRefusal(bool groupHit, int slot1, int slot2, int type1, int type2, int draggedType);
// Server dialog checks in order: 53, 54, 55, 56, 57, 58; 0 accepted.
int ServerRefusal(std::wstring_view name, bool nameTaken, std::wstring_view address, bool addressTaken,
                  std::wstring_view user, std::wstring_view password);
// Group dialog: 61 empty name, 62 the name exists; 0 accepted.
int GroupRefusal(std::wstring_view name, bool nameTaken);

}  // namespace vistrel::devdlg
