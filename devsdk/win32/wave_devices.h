// The platform's wave devices behind the sound seam of the core: the default output device
// for PcmPlayer and the default input device for WaveInCapture. Their callbacks run on the
// platform's thread and only hand the notice on.
#pragma once
#include <memory>

#include "sorvik/sound.h"

namespace sorvik_dll {

std::unique_ptr<sorvik::IWaveOut> MakeWaveOut();
std::unique_ptr<sorvik::IWaveIn> MakeWaveIn();

}  // namespace sorvik_dll
