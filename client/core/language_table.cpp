/*
 * Keeps the texts of an XML file in a vector that is not changed once built; Load swaps the shared
 * pointer to it, and Get holds its own reference, so a reload cannot free texts in use.
 */
#include "language_table.h"

#include "xml_doc.h"

bool LanguageTable::Load(const std::wstring& path) {
    XmlDoc doc;
    if (!LoadXmlDocument(path, doc)) return false;
    auto entries = std::make_shared<const std::vector<std::wstring>>(doc.AllTexts(L"string"));
    if (entries->empty()) return false;  // no text to show: not a language file
    std::lock_guard<std::mutex> lock(mu_);
    entries_ = std::move(entries);
    return true;
}

std::wstring LanguageTable::Get(int index) const {
    std::shared_ptr<const std::vector<std::wstring>> entries;
    {
        std::lock_guard<std::mutex> lock(mu_);
        entries = entries_;
    }
    // The pointer is null before the first successful load and after Clear.
    if (!entries || index < 0 || index >= int(entries->size())) return {};
    return (*entries)[size_t(index)];
}

int LanguageTable::Size() const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_ ? int(entries_->size()) : 0;
}

void LanguageTable::Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.reset();
}
