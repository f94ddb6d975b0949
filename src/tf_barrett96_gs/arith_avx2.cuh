// The 64-bit path's squaring chain for q of one and two words on x86-64 processors with
// AVX2, four candidates in each 256-bit vector. q is held as n limbs of b bits in 64-bit
// lanes, so that one _mm256_mul_epu32 multiplies four limbs and the sums of products need
// no carry between lanes. With R = 2^(b·n) and q < R/4 the reduction stays lazy (below
// 2q) throughout. Three shapes:
//   two limbs of 31 bits for one-word q up to 62 bits: 9 products a squaring; above 60
//     bits (q >= R/4) each squaring ends below q, by one subtraction of q;
//   three limbs of 31 bits for q up to 91 bits: 18 products a squaring; a sum can come
//     near 2^64, so each limb hands its upper bits on before its multiple of q joins it;
//   four limbs of 28 bits for q up to 110 bits: 30 products, every sum below 2^60.
// A reduction waits on the latency of its products, so several vectors are squared side
// by side. The way into Montgomery form takes one division a candidate where it can: the
// processor's 128-by-64-bit one for one word, a double division's quotient for two.
#pragma once

#if defined(__x86_64__) && !defined(__CUDACC__)
#define GREL_AVX2_PATH 1

#include <immintrin.h>

#include <atomic>
#include <bit>
#include <cstdint>

#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

#define GREL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// Every index a constant, so that the limbs stay in registers.
#define GREL_AVX2_UNROLL _Pragma("GCC unroll 16")

namespace arith_avx2 {

using arith_montgomery::words;

inline constexpr int most_vectors = 4;
inline constexpr int lanes = 4 * most_vectors;

inline bool available() { return __builtin_cpu_supports("avx2") != 0; }

// Cleared where GREL_HOST_ISA=scalar keeps the kernels on the 64-bit words' chains
// (host_isa.h).
inline std::atomic<bool> allowed{true};

// Whether the kernels take these chains for the q they serve.
inline bool in_use() { return allowed.load(std::memory_order_relaxed) && available(); }

// n limbs of b bits; lazy for q of up to b·n - 2 bits.
template <int n, int b>
struct shape {
  static constexpr int count = n;
  static constexpr int bits = b;
  static constexpr uint64_t mask = (uint64_t{1} << b) - 1;
  static constexpr int highest_q_bits = b * n - 2;
  // Sums that may pass 2^63 hand their upper bits on early (see reduce).
  static constexpr bool hands_on = b > 28 && n > 2;
};

using one_word_shape = shape<2, 31>;
using short_shape = shape<3, 31>;
using long_shape = shape<4, 28>;

// One-word q up to R = 2^62 take the two limbs, reduced below q after every squaring
// above the lazy bound; above 110 bits (five limbs of 28) the 64-bit words' chains
// measured faster.
template <int W>
inline constexpr int highest_bits = W == 1 ? one_word_shape::bits * one_word_shape::count
                                           : long_shape::highest_q_bits;

template <int W, class Form>
bool serves(Form form, const uint64_t* k, int count) {
  uint64_t highest_k = 0;
  for (int i = 0; i < count; ++i) highest_k = k[i] > highest_k ? k[i] : highest_k;
  return candidate_bits(form, highest_k) <= highest_bits<W>;
}

template <int n>
struct limbs {
  __m256i l[n];
};

// x·x (squaring) or x, divided by R mod q, for x below 2q: below 2q for a square, fully
// reduced for x alone ((x + m·q)/R < q + 1, and q itself would need x ≡ 0). Each limb's
// multiple m of q clears that limb, whose carry moves one limb on.
//
// Bounds for 31-bit limbs: x < 2q < 2^92 gives x2 < 2^30 and q < 2^91 gives q2 < 2^29,
// so every product lies below 2^62 and those with x2 or q2 below 2^61. Limb 2 would
// collect five products and two carries, past 2^64; but from limb 1 on each limb hands
// its upper bits on before its multiple of q joins it, and holds below 3.3·2^62 then
// (limb 1 below 1.6·2^63), and limbs 3 and 4 stay below 1.2·2^63.
template <class S, bool squaring>
GREL_AVX2_INLINE limbs<S::count> reduce(const limbs<S::count>& x, const limbs<S::count>& q, __m256i q_inverse) {
  constexpr int n = S::count;
  const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(S::mask));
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
    if constexpr (S::hands_on) {
      if (i > 0) {
        t[i + 1] = _mm256_add_epi64(t[i + 1], _mm256_srli_epi64(t[i], S::bits));
        t[i] = _mm256_and_si256(t[i], mask);
      }
    }
    GREL_AVX2_UNROLL
    for (int j = 0; j < n; ++j) t[i + j] = _mm256_add_epi64(t[i + j], _mm256_mul_epu32(m, q.l[j]));
    t[i + 1] = _mm256_add_epi64(t[i + 1], _mm256_srli_epi64(t[i], S::bits));
  }
  limbs<n> out;
  GREL_AVX2_UNROLL
  for (int j = 0; j < n - 1; ++j) {
    out.l[j] = _mm256_and_si256(t[n + j], mask);
    t[n + j + 1] = _mm256_add_epi64(t[n + j + 1], _mm256_srli_epi64(t[n + j], S::bits));
  }
  out.l[n - 1] = t[2 * n - 1];
  return out;
}

