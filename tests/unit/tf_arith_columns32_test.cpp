// One Montgomery squaring in 32-bit words, the GPU's column sums, against GMP where the
// sums are largest: q with every word all ones up to R/4, x up to 2q - 1, and for the
// Fermat shape k of all ones, for every word count the kernels use. A carry lost or
// counted twice in a column shows here in one step, where a whole chain might hide it.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tf_barrett96_gs/residue.cuh"

namespace {

using arith_columns::shape;

template <int W>
using words32 = arith_montgomery::words<uint32_t, W>;

template <int W>
mpz_class to_mpz(const words32<W>& x) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), W, -1, sizeof(uint32_t), 0, 0, x.w);
  return value;
}

template <int W>
words32<W> from_mpz(const mpz_class& value) {
  words32<W> x = {};
  mpz_export(x.w, nullptr, -1, sizeof(uint32_t), 0, 0, value.get_mpz_t());
  return x;
}

// x to square: the largest (2q - 1, 2q - 2), x whose every word is all ones below 2q, q - 1,
// 0 and random x below 2q.
std::vector<mpz_class> squares_to_try(const mpz_class& q, int r_bits, gmp_randclass& random) {
  const mpz_class end = 2 * q;
  std::vector<mpz_class> xs = {end - 1, end - 2, q - 1, 0};
  for (int bits = 32; bits < r_bits; bits += 32) {
    const mpz_class ones = (mpz_class(1) << bits) - 1;
    if (ones < end) xs.push_back(ones);
  }
  for (int i = 0; i < 8; ++i) xs.push_back(random.get_z_range(end));
  return xs;
}

// x²/R mod q from the column sums, below 2q, against GMP.
template <int W, shape form, int a>
void expect_lazy_squares(const mpz_class& q_value, gmp_randclass& random) {
  const int r_bits = 32 * W;
  ASSERT_LE(mpz_sizeinbase(q_value.get_mpz_t(), 2), static_cast<size_t>(r_bits - 2)) << "q above R/4";
  const words32<W> q = from_mpz<W>(q_value);
  const uint32_t q_inverse = arith_montgomery::negative_inverse(q.w[0]);
  mpz_class r_inverse;
  const mpz_class r = mpz_class(1) << r_bits;
  mpz_invert(r_inverse.get_mpz_t(), r.get_mpz_t(), q_value.get_mpz_t());
  for (const mpz_class& x_value : squares_to_try(q_value, r_bits, random)) {
    const mpz_class got = to_mpz(arith_columns::square<uint32_t, W, form, a, false>(from_mpz<W>(x_value), q, q_inverse));
    SCOPED_TRACE("q=" + q_value.get_str(16) + " x=" + x_value.get_str(16));
    ASSERT_LT(got, 2 * q_value);
    ASSERT_EQ(mpz_class(got % q_value), mpz_class(x_value * x_value * r_inverse % q_value));
  }
}

// Dense q: the largest lazy q (all ones up to R/4), just below it, the smallest of W
// words, and random q of W words' sizes.
template <int W>
void expect_dense(gmp_randclass& random) {
  const int top_bits = 32 * W - 2;
  const mpz_class largest = (mpz_class(1) << top_bits) - 1;
  std::vector<mpz_class> qs = {largest, largest - 2, (mpz_class(1) << (32 * (W - 1))) + 1};
  for (int i = 0; i < 16; ++i) {
    const int bits = 32 * (W - 1) + 1 + static_cast<int>(mpz_class(random.get_z_range(top_bits - 32 * (W - 1))).get_si());
    qs.push_back(random.get_z_bits(bits) | (mpz_class(1) << (bits - 1)) | 1);
  }
  for (const mpz_class& q : qs) expect_lazy_squares<W, shape::dense, 0>(q, random);
}

// Fermat q = k·2^E + 1 with bit E in word a: E at the word's edges and k of all ones or
// random, every q below R/4.
template <int W, int a>
void expect_fermat(gmp_randclass& random) {
  const int top_bits = 32 * W - 2;
  for (int E : {32 * a, 32 * a + 1, 32 * a + 17, 32 * a + 31}) {
    if (E >= top_bits) continue;
    const int k_bits = std::min(64, top_bits - E);
    std::vector<mpz_class> ks = {(mpz_class(1) << k_bits) - 1, 1};
    for (int i = 0; i < 6; ++i) ks.push_back(random.get_z_bits(k_bits) | 1);
    for (const mpz_class& k : ks) expect_lazy_squares<W, shape::fermat, a>((k << E) + 1, random);
  }
}

template <int W, int a = arith_columns::lowest_fermat_word<uint32_t, W>>
void expect_every_fermat_word(gmp_randclass& random) {
  expect_fermat<W, a>(random);
  if constexpr (a + 1 < W) expect_every_fermat_word<W, a + 1>(random);
}

// Every word count of the kernels, 1 to 8 (q up to 252 bits); the Fermat shape from two.
template <int... W>
void expect_every_word_count(gmp_randclass& random, std::integer_sequence<int, W...>) {
  (expect_dense<W + 1>(random), ...);
  (
      [&] {
        if constexpr (W + 1 >= 2) expect_every_fermat_word<W + 1>(random);
      }(),
      ...);
}

TEST(TfArithColumns32, SquaresAtTheSumsWorstMatchGmp) {
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  gmp_randclass random(gmp_randinit_default);
  random.seed(static_cast<unsigned long>(seed));
  expect_every_word_count(random, std::make_integer_sequence<int, 8>{});
}

}  // namespace
