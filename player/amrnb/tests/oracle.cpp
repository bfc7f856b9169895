/*
 * Drives the opencore-amrnb C interface to give tests reference frames and samples, and loads the
 * raw signals they feed it. Each coding run opens its own library state, passes 160-sample frames
 * through it in order and closes it, so history carries within a stream but not between streams.
 * Encoded streams stay in a cache for the life of the process, while decoding and input filtering
 * run afresh on each call.
 */
#include "oracle.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

namespace oracle {

std::vector<int16_t> load_signal(const std::string& name) {
  std::ifstream in(std::string(AMRNB_SIGNAL_DIR) + "/" + name + ".raw", std::ios::binary);
  if (!in) throw std::runtime_error("missing test signal " + name);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Integer division drops an odd byte and a partial last frame: 1000 bytes are 500 samples, of
  // which 480 are kept.
  std::vector<int16_t> pcm(raw.size() / 2 / 160 * 160);
  // Samples are little-endian; without the unsigned cast a low byte of 0x80 or more would
  // sign-extend over the high byte.
  for (size_t i = 0; i < pcm.size(); i++)
    pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  return pcm;
}

std::vector<Frame> encode(const std::vector<int16_t>& pcm, int mode, bool dtx) {
  return encode_modes(pcm, {mode}, dtx);
}

std::vector<Frame> encode_modes(const std::vector<int16_t>& pcm, const std::vector<int>& modes,
                                bool dtx) {
  // Keyed by a hash of the samples with their length.
  uint64_t h = 14695981039346656037ull;
  for (int16_t v : pcm) h = (h ^ static_cast<uint16_t>(v)) * 1099511628211ull;
  using Key = std::tuple<uint64_t, size_t, std::vector<int>, bool>;
  static std::map<Key, std::vector<Frame>> cache;
  Key key{h, pcm.size(), modes, dtx};
  auto it = cache.find(key);
  // Callers get a copy, so a test may damage its frames without changing the cached stream.
  if (it != cache.end()) return it->second;
  void* st = Encoder_Interface_init(dtx ? 1 : 0);
  std::vector<Frame> frames;
  for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
    Frame f(64);
    // The sample offset becomes a frame index that wraps: with 8 modes, frame 9 uses modes[1]. The
    // list must not be empty.
    int mode = modes[(i / 160) % modes.size()];
    // The library filters the samples in place behind its const pointer.
    int16_t work[160];
    std::copy(&pcm[i], &pcm[i] + 160, work);
    int n = Encoder_Interface_Encode(st, static_cast<enum Mode>(mode), work, f.data(), 0);
    f.resize(static_cast<size_t>(n));
    frames.push_back(f);
  }
  Encoder_Interface_exit(st);
  cache.emplace(std::move(key), frames);
  return frames;
}

namespace {

// The one element of a set of n a test runs with the sanitizers: by its name.
size_t pick(size_t n) {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  uint32_t h = 2166136261u;
  for (const char* p = t != nullptr ? t->name() : ""; *p != 0; p++) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  return h % n;
}

}  // namespace

std::vector<int> modes(const std::vector<int>& set) {
#ifdef AMRNB_ORACLE_ONE_MODE
  return {set[pick(set.size())]};
#else
  return set;
#endif
}

std::vector<std::vector<int>> sequences(const std::vector<std::vector<int>>& set) {
#ifdef AMRNB_ORACLE_ONE_MODE
  return {set[pick(set.size())]};
#else
  return set;
#endif
}

std::vector<int> modes(int first, int last) {
  std::vector<int> all;
  for (int m = first; m <= last; m++) all.push_back(m);
  return modes(all);
}

std::vector<int16_t> encoder_input(const std::vector<int16_t>& pcm, int mode) {
  void* st = Encoder_Interface_init(0);
  std::vector<int16_t> out(pcm.size() / 160 * 160);
  uint8_t f[64];
  for (size_t i = 0; i < out.size(); i += 160) {
    // Encoding runs directly on the output buffer, so the library's in-place changes are the
    // result; the coded bytes in f are discarded.
    std::copy(&pcm[i], &pcm[i] + 160, &out[i]);
    Encoder_Interface_Encode(st, static_cast<enum Mode>(mode), &out[i], f, 0);
  }
  Encoder_Interface_exit(st);
  return out;
}

std::vector<int16_t> decode(const std::vector<Frame>& frames) {
  void* st = Decoder_Interface_init();
  std::vector<int16_t> out(frames.size() * 160);
  for (size_t i = 0; i < frames.size(); i++) {
    Frame f = frames[i];
    // The decoder gets a pointer without a length, so even a one-byte frame is padded in this
    // local copy.
    f.resize(64, 0);
    // The library reads no quality bit; a cleared one is passed as a bad frame.
    Decoder_Interface_Decode(st, f.data(), &out[i * 160], (f[0] & 0x04) != 0 ? 0 : 1);
  }
  Decoder_Interface_exit(st);
  return out;
}

}  // namespace oracle
