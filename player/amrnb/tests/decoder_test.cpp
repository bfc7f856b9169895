// Decoder behaviour that needs no reference: robustness, the frame-level
// contract and the edge cases of the synthesis and the comfort noise.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "amr_decoder.h"
#include "bits.h"
#include "frame_format.h"

using namespace amrnb;

namespace {

using Frame = std::vector<uint8_t>;

// Builds a frame of a random type, 0 to 15, with random payload bytes. The header byte is laid out
// per format first, because frame_size derives the frame's length from it. The quality bit is set
// in about seven of eight frames, so bad frames are mixed in as well.
Frame random_frame(std::mt19937& rng, int format) {
  int ft = static_cast<int>(rng() % 16);
  uint8_t b0 = 0;
  switch (format) {
    // Type in bits 3 to 6, quality in bit 2: type 7 with good quality gives 7 << 3 | 4 = 0x3C.
    case FORMAT_MMS: b0 = static_cast<uint8_t>(ft << 3 | ((rng() % 8) != 0 ? 4 : 0)); break;
    case FORMAT_IF1: b0 = static_cast<uint8_t>(ft << 4 | ((rng() % 8) != 0 ? 8 : 0) | (rng() & 7)); break;
    // IF2 keeps the type in the low nibble; the high nibble is already payload, hence random.
    default: b0 = static_cast<uint8_t>(ft | (rng() & 0xF0)); break;
  }
  Frame f(static_cast<size_t>(frame_size(b0, format)));
  f[0] = b0;
  for (size_t j = 1; j < f.size(); j++) f[j] = static_cast<uint8_t>(rng());
  return f;
}

// Packs a storage-format SID update whose fifth parameter is the energy index. The eight bytes are
// only working room: pack_frame returns the real length and the resize trims to it.
Frame sid_update(Word16 energy_index) {
  Word16 prm[5] = {3, 100, 200, 300, energy_index};
  Word16 bits[MAX_SERIAL_SIZE] = {0};
  Prm2bits(MRDTX, prm, bits);
  Frame f(8);
  f.resize(static_cast<size_t>(pack_frame(MRDTX, MR122, TX_SID_UPDATE, bits, f.data(), FORMAT_MMS)));
  return f;
}

// Mean square per sample over frames from up to, but not including, to; to must be greater than
// from.
double energy(const std::vector<Word16>& pcm, int from, int to) {
  double e = 0;
  for (int i = from * L_FRAME; i < to * L_FRAME; i++) e += static_cast<double>(pcm[i]) * pcm[i];
  return e / ((to - from) * L_FRAME);
}

}  // namespace

TEST(Decoder, AnyPayloadGivesThirteenBitSamplesInEveryFormat) {
  std::mt19937 rng(5);
  for (int format : {FORMAT_MMS, FORMAT_IF1, FORMAT_IF2}) {
    AmrDecoder* d = amr_decoder_create();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3000; i++) {
      Frame f = random_frame(rng, format);
      Word16 pcm[L_FRAME];
      std::memset(pcm, 0x55, sizeof pcm);
      ASSERT_EQ(amr_decoder_frame(d, f.data(), f.size(), format, pcm), AMR_DEC_OK);
      // Thirteen-bit samples are left-aligned in 16 bits, so the low three bits must be zero. The
      // 0x55 prefill has bits set there, so a sample left unwritten fails too.
      for (int k = 0; k < L_FRAME; k++) ASSERT_EQ(pcm[k] & 7, 0) << format << " " << i << " " << k;
    }
    amr_decoder_destroy(d);
  }
}

