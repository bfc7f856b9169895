// Test seam of the local settings pages: how a folder is opened in the shell.
#pragma once
#include <afxwin.h>

using ShellOpenHandler = void (*)(const CString& folder);
// nullptr restores ShellExecute's "open".
void SetShellOpenHandler(ShellOpenHandler handler);
