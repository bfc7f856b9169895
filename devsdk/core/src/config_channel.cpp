// The device object's configuration channel: configuration records checked against the shared
// catalogue, the cruise record, rights, link count and the small device requests.
#include <cstring>
#include <vector>

#include "sorvik/answers.h"
#include "sorvik/device.h"
#include "sorvik/qdsy_packet.h"
#include "sorvik/trace.h"
#include "vistrel/bytes.h"
#include "vistrel/orxcfg/catalogue.h"

namespace sorvik {
namespace {

namespace orx = vistrel::orxcfg;

constexpr uint32_t kConfigHold = 3140;  // command, length and the largest record
// The hold also carries the 4-byte command and the 4-byte length, so the record itself may take at
// most 3140 - 8 = 3132 bytes.
constexpr uint32_t kLargestRecord = kConfigHold - 8;
constexpr uint32_t kCruiseAnswerSize = 1040;
constexpr uint32_t kCruiseRecordSize = 1032;
constexpr uint32_t kRightsSize = 16;

// Whether a read or write of this size may go out at all.
bool SizeAllowed(int version, uint32_t firmware, uint32_t command, uint32_t size) {
    // A record the answer hold cannot take is refused even when the catalogue does not know it.
    return size <= kLargestRecord && orx::OrxSdkSizeAccepted(version, firmware, command, size);
}

}  // namespace

// Returns 1 with the record copied, 101 when the device states another record length than the
// caller's, and 0 when there is no usable answer. The buffer is written only in the first case, so
// after 0 or 101 it still holds what the caller put there.
uint32_t TakeConfigAnswer(const std::vector<uint8_t>& answer, uint32_t wireCommand, int version, void* buffer,
                          uint32_t size) {
    // Version 1 answers put just the command before the record; later ones add a length word. A
    // 100-byte record therefore needs an answer of 104 bytes in version 1 and 108 otherwise.
    const uint32_t head = version == 1 ? 4 : 8;
    // Only the answer to this command counts; another one (a late answer to an earlier read)
    // is no answer.
    if (answer.size() < head || vistrel::LoadU32(answer.data()) != wireCommand) return 0;
    if (version != 1) {
        const uint32_t length = vistrel::LoadU32(answer.data() + 4);
        Trace("@@@@@@@@@@@@iStructLen = %d size = %d\n", int(length), int(size));
        if (length != size) return 101;
    }
    // The check above guarantees at least head bytes, so this subtraction cannot wrap. Bytes
    // beyond the record are ignored.
    if (answer.size() - head < size) return 0;
    Trace("????????????????getStructLen = %d\n", int(answer.size()));
    std::memcpy(buffer, answer.data() + head, size);
    return 1;
}

int DvsPro16::ProtocolVersion() const { return orx::OrxFirmwareGeneration(conn_->words().firmware); }

// Passes on the results of TakeConfigAnswer, including 101, and gives 0 for a null buffer, a
// refused size, an offline device or an unanswered request. The size is judged before anything is
// sent.
uint32_t DvsPro16::GetConfig(uint32_t command, void* buffer, uint32_t size) {
    const int version = ProtocolVersion();
    const uint32_t firmware = conn_->words().firmware;
    if (!buffer || !SizeAllowed(version, firmware, command, size)) return 0;
    // The catalogue is consulted with the caller's command, but the wire command is what goes out
    // and what the answer is matched against.
    const uint32_t wire = orx::OrxWireCommand(command);
    if (!conn_->online()) return 0;
    Trace("!!!!!!!!!!!!!!!!!PackType = %d,cmdid = %d,Version = %d\n", 14, int(wire), version);
    uint8_t ask[4];
    vistrel::StoreU32(ask, wire);
    std::vector<uint8_t> answer;
    // Only the answer for this command is this read's: a late one of an earlier read is dropped.
    auto mine = [wire](const std::vector<uint8_t>& a) { return a.size() >= 4 && vistrel::LoadU32(a.data()) == wire; };
    if (!conn_->Ask(WANT_SYS_CONFIG, ask, 4, kCodeSysConfig, &answer, 0, uint32_t(version), nullptr, mine)) return 0;
    Trace(">>>>>>>>>>> getStructLen = %d  sizeof(NET_SYS_CONFIG_CHANGE) = %d\n", int(size + (version == 1 ? 4 : 8)),
          int(kConfigHold));
    return TakeConfigAnswer(answer, wire, version, buffer, size);
}

// Returns 1 once the record is sent; no answer is awaited, so 1 does not say that the device
// accepted it. A null record passes only with size 0.
int DvsPro16::SetConfig(uint32_t command, const void* record, uint32_t size) {
    const int version = ProtocolVersion();
    const uint32_t firmware = conn_->words().firmware;
    if ((size && !record) || !SizeAllowed(version, firmware, command, size)) return 0;
    const uint32_t wire = orx::OrxWireCommand(command);
    vistrel::ByteWriter w;
    w.u32(wire);
    // Matches the layout TakeConfigAnswer expects: the length word exists only outside version 1.
    if (version != 1) w.u32(size);
    std::vector<uint8_t> payload = w.data();
    payload.insert(payload.end(), static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
    if (!conn_->online()) return 0;
    // The size table decides what travels; devices read that many bytes.
    const uint32_t travels = SetupChangedPayloadSize(uint32_t(version), wire, firmware);
    if (travels < payload.size())
        Trace("SETUP_CHANGED cuts command %u: %u of %u bytes travel\n", wire, travels, uint32_t(payload.size()));
    if (!conn_->Send(SETUP_CHANGED, payload.data(), uint32_t(payload.size()), uint32_t(version))) return 0;
    // GetChannelName and the other info getters answer from the connection's stored info block,
    // which this write does not touch, so a fresh block is requested.
    if (wire == orx::ORX_CHANNELCFG && conn_->online()) conn_->RequestDeviceInfo();
    return 1;
}

// The buffer works both ways: its first 8 bytes are sent as the request, so the caller must fill
// them, and then all 1040 bytes are overwritten by the answer. A shorter answer returns 0 and
// leaves the buffer as it was.
int DvsPro16::GetCruise(void* buffer1040) {
    if (!buffer1040 || !conn_->online()) return 0;
    std::vector<uint8_t> answer;
    if (!conn_->Ask(WANT_CRUISE_CONFIG, buffer1040, 8, kCodeCruise, &answer)) return 0;
    Trace(">>>>>>>>>>> sizeof(ORX_PTZCRUISE) = %d len= %d\n", int(kCruiseRecordSize), int(kCruiseAnswerSize));
    if (answer.size() < kCruiseAnswerSize) return 0;
    std::memcpy(buffer1040, answer.data(), kCruiseAnswerSize);
    return 1;
}

// Takes the bare 1032-byte record, not the 1040-byte block GetCruise fills. It goes out through
// SetConfig, so the catalogue's size check and the version's layout apply here too.
int DvsPro16::PTZCruise(const void* record1032) {
    if (!record1032 || !conn_->online()) return 0;
    return SetConfig(orx::ORX_PTZCRUISE, record1032, kCruiseRecordSize);
}

bool DvsPro16::GetUserNetRight(uint8_t out16[16]) {
    if (!out16 || !conn_->online()) return false;
    std::vector<uint8_t> answer;
    if (!conn_->Ask(GET_USER_RIGHT, nullptr, 0, kCodeUserRight, &answer) || answer.size() < kRightsSize) return false;
    std::memcpy(out16, answer.data(), kRightsSize);
    return true;
}

// Returns 0 with the count stored, 1 when offline or without a usable answer, and 7 when the
// request could not be sent. A null count also gives 7, but only after the exchange with the
// device has taken place.
int DvsPro16::GetLinkNum(uint32_t* count) {
    if (!conn_->online()) return 1;
    std::vector<uint8_t> answer;
    bool sent = false;
    const bool answered = conn_->Ask(GET_LINK_NUM, nullptr, 0, kCodeLinkNum, &answer, 0, 1, &sent);
    if (!sent) return 7;
    if (!answered || answer.size() < 4) return 1;
    if (!count) return 7;
    *count = vistrel::LoadU32(answer.data());
    return 0;
}

// Uses the codes of the alarm calls below: 1 offline, 7 when the send fails, 0 once sent. Nothing
// is awaited from the device.
int DvsPro16::RequestEmailTest() {
    if (!conn_->online()) return 1;
    return conn_->Send(EMAIL_TEST, nullptr, 0) ? 0 : 7;
}

// The payload is three words, a constant 1, the channel and the state, 12 bytes together;
// SetAlarmOut sends the last two only.
int DvsPro16::SetAlarmIn(uint32_t channel, uint32_t state) {
    if (!conn_->online()) return 1;
    vistrel::ByteWriter w;
    w.u32(1);
    w.u32(channel);
    w.u32(state);
    if (!conn_->Send(ALARM_IN, w.data().data(), uint32_t(w.size()))) return 7;
    Trace("Send alarm in: type %d, channel %d, state %d\n", 1, int(channel), int(state));
    return 0;
}

int DvsPro16::SetAlarmOut(uint32_t channel, uint32_t state) {
    if (!conn_->online()) return 1;
    vistrel::ByteWriter w;
    w.u32(channel);
    w.u32(state);
    if (!conn_->Send(ALARM_OUT, w.data().data(), uint32_t(w.size()))) return 7;
    Trace("Send alarm out: channel %d, state %d\n", int(channel), int(state));
    return 0;
}

int DvsPro16::DVRControl(uint32_t code) {
    if (!conn_->online()) return 1;
    if (code > 1) return 0;
    return conn_->Send(code == 0 ? DVR_CONTROL_0 : DVR_CONTROL_1, nullptr, 0) ? 1 : 0;
}

}  // namespace sorvik
