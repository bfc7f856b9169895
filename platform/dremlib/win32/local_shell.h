// The local file player of the stand-in DLL, for its own sources: the local
// forms of the picture size, display region, sound and capture calls, and the
// cleanup. Families 0 and 3 name a file by port, 1 and 2 by handle.
#pragma once
#include "dremlib.h"

#include <cstdint>
#include <string>

namespace dremshell {

// True when (family of the instance, key) is an open local file.
bool IsLocalPlay(LONG instance, LONG key);
// DVR_GetPictureSize and DVR_SetDisplayRegion on a local file: the channel's
// last picture (704 x 576 before the first); a region crops what is drawn.
bool LocalPictureSize(LONG instance, LONG key, LONG channel, int32_t* width, int32_t* height);
bool SetLocalRegion(LONG instance, LONG key, LONG channel, const RECT* region, std::string* shown);
// The sound calls with mode 4: state only (on, volume; -1 keeps a value).
bool SetLocalSound(LONG instance, LONG key, int on, int volume);
// DVR_PlayBackCaptureFile on a local file: family 1 the picture of a window
// index, family 2 (-1) its one picture, as a 24-bit BMP. Logged.
BOOL CaptureLocalFile(LONG instance, LONG key, LONG channel, const char* path, const std::string& args);
// DVR_RigisterDrawFun on a family-2 file (slot 4, picture-sized HDC form).
BOOL RegisterLocalDraw(LONG instance, LONG key, DVR_DrawCallback callback, void* user, LONG slot,
                       const std::string& args);
// {"op":"local_files"}: each open file's family, key, state, position and,
// per channel, the number (from 0, in the channel's order) of the frame shown.
std::string LocalFilesJson();
// Closes every local file; no callback runs after it returns.
void CloseAllLocalPlays();

}  // namespace dremshell
