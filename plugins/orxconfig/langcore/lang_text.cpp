/*
 * Turns the bytes of a language file into lines and answers section and key lookups over them.
 * ReadTextLines picks the UTF-16 or the code-page path by the byte-order mark, and both paths cut
 * line ends through CutEnd. IniLines holds the resulting lines; GetValue and TranslateText rest on
 * FindKey. Load must come before a lookup, since an unloaded table finds nothing.
 */
#include "orxconfig/lang_text.h"

namespace orxlang {

namespace {

constexpr size_t kPieceBytes = 4095;
constexpr std::wstring_view kSeparator = L"\\n";

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::wstring_view TrimLeft(std::wstring_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    return s.substr(i);
}

// One line's end cut: CR LF, else one CR or LF.
void CutEnd(std::wstring& line) {
    if (line.size() >= 2 && line[line.size() - 2] == L'\r' && line.back() == L'\n') {
        line.resize(line.size() - 2);
    } else if (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) {
        line.pop_back();
    }
}

// Gives at least one part, even for empty text, because the rest after the last separator is added
// unconditionally. TitleParts relies on this when it erases the first part.
std::vector<std::wstring> Split(std::wstring_view s) {
    std::vector<std::wstring> parts;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(kSeparator, from);
        if (at == std::wstring_view::npos) {
            parts.emplace_back(s.substr(from));
            return parts;
        }
        parts.emplace_back(s.substr(from, at - from));
        from = at + kSeparator.size();
    }
}

// The searched text must not be empty: an empty match would never move i forward and the loop
// would not end.
std::wstring ReplaceAll(std::wstring_view s, std::wstring_view from, std::wstring_view to) {
    std::wstring out;
    size_t i = 0;
    for (;;) {
        size_t at = s.find(from, i);
        if (at == std::wstring_view::npos) break;
        out.append(s.substr(i, at - i)).append(to);
        i = at + from.size();
    }
    out.append(s.substr(i));
    return out;
}

std::vector<std::wstring> UnicodeLines(std::string_view bytes) {
    std::vector<std::wstring> lines;
    std::wstring line;
    bool any = false;
    // Starts behind the two mark bytes; the i + 1 test drops an odd byte at the end.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t u = uint8_t(bytes[i]) | char32_t(uint8_t(bytes[i + 1])) << 8;
        // Where wchar_t has 32 bits, a surrogate pair becomes one character: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. With 16 bits both halves are kept as they are.
        if (sizeof(wchar_t) == 4 && u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            char32_t low = uint8_t(bytes[i + 2]) | char32_t(uint8_t(bytes[i + 3])) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        line.push_back(wchar_t(u));
        any = true;
        if (u == L'\n') {
            CutEnd(line);
            lines.push_back(std::move(line));
            line.clear();
            any = false;
        }
    }
    // any tells a last line without an end from nothing at all after the final line feed, so "a\n"
    // gives one line, not two.
    if (any) {
        CutEnd(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::wstring> CodePageLines(std::string_view bytes, const CodePageDecoder& decode) {
    // Text mode: CR LF arrives as LF.
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    std::vector<std::wstring> lines;
    size_t i = 0;
    while (i < text.size()) {
        // At most 4095 bytes, up to and including the next LF.
        size_t end = i;
        // A line of exactly 4095 bytes fills its piece before the line feed is reached; that line
        // feed then forms a piece of its own and yields an empty line.
        while (end < text.size() && end - i < kPieceBytes) {
            if (text[end++] == '\n') break;
        }
        std::wstring line = decode(std::string_view(text).substr(i, end - i));
        CutEnd(line);
        lines.push_back(std::move(line));
        i = end;
    }
    return lines;
}

}  // namespace

bool IsUnicodeText(std::string_view bytes) {
    return bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
}

std::vector<std::wstring> ReadTextLines(std::string_view bytes, const CodePageDecoder& decode) {
    return IsUnicodeText(bytes) ? UnicodeLines(bytes) : CodePageLines(bytes, decode);
}

void IniLines::Load(std::vector<std::wstring> lines) {
    lines_ = std::move(lines);
    loaded_ = true;
}

void IniLines::Clear() {
    lines_.clear();
    loaded_ = false;
}

int IniLines::FindKey(std::wstring_view section, std::wstring_view key) const {
    if (!loaded_ || lines_.empty()) return -1;
    size_t header = lines_.size();
    // The last line is not tried as a header, since no key could follow it.
    for (size_t i = 0; i + 1 < lines_.size(); ++i) {
        std::wstring_view t = TrimLeft(lines_[i]);
        if (t.find(L'[') != std::wstring_view::npos && t.size() > 1 && t.find(section, 1) != std::wstring_view::npos) {
            header = i;
            break;
        }
    }
    if (header == lines_.size()) return -1;
    for (size_t i = header + 1; i < lines_.size(); ++i) {
        std::wstring_view t = TrimLeft(lines_[i]);
        // Comments are passed over before the header test, so a commented-out header does not end
        // the section.
        if (t.find(L"//") != std::wstring_view::npos) continue;
        if (t.find(key) != std::wstring_view::npos) {
            size_t eq = t.find(L'=');
            // The name is everything before the first "=", trailing spaces included; a line
            // without "=" or starting with it is compared whole. Key 1 thus passes over "12=x"
            // although the text contains it.
            std::wstring_view name = eq != std::wstring_view::npos && eq > 0 ? t.substr(0, eq) : t;
            if (name == key) return int(i + 1);
            continue;
        }
        if (t.find(L'[') != std::wstring_view::npos) return -2;
    }
    return -1;
}

bool IniLines::GetValue(std::wstring_view section, std::wstring_view key, std::wstring& value) const {
    int line = FindKey(section, key);
    if (line < 1) return false;
    // The value is cut from the untrimmed line, so spaces after "=" stay part of it.
    const std::wstring& l = lines_[size_t(line - 1)];
    size_t eq = l.find(L'=');
    value = eq == std::wstring::npos ? l : l.substr(eq + 1);
    return true;
}

std::wstring EscapeNewlines(std::wstring_view text) { return ReplaceAll(text, L"\n", kSeparator); }

std::wstring UnescapeNewlines(std::wstring_view text) { return ReplaceAll(text, kSeparator, L"\n"); }

std::wstring TranslateText(const IniLines& ini, std::wstring_view text) {
    std::wstring value;
    // The key is escaped first because a line of the file cannot hold a real line feed. An empty
    // translation counts as none and falls back to the built-in text.
    if (ini.GetValue(L"StringTable", EscapeNewlines(text), value) && !value.empty()) return UnescapeNewlines(value);
    return std::wstring(text);
}

std::vector<std::wstring> ComboItems(std::wstring_view value) {
    // Guards substr, which throws when the start lies beyond the end. The two characters skipped
    // are normally the leading separator: "\nX\n\nZ" gives X, an empty part and Z.
    if (value.size() < 2) return {};
    return Split(value.substr(2));
}

std::vector<std::wstring> TitleParts(std::wstring_view value) {
    std::vector<std::wstring> parts = Split(value);
    parts.erase(parts.begin());
    return parts;
}

std::wstring LanguageFileName(int number) { return L"DvrConfig" + std::to_wstring(number) + L".txt"; }

}  // namespace orxlang
