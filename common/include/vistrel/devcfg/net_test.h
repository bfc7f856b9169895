// Payloads of the newer setup's network tests (DVR_TestNetWork data), built
// by the network and UPnP pages and sent as they stand by the test thread.
#pragma once
#include <cstdint>
#include <vector>

namespace vistrel::devcfg {

enum NetTestType : uint32_t {
    kNetTestAddress = 0,
    kNetTestEmail = 3,
    kNetTestDdns = 4,
    kNetTestFtp = 5,
    kNetTestUpnp = 6,
};
constexpr size_t kNetTestDataBytes = 1024;

// Type 0, 16 bytes: u32 1, then address, gateway and mask, first octet first.
std::vector<uint8_t> NetTestAddressPayload(const uint8_t address[4], const uint8_t gateway[4],
                                           const uint8_t mask[4]);
// Type 6, 4 bytes: the chosen index.
std::vector<uint8_t> NetTestUpnpPayload(uint32_t index);

}  // namespace vistrel::devcfg
