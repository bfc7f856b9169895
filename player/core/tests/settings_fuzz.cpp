// Fuzzes the reading of QDPlay.ini: any text. Properties: only the three known names are ever
// reported as problems; a watermark key taken is 6 characters and a text taken is not empty,
// both without surrounding blanks; a scramble key taken came from a line naming it (in UTF-8 or
// UTF-16); reading the same text twice gives the same settings.
#include <string>

#include "qdplay/settings.h"

using namespace qdplay;

namespace {
// Whether text holds name in UTF-8 or in UTF-16 of either byte order.
bool Names(const std::string& text, const char* name) {
    std::string le, be;
    for (const char* c = name; *c; ++c) {
        le += *c;
        le += '\0';
        be += '\0';
        be += *c;
    }
    return text.find(name) != std::string::npos || text.find(le) != std::string::npos ||
           text.find(be) != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PlayerSettings s = ParseSettings(text);
    for (const std::string& p : s.problems)
        if (p != "ScrambleKey" && p != "WatermarkKey" && p != "WatermarkText") __builtin_trap();
    if (s.watermarkKey.size() != 6) __builtin_trap();
    if (s.watermarkText.empty()) __builtin_trap();
    for (const std::string* v : {&s.watermarkKey, &s.watermarkText}) {
        const char first = v->front(), last = v->back();
        if (first == ' ' || first == '\t' || last == ' ' || last == '\t' || last == '\r') __builtin_trap();
    }
    if (s.scrambleKey && !Names(text, "ScrambleKey")) __builtin_trap();
    const PlayerSettings again = ParseSettings(text);
    if (again.problems != s.problems || again.watermarkKey != s.watermarkKey ||
        again.watermarkText != s.watermarkText || again.scrambleKey.has_value() != s.scrambleKey.has_value())
        __builtin_trap();
    return 0;
}
