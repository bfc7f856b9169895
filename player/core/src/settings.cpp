/*
 * Turns the text of a settings file into a PlayerSettings. ParseSettings first passes the whole
 * text through WithoutByteOrderMark, so the line loop sees UTF-8 even when the input was UTF-16.
 * Each line is then trimmed, split at its first equals sign and matched by name. A recognised name
 * with an unusable value is listed in problems and leaves the field as it was.
 */
#include "qdplay/settings.h"

#include <cstdint>
#include <sstream>

namespace qdplay {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 after its byte-order mark, as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::string& text, bool bigEndian) {
    std::string out;
    const auto unit = [&](size_t i) {
        const uint8_t a = uint8_t(text[i]), b = uint8_t(text[i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    // Starts at 2 to step over the mark. An odd byte at the end has no partner and is dropped.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of two keeps the low half from being read again as a
                // lone surrogate.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        AppendUtf8(c, &out);
    }
    return out;
}

// Editors save with a byte-order mark: UTF-8's is skipped, UTF-16 is read as UTF-8.
std::string WithoutByteOrderMark(const std::string& text) {
    // Comparing with a text shorter than the mark just yields unequal, so empty input falls
    // through unchanged.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) return text.substr(3);
    if (text.compare(0, 2, "\xFF\xFE") == 0) return Utf16ToUtf8(text, false);
    if (text.compare(0, 2, "\xFE\xFF") == 0) return Utf16ToUtf8(text, true);
    return text;
}

}  // namespace

PlayerSettings ParseSettings(const std::string& text) {
    PlayerSettings s;
    std::istringstream in(WithoutByteOrderMark(text));
    std::string line;
    while (std::getline(in, line)) {
        // Trimming also removes the carriage return that getline leaves on CRLF lines.
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // Only the first equals sign splits, so a value may itself contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (name == "ScrambleKey") {
            std::optional<AesKey> rows = ParseHexKey(value);
            if (rows) {
                s.scrambleKey = KeyFromRows(*rows);
            } else {
                s.problems.push_back(name);
            }
        } else if (name == "WatermarkKey") {
            // The size counts UTF-8 bytes, not characters.
            if (value.size() == 6) {
                s.watermarkKey = value;
            } else {
                s.problems.push_back(name);
            }
        } else if (name == "WatermarkText") {
            if (!value.empty()) {
                s.watermarkText = value;
            } else {
                s.problems.push_back(name);
            }
        }
    }
    return s;
}

}  // namespace qdplay
