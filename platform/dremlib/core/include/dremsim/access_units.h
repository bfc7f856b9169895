// Splits an Annex B H.264 stream into access units as it is fed, in pieces of
// any size. A unit ends before an SEI, a parameter set or a delimiter that
// follows a slice, and before a slice that starts a new picture (its first
// macroblock is 0); its bytes run from the first byte of its leading start
// code (the zero byte of a four-byte one included). One thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dremsim {

class AccessUnitSplitter {
public:
    // A whole unit: its bytes (valid during the call only) and whether it holds an IDR slice.
    using Sink = std::function<void(const uint8_t* unit, size_t size, bool key)>;

    // Adds bytes; each unit they close goes to sink.
    void Feed(const uint8_t* bytes, size_t size, const Sink& sink);
    // The end of the stream: the last unit goes to sink when it holds a slice
    // (bytes after the last slice that start no unit stay with it).
    void Finish(const Sink& sink);
    // Bytes fed so far.
    uint64_t Fed() const { return fed_; }
    // Bytes of the open unit held so far.
    size_t Pending() const { return buf_.size(); }

private:
    void Scan(bool atEnd, const Sink& sink);

    std::vector<uint8_t> buf_;  // from the open unit's start
    size_t scan_ = 0;           // next position to look for a start code
    bool slice_ = false;        // the open unit holds a slice
    bool key_ = false;
    uint64_t fed_ = 0;
};

}  // namespace dremsim
