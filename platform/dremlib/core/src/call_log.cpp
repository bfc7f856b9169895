/*
 * Keeps a bounded list of text lines shared between threads under one mutex, and hands each new
 * line to an optional mirror. Quote makes raw text printable for such lines.
 */
#include "dremsim/call_log.h"

#include <cstdio>
#include <cstring>

namespace dremsim {

void CallLog::Add(std::string line) {
    std::function<void(const std::string&)> mirror;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (lines_.size() >= max_) {
            // Keep the newest half.
            size_t cut = lines_.size() / 2 + 1;
            // At 1000 lines this drops 501 and keeps 499, so the cost of erasing is not paid on
            // every Add.
            dropped_ += cut;
            lines_.erase(lines_.begin(), lines_.begin() + cut);
        }
        lines_.push_back(line);
        mirror = mirror_;
    }
    // Called from a copy after the lock is released, so the mirror may itself use the log without
    // deadlock.
    if (mirror) mirror(line);
}

std::vector<std::string> CallLog::Lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> v;
    if (dropped_) v.push_back("(" + std::to_string(dropped_) + " older lines dropped)");
    v.insert(v.end(), lines_.begin(), lines_.end());
    return v;
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.clear();
    dropped_ = 0;
}

void CallLog::SetMirror(std::function<void(const std::string&)> mirror) {
    std::lock_guard<std::mutex> lock(mu_);
    mirror_ = std::move(mirror);
}

// Reads at most maxBytes, so text need not be terminated; reaching that limit without a zero is
// marked after the closing quote.
std::string Quote(const char* text, size_t maxBytes) {
    if (!text) return "null";
    std::string out = "\"";
    size_t n = 0;
    while (n < maxBytes && text[n]) ++n;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += '"';
    if (n == maxBytes) out += "(unterminated)";
    return out;
}

}  // namespace dremsim
