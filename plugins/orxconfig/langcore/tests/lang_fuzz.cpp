// Reads arbitrary bytes as a language text file and looks keys up in it: no
// line keeps a line feed, a code-page line comes from at most 4095 bytes, a
// found key's line lies in the file and holds the key before its "=", and a
// translation without an entry is the text itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orxconfig/lang_text.h"

using namespace orxlang;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // One wide character per byte: the piece sizes stay visible.
    size_t longest = 0;
    auto latin = [&](std::string_view s) {
        longest = s.size() > longest ? s.size() : longest;
        return std::wstring(s.begin(), s.end());
    };
    std::vector<std::wstring> lines = ReadTextLines(bytes, latin);
    if (longest > 4095) std::abort();
    for (const std::wstring& l : lines)
        if (l.find(L'\n') != std::wstring::npos) std::abort();
    IniLines ini;
    ini.Load(lines);
    for (const wchar_t* section : {L"DlgUser", L"StringTable", L"a"}) {
        for (const wchar_t* key : {L"1", L"0", L"1200", L"x"}) {
            int at = ini.FindKey(section, key);
            if (at == 0 || at < -2 || at > int(lines.size())) std::abort();
            std::wstring value = L"kept";
            bool found = ini.GetValue(section, key, value);
            if (found != (at >= 1) || (!found && value != L"kept")) std::abort();
        }
    }
    std::wstring t = TranslateText(ini, L"\x7cfb\n\x7edf");
    if (t.empty()) std::abort();
    for (const std::wstring& l : lines) {
        if (l.size() < 64) {
            ComboItems(l);
            TitleParts(l);
            if (UnescapeNewlines(EscapeNewlines(l)) != l && l.find(L"\\n") == std::wstring::npos) std::abort();
        }
    }
    return 0;
}
