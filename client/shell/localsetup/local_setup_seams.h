// Test seams of the local settings pages: how a folder is opened in the shell, and the
// size of the disk a save folder is on.
#pragma once
#include <afxwin.h>

#include <cstdint>

using ShellOpenHandler = void (*)(const CString& folder);
// nullptr restores ShellExecute's "open".
void SetShellOpenHandler(ShellOpenHandler handler);

// The size in MB of the disk that holds the folder (or its nearest existing parent); 0 when
// it cannot be measured.
using DiskSizeQuery = uint64_t (*)(const CString& folder);
// nullptr restores the measure of the disk itself.
void SetDiskSizeQuery(DiskSizeQuery query);
