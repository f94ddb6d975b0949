// The squaring chain of both paths: Montgomery squaring by product scanning, where each
// column of x² and of the multiples of q that clear its low words is summed in three
// words, so no carry runs along the whole number. A Fermat candidate q = 1 + k·2^E with
// E >= word bits has q ≡ 1 (mod 2^word bits), so the multiple m of a column needs no
// product, and only the words that hold k·2^E are multiplied by it.
#pragma once

#include <cstdint>
#include <utility>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

// The column loops must fold into straight-line code on named words: every call is
// inlined, the lambdas too.
#define GREL_ALWAYS_INLINE __attribute__((always_inline))

namespace arith_columns {

using arith_montgomery::bits_of;
using arith_montgomery::wide;
using arith_montgomery::words;

// Calls f(std::integral_constant<int, i>{}) for i = 0 .. n - 1, so that every index
// into a word array is a constant and the words live in registers.
template <int n, class F>
GREL_HD GREL_ALWAYS_INLINE inline void for_each_index(F&& f) {
  [&]<int... i>(std::integer_sequence<int, i...>) GREL_ALWAYS_INLINE {
    (f(std::integral_constant<int, i>{}), ...);
  }(std::make_integer_sequence<int, n>{});
}

// (w2 w1 w0) += v for a double word v.
template <class Word>
GREL_HD GREL_ALWAYS_INLINE inline void add_double_word(Word& w0, Word& w1, Word& w2, wide<Word> v) {
  const wide<Word> low = ((static_cast<wide<Word>>(w1) << bits_of<Word>) | w0) + v;
  w2 += low < v;
  w0 = static_cast<Word>(low);
  w1 = static_cast<Word>(low >> bits_of<Word>);
}

// -w0 into w0, with the carry of w0 + (-w0) added to (w2 w1).
template <class Word>
GREL_HD GREL_ALWAYS_INLINE inline void negate_into_carry(Word& w0, Word& w1, Word& w2) {
  const Word bottom = w0;
  w0 = 0;
  add_double_word(w0, w1, w2, static_cast<wide<Word>>(bottom != 0) << bits_of<Word>);
  w0 = static_cast<Word>(0 - bottom);
}

#if defined(__x86_64__) && !defined(__CUDA_ARCH__)
// GCC keeps a 128-bit sum in memory between steps, where every step then waits on a
// store; in registers it is add, adc, adc.
GREL_ALWAYS_INLINE inline void add_double_word(uint64_t& w0, uint64_t& w1, uint64_t& w2, unsigned __int128 v) {
  const auto lo = static_cast<uint64_t>(v);
  const auto hi = static_cast<uint64_t>(v >> 64);
  asm("addq %[lo], %[w0]\n\tadcq %[hi], %[w1]\n\tadcq $0, %[w2]"
      : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2)
      : [lo] "r"(lo), [hi] "r"(hi)
      : "cc");
}

GREL_ALWAYS_INLINE inline void negate_into_carry(uint64_t& w0, uint64_t& w1, uint64_t& w2) {
  asm("negq %[w0]\n\tadcq $0, %[w1]\n\tadcq $0, %[w2]" : [w0] "+r"(w0), [w1] "+r"(w1), [w2] "+r"(w2) : : "cc");
}
#endif

// The sum of one column and what carries into it, in three named words.
template <class Word>
struct column_sum {
  Word w0 = 0, w1 = 0, w2 = 0;

  GREL_HD GREL_ALWAYS_INLINE void add(wide<Word> v) { add_double_word(w0, w1, w2, v); }
  // Adds -w0, which clears w0, and returns -w0.
  GREL_HD GREL_ALWAYS_INLINE Word add_negated_bottom() {
    negate_into_carry(w0, w1, w2);
    return w0;
  }
  GREL_HD GREL_ALWAYS_INLINE Word bottom() const { return w0; }
  GREL_HD GREL_ALWAYS_INLINE void next_column() {
    w0 = w1;
    w1 = w2;
    w2 = 0;
  }
};

