// Fixed-codebook searches: the indices they write decode, with the decoder's
// own functions, to the code vector they return; pulses sit where the
// codebook allows; the filtered code matches the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "decoder.h"
#include "enc_cb.h"

using namespace amrnb;

namespace {

using Vec = std::vector<Word16>;

struct ModeCase {
  Mode mode;
  int params;     // codebook parameters per subframe
  int first;      // index of the subframe's first codebook parameter in bitno
  int pulses;
  Word16 amp;     // pulse amplitude in the code vector
  int y_shift;    // y = sum(code * h) >> y_shift
};

const ModeCase kModes[] = {
    {MR475, 2, 4, 2, 8191, 13}, {MR515, 2, 4, 2, 8191, 13}, {MR59, 2, 4, 2, 8191, 13},
    {MR67, 2, 4, 3, 8191, 13},  {MR74, 2, 4, 4, 8191, 13},  {MR795, 2, 4, 4, 8191, 13},
    {MR102, 7, 4, 8, 8191, 13}, {MR122, 10, 7, 10, 4096, 14},
};

// The decoder's reading of the codebook parameters, unsharpened.
Vec decode(Mode mode, Word16 subNr, const Word16* prm) {
  Vec cod(L_CODE);
  switch (mode) {
    case MR475:
    case MR515: decode_2i40_9bits(subNr, prm[1], prm[0], cod.data()); break;
    case MR59: decode_2i40_11bits(prm[1], prm[0], cod.data()); break;
    case MR67: decode_3i40_14bits(prm[1], prm[0], cod.data()); break;
    case MR74:
    case MR795: decode_4i40_17bits(prm[1], prm[0], cod.data()); break;
    case MR102: dec_8i40_31bits(prm, cod.data()); break;
    default: dec_10i40_35bits(prm, cod.data()); break;
  }
  return cod;
}

void sharpen(Vec& v, int T0, Word16 sharp) {
  for (int i = T0; i < L_CODE; i++) v[i] = add(v[i], mult(v[i - T0], sharp));
}

// Impulse response of a damped resonance, h[0] = 1.0 in Q12.
Vec impulse_response(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  double r = 0.5 + 0.45 * u(rng), w = 3.14159 * u(rng);
  Vec h(L_CODE);
  double y1 = 0, y2 = 0;
  for (int n = 0; n < L_CODE; n++) {
    double v = (n == 0 ? 4096.0 : 0.0) + 2 * r * std::cos(w) * y1 - r * r * y2;
    h[n] = static_cast<Word16>(std::lround(v));
    y2 = y1;
    y1 = v;
  }
  return h;
}

Vec random_signal(std::mt19937& rng, int amplitude) {
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  Vec v(L_CODE);
  for (auto& s : v) s = static_cast<Word16>(d(rng));
  return v;
}

struct Fixture {
  const char* name;
  Vec x, h, res2;
  int T0;
  Word16 pitch_sharp, gain_pit;
};

std::vector<Fixture> fixtures() {
  std::mt19937 rng(1234);
  std::vector<Fixture> f;
  for (int k = 0; k < 12; k++) {
    int T0 = k % 3 == 0 ? 60 : 18 + static_cast<int>(rng() % 22);
    int amp = k % 4 == 0 ? 200 : 6000;
    f.push_back({"random", random_signal(rng, amp), impulse_response(rng), random_signal(rng, amp),
                 T0, static_cast<Word16>(rng() % 13018), static_cast<Word16>(rng() % 19661)});
  }
  // Saturating input: full-scale target, residual and response.
  f.push_back({"full scale", Vec(L_CODE, 32767), Vec(L_CODE, 32767), Vec(L_CODE, -32768), 20,
               13017, 19660});
  f.push_back({"silence", Vec(L_CODE, 0), impulse_response(rng), Vec(L_CODE, 0), 40, 0, 0});
  return f;
}

struct Result {
  Vec code, y, h, prm;
  int written;
};

Result run(const ModeCase& mc, const Fixture& fx, Word16 subNr) {
  Result r{Vec(L_CODE, 0x5555), Vec(L_CODE, 0x5555), fx.h, Vec(12, -7777), 0};
  Vec x = fx.x, res2 = fx.res2;
  Word16* anap = r.prm.data();
  Flag overflow = 0;
  cbsearch(x.data(), r.h.data(), static_cast<Word16>(fx.T0), fx.pitch_sharp, fx.gain_pit,
           res2.data(), r.code.data(), r.y.data(), &anap, mc.mode, subNr, &overflow);
  r.written = static_cast<int>(anap - r.prm.data());
  return r;
}

std::vector<int> pulse_positions(const Vec& cod) {
  std::vector<int> pos;
  for (int i = 0; i < L_CODE; i++)
    if (cod[i] != 0) pos.push_back(i);
  return pos;
}

}  // namespace

