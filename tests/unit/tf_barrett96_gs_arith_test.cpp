// Both arithmetic paths of the factor-test kernels against GMP: the candidates and
// 2^(2^n) mod q for every number form, exponent and word count the kernels use, and
// the published factors.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/known_factors.h"
#include "tf_barrett96_gs/residue.cuh"
#include "unit/verify_gmp.h"

namespace {

// One path of residue.cuh as a type, so that one typed test covers both.
#define GREL_ARITH_PATH(path)                                                                           \
  struct path##_path {                                                                                  \
    template <int W>                                                                                    \
    using number = path::number<W>;                                                                     \
    static constexpr int lanes = path::lanes;                                                           \
    static constexpr int word_bits = path::word_bits;                                                   \
    static constexpr int words_for_bits(int bits) { return path::words_for_bits(bits); }                \
    static constexpr int max_words(int bound) { return path::max_words(bound); }                        \
    template <int W, class Form>                                                                        \
    static void power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {   \
      path::power_residues<W>(form, k, count, q, r);                                                    \
    }                                                                                                   \
    template <int W>                                                                                    \
    static bool is_small(const number<W>& x, int v) { return path::is_small(x, v); }                    \
    template <int W>                                                                                    \
    static bool is_minus_one(const number<W>& r, const number<W>& q) { return path::is_minus_one(r, q); } \
    template <int W>                                                                                    \
    static void to_words32(const number<W>& x, uint32_t* out, int n) { path::to_words32(x, out, n); }   \
  };

GREL_ARITH_PATH(arith32)
#ifdef __SIZEOF_INT128__
GREL_ARITH_PATH(arith64)
#ifdef GREL_AVX2_PATH
// The 64-bit words' own chains, which two-word q take on processors without AVX2.
struct arith64_scalar_path : arith64_path {
  template <int W, class Form>
  static void power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {
    arith64::scalar_power_residues<W>(form, k, count, q, r);
  }
};
using paths = ::testing::Types<arith32_path, arith64_path, arith64_scalar_path>;
#else
using paths = ::testing::Types<arith32_path, arith64_path>;
#endif
#else
using paths = ::testing::Types<arith32_path>;
#endif
#undef GREL_ARITH_PATH

constexpr int highest_bound = 252;

template <class Path, int W>
mpz_class to_mpz(const typename Path::template number<W>& x) {
  constexpr int n = W * Path::word_bits / 32;
  uint32_t out[n + 2];
  Path::to_words32(x, out, n + 2);
  EXPECT_EQ(out[n], 0u);
  EXPECT_EQ(out[n + 1], 0u);
  mpz_class value;
  mpz_import(value.get_mpz_t(), n, -1, sizeof(uint32_t), 0, 0, out);
  return value;
}

// Calls f with std::integral_constant<int, words> for a word count known at run time.
template <class Path, int W = 1, class F>
void with_words(int words, F&& f) {
  if constexpr (W <= Path::max_words(highest_bound)) {
    if (words == W) {
      f(std::integral_constant<int, W>{});
    } else {
      with_words<Path, W + 1>(words, f);
    }
  } else {
    ADD_FAILURE() << "no arithmetic for " << words << " words";
  }
}

mpz_class from_u64(uint64_t k) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), 1, -1, sizeof(k), 0, 0, &k);
  return value;
}

uint64_t to_u64(const mpz_class& value) {
  uint64_t k = 0;
  mpz_export(&k, nullptr, -1, sizeof(k), 0, 0, value.get_mpz_t());
  return k;
}

struct form_case {
  bool fermat;
  uint32_t exponent;

  mpz_class candidate(uint64_t k) const {
    const mpz_class one = 1;
    if (fermat) return from_u64(k) * (one << exponent) + 1;
    return 2 * from_u64(k) * ((one << exponent) - 1) + 1;
  }
  uint32_t squarings() const { return fermat ? exponent - 2 : exponent; }
  // The largest k whose candidate lies below 2^bits, at most 2^64 - 1.
  uint64_t highest_k(int bits) const {
    const mpz_class one = 1;
    const mpz_class step = fermat ? mpz_class(one << exponent) : mpz_class(2 * ((one << exponent) - 1));
    const mpz_class k = ((one << bits) - 2) / step;
    const mpz_class k_limit = (one << 64) - 1;
    return to_u64(k < k_limit ? k : k_limit);
  }
};

