// The configuration plug-in's language text files without Windows: the line
// reader (UTF-16LE with byte-order mark, or code-page text read in text mode
// in pieces of at most 4095 bytes), the section and key lookup over the lines
// with its quirks (a header naming a longer section also opens a shorter one;
// "//" anywhere makes a comment; a foreign header ends the search), the
// backslash-n escapes of "StringTable" and the split of list values.
//
// Plain values; the plug-in's CIniFile and CMutiLanguage wrap them on the
// caller's thread. Nothing here trusts the file: any bytes give some lines.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orxlang {

// Converts one piece of code-page text to wide text.
using CodePageDecoder = std::function<std::wstring(std::string_view)>;

// True when the bytes start with the UTF-16LE byte-order mark FF FE.
bool IsUnicodeText(std::string_view bytes);

// The lines of a whole file as the reader returns them, in order: the line
// end (LF, or CR LF) is not part of a line; a last line without an end still
// counts; an empty file has no lines.
std::vector<std::wstring> ReadTextLines(std::string_view bytes, const CodePageDecoder& decode);

// Section and key lookups over a file's lines.
class IniLines {
public:
    // Keeps the lines and marks them loaded.
    void Load(std::vector<std::wstring> lines);
    void Clear();
    bool loaded() const { return loaded_; }
    const std::vector<std::wstring>& lines() const { return lines_; }

    // The 1-based number of the key's line in the section; -1 when there is
    // no such header or the file ends first, -2 when another header ends the
    // section first.
    int FindKey(std::wstring_view section, std::wstring_view key) const;
    // The text after the first "=" of the key's line (the whole line when it
    // has none); false leaves value as it was.
    bool GetValue(std::wstring_view section, std::wstring_view key, std::wstring& value) const;

private:
    std::vector<std::wstring> lines_;
    bool loaded_ = false;
};

// A newline as the two characters backslash and n, and back.
std::wstring EscapeNewlines(std::wstring_view text);
std::wstring UnescapeNewlines(std::wstring_view text);

// The "StringTable" translation of a built-in text, or the text itself.
std::wstring TranslateText(const IniLines& ini, std::wstring_view text);

// A combo box's items: from character 2 of the value, the parts between the
// backslash-n separators (empty parts included).
std::vector<std::wstring> ComboItems(std::wstring_view value);
// Column or tab titles: the parts after the first separator.
std::vector<std::wstring> TitleParts(std::wstring_view value);

// The language file's name for a number ("DvrConfig4.txt").
std::wstring LanguageFileName(int number);

}  // namespace orxlang
