/*
 * Connects the settings reader and writer to an XML file on disk. Reading loads the document and
 * hands it to ReadSettings or ListedLanguage through a SettingsSource adapter, with an empty
 * source standing in when the file does not load. Writing changes the document in memory, saves it
 * to a second file and moves that over the first, so a failure on the way leaves the original in
 * place.
 */
#include "settings_file.h"

#include <windows.h>

#include "xml_doc.h"

namespace {

class XmlSettingsSource : public SettingsSource {
public:
    explicit XmlSettingsSource(const XmlDoc& doc) : doc_(doc) {}
    bool Text(const std::wstring& name, std::wstring* text) const override { return doc_.Text(name, text); }
    bool Attribute(const std::wstring& name, const std::wstring& attr, std::wstring* value, int index) const override {
        return doc_.Attribute(name, attr, value, index);
    }

private:
    // Held by reference: the document must outlive the source. Both callers use a temporary source
    // on a local document.
    const XmlDoc& doc_;
};

// A document with nothing in it: a missing or unreadable file.
class NoSettings : public SettingsSource {
public:
    bool Text(const std::wstring&, std::wstring*) const override { return false; }
    bool Attribute(const std::wstring&, const std::wstring&, std::wstring*, int) const override { return false; }
};

}  // namespace

void LoadSettings(const std::wstring& path, const std::wstring& appDir, AppSettings* s) {
    XmlDoc doc;
    if (!LoadXmlDocument(path, doc)) {
        ReadSettings(NoSettings(), appDir, s);  // the defaults; the file is left as it is
        return;
    }
    ReadSettings(XmlSettingsSource(doc), appDir, s);
}

int ListedLanguageIn(const std::wstring& path, const std::wstring& fileName) {
    XmlDoc doc;
    return LoadXmlDocument(path, doc) ? ListedLanguage(XmlSettingsSource(doc), fileName) : -1;
}

namespace {

SettingsWriteStepHook g_writeStepHook = nullptr;

// Without a hook each step runs; with one, its false result counts as that step's failure.
bool Step(int n) { return !g_writeStepHook || g_writeStepHook(n); }

// Writes bytes to a file beside path and moves it over path once it is complete.
bool ReplaceFile(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    // In the same folder, so the move stays on one volume and replaces the file by renaming.
    const std::wstring fresh = path + L".new";
    HANDLE f =
        Step(1) ? CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                : INVALID_HANDLE_VALUE;
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    // A write can succeed and still be short, hence the count. From here on, a failed step skips
    // the later ones through &&.
    bool ok = Step(2) && WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
    // Flushed before the move, so the new name does not reach the disk ahead of the contents.
    ok = ok && Step(3) && FlushFileBuffers(f);
    // Closed on failure too, and before the move: the handle shares nothing, so moving or deleting
    // the file would fail while it is open.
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
        // Leaving midway is harmless to the file, since earlier values changed only the document
        // in memory.
        if (!ok) return false;
    }
    std::vector<unsigned char> bytes;
    return doc.SaveToBytes(&bytes) && ReplaceFile(path, bytes);
}
