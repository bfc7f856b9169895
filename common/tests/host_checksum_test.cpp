/*
 * Checks the checksum and its eight-digit lowercase hex text on fixed inputs, then the number
 * alone on a table of cases.
 */
#include "vistrel/host_checksum.h"

#include <gtest/gtest.h>

#include <string>

#include "host_checksum_cases.inc"

using vistrel::HostChecksum;
using vistrel::HostChecksumText;

TEST(HostChecksum, KnownValues) {
    EXPECT_EQ(HostChecksum("abc", 3), 0xca6598d0u);
    EXPECT_EQ(HostChecksumText("abc"), "ca6598d0");
    EXPECT_EQ(HostChecksum("", 0), 0u);  // the register starts at 0 and is not inverted
    EXPECT_EQ(HostChecksumText(""), "00000000");
}

TEST(HostChecksum, AgreesWithZlibOnRandomInputs) {
    for (const ChecksumCase& c : kChecksumCases) {
        const std::string hex = c.hex;
        std::string bytes;
        // Two hex digits make one byte, so "ca65" becomes 0xca and 0x65.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        EXPECT_EQ(HostChecksum(bytes.data(), bytes.size()), uint32_t(c.expected)) << hex;
    }
}