TEST(CodebookSearch, IndicesDecodeToTheReturnedCodeInEveryMode) {
  for (const ModeCase& mc : kModes) {
    const Word16* widths = bitno(mc.mode) + mc.first;
    for (const Fixture& fx : fixtures()) {
      for (Word16 subNr = 0; subNr < 4; subNr++) {
        SCOPED_TRACE(testing::Message() << "mode " << mc.mode << ", " << fx.name << ", T0 "
                                        << fx.T0 << ", subframe " << subNr);
        Result r = run(mc, fx, subNr);
        ASSERT_EQ(r.written, mc.params);
        for (int k = 0; k < mc.params; k++) {
          EXPECT_GE(r.prm[k], 0) << "parameter " << k;
          EXPECT_LT(r.prm[k], 1 << widths[k]) << "parameter " << k;
        }
        EXPECT_EQ(r.prm[mc.params], -7777) << "written past the parameters";

        Vec plain = decode(mc.mode, subNr, r.prm.data());
        Flag o = 0;
        Word16 sharp = shl(mc.mode == MR122 ? fx.gain_pit : fx.pitch_sharp, 1, &o);
        Vec code = plain;
        sharpen(code, fx.T0, sharp);
        EXPECT_EQ(code, r.code);

        // The response was sharpened in place the same way.
        Vec h = fx.h;
        sharpen(h, fx.T0, sharp);
        EXPECT_EQ(h, r.h);

        // Pulses: at most the codebook's count, each of the codebook's
        // amplitude (two at one place add up).
        std::vector<int> pos = pulse_positions(plain);
        EXPECT_GE(pos.size(), 1u);
        EXPECT_LE(static_cast<int>(pos.size()), mc.pulses);
        int units = 0;
        for (int p : pos) {
          int a = std::abs(plain[p]);
          EXPECT_TRUE(a == mc.amp || a == mc.amp + 1 || a == 2 * mc.amp) << "at " << p << ": " << plain[p];
          units += a > mc.amp + 1 ? 2 : 1;
        }
        // The two-pulse 11-bit code holds a doubled pulse only once.
        if (mc.mode != MR59) EXPECT_EQ(units, mc.pulses);

        // y is the code filtered by the sharpened response.
        if (fx.x[0] != 32767) {
          for (int n = 0; n < L_CODE; n++) {
            int64_t s = 0;
            for (int p : pos)
              if (n >= p) s += static_cast<int64_t>(plain[p]) * h[n - p];
            double expect = std::clamp(static_cast<double>(s) / (1 << mc.y_shift), -32768.0, 32767.0);
            if (units == mc.pulses) EXPECT_NEAR(r.y[n], expect, 1.0 + mc.pulses) << "y[" << n << "]";
          }
        }
      }
    }
  }
}

// With a unit impulse response and a target that is itself a codeword, each
// search finds exactly that codeword.
TEST(CodebookSearch, FindsACodewordTargetExactly) {
  std::mt19937 rng(99);
  Vec delta(L_CODE, 0);
  delta[0] = 4096;
  for (const ModeCase& mc : kModes) {
    const Word16* widths = bitno(mc.mode) + mc.first;
    for (Word16 subNr = 0; subNr < 4; subNr++) {
      for (int trial = 0; trial < 25; trial++) {
        Vec prm(12);
        for (int k = 0; k < mc.params; k++) prm[k] = static_cast<Word16>(rng() % (1u << widths[k]));
        Vec target = decode(mc.mode, subNr, prm.data());
        std::vector<int> pos = pulse_positions(target);
        if (static_cast<int>(pos.size()) != mc.pulses) continue;  // coinciding pulses
        SCOPED_TRACE(testing::Message() << "mode " << mc.mode << ", subframe " << subNr
                                        << ", trial " << trial);
        Fixture fx{"codeword", target, delta, target, 40, 0, 0};
        for (auto& v : fx.x) v = static_cast<Word16>(v / 4);
        fx.res2 = fx.x;
        Result r = run(mc, fx, subNr);
        EXPECT_EQ(r.code, target);
      }
    }
  }
}