// Runs power_residues<W> on ks in groups of 1..largest_group (at most lanes) and compares
// q and r with GMP.
template <class Path, int W>
void expect_residues(form_case form, const std::vector<uint64_t>& ks, int largest_group, std::mt19937_64& random) {
  using number = typename Path::template number<W>;
  std::uniform_int_distribution<int> group_size(1, largest_group);
  for (size_t first = 0; first < ks.size();) {
    const int count = std::min<int>(group_size(random), static_cast<int>(ks.size() - first));
    const std::vector<uint64_t> k(ks.begin() + first, ks.begin() + first + count);
    number q[Path::lanes];
    number r[Path::lanes];
    if (form.fermat) {
      Path::template power_residues<W>(fermat_form{form.exponent}, k.data(), count, q, r);
    } else {
      Path::template power_residues<W>(mersenne_form{form.exponent}, k.data(), count, q, r);
    }
    for (int i = 0; i < count; ++i) {
      const mpz_class expected_q = form.candidate(k[i]);
      mpz_class expected_r;
      const mpz_class exponent = mpz_class(1) << form.squarings();
      mpz_powm(expected_r.get_mpz_t(), mpz_class(2).get_mpz_t(), exponent.get_mpz_t(), expected_q.get_mpz_t());
      SCOPED_TRACE((form.fermat ? "F E=" : "MM") + std::to_string(form.exponent) + " k=" + std::to_string(k[i]) +
                   " W=" + std::to_string(W) + " count=" + std::to_string(count));
      ASSERT_EQ((to_mpz<Path, W>(q[i])), expected_q);
      ASSERT_EQ((to_mpz<Path, W>(r[i])), expected_r);
    }
    first += static_cast<size_t>(count);
  }
}

struct family {
  const char* name;
  bool fermat;
  uint32_t first_exponent;
  uint32_t last_exponent;
  int highest_bits;  // candidates of its kernels lie below 2^highest_bits
};

const family families[] = {
    {"MM31", false, 31, 31, 96},          {"MM61", false, 61, 61, 125},         {"MM89", false, 89, 89, 153},
    {"MM107", false, 107, 107, 172},      {"MM127", false, 127, 127, 188},      {"F28_31", true, 28, 31, 96},
    {"F32_63", true, 32, 63, 128},        {"F64_95", true, 64, 95, 160},        {"F96_127", true, 96, 127, 183},
    {"F128_159", true, 128, 159, 215},    {"F160_191", true, 160, 191, 247},    {"F192_223", true, 192, 223, 252},
};

template <class Path>
class TfArith : public ::testing::Test {};
TYPED_TEST_SUITE(TfArith, paths);