// Which words of q the reduction multiplies: all of them, or, for a Fermat q with
// E >= word bits, only the words from a = E / word bits that hold k·2^(E mod word bits),
// word 0 being 1.
enum class shape { dense, fermat };

template <class Word, shape form, int a>
GREL_HD GREL_ALWAYS_INLINE constexpr bool multiplied_word(int i) {
  constexpr int k_words = (64 + bits_of<Word> - 1) / bits_of<Word> + 1;
  return form == shape::dense || (i >= a && i < a + k_words);
}

// (sum of the column terms that `products` adds) / R mod q. Lazy (full = false): below
// 2q for inputs below 2q and q < R/4. Full: below q for inputs below q.
template <class Word, int W, shape form, int a, bool full, class Products>
GREL_HD GREL_ALWAYS_INLINE inline words<Word, W> reduce_columns(Products products, const words<Word, W>& q,
                                                                 Word q_inverse) {
  column_sum<Word> sum;
  Word m[W] = {};  // set column by column before use
  words<Word, W> out;
  for_each_index<2 * W>([&](auto column_index) GREL_ALWAYS_INLINE {
    constexpr int column = decltype(column_index)::value;
    products(sum, column_index);
    for_each_index<W>([&](auto j_index) GREL_ALWAYS_INLINE {
      constexpr int j = decltype(j_index)::value;
      constexpr int i = column - j;
      if constexpr (j < column && i < W && i > 0 && multiplied_word<Word, form, a>(i)) {
        sum.add(static_cast<wide<Word>>(m[j]) * q.w[i]);
      }
    });
    if constexpr (column < W) {
      if constexpr (form == shape::fermat) {
        m[column] = sum.add_negated_bottom();
      } else {
        m[column] = static_cast<Word>(sum.bottom() * q_inverse);
        sum.add(static_cast<wide<Word>>(m[column]) * q.w[0]);
      }
    } else {
      out.w[column - W] = sum.bottom();
    }
    sum.next_column();
  });
  if constexpr (full) arith_montgomery::reduce_once(out, sum.bottom(), q);
  return out;
}

// x²/R mod q. A lazy x < R/2 has a top word below 2^(word bits - 1), whose double gives
// the doubled cross products with it in one product.
template <class Word, int W, shape form, int a, bool full>
GREL_HD GREL_ALWAYS_INLINE inline words<Word, W> square(const words<Word, W>& x, const words<Word, W>& q,
                                                        Word q_inverse) {
  const auto top_doubled = static_cast<Word>(x.w[W - 1] << 1);
  const auto products = [&x, top_doubled](column_sum<Word>& sum, auto column_index) GREL_ALWAYS_INLINE {
    constexpr int column = decltype(column_index)::value;
    for_each_index<W>([&](auto i_index) GREL_ALWAYS_INLINE {
      constexpr int i = decltype(i_index)::value;
      constexpr int j = column - i;
      if constexpr (i < j && j == W - 1 && !full) {
        sum.add(static_cast<wide<Word>>(x.w[i]) * top_doubled);
      } else if constexpr (i < j && j < W) {
        const wide<Word> p = static_cast<wide<Word>>(x.w[i]) * x.w[j];
        sum.add(p);
        sum.add(p);
      } else if constexpr (i == j) {
        sum.add(static_cast<wide<Word>>(x.w[i]) * x.w[i]);
      }
    });
  };
  return reduce_columns<Word, W, form, a, full>(products, q, q_inverse);
}

// x/R mod q, fully reduced for x < 2q: (x + m·q)/R < q + 1, and it equals q only for
// x ≡ 0, which no power of 2 is modulo an odd q.
template <class Word, int W, shape form, int a, bool full>
GREL_HD GREL_ALWAYS_INLINE inline words<Word, W> from_montgomery(const words<Word, W>& x, const words<Word, W>& q,
                                                                 Word q_inverse) {
  const auto products = [&x](column_sum<Word>& sum, auto column_index) GREL_ALWAYS_INLINE {
    constexpr int column = decltype(column_index)::value;
    if constexpr (column < W) sum.add(x.w[column]);
  };
  return reduce_columns<Word, W, form, a, full>(products, q, q_inverse);
}

