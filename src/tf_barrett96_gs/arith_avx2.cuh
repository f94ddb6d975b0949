// The 64-bit path's squaring chain for two-word q on x86-64 processors with AVX2, four
// candidates in each 256-bit vector. q is held as n limbs of 28 bits in 64-bit lanes, so
// that one _mm256_mul_epu32 multiplies four limbs and a column sums without carries:
// each product lies below 2^56 and a column of at most 2n of them below 2^60. With R =
// 2^(28·n) and q < R/4 the reduction stays lazy (below 2q) throughout. One reduction
// waits on the latency of its products, so several vectors are squared side by side.
#pragma once

#if defined(__x86_64__) && !defined(__CUDACC__)
#define GREL_AVX2_PATH 1

#include <immintrin.h>

#include <cstdint>

#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

#define GREL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// Every index a constant, so that the limbs stay in registers.
#define GREL_AVX2_UNROLL _Pragma("GCC unroll 16")

namespace arith_avx2 {

using arith_montgomery::words;

inline constexpr int limb_bits = 28;
inline constexpr uint64_t limb_mask = (uint64_t{1} << limb_bits) - 1;
inline constexpr int most_vectors = 4;
inline constexpr int lanes = 4 * most_vectors;

inline bool available() { return __builtin_cpu_supports("avx2") != 0; }

// Limbs of 28 bits for q of 65 or more bits with two bits to spare, at most four: with
// five, for q above 110 bits, the 64-bit words' chains measured faster.
constexpr int limbs_for_bits(int bits) { return (bits + 2 + limb_bits - 1) / limb_bits; }
inline constexpr int highest_bits = 4 * limb_bits - 2;

template <class Form>
bool serves(Form form, const uint64_t* k, int count) {
  uint64_t highest_k = 0;
  for (int i = 0; i < count; ++i) highest_k = k[i] > highest_k ? k[i] : highest_k;
  return candidate_bits(form, highest_k) <= highest_bits;
}

template <int n>
struct limbs {
  __m256i l[n];
};

// x·x (squaring) or x, divided by R mod q, for x below 2q: below 2q for a square, fully
// reduced for x alone ((x + m·q)/R < q + 1, and q itself would need x ≡ 0). The columns
// are summed as whole vectors, each limb's multiple m of q clearing that limb.
template <int n, bool squaring>
GREL_AVX2_INLINE limbs<n> reduce(const limbs<n>& x, const limbs<n>& q, __m256i q_inverse) {
  const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(limb_mask));
  __m256i t[2 * n];
  GREL_AVX2_UNROLL
  for (int c = 0; c < 2 * n; ++c) t[c] = _mm256_setzero_si256();
  if constexpr (squaring) {
    GREL_AVX2_UNROLL
    for (int i = 0; i < n; ++i) {
      t[2 * i] = _mm256_add_epi64(t[2 * i], _mm256_mul_epu32(x.l[i], x.l[i]));
      const __m256i doubled = _mm256_add_epi64(x.l[i], x.l[i]);
      GREL_AVX2_UNROLL
      for (int j = i + 1; j < n; ++j) t[i + j] = _mm256_add_epi64(t[i + j], _mm256_mul_epu32(doubled, x.l[j]));
    }
  } else {
    GREL_AVX2_UNROLL
    for (int i = 0; i < n; ++i) t[i] = x.l[i];
  }
  GREL_AVX2_UNROLL
  for (int i = 0; i < n; ++i) {
    const __m256i m = _mm256_and_si256(_mm256_mul_epu32(t[i], q_inverse), mask);
    GREL_AVX2_UNROLL
    for (int j = 0; j < n; ++j) t[i + j] = _mm256_add_epi64(t[i + j], _mm256_mul_epu32(m, q.l[j]));
    t[i + 1] = _mm256_add_epi64(t[i + 1], _mm256_srli_epi64(t[i], limb_bits));
  }
  limbs<n> out;
  GREL_AVX2_UNROLL
  for (int j = 0; j < n - 1; ++j) {
    out.l[j] = _mm256_and_si256(t[n + j], mask);
    t[n + j + 1] = _mm256_add_epi64(t[n + j + 1], _mm256_srli_epi64(t[n + j], limb_bits));
  }
  out.l[n - 1] = t[2 * n - 1];
  return out;
}

// Squarings first .. squarings - 1 of `vectors` chains side by side.
template <int n, int vectors>
__attribute__((target("avx2"))) void square_vectors(limbs<n>* x, const limbs<n>* q, const __m256i* q_inverse,
                                                    uint32_t first, uint32_t squarings) {
  for (uint32_t s = first; s < squarings; ++s) {
    for (int v = 0; v < vectors; ++v) x[v] = reduce<n, true>(x[v], q[v], q_inverse[v]);
  }
}

// The lanes of `vectors` vectors, lane i of vector v being candidate 4·v + i, in and out
// of limbs.
template <int n, int vectors>
struct lane_limbs {
  alignas(32) uint64_t limb[vectors][n][4];

