// The language string table: entry N is the text of the N-th "string" element of the
// loaded language file. Lookups may run on any thread while the user-interface thread
// reloads it: a load builds the new table aside and swaps it in under a lock.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LanguageTable {
public:
    // Empties the table, then fills it from the file (COM must be initialised on this
    // thread). A file that cannot be loaded leaves the table empty; nothing is reported.
    void Load(const std::wstring& path);
    // Entry index; empty text for an index outside the table.
    std::wstring Get(int index) const;
    int Size() const;
    void Clear();

private:
    mutable std::mutex mu_;
    std::shared_ptr<const std::vector<std::wstring>> entries_;
};
