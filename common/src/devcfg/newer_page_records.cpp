/*
 * Translates newer device records to and from what setup pages show: PTZ list positions, hardware
 * address text, channel check boxes and user right boxes. Each conversion has a reading and a
 * storing side that must use the same mapping, or a save would alter values nobody edited. The
 * change tests compare an edited record with another copy. Out-of-range record values become -1
 * entries, which the storing side ignores.
 */
#include "vistrel/devcfg/newer_page_records.h"

#include <cstdio>
#include <cstring>

namespace vistrel::devcfg {

// A position here is the record's protocol value minus 1, so the order must stay as it is. The
// baud rate names below use the record value directly.
const char* const kPtzProtocolNames[NewPtzCfg::kProtocols] = {
    "PELCOP", "PELCOD", "LILIN", "MINKING", "NEON", "STAR", "VIDO", "DSCP", "VISCA", "SAMSUNG", "RM110", "HY"};
const char* const kPtzBaudNames[NewPtzCfg::kBaudRates] = {"110",   "300",   "600",    "1200",   "2400",
                                                          "4800",  "9600",  "19200",  "38400",  "57600",
                                                          "115200", "230400", "460800", "921600"};

PtzEntries PtzEntriesOf(const NewPtzCfg& c) {
    PtzEntries e;
    e.enabled = c.enabled <= 1 ? c.enabled : -1;
    // Addresses and protocols count from 1 in the record and from 0 in the entries: protocol 2
    // becomes entry 1, PELCOD. Protocol 0 has no entry and gives -1.
    e.address = c.address >= 1 ? c.address - 1 : -1;
    e.protocol = c.protocol >= 1 && c.protocol <= NewPtzCfg::kProtocols ? int(c.protocol) - 1 : -1;
    e.baudRate = c.baudRate < NewPtzCfg::kBaudRates ? int(c.baudRate) : -1;
    return e;
}

void TakePtzEntries(const PtzEntries& e, NewPtzCfg* c) {
    // An entry outside its range, such as the -1 from PtzEntriesOf, leaves its field alone. A
    // value the page can't show thus survives a save.
    if (e.enabled >= 0 && e.enabled <= 1) c->enabled = uint8_t(e.enabled);
    if (e.address >= 0 && e.address < int(NewPtzCfg::kAddresses)) c->address = uint8_t(e.address + 1);
    if (e.protocol >= 0 && e.protocol < int(NewPtzCfg::kProtocols)) c->protocol = uint32_t(e.protocol + 1);
    if (e.baudRate >= 0 && e.baudRate < int(NewPtzCfg::kBaudRates)) c->baudRate = uint32_t(e.baudRate);
}

bool PtzChanged(const NewPtzCfg& a, const NewPtzCfg& b) {
    return a.enabled != b.enabled || a.address != b.address || a.protocol != b.protocol || a.baudRate != b.baudRate;
}

// Writes lower-case pairs joined by dashes, the form ParseMacText reads back. The buffer holds 17
// characters and the final zero.
std::string MacText(const uint8_t (&mac)[6]) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseMacText(std::string_view text, uint8_t (&mac)[6]) {
    // Six pairs and five dashes make 12 + 5 = 17 characters.
    if (text.size() != 17) return false;
    uint8_t out[6];
    for (size_t i = 0; i < 6; ++i) {
        const int hi = HexDigit(text[3 * i]), lo = HexDigit(text[3 * i + 1]);
        // No separator follows the last pair: for i = 5 the index would be 17, just past the text.
        if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != '-')) return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    // The result is copied only once all six pairs are read, so a rejected text leaves mac
    // unchanged.
    std::memcpy(mac, out, sizeof out);
    return true;
}

size_t ChannelBlocks(int channelCount) {
    if (channelCount <= 0) return 1;
    // Rounds up, so one channel more than kShownChannels needs a second block. No channels still
    // give one block, and the result stops at kChannelBlocks.
    const size_t blocks = (size_t(channelCount) + kShownChannels - 1) / kShownChannels;
    return blocks < kChannelBlocks ? blocks : kChannelBlocks;
}

size_t ShownMapBytes(int channelCount, size_t block) {
    if (block >= kChannelBlocks || channelCount <= int(block * kShownChannels)) return 0;
    const size_t rest = size_t(channelCount) - block * kShownChannels;
    const size_t shown = rest < kShownChannels ? rest : kShownChannels;
    // Counts whole bytes, rounded up: 9 shown channels take 2. Blocks past the map or past the
    // last channel take 0, which turns the loops of ShowChannelMap and StoreChannelMap into
    // no-ops.
    return (shown + 7) / 8;
}

