/*
 * Takes frames from the library's encoder through MMS, IF1, IF2 and back to MMS with our
 * unpack_frame and pack_frame, and requires the original bytes. Each step starts from the previous
 * step's output, so bits lost in one layout surface in the final comparison.
 */
#include <gtest/gtest.h>

#include "frame_format.h"
#include "oracle.h"

using namespace amrnb;

namespace {

// Re-packs a frame read in format `from` into format `to`.
std::vector<uint8_t> repack(const std::vector<uint8_t>& in, int from, int to) {
  Word16 bits[MAX_SERIAL_SIZE];
  RXFrameType type;
  Mode mode = MR475;
  EXPECT_TRUE(unpack_frame(in.data(), in.size(), from, bits, &type, &mode));
  // Packing takes two modes: comfort-noise and empty frames go out as MRDTX, while `mode` still
  // carries the one unpack_frame reported.
  Mode used = mode;
  TXFrameType tx = TX_SPEECH_GOOD;
  switch (type) {
    case RX_SID_FIRST: used = MRDTX; tx = TX_SID_FIRST; break;
    case RX_SID_UPDATE: used = MRDTX; tx = TX_SID_UPDATE; break;
    case RX_NO_DATA: used = MRDTX; tx = TX_NO_DATA; break;
    default: break;
  }
  std::vector<uint8_t> out(40);
  int n = pack_frame(used, mode, tx, bits, out.data(), to);
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(frame_size(out[0], to), n);
  return out;
}

}  // namespace

TEST(OracleFormats, StorageIf1If2RoundTripsOfEncodedFrames) {
  const char* signals[] = {"speech", "speech_pause", "noise"};
  for (const char* name : signals) {
    auto pcm = oracle::load_signal(name);
    for (int mode : oracle::modes(0, 8)) {
      for (bool dtx : {false, true}) {
        if (mode == 8 && !dtx) continue;
        auto frames = oracle::encode(pcm, mode, dtx);
        int sid = 0, nodata = 0;
        for (size_t i = 0; i < frames.size(); i++) {
          const auto& mms = frames[i];
          ASSERT_EQ(static_cast<int>(mms.size()), frame_size(mms[0], FORMAT_MMS)) << name << " " << mode << " " << i;
          // The frame type sits in bits 3 to 6 of the first byte: 0x44 >> 3 gives 8, comfort
          // noise; 0x7C gives 15, no data.
          sid += ((mms[0] >> 3) & 15) == 8;
          nodata += ((mms[0] >> 3) & 15) == 15;
          auto if1 = repack(mms, FORMAT_MMS, FORMAT_IF1);
          auto if2 = repack(if1, FORMAT_IF1, FORMAT_IF2);
          auto back = repack(if2, FORMAT_IF2, FORMAT_MMS);
          ASSERT_EQ(back, mms) << name << " mode " << mode << " dtx " << dtx << " frame " << i;
          // The chain above leaves IF2 only towards MMS, so this covers IF2 to IF1.
          ASSERT_EQ(repack(if2, FORMAT_IF2, FORMAT_IF1), if1);
        }
        // Without these counts the DTX pass could succeed on speech frames alone.
        if (dtx && std::string(name) == "speech_pause") {
          EXPECT_GT(sid, 0) << mode;
          EXPECT_GT(nodata, 0) << mode;
        }
      }
    }
  }
}