namespace {

Vec pulses_code(const std::vector<int>& pos, const Vec& sign, Word16 pos_amp, Word16 neg_amp,
                bool accumulate) {
  Vec cod(L_CODE, 0);
  for (int p : pos) {
    Word16 a = sign[p] > 0 ? pos_amp : neg_amp;
    cod[p] = accumulate ? static_cast<Word16>(cod[p] + a) : a;
  }
  return cod;
}

Vec random_signs(std::mt19937& rng) {
  Vec sign(L_CODE);
  for (auto& s : sign) s = (rng() & 1) != 0 ? 32767 : -32767;
  return sign;
}

struct LowBook {
  const char* name;
  Mode mode;
  std::vector<std::vector<int>> tracks;  // allowed tracks of each pulse
};

}  // namespace

// Every placement of pulses the low-rate codebooks can hold is packed so that
// the decoder rebuilds the same code vector.
TEST(CodebookPacking, LowRateCodebooksRoundTripEveryPlacement) {
  std::mt19937 rng(7);
  Vec h(L_CODE, 0), y(L_CODE);
  h[0] = 4096;
  const LowBook books[] = {
      {"11 bits", MR59, {{1, 3}, {0, 1, 2, 4}}},
      {"14 bits", MR67, {{0}, {1, 3}, {2, 4}}},
      {"17 bits", MR74, {{0}, {1}, {2}, {3, 4}}},
  };
  for (const LowBook& b : books) {
    // Enumerate the tracks and positions of all pulses as one counter.
    std::vector<int> radix;
    for (auto& t : b.tracks) radix.push_back(static_cast<int>(t.size()) * 8);
    std::vector<int> digit(radix.size(), 0);
    int combos = 0;
    for (;;) {
      std::vector<int> pos;
      for (size_t k = 0; k < digit.size(); k++)
        pos.push_back(b.tracks[k][digit[k] / 8] + 5 * (digit[k] % 8));
      Vec sign = random_signs(rng);
      Vec codvec(pos.begin(), pos.end()), cod(L_CODE), got(L_CODE);
      Word16 s = 0, index = 0;
      Flag o = 0;
      switch (b.mode) {
        case MR59:
          index = c2_11pf::build_code(codvec.data(), sign.data(), cod.data(), h.data(), y.data(), &s, &o);
          decode_2i40_11bits(s, index, got.data());
          break;
        case MR67:
          index = c3_14pf::build_code(codvec.data(), sign.data(), cod.data(), h.data(), y.data(), &s, &o);
          decode_3i40_14bits(s, index, got.data());
          break;
        default:
          index = c4_17pf::build_code(codvec.data(), sign.data(), cod.data(), h.data(), y.data(), &s, &o);
          decode_4i40_17bits(s, index, got.data());
          break;
      }
      Vec want = pulses_code(pos, sign, 8191, -8192, false);
      ASSERT_EQ(cod, want) << b.name << " combination " << combos;
      ASSERT_EQ(got, want) << b.name << " combination " << combos;
      combos++;
      size_t k = 0;
      while (k < digit.size() && ++digit[k] == radix[k]) digit[k++] = 0;
      if (k == digit.size()) break;
    }
  }

  // 9 bits: per subframe two track pairs.
  for (Word16 subNr = 0; subNr < 4; subNr++) {
    for (int pair = 0; pair < 2; pair++) {
      for (int a = 0; a < 64; a++) {
        std::vector<int> pos = {startPos[subNr * 2 + 8 * pair] + 5 * (a % 8),
                                startPos[subNr * 2 + 1 + 8 * pair] + 5 * (a / 8)};
        Vec sign = random_signs(rng);
        Vec codvec(pos.begin(), pos.end()), cod(L_CODE), got(L_CODE);
        Word16 s = 0;
        Flag o = 0;
        Word16 index =
            c2_9pf::build_code(subNr, codvec.data(), sign.data(), cod.data(), h.data(), y.data(), &s, &o);
        EXPECT_LT(index, 128);
        decode_2i40_9bits(subNr, s, index, got.data());
        ASSERT_EQ(got, pulses_code(pos, sign, 8191, -8192, false))
            << "subframe " << subNr << " pair " << pair << " " << a;
      }
    }
  }
}

