// Slot rules, provider lists, derived hosts and choice lists of the newer
// network records.
#include "vistrel/devcfg/newer_net_records.h"

#include <cstring>

#include "vistrel/host_checksum.h"
#include "vistrel/text_convert.h"

namespace vistrel::devcfg {

namespace {

// Compares fields as the texts FieldText reads from them, with N as the bound, instead of
// comparing the raw arrays byte by byte.
template <size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
    return FieldText(a, N) == FieldText(b, N);
}

constexpr char kCrcDomain[] = "dyndns.brevanto.example.net";
constexpr char kMacDomain[] = "dns-e.example.net";

}  // namespace

// Writes at most count bytes and zeroes the rest of those count bytes; what lies beyond them stays
// as it was, apart from one possible terminator. Returns the bytes of text written.
size_t WriteUtf8Slot(char* slot, size_t size, size_t count, std::wstring_view text) {
    if (!slot || size == 0) return 0;
    if (count > size) count = size;
    const std::string utf8 = WideToUtf8(text);
    // FitUtf8 picks the length to copy, and the memset below relies on it being no more than
    // count.
    const size_t n = FitUtf8(utf8, count);
    std::memcpy(slot, utf8.data(), n);
    std::memset(slot + n, 0, count - n);
    // A text that fills all count bytes gets its zero in the next byte, if the slot has one. With
    // size 32 and count 31 that is slot[31]; with count 32 the text has no terminator.
    if (n == count && count < size) slot[count] = 0;
    return n;
}

size_t ReplaceSlotText(char* slot, size_t size, size_t count, std::wstring_view text, bool utf8) {
    if (!slot || size == 0) return 0;
    // Clears the whole slot, not just count bytes as WriteUtf8Slot does, so nothing of a longer
    // old text survives. It also means no terminator has to be added afterwards when count is
    // below size.
    std::memset(slot, 0, size);
    if (count > size) count = size;
    const std::string bytes = utf8 ? WideToUtf8(text) : WideToGbk(text);
    // The cut must match the encoding chosen above, since the two encodings have different
    // character lengths.
    const size_t n = utf8 ? FitUtf8(bytes, count) : FitGbk(bytes, count);
    std::memcpy(slot, bytes.data(), n);
    return n;
}

// Type 0 selects the wcdma fields and type 1 the cdma fields; another type gives four empty texts.
Modem3gTexts Read3gSet(const NewNetCfg& c, uint32_t type) {
    if (type == 0)
        return {cfg::ReadUtf8(c.wcdmaUser), cfg::ReadUtf8(c.wcdmaPassword), cfg::ReadUtf8(c.wcdmaDial),
                cfg::ReadUtf8(c.wcdmaApn)};
    if (type == 1)
        return {cfg::ReadUtf8(c.cdmaUser), cfg::ReadUtf8(c.cdmaPassword), cfg::ReadUtf8(c.cdmaDial),
                cfg::ReadUtf8(c.cdmaApn)};
    return {};
}

void Write3gSet(NewNetCfg* c, uint32_t type, const Modem3gTexts& t) {
    // Types above 1 have no fields in the record, so the call leaves it untouched. This mirrors
    // the empty result of Read3gSet.
    if (!c || type > 1) return;
    const bool w = type == 0;
    WriteUtf8Slot(w ? c->wcdmaUser : c->cdmaUser, kNetTextBytes, t.user);
    WriteUtf8Slot(w ? c->wcdmaPassword : c->cdmaPassword, kNetTextBytes, t.password);
    WriteUtf8Slot(w ? c->wcdmaDial : c->cdmaDial, kNetTextBytes, t.dial);
    WriteUtf8Slot(w ? c->wcdmaApn : c->cdmaApn, kNetTextBytes, t.apn);
}

bool NetCfgChanged(const NewNetCfg& a, const NewNetCfg& b) {
    // The 20 bytes from ipAddress onwards are compared as one block, so this line depends on the
    // order and size of the fields there. Both modem sets are compared whatever modem3gType says.
    return a.netType != b.netType || std::memcmp(a.ipAddress, b.ipAddress, 20) != 0 ||
           !SameText(a.pppoeUser, b.pppoeUser) || !SameText(a.pppoePassword, b.pppoePassword) ||
           a.modem3gType != b.modem3gType || !SameText(a.wcdmaApn, b.wcdmaApn) || !SameText(a.cdmaApn, b.cdmaApn) ||
           !SameText(a.wcdmaDial, b.wcdmaDial) || !SameText(a.cdmaDial, b.cdmaDial) ||
           !SameText(a.wcdmaUser, b.wcdmaUser) || !SameText(a.wcdmaPassword, b.wcdmaPassword) ||
           !SameText(a.cdmaUser, b.cdmaUser) || !SameText(a.cdmaPassword, b.cdmaPassword);
}

