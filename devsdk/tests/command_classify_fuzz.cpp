// Fuzzes the command connection's handling of whole packets: any InfoType with any payload,
// one after another. Records: type byte (below 0x80 the InfoType itself, else a word no
// device sends), 16-bit length, payload. Properties, against a model of the dispatch: the
// device information is the first 420 bytes of the last DEVICE_INFO long enough to hold it;
// an alarm report reaches the sink only whole, with its words; the playback sink sees every
// playback packet exactly as sent; the last answer code is the one the last answered packet
// set; ignored packets are the unknown and the short ones.
#include <cstring>
#include <vector>

#include "sorvik/command_connection.h"

using namespace sorvik;

namespace {

uint32_t Le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Sink : PlaybackSink {
    uint32_t type = 0;
    std::vector<uint8_t> got;
    int calls = 0;
    bool Take(uint32_t infoType, const uint8_t* payload, size_t size) override {
        ++calls;
        type = infoType;
        got.assign(payload, payload + size);
        return size % 2 == 0;  // the test's rule: even sizes are taken
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t ipv4 = 0x0401A8C0u;  // 192.168.1.4
    CommandConnection c(nullptr, LoginWords{}, 7, ipv4, 5050, Timings{});
    Sink playback;
    c.SetPlaybackSink(&playback);
    int alarms = 0;
    AlarmReport lastReport{};
    bool addressOk = true;
    c.SetAlarmSink([&](const AlarmReport& r, const char* address, uint16_t port) {
        ++alarms;
        lastReport = r;
        if (std::strcmp(address, "192.168.1.4") != 0 || port != 5050) addressOk = false;
    });

    std::vector<uint8_t> info;
    int32_t code = kCodeNone;
    uint32_t ignored = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t sel = data[at];
        const size_t want = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t n = want < size - at ? want : size - at;
        ReceivedPacket p;
        p.head.infoType = sel < 0x80 ? sel : 0x01010101u * sel;
        p.head.totalSize = uint32_t(n + kPacketOverhead);
        p.head.idCode = 7;
        p.payload.assign(data + at, data + at + n);
        at += n;

        const uint32_t t = p.head.infoType;
        const int32_t answer = AnswerCodeFor(t);
        const int alarmsBefore = alarms, playsBefore = playback.calls;
        c.Classify(p);

        int expectAlarms = 0, expectPlays = 0;
        if (answer == kUnknownInfoType) {
            ++ignored;
        } else if (t == DEVICE_INFO) {
            if (n < kDeviceInfoSize) {
                ++ignored;
            } else {
                info.assign(p.payload.begin(), p.payload.begin() + kDeviceInfoSize);
                code = answer;
            }
        } else if (t == ALARM_IN || t == ALARM_OUT) {
            if (n < (t == ALARM_IN ? 12u : 8u)) {
                ++ignored;
            } else {
                expectAlarms = 1;
                code = answer;
                const uint8_t* w = p.payload.data();
                const AlarmReport want = t == ALARM_IN ? AlarmReport{16, Le(w) - 1, Le(w + 4), Le(w + 8)}
                                                       : AlarmReport{16, 25, Le(w), Le(w + 4)};
                if (std::memcmp(&want, &lastReport, sizeof want) != 0) __builtin_trap();
            }
        } else if (t == PLAY_FILE_PES_PACKET || t == PLAY_FILE_INDEX || t == 26 || t == 28) {
            expectPlays = 1;
            if (playback.type != t || playback.got != p.payload) __builtin_trap();
            const bool taken = n % 2 == 0;
            if (!(t == 28 || (t == PLAY_FILE_INDEX && !taken))) code = answer;
        } else if (answer != kCodeNone) {
            code = answer;
        }
        if (alarms - alarmsBefore != expectAlarms || playback.calls - playsBefore != expectPlays) __builtin_trap();
        if (c.lastCode() != code || c.ignoredPackets() != ignored || !addressOk) __builtin_trap();
        uint8_t held[kDeviceInfoSize];
        if (c.DeviceInfo(held) != !info.empty()) __builtin_trap();
        if (!info.empty() && std::memcmp(held, info.data(), kDeviceInfoSize) != 0) __builtin_trap();
    }
    c.SetPlaybackSink(nullptr);
    c.ClearAlarmSink();
    return 0;
}