// Two pulses per track, in any order, at any positions including the same
// one: the decoder rebuilds the code of the 8- and 10-pulse codebooks.
TEST(CodebookPacking, EightAndTenPulseCodesRoundTrip) {
  std::mt19937 rng(11);
  Vec h(L_CODE, 0), y(L_CODE);
  h[0] = 4096;
  for (int ntrack : {4, 5}) {
    for (int trial = 0; trial < 20000; trial++) {
      std::vector<int> pos;
      for (int t = 0; t < ntrack; t++) {
        int n = L_CODE / ntrack;
        int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
        // Cover every pair of halves of the last track pair of the 8-pulse code.
        if (ntrack == 4 && t == 3) {
          a = trial % 10;
          b = (trial / 10) % 10;
        }
        pos.push_back(t + ntrack * a);
        pos.push_back(t + ntrack * b);
      }
      std::shuffle(pos.begin(), pos.end(), rng);
      Vec sign = random_signs(rng);
      Vec codvec(pos.begin(), pos.end()), cod(L_CODE), got(L_CODE), indx(10);
      Flag o = 0;
      Vec want;
      if (ntrack == 4) {
        c8_31pf::build_code(codvec.data(), sign.data(), cod.data(), h.data(), y.data(), indx.data(), &o);
        dec_8i40_31bits(indx.data(), got.data());
        want = pulses_code(pos, sign, 8191, -8191, true);
        const Word16* w = bitno(MR102) + 4;
        for (int k = 0; k < 7; k++) ASSERT_LT(indx[k], 1 << w[k]) << "trial " << trial;
      } else {
        c1035pf::build_code(codvec.data(), sign.data(), cod.data(), h.data(), y.data(), indx.data(), &o);
        dec_10i40_35bits(indx.data(), got.data());
        want = pulses_code(pos, sign, 4096, -4096, true);
        const Word16* w = bitno(MR122) + 7;
        for (int k = 0; k < 10; k++) ASSERT_LT(indx[k], 1 << w[k]) << "trial " << trial;
      }
      ASSERT_EQ(cod, want) << ntrack << " tracks, trial " << trial;
      ASSERT_EQ(got, want) << ntrack << " tracks, trial " << trial;
    }
  }
}

namespace {

// Correlations in floating point: d[i] of the target with h delayed by i,
// R[i][j] of h delayed by i and by j.
struct Correlations {
  double d[L_CODE];
  double R[L_CODE][L_CODE];
  Correlations(const Vec& x, const Vec& h) {
    for (int i = 0; i < L_CODE; i++) {
      d[i] = 0;
      for (int j = i; j < L_CODE; j++) d[i] += static_cast<double>(x[j]) * h[j - i];
      for (int j = 0; j < L_CODE; j++) {
        R[i][j] = 0;
        for (int n = std::max(i, j); n < L_CODE; n++) R[i][j] += static_cast<double>(h[n - i]) * h[n - j];
      }
    }
  }
  // (x.y)^2 / (y.y) of unit pulses at pos with signs s: the part of the
  // target's energy the codeword matches with the best gain.
  double matched(const std::vector<int>& pos, const std::vector<int>& s) const {
    double xy = 0, yy = 0;
    for (size_t k = 0; k < pos.size(); k++) {
      xy += s[k] * d[pos[k]];
      for (size_t l = 0; l < pos.size(); l++) yy += s[k] * s[l] * R[pos[k]][pos[l]];
    }
    return yy > 0 ? xy * xy / yy : 0;
  }
};

// Best over all codewords whose pulses take the sign of d at their position.
double best_matched(const Correlations& c, const std::vector<std::vector<int>>& pulses) {
  double best = 0;
  std::vector<size_t> digit(pulses.size(), 0);
  std::vector<int> pos(pulses.size()), s(pulses.size());
  for (;;) {
    for (size_t k = 0; k < pulses.size(); k++) {
      pos[k] = pulses[k][digit[k]];
      s[k] = c.d[pos[k]] >= 0 ? 1 : -1;
    }
    best = std::max(best, c.matched(pos, s));
    size_t k = 0;
    while (k < digit.size() && ++digit[k] == pulses[k].size()) digit[k++] = 0;
    if (k == digit.size()) break;
  }
  return best;
}

std::vector<int> track_positions(std::initializer_list<int> tracks) {
  std::vector<int> v;
  for (int t : tracks)
    for (int p = t; p < L_CODE; p += 5) v.push_back(p);
  return v;
}

}  // namespace

