// The stand-in's call log: one line per call with its decoded arguments and
// result, plus warnings about the caller's use of the library. Thread-safe.
#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace dremsim {

class CallLog {
public:
    explicit CallLog(size_t maxLines = 100000) : max_(maxLines ? maxLines : 1) {}

    void Add(std::string line);
    void Warn(const std::string& text) { Add("warning: " + text); }
    std::vector<std::string> Lines() const;
    void Clear();
    // Every added line is also handed here (e.g. appended to a file).
    void SetMirror(std::function<void(const std::string&)> mirror);

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
    size_t max_;
    size_t dropped_ = 0;
    std::function<void(const std::string&)> mirror_;
};

// Quotes a narrow text for the log, bytes outside printable ASCII as \xNN.
std::string Quote(const char* text, size_t maxBytes);

}  // namespace dremsim