// x below q, from x below 2q: x - q unless that borrows. Every limb of x - q lies within
// 2^62 of 0, so a borrow is its sign bit.
template <class S>
GREL_AVX2_INLINE limbs<S::count> below_q(const limbs<S::count>& x, const limbs<S::count>& q) {
  constexpr int n = S::count;
  const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(S::mask));
  limbs<n> difference;
  __m256i borrow = _mm256_setzero_si256();
  GREL_AVX2_UNROLL
  for (int j = 0; j < n; ++j) {
    const __m256i d = _mm256_sub_epi64(_mm256_sub_epi64(x.l[j], q.l[j]), borrow);
    borrow = _mm256_srli_epi64(d, 63);
    difference.l[j] = j < n - 1 ? _mm256_and_si256(d, mask) : d;
  }
  const __m256i keep_x = _mm256_cmpgt_epi64(_mm256_setzero_si256(), difference.l[n - 1]);
  limbs<n> out;
  GREL_AVX2_UNROLL
  for (int j = 0; j < n; ++j) out.l[j] = _mm256_blendv_epi8(difference.l[j], x.l[j], keep_x);
  return out;
}

// Squarings first .. squarings - 1 of `vectors` chains side by side; with below_q set
// each ends below q, for any q below R. Then x²/R < q·(q/R) + q < 2q, and the sums
// of reduce stay below 2^64 for two limbs of 31 bits: limb 1, the fullest, collects
// 2·x0·x1 + m0·q1 + m1·q0 and a carry below 2^32, at most 2^64 - 2^34 + 2^32 + 4.
template <class S, int vectors, bool reduces_below_q>
__attribute__((target("avx2"))) void square_vectors(limbs<S::count>* x, const limbs<S::count>* q,
                                                    const __m256i* q_inverse, uint32_t first, uint32_t squarings) {
  for (uint32_t s = first; s < squarings; ++s) {
    for (int v = 0; v < vectors; ++v) {
      x[v] = reduce<S, true>(x[v], q[v], q_inverse[v]);
      if constexpr (reduces_below_q) x[v] = below_q<S>(x[v], q[v]);
    }
  }
}

using u128 = unsigned __int128;

template <int W>
u128 to_u128(const words<uint64_t, W>& x) {
  u128 value = 0;
  for (int i = W - 1; i >= 0; --i) value = (value << 64) | x.w[i];
  return value;
}

template <int W>
words<uint64_t, W> from_u128(u128 value) {
  words<uint64_t, W> x;
  for (int i = 0; i < W; ++i, value >>= 64) x.w[i] = static_cast<uint64_t>(value);
  return x;
}

// The lanes of `vectors` vectors, lane i of vector v being candidate 4·v + i, in and out
// of limbs.
template <class S, int vectors>
struct lane_limbs {
  alignas(32) uint64_t limb[vectors][S::count][4];

