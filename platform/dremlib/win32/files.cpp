/*
 * Opens, reads, writes and deletes files through Win32 handles behind the vistrel file interface.
 * Open converts the UTF-8 path to UTF-16 and gives the handle to an object that closes it when
 * destroyed. Reads and writes take an offset, yet they move the handle's one file pointer first,
 * so calls on one object must not overlap. Open files share a flag with the file system that makes
 * their writes fail as on a full disk.
 */
#include "shell.h"

#include <algorithm>
#include <memory>

namespace dremshell {
namespace {

std::wstring Wide(const std::string& utf8) {
    // Invalid UTF-8 and an empty path both give a length of 0, hence an empty string, which Open
    // and Remove treat as failure.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &w[0], n);
    return w;
}

class WindowsFile : public vistrel::IFile {
public:
    WindowsFile(HANDLE h, std::shared_ptr<std::atomic<bool>> writesFail) : h_(h), writesFail_(std::move(writesFail)) {}
    ~WindowsFile() override { CloseHandle(h_); }

    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        size_t done = 0;
        while (done < n && Seek(off + done)) {
            DWORD got = 0;
            // ReadFile counts in 32 bits, so a 3 GiB read goes in three pieces of 1 GiB.
            DWORD want = DWORD(std::min<size_t>(n - done, 1u << 30));
            // Success with 0 bytes means end of file; the caller then gets a short count.
            if (!ReadFile(h_, static_cast<char*>(buf) + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        return done;
    }

    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        if (writesFail_->load()) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        size_t done = 0;
        while (done < n) {
            DWORD put = 0;
            DWORD want = DWORD(std::min<size_t>(n - done, 1u << 30));
            if (!Seek(off + done) || !WriteFile(h_, static_cast<const char*>(buf) + done, want, &put, nullptr) ||
                put == 0)
                return false;
            done += put;
        }
        return true;
    }

    uint64_t Size() override { return TrySize().value_or(0); }

    std::optional<uint64_t> TrySize() override {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(h_, &size)) return std::nullopt;
        return uint64_t(size.QuadPart);
    }

private:
    bool Seek(uint64_t off) {
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(off);
        return SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) != 0;
    }
    HANDLE h_;
    std::shared_ptr<std::atomic<bool>> writesFail_;
};

}  // namespace

std::unique_ptr<vistrel::IFile> WindowsFileSystem::Open(const std::string& path, vistrel::FileMode mode) {
    std::wstring wide = Wide(path);
    if (wide.empty()) return nullptr;
    const bool create = mode == vistrel::FileMode::CreateReadWrite;
    // Creating empties an existing file and shuts out other writers; reading tolerates them.
    HANDLE h = CreateFileW(wide.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_DELETE | (create ? 0 : FILE_SHARE_WRITE), nullptr,
                           create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsFile>(h, writesFail_);
}

bool WindowsFileSystem::Remove(const std::string& path) {
    std::wstring wide = Wide(path);
    return !wide.empty() && DeleteFileW(wide.c_str());
}

}  // namespace dremshell
