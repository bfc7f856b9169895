// Rendering of live players: one thread of the library per player decodes
// its clip at the world's frame rate, writes the device's name on each
// picture, applies the channel's picture adjustment, feeds a running
// recording, calls the draw callbacks of its windows in their forms and
// scales the display region into each window's back buffer (converting only the
// pixels shown when the windows are no larger than it), then copies that to
// the window (GetDC, after IsWindow); windows nobody sees (hidden, minimised or
// covered by a maximised window) are left out, decoding goes on.
// Any thread may call these; none holds a lock of ours while a callback runs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decoder.h"
#include "dremsim/engine.h"
#include "dremsim/picture.h"

namespace dremshell {

// Starts drawing the engine's player with the decoder opened for it; sub-stream
// pictures are scaled to subWidth x subHeight when those are set.
void StartRenderer(const std::shared_ptr<dremsim::Engine>& engine, int32_t player, std::unique_ptr<ClipDecoder> decoder,
                   bool sub, int subWidth = 0, int subHeight = 0);
// Ends the player's thread. Returns when no callback of it runs any more,
// except when called from one of its callbacks (then it ends after it).
void StopRenderer(int32_t player);
void StopAllRenderers();
// Whether the player has a renderer (also one that ended by itself and was not stopped yet).
bool HasRenderer(int32_t player);
// Returns when no callback of the player runs any more (a window or a
// callback was taken away); at once on the player's own thread.
void QuiesceRenderer(int32_t player);

// The last picture drawn (after adjustment, before overlays); none yet: nullopt. Made here,
// on the caller's thread, when the windows were drawn without it.
std::optional<dremsim::Picture> CurrentPicture(int32_t player);
// The size of that picture, without making it.
std::optional<std::pair<int, int>> CurrentPictureSize(int32_t player);
// The last picture as a picture-sized draw callback left it; none yet: nullopt.
std::optional<dremsim::Picture> ComposedPicture(int32_t player);
// Bits per second of the frames sent over the last second.
uint64_t LiveBitRate(int32_t player);
// Figures for the control entry's player query.
std::vector<std::pair<std::string, int64_t>> RendererStats(int32_t player);

}  // namespace dremshell