  template <int W>
  void put(int lane, const words<uint64_t, W>& x) {
    const u128 value = to_u128(x);
    for (int j = 0; j < S::count; ++j) {
      limb[lane / 4][j][lane % 4] = static_cast<uint64_t>(value >> (S::bits * j)) & S::mask;
    }
  }
  template <int W>
  words<uint64_t, W> get(int lane) const {
    u128 value = 0;
    for (int j = S::count - 1; j >= 0; --j) value = (value << S::bits) | limb[lane / 4][j][lane % 4];
    return from_u128<W>(value);
  }
};

template <class S, int vectors>
__attribute__((target("avx2"))) void load(const lane_limbs<S, vectors>& from, limbs<S::count>* to) {
  for (int v = 0; v < vectors; ++v) {
    for (int j = 0; j < S::count; ++j) {
      to[v].l[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(from.limb[v][j]));
    }
  }
}

template <class S, int vectors>
__attribute__((target("avx2"))) void store(const limbs<S::count>* from, lane_limbs<S, vectors>& to) {
  for (int v = 0; v < vectors; ++v) {
    for (int j = 0; j < S::count; ++j) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(to.limb[v][j]), from[v].l[j]);
    }
  }
}

// 2^e as a double, exactly.
inline double power_of_two(int e) { return std::bit_cast<double>(static_cast<uint64_t>(1023 + e) << 52); }

// 2^e mod q, fully reduced, for e <= 127 and q < 2^126 whose quotient 2^e / q lies below
// 2^50: the quotient by a double division, where the processor's 128-by-64-bit one would
// take several steps and wait on each. The top 63 bits of q and the division each round
// by less than 2^-53 relatively, so the truncated quotient is off by at most one (by less
// than 2^50 · 2^-51.9 before truncation), and one correction of 2^e - quotient·q, which
// lies between -q and 2q, finishes it.
inline u128 power_of_two_mod(int e, u128 q, int q_top) {
  const int shift = q_top > 62 ? q_top - 62 : 0;
  const double q_double = static_cast<double>(static_cast<int64_t>(q >> shift)) * power_of_two(shift);
  const auto quotient = static_cast<int64_t>(power_of_two(e) / q_double);
  auto rest = static_cast<__int128>((u128{1} << e) - static_cast<u128>(static_cast<uint64_t>(quotient)) * q);
  if (rest < 0) rest += static_cast<__int128>(q);
  if (rest >= static_cast<__int128>(q)) rest -= static_cast<__int128>(q);
  return static_cast<u128>(rest);
}

inline constexpr int float_quotient_bits = 49;

// 2^e mod q for a one-word q and e - 64 <= bits(q) - 1, so that the quotient fits 64 bits:
// the remainder of one 128-by-64-bit division.
inline uint64_t power_of_two_mod(int e, uint64_t q) {
  const uint64_t high = e >= 64 ? uint64_t{1} << (e - 64) : 0;
  const uint64_t low = e >= 64 ? 0 : uint64_t{1} << e;
  uint64_t quotient = 0;
  uint64_t remainder = 0;
  asm("divq %[q]" : "=a"(quotient), "=d"(remainder) : [q] "r"(q), "a"(low), "d"(high) : "cc");
  return remainder;
}

// Whether 2^e mod q comes straight from power_of_two_mod for every q with this top bit or
// above.
template <int W>
bool direct_power_of_two(int e, int lowest_top) {
  if constexpr (W == 1) return e - 64 <= lowest_top;
  return e <= 127 && e - lowest_top <= float_quotient_bits;
}

template <int W>
words<uint64_t, W> direct_power_of_two_mod(int e, const words<uint64_t, W>& q) {
  if constexpr (W == 1) return {{power_of_two_mod(e, q.w[0])}};
  return from_u128<W>(power_of_two_mod(e, to_u128(q), arith_montgomery::bit_length(q) - 1));
}

// The start exponent for direct_power_of_two_mod: the highest (up to 6, one squaring
// saved each) whose 2^(2^start + r_bits) it reaches for every lane; -1 when none is.
template <int W, int lanes>
int direct_start_exponent(const words<uint64_t, W>* q, uint32_t squarings, int r_bits) {
  const int lowest_top = arith_montgomery::lowest_top_bit<uint64_t, W, lanes>(q);
  for (int start = 6; start >= 0; --start) {
    if (static_cast<uint32_t>(start) <= squarings && direct_power_of_two<W>((1 << start) + r_bits, lowest_top)) {
      return start;
    }
  }
  return -1;
}

