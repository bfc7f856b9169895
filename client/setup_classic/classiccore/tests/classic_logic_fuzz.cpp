// Fuzzes the classic setup pages' portable logic with device records of any content: the
// input fills the device, DDNS, PTZ protocol and user records (zeros past its end) and its
// first bytes pick the indexes and the typed text. Properties: the texts a block shows, once
// stored, read back the same and leave the port, the other blocks and the kept bytes alone;
// protocol lookups only name valid entries; deleting and adding users keeps the list's count
// and leaves no stale entry behind; a number taken from typed text lies in its range; every
// MAC text passes the MAC check.
#include <cstring>
#include <string>

#include "classic_logic.h"

using namespace vistrel::classic;
using namespace vistrel::devcfg;

namespace {

struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    template <class T>
    void Fill(T* record) {
        uint8_t* out = reinterpret_cast<uint8_t*>(record);
        std::memset(out, 0, sizeof(T));
        const size_t n = size - at < sizeof(T) ? size - at : sizeof(T);
        std::memcpy(out, data + at, n);
        at += n;
    }
};

bool SameTexts(const DdnsTexts& a, const DdnsTexts& b) {
    return a.user == b.user && a.password == b.password && a.domain == b.domain && a.server == b.server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    const size_t block = data[0] % 12;  // 10 and 11 have no block
    const int selection = int(int8_t(data[1]));
    const size_t userIndex = data[2] % 40;
    const int64_t minimum = int8_t(data[3]) * 1000LL, maximum = minimum + data[4] * 97LL;
    std::wstring typed;
    for (size_t i = 5; i < 16; ++i) typed += wchar_t(data[i] < 0x80 ? data[i] : 0x4E00 + data[i]);
    Input in{data, size, 16};

    static ClassicDeviceCfg device;
    static DdnsCfg ddns, stored;
    static PtzProtocolList protocols;
    static ClassicUserCfg users, before;
    in.Fill(&device);
    in.Fill(&ddns);
    in.Fill(&protocols);
    in.Fill(&users);

    const size_t textBound = sizeof(ClassicDeviceCfg);
    for (const std::wstring& t : {SoftwareVersionText(device), EncoderVersionText(device), PanelVersionText(device),
                                  HardwareVersionText(device)})
        if (t.size() > textBound) __builtin_trap();

    const DdnsTexts shown = DdnsBlockTexts(ddns, block);
    stored = ddns;
    if (StoreDdnsBlock(stored, block, shown) != (block < DdnsCfg::kProviders)) __builtin_trap();
    const DdnsTexts once = DdnsBlockTexts(stored, block);
    DdnsCfg twice = stored;
    StoreDdnsBlock(twice, block, once);
    if (!SameTexts(once, DdnsBlockTexts(twice, block))) __builtin_trap();
    if (std::memcmp(&twice, &stored, sizeof stored) != 0) __builtin_trap();
    for (size_t i = 0; i < DdnsCfg::kProviders; ++i) {
        const DdnsProvider &a = ddns.providers[i], &b = stored.providers[i];
        if (i != block && std::memcmp(&a, &b, sizeof a) != 0) __builtin_trap();
        if (a.port != b.port || std::memcmp(a.kept, b.kept, sizeof a.kept) != 0) __builtin_trap();
    }
    if (ddns.enabled != stored.enabled || ddns.provider != stored.provider ||
        std::memcmp(ddns.kept1884, stored.kept1884, sizeof ddns.kept1884) != 0)
        __builtin_trap();

    const uint16_t type = uint16_t(data[5] | data[6] << 8);
    const int found = ProtocolIndexOf(protocols, type);
    if (found >= 0 && (size_t(found) >= protocols.Count() || protocols.entries[found].type != type)) __builtin_trap();
    const uint16_t chosen = ProtocolToStore(protocols, selection, 0xBEEF);
    if (selection < 0 || size_t(selection) >= protocols.Count()) {
        if (chosen != 0xBEEF) __builtin_trap();
    } else if (chosen != uint16_t(protocols.entries[selection].type)) {
        __builtin_trap();
    }

    size_t count = users.UserCount();
    before = users;
    const int next = DeleteUser(users, count, userIndex);
    const size_t had = before.UserCount();
    if (userIndex >= had) {
        if (next != -1 || count != had || std::memcmp(&users, &before, sizeof users) != 0) __builtin_trap();
    } else {
        if (count != had - 1 || next >= int(count) || (count > 0 && next < 0)) __builtin_trap();
        static const ClassicUserEntry zero{};
        if (std::memcmp(&users.users[count], &zero, sizeof zero) != 0) __builtin_trap();
        if (!AddUser(users, count, before.users[userIndex]) || count != had) __builtin_trap();
    }
    while (count < ClassicUserCfg::kMaxUsers)
        if (!AddUser(users, count, before.users[0])) __builtin_trap();
    if (AddUser(users, count, before.users[0]) || count != ClassicUserCfg::kMaxUsers) __builtin_trap();

    uint32_t number = 0;
    if (ParseNumberInRange(typed, minimum, maximum, &number) &&
        (int64_t(int32_t(number)) < minimum || int64_t(int32_t(number)) > maximum))
        __builtin_trap();
    if (!CheckMacText(MacText(data + 7))) __builtin_trap();
    if (ComboIndexOfBased(type, 1, kDeviceNumbers) >= kDeviceNumbers) __builtin_trap();
    return 0;
}