// r_i = 2^(2^squarings) mod q_i for the lanes: into Montgomery form, squared side by
// side, and out again.
template <class Word, int W, int lanes, shape form, int a, bool full>
GREL_HD void square_chain(const words<Word, W>* q, const Word* q_inverse, uint32_t squarings, int count,
                          words<Word, W>* r) {
  const int start = arith_montgomery::start_exponent<Word, W, lanes>(q, squarings);
  words<Word, W> x[lanes];
  for (int i = 0; i < lanes; ++i) x[i] = arith_montgomery::montgomery_power_of_two(q[i], start);
  for (uint32_t s = static_cast<uint32_t>(start); s < squarings; ++s) {
    for (int i = 0; i < lanes; ++i) x[i] = square<Word, W, form, a, full>(x[i], q[i], q_inverse[i]);
  }
  for (int i = 0; i < count; ++i) r[i] = from_montgomery<Word, W, form, a, full>(x[i], q[i], q_inverse[i]);
}

template <class Word, int W, int lanes, shape form, int a>
GREL_HD void square_chain(bool lazy, const words<Word, W>* q, const Word* q_inverse, uint32_t squarings, int count,
                          words<Word, W>* r) {
  if (lazy) {
    square_chain<Word, W, lanes, form, a, false>(q, q_inverse, squarings, count, r);
  } else {
    square_chain<Word, W, lanes, form, a, true>(q, q_inverse, squarings, count, r);
  }
}

// Calls f(std::integral_constant<int, a>{}) for the word a of q that holds bit E,
// 1 <= a < W.
template <class Word, int W, int a = 1, class F>
GREL_HD void with_word_of_bit(uint32_t E, F&& f) {
  if constexpr (a < W - 1) {
    if (E >= static_cast<uint32_t>(bits_of<Word> * (a + 1))) {
      with_word_of_bit<Word, W, a + 1>(E, f);
      return;
    }
  }
  f(std::integral_constant<int, a>{});
}

template <class Word, int W, int lanes>
GREL_HD void square_chain(mersenne_form form, bool lazy, const words<Word, W>* q, const Word* q_inverse, int count,
                          words<Word, W>* r) {
  square_chain<Word, W, lanes, shape::dense, 0>(lazy, q, q_inverse, form.squarings(), count, r);
}

template <class Word, int W, int lanes>
GREL_HD void square_chain(fermat_form form, bool lazy, const words<Word, W>* q, const Word* q_inverse, int count,
                          words<Word, W>* r) {
  if constexpr (W > 1) {
    if (form.E >= static_cast<uint32_t>(bits_of<Word>)) {
      with_word_of_bit<Word, W>(form.E, [&](auto a) {
        square_chain<Word, W, lanes, shape::fermat, decltype(a)::value>(lazy, q, q_inverse, form.squarings(), count, r);
      });
      return;
    }
  }
  square_chain<Word, W, lanes, shape::dense, 0>(lazy, q, q_inverse, form.squarings(), count, r);
}

// power_residues of residue.cuh for either path.
template <class Word, int W, int lanes, class Form>
GREL_HD void power_residues(Form form, const uint64_t* k, int count, words<Word, W>* q, words<Word, W>* r) {
  words<Word, W> candidates[lanes];
  Word q_inverse[lanes];
  for (int i = 0; i < lanes; ++i) {
    candidates[i] = arith_montgomery::candidate<Word, W>(form, k[i < count ? i : 0]);
    q_inverse[i] = arith_montgomery::negative_inverse(candidates[i].w[0]);
  }
  const bool lazy = arith_montgomery::lazy_for<Word, W, lanes>(candidates);
  square_chain<Word, W, lanes>(form, lazy, candidates, q_inverse, count, r);
  for (int i = 0; i < count; ++i) q[i] = candidates[i];
}

}  // namespace arith_columns

#undef GREL_ALWAYS_INLINE
