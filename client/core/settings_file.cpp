#include "settings_file.h"

#include <windows.h>

#include <climits>

#include "vistrel/text_convert.h"
#include "xml_doc.h"

namespace {

constexpr size_t kMaxChars = 259;

}  // namespace

int SettingsInt(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) neg = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (v <= INT_MAX) v = v * 10 + (text[i] - L'0');
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

void LoadSettings(const std::wstring& path, const std::wstring& appDir, AppSettings* s) {
    XmlDoc doc;
    if (!LoadXmlDocument(path, doc)) return;
    std::wstring text;
    auto read = [&](const wchar_t* name) { return doc.Text(name, &text); };
    auto fits = [&] { return text.size() <= kMaxChars; };
    auto readInt = [&](const wchar_t* name, int* member, int ifEmpty) {
        if (!read(name)) return false;
        if (fits()) *member = text.empty() ? ifEmpty : SettingsInt(text);
        return true;
    };

    if (!readInt(L"EnableTutk", &s->m_bEnableTutk, 0)) return;
    for (int i = 1; i <= 4; ++i) {
        if (!read((L"TutkServer" + std::to_wstring(i)).c_str())) return;
        const std::string gbk = vistrel::WideToGbk(text);
        if (gbk.size() < sizeof s->m_szTutkServer[i]) {  // a longer one is refused
            memset(s->m_szTutkServer[i], 0, sizeof s->m_szTutkServer[i]);
            memcpy(s->m_szTutkServer[i], gbk.data(), gbk.size());
        }
    }
    if (!readInt(L"Persia", &s->m_bPersia, 0)) return;
    if (!readInt(L"TestNetSpeed", &s->m_bTestNetSpeed, 0)) return;
    if (!read(L"VersionInfo")) return;
    if (fits()) s->m_strVersionInfo = text;
    if (!read(L"SaveFilePath")) return;
    if (fits()) {
        s->m_strSavePath = text.empty() ? appDir + L"VSL Files" : text;
        s->m_strCapturePath = s->m_strSavePath + L"\\Capture";
        s->m_strVideoPath = s->m_strSavePath + L"\\Video";
    }
    if (!readInt(L"ReserveSize", &s->m_nReserveSize, 256)) return;
    if (!readInt(L"RecFileSize", &s->m_nRecFileSize, 30)) return;
    if (!readInt(L"DefaultCodeStream", &s->m_nDefaultCodeStream, 1)) return;
    if (!readInt(L"DefaultAlarmEnable", &s->m_bDefaultAlarmEnable, 1)) return;
    if (!doc.Attribute(L"Language", L"cursel", &text)) return;
    if (fits()) s->m_nLanguage = SettingsInt(text) - 1;
    if (!doc.Attribute(L"language", L"path", &text, s->m_nLanguage)) return;
    if (fits()) s->m_strLangFile = appDir + L"Language\\" + text;
}

namespace {

SettingsWriteStepHook g_writeStepHook = nullptr;

bool Step(int n) { return !g_writeStepHook || g_writeStepHook(n); }

// Writes bytes to a file beside path and moves it over path once it is complete.
bool ReplaceFile(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    const std::wstring fresh = path + L".new";
    HANDLE f =
        Step(1) ? CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = Step(2) && WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
    ok = ok && Step(3) && FlushFileBuffers(f);
    CloseHandle(f);
    ok = ok && Step(4) && MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(fresh.c_str());
    return ok;
}

}  // namespace

void SetSettingsWriteStepHook(SettingsWriteStepHook hook) { g_writeStepHook = hook; }

bool WriteSettings(const std::wstring& path, const std::vector<SettingsWrite>& values) {
    XmlDoc doc;
    if (!LoadXmlDocument(path, doc, true)) return false;
    for (const auto& v : values) {
        bool ok = v.attr.empty() ? doc.SetText(v.element, v.value) : doc.SetAttribute(v.element, v.attr, v.value);
        if (!ok) return false;
    }
    std::vector<unsigned char> bytes;
    return doc.SaveToBytes(&bytes) && ReplaceFile(path, bytes);
}
