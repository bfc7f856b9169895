// What the client's helpers read of the application (settings, clock), set
// once at start-up by the application; tests put their own in its place.
#pragma once
#include <ctime>
#include <string>

namespace vistrel {

class HelperEnvironment {
public:
    virtual ~HelperEnvironment() = default;
    // The Persia setting: dates shown and taken in the Persian calendar.
    virtual bool Persia() const { return false; }
    // The save folder (SaveFilePath setting).
    virtual std::wstring SavePath() const { return {}; }
    virtual std::time_t Now() const { return std::time(nullptr); }
};

// env must outlive its use; nullptr restores the defaults.
void SetHelperEnvironment(const HelperEnvironment* env);
const HelperEnvironment& GetHelperEnvironment();

}  // namespace vistrel
