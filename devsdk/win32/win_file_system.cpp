/*
 * Gives the DLL file access at explicit offsets over Windows handles. Open turns the code-page-936
 * path into a wide one and hands back a WinFile that owns the handle until it is destroyed.
 * Transfers loop until the whole count is done or a call fails.
 */
#include "win_file_system.h"

#include <windows.h>

#include "vistrel/text_convert.h"

namespace sorvik_dll {
namespace {

class WinFile : public vistrel::IFile {
public:
    explicit WinFile(HANDLE h) : h_(h) {}
    ~WinFile() override { CloseHandle(h_); }

    size_t ReadAt(uint64_t off, void* buf, size_t n) override {
        size_t done = 0;
        while (done < n) {
            OVERLAPPED o = {};
            // The offset is split into two halves: 0x140000000 becomes high 1 and low 0x40000000.
            const uint64_t at = off + done;
            o.Offset = DWORD(at);
            o.OffsetHigh = DWORD(at >> 32);
            // One call takes a 32-bit count, so large transfers go in pieces of at most 256 MB:
            // 600 MB as 256, 256 and 88.
            const DWORD want = n - done > 0x10000000 ? 0x10000000 : DWORD(n - done);
            DWORD got = 0;
            // The end of the file and an error both end here, and the caller sees only a short
            // count.
            if (!ReadFile(h_, static_cast<char*>(buf) + done, want, &got, &o) || got == 0) break;
            done += got;
        }
        return done;
    }

    bool WriteAt(uint64_t off, const void* buf, size_t n) override {
        size_t done = 0;
        while (done < n) {
            OVERLAPPED o = {};
            const uint64_t at = off + done;
            o.Offset = DWORD(at);
            o.OffsetHigh = DWORD(at >> 32);
            const DWORD want = n - done > 0x10000000 ? 0x10000000 : DWORD(n - done);
            DWORD put = 0;
            // Bytes from earlier rounds stay in the file when a later one fails.
            if (!WriteFile(h_, static_cast<const char*>(buf) + done, want, &put, &o) || put == 0) return false;
            done += put;
        }
        return true;
    }

    uint64_t Size() override {
        LARGE_INTEGER size;
        return GetFileSizeEx(h_, &size) ? uint64_t(size.QuadPart) : 0;
    }

    bool Flush() override { return FlushFileBuffers(h_) != 0; }

private:
    HANDLE h_;
};

}  // namespace

std::unique_ptr<vistrel::IFile> WinFileSystem::Open(const std::string& gbkPath, vistrel::FileMode mode) {
    const std::wstring path = vistrel::GbkToWide(gbkPath);
    if (path.empty()) return nullptr;
    const bool read = mode == vistrel::FileMode::Read;
    // Writing empties an existing file; reading needs one to exist.
    HANDLE h = CreateFileW(path.c_str(), read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           read ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<vistrel::IFile>(new WinFile(h));
}

bool WinFileSystem::Remove(const std::string& gbkPath) { return DeleteFileW(vistrel::GbkToWide(gbkPath).c_str()) != 0; }

std::string PlayerProgramFolder(bool systemFolder) {
    wchar_t path[MAX_PATH] = {};
    if (systemFolder) {
        const UINT n = GetSystemDirectoryW(path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return std::string();
    } else {
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A path that does not fit returns the full buffer size, so a cut name is refused.
        if (n == 0 || n >= MAX_PATH) return std::string();
        wchar_t* slash = wcsrchr(path, L'\\');
        if (!slash) return std::string();
        *slash = 0;
    }
    return vistrel::WideToGbk(path);
}

}  // namespace sorvik_dll
