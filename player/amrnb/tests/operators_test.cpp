/*
 * Pins down the fixed-point arithmetic of the codec, from single saturating operators up to the
 * synthesis filter. Operators that can report overflow take a Flag pointer, which they may set but
 * do not clear, so the caller zeroes it and reads it after a run of calls. The operator tests run
 * tables of lambdas against exact results; the table-based functions are compared with
 * floating-point maths within a tolerance. The filter test rebuilds the output from the basic
 * operators and demands identical samples, memory and flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <random>

#include "common.h"
#include "oper_32b.h"

using namespace amrnb;

namespace {

struct Case16 {
  std::string what;
  // Operators without a flag parameter ignore the pointer, so their expected overflow is 0 even
  // where the result saturates.
  std::function<Word16(Flag*)> op;
  Word16 expect;
  Flag overflow;
};

struct Case32 {
  std::string what;
  std::function<Word32(Flag*)> op;
  Word32 expect;
  Flag overflow;
};

}  // namespace

TEST(Operators, SixteenBitResults) {
  // The two norm functions treat negative values differently. norm_s(-1) is 15 and norm_s(-16384)
  // is 1, as -16384 may be shifted to exactly -32768. norm_l goes by magnitude: -1 gives 30 like
  // 1, and -2^20 gives 10 like 2^20. div_s returns 0 for a negative numerator, a denominator of 0
  // or less, or a numerator above the denominator; otherwise it truncates, so 1/3 is 10922. Right
  // shifts round down (-3 by 1 is -2), while shr_r adds back the last bit shifted out, giving -1.
  const Case16 cases[] = {
      {"add saturates quietly", [](Flag*) { return add(32767, 1); }, 32767, 0},
      {"sub saturates quietly", [](Flag*) { return sub(-32768, 1); }, -32768, 0},
      {"mult of -1 * -1", [](Flag*) { return mult(-32768, -32768); }, 32767, 0},
      {"mult", [](Flag*) { return mult(16384, 16384); }, 8192, 0},
      {"mult_r rounds", [](Flag*) { return mult_r(3, 16384); }, 2, 0},
      {"mult_r of -1 * -1", [](Flag*) { return mult_r(-32768, -32768); }, 32767, 0},
      {"abs_s of -32768", [](Flag*) { return abs_s(-32768); }, 32767, 0},
      {"negate of -32768", [](Flag*) { return negate(-32768); }, 32767, 0},
      {"round raises", [](Flag* o) { return round(0x7fff8000, o); }, 32767, 1},
      {"round", [](Flag* o) { return round(0x00018000, o); }, 2, 0},
      {"shl in range", [](Flag* o) { return shl(-1, 15, o); }, -32768, 0},
      {"shl out of range", [](Flag* o) { return shl(1, 15, o); }, 32767, 1},
      {"shl negative out of range", [](Flag* o) { return shl(-2, 15, o); }, -32768, 1},
      {"shl count above 15", [](Flag* o) { return shl(3, 16, o); }, 32767, 1},
      {"shl count above 15 of zero", [](Flag* o) { return shl(0, 40, o); }, 0, 0},
      {"shl negative count", [](Flag* o) { return shl(-3, -1, o); }, -2, 0},
      {"shl count below -16", [](Flag* o) { return shl(-30000, -100, o); }, -1, 0},
      {"shr count 15", [](Flag* o) { return shr(32767, 15, o); }, 0, 0},
      {"shr negative count 15", [](Flag* o) { return shr(-5, 15, o); }, -1, 0},
      {"shr negative count shifts left", [](Flag* o) { return shr(100, -2, o); }, 400, 0},
      {"shr negative count saturates", [](Flag* o) { return shr(20000, -1, o); }, 32767, 1},
      {"shr_r rounds up", [](Flag* o) { return shr_r(3, 1, o); }, 2, 0},
      {"shr_r negative", [](Flag* o) { return shr_r(-3, 1, o); }, -1, 0},
      {"shr_r count above 15", [](Flag* o) { return shr_r(-3, 16, o); }, 0, 0},
      {"norm_s of 0", [](Flag*) { return norm_s(0); }, 0, 0},
      {"norm_s of 1", [](Flag*) { return norm_s(1); }, 14, 0},
      {"norm_s of -1", [](Flag*) { return norm_s(-1); }, 15, 0},
      {"norm_s of -32768", [](Flag*) { return norm_s(-32768); }, 0, 0},
      {"norm_s of -16385", [](Flag*) { return norm_s(-16385); }, 0, 0},
      {"norm_s of -16384", [](Flag*) { return norm_s(-16384); }, 1, 0},
      {"norm_l of 0", [](Flag*) { return norm_l(0); }, 0, 0},
      {"norm_l of 1", [](Flag*) { return norm_l(1); }, 30, 0},
      {"norm_l of -1", [](Flag*) { return norm_l(-1); }, 30, 0},
      {"norm_l of -2^20", [](Flag*) { return norm_l(-(1 << 20)); }, 10, 0},
      {"norm_l of -2^20 - 1", [](Flag*) { return norm_l(-(1 << 20) - 1); }, 10, 0},
      {"norm_l of -2^20 + 1", [](Flag*) { return norm_l(-(1 << 20) + 1); }, 11, 0},
      {"norm_l of MIN_32", [](Flag*) { return norm_l(MIN_32); }, 0, 0},
      {"div_s numerator above denominator", [](Flag*) { return div_s(2, 1); }, 0, 0},
      {"div_s negative numerator", [](Flag*) { return div_s(-1, 5); }, 0, 0},
      {"div_s zero denominator", [](Flag*) { return div_s(0, 0); }, 0, 0},
      {"div_s negative denominator", [](Flag*) { return div_s(-5, -3); }, 0, 0},
      {"div_s zero denominator, positive numerator", [](Flag*) { return div_s(0x3fff, 0); }, 0, 0},
      {"div_s zero numerator", [](Flag*) { return div_s(0, 5); }, 0, 0},
      {"div_s equal", [](Flag*) { return div_s(1234, 1234); }, 32767, 0},
      {"div_s half", [](Flag*) { return div_s(1, 2); }, 16384, 0},
      {"div_s third", [](Flag*) { return div_s(1, 3); }, 10922, 0},
      {"div_s restoring", [](Flag*) { return div_s(12345, 23456); }, 17245, 0},
  };
  for (const auto& c : cases) {
    Flag ov = 0;
    EXPECT_EQ(c.op(&ov), c.expect) << c.what;
    EXPECT_EQ(ov, c.overflow) << c.what;
  }
}

TEST(Operators, ThirtyTwoBitResults) {
  // L_mult doubles its product, so -32768 * -32768 would be 2^31 and is the one pair that
  // saturates. The same doubling makes L_mac(MAX_32 - 1, 1, 1) add 2 and overflow. Unlike shl,
  // L_shl takes no flag and saturates without a trace. With a count above 31, L_shr leaves the
  // sign (-5 gives -1) but L_shr_r gives 0.
  const Case32 cases[] = {
      {"L_add saturates and raises", [](Flag* o) { return L_add(MAX_32, 1, o); }, MAX_32, 1},
      {"L_add negative", [](Flag* o) { return L_add(MIN_32, -1, o); }, MIN_32, 1},
      {"L_add", [](Flag* o) { return L_add(5, -7, o); }, -2, 0},
      {"L_sub saturates and raises", [](Flag* o) { return L_sub(MIN_32, 1, o); }, MIN_32, 1},
      {"L_sub positive", [](Flag* o) { return L_sub(MAX_32, -1, o); }, MAX_32, 1},
      {"L_mult of -1 * -1", [](Flag* o) { return L_mult(-32768, -32768, o); }, MAX_32, 1},
      {"L_mult doubles", [](Flag* o) { return L_mult(-32768, 32767, o); }, -2147418112, 0},
      {"L_mac through L_add", [](Flag* o) { return L_mac(MAX_32 - 1, 1, 1, o); }, MAX_32, 1},
      {"L_msu through L_sub", [](Flag* o) { return L_msu(MIN_32 + 1, 1, 1, o); }, MIN_32, 1},
      {"L_shl saturates quietly", [](Flag*) { return L_shl(0x40000000, 1); }, MAX_32, 0},
      {"L_shl negative saturates quietly", [](Flag*) { return L_shl(-0x40000001, 1); }, MIN_32, 0},
      {"L_shl keeps -2^31", [](Flag*) { return L_shl(-0x40000000, 1); }, MIN_32, 0},
      {"L_shl count above 31", [](Flag*) { return L_shl(1, 40); }, MAX_32, 0},
      {"L_shl count 0", [](Flag*) { return L_shl(-7, 0); }, -7, 0},
      {"L_shl negative count", [](Flag*) { return L_shl(-7, -1); }, -4, 0},
      {"L_shl count -31", [](Flag*) { return L_shl(MAX_32, -31); }, 0, 0},
      {"L_shl count -31 negative", [](Flag*) { return L_shl(-1234567, -31); }, -1, 0},
      {"L_shr count 31", [](Flag*) { return L_shr(MAX_32, 31); }, 0, 0},
      {"L_shr count 31 negative", [](Flag*) { return L_shr(-5, 200); }, -1, 0},
      {"L_shr negative count", [](Flag*) { return L_shr(3, -2); }, 12, 0},
      {"L_shr negative count saturates", [](Flag*) { return L_shr(1, -31); }, MAX_32, 0},
      {"L_shr_r rounds", [](Flag*) { return L_shr_r(3, 1); }, 2, 0},
      {"L_shr_r count above 31", [](Flag*) { return L_shr_r(-3, 32); }, 0, 0},
      {"L_abs of MIN_32", [](Flag*) { return L_abs(MIN_32); }, MAX_32, 0},
      {"L_negate of MIN_32", [](Flag*) { return L_negate(MIN_32); }, MAX_32, 0},
      {"L_deposit_h", [](Flag*) { return L_deposit_h(-2); }, -131072, 0},
  };
  for (const auto& c : cases) {
    Flag ov = 0;
    EXPECT_EQ(c.op(&ov), c.expect) << c.what;
    EXPECT_EQ(ov, c.overflow) << c.what;
  }
}

TEST(Operators, OverflowIsNeverClearedByAnOperator) {
  // Starts raised: a sum that fits must not lower it again, or an overflow early in a chain of
  // operators would be lost.
  Flag ov = 1;
  EXPECT_EQ(L_add(1, 2, &ov), 3);
  EXPECT_EQ(L_shl(0x40000000, 1), MAX_32);
  EXPECT_EQ(ov, 1);
}

TEST(DoublePrecision, ExtractAndCompose) {
  const Word32 values[] = {0, 1, -1, 123456789, -987654321, MAX_32 - 1, MIN_32 + 2};
  for (Word32 v : values) {
    Flag ov = 0;
    Word16 hi, lo;
    L_Extract(v, &hi, &lo, &ov);
    EXPECT_GE(lo, 0);
    // A value is split as hi * 65536 + lo * 2 with lo in 15 bits, so its lowest bit is dropped.
    // For -1, hi is -1 and lo 32767, which compose to -2; shifted right by one, both are -1.
    EXPECT_EQ(L_Comp(hi, lo, &ov) >> 1, v >> 1) << v;
    EXPECT_EQ(ov, 0);
  }
}

TEST(DoublePrecision, Products) {
  Flag ov = 0;
  Word16 hi, lo;
  L_Extract(0x40000000, &hi, &lo, &ov);  // 0.5
  Word16 hi2, lo2;
  L_Extract(0x20000000, &hi2, &lo2, &ov);  // 0.25
  // Fractions are scaled by 2^31, so 0.5 * 0.25 = 0.125 is 0x10000000. Both low halves are 0 here,
  // which makes the products exact.
  EXPECT_EQ(Mpy_32(hi, lo, hi2, lo2, &ov), 0x10000000);
  EXPECT_EQ(Mpy_32_16(hi, lo, 16384, &ov), 0x20000000);
  // 0.1 / 0.8 = 0.125 within a few LSBs (the denominator is normalised).
  L_Extract(0x66666666, &hi, &lo, &ov);
  Word32 q = Div_32(0x0ccccccc, hi, lo, &ov);
  EXPECT_NEAR(static_cast<double>(q), 0x10000000, 256);
  EXPECT_EQ(ov, 0);
}

TEST(TableFunctions, Log2Pow2InvSqrt) {
  Flag ov = 0;
  Word16 e, f;
  Log2(0x40000000, &e, &f, &ov);
  EXPECT_EQ(e, 30);
  EXPECT_EQ(f, 0);
  Log2(3 << 16, &e, &f, &ov);
  EXPECT_EQ(e, 17);
  // The fraction is scaled by 2^15: log2(3 * 2^16) is 17.585, so e is 17 and f about 19168.
  EXPECT_NEAR(f, std::log2(1.5) * 32768, 2);
  // Values between two table points: the fraction interpolates with bits
  // 10..24 of the normalised input.
  for (Word32 x : {0x5a827999, 0x4c1bf829, 0x7fffffff, 12345678}) {
    Log2(x, &e, &f, &ov);
    double l = std::log2(static_cast<double>(x));
    EXPECT_EQ(e, static_cast<int>(std::floor(l))) << x;
    EXPECT_NEAR(f, (l - std::floor(l)) * 32768, 3) << x;
  }
  // Zero and negative inputs give 0 and 0, the same as the logarithm of 1, so a caller has to tell
  // them apart beforehand.
  Log2(0, &e, &f, &ov);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(f, 0);
  Log2(-5, &e, &f, &ov);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(f, 0);

  EXPECT_EQ(Pow2(0, 0, &ov), 1);
  EXPECT_EQ(Pow2(14, 0, &ov), 16384);
  // The second argument is the fraction in units of 1/32768, so this asks for 2^20.5, about
  // 1482910.
  EXPECT_NEAR(Pow2(20, 16384, &ov) / std::pow(2.0, 20.5), 1.0, 1e-4);

  // Inputs without an inverse root return 2^30 - 1, just under what the formula below gives for x
  // = 1.
  EXPECT_EQ(Inv_sqrt(0, &ov), 0x3fffffff);
  EXPECT_EQ(Inv_sqrt(-1, &ov), 0x3fffffff);
  // 2^30 / sqrt(x)
  for (Word32 x : {1 << 10, 12345678, 0x40000000, MAX_32}) {
    double expect = std::pow(2.0, 31) / std::sqrt(static_cast<double>(x)) / 2;
    EXPECT_NEAR(Inv_sqrt(x, &ov) / expect, 1.0, 1e-3) << x;
  }

  Word16 se;
  for (Word32 x : {1 << 10, 12345678, 0x40000000}) {
    Word32 y = sqrt_l_exp(x, &se, &ov);
    EXPECT_EQ(se & 1, 0);
    // The root comes back scaled up by 2^(se/2), and se is even so that this is a whole shift.
    // Undone, it is sqrt(x) * 2^15.5: for x = 1024 that is 32 * 2^15.5 = 2^20.5.
    double got = static_cast<double>(y) / std::pow(2.0, se / 2.0);
    EXPECT_NEAR(got / (std::sqrt(static_cast<double>(x)) * std::pow(2.0, 15.5)), 1.0, 1e-3) << x;
  }
  EXPECT_EQ(sqrt_l_exp(0, &se, &ov), 0);
  EXPECT_EQ(se, 0);
  EXPECT_EQ(ov, 0);
}

// The synthesis filter adds its products in a faster way; the outputs, the
// memory and the overflow flag must be those of the operators.
TEST(Filters, SynthesisFilterEqualsTheOperators) {
  std::mt19937 rng(21);
  auto draw = [&](int range) {
    return static_cast<Word16>(static_cast<int>(rng() % (2 * range + 1)) - range);
  };
  int saturated = 0;
  for (int trial = 0; trial < 3000; trial++) {
    // Ranges from stable filters and small signals to sums that saturate.
    const int coef_range = trial % 3 == 0 ? 4000 : (trial % 3 == 1 ? 20000 : 32768);
    const int sig_range = trial % 4 == 0 ? 300 : 32768;
    Word16 a[MP1], x[L_SUBFR], mem[M];
    // 4096 stands for a gain of 1: L_mult doubles x * 4096 to x * 8192, the shift by 3 makes it x
    // * 65536, and the high half is x again.
    a[0] = trial % 5 == 0 ? draw(32768) : 4096;
    for (int j = 1; j <= M; j++) a[j] = draw(coef_range);
    // A random draw rarely hits MIN_16, yet only this coefficient, met by a sample of MIN_16,
    // makes a product saturate on its own.
    if (trial % 7 == 0) a[1 + trial % M] = MIN_16;
    for (auto& v : x) v = draw(sig_range);
    for (auto& v : mem) v = draw(sig_range);

    Word16 buf[M + L_SUBFR];
    // Holds the filter memory, oldest sample first, followed by the outputs, so buf[M + i - j] is
    // the output j samples back even for the first sample. Copied now because Syn_filt overwrites
    // mem.
    for (int j = 0; j < M; j++) buf[j] = mem[j];
    Flag expect_ov = 0;
    for (int i = 0; i < L_SUBFR; i++) {
      Word32 s = L_mult(x[i], a[0], &expect_ov);
      // Each step saturates by itself, so the order of the terms is part of the result: clipping
      // midway can change the final sum.
      for (int j = 1; j <= M; j++) s = L_msu(s, a[j], buf[M + i - j], &expect_ov);
      Flag quiet = 0;
      // Overflow in the rounding goes to a flag of its own, since Syn_filt is expected to report
      // only overflow from the products and their sum.
      buf[M + i] = extract_h(L_add(L_shl(s, 3), 0x8000, &quiet));
    }
    saturated += expect_ov;

    Word16 y[L_SUBFR];
    Flag ov = 0;
    Syn_filt(a, x, y, L_SUBFR, mem, 1, &ov);
    ASSERT_EQ(ov, expect_ov) << trial;
    for (int i = 0; i < L_SUBFR; i++) ASSERT_EQ(y[i], buf[M + i]) << trial << " " << i;
    for (int j = 0; j < M; j++) ASSERT_EQ(mem[j], y[L_SUBFR - M + j]) << trial;
  }
  // Guards the random ranges: the comparison says little unless both overflowing and overflow-free
  // trials occur in good numbers.
  EXPECT_GT(saturated, 100);
  EXPECT_LT(saturated, 2900);
}
