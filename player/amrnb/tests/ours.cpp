/*
 * Runs whole streams through the codec and describes where two encoded streams part. Encoding and
 * decoding each keep one codec state for the length of a call, so a frame's result depends on the
 * frames before it, and separate calls share nothing. The comparison and the homing check work on
 * stored frames, unpacking them to serial bits first.
 */
#include "ours.h"

#include <algorithm>

#include "amr_decoder.h"
#include "amr_encoder.h"
#include "bits.h"
#include "frame_format.h"

namespace ours {

using namespace amrnb;

std::vector<oracle::Frame> encode_modes(const std::vector<int16_t>& pcm, const std::vector<int>& modes,
                                        bool dtx) {
  AmrEncoder* e = amr_encoder_create(dtx ? 1 : 0);
  std::vector<oracle::Frame> frames;
  // A tail shorter than a frame is dropped: 400 samples give frames at 0 and 160 only. modes must
  // not be empty, since its size is the divisor below.
  for (size_t i = 0; i + L_FRAME <= pcm.size(); i += L_FRAME) {
    Word16 work[L_FRAME];
    std::copy(&pcm[i], &pcm[i] + L_FRAME, work);
    oracle::Frame f(MAX_FRAME_BYTES[FORMAT_MMS]);
    Mode mode = static_cast<Mode>(modes[(i / L_FRAME) % modes.size()]);
    // The buffer starts at the largest frame size and is cut to the byte count returned, so a
    // later comparison covers the length too.
    f.resize(static_cast<size_t>(amr_encoder_frame(e, work, mode, FORMAT_MMS, f.data())));
    frames.push_back(f);
  }
  amr_encoder_destroy(e);
  return frames;
}

std::vector<int16_t> decode(const std::vector<oracle::Frame>& frames) {
  AmrDecoder* d = amr_decoder_create();
  std::vector<int16_t> out(frames.size() * L_FRAME);
  for (size_t i = 0; i < frames.size(); i++)
    amr_decoder_frame(d, frames[i].data(), frames[i].size(), FORMAT_MMS, &out[i * L_FRAME]);
  amr_decoder_destroy(d);
  return out;
}

namespace {

std::string parameters(const oracle::Frame& f) {
  Mode mode = MR475;
  Word16 bits[MAX_SERIAL_SIZE];
  RXFrameType type;
  if (f.empty() || !unpack_frame(f.data(), f.size(), FORMAT_MMS, bits, &type, &mode))
    return " (not a frame)";
  // The type sits in bits 3 to 6 of the first byte: 0x3C gives 7.
  if (type != RX_SPEECH_GOOD) return " (frame type " + std::to_string((f[0] >> 3) & 15) + ")";
  Word16 prm[MAX_PRM_SIZE];
  Bits2prm(mode, bits, prm);
  std::string out;
  for (int i = 0; i < prmno[mode]; i++) out += " " + std::to_string(prm[i]);
  return out;
}

}  // namespace

bool homes_decoder(const std::vector<oracle::Frame>& frames) {
  for (size_t i = 0; i < frames.size(); i++) {
    Mode mode = MR475;
    Word16 bits[MAX_SERIAL_SIZE];
    RXFrameType type;
    const oracle::Frame& f = frames[i];
    if (f.empty() || !unpack_frame(f.data(), f.size(), FORMAT_MMS, bits, &type, &mode)) continue;
    if (type != RX_SPEECH_GOOD) continue;
    // i counts skipped frames too, so when frame 0 is unreadable, frame 1 still gets the full
    // test.
    if (i == 0 ? decoder_homing_frame_test_first(bits, mode) != 0
               : decoder_homing_frame_test(bits, mode) != 0)
      return true;
  }
  return false;
}

std::string first_difference(const std::vector<oracle::Frame>& ours, const std::vector<oracle::Frame>& ref,
                             const std::vector<int>& modes) {
  // Checked first because the loop indexes both streams by the length of ref.
  if (ours.size() != ref.size())
    return std::to_string(ours.size()) + " frames, the reference " + std::to_string(ref.size());
  for (size_t i = 0; i < ref.size(); i++) {
    if (ours[i] == ref[i]) continue;
    return "frame " + std::to_string(i) + " mode " + std::to_string(modes[i % modes.size()]) +
           "\n ours:" + parameters(ours[i]) + "\n lib: " + parameters(ref[i]);
  }
  return "";
}

}  // namespace ours