// Both decoders get the same good frames, but one also gets refused calls before each of them.
// State changed by a refused call would show up as a difference in that frame's output or a later
// one's.
TEST(Decoder, RefusedCallsWriteNothingAndChangeNothing) {
  std::mt19937 rng(11);
  std::vector<Frame> frames;
  for (int i = 0; i < 200; i++) frames.push_back(random_frame(rng, FORMAT_MMS));
  AmrDecoder* plain = amr_decoder_create();
  AmrDecoder* probed = amr_decoder_create();
  for (const auto& f : frames) {
    Word16 a[L_FRAME], b[L_FRAME], untouched[L_FRAME];
    std::memset(untouched, 0x55, sizeof untouched);
    std::memcpy(b, untouched, sizeof b);
    EXPECT_EQ(amr_decoder_frame(probed, f.data(), f.size(), 3, b), AMR_DEC_BAD_FORMAT);
    EXPECT_EQ(amr_decoder_frame(probed, f.data(), f.size(), -1, b), AMR_DEC_BAD_FORMAT);
    // A one-byte frame cut by one byte is the zero-length call made below.
    if (f.size() > 1) {
      EXPECT_EQ(amr_decoder_frame(probed, f.data(), f.size() - 1, FORMAT_MMS, b), AMR_DEC_SHORT);
    }
    EXPECT_EQ(amr_decoder_frame(probed, f.data(), 0, FORMAT_MMS, b), AMR_DEC_SHORT);
    EXPECT_EQ(std::memcmp(b, untouched, sizeof b), 0);
    ASSERT_EQ(amr_decoder_frame(plain, f.data(), f.size(), FORMAT_MMS, a), AMR_DEC_OK);
    ASSERT_EQ(amr_decoder_frame(probed, f.data(), f.size(), FORMAT_MMS, b), AMR_DEC_OK);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0);
  }
  amr_decoder_destroy(plain);
  amr_decoder_destroy(probed);
}

TEST(Decoder, HomingFrameRightAfterStartGivesTheEncoderHomingFrame) {
  for (int m = 0; m < 8; m++) {
    const Mode mode = static_cast<Mode>(m);
    Word16 bits[MAX_SERIAL_SIZE] = {0};
    Prm2bits(mode, dhf(mode), bits);
    Frame f(40);
    f.resize(static_cast<size_t>(pack_frame(mode, mode, TX_SPEECH_GOOD, bits, f.data(), FORMAT_MMS)));
    AmrDecoder* d = amr_decoder_create();
    // Repeated homing frames must keep giving the homing output, in which every sample is 8.
    for (int rep = 0; rep < 3; rep++) {
      Word16 pcm[L_FRAME];
      ASSERT_EQ(amr_decoder_frame(d, f.data(), f.size(), FORMAT_MMS, pcm), AMR_DEC_OK);
      for (int k = 0; k < L_FRAME; k++) ASSERT_EQ(pcm[k], 8) << m << " " << rep;
    }
    amr_decoder_destroy(d);
  }
}

TEST(Decoder, ComfortNoiseMutesAfterMoreThanFiftyFramesWithoutSid) {
  AmrDecoder* d = amr_decoder_create();
  std::vector<Frame> frames = {sid_update(50)};
  // 0x7C is 15 << 3 | 4: type 15, no data, with the quality bit set. The SID is frame 0, so frame
  // i comes i frames after it.
  for (int i = 0; i < 120; i++) frames.push_back(Frame{0x7C});
  std::vector<Word16> pcm(frames.size() * L_FRAME);
  for (size_t i = 0; i < frames.size(); i++)
    ASSERT_EQ(amr_decoder_frame(d, frames[i].data(), frames[i].size(), FORMAT_MMS, &pcm[i * L_FRAME]),
              AMR_DEC_OK);
  amr_decoder_destroy(d);
  // Skips the first ten frames so that the onset does not affect the reference level.
  const double steady = energy(pcm, 10, 50);
  EXPECT_GT(steady, 1000);
  EXPECT_GT(energy(pcm, 46, 51) * 2, steady);   // still comfort noise at frame 50
  EXPECT_LT(energy(pcm, 100, 120) * 100, steady);  // muted: more than 20 dB down
}

