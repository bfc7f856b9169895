// Files of the DLL for the PS writer and reader: paths arrive in code page 936 and are opened
// through the wide Windows calls, so any name the caller can write reaches the disk unchanged.
// One IFile per thread at a time; the file system object itself keeps no state.
#pragma once
#include <string>

#include "vistrel/file_io.h"

namespace sorvik_dll {

class WinFileSystem : public vistrel::IFileSystem {
public:
    std::unique_ptr<vistrel::IFile> Open(const std::string& gbkPath, vistrel::FileMode mode) override;
    bool Remove(const std::string& gbkPath) override;
};

// The folder (code page 936, no trailing backslash) where a self-playing recording looks for
// "\player.exe": the system folder, or the folder of the running program. Empty on failure.
std::string PlayerProgramFolder(bool systemFolder);

}  // namespace sorvik_dll
