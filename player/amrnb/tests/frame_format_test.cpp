/*
 * Checks how codec bits become frame bytes and back, with expected bytes written out by hand. A
 * frame's bits sit one per Word16 entry; pack_frame sends them in the mode's reorderBits order
 * behind a header that depends on the format, and unpack_frame reverses this. Output buffers are
 * often prefilled with odd values, so a comparison shows what unpacking wrote or left alone.
 * Further down come the state that chooses frame types during a pause, the parameter-to-bit step
 * beneath the packing, and the homing frame tests built on that step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bits.h"
#include "frame_format.h"

using namespace amrnb;

namespace {

// A bit buffer with a recognisable pattern.
std::vector<Word16> pattern_bits(int seed) {
  std::vector<Word16> b(MAX_SERIAL_SIZE);
  unsigned x = 0x9e3779b9u * static_cast<unsigned>(seed + 1);
  for (auto& v : b) {
    // Bit 16 is taken because the low bits of such a generator repeat quickly: bit 0 would simply
    // alternate between 0 and 1.
    x = x * 1103515245u + 12345u;
    v = static_cast<Word16>((x >> 16) & 1);
  }
  return b;
}

}  // namespace

TEST(FrameFormat, SizesAndHeadersOfSpeechFrames) {
  // Sizes follow from the bit count. MR475 has 95 bits: 12 bytes behind one header byte in MMS
  // (13), behind three in IF1 (15), and 4 + 95 = 99 bits in IF2 (13).
  const int mms[] = {13, 14, 16, 18, 20, 21, 27, 32};
  const int if1[] = {15, 16, 18, 20, 22, 23, 29, 34};
  const int if2[] = {13, 14, 16, 18, 19, 21, 26, 31};
  auto bits = pattern_bits(1);
  for (int m = MR475; m <= MR122; m++) {
    uint8_t out[40];
    Mode mode = static_cast<Mode>(m);
    EXPECT_EQ(pack_frame(mode, mode, TX_SPEECH_GOOD, bits.data(), out, FORMAT_MMS), mms[m]);
    EXPECT_EQ(out[0], 0x04 + 8 * m);
    EXPECT_EQ(frame_size(out[0], FORMAT_MMS), mms[m]);
    // Passing MR122 as the second argument whatever the mode is keeps the two apart: the frame
    // type m must land in the high nibble of byte 0, and the 7 in the top three bits of byte 1.
    EXPECT_EQ(pack_frame(mode, MR122, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF1), if1[m]);
    EXPECT_EQ(out[0], (m << 4) | 0x08 | 7);
    EXPECT_EQ(out[1], 7 << 5);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(frame_size(out[0], FORMAT_IF1), if1[m]);
    EXPECT_EQ(pack_frame(mode, mode, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF2), if2[m]);
    EXPECT_EQ(out[0] & 0x0F, m);
    EXPECT_EQ(frame_size(out[0], FORMAT_IF2), if2[m]);
    // Bits after the frame's last one are zero.
    int used = (numOfBits[m] + 4) % 8;
    // For MR475, used is (95 + 4) % 8 = 3, so the last byte shifted right by 3 must be 0. When
    // used is 0 the last byte is full and has no padding to check.
    if (used) {
      EXPECT_EQ(out[if2[m] - 1] >> used, 0) << m;
    }
  }
}

TEST(FrameFormat, TransmissionOrderOf475) {
  const Word16 first[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 25, 26, 27, 28, 48, 49};
  for (size_t k = 0; k < sizeof first / sizeof first[0]; k++) EXPECT_EQ(reorderBits(MR475)[k], first[k]);
  // Each order is a permutation of the mode's bits.
  for (int m = MR475; m <= MR122; m++) {
    std::vector<int> seen(numOfBits[m]);
    // The counters get numOfBits[m] hits in all, so one hit each means that no bit is sent twice
    // or left out; at() throws on a position beyond the mode's bits.
    for (int k = 0; k < numOfBits[m]; k++) seen.at(reorderBits(m)[k])++;
    for (int v : seen) EXPECT_EQ(v, 1) << m;
  }
}

TEST(FrameFormat, OneBitLandsWhereTheFormatSays) {
  // Only the bit sent third (k = 2) is set.
  std::vector<Word16> bits(MAX_SERIAL_SIZE, 0);
  bits[reorderBits(MR122)[2]] = 1;
  uint8_t out[40];
  pack_frame(MR122, MR122, TX_SPEECH_GOOD, bits.data(), out, FORMAT_MMS);
  // MMS and IF1 fill a byte from the top, so k = 2 lands in bit 7 - 2 = 5, which is 0x20. MMS has
  // one header byte before it, IF1 three.
  EXPECT_EQ(out[1], 0x20);
  pack_frame(MR122, MR122, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF1);
  EXPECT_EQ(out[3], 0x20);
  pack_frame(MR122, MR122, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF2);
  // IF2 fills from the bottom, after the frame type in bits 0-3: position 4 + 2 = 6 gives 0x40.
  EXPECT_EQ(out[0], 0x40 | 7);
  std::fill(bits.begin(), bits.end(), 0);
  bits[reorderBits(MR122)[4]] = 1;  // first bit of IF2's second byte
  pack_frame(MR122, MR122, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF2);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 0x01);
}

TEST(FrameFormat, SidFrames) {
  std::vector<Word16> bits(MAX_SERIAL_SIZE, 0);
  for (int k = 0; k < SID_BITS; k++) bits[k] = 1;
  uint8_t out[40];
  // Storage: 35 ones, STI 1, mode indication 5 (101), one zero bit.
  ASSERT_EQ(pack_frame(MRDTX, MR795, TX_SID_UPDATE, bits.data(), out, FORMAT_MMS), 6);
  // 0x44 is frame type 8 shifted left by 3, plus the quality bit 0x04. The 35 SID bits take four
  // whole bytes and the top three bits of the last one.
  const uint8_t mms[] = {0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0 | 0x10 | 0x0A};
  EXPECT_EQ(std::memcmp(out, mms, 6), 0);
  ASSERT_EQ(pack_frame(MRDTX, MR795, TX_SID_FIRST, bits.data(), out, FORMAT_MMS), 6);
  EXPECT_EQ(out[5], 0xE0 | 0x0A);
  // IF1: mode indication of the header is 0 for a SID frame.
  ASSERT_EQ(pack_frame(MRDTX, MR795, TX_SID_UPDATE, bits.data(), out, FORMAT_IF1), 8);
  const uint8_t if1[] = {0x88, 0xA0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0 | 0x10 | 0x0A};
  EXPECT_EQ(std::memcmp(out, if1, 8), 0);
  // IF2: SID bits 0-3 in byte 0, 28-34 in bits 0-6 of byte 4, STI in bit 7, mode in byte 5.
  ASSERT_EQ(pack_frame(MRDTX, MR795, TX_SID_UPDATE, bits.data(), out, FORMAT_IF2), 6);
  const uint8_t if2[] = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x05};
  EXPECT_EQ(std::memcmp(out, if2, 6), 0);
  ASSERT_EQ(pack_frame(MRDTX, MR795, TX_SID_FIRST, bits.data(), out, FORMAT_IF2), 6);
  EXPECT_EQ(out[4], 0x7F);

  RXFrameType type;
  Mode mode = MR475;
  std::vector<Word16> back(MAX_SERIAL_SIZE, 7);
  ASSERT_TRUE(unpack_frame(if2, 6, FORMAT_IF2, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SID_UPDATE);
  EXPECT_EQ(mode, MR795);
  // The comparison spans the whole buffer, which started as all 7, so unpacking must also write
  // zeros after the 35 SID bits.
  EXPECT_EQ(back, bits);
  ASSERT_TRUE(unpack_frame(mms, 6, FORMAT_MMS, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SID_UPDATE);
  EXPECT_EQ(back, bits);
  // The mode indication travels least significant bit first (as in the
  // standard's interface and every encoder of it): MR515 is 100 in bits 3..1.
  ASSERT_EQ(pack_frame(MRDTX, MR515, TX_SID_FIRST, bits.data(), out, FORMAT_MMS), 6);
  // The 101 of MR795 reads the same in both directions; it takes an asymmetric value such as 001
  // to show the bit order.
  EXPECT_EQ(out[5], 0xE0 | 0x08);
  ASSERT_TRUE(unpack_frame(out, 6, FORMAT_MMS, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SID_FIRST);
  EXPECT_EQ(mode, MR515);
  ASSERT_EQ(pack_frame(MRDTX, MR67, TX_SID_FIRST, bits.data(), out, FORMAT_IF1), 8);
  EXPECT_EQ(out[7], 0xE0 | 0x0C);
  ASSERT_TRUE(unpack_frame(out, 8, FORMAT_IF1, back.data(), &type, &mode));
  EXPECT_EQ(mode, MR67);
  uint8_t bad[6];
  std::memcpy(bad, mms, 6);
  bad[0] = 0x40;  // Q = 0
  ASSERT_TRUE(unpack_frame(bad, 6, FORMAT_MMS, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SID_BAD);
}

TEST(FrameFormat, FramesWithoutData) {
  std::vector<Word16> bits = pattern_bits(3);
  uint8_t out[40];
  const uint8_t expect[] = {0x7C, 0xF0, 0x0F};
  for (int f = 0; f < 3; f++) {
    EXPECT_EQ(pack_frame(MRDTX, MR475, TX_NO_DATA, bits.data(), out, f), 1);
    EXPECT_EQ(out[0], expect[f]);
    // An N_MODES frame is packed as one without data even though its type says speech.
    EXPECT_EQ(pack_frame(N_MODES, MR475, TX_SPEECH_GOOD, bits.data(), out, f), 1);
    EXPECT_EQ(out[0], expect[f]);
  }
  // FT 9 to 15 read as frames without data; the mode is left alone.
  for (int ft = 9; ft <= 15; ft++) {
    // The quality bit is set in the MMS and IF1 headers, so IF1 with FT 15 is 0xF8 here, not the
    // 0xF0 that pack_frame writes.
    const uint8_t frames[3] = {static_cast<uint8_t>(ft << 3 | 4), static_cast<uint8_t>(ft << 4 | 8),
                               static_cast<uint8_t>(ft)};
    for (int f = 0; f < 3; f++) {
      RXFrameType type = RX_SPEECH_GOOD;
      Mode mode = MR67;
      std::vector<Word16> back(MAX_SERIAL_SIZE, 1);
      ASSERT_TRUE(unpack_frame(&frames[f], 1, f, back.data(), &type, &mode));
      EXPECT_EQ(type, RX_NO_DATA);
      EXPECT_EQ(mode, MR67);
      EXPECT_EQ(back, std::vector<Word16>(MAX_SERIAL_SIZE, 0));
      EXPECT_EQ(frame_size(frames[f], f), 1);
    }
  }
}

TEST(FrameFormat, QualityBit) {
  std::vector<Word16> bits = pattern_bits(4);
  uint8_t out[40];
  RXFrameType type;
  Mode mode;
  std::vector<Word16> back(MAX_SERIAL_SIZE);
  pack_frame(MR59, MR59, TX_SPEECH_GOOD, bits.data(), out, FORMAT_MMS);
  // Clearing the quality bit turns the frame bad but still reports its mode.
  out[0] &= ~0x04;
  ASSERT_TRUE(unpack_frame(out, 16, FORMAT_MMS, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SPEECH_BAD);
  EXPECT_EQ(mode, MR59);
  pack_frame(MR59, MR59, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF1);
  out[0] &= ~0x08;
  ASSERT_TRUE(unpack_frame(out, 18, FORMAT_IF1, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SPEECH_BAD);
  // IF2 carries no quality bit.
  pack_frame(MR59, MR59, TX_SPEECH_GOOD, bits.data(), out, FORMAT_IF2);
  ASSERT_TRUE(unpack_frame(out, 16, FORMAT_IF2, back.data(), &type, &mode));
  EXPECT_EQ(type, RX_SPEECH_GOOD);
}

TEST(FrameFormat, ShortOrUnknownInputChangesNothing) {
  std::vector<Word16> bits = pattern_bits(5);
  uint8_t out[40];
  pack_frame(MR122, MR122, TX_SPEECH_GOOD, bits.data(), out, FORMAT_MMS);
  // The sentinels differ from what this MR122 speech frame would yield, so a partial write shows
  // up. The bytes in out stay valid, which leaves the length or the format number as the reason
  // for each refusal.
  std::vector<Word16> back(MAX_SERIAL_SIZE, 3);
  RXFrameType type = RX_ONSET;
  Mode mode = MR67;
  EXPECT_FALSE(unpack_frame(out, 31, FORMAT_MMS, back.data(), &type, &mode));
  EXPECT_FALSE(unpack_frame(out, 32, 3, back.data(), &type, &mode));
  EXPECT_FALSE(unpack_frame(out, 0, FORMAT_MMS, back.data(), &type, &mode));
  EXPECT_EQ(back, std::vector<Word16>(MAX_SERIAL_SIZE, 3));
  EXPECT_EQ(type, RX_ONSET);
  EXPECT_EQ(mode, MR67);
  EXPECT_EQ(frame_size(out[0], 3), 0);
}

TEST(FrameFormat, RoundTripOfEveryModeAndFormat) {
  for (int m = MR475; m <= MR122; m++) {
    auto bits = pattern_bits(m);
    // The frame carries only numOfBits[m] bits, so the random entries after them have to be
    // cleared before whole buffers can be compared.
    for (int k = numOfBits[m]; k < MAX_SERIAL_SIZE; k++) bits[k] = 0;
    for (int f = 0; f < 3; f++) {
      uint8_t out[40];
      int n = pack_frame(static_cast<Mode>(m), static_cast<Mode>(m), TX_SPEECH_GOOD, bits.data(), out, f);
      std::vector<Word16> back(MAX_SERIAL_SIZE);
      RXFrameType type;
      Mode mode;
      ASSERT_TRUE(unpack_frame(out, static_cast<size_t>(n), f, back.data(), &type, &mode));
      EXPECT_EQ(type, RX_SPEECH_GOOD);
      EXPECT_EQ(mode, m);
      EXPECT_EQ(back, bits) << "mode " << m << " format " << f;
    }
  }
}

TEST(SidSync, PauseSequence) {
  sid_syncState st;
  sid_sync_reset(&st);
  EXPECT_EQ(sid_sync(&st, MR122), TX_SPEECH_GOOD);
  // A pause: first SID, two empty frames, an update, then an update every eighth frame.
  const TXFrameType expect[] = {TX_SID_FIRST, TX_NO_DATA, TX_NO_DATA, TX_SID_UPDATE,
                                TX_NO_DATA,   TX_NO_DATA, TX_NO_DATA, TX_NO_DATA,
                                TX_NO_DATA,   TX_NO_DATA, TX_NO_DATA, TX_SID_UPDATE,
                                TX_NO_DATA};
  // The first update comes three frames after the first SID (index 3), the next one eight later
  // (index 11).
  for (size_t i = 0; i < sizeof expect / sizeof expect[0]; i++)
    EXPECT_EQ(sid_sync(&st, MRDTX), expect[i]) << i;
  // Speech ends the pause; the next pause starts with a first SID again.
  EXPECT_EQ(sid_sync(&st, MR475), TX_SPEECH_GOOD);
  EXPECT_EQ(sid_sync(&st, MRDTX), TX_SID_FIRST);
  // From reset, a DTX frame is a first SID.
  sid_sync_reset(&st);
  // The call before the reset had already opened a pause, so without the reset this frame would be
  // TX_NO_DATA.
  EXPECT_EQ(sid_sync(&st, MRDTX), TX_SID_FIRST);
}

TEST(Bits, ParametersRoundTrip) {
  for (int m = MR475; m <= MRDTX; m++) {
    Word16 prm[MAX_PRM_SIZE];
    // The mask trims each value to its parameter's width, as higher bits would not survive the
    // trip: for a 5-bit parameter, 37 & 31 leaves 5.
    for (int i = 0; i < prmno[m]; i++) prm[i] = static_cast<Word16>((i * 37 + m) & ((1 << bitno(m)[i]) - 1));
    Word16 bits[MAX_SERIAL_SIZE] = {};
    Prm2bits(static_cast<Mode>(m), prm, bits);
    int total = 0;
    for (int i = 0; i < prmno[m]; i++) total += bitno(m)[i];
    EXPECT_EQ(total, numOfBits[m]);
    Word16 back[MAX_PRM_SIZE];
    Bits2prm(static_cast<Mode>(m), bits, back);
    for (int i = 0; i < prmno[m]; i++) EXPECT_EQ(back[i], prm[i]) << m << ":" << i;
  }
  Word16 b[4];
  Int2bin(0xA, 4, b);
  EXPECT_EQ(b[0], 1);  // most significant bit first
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(Bin2int(4, b), 0xA);
}

TEST(Homing, FrameTests) {
  for (int m = MR475; m <= MR122; m++) {
    Mode mode = static_cast<Mode>(m);
    Word16 prm[MAX_PRM_SIZE];
    std::copy(dhf(m), dhf(m) + prmno[m], prm);
    Word16 bits[MAX_SERIAL_SIZE] = {};
    Prm2bits(mode, prm, bits);
    EXPECT_EQ(decoder_homing_frame_test(bits, mode), 1) << m;
    EXPECT_EQ(decoder_homing_frame_test_first(bits, mode), 1) << m;
    // A change after the first subframe fails only the full test.
    prm[prmnofsf[m]] ^= 1;
    Prm2bits(mode, prm, bits);
    EXPECT_EQ(decoder_homing_frame_test(bits, mode), 0) << m;
    EXPECT_EQ(decoder_homing_frame_test_first(bits, mode), 1) << m;
    // The earlier change is still in prm, so the full test would fail anyway; only the
    // first-subframe test tells something new here.
    prm[0] ^= 1;
    Prm2bits(mode, prm, bits);
    EXPECT_EQ(decoder_homing_frame_test_first(bits, mode), 0) << m;
    // An empty bit buffer is never a homing frame.
    Word16 zero[MAX_SERIAL_SIZE] = {};
    EXPECT_EQ(decoder_homing_frame_test_first(zero, mode), 0) << m;
  }
  Word16 zero[MAX_SERIAL_SIZE] = {};
  EXPECT_EQ(decoder_homing_frame_test(zero, MRDTX), 0);
}

// FrameTests builds its frames from the tables themselves, so literal values are needed to pin
// individual entries.
TEST(Homing, FramesOfTheStandard) {
  // Spot checks of the decoder homing frames.
  EXPECT_EQ(dhf_MR122[0], 0x0004);
  EXPECT_EQ(dhf_MR122[5], 0x0156);
  EXPECT_EQ(dhf_MR475[0], 0x00F8);
  EXPECT_EQ(dhf_MR475[11], 0x0031);
}
