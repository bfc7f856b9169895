// What the classic setup pages compute apart from their windows: the version
// texts, the combo mappings that keep a device value no entry shows, number
// fields with their ranges, addresses, MAC texts, the DDNS provider blocks, the
// user list's add and delete, and the decoder baud table g_BaudRates.
//
// Portable and stateless; called by the pages on the user-interface thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lang_ids.h"
#include "vistrel/devcfg/classic_records.h"

// The decoder page's baud texts, index 0-14 (the serial page shows index 14 as "115.2k").
extern const wchar_t* const g_BaudRates[15];

namespace vistrel::classic {

using devcfg::ClassicDeviceCfg;
using devcfg::ClassicUserCfg;
using devcfg::ClassicUserEntry;
using devcfg::DdnsCfg;
using devcfg::PtzProtocolList;

constexpr int kBaudCount = 15;
// The serial page's baud text of index i ("50" .. "76800", "115.2k"); empty outside 0-14.
std::wstring SerialBaudText(int index);

// Versions page texts.
std::wstring SoftwareVersionText(const ClassicDeviceCfg& cfg);
std::wstring EncoderVersionText(const ClassicDeviceCfg& cfg);
std::wstring PanelVersionText(const ClassicDeviceCfg& cfg);
std::wstring HardwareVersionText(const ClassicDeviceCfg& cfg);

// A combo of entries 0..count-1 whose index is the stored value: the index to
// select for a device value (-1, no selection, when no entry shows it), and the
// value to store for a selection (the value read while nothing is selected).
constexpr int ComboIndexOf(uint32_t value, int count) { return value < uint32_t(count) ? int(value) : -1; }
template <class T>
constexpr T ComboValue(int selection, T read) {
    return selection >= 0 ? T(selection) : read;
}
// Entries that show value - base (device number 1-255 at 0-254, network card 1-5 at 0-4).
constexpr int ComboIndexOfBased(uint32_t value, uint32_t base, int count) {
    return value >= base && value - base < uint32_t(count) ? int(value - base) : -1;
}
template <class T>
constexpr T ComboValueBased(int selection, T base, T read) {
    return selection >= 0 ? T(selection + base) : read;
}
constexpr int kDeviceNumbers = 255;
constexpr int kCardTypes = 5;

// A typed number: leading blanks, one sign, the digits up to the first other
// character (0 when there are none). True, with *out set, when it lies in
// [minimum, maximum]; false for anything else (never cut to 16 bits).
bool ParseNumberInRange(std::wstring_view text, int64_t minimum, int64_t maximum, uint32_t* out);

// "a.b.c.d" of four bytes, and whether a first byte starts a multicast address.
std::string DottedText(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
constexpr bool IsMulticastFirstByte(unsigned first) { return first >= 224 && first <= 239; }

// "%02x:%02x:%02x:%02x:%02x:%02x"
std::wstring MacText(const uint8_t mac[6]);
// Exactly 17 characters, ':' at 2, 5, 8, 11 and 14, hexadecimal digits elsewhere.
bool CheckMacText(std::wstring_view text);

// ---- DDNS provider blocks ----
constexpr int kDdnsProviderEntries = 3;  // "lpServer", "DynDns", the third provider
struct DdnsTexts {
    std::wstring user, password, domain, server;
};
// The texts of block i; empty texts when the record has no block i.
DdnsTexts DdnsBlockTexts(const DdnsCfg& cfg, size_t i);
// Stores the texts into block i (each cut to its field); false, nothing
// stored, when the record has no block i. Port and kept bytes stay.
bool StoreDdnsBlock(DdnsCfg& cfg, size_t i, const DdnsTexts& texts);

// ---- PTZ protocols ----
// Entry index of the first protocol of that type among the valid ones; -1 when none.
int ProtocolIndexOf(const PtzProtocolList& list, uint16_t type);
// The type to store for a selection; the value read while nothing (or no valid entry) is selected.
uint16_t ProtocolToStore(const PtzProtocolList& list, int selection, uint16_t read);

// ---- device users ----
// Language strings of priorities 0, 1, 2 follow each other.
static_assert(lang::kNormal == lang::kLowDeviceUserPriority + 1 && lang::kHighDeviceUserPriority == lang::kNormal + 1);
// False (nothing changed) when count already is kMaxUsers; else the entry goes to
// position count and count grows.
bool AddUser(ClassicUserCfg& cfg, size_t& count, const ClassicUserEntry& entry);
// Removes user index: later users move up one, the last used entry is zeroed.
// Returns the user to select afterwards (-1 none). Nothing happens for an index
// outside the list (returns -1).
int DeleteUser(ClassicUserCfg& cfg, size_t& count, size_t index);

}  // namespace vistrel::classic