// Checks synthesize_subframe against a separate Syn_filt run. On overflow the excitation and its
// whole history must be divided by four, while the filter memory enters the second pass unscaled.
TEST(Decoder, SynthesisOverflowRescalesTheExcitation) {
  Speech_Decode_FrameState* sp = nullptr;
  ASSERT_EQ(Speech_Decode_Frame_init(&sp), 0);
  Decoder_amrState& st = sp->decoder_amrState;
  constexpr int HIST = PIT_MAX + L_INTERPOL + L_SUBFR;
  for (int i = 0; i < HIST; i++) st.old_exc[i] = static_cast<Word16>((i * 37) % 2001 - 1000);
  Word16 exc[L_SUBFR];
  // Neither value is a multiple of four, so the shift by two has remainders to drop.
  for (int i = 0; i < L_SUBFR; i++) exc[i] = static_cast<Word16>(i % 2 ? 3001 : -2999);

  struct Case {
    const char* what;
    Word16 a_j;    // a[1..10]
    Word16 mem;    // synthesis memory
    bool rescaled;
  };
  const Case cases[] = {
      {"sum saturates", -32768, 32767, true},
      {"quiet filter", -100, 500, false},
  };
  for (const auto& c : cases) {
    Word16 Az[MP1] = {4096};
    for (int j = 1; j <= M; j++) Az[j] = c.a_j;
    for (int j = 0; j < M; j++) st.mem_syn[j] = c.mem;
    // The call changes the history, the memory and the excitation in place, so the expected values
    // need copies taken beforehand.
    Word16 hist_before[HIST], mem_before[M], exc_in[L_SUBFR];
    Copy(st.old_exc, hist_before, HIST);
    Copy(st.mem_syn, mem_before, M);
    Copy(exc, exc_in, L_SUBFR);
    Word16 synth[L_SUBFR];
    Flag ov = 0;
    EXPECT_EQ(synthesize_subframe(&st, Az, exc_in, exc_in, synth, &ov), c.rescaled) << c.what;

    Word16 expect_exc[L_SUBFR], expect_synth[L_SUBFR], mem[M];
    Copy(mem_before, mem, M);
    for (int i = 0; i < L_SUBFR; i++) expect_exc[i] = c.rescaled ? shr_pos(exc[i], 2) : exc[i];
    Flag ov2 = 0;
    Syn_filt(Az, expect_exc, expect_synth, L_SUBFR, mem, 1, &ov2);
    for (int i = 0; i < L_SUBFR; i++) {
      EXPECT_EQ(synth[i], expect_synth[i]) << c.what << " " << i;
      EXPECT_EQ(exc_in[i], expect_exc[i]) << c.what << " " << i;
    }
    for (int i = 0; i < HIST; i++)
      ASSERT_EQ(st.old_exc[i], c.rescaled ? shr_pos(hist_before[i], 2) : hist_before[i]) << c.what;
    // The memory for the next subframe is the last M output samples, oldest first.
    for (int j = 0; j < M; j++) EXPECT_EQ(st.mem_syn[j], synth[L_SUBFR - M + j]) << c.what;
    // Lets the next case start from the original history instead of one already scaled down.
    Copy(hist_before, st.old_exc, HIST);
  }
  Speech_Decode_Frame_exit(&sp);
  EXPECT_EQ(sp, nullptr);
}

TEST(Decoder, SynthesisReportsOverflowOnlyForASaturatingSum) {
  // An output beyond 16 bits is limited quietly; a saturating 32-bit sum
  // raises the flag.
  Word16 Az[MP1] = {4096};
  Word16 x[L_SUBFR];
  for (auto& v : x) v = 32767;
  Word16 mem[M] = {0};
  Word16 y[L_SUBFR];
  Flag ov = 0;
  Syn_filt(Az, x, y, L_SUBFR, mem, 0, &ov);
  EXPECT_EQ(y[0], 32767);
  EXPECT_EQ(ov, 0);
  for (int j = 1; j <= M; j++) Az[j] = -32768;
  for (auto& v : mem) v = 32767;
  // The flag is not cleared between the calls; the check for 0 above ensures that the 1 comes from
  // this one.
  Syn_filt(Az, x, y, L_SUBFR, mem, 0, &ov);
  EXPECT_EQ(ov, 1);
}
