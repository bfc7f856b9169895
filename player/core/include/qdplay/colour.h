// The player's names for the shared YUV to RGB conversion (vistrel/yuv_colour.h).
#pragma once
#include "vistrel/yuv_colour.h"

namespace qdplay {

using vistrel::Bgr;
using vistrel::ConvertPicture;
using vistrel::ConvertRowFullChroma;
using vistrel::StorePixel;
using vistrel::SurfaceDepth;
using vistrel::YuvPlanes;
using vistrel::YuvToBgr;

}  // namespace qdplay
