// The checksum from which the DDNS pages make a device's default host name:
// CRC-32 with the reflected polynomial 0xEDB88320, the register starting at 0
// and no final inversion (so it differs from the usual CRC-32). Pure; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel {

uint32_t HostChecksum(const void* data, size_t size);
// The checksum as eight lower-case hexadecimal digits.
std::string HostChecksumText(std::string_view bytes);

}  // namespace vistrel
