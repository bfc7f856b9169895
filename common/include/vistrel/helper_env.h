// What the client's helpers read of the application (settings, clock), set
// once at start-up by the application; tests put their own in its place.
#pragma once
#include <cstdint>
#include <string>

namespace vistrel {

class HelperEnvironment {
public:
    virtual ~HelperEnvironment() = default;
    // The Persia setting: dates shown and taken in the Persian calendar.
    virtual bool Persia() const { return false; }
    // The save folder (SaveFilePath setting).
    virtual std::wstring SavePath() const { return {}; }
    // Seconds since 1970-01-01 UTC, 64 bits in every build (the 32-bit Windows
    // C library's time_t ends in 2038).
    virtual int64_t Now() const;
};

// env must outlive its use; nullptr restores the defaults.
void SetHelperEnvironment(const HelperEnvironment* env);
const HelperEnvironment& GetHelperEnvironment();

}  // namespace vistrel
