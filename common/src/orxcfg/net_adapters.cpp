/*
 * Converts network settings between the bytes of a record and the members of NetBase, for four
 * record layouts. A table for each layout gives the offset, width and member of its fields, and
 * the same tables drive parsing, building, text widths and the clearing of passwords. Parsing
 * fills the adapter's own copy of the record and then the members; building writes the members
 * into that copy and hands it out. Bytes that no table names therefore survive from parse to
 * build, which is why a record is parsed before it is built.
 */
#include "vistrel/orxcfg/net_adapters.h"

#include <cstddef>
#include <cstring>

#include "vistrel/orxcfg/records.h"

namespace vistrel::orxcfg {

// Integers are little-endian in the record whatever the host's byte order; Bytes are copied as
// they are.
enum class Kind : uint8_t { U8, U16, U32, Bytes };

// One member at its record offset: width bytes of Bytes, or count integers.
struct NetField {
    Kind kind;
    uint16_t offset;
    uint16_t width;   // Bytes: bytes copied; integers: elements
    // Gives the member's address in the object passed in. The address also identifies the member
    // when TextWidth and ZeroOrxPasswords search a table.
    void* (*at)(NetBase&);
};

struct NetFieldTable {
    const NetField* fields;
    size_t count;
    // Layouts 2 and 3 hold one dial number, that of the record's dial mode;
    // 0 when the layout has none or holds all three.
    uint16_t currentDialNumber;
};

namespace {

using Field = NetField;

// A lambda without captures, so it converts to the plain function pointer in NetField. For an
// array member the address equals that of its first element, which lets it be compared with a char
// pointer.
#define AT(member) [](NetBase& b) -> void* { return &b.member; }

// The 216 bytes every layout starts with.
#define SHARED_FIELDS                                                                                  \
    {Kind::Bytes, 0, 4, AT(m_dwIP)}, {Kind::Bytes, 4, 4, AT(m_dwNetMask)},                             \
    {Kind::Bytes, 8, 4, AT(m_dwGateway)}, {Kind::Bytes, 12, 20, AT(m_szMac)},                          \
    {Kind::Bytes, 32, 4, AT(m_dwNtpServer)}, {Kind::U32, 36, 1, AT(m_nHttpPort)},                      \
    {Kind::U32, 40, 1, AT(m_nMediaPort)}, {Kind::Bytes, 44, 8, AT(m_byReserved1)},                     \
    {Kind::U32, 52, 1, AT(m_nTalkPort)}, {Kind::U8, 56, 1, AT(m_byIPMode)}, {Kind::U8, 57, 1, AT(m_byUpnp)}, \
    {Kind::Bytes, 58, 18, AT(m_byReserved2)}, {Kind::U32, 76, 17, AT(m_nSubQuality)},                  \
    {Kind::U32, 144, 17, AT(m_nSubFrameRate)}, {Kind::U32, 212, 1, AT(m_nDdnsType)}

// Ends at byte 484. It has a single dial user and password, and neither a dial mode nor a dial
// number.
const Field kLayout1[] = {
    SHARED_FIELDS,
    {Kind::Bytes, 216, 16, AT(m_szDdnsUser)}, {Kind::Bytes, 232, 8, AT(m_szDdnsPassword)},
    {Kind::Bytes, 240, 32, AT(m_szDdnsHost)}, {Kind::U8, 272, 1, AT(m_byDdnsEnable)},
    {Kind::U8, 273, 1, AT(m_byEmailEnable)}, {Kind::U8, 274, 1, AT(m_byReserved3)},
    {Kind::U8, 275, 1, AT(m_byDialEnable)}, {Kind::Bytes, 276, 32, AT(m_szDialUser[0])},
    {Kind::Bytes, 308, 16, AT(m_szDialPassword[0])}, {Kind::Bytes, 324, 32, AT(m_szMailSender)},
    {Kind::Bytes, 356, 16, AT(m_szMailPassword)}, {Kind::Bytes, 372, 32, AT(m_byReserved4)},
    {Kind::Bytes, 404, 32, AT(m_szMailReceiver[0])}, {Kind::Bytes, 436, 32, AT(m_szSmtpServer)},
    {Kind::U32, 468, 1, AT(m_nSmtpPort)}, {Kind::U32, 472, 1, AT(m_nMobilePort)},
    {Kind::Bytes, 476, 4, AT(m_dwDns1)}, {Kind::Bytes, 480, 4, AT(m_dwDns2)},
};

// Ends at byte 564. Bytes 276 to 307 are left out because they hold the dial number, whose slot is
// known only once the dial mode has been read.
const Field kLayout2[] = {
    SHARED_FIELDS,
    {Kind::Bytes, 216, 16, AT(m_szDdnsUser)}, {Kind::Bytes, 232, 8, AT(m_szDdnsPassword)},
    {Kind::Bytes, 240, 32, AT(m_szDdnsHost)}, {Kind::U8, 272, 1, AT(m_byDdnsEnable)},
    {Kind::U8, 273, 1, AT(m_byEmailEnable)}, {Kind::U8, 274, 1, AT(m_byDialEnable)},
    {Kind::U8, 275, 1, AT(m_byDialMode)},
    {Kind::Bytes, 308, 32, AT(m_szDialUser[0])}, {Kind::Bytes, 340, 32, AT(m_szDialUser[1])},
    {Kind::Bytes, 372, 16, AT(m_szDialPassword[0])}, {Kind::Bytes, 388, 16, AT(m_szDialPassword[1])},
    {Kind::Bytes, 404, 32, AT(m_szMailSender)}, {Kind::Bytes, 436, 16, AT(m_szMailPassword)},
    {Kind::Bytes, 452, 32, AT(m_byReserved4)}, {Kind::Bytes, 484, 32, AT(m_szMailReceiver[0])},
    {Kind::Bytes, 516, 32, AT(m_szSmtpServer)}, {Kind::U32, 548, 1, AT(m_nSmtpPort)},
    {Kind::U32, 552, 1, AT(m_nMobilePort)}, {Kind::Bytes, 556, 4, AT(m_dwDns1)},
    {Kind::Bytes, 560, 4, AT(m_dwDns2)},
};

// Ends at byte 592. It has the fields of layout 2, but user and password fields of 16 or 8 bytes
// are 20 wide here, which moves what follows. The dial number sits in the gap from 292 to 323.
const Field kLayout3[] = {
    SHARED_FIELDS,
    {Kind::Bytes, 216, 20, AT(m_szDdnsUser)}, {Kind::Bytes, 236, 20, AT(m_szDdnsPassword)},
    {Kind::Bytes, 256, 32, AT(m_szDdnsHost)}, {Kind::U8, 288, 1, AT(m_byDdnsEnable)},
    {Kind::U8, 289, 1, AT(m_byEmailEnable)}, {Kind::U8, 290, 1, AT(m_byDialEnable)},
    {Kind::U8, 291, 1, AT(m_byDialMode)},
    {Kind::Bytes, 324, 32, AT(m_szDialUser[0])}, {Kind::Bytes, 356, 32, AT(m_szDialUser[1])},
    {Kind::Bytes, 388, 20, AT(m_szDialPassword[0])}, {Kind::Bytes, 408, 20, AT(m_szDialPassword[1])},
    {Kind::Bytes, 428, 32, AT(m_szMailSender)}, {Kind::Bytes, 460, 20, AT(m_szMailPassword)},
    {Kind::Bytes, 480, 32, AT(m_byReserved4)}, {Kind::Bytes, 512, 32, AT(m_szMailReceiver[0])},
    {Kind::Bytes, 544, 32, AT(m_szSmtpServer)}, {Kind::U32, 576, 1, AT(m_nSmtpPort)},
    {Kind::U32, 580, 1, AT(m_nMobilePort)}, {Kind::Bytes, 584, 4, AT(m_dwDns1)},
    {Kind::Bytes, 588, 4, AT(m_dwDns2)},
};

// Names all three dial numbers, users and passwords and three mail receivers, so no slot depends
// on the dial mode. These fields end at byte 804.
#define LAYOUT4_FIELDS                                                                                 \
    SHARED_FIELDS,                                                                                     \
    {Kind::Bytes, 216, 20, AT(m_szDdnsUser)}, {Kind::Bytes, 236, 20, AT(m_szDdnsPassword)},            \
    {Kind::Bytes, 256, 32, AT(m_szDdnsHost)}, {Kind::U8, 288, 1, AT(m_byDdnsEnable)},                  \
    {Kind::U8, 289, 1, AT(m_byEmailEnable)}, {Kind::U8, 290, 1, AT(m_byDialEnable)},                   \
    {Kind::U8, 291, 1, AT(m_byDialMode)},                                                              \
    {Kind::Bytes, 292, 32, AT(m_szDialNumber[0])}, {Kind::Bytes, 324, 32, AT(m_szDialNumber[1])},      \
    {Kind::Bytes, 356, 32, AT(m_szDialNumber[2])},                                                     \
    {Kind::Bytes, 388, 32, AT(m_szDialUser[0])}, {Kind::Bytes, 420, 32, AT(m_szDialUser[1])},          \
    {Kind::Bytes, 452, 32, AT(m_szDialUser[2])},                                                       \
    {Kind::Bytes, 484, 20, AT(m_szDialPassword[0])}, {Kind::Bytes, 504, 20, AT(m_szDialPassword[1])},  \
    {Kind::Bytes, 524, 20, AT(m_szDialPassword[2])}, {Kind::Bytes, 544, 32, AT(m_szApn)},              \
    {Kind::Bytes, 576, 32, AT(m_szMailSender)}, {Kind::Bytes, 608, 20, AT(m_szMailPassword)},          \
    {Kind::Bytes, 628, 32, AT(m_byReserved4)},                                                         \
    {Kind::Bytes, 660, 32, AT(m_szMailReceiver[0])}, {Kind::Bytes, 692, 32, AT(m_szMailReceiver[1])},  \
    {Kind::Bytes, 724, 32, AT(m_szMailReceiver[2])}, {Kind::Bytes, 756, 32, AT(m_szSmtpServer)},       \
    {Kind::U32, 788, 1, AT(m_nSmtpPort)}, {Kind::U32, 792, 1, AT(m_nMobilePort)},                      \
    {Kind::Bytes, 796, 4, AT(m_dwDns1)}, {Kind::Bytes, 800, 4, AT(m_dwDns2)}

// The form without the mail interval, for firmware below kOrxFirmwareMail. It also serves to find
// the passwords in a layout 4 record of any accepted size.
const Field kLayout4Short[] = {LAYOUT4_FIELDS};
// Bytes 806 to 838 have no entry, so a build returns them as they were parsed.
const Field kLayout4[] = {
    LAYOUT4_FIELDS,
    {Kind::U16, 804, 1, AT(m_wMailInterval)}, {Kind::U8, 839, 1, AT(m_byReserved5)},
};

#undef LAYOUT4_FIELDS
#undef SHARED_FIELDS
#undef AT

// Takes the count from the array's type, so adding a field to a layout needs no change elsewhere.
template <size_t N>
constexpr NetFieldTable Table(const Field (&f)[N], uint16_t currentDialNumber) {
    return {f, N, currentDialNumber};
}

// Puts the lowest byte first: 34 12 in hex gives 0x1234. n must be at most 4, the width of the
// result.
uint32_t LoadLe(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The reverse of LoadLe; bits of v above n bytes are dropped.
void StoreLe(uint8_t* p, size_t n, uint32_t v) {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Copies one field from the record into its member. For U32 the width counts elements, not bytes:
// 17 elements from offset 76 take 68 bytes and end at 144, where the next field starts.
void ToModel(const Field& f, const uint8_t* copy, NetBase& model) {
    void* m = f.at(model);
    const uint8_t* p = copy + f.offset;
    switch (f.kind) {
    case Kind::U8: *static_cast<uint8_t*>(m) = p[0]; break;
    case Kind::U16: *static_cast<uint16_t*>(m) = uint16_t(LoadLe(p, 2)); break;
    case Kind::U32:
        for (size_t i = 0; i < f.width; ++i) static_cast<uint32_t*>(m)[i] = LoadLe(p + 4 * i, 4);
        break;
    // Writes only the layout's width. Where the member is wider, its remaining bytes keep their
    // old content, which is why GetText limits its reading to the same width.
    case Kind::Bytes: std::memcpy(m, p, f.width); break;
    }
}

// Mirrors ToModel and must handle the same kinds, or a parse followed by a build would change the
// record. The model is only read; it is not const because the accessor takes a plain reference.
void ToRecord(const Field& f, NetBase& model, uint8_t* copy) {
    const void* m = f.at(model);
    uint8_t* p = copy + f.offset;
    switch (f.kind) {
    case Kind::U8: p[0] = *static_cast<const uint8_t*>(m); break;
    case Kind::U16: StoreLe(p, 2, *static_cast<const uint16_t*>(m)); break;
    case Kind::U32:
        for (size_t i = 0; i < f.width; ++i) StoreLe(p + 4 * i, 4, static_cast<const uint32_t*>(m)[i]);
        break;
    case Kind::Bytes: std::memcpy(p, m, f.width); break;
    }
}

// Record copies hold passwords: cleared in a way the compiler keeps.
void Wipe(uint8_t* p, size_t n) {
    volatile uint8_t* v = p;
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

const NetFieldTable kTable1 = Table(kLayout1, 0);
// 276 here and 292 below are the starts of the 32-byte gaps that layouts 2 and 3 leave for the
// dial number.
const NetFieldTable kTable2 = Table(kLayout2, 276);
const NetFieldTable kTable3 = Table(kLayout3, 292);
const NetFieldTable kTable4Short = Table(kLayout4Short, 0);
const NetFieldTable kTable4 = Table(kLayout4, 0);

}  // namespace

// Accepts a record of any size: a short one is filled up with zeros, a long one is cut, and a null
// one counts as all zeros. With a length of 484, a record of 100 bytes is followed by 384 zeros,
// so old bytes in the copy cannot show through.
void NetBase::Parse(uint8_t* copy, size_t length, const void* record, size_t size) {
    const size_t n = record ? (size < length ? size : length) : 0;
    if (n) std::memcpy(copy, record, n);
    std::memset(copy + n, 0, length - n);
    // The fields go first because they set m_byDialMode, which then picks the slot for the dial
    // number.
    const NetFieldTable& t = Fields();
    for (size_t i = 0; i < t.count; ++i) ToModel(t.fields[i], copy, *this);
    // A dial mode beyond the three slots names no slot: the slots stay as they were.
    if (t.currentDialNumber && m_byDialMode < kNetDialModes)
        std::memcpy(m_szDialNumber[m_byDialMode], copy + t.currentDialNumber, sizeof m_szDialNumber[0]);
}

// Returns the number of bytes written, or 0 with the buffer untouched if it is null or too small.
// Bytes of a larger buffer beyond length are left alone.
size_t NetBase::Build(uint8_t* copy, size_t length, void* record, size_t size) {
    if (!record || size < length) return 0;
    const NetFieldTable& t = Fields();
    for (size_t i = 0; i < t.count; ++i) ToRecord(t.fields[i], *this, copy);
    // With a dial mode beyond the slots the record's dial number stays as parsed.
    if (t.currentDialNumber && m_byDialMode < kNetDialModes)
        std::memcpy(copy + t.currentDialNumber, m_szDialNumber[m_byDialMode], sizeof m_szDialNumber[0]);
    // Sends the whole copy, including the bytes that no field covers.
    std::memcpy(record, copy, length);
    return length;
}

// Finds the member by its address and returns its width in the current layout, or 0 if the layout
// does not hold it. The same member can differ: the DDNS password has 8 bytes in layout 1 and 20
// in layout 3. The dial number slots of layouts 2 and 3 are not in the field tables and are
// matched separately.
size_t NetBase::TextWidth(const char* member) const {
    // The accessors take a non-const reference; only addresses are compared here and nothing is
    // written.
    NetBase& self = const_cast<NetBase&>(*this);
    const NetFieldTable& t = Fields();
    for (size_t i = 0; i < t.count; ++i)
        if (t.fields[i].kind == Kind::Bytes && t.fields[i].at(self) == member) return t.fields[i].width;
    if (t.currentDialNumber)
        for (auto& slot : m_szDialNumber)
            if (slot == member) return sizeof slot;
    return 0;
}

void NetBase::SetText(char* member, size_t size, std::wstring_view text) {
    if (!member || size == 0) return;
    size_t width = TextWidth(member);
    // A member unknown to the layout may use its full size, and a layout width never goes past the
    // member's end.
    if (width == 0 || width > size) width = size;
    WriteOrxText(member, width, text);
    // Clears what a longer text or a wider layout left behind the field.
    std::memset(member + width, 0, size - width);
}

// Reads no further than the layout's width, or the whole member if the layout does not hold it.
std::wstring NetBase::GetText(const char* member, size_t size) const {
    const size_t width = TextWidth(member);
    return ReadOrxText(member, width && width < size ? width : size);
}

// The copy still holds the passwords of the last parse or build, so it is cleared before the
// memory is given back. The other three versions do the same.
NetVerOne::~NetVerOne() { Wipe(record_, sizeof record_); }
// This and the next method only supply the copy and its length; the work is done in NetBase with
// the table that Fields() returns. Versions two and three follow the same pattern.
void NetVerOne::ParseRecord(const void* record, size_t size) { Parse(record_, kSize, record, size); }
size_t NetVerOne::BuildRecord(void* record, size_t size) { return Build(record_, kSize, record, size); }
const NetFieldTable& NetVerOne::Fields() const { return kTable1; }

NetVerTwo::~NetVerTwo() { Wipe(record_, sizeof record_); }
void NetVerTwo::ParseRecord(const void* record, size_t size) { Parse(record_, kSize, record, size); }
size_t NetVerTwo::BuildRecord(void* record, size_t size) { return Build(record_, kSize, record, size); }
const NetFieldTable& NetVerTwo::Fields() const { return kTable2; }

NetVerThree::~NetVerThree() { Wipe(record_, sizeof record_); }
void NetVerThree::ParseRecord(const void* record, size_t size) { Parse(record_, kSize, record, size); }
size_t NetVerThree::BuildRecord(void* record, size_t size) { return Build(record_, kSize, record, size); }
const NetFieldTable& NetVerThree::Fields() const { return kTable3; }

NetVerFour::~NetVerFour() { Wipe(record_, sizeof record_); }
// The length comes from RecordSize() and not from a constant, since layout 4 exists in several
// sizes.
void NetVerFour::ParseRecord(const void* record, size_t size) { Parse(record_, RecordSize(), record, size); }
size_t NetVerFour::BuildRecord(void* record, size_t size) { return Build(record_, RecordSize(), record, size); }
const NetFieldTable& NetVerFour::Fields() const {
    // The firmware chooses the table, so m_firmware must be set before parsing and stay the same
    // until the build.
    return m_firmware >= kOrxFirmwareMail ? kTable4 : kTable4Short;
}

// Clears the passwords inside a raw record. False means that the size fits no known layout and the
// record was not touched, so its passwords may still be there. A command other than the user and
// network ones returns true with the record unchanged.
bool ZeroOrxPasswords(uint32_t command, uint8_t* record, size_t size) {
    if (command == ORX_USERCFG) {
        // The offsets below are right only for the full record, so another size is refused before
        // anything is written.
        if (size != kOrxUserCfgSize) return false;
        for (size_t i = 0; i < kOrxUsers; ++i)
            std::memset(record + i * sizeof(OrxUserEntry) + offsetof(OrxUserEntry, password), 0,
                        sizeof(OrxUserEntry::password));
        return true;
    }
    if (command != ORX_NETCFG) return true;
    // The layout by the record's size; the shorter forms of layout 4 hold all its passwords.
    const NetFieldTable* table = size == NetVerOne::kSize     ? &kTable1
                                 : size == NetVerTwo::kSize   ? &kTable2
                                 : size == NetVerThree::kSize ? &kTable3
                                 : size >= 808 && size <= NetVerFour::kSize ? &kTable4Short
                                                                            : nullptr;
    if (!table) return false;
    // Needed only for the addresses of its members. The fields belong to NetBase, so this one type
    // works with the tables of all layouts.
    NetVerOne probe;
    auto secret = [&](void* member) {
        if (member == probe.m_szDdnsPassword || member == probe.m_szMailPassword) return true;
        for (auto& dial : probe.m_szDialPassword)
            if (member == dial) return true;
        return false;
    };
    for (size_t i = 0; i < table->count; ++i) {
        const NetField& f = table->fields[i];
        // Fields are picked by member, so a password that moves in a table is still found. In
        // layout 1 this clears 8 bytes at 232, 16 at 308 and 16 at 356. The second test keeps the
        // write inside the record.
        if (secret(f.at(probe)) && f.offset + f.width <= size) std::memset(record + f.offset, 0, f.width);
    }
    return true;
}

}  // namespace vistrel::orxcfg
