// The device intrinsics of the host build against GMP and bit-by-bit loops, on
// values skewed toward the edges, plus CUDA's documented answers for 0, NaN and
// out-of-range floats.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hostgpu/intrinsics.h"

namespace {

// GREL_TEST_ITERATIONS scales the random part; the seed is printed with any failure.
unsigned iterations() {
  // A text without leading digits gives 0, which leaves just the edge values of skewed_values.
  const char* setting = std::getenv("GREL_TEST_ITERATIONS");
  return setting ? static_cast<unsigned>(std::strtoul(setting, nullptr, 10)) : 20000;
}

uint64_t seed() { return std::random_device{}(); }

mpz_class from_u64(uint64_t value) {
  // Built from two 32-bit halves because unsigned long may have only 32 bits on some platforms.
  mpz_class z = static_cast<unsigned long>(value >> 32);
  z <<= 32;
  z += static_cast<unsigned long>(value & 0xffffffffu);
  return z;
}

uint64_t to_u64(const mpz_class& value) {
  // Expects a value from 0 to 2^64 - 1, so that each half fits in 32 bits.
  const mpz_class high = value >> 32;
  const mpz_class low = value - (high << 32);
  return (static_cast<uint64_t>(high.get_ui()) << 32) | low.get_ui();
}

// Edge values and their neighbours, then random words with random bit lengths.
std::vector<uint64_t> skewed_values(std::mt19937_64& random, unsigned count) {
  // The product test takes its first three y operands from the front of this list, so 0, 1 and 2
  // must stay there.
  std::vector<uint64_t> values = {0, 1, 2, 3};
  for (int bit = 1; bit < 64; ++bit) {
    const uint64_t power = uint64_t{1} << bit;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  values.insert(values.end(), {~uint64_t{0}, ~uint64_t{0} - 1, 0xffffffffull, 0x8000000000000000ull});
  // Shifting by 0 to 63 makes short numbers as likely as long ones; unshifted words would nearly
  // all have their top bits set.
  for (unsigned i = 0; i < count; ++i) values.push_back(random() >> (random() % 64));
  return values;
}

TEST(HostIntrinsics, HighHalvesOfProductsMatchGmp) {
  const uint64_t s = seed();
  std::mt19937_64 random(s);
  // Each x meets 100 values of y, hence the division: the default 20000 gives 200 random x besides
  // the edge values.
  const std::vector<uint64_t> values = skewed_values(random, iterations() / 100);
  for (uint64_t x : values) {
    for (int j = 0; j < 100; ++j) {
      const uint64_t y = j < 3 ? values[j] : random() >> (random() % 64);
      const mpz_class product = from_u64(x) * from_u64(y);
      // The product is below 2^128, so its upper part fits to_u64.
      ASSERT_EQ(__umul64hi(x, y), to_u64(product >> 64)) << x << " * " << y << ", seed " << s;
      const auto x32 = static_cast<uint32_t>(x), y32 = static_cast<uint32_t>(y);
      const mpz_class product32 = mpz_class(static_cast<unsigned long>(x32)) * static_cast<unsigned long>(y32);
      ASSERT_EQ(__umulhi(x32, y32), mpz_class(product32 >> 32).get_ui()) << x32 << " * " << y32 << ", seed " << s;
      // The same 32 bits read as signed, so words with the top bit set become negative factors.
      const auto xs = static_cast<int32_t>(x32), ys = static_cast<int32_t>(y32);
      // Floor division by 2^32 is the arithmetic shift of the hardware.
      const mpz_class signed_product = mpz_class(static_cast<long>(xs)) * static_cast<long>(ys);
      mpz_class signed_high;
      // Rounding toward zero would differ for negative products: -1 * 1 has the high half -1, not
      // 0.
      mpz_fdiv_q_2exp(signed_high.get_mpz_t(), signed_product.get_mpz_t(), 32);
      ASSERT_EQ(__mulhi(xs, ys), signed_high.get_si()) << xs << " * " << ys << ", seed " << s;
    }
  }
}

int count_ones(uint64_t x) {
  int ones = 0;
  for (; x != 0; x >>= 1) ones += static_cast<int>(x & 1);
  return ones;
}

int leading_zeros(uint64_t x, int width) {
  int zeros = 0;
  // The scan stops at the highest set bit, so 1 gives 31 at width 32, and 0 gives the full width.
  for (int bit = width - 1; bit >= 0 && ((x >> bit) & 1) == 0; --bit) ++zeros;
  return zeros;
}

int first_set(uint64_t x, int width) {
  for (int bit = 0; bit < width; ++bit) {
    // Positions count from 1, so 8 gives 4 and 0 is left to mean that no bit is set.
    if ((x >> bit) & 1) return bit + 1;
  }
  return 0;
}

uint32_t reversed_bits(uint32_t x) {
  uint32_t r = 0;
  for (int bit = 0; bit < 32; ++bit) r |= ((x >> bit) & 1u) << (31 - bit);
  return r;
}

TEST(HostIntrinsics, BitCountsAndReversalMatchBitByBitLoops) {
  const uint64_t s = seed();
  std::mt19937_64 random(s);
  for (uint64_t x : skewed_values(random, iterations())) {
    // Keeps the low half, so an x such as 2^32 also tests the 32-bit functions with 0.
    const auto x32 = static_cast<uint32_t>(x);
    ASSERT_EQ(__popc(x32), count_ones(x32)) << x32;
    ASSERT_EQ(__popcll(x), count_ones(x)) << x;
    ASSERT_EQ(__clz(static_cast<int>(x32)), leading_zeros(x32, 32)) << x32;
    ASSERT_EQ(__clzll(static_cast<long long>(x)), leading_zeros(x, 64)) << x;
    ASSERT_EQ(__ffs(static_cast<int>(x32)), first_set(x32, 32)) << x32;
    ASSERT_EQ(__ffsll(static_cast<long long>(x)), first_set(x, 64)) << x;
    ASSERT_EQ(__brev(x32), reversed_bits(x32)) << x32;
  }
}

TEST(HostIntrinsics, ZeroGivesCudasAnswers) {
  EXPECT_EQ(__clz(0), 32);
  EXPECT_EQ(__clzll(0), 64);
  EXPECT_EQ(__ffs(0), 0);
  EXPECT_EQ(__ffsll(0), 0);
  EXPECT_EQ(__popc(0), 0);
  // With all bits set there is no leading zero; the two minimum values below have only their top
  // bit set, so the first set bit is the last position.
  EXPECT_EQ(__clz(-1), 0);
  EXPECT_EQ(__ffs(INT32_MIN), 32);
  EXPECT_EQ(__ffsll(INT64_MIN), 64);
}

struct FloatToUint {
  float in;
  unsigned out;
};

TEST(HostIntrinsics, FloatConversionsTruncateSaturateAndRoundAsCudaDoes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // 4294967040 is 2^32 - 256, the largest float below 2^32, and must convert exactly, while 2^32
  // itself saturates. The literal 16777217 is already rounded to 16777216 as a float, before the
  // call.
  const FloatToUint truncations[] = {
      {0.0f, 0},           {-0.0f, 0},           {0.99f, 0},          {1.0f, 1},
      {3.99f, 3},          {-1.0f, 0},           {-1e30f, 0},         {nan, 0},
      {-infinity, 0},      {infinity, 0xffffffffu}, {4294967040.0f, 4294967040u}, {4294967296.0f, 0xffffffffu},
      {1e20f, 0xffffffffu}, {16777217.0f, 16777216u},
  };
  for (const FloatToUint& c : truncations) EXPECT_EQ(__float2uint_rz(c.in), c.out) << c.in;

  // From 2^24 to 2^25 floats are 2 apart, so odd integers there lie halfway between two of them;
  // one of these ties goes down and the next goes up.
  EXPECT_EQ(__uint2float_rn(16777217u), 16777216.0f);  // a tie, to even
  EXPECT_EQ(__uint2float_rn(16777219u), 16777220.0f);  // a tie, to even
  EXPECT_EQ(__uint2float_rn(0xffffffffu), 4294967296.0f);
  EXPECT_EQ(__uint2float_rn(0u), 0.0f);

  // NaN must become 0, which a plain pair of comparisons could let through as NaN.
  EXPECT_EQ(__saturatef(nan), 0.0f);
  EXPECT_EQ(__saturatef(-0.5f), 0.0f);
  EXPECT_EQ(__saturatef(0.25f), 0.25f);
  EXPECT_EQ(__saturatef(1.0f), 1.0f);
  EXPECT_EQ(__saturatef(7.0f), 1.0f);

  EXPECT_EQ(__int_as_float(0x3f800000), 1.0f);
  EXPECT_EQ(__int_as_float(static_cast<int>(0xc0000000u)), -2.0f);
  EXPECT_EQ(__float_as_int(0.5f), 0x3f000000);
  // Compared as bits because -0.0f == 0.0f would hide a lost sign.
  EXPECT_EQ(__float_as_int(-0.0f), static_cast<int>(0x80000000u));
  EXPECT_EQ(__fdividef(1.0f, 4.0f), 0.25f);
  // A tolerance of about three float steps at this size, since this division need not be correctly
  // rounded.
  EXPECT_NEAR(__fdividef(1.0f, 3.0f), 1.0f / 3.0f, 1e-7f);
}

}  // namespace