  void put(int lane, const words<uint64_t, 2>& x) {
    const unsigned __int128 value = (static_cast<unsigned __int128>(x.w[1]) << 64) | x.w[0];
    for (int j = 0; j < n; ++j) limb[lane / 4][j][lane % 4] = static_cast<uint64_t>(value >> (limb_bits * j)) & limb_mask;
  }
  words<uint64_t, 2> get(int lane) const {
    unsigned __int128 value = 0;
    for (int j = n - 1; j >= 0; --j) value = (value << limb_bits) | limb[lane / 4][j][lane % 4];
    return {{static_cast<uint64_t>(value), static_cast<uint64_t>(value >> 64)}};
  }
};

template <int n, int vectors>
__attribute__((target("avx2"))) void load(const lane_limbs<n, vectors>& from, limbs<n>* to) {
  for (int v = 0; v < vectors; ++v) {
    for (int j = 0; j < n; ++j) to[v].l[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(from.limb[v][j]));
  }
}

template <int n, int vectors>
__attribute__((target("avx2"))) void store(const limbs<n>* from, lane_limbs<n, vectors>& to) {
  for (int v = 0; v < vectors; ++v) {
    for (int j = 0; j < n; ++j) _mm256_store_si256(reinterpret_cast<__m256i*>(to.limb[v][j]), from[v].l[j]);
  }
}

// 2^(2^squarings) mod q for the candidates of k[0 .. 4·vectors) (count of them kept):
// into Montgomery form for R = 2^(28·n) on the scalar path, squared here, and out again.
template <int n, int vectors, class Form>
__attribute__((target("avx2"))) void power_residues_in(Form form, const words<uint64_t, 2>* candidates, int count,
                                                       words<uint64_t, 2>* q, words<uint64_t, 2>* r) {
  constexpr int lane_count = 4 * vectors;
  constexpr int r_bits = limb_bits * n;
  const int start = arith_montgomery::start_exponent<uint64_t, 2, lane_count>(candidates, form.squarings(), r_bits);
  lane_limbs<n, vectors> modulus;
  lane_limbs<n, vectors> power;
  alignas(32) uint64_t inverse[vectors][4];
  for (int i = 0; i < lane_count; ++i) {
    modulus.put(i, candidates[i]);
    power.put(i, arith_montgomery::montgomery_power_of_two(candidates[i], start, r_bits));
    inverse[i / 4][i % 4] = arith_montgomery::negative_inverse(candidates[i].w[0]) & limb_mask;
  }
  limbs<n> qs[vectors];
  limbs<n> xs[vectors];
  __m256i q_inverse[vectors];
  load(modulus, qs);
  load(power, xs);
  for (int v = 0; v < vectors; ++v) q_inverse[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(inverse[v]));
  square_vectors<n, vectors>(xs, qs, q_inverse, static_cast<uint32_t>(start), form.squarings());
  for (int v = 0; v < vectors; ++v) xs[v] = reduce<n, false>(xs[v], qs[v], q_inverse[v]);
  store(xs, power);
  for (int i = 0; i < count; ++i) {
    q[i] = candidates[i];
    r[i] = power.get(i);
  }
}

template <int vectors, class Form>
void power_residues_of_vectors(Form form, int bits, const words<uint64_t, 2>* candidates, int count,
                               words<uint64_t, 2>* q, words<uint64_t, 2>* r) {
  if (limbs_for_bits(bits) <= 3) {
    power_residues_in<3, vectors>(form, candidates, count, q, r);
  } else {
    power_residues_in<4, vectors>(form, candidates, count, q, r);
  }
}

// power_residues of residue.cuh for two-word q that it serves, count 1..lanes: only the
// vectors that hold candidates are squared; unused lanes repeat the first candidate.
template <class Form>
void power_residues(Form form, const uint64_t* k, int count, words<uint64_t, 2>* q, words<uint64_t, 2>* r) {
  words<uint64_t, 2> candidates[lanes];
  int bits = 0;
  for (int i = 0; i < lanes; ++i) {
    candidates[i] = arith_montgomery::candidate<uint64_t, 2>(form, k[i < count ? i : 0]);
    const int b = arith_montgomery::bit_length(candidates[i]);
    bits = b > bits ? b : bits;
  }
  const int vectors = (count + 3) / 4;
  if (vectors == 1) {
    power_residues_of_vectors<1>(form, bits, candidates, count, q, r);
  } else if (vectors == 2) {
    power_residues_of_vectors<2>(form, bits, candidates, count, q, r);
  } else if (vectors == 3) {
    power_residues_of_vectors<3>(form, bits, candidates, count, q, r);
  } else {
    power_residues_of_vectors<4>(form, bits, candidates, count, q, r);
  }
}

}  // namespace arith_avx2

#undef GREL_AVX2_INLINE
#undef GREL_AVX2_UNROLL
#endif