void ShowChannelMap(const uint8_t (&map)[16], int channelCount, ChannelBoxes* boxes, size_t block) {
    const uint8_t* bytes = map + block * (kShownChannels / 8);
    // Channel c of the block is bit c % 8 of byte c / 8, so channel 10 is bit 2 of byte 1. With 9
    // channels 16 boxes are set, as the last byte is shown whole; boxes beyond that keep their old
    // state.
    for (size_t c = 0; c < ShownMapBytes(channelCount, block) * 8; ++c) (*boxes)[c] = (bytes[c / 8] >> (c % 8)) & 1;
}

void StoreChannelMap(const ChannelBoxes& boxes, int channelCount, uint8_t (&map)[16], size_t block) {
    uint8_t* bytes = map + block * (kShownChannels / 8);
    for (size_t b = 0; b < ShownMapBytes(channelCount, block); ++b) {
        uint8_t byte = 0;
        for (size_t bit = 0; bit < 8; ++bit)
            if (boxes[b * 8 + bit]) byte |= uint8_t(1u << bit);
        // Replaces the whole byte, including bits past channelCount, with what the boxes hold.
        // Calling ShowChannelMap first keeps those spare bits. Map bytes outside the shown part
        // are not touched.
        bytes[b] = byte;
    }
}

namespace {
// The record byte of each right box, in box order.
uint8_t* RightByte(NewUserCfg& u, size_t box) {
    // Box order differs from record order: box 2 is the first byte of rights6to7, while boxes 3 to
    // 5 are in rights2to5. Boxes from 8 on are consecutive channel enables. Reading and storing
    // share this one mapping.
    switch (box) {
    case 0: return &u.right0;
    case 1: return &u.right1;
    case 2: return &u.rights6to7[0];
    case 3: return &u.rights2to5[0];
    case 4: return &u.rights2to5[1];
    case 5: return &u.rights2to5[2];
    case 6: return &u.right8;
    case 7: return &u.right9;
    default: return &u.channelRightEnable[kFirstShownChannelRight + box - 8];
    }
}
}  // namespace

RightBoxes RightBoxesOf(const NewUserCfg& user) {
    RightBoxes boxes{};
    // The cast lets RightByte serve both directions; the record is only read through it here.
    NewUserCfg& u = const_cast<NewUserCfg&>(user);
    for (size_t i = 0; i < kUserRightBoxes; ++i) boxes[i] = *RightByte(u, i) != 0;
    return boxes;
}

void StoreRightBoxes(const RightBoxes& boxes, NewUserCfg* user) {
    // Stores plain 0 or 1, so another non-zero value that read as granted is normalised to 1.
    for (size_t i = 0; i < kUserRightBoxes; ++i) *RightByte(*user, i) = boxes[i] ? 1 : 0;
}

// Returns false for other groups and leaves the boxes as they were, so the caller's current choice
// stands.
bool GroupRightBoxes(uint32_t group, RightBoxes* boxes) {
    if (group == 2) {
        boxes->fill(true);
        return true;
    }
    if (group == 4) {
        // Rights 0 and 4, enables of 12, 14 and 15.
        *boxes = RightBoxes{true, false, false, false, false, true, false, false, false, true, false, true, true};
        return true;
    }
    return false;
}

// Compares slot by slot and stops at the first difference. Names and passwords compare up to their
// terminating zero, so leftover bytes behind it don't count; maps and the block at byte 16 compare
// raw and depend on the layout.
bool UserTableChanged(const NewUserCfg* work, const NewUserCfg* shadow, size_t slots, size_t selected) {
    for (size_t i = 0; i < slots; ++i) {
        const NewUserCfg& a = work[i];
        const NewUserCfg& b = shadow[i];
        const bool differs =
            std::strncmp(a.userName, b.userName, sizeof a.userName) != 0 ||
            std::strncmp(a.password, b.password, sizeof a.password) != 0 || a.group != b.group ||
            a.bindMac != b.bindMac ||
            std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 16, reinterpret_cast<const uint8_t*>(&b) + 16, 16) != 0 ||
            a.right0 != b.right0 || a.right1 != b.right1 || std::memcmp(a.rights2to5, b.rights2to5, 4) != 0 ||
            a.rights6to7[0] != b.rights6to7[0] || a.right8 != b.right8 || a.right9 != b.right9 ||
            std::memcmp(a.channelRightMap[kFirstShownChannelRight], b.channelRightMap[kFirstShownChannelRight],
                        16 * kShownChannelRights) != 0;
        if (differs) return true;
    }
    // Channel enables are compared for the selected slot only. A selected value of slots or more
    // skips the test.
    if (selected < slots)
        return std::memcmp(work[selected].channelRightEnable + kFirstShownChannelRight,
                           shadow[selected].channelRightEnable + kFirstShownChannelRight, kShownChannelRights) != 0;
    return false;
}

}  // namespace vistrel::devcfg
