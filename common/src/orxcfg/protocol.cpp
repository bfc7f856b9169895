/*
 * Reads a configuration record by trying a list of command and size forms until the device accepts
 * one, and writes it back afterwards. The outcome of the last Read is kept in status_, and Write
 * refuses unless that was a successful load. The device time is sent on its own, without a
 * session.
 */
#include "vistrel/orxcfg/protocol.h"

#include <cstring>

namespace vistrel::orxcfg {

OrxRecordSession::OrxRecordSession(OrxConfigCalls& calls, OrxRecord record, uint32_t firmware)
    : calls_(calls), attempts_(OrxReadAttempts(record, firmware)) {}

uint32_t OrxRecordSession::MaxSize() const {
    uint32_t m = 0;
    for (int i = 0; i < attempts_.count; ++i)
        if (attempts_.form[i].size > m) m = attempts_.form[i].size;
    return m;
}

OrxReadStatus OrxRecordSession::Read(void* buffer, size_t bufferSize) {
    attempt_ = 0;
    if (!buffer || attempts_.count == 0 || bufferSize < MaxSize()) return status_ = OrxReadStatus::ReadFailed;
    for (; attempt_ < attempts_.count; ++attempt_) {
        const OrxForm& f = attempts_.form[attempt_];
        // Cleared before each try, so nothing from a refused form remains.
        std::memset(buffer, 0, bufferSize);
        const int32_t r = calls_.GetConfig(f.command, attempts_.readChannel, buffer, f.size);
        if (r == 0) break;
        // Only a size refusal moves on to the next form; a zero result ends the search as a
        // failure.
        if (r != kOrxSizeRefused) return status_ = OrxReadStatus::Loaded;
    }
    std::memset(buffer, 0, bufferSize);
    const bool refused = attempt_ == attempts_.count;
    // After every form is refused attempt_ equals count, so it returns to a valid index.
    attempt_ = 0;
    return status_ = refused ? OrxReadStatus::VersionMismatch : OrxReadStatus::ReadFailed;
}

OrxWriteStatus OrxRecordSession::Write(const void* buffer, size_t bufferSize) {
    if (status_ != OrxReadStatus::Loaded) return OrxWriteStatus::NotLoaded;
    const OrxForm f = form();
    if (!buffer || bufferSize < f.size) return OrxWriteStatus::WriteFailed;
    const int32_t r = calls_.SetConfig(f.command, attempts_.writeChannel, buffer, f.size);
    return r == 0 || r == kOrxSizeRefused ? OrxWriteStatus::WriteFailed : OrxWriteStatus::Written;
}

bool OrxWriteTime(OrxConfigCalls& calls, uint32_t firmware, uint32_t deviceTime) {
    // Lowest byte first on any host: 0x01020304 is sent as 04 03 02 01.
    const uint8_t record[kOrxTimeCfgSize] = {uint8_t(deviceTime), uint8_t(deviceTime >> 8), uint8_t(deviceTime >> 16),
                                             uint8_t(deviceTime >> 24)};
    const int32_t r = calls.SetConfig(OrxTimeCommand(firmware), kOrxNoChannel, record, kOrxTimeCfgSize);
    return r != 0 && r != kOrxSizeRefused;
}

}  // namespace vistrel::orxcfg
