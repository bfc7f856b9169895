// The read and write protocol of the configuration plug-in's pages: a record
// is read in its first form; a device answering 101 (the size is refused) is
// asked again in the next form of the catalogue; the form that succeeded is
// the one every later write of the page uses.
//
// A page owns one OrxRecordSession per record and uses it on its own (user
// interface) thread; the calls interface stands for the device library and
// must outlive the session. The caller owns the record buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vistrel/orxcfg/catalogue.h"

namespace vistrel::orxcfg {

// The device library's answer when the device holds a record in another size.
constexpr int32_t kOrxSizeRefused = 101;

// The two configuration calls of the device library, bound to one device
// connection (instance and login id).
class OrxConfigCalls {
public:
    virtual ~OrxConfigCalls() = default;
    // 0 failure; 101 size refused; any other value success with buffer filled.
    virtual int32_t GetConfig(uint32_t command, int32_t channel, void* buffer, uint32_t size) = 0;
    // 0 failure; 101 size refused; any other value success.
    virtual int32_t SetConfig(uint32_t command, int32_t channel, const void* buffer, uint32_t size) = 0;
};

enum class OrxReadStatus {
    NotRead,          // no read yet
    Loaded,           // a form succeeded; form() and attempt() tell which
    ReadFailed,       // the device answered 0 (or the buffer was too small for the forms)
    VersionMismatch,  // every form was refused: "DVR版本不匹配！"
};

enum class OrxWriteStatus {
    Written,
    WriteFailed,  // answered 0, or 101: the device did not take the record
    NotLoaded,    // nothing was read successfully, so no form is known; nothing sent
};

class OrxRecordSession {
public:
    // firmware: the device's firmware number (decides the network sizes).
    OrxRecordSession(OrxConfigCalls& calls, OrxRecord record, uint32_t firmware);

    // Reads the record into buffer, which is zeroed before each attempt and
    // must hold MaxSize() bytes. A failure leaves the buffer zeroed and the
    // session without a form; a new Read starts over from the first form.
    OrxReadStatus Read(void* buffer, size_t bufferSize);
    // Writes the first form().size bytes of buffer with the form that was read.
    OrxWriteStatus Write(const void* buffer, size_t bufferSize);

    OrxReadStatus status() const { return status_; }
    // The form that succeeded; valid while status() is Loaded.
    OrxForm form() const { return status_ == OrxReadStatus::Loaded ? attempts_.form[attempt_] : OrxForm{}; }
    // Refusals the successful read met (the network page's length index).
    int attempt() const { return attempt_; }
    // Largest size among the forms: what the buffer must hold.
    uint32_t MaxSize() const;

private:
    OrxConfigCalls& calls_;
    OrxAttempts attempts_;
    OrxReadStatus status_ = OrxReadStatus::NotRead;
    int attempt_ = 0;
};

// Sets the device's clock: OrxTimeCfg (seconds since 1970, low 32 bits) with
// command 8 from firmware 0x20800, else 9, channel -1. True when the device
// took it (0 and 101 are failures).
bool OrxWriteTime(OrxConfigCalls& calls, uint32_t firmware, uint32_t deviceTime);

}  // namespace vistrel::orxcfg
