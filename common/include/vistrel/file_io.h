// File access of the portable core: positional reads and writes behind a small
// interface, with a real implementation over the C++ library and an in-memory one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vistrel {

class IFile {
public:
    virtual ~IFile() = default;
    // Reads up to n bytes at off; returns the number read (short at the end of the file
    // or on an error).
    virtual size_t ReadAt(uint64_t off, void* buf, size_t n) = 0;
    // Writes all n bytes at off (a gap before off reads as zeros); false on failure.
    virtual bool WriteAt(uint64_t off, const void* buf, size_t n) = 0;
    virtual uint64_t Size() = 0;
    // The size, or nothing when it cannot be read (a handle whose drive went away);
    // Size() answers 0 then.
    virtual std::optional<uint64_t> TrySize() { return Size(); }
    // Hands written bytes that are still buffered to the system; false when they could
    // not be written.
    virtual bool Flush() { return true; }
};

enum class FileMode {
    Read,             // existing file, reading only
    CreateReadWrite,  // created, or truncated when it exists
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Null when the file cannot be opened or created.
    virtual std::unique_ptr<IFile> Open(const std::string& path, FileMode mode) = 0;
    virtual bool Remove(const std::string& path) = 0;
};

// Reads a whole file; false when it cannot be opened or is larger than maxSize.
bool ReadWholeFile(IFileSystem& fs, const std::string& path, uint64_t maxSize, std::vector<uint8_t>* out);

// Files on disk, paths passed to the C++ library as they are. Reads and sequential
// writes go through a 1 MiB buffer.
class StdFileSystem : public IFileSystem {
public:
    std::unique_ptr<IFile> Open(const std::string& path, FileMode mode) override;
    bool Remove(const std::string& path) override;
};

// Files in memory, for tests and fuzzing. Writes can be made to fail once a number of
// bytes has been written in total, to exercise failure paths.
class MemoryFileSystem : public IFileSystem {
public:
    std::unique_ptr<IFile> Open(const std::string& path, FileMode mode) override;
    bool Remove(const std::string& path) override;

    void Put(const std::string& path, std::vector<uint8_t> bytes);
    bool Exists(const std::string& path) const;
    // A copy of the file's bytes (empty when missing).
    std::vector<uint8_t> Get(const std::string& path) const;
    // Writes fail from the moment they would take the bytes written from now on past
    // budget (UINT64_MAX: no limit).
    void FailWritesAfter(uint64_t budget);
    // Write calls made so far (on every file), for failure sweeps.
    uint64_t WriteCount() const;
    // The k-th write call from the start (1-based, as WriteCount counts) fails; with
    // andAfter every later one too (0: none fails).
    void FailWrite(uint64_t k, bool andAfter = false);
    // Open for creating fails from now on.
    void FailCreate(bool fail) { failCreate_ = fail; }

private:
    struct Store;
    class File;
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
    bool failCreate_ = false;
};

struct MemoryFileSystem::Store {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;
    uint64_t written = 0;
    uint64_t budget = UINT64_MAX;
    uint64_t writes = 0;
    uint64_t failAt = 0;
    bool failAfter = false;
};

}  // namespace vistrel
