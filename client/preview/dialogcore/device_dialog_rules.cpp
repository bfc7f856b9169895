/*
 * Rules behind the device dialogs, kept apart from windows: text, numbers and raw bytes come in,
 * and formatted text, a parsed value or a refusal goes out. The refusal checks test their inputs
 * in a fixed order and return the first failure; an empty Refusal or 0 accepts the entry. For the
 * LAN search, ReadSearchRecord turns a raw record into a FoundDevice, SearchRowTexts turns that
 * into seven column texts, and ExportLine lays out seven byte strings as one fixed-length line. No
 * state is kept between calls, so callers pass in facts such as whether a name is taken.
 */
#include "device_dialog_rules.h"

#include <cstdio>
#include <cstring>

#include "device_kind.h"
#include "lang_ids.h"
#include "vistrel/bytes.h"
#include "vistrel/text_convert.h"
#include "vistrel/text_helpers.h"

namespace vistrel::devdlg {

namespace {

// The dash must pass: FormatUid sends a typed separator through this test too, and dropping it
// there would leave the next group one character too long.
bool IsUidChar(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-';
}

// Widens byte by byte, which suits the ASCII number texts made here; device names and UIDs go
// through Utf8ToWide instead.
std::wstring Widen(const char* s) { return std::wstring(s, s + std::strlen(s)); }

}  // namespace

// Groups the UID in threes: "ABCDEF" becomes "ABC-DEF", and "A--BC" becomes "ABC".
UidFormat FormatUid(std::wstring_view raw, int caret, bool backspace) {
    UidFormat out;
    if (caret < 0) caret = 0;
    if (size_t(caret) > raw.size()) caret = int(raw.size());
    // After a backspace the text stays as it is; otherwise deleting the dash of "ABC-D" would put
    // it straight back.
    if (backspace) {
        out.text.assign(raw);
        out.caret = caret;
        return out;
    }
    // One more than the characters in the current group, so 4 means a separator is due before the
    // next character.
    int counter = 1;
    bool caretSet = false;
    auto judge = [&](wchar_t c) {
        if (!IsUidChar(c)) return;
        out.text += c;
        ++counter;
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        // The caret is the output length before its raw character is handled: in "ABCD", caret 3
        // stays 3, while caret 4 becomes 5, past the added dash.
        if (!caretSet && i == size_t(caret)) {
            out.caret = int(out.text.size());
            caretSet = true;
        }
        const wchar_t c = raw[i];
        if (counter == 4) {
            counter = 0;
            if (c != L'-') {
                out.text += L'-';
                counter = 1;
            }
            judge(c);
        } else if (c == L'-') {
            // A dash inside a group is dropped with its whole run. The caret is tested at each
            // skipped index because the loop head never sees those.
            while (i + 1 < raw.size() && raw[i + 1] == L'-') {
                ++i;
                if (!caretSet && i == size_t(caret)) {
                    out.caret = int(out.text.size());
                    caretSet = true;
                }
            }
            if (i + 1 >= raw.size()) continue;
            ++i;
            if (!caretSet && i == size_t(caret)) {
                out.caret = int(out.text.size());
                caretSet = true;
            }
            judge(raw[i]);
        } else {
            judge(c);
        }
    }
    if (!caretSet) out.caret = int(out.text.size());
    return out;
}

std::wstring StripUidDashes(std::wstring_view text) {
    std::wstring s;
    for (wchar_t c : text)
        if (c != L'-') s += c;
    return s;
}

// Reads leading digits and ignores what follows, so "80x" gives 80. Without a digit it returns
// false and leaves *port alone. "-1" wraps to 4294967295, which CheckDeviceEntry refuses as a
// port.
bool ParsePort(std::wstring_view text, uint32_t* port) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return false;
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + uint64_t(text[i] - L'0');
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;  // saturates above every port
    }
    uint32_t r = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
    *port = negative ? uint32_t(0u - r) : r;
    return true;
}

