// What the file players of the DLL are built with: renderers over CRender, per-channel
// Hi264Dec decoders, the platform's wave output, the multimedia timer and the library-wide
// speed label. The views are owned by their player; used on its play thread and the callers'.
#pragma once
#include "sorvik/play_core.h"

namespace sorvik_dll {

sorvik::PlayDeps MakePlayDeps();
// Device objects made from now on build their remote players with MakePlayDeps (once).
void UsePlayDevices();

}  // namespace sorvik_dll
