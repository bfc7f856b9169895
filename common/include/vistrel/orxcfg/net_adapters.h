// The network record (command 4) in its four firmware layouts of 484, 564,
// 592 and 844/848 bytes, and one model of it. NetBase is the model the
// network page shows and edits; NetVerOne to NetVerFour each keep a copy of
// their layout's record and copy fields between it and the model. Fields a
// layout lacks stay untouched in the model; record bytes the model does not
// carry go back as they were parsed.
//
// Plain objects owned by the page, used on its thread. Integers are held as
// numbers; an IPv4 member holds the record's four bytes as a little-endian
// u32 (first octet in the low byte); texts are the record's GBK bytes,
// zero-padded and not terminated when they fill a member (read them with
// GetText, store them with SetText).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vistrel/orxcfg/catalogue.h"

namespace vistrel::orxcfg {

constexpr size_t kNetSubEntries = 17;
constexpr size_t kNetDialModes = 3;

// A layout's member positions (defined with the adapters).
struct NetFieldTable;

class NetBase {
public:
    NetBase() = default;
    NetBase(const NetBase&) = default;
    NetBase& operator=(const NetBase&) = default;
    virtual ~NetBase() = default;

    // Copies the layout's full length from record into the adapter's copy and
    // sets every member the layout carries. Bytes beyond size count as zero.
    virtual void ParseRecord(const void* record, size_t size) = 0;
    // Writes every member the layout carries into the copy, then copies the
    // whole copy (RecordSize() bytes) to record. Returns RecordSize(), or 0
    // with nothing written when size is smaller.
    virtual size_t BuildRecord(void* record, size_t size) = 0;

    // Length of the adapter's record copy.
    virtual size_t RecordSize() const = 0;
    // 1 to 4.
    virtual int Layout() const = 0;
    // Width in the record of a text member of this model (one element of a
    // dial or receiver array), 0 when the layout lacks it.
    size_t TextWidth(const char* member) const;
    // Stores text into a text member as GBK, cut on a character boundary to
    // the layout's width of that member (to the member's size when the layout
    // lacks it), zero-padded over the member's full size.
    template <size_t N> void SetText(char (&member)[N], std::wstring_view text) { SetText(member, N, text); }
    void SetText(char* member, size_t size, std::wstring_view text);
    // The text of a text member, read no further than the layout's width of
    // it (the member's size when the layout lacks it).
    template <size_t N> std::wstring GetText(const char (&member)[N]) const { return GetText(member, N); }
    std::wstring GetText(const char* member, size_t size) const;

    uint32_t m_dwIP = 0;
    uint32_t m_dwNetMask = 0;
    uint32_t m_dwGateway = 0;
    char m_szMac[20] = {};
    uint32_t m_dwNtpServer = 0;
    uint32_t m_nHttpPort = 0;
    uint32_t m_nMediaPort = 0;
    uint8_t m_byReserved1[8] = {};
    uint32_t m_nTalkPort = 0;
    uint8_t m_byIPMode = 0;          // 0 static, 1 dynamic
    uint8_t m_byUpnp = 0;
    uint8_t m_byReserved2[18] = {};
    uint32_t m_nSubQuality[kNetSubEntries] = {};
    uint32_t m_nSubFrameRate[kNetSubEntries] = {};
    uint32_t m_nDdnsType = 0;
    char m_szDdnsUser[20] = {};
    char m_szDdnsPassword[20] = {};
    char m_szDdnsHost[32] = {};
    uint8_t m_byDdnsEnable = 0;
    uint8_t m_byEmailEnable = 0;
    uint8_t m_byReserved3 = 0;
    uint8_t m_byDialEnable = 0;
    uint8_t m_byDialMode = 0;        // 0 wired PPPoE, 1 3G or CDMA, 2 WCDMA
    char m_szDialNumber[kNetDialModes][32] = {};
    char m_szDialUser[kNetDialModes][32] = {};
    char m_szDialPassword[kNetDialModes][20] = {};
    char m_szApn[32] = {};
    char m_szMailSender[32] = {};
    char m_szMailPassword[20] = {};
    uint8_t m_byReserved4[32] = {};
    char m_szMailReceiver[3][32] = {};
    char m_szSmtpServer[32] = {};
    uint32_t m_nSmtpPort = 0;
    uint32_t m_nMobilePort = 0;
    uint32_t m_dwDns1 = 0;
    uint32_t m_dwDns2 = 0;
    uint16_t m_wMailInterval = 0;    // seconds
    uint8_t m_byReserved5 = 0;

protected:
    // The layout's member positions; defined with the adapters.
    virtual const NetFieldTable& Fields() const = 0;
    // The shared parse and build over a record copy of length bytes.
    void Parse(uint8_t* copy, size_t length, const void* record, size_t size);
    size_t Build(uint8_t* copy, size_t length, void* record, size_t size);
};

class NetVerOne final : public NetBase {
public:
    static constexpr size_t kSize = 484;
    NetVerOne() = default;
    ~NetVerOne() override;
    void ParseRecord(const void* record, size_t size) override;
    size_t BuildRecord(void* record, size_t size) override;
    size_t RecordSize() const override { return kSize; }
    int Layout() const override { return 1; }

private:
    const NetFieldTable& Fields() const override;
    uint8_t record_[kSize] = {};
};

class NetVerTwo final : public NetBase {
public:
    static constexpr size_t kSize = 564;
    NetVerTwo() = default;
    ~NetVerTwo() override;
    void ParseRecord(const void* record, size_t size) override;
    size_t BuildRecord(void* record, size_t size) override;
    size_t RecordSize() const override { return kSize; }
    int Layout() const override { return 2; }

private:
    const NetFieldTable& Fields() const override;
    uint8_t record_[kSize] = {};
};

class NetVerThree final : public NetBase {
public:
    static constexpr size_t kSize = 592;
    NetVerThree() = default;
    ~NetVerThree() override;
    void ParseRecord(const void* record, size_t size) override;
    size_t BuildRecord(void* record, size_t size) override;
    size_t RecordSize() const override { return kSize; }
    int Layout() const override { return 3; }

private:
    const NetFieldTable& Fields() const override;
    uint8_t record_[kSize] = {};
};

// 848 bytes from firmware 0x30020 on (with the mail interval at 804 and the
// byte at 839), 844 bytes below.
class NetVerFour final : public NetBase {
public:
    static constexpr size_t kSize = 848;
    static constexpr size_t kShortSize = 844;
    NetVerFour(int32_t instance, uint32_t firmware) : m_instance(instance), m_firmware(firmware) {}
    ~NetVerFour() override;
    void ParseRecord(const void* record, size_t size) override;
    size_t BuildRecord(void* record, size_t size) override;
    size_t RecordSize() const override { return m_firmware >= kOrxFirmwareMail ? kSize : kShortSize; }
    int Layout() const override { return 4; }
    int32_t instance() const { return m_instance; }
    uint32_t firmware() const { return m_firmware; }

private:
    const NetFieldTable& Fields() const override;
    int32_t m_instance;
    uint32_t m_firmware;
    uint8_t record_[kSize] = {};
};

// Zeroes the passwords in a record of a DevType 1 command as it travels: the user record's
// (command 6, 720 bytes) and the network record's DDNS, dial and mail passwords (command 4, its
// layout told by its size: 484, 564, 592, or 808 to 848). True when record holds no password
// any more (other commands hold none); false, with record untouched, for a user or network
// record of another size.
bool ZeroOrxPasswords(uint32_t command, uint8_t* record, size_t size);

}  // namespace vistrel::orxcfg
