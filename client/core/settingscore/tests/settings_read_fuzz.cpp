// Fuzzes the settings read that start-up runs on the parsed settings file: the input answers
// each element and attribute the read asks for in turn, one line each ("\x01" a missing one,
// "\x02..." a text of 300 characters, other bytes widened, some into CJK characters).
// Properties: a language file is only ever taken inside the language folder under a plain
// name; every text member respects its limit; the P2P server texts stay zero-terminated; the
// capture and video folders follow the save folder.
#include <string>
#include <vector>

#include "settings_core.h"

namespace {

class Answers : public SettingsSource {
public:
    Answers(const uint8_t* data, size_t size) {
        std::wstring line;
        for (size_t i = 0; i <= size; ++i) {
            if (i == size || data[i] == '\n') {
                lines_.push_back(line);
                line.clear();
            } else {
                line += wchar_t(data[i] < 0x80 ? data[i] : 0x4E00 + data[i]);
            }
        }
    }
    bool Text(const std::wstring&, std::wstring* text) const override { return Next(text); }
    bool Attribute(const std::wstring&, const std::wstring&, std::wstring* value, int) const override {
        return Next(value);
    }

private:
    bool Next(std::wstring* out) const {
        if (at_ >= lines_.size()) return false;
        const std::wstring& l = lines_[at_++];
        if (!l.empty() && l[0] == 1) return false;
        *out = !l.empty() && l[0] == 2 ? std::wstring(300, L'a') + l : l;
        return true;
    }
    std::vector<std::wstring> lines_;
    mutable size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring appDir = L"C:\\Program Files\\Vistrel\\";
    AppSettings s;
    s.m_strLangFile = L"kept";
    ReadSettings(Answers(data, size), appDir, &s);
    if (s.m_strLangFile != L"kept") {
        const std::wstring folder = appDir + L"Language\\";
        if (s.m_strLangFile.compare(0, folder.size(), folder) != 0) __builtin_trap();
        const std::wstring name = s.m_strLangFile.substr(folder.size());
        if (!IsPlainFileName(name) || name.find_first_of(L"\\/:") != std::wstring::npos ||
            name.find(L"..") != std::wstring::npos)
            __builtin_trap();
    }
    for (const auto& server : s.m_szTutkServer)
        if (server[sizeof server - 1] != 0) __builtin_trap();
    if (s.m_strVersionInfo.size() > 259 || s.m_strSavePath.size() > 259 + appDir.size()) __builtin_trap();
    if (!s.m_strSavePath.empty() &&
        (s.m_strCapturePath != s.m_strSavePath + L"\\Capture" || s.m_strVideoPath != s.m_strSavePath + L"\\Video"))
        __builtin_trap();
    return 0;
}