// Address and port are checked for login type 0 and the UID for type 1, so leftovers in the other
// type's fields do not block the entry. An empty password is accepted.
Refusal CheckDeviceEntry(const DeviceEntry& e) {
    if (e.name.empty()) return {lang::kEnterDeviceName};
    if (!IsTextFreeOfQuote(e.name)) return {lang::kDeviceNameMustNot};
    if (e.loginType == 0 && e.address.empty()) return {lang::kEnterDeviceAddress};
    if (e.loginType == 0 && !IsTextFreeOfQuote(e.address)) return {lang::kAddressMustNotContain};
    if (e.loginType == 0 && !AddressFitsRecord(e.address))
        return {lang::kAddressDeviceDialog, lang::kMost31Characters, true};
    if (e.loginType == 0 && e.port > 65535) return {lang::kPortMustBetween0};
    if (e.loginType == 1 && e.uidField.empty()) return {lang::kEnterUID};
    if (e.loginName.empty()) return {lang::kEnterUserNameRegistrationDeviceDialogs};
    if (!IsTextFreeOfQuote(e.loginName)) return {lang::kUserNameDeviceDialog, lang::kMustNotContainSingle, false};
    if (!IsTextFreeOfQuote(e.password)) return {lang::kPasswordDeviceDialog, lang::kMustNotContainSingle, true};
    return {};
}

bool AddressFitsRecord(std::wstring_view address) {
    size_t units = address.size();
    for (wchar_t c : address) units += (uint32_t(c) >> 16) != 0;  // two units where wchar_t is wider
    return units <= kDeviceAddressUnits;
}

// Compares just what the login type uses: under type 1 a new port or address is no change.
bool ConnectionChanged(const DeviceReach& before, const DeviceReach& after) {
    if (before.loginType != after.loginType) return true;
    if (after.loginType == 1) return before.uid != after.uid;
    return after.loginType == 0 && (before.port != after.port || before.address != after.address);
}

// ---- LAN search ----

bool PasswordCutAtLogin(int devType, std::wstring_view password) {
    // The limit counts GBK bytes, not characters: five Chinese characters take ten.
    return vistrel::model::KindOf(devType).login.passwordCut && vistrel::WideToGbk(password).size() > kShortLoginBytes;
}

// Fields sit at fixed byte offsets, so the size is checked before any read. On false, *out is
// untouched.
bool ReadSearchRecord(const void* record, size_t size, FoundDevice* out) {
    if (!record || size < kSearchRecordSize) return false;
    const auto* p = static_cast<const uint8_t*>(record);
    const auto* c = static_cast<const char*>(record);
    FoundDevice d;
    d.name.assign(FieldText(c, kSearchNameBytes));
    d.channels = LoadU16(p + 36);
    d.mediaPort = LoadU16(p + 38);
    d.webPort = LoadU16(p + 40);
    std::memcpy(d.ip.data(), p + 44, 4);
    std::memcpy(d.mac.data(), p + 60, 6);
    d.uid.assign(FieldText(c + 66, kSearchUidBytes));
    *out = std::move(d);
    return true;
}

std::wstring AddressText(const FoundDevice& d) {
    char s[20];
    std::snprintf(s, sizeof s, "%d.%d.%d.%d", d.ip[0], d.ip[1], d.ip[2], d.ip[3]);
    return Widen(s);
}

std::wstring SearchRowNumber(int zeroBasedRow) {
    char s[16];
    std::snprintf(s, sizeof s, "%03d", zeroBasedRow + 1);
    return Widen(s);
}

std::array<std::wstring, 7> SearchRowTexts(const FoundDevice& d) {
    char channels[8], media[8], web[8], mac[24];
    std::snprintf(channels, sizeof channels, "%3d", d.channels);
    std::snprintf(media, sizeof media, "%d", d.mediaPort);
    std::snprintf(web, sizeof web, "%d", d.webPort);
    std::snprintf(mac, sizeof mac, "%02x-%02x-%02x-%02x-%02x-%02x", d.mac[0], d.mac[1], d.mac[2], d.mac[3], d.mac[4],
                  d.mac[5]);
    return {Utf8ToWide(d.name), Widen(channels), AddressText(d),   Widen(media),
            Widen(web),         Widen(mac),      Utf8ToWide(d.uid)};
}

