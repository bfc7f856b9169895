// The playback side of the stand-in DLL, for its own sources: playback
// handles in the draw registration, the cleanup and the control entry.
#pragma once
#include "dremlib.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dremshell {

// True for a running playback's handle.
bool IsPlayback(int32_t handle);
// DVR_RigisterDrawFun on a playback: DevType 2's overlay (slot 3) with the
// caller's 16 window references, copied. A null callback waits until no
// overlay call runs (except from the playback's own thread).
BOOL RegisterPlaybackDraw(LONG instance, LONG handle, DVR_DrawCallback callback, LONG mask, void* refs, LONG slot,
                          const std::string& args);
// Ends every playback's thread; no callback runs after it returns.
void StopAllPlaybacks();
std::vector<std::pair<std::string, int64_t>> PlaybackStats(int32_t handle);
// The playback sound of DVR_StartPlayAudio, DVR_StopPlayAudio and DVR_SetPlayVolume_s
// with mode 3 (on, volume; -1 keeps a value). False when it is not a playback.
bool SetPlaybackSound(int32_t handle, int on, int volume);
// DVR_GetPictureSize and DVR_SetDisplayRegion on a playback: by its handle or, for
// type 0, its player index. The size is the channel's last picture (704 x 576
// before the first); a region crops what is drawn, null or the whole picture
// restores. False when it is no playback.
bool PlaybackPictureSize(int32_t player, int channel, int32_t* width, int32_t* height);
bool SetPlaybackRegion(int32_t player, int channel, const RECT* region, std::string* shown);
// DVR_SaveRealData and DVR_StopSaveRealData on a playback handle: a clip of one
// of its channels (from 0) as an AVI file of the frames that play, closed
// before the stop returns. Logged like every export.
LONG StartPlaybackClip(LONG instance, LONG handle, const char* path, LONG channel, const std::string& args);
BOOL StopPlaybackClip(LONG instance, LONG handle, LONG channel, const std::string& args);
// On the engine's thread when a connection is lost: its DevType 2 playbacks end
// (WM_PLAYBACK_FAILED, once each).
void PlaybacksLost(int32_t loginId);
// A playback whose connection ended: its thread ends, its clips are closed and its handle is
// no longer a playback's, with a line in the log; warned of after the caller's logout (it
// should have stopped the playback first), not when the device side closed the connection.
void EndPlayback(int32_t handle, bool loggedOut);

}  // namespace dremshell
