#include "ours.h"

#include <algorithm>

#include "amr_encoder.h"
#include "frame_format.h"

namespace ours {

std::vector<oracle::Frame> encode_modes(const std::vector<int16_t>& pcm, const std::vector<int>& modes,
                                        bool dtx) {
  using namespace amrnb;
  AmrEncoder* e = amr_encoder_create(dtx ? 1 : 0);
  std::vector<oracle::Frame> frames;
  for (size_t i = 0; i + L_FRAME <= pcm.size(); i += L_FRAME) {
    Word16 work[L_FRAME];
    std::copy(&pcm[i], &pcm[i] + L_FRAME, work);
    oracle::Frame f(MAX_FRAME_BYTES[FORMAT_MMS]);
    Mode mode = static_cast<Mode>(modes[(i / L_FRAME) % modes.size()]);
    f.resize(static_cast<size_t>(amr_encoder_frame(e, work, mode, FORMAT_MMS, f.data())));
    frames.push_back(f);
  }
  amr_encoder_destroy(e);
  return frames;
}

}  // namespace ours