std::vector<uint8_t> ListedDdnsProviders(const NewDdnsCfg& c) {
    std::vector<uint8_t> out;
    for (uint8_t code : c.providers) {
        // A zero ends the list, while a code without a text is merely skipped: 4, 9, 13, 0, 5
        // yields 4 and 13.
        if (code == 0) break;
        if (DdnsProviderText(code)) out.push_back(code);
    }
    return out;
}

// Returns null for an unknown code, which ListedDdnsProviders uses as its test. A provider added
// here becomes listable at once.
const char* DdnsProviderText(uint32_t code) {
    switch (code) {
    case 4: return "www.dns-a.example.net";
    case 5: return "www.dns-b.example.net";
    case 13: return kCrcDomain;
    case 14: return "dns-d.example.net";
    case 15: return kMacDomain;
    default: return nullptr;
    }
}

// Gives upper-case pairs joined by colons. DdnsCrcHost takes its checksum over exactly this text,
// so a change of case or separator would change the derived host name.
std::string MacText(const uint8_t mac[6]) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 6; ++i) {
        if (i) s += ':';
        s += kDigits[mac[i] >> 4];
        s += kDigits[mac[i] & 0xF];
    }
    return s;
}

std::string DdnsCrcHost(const uint8_t mac[6]) { return HostChecksumText(MacText(mac)) + "." + kCrcDomain; }

// Uses the same digits without colons: bytes 00 1A 2B 3C 4D 5E give 001A2B3C4D5E, then a dot and
// kMacDomain.
std::string DdnsMacHost(const uint8_t mac[6]) {
    std::string text = MacText(mac), digits;
    for (char ch : text)
        if (ch != ':') digits += ch;
    return digits + "." + kMacDomain;
}

// The providers list is not compared, so a difference there alone does not count as a change.
bool DdnsCfgChanged(const NewDdnsCfg& a, const NewDdnsCfg& b) {
    return a.enable != b.enable || a.provider != b.provider || a.updatePeriod != b.updatePeriod ||
           !SameText(a.userName, b.userName) || !SameText(a.password, b.password) ||
           !SameText(a.hostName, b.hostName) || !SameText(a.email, b.email);
}

std::vector<ChoiceEntry> AttachmentChoiceList(const NewEmailCfg& c) {
    std::vector<ChoiceEntry> out;
    for (uint32_t i = 0; i < NewEmailCfg::kChoices; ++i) {
        const int v = c.attachmentChoices[i];
        // A zero in first place is a real choice; a later zero ends the list. Choices 0, 3, 5, 0
        // give three entries, the first shown as kNoPictures.
        if (i > 0 && v == 0) break;
        // The second member is the position in the list, not the number of pictures, so 5 in third
        // place carries 2. IntervalChoiceList differs here and carries the value itself.
        out.push_back({v == 0 ? kNoPictures : v, i});
    }
    return out;
}

std::vector<ChoiceEntry> IntervalChoiceList(const NewEmailCfg& c) {
    std::vector<ChoiceEntry> out;
    for (uint32_t i = 0; i < NewEmailCfg::kChoices; ++i) {
        const int v = c.intervalChoices[i];
        if (i > 0 && v == 0) break;
        // Both members hold the interval: a choice of 30 gives 30 and 30, wherever it stands in
        // the list.
        out.push_back({v, uint32_t(v)});
    }
    return out;
}

// The two choice lists are left out of the comparison; only the selected attachments and
// captureInterval count.
bool EmailCfgChanged(const NewEmailCfg& a, const NewEmailCfg& b) {
    return a.smtpPort != b.smtpPort || a.ssl != b.ssl || !SameText(a.smtpServer, b.smtpServer) ||
           !SameText(a.sender, b.sender) || !SameText(a.password, b.password) || !SameText(a.receiver1, b.receiver1) ||
           !SameText(a.receiver2, b.receiver2) || !SameText(a.receiver3, b.receiver3) ||
           a.attachments != b.attachments || a.captureInterval != b.captureInterval;
}

bool FtpCfgChanged(const NewFtpCfg& a, const NewFtpCfg& b) {
    return a.enable != b.enable || a.ftpPort != b.ftpPort || a.activeMode != b.activeMode ||
           !SameText(a.ftpServer, b.ftpServer) || !SameText(a.userName, b.userName) ||
           !SameText(a.password, b.password) || !SameText(a.remoteDir, b.remoteDir);
}

}  // namespace vistrel::devcfg
