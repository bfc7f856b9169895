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
    // Replaces the table with the file's entries (COM must be initialised on this thread);
    // true then. A file that cannot be loaded, or holds no entry, gives false and leaves the
    // table as it was.
    bool Load(const std::wstring& path);
    // Entry index; empty text for an index outside the table.
    std::wstring Get(int index) const;
    int Size() const;
    void Clear();

private:
    mutable std::mutex mu_;
    std::shared_ptr<const std::vector<std::wstring>> entries_;
};