namespace {
// Each offset is the sum of the widths before it, so changing a width moves all later offsets. The
// assertion checks just the end: 122 + 21 + 2 = 145.
constexpr size_t kColumnOffset[7] = {0, 36, 54, 72, 88, 102, 122};
constexpr size_t kColumnWidth[7] = {36, 18, 18, 16, 14, 20, 21};
static_assert(kColumnOffset[6] + kColumnWidth[6] + 2 == kExportLineBytes, "export line size");
}  // namespace

std::string ExportLine(const std::array<std::string, 7>& columns) {
    std::string line(kExportLineBytes - 2, ' ');
    for (size_t i = 0; i < 7; ++i) {
        const std::string_view text = FieldText(columns[i].data(), columns[i].size());
        // One byte of the column is held back for the terminator. "WEB PORT" fills bytes 88 to 95,
        // its zero goes to 96, and spaces remain up to 101.
        const size_t n = FitGbk(text, kColumnWidth[i] - 1);
        line.replace(kColumnOffset[i], n, text.substr(0, n));
        line[kColumnOffset[i] + n] = '\0';
    }
    // The line holds zero bytes, so it has to be written by its length, not as a C string.
    return line + "\r\n";
}

// Same column order as SearchRowTexts, which ExportLine's offsets rely on.
std::array<std::string, 7> ExportHeader() {
    return {"DECIVE NAME", "CHANNEL COUNT", "IP", "MEDIA PORT", "WEB PORT", "MAC", "P2P"};
}

// ---- P2P ----

std::wstring ServerTypeText(int type) { return type == 0 ? L"stun" : L"echa"; }

std::wstring ServerItemText(std::wstring_view name, std::wstring_view address, int type) {
    std::wstring s(name);
    s += L'_';
    s += address;
    s += L'_';
    return s + ServerTypeText(type);
}

// Any nonzero type shares slot 2, matching the split in ServerTypeText.
int SlotOfType(int type) { return type == 0 ? 1 : 2; }

// A slot of -1 is empty, and its type is then ignored. With slot 1 empty and a type 0 server in
// slot 2, dragging type 1 passes the type test but is refused because its own slot is taken.
int DropRefusal(bool groupHit, int slot1, int slot2, int type1, int type2, int draggedType) {
    if (!groupHit) return lang::kDropServerOntoGroup;
    if (slot1 != -1 && slot2 != -1) return lang::kGroupAlreadyHoldsTwo;
    if ((slot1 != -1 && type1 == draggedType) || (slot2 != -1 && type2 == draggedType))
        return lang::kGroupAlreadyHoldsServer;
    // A server of another type in its slot (a hand-edited table) would be overwritten.
    if ((SlotOfType(draggedType) == 1 ? slot1 : slot2) != -1) return lang::kGroupAlreadyHoldsServer;
    return 0;
}

int ServerRefusal(std::wstring_view name, bool nameTaken, std::wstring_view address, bool addressTaken,
                  std::wstring_view user, std::wstring_view password) {
    if (name.empty()) return lang::kEnterServerName;
    if (nameTaken) return lang::kServerNameAlreadyExists;
    if (address.empty()) return lang::kEnterServerAddress;
    if (addressTaken) return lang::kServerAddressAlreadyExists;
    if (!IsTextFreeOfQuote(user)) return lang::kUserNameMustNot;
    if (!IsTextFreeOfQuote(password)) return lang::kPasswordMustNotContain;
    return 0;
}

int GroupRefusal(std::wstring_view name, bool nameTaken) {
    if (name.empty()) return lang::kEnterGroupName;
    if (nameTaken) return lang::kGroupNameAlreadyExists;
    return 0;
}

}  // namespace vistrel::devdlg
