#include "qdplay/settings.h"

#include <sstream>

namespace qdplay {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

PlayerSettings ParseSettings(const std::string& text) {
    PlayerSettings s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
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
