// Montgomery squaring of the 64-bit path by product scanning: each column of x² and of
// the multiples of q that clear its low words is summed in one 192-bit register, so no
// carry runs along the whole number. A Fermat candidate q = 1 + k·2^E with E >= 64 has
// q ≡ 1 (mod 2^64), so the multiple m needs no product, and only the two words that
// hold k·2^E are multiplied by it.
#pragma once

#include <cstdint>
#include <utility>

#include "tf_barrett96_gs/arith_montgomery.cuh"

// The column loops must fold into straight-line code on named words: every call is
// inlined, the lambdas too.
#define GREL_ALWAYS_INLINE __attribute__((always_inline))

namespace arith64_columns {

using u128 = unsigned __int128;
template <int W>
using number = arith_montgomery::words<uint64_t, W>;

// Calls f(std::integral_constant<int, i>{}) for i = 0 .. n - 1, so that every index
// into a word array is a constant and the words live in registers.
template <int n, class F>
GREL_ALWAYS_INLINE inline void for_each_index(F&& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) GREL_ALWAYS_INLINE {
    (f(std::integral_constant<int, i>{}), ...);
  }(std::make_integer_sequence<int, n>{});
}

// The sum of one column and what carries into it, in three named words: GCC keeps a
// 128-bit sum in memory between steps, where every step waits on a store.
struct column_sum {
  uint64_t w0 = 0, w1 = 0, w2 = 0;

  GREL_ALWAYS_INLINE void add(u128 v) {
    const auto lo = static_cast<uint64_t>(v);
    const auto hi = static_cast<uint64_t>(v >> 64);
#ifdef __x86_64__
    asm("addq %[lo], %[w0]\n\tadcq %[hi], %[w1]\n\tadcq $0, %[w2]"
        : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2)
        : [lo] "r"(lo), [hi] "r"(hi)
        : "cc");
#else
    const u128 low = (static_cast<u128>(w1) << 64 | w0) + v;
    w2 += low < v;
    w0 = static_cast<uint64_t>(low);
    w1 = static_cast<uint64_t>(low >> 64);
#endif
  }
  // Adds -w0, which clears w0, and returns -w0.
  GREL_ALWAYS_INLINE uint64_t add_negated_bottom() {
    uint64_t m = w0;
#ifdef __x86_64__
    asm("negq %[m]\n\tadcq $0, %[w1]\n\tadcq $0, %[w2]" : [m] "+r"(m), [w1] "+r"(w1), [w2] "+r"(w2) : : "cc");
#else
    m = 0 - m;
    add(m);
#endif
    return m;
  }
  GREL_ALWAYS_INLINE uint64_t bottom() const { return w0; }
  GREL_ALWAYS_INLINE void next_column() {
    w0 = w1;
    w1 = w2;
    w2 = 0;
  }
};

// Which words of q the reduction multiplies: all of them, or, for q = 1 + k·2^c with
// c >= 64 (Fermat), only words a = c/64 and a + 1 (k·2^(c mod 64)), word 0 being 1.
enum class shape { dense, fermat };

template <shape form, int a>
GREL_ALWAYS_INLINE constexpr bool nonzero_word(int i) {
  return form == shape::dense || i == a || i == a + 1;
}

// (sum of the column terms that `products` adds) / R mod q. Lazy (full = false): below
// 2q for inputs below 2q and q < R/4. Full: below q for inputs below q.
template <int W, shape form, int a, bool full, class Products>
GREL_ALWAYS_INLINE inline number<W> reduce_columns(Products products, const number<W>& q, uint64_t q_inverse) {
  column_sum sum;
  uint64_t m[W];
  number<W> out;
  for_each_index<2 * W>([&](auto column_index) GREL_ALWAYS_INLINE {
    constexpr int column = column_index;
    products(sum, column_index);
    for_each_index<W>([&](auto j_index) GREL_ALWAYS_INLINE {
      constexpr int j = j_index;
      constexpr int i = column - j;
      if constexpr (j < column && i < W && i > 0 && nonzero_word<form, a>(i)) sum.add(static_cast<u128>(m[j]) * q.w[i]);
    });
    if constexpr (column < W) {
      if constexpr (form == shape::fermat) {
        m[column] = sum.add_negated_bottom();
      } else {
        m[column] = sum.bottom() * q_inverse;
        sum.add(static_cast<u128>(m[column]) * q.w[0]);
      }
    } else {
      out.w[column - W] = sum.bottom();
    }
    sum.next_column();
  });
  if constexpr (full) arith_montgomery::reduce_once(out, sum.bottom(), q);
  return out;
}

// x²/R mod q. A lazy x < R/2 has a top word below 2^63, whose double gives the doubled
// cross products with it in one product.
template <int W, shape form, int a, bool full>
GREL_ALWAYS_INLINE inline number<W> square(const number<W>& x, const number<W>& q, uint64_t q_inverse) {
  const uint64_t top_doubled = x.w[W - 1] << 1;
  const auto products = [&x, top_doubled](column_sum& sum, auto column_index) GREL_ALWAYS_INLINE {
    constexpr int column = column_index;
    for_each_index<W>([&](auto i_index) GREL_ALWAYS_INLINE {
      constexpr int i = i_index;
      constexpr int j = column - i;
      if constexpr (i < j && j == W - 1 && !full) {
        sum.add(static_cast<u128>(x.w[i]) * top_doubled);
      } else if constexpr (i < j && j < W) {
        const u128 p = static_cast<u128>(x.w[i]) * x.w[j];
        sum.add(p);
        sum.add(p);
      } else if constexpr (i == j) {
        sum.add(static_cast<u128>(x.w[i]) * x.w[i]);
      }
    });
  };
  return reduce_columns<W, form, a, full>(products, q, q_inverse);
}

// x/R mod q, fully reduced for x < 2q (see arith_montgomery::from_montgomery).
template <int W, shape form, int a, bool full>
GREL_ALWAYS_INLINE inline number<W> from_montgomery(const number<W>& x, const number<W>& q, uint64_t q_inverse) {
  const auto products = [&x](column_sum& sum, auto column_index) GREL_ALWAYS_INLINE {
    constexpr int column = column_index;
    if constexpr (column < W) sum.add(x.w[column]);
  };
  return reduce_columns<W, form, a, full>(products, q, q_inverse);
}

}  // namespace arith64_columns

#undef GREL_ALWAYS_INLINE