// For every exponent and every word count its kernels can take: the smallest k, the
// largest k below 2^bits for the most bits those words hold (or the family's limit), the
// first k that needs those words, k at the edge of lazy reduction (q near R/4), and
// random k of every size in between.
TYPED_TEST(TfArith, ResiduesMatchGmpForEveryFamilyExponentAndWordCount) {
  using Path = TypeParam;
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  const int random_ks = 3 * verify_test::test_iterations();
  for (const family& f : families) {
    SCOPED_TRACE(f.name);
    for (uint32_t exponent = f.first_exponent; exponent <= f.last_exponent; ++exponent) {
      const form_case form{f.fermat, exponent};
      const int lowest_bits = static_cast<int>(mpz_sizeinbase(form.candidate(1).get_mpz_t(), 2));
      for (int W = Path::words_for_bits(lowest_bits); W <= Path::max_words(f.highest_bits); ++W) {
        int top_bits = f.highest_bits;
        while (Path::words_for_bits(top_bits) > W) --top_bits;
        int below_bits = top_bits;
        while (below_bits > 0 && Path::words_for_bits(below_bits) == W) --below_bits;
        const uint64_t k_top = form.highest_k(top_bits);
        const uint64_t k_first = below_bits == 0 ? 1 : std::max<uint64_t>(1, form.highest_k(below_bits) + 1);
        if (k_first > k_top) continue;
        std::vector<uint64_t> ks = {1, k_top, k_first};
        const int lazy_bits = Path::word_bits * W - 2;
        const uint64_t k_lazy = form.highest_k(lazy_bits);
        if (k_lazy >= k_first && k_lazy < k_top) {
          ks.push_back(k_lazy);
          ks.push_back(k_lazy + 1);
        }
        const std::vector<uint64_t> edges = ks;
        const int k_bits_top = 64 - __builtin_clzll(k_top);
        std::uniform_int_distribution<int> k_bits(1, k_bits_top);
        for (int i = 0; i < random_ks; ++i) {
          const int bits = k_bits(random);
          const uint64_t low = uint64_t{1} << (bits - 1);
          const uint64_t high = bits == k_bits_top ? k_top : (low << 1) - 1;
          ks.push_back(std::uniform_int_distribution<uint64_t>(low, high)(random));
        }
        with_words<Path>(W, [&](auto words) {
          expect_residues<Path, words.value>(form, edges, 1, random);
          expect_residues<Path, words.value>(form, ks, Path::lanes, random);
        });
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

#ifdef GREL_AVX2_PATH
// The k just below, at and above each edge's highest k, shuffled into groups of every
// size a few times.
template <int W>
void expect_edges(form_case form, std::initializer_list<int> edge_bits, std::mt19937_64& random) {
  std::vector<uint64_t> ks;
  for (int bits : edge_bits) {
    const uint64_t k = form.highest_k(bits);
    for (uint64_t offset : {0, 1, 2}) ks.push_back(k - 1 + offset);
  }
  for (int round = 0; round < 8; ++round) {
    std::shuffle(ks.begin(), ks.end(), random);
    expect_residues<arith64_path, W>(form, ks, arith64_path::lanes, random);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Candidates at the edges of the vector chains, in groups of every size, so that one
// group often holds both sides of an edge. One word: 60 and 61 bits (two limbs of 31
// bits, lazy or reduced below q after each squaring), 62 and 63 (the limbs, or the 64-bit
// words' chains). Two words: 91 and 92 bits (three limbs of 31 bits or four of 28), 110
// and 111 (four limbs, or the 64-bit words' chains).
TEST(TfArithVectors, CandidatesAtTheShapeEdgesMatchGmp) {
  if (!arith_avx2::available()) GTEST_SKIP() << "no AVX2 on this processor";
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (const form_case form : {form_case{false, 31}, form_case{true, 30}}) {
    expect_edges<1>(form, {60, 61, 62, 63}, random);
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (const form_case form : {form_case{false, 61}, form_case{true, 50}}) {
    expect_edges<2>(form, {91, 92, 110, 111}, random);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// One squaring of four lanes in shape S, reduced below q after it when reduces_below_q
// is set.
template <class S, bool reduces_below_q>
__attribute__((target("avx2"))) std::vector<mpz_class> vector_squares(const std::vector<mpz_class>& xs,
                                                                     const mpz_class& q) {
  using arith_avx2::lane_limbs;
  auto to_words = [](const mpz_class& v) {
    arith_montgomery::words<uint64_t, 2> w{{0, 0}};
    mpz_export(w.w, nullptr, -1, sizeof(uint64_t), 0, 0, v.get_mpz_t());
    return w;
  };
  lane_limbs<S, 1> modulus{};
  lane_limbs<S, 1> x{};
  for (int lane = 0; lane < 4; ++lane) {
    modulus.put(lane, to_words(q));
    x.put(lane, to_words(xs[lane]));
  }
  const uint64_t inverse = arith_montgomery::negative_inverse(to_words(q).w[0]) & S::mask;
  arith_avx2::limbs<S::count> qv[1];
  arith_avx2::limbs<S::count> xv[1];
  arith_avx2::load(modulus, qv);
  arith_avx2::load(x, xv);
  xv[0] = arith_avx2::reduce<S, true>(xv[0], qv[0], _mm256_set1_epi64x(static_cast<long long>(inverse)));
  if constexpr (reduces_below_q) xv[0] = arith_avx2::below_q<S>(xv[0], qv[0]);
  arith_avx2::store(xv, x);
  std::vector<mpz_class> out;
  for (int lane = 0; lane < 4; ++lane) {
    const arith_montgomery::words<uint64_t, 2> w = x.template get<2>(lane);
    mpz_class v;
    mpz_import(v.get_mpz_t(), 2, -1, sizeof(uint64_t), 0, 0, w.w);
    out.push_back(v);
  }
  return out;
}

// x below 2q whose square drives the third limb's whole column, its five products and
// carries, the highest: past 2^64, where one 64-bit sum could not hold them, for some q
// near 2^91. Searched among x near 2q by the column sums in 128 bits.
std::vector<mpz_class> worst_for_third_limb(const mpz_class& q_value, std::mt19937_64& random,
                                           unsigned __int128& highest) {
  using u128 = unsigned __int128;
  constexpr uint64_t mask = (uint64_t{1} << 31) - 1;
  u128 q = 0;
  mpz_export(&q, nullptr, -1, sizeof(q), 0, 0, q_value.get_mpz_t());
  const auto limb = [](u128 v, int j) { return static_cast<uint64_t>(v >> (31 * j)) & mask; };
  const uint64_t q0 = limb(q, 0), q1 = limb(q, 1), q2 = limb(q, 2);
  const uint64_t inverse = arith_montgomery::negative_inverse(static_cast<uint64_t>(q)) & mask;
  std::vector<std::pair<u128, u128>> sums;
  for (int i = 0; i < 100000; ++i) {
    const int below = std::uniform_int_distribution<int>(1, 89)(random);
    const u128 x = 2 * q - 1 - (((static_cast<u128>(random()) << 64) | random()) & ((u128{1} << below) - 1));
    const uint64_t x0 = limb(x, 0), x1 = limb(x, 1), x2 = limb(x, 2);
    const u128 t0 = static_cast<u128>(x0) * x0;
    const uint64_t m0 = static_cast<uint64_t>(t0) * inverse & mask;
    const u128 t1 = 2 * static_cast<u128>(x0) * x1 + static_cast<u128>(m0) * q1 + ((t0 + static_cast<u128>(m0) * q0) >> 31);
    const uint64_t m1 = static_cast<uint64_t>(t1) * inverse & mask;
    const u128 t2 = 2 * static_cast<u128>(x0) * x2 + static_cast<u128>(x1) * x1 + static_cast<u128>(m0) * q2 +
                    static_cast<u128>(m1) * q1 + ((t1 + static_cast<u128>(m1) * q0) >> 31);
    const uint64_t m2 = static_cast<uint64_t>(t2) * inverse & mask;
    sums.emplace_back(t2 + static_cast<u128>(m2) * q0, x);
  }
  std::partial_sort(sums.begin(), sums.begin() + 8, sums.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  highest = std::max(highest, sums[0].first);
  std::vector<mpz_class> xs;
  for (int i = 0; i < 8; ++i) {
    mpz_class x;
    mpz_import(x.get_mpz_t(), 1, -1, sizeof(u128), 0, 0, &sums[i].second);
    xs.push_back(x);
  }
  return xs;
}

// One squaring of a shape against GMP at the sums' worst: q the largest the shape takes
// (every limb all ones), x up to 2q - 1 (lazy) or q - 1 (reduced below q, for q up to
// R), for three limbs of 31 bits the x whose third column would pass 2^64, and random q
// and x of its sizes: lazy squares below 2q, those reduced below q exact.
template <class S, bool reduces_below_q>
void expect_squares(std::mt19937_64& random) {
  const int r_bits = S::bits * S::count;
  const int highest_bits = reduces_below_q ? r_bits : S::highest_q_bits;
  const int lowest_bits = S::count == 2 ? 33 : 65;
  gmp_randclass gmp_random(gmp_randinit_default);
  gmp_random.seed(static_cast<unsigned long>(random()));
  const mpz_class largest_q = (mpz_class(1) << highest_bits) - 1;
  std::vector<mpz_class> qs = {largest_q, largest_q - 2, (mpz_class(1) << lowest_bits) + 1};
  for (int i = 0; i < 12; ++i) qs.push_back(largest_q - 2 * (mpz_class(random()) % (mpz_class(1) << 40)));
  unsigned __int128 highest = 0;
  for (int i = 0; i < 40; ++i) {
    const int bits = std::uniform_int_distribution<int>(lowest_bits, highest_bits)(random);
    qs.push_back(gmp_random.get_z_bits(bits) | (mpz_class(1) << (bits - 1)) | 1);
  }
  const bool third_column = S::bits == 31 && S::count == 3;
  for (const mpz_class& q : qs) {
    const mpz_class x_end = reduces_below_q ? q : mpz_class(2 * q);
    std::vector<mpz_class> xs = {x_end - 1, x_end - 2, q - 1, 0};
    for (int i = 0; i < 4; ++i) xs.push_back(gmp_random.get_z_range(x_end));
    if (third_column && q > largest_q - (mpz_class(1) << 42)) {
      for (const mpz_class& x : worst_for_third_limb(q, random, highest)) xs.push_back(x);
    }
    for (size_t first = 0; first < xs.size(); first += 4) {
      const std::vector<mpz_class> lanes(xs.begin() + static_cast<long>(first), xs.begin() + static_cast<long>(first) + 4);
      const std::vector<mpz_class> got = vector_squares<S, reduces_below_q>(lanes, q);
      for (int lane = 0; lane < 4; ++lane) {
        mpz_class expected;
        const mpz_class r = mpz_class(1) << r_bits;
        mpz_class r_inverse;
        mpz_invert(r_inverse.get_mpz_t(), r.get_mpz_t(), q.get_mpz_t());
        expected = lanes[lane] * lanes[lane] * r_inverse % q;
        SCOPED_TRACE("q=" + q.get_str(16) + " x=" + lanes[lane].get_str(16));
        if (reduces_below_q) {
          ASSERT_EQ(got[lane], expected);
        } else {
          ASSERT_LT(got[lane], 2 * q);
          ASSERT_EQ(mpz_class(got[lane] % q), expected);
        }
      }
    }
  }
  if (third_column) {
    EXPECT_GT(static_cast<uint64_t>(highest >> 64), 0u) << "no third column past 2^64 was tried";
  }
}

void expect_power_of_two_mod(const mpz_class& q, int e) {
  const int top = static_cast<int>(mpz_sizeinbase(q.get_mpz_t(), 2)) - 1;
  unsigned __int128 q_value = 0;
  mpz_export(&q_value, nullptr, -1, sizeof(q_value), 0, 0, q.get_mpz_t());
  mpz_class expected;
  mpz_powm(expected.get_mpz_t(), mpz_class(2).get_mpz_t(), mpz_class(e).get_mpz_t(), q.get_mpz_t());
  const unsigned __int128 got = arith_avx2::power_of_two_mod(e, q_value, top);
  mpz_class got_value;
  mpz_import(got_value.get_mpz_t(), 1, -1, sizeof(got), 0, 0, &got);
  ASSERT_EQ(got_value, expected) << "q=" << q.get_str(16) << " e=" << e;
}

// The vector chains' way into Montgomery form: 2^e mod q by a double division, for every
// e it is given (up to 127, the quotient below 2^50) and q of every size the chains take:
// of all ones (whose top bits round up), just above a power of two, random, and q whose
// quotient 2^e / q lies within 2^-20 of an integer, above or below, where the double's
// quotient falls on either side of it.
TEST(TfArithVectors, PowersOfTwoByFloatQuotientMatchGmp) {
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  gmp_randclass gmp_random(gmp_randinit_default);
  gmp_random.seed(static_cast<unsigned long>(random()));
  const int most_quotient_bits = arith_avx2::float_quotient_bits;
  for (int bits = 14; bits <= 110; ++bits) {
    std::vector<mpz_class> qs = {(mpz_class(1) << bits) - 1, (mpz_class(1) << (bits - 1)) + 1};
    for (int i = 0; i < 4; ++i) qs.push_back(gmp_random.get_z_bits(bits) | (mpz_class(1) << (bits - 1)) | 1);
    for (const mpz_class& q : qs) {
      for (int e = bits; e <= std::min(127, bits - 1 + most_quotient_bits); ++e) expect_power_of_two_mod(q, e);
      if (::testing::Test::HasFatalFailure()) return;
    }
    const int e = std::min(127, bits - 1 + most_quotient_bits);
    const int quotient_bits = e - bits + 1;
    for (int i = 0; quotient_bits >= 21 && i < 200; ++i) {
      const mpz_class n = gmp_random.get_z_bits(quotient_bits) | (mpz_class(1) << (quotient_bits - 1));
      const mpz_class q = ((mpz_class(1) << e) / n) | 1;
      if (mpz_sizeinbase(q.get_mpz_t(), 2) != static_cast<size_t>(bits)) continue;
      expect_power_of_two_mod(q, e);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The same for one-word q, by one 128-by-64-bit division: every e from 1 to the highest
// whose quotient fits 64 bits, q of 2 to 64 bits.
TEST(TfArithVectors, PowersOfTwoOfOneWordByOneDivisionMatchGmp) {
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int bits = 2; bits <= 64; ++bits) {
    const uint64_t top_bit = uint64_t{1} << (bits - 1);
    std::vector<uint64_t> qs = {top_bit | (top_bit - 1), top_bit | 1};
    for (int i = 0; i < 4; ++i) qs.push_back((random() & (top_bit - 1)) | top_bit | 1);
    for (const uint64_t q : qs) {
      for (int e = 1; e <= 63 + bits; ++e) {
        mpz_class expected;
        mpz_powm(expected.get_mpz_t(), mpz_class(2).get_mpz_t(), mpz_class(e).get_mpz_t(), from_u64(q).get_mpz_t());
        ASSERT_EQ(from_u64(arith_avx2::power_of_two_mod(e, q)), expected) << "q=" << q << " e=" << e;
      }
    }
  }
}

TEST(TfArithVectors, SquaresOfEveryShapeMatchGmpAtTheSumsWorst) {
  if (!arith_avx2::available()) GTEST_SKIP() << "no AVX2 on this processor";
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  expect_squares<arith_avx2::one_word_shape, false>(random);
  expect_squares<arith_avx2::one_word_shape, true>(random);
  expect_squares<arith_avx2::short_shape, false>(random);
  expect_squares<arith_avx2::long_shape, false>(random);
}
#endif

// Published factors: residue 2 for MM_p, q - 1 for F_(E-2), 1 for a factor of a smaller
// Fermat number; in the fewest words and in the most.
TYPED_TEST(TfArith, PublishedFactorsGiveTheirResidues) {
  using Path = TypeParam;
  for (const grel_test::known_factor& factor : grel_test::read_known_factors()) {
    SCOPED_TRACE(factor.form + " " + std::to_string(factor.exponent) + " k=" + factor.k);
    const bool fermat = factor.form == "F";
    const uint64_t k = std::stoull(factor.k);
    const int bits = static_cast<int>(mpz_sizeinbase(mpz_class(factor.q).get_mpz_t(), 2));
    for (int W : {Path::words_for_bits(bits), Path::max_words(highest_bound)}) {
      with_words<Path>(W, [&](auto words) {
        typename Path::template number<words.value> q[Path::lanes];
        typename Path::template number<words.value> r[Path::lanes];
        if (fermat) {
          Path::template power_residues<words.value>(fermat_form{factor.exponent}, &k, 1, q, r);
        } else {
          Path::template power_residues<words.value>(mersenne_form{factor.exponent}, &k, 1, q, r);
        }
        EXPECT_EQ((to_mpz<Path, words.value>(q[0])), mpz_class(factor.q));
        if (!fermat) {
          EXPECT_TRUE(Path::is_small(r[0], 2));
        } else if (static_cast<uint32_t>(factor.m) + 2 == factor.exponent) {
          EXPECT_TRUE(Path::is_minus_one(r[0], q[0]));
          EXPECT_FALSE(Path::is_small(r[0], 1));
        } else {
          EXPECT_TRUE(Path::is_small(r[0], 1));
          EXPECT_FALSE(Path::is_minus_one(r[0], q[0]));
        }
      });
    }
  }
}

// The predicates look at every word: a difference in the top word alone is seen.
TYPED_TEST(TfArith, PredicatesCompareEveryWord) {
  using Path = TypeParam;
  constexpr int W = 3;
  typename Path::template number<W> x = {};
  typename Path::template number<W> q = {};
  x.w[0] = 2;
  EXPECT_TRUE(Path::is_small(x, 2));
  EXPECT_FALSE(Path::is_small(x, 1));
  x.w[W - 1] = 1;
  EXPECT_FALSE(Path::is_small(x, 2));
  q.w[0] = 3;
  q.w[W - 1] = 1;
  EXPECT_TRUE(Path::is_minus_one(x, q));
  q.w[W - 1] = 2;
  EXPECT_FALSE(Path::is_minus_one(x, q));
  q.w[W - 1] = 1;
  q.w[0] = 5;
  EXPECT_FALSE(Path::is_minus_one(x, q));
}

}  // namespace
