// Builders and tables of the newer device records.
#include "vistrel/devcfg/newer_records.h"

#include "vistrel/bytes.h"
#include "vistrel/devcfg/net_test.h"

#include <cstring>

namespace vistrel::devcfg {

// Codes are single bits and the rows are not in code order, so a row's position can't be derived
// from its code.
const OutputResolution kOutputResolutionList[kOutputResolutions] = {
    {1, "CVBS"},
    {8, "800 X 600 (4:3)"},
    {16, "1024 X 768 (4:3)"},
    {64, "1280 X 1024 (5:4)"},
    {2, "1280 X 720 (16:9)"},
    {128, "1920 X 1080 (16:9)"},
    {4, "1280 X 800 (16:10)"},
    {32, "1366 X 768 (16:10)"},
    {256, "1440 X 900 (16:10)"},
};

NewOutputCfg MakeOutputCfg(const NewDeviceCfg& device) {
    auto src = reinterpret_cast<const uint8_t*>(&device);
    NewOutputCfg out;
    out.outputResolution = device.outputResolution;
    // Copies by byte position, from offset 16 and from offset 0 of the device record. Inserting a
    // field early in NewDeviceCfg would silently shift what is sent.
    std::memcpy(out.deviceBytes16, src + 16, sizeof out.deviceBytes16);
    std::memcpy(out.deviceBytes0, src, sizeof out.deviceBytes0);
    return out;
}

NewVideoStandardCfg MakeVideoStandardCfg(uint32_t standard, const NewVideoSystemCfg& shadow) {
    // Starts from zeroes, so whatever the two assignments don't set is sent as zero.
    NewVideoStandardCfg out{};
    out.videoStandard = standard;
    out.system = shadow;
    return out;
}

// The index is a list position, not an hour offset: 8 is GMT-04:30 and 14 is GMT. Returns null
// past the end.
const char* TimeZoneName(size_t index) {
    static const char* const kNames[kTimeZones] = {
        "GMT-12:00", "GMT-11:00", "GMT-10:00", "GMT-09:00", "GMT-08:00", "GMT-07:00", "GMT-06:00",
        "GMT-05:00", "GMT-04:30", "GMT-04:00", "GMT-03:30", "GMT-03:00", "GMT-02:00", "GMT-01:00",
        "GMT",       "GMT+01:00", "GMT+02:00", "GMT+03:00", "GMT+03:30", "GMT+04:00", "GMT+04:30",
        "GMT+05:00", "GMT+05:30", "GMT+05:45", "GMT+06:00", "GMT+06:30", "GMT+07:00", "GMT+08:00",
        "GMT+09:00", "GMT+09:30", "GMT+10:00", "GMT+11:00", "GMT+12:00", "GMT+13:00",
    };
    return index < kTimeZones ? kNames[index] : nullptr;
}

// Months count from 0. February has 28 days here whatever the year, and a month past 11 gives 0.
int DaysInMonth(size_t month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month < 12 ? kDays[month] : 0;
}

std::vector<uint8_t> NetTestAddressPayload(const uint8_t address[4], const uint8_t gateway[4],
                                           const uint8_t mask[4]) {
    ByteWriter w;
    // The payload is the number 1 followed by address, gateway and mask, 16 bytes in all. The
    // gateway comes before the mask.
    w.u32(1);
    w.bytes(address, 4);
    w.bytes(gateway, 4);
    w.bytes(mask, 4);
    return w.take();
}

std::vector<uint8_t> NetTestUpnpPayload(uint32_t index) {
    ByteWriter w;
    w.u32(index);
    return w.take();
}

}  // namespace vistrel::devcfg