// 2^(2^squarings) mod q for the candidates of k[0 .. 4·vectors) (count of them kept):
// into Montgomery form for R = 2^(b·n), squared here, and out again. The way in is one
// division a candidate where it reaches, else the shifts of the scalar path.
template <class S, int vectors, bool reduces_below_q, int W, class Form>
__attribute__((target("avx2"))) void power_residues_in(Form form, const words<uint64_t, W>* candidates, int count,
                                                       words<uint64_t, W>* q, words<uint64_t, W>* r) {
  constexpr int lane_count = 4 * vectors;
  constexpr int r_bits = S::bits * S::count;
  const int direct_start = direct_start_exponent<W, lane_count>(candidates, form.squarings(), r_bits);
  const int start = direct_start >= 0
                        ? direct_start
                        : arith_montgomery::start_exponent<uint64_t, W, lane_count>(candidates, form.squarings(), r_bits);
  lane_limbs<S, vectors> modulus;
  lane_limbs<S, vectors> power;
  alignas(32) uint64_t inverse[vectors][4];
  for (int i = 0; i < lane_count; ++i) {
    modulus.put(i, candidates[i]);
    power.put(i, direct_start >= 0 ? direct_power_of_two_mod((1 << start) + r_bits, candidates[i])
                                   : arith_montgomery::montgomery_power_of_two(candidates[i], start, r_bits));
    inverse[i / 4][i % 4] = arith_montgomery::negative_inverse(candidates[i].w[0]) & S::mask;
  }
  limbs<S::count> qs[vectors];
  limbs<S::count> xs[vectors];
  __m256i q_inverse[vectors];
  load(modulus, qs);
  load(power, xs);
  for (int v = 0; v < vectors; ++v) q_inverse[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(inverse[v]));
  square_vectors<S, vectors, reduces_below_q>(xs, qs, q_inverse, static_cast<uint32_t>(start), form.squarings());
  for (int v = 0; v < vectors; ++v) xs[v] = reduce<S, false>(xs[v], qs[v], q_inverse[v]);
  store(xs, power);
  for (int i = 0; i < count; ++i) {
    q[i] = candidates[i];
    r[i] = power.template get<W>(i);
  }
}

template <int vectors, int W, class Form>
void power_residues_of_vectors(Form form, int bits, const words<uint64_t, W>* candidates, int count,
                               words<uint64_t, W>* q, words<uint64_t, W>* r) {
  if constexpr (W == 1) {
    if (bits <= one_word_shape::highest_q_bits) {
      power_residues_in<one_word_shape, vectors, false>(form, candidates, count, q, r);
    } else {
      power_residues_in<one_word_shape, vectors, true>(form, candidates, count, q, r);
    }
  } else if (bits <= short_shape::highest_q_bits) {
    power_residues_in<short_shape, vectors, false>(form, candidates, count, q, r);
  } else {
    power_residues_in<long_shape, vectors, false>(form, candidates, count, q, r);
  }
}

// power_residues of residue.cuh for the q of one or two words that it serves, count
// 1..lanes: only the vectors that hold candidates are squared; unused lanes repeat the
// first candidate.
template <int W, class Form>
void power_residues(Form form, const uint64_t* k, int count, words<uint64_t, W>* q, words<uint64_t, W>* r) {
  words<uint64_t, W> candidates[lanes];
  int bits = 0;
  for (int i = 0; i < lanes; ++i) {
    candidates[i] = arith_montgomery::candidate<uint64_t, W>(form, k[i < count ? i : 0]);
    const int b = arith_montgomery::bit_length(candidates[i]);
    bits = b > bits ? b : bits;
  }
  const int vectors = (count + 3) / 4;
  if (vectors == 1) {
    power_residues_of_vectors<1, W>(form, bits, candidates, count, q, r);
  } else if (vectors == 2) {
    power_residues_of_vectors<2, W>(form, bits, candidates, count, q, r);
  } else if (vectors == 3) {
    power_residues_of_vectors<3, W>(form, bits, candidates, count, q, r);
  } else {
    power_residues_of_vectors<4, W>(form, bits, candidates, count, q, r);
  }
}

}  // namespace arith_avx2

#undef GREL_AVX2_INLINE
#undef GREL_AVX2_UNROLL
#endif