TEST(CodebookSearch, ComesCloseToTheBestCodeword) {
  // The 2-pulse searches try every codeword, the 3- and 4-pulse ones are
  // depth-first and may miss the best by a little.
  struct Book {
    Mode mode;
    std::vector<std::vector<std::vector<int>>> alternatives;  // pulse position sets
    double worst, mean;  // of the matched energy relative to the best
  };
  std::vector<Book> books = {
      {MR475, {{track_positions({0}), track_positions({2})}, {track_positions({1}), track_positions({3})}}, 0.99, 0.999},
      {MR59, {{track_positions({1, 3}), track_positions({0, 1, 2, 4})}}, 0.99, 0.999},
      {MR67, {{track_positions({0}), track_positions({1, 3}), track_positions({2, 4})}}, 0.9, 0.99},
      {MR74, {{track_positions({0}), track_positions({1}), track_positions({2}), track_positions({3, 4})}}, 0.8, 0.97},
  };
  std::mt19937 rng(5);
  for (const Book& b : books) {
    const ModeCase& mc = *std::find_if(std::begin(kModes), std::end(kModes),
                                       [&](const ModeCase& m) { return m.mode == b.mode; });
    double worst = 1, sum = 0;
    int n = 0;
    for (int trial = 0; trial < 40; trial++) {
      Fixture fx{"random", random_signal(rng, 3000), impulse_response(rng), Vec(L_CODE, 0), 60, 0, 0};
      Result r = run(mc, fx, 0);
      Correlations c(fx.x, r.h);
      double best = 0;
      for (auto& alt : b.alternatives) best = std::max(best, best_matched(c, alt));
      Vec plain = decode(mc.mode, 0, r.prm.data());
      std::vector<int> pos, s;
      for (int i = 0; i < L_CODE; i++)
        if (plain[i] != 0) pos.push_back(i), s.push_back(plain[i] > 0 ? 1 : -1);
      double ratio = c.matched(pos, s) / best;
      worst = std::min(worst, ratio);
      sum += ratio;
      n++;
    }
    EXPECT_GE(worst, b.worst) << "mode " << b.mode;
    EXPECT_GE(sum / n, b.mean) << "mode " << b.mode;
  }
  // The 8- and 10-pulse searches against the codeword of the two largest
  // correlations of each track: they usually do much better.
  for (const ModeCase& mc : kModes) {
    if (mc.mode != MR102 && mc.mode != MR122) continue;
    int ntrack = mc.mode == MR102 ? 4 : 5;
    double worst = 10, sum = 0;
    int n = 0;
    for (int trial = 0; trial < 40; trial++) {
      Fixture fx{"random", random_signal(rng, 3000), impulse_response(rng), Vec(L_CODE, 0), 60, 0, 0};
      Result r = run(mc, fx, 0);
      Correlations c(fx.x, r.h);
      std::vector<int> gpos, gs;
      for (int t = 0; t < ntrack; t++) {
        std::vector<int> p;
        for (int i = t; i < L_CODE; i += ntrack) p.push_back(i);
        std::sort(p.begin(), p.end(), [&](int a, int b) { return std::abs(c.d[a]) > std::abs(c.d[b]); });
        for (int k = 0; k < 2; k++) gpos.push_back(p[k]), gs.push_back(c.d[p[k]] >= 0 ? 1 : -1);
      }
      Vec plain = decode(mc.mode, 0, r.prm.data());
      std::vector<int> pos, s;
      for (int i = 0; i < L_CODE; i++)
        if (plain[i] != 0) {
          int m = std::abs(plain[i]) > mc.amp ? 2 : 1;
          for (int k = 0; k < m; k++) pos.push_back(i), s.push_back(plain[i] > 0 ? 1 : -1);
        }
      double ratio = c.matched(pos, s) / c.matched(gpos, gs);
      worst = std::min(worst, ratio);
      sum += ratio;
      n++;
    }
    EXPECT_GE(worst, 0.95) << "mode " << mc.mode;
    EXPECT_GE(sum / n, 1.3) << "mode " << mc.mode;
  }
}
