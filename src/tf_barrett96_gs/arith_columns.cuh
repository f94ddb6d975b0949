// The squaring chain of both paths: Montgomery squaring by product scanning, where each
// column of x² and of the multiples of q that clear its low words is summed in three
// words, so no carry runs along the whole number. A Fermat candidate q = 1 + k·2^E with
// E >= word bits has q ≡ 1 (mod 2^word bits), so the multiple m of a column needs no
// product, and only the words that hold k·2^E are multiplied by it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

// The column loops must fold into straight-line code on named words: every call is
// inlined and every loop unrolled, so that each index is a constant.
#define GREL_ALWAYS_INLINE __attribute__((always_inline))
#if defined(__CUDA_ARCH__)
#define GREL_UNROLL _Pragma("unroll")
#elif defined(__CUDACC__)
#define GREL_UNROLL  // host code of a GPU build, which tests no candidates
#else
#define GREL_UNROLL _Pragma("GCC unroll 16")
#endif

namespace arith_columns {

using arith_montgomery::bits_of;
using arith_montgomery::wide;
using arith_montgomery::words;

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

// nvcc hoists the zero extension of a word that a loop does not change out of the loop,
// and then multiplies it in 64 bits; an empty asm makes the word new in every step, so that
// its product and the sum it goes into fuse into one IMAD.WIDE.U32. It emits no instruction.
template <class Word>
GREL_HD GREL_ALWAYS_INLINE inline void opaque_to_hoisting(Word& w) {
#if defined(__CUDA_ARCH__)
  asm volatile("" : "+r"(w));
#else
  (void)w;
#endif
}

// a += v, returning the carry out. nvcc makes the 128-bit sum an add with carry out, where
// a compare would cost two more instructions; 32-bit hosts, without 128-bit integers,
// take the carry flag.
GREL_HD GREL_ALWAYS_INLINE inline uint32_t add_with_carry(uint64_t& a, uint64_t v) {
#if defined(__CUDA_ARCH__) || defined(__SIZEOF_INT128__)
  const unsigned __int128 t = static_cast<unsigned __int128>(a) + v;
  a = static_cast<uint64_t>(t);
  return static_cast<uint32_t>(t >> 64);
#else
  return __builtin_add_overflow(a, v, &a);
#endif
}

// The sum of one column and what carries into it, in three named words (64-bit words).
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

// The sum of one column for 32-bit words, as a GPU adds: a 64-bit sum and the count of its
// carries, so that each product goes in with one multiply-add that sets the carry
// (IMAD.WIDE.U32) and one add takes two carries, where a three-word sum costs compares
// and selects for every product.
template <>
struct column_sum<uint32_t> {
  uint64_t sum = 0;
  uint32_t carries = 0;

  GREL_HD GREL_ALWAYS_INLINE void add(uint64_t v) { carries += add_with_carry(sum, v); }
  // Adds -w0, which clears w0, and returns -w0; the word stays 32 bits wide, so that its
  // products with q are 32 by 32 bits.
  GREL_HD GREL_ALWAYS_INLINE uint32_t add_negated_bottom() {
    uint32_t negated = 0u - bottom();
    opaque_to_hoisting(negated);
    add(negated);
    return negated;
  }
  GREL_HD GREL_ALWAYS_INLINE uint32_t bottom() const { return static_cast<uint32_t>(sum); }
  GREL_HD GREL_ALWAYS_INLINE void next_column() {
    sum = (sum >> 32) | (static_cast<uint64_t>(carries) << 32);
    carries = 0;
  }
};

// Which words of q the reduction multiplies: all of them, or, for a Fermat q with
// E >= word bits, only the words from a = E / word bits that hold k·2^(E mod word bits),
// word 0 being 1.
enum class shape { dense, fermat };

// Words that k·2^(E mod word bits) spans, k < 2^64.
template <class Word>
inline constexpr int k_words = (64 + bits_of<Word> - 1) / bits_of<Word> + 1;

template <class Word, shape form, int a>
GREL_HD GREL_ALWAYS_INLINE constexpr bool multiplied_word(int i) {
  return form == shape::dense || (i >= a && i < a + k_words<Word>);
}

// (x² if `squaring`, else x) / R mod q. Lazy (full = false): below 2q for x below 2q and
// q < R/4. Full: below q for x below q. A lazy x < R/2 has a top word below
// 2^(word bits - 1), whose double gives the doubled cross products with it in one product.
template <class Word, int W, shape form, int a, bool full, bool squaring>
GREL_HD GREL_ALWAYS_INLINE inline words<Word, W> reduce_columns(const words<Word, W>& x, const words<Word, W>& q,
                                                                 Word q_inverse) {
  column_sum<Word> sum;
  Word m[W] = {};  // set column by column before use
  words<Word, W> out;
  const auto top_doubled = static_cast<Word>(x.w[W - 1] << 1);
  GREL_UNROLL
  for (int column = 0; column < 2 * W; ++column) {
    if constexpr (squaring) {
      GREL_UNROLL
      for (int i = 0; i < W; ++i) {
        const int j = column - i;
        if (!full && i < j && j == W - 1) {
          sum.add(static_cast<wide<Word>>(x.w[i]) * top_doubled);
        } else if (i < j && j < W) {
          const wide<Word> p = static_cast<wide<Word>>(x.w[i]) * x.w[j];
          sum.add(p);
          sum.add(p);
        } else if (i == j) {
          sum.add(static_cast<wide<Word>>(x.w[i]) * x.w[i]);
        }
      }
    } else {
      if (column < W) sum.add(x.w[column]);
    }
    GREL_UNROLL
    for (int j = 0; j < W; ++j) {
      const int i = column - j;
      if (j < column && i < W && i > 0 && multiplied_word<Word, form, a>(i)) {
        sum.add(static_cast<wide<Word>>(m[j]) * q.w[i]);
      }
    }
    if (column < W) {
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
  }
  if constexpr (full) arith_montgomery::reduce_once(out, sum.bottom(), q);
  return out;
}

// x²/R mod q.
template <class Word, int W, shape form, int a, bool full>
GREL_HD GREL_ALWAYS_INLINE inline words<Word, W> square(const words<Word, W>& x, const words<Word, W>& q,
                                                        Word q_inverse) {
  return reduce_columns<Word, W, form, a, full, true>(x, q, q_inverse);
}

// x/R mod q, fully reduced for x < 2q: (x + m·q)/R < q + 1, and it equals q only for
// x ≡ 0, which no power of 2 is modulo an odd q. Once per candidate, so the dense
// reduction serves every shape and is compiled once.
template <class Word, int W, bool full>
GREL_HD GREL_ALWAYS_INLINE inline words<Word, W> from_montgomery(const words<Word, W>& x, const words<Word, W>& q,
                                                                 Word q_inverse) {
  return reduce_columns<Word, W, shape::dense, 0, full, false>(x, q, q_inverse);
}

// Squarings first .. squarings - 1 of every lane's x in Montgomery form, side by side.
template <class Word, int W, int lanes, shape form, int a, bool full>
GREL_HD void square_lanes(words<Word, W>* x, const words<Word, W>* q, const Word* q_inverse, uint32_t first,
                          uint32_t squarings) {
  for (uint32_t s = first; s < squarings; ++s) {
    for (int i = 0; i < lanes; ++i) {
#if defined(__CUDA_ARCH__)
      words<Word, W> modulus = q[i];
      GREL_UNROLL
      for (int j = 0; j < W; ++j) opaque_to_hoisting(modulus.w[j]);
#else
      const words<Word, W>& modulus = q[i];
#endif
      x[i] = square<Word, W, form, a, full>(x[i], modulus, q_inverse[i]);
    }
  }
}

// The same in the reduction the lanes' q allow (see power_residues).
template <class Word, int W, int lanes, bool lazy_only, shape form, int a>
GREL_HD void square_lanes_reduced(bool lazy, words<Word, W>* x, const words<Word, W>* q, const Word* q_inverse,
                                  uint32_t first, uint32_t squarings) {
  if constexpr (!lazy_only) {
    if (!lazy) {
      square_lanes<Word, W, lanes, form, a, true>(x, q, q_inverse, first, squarings);
      return;
    }
  }
  square_lanes<Word, W, lanes, form, a, false>(x, q, q_inverse, first, squarings);
}

// The lowest word a of bit E that gets its own Fermat reduction: a q of W words with
// k < 2^64 has E in word W - k_words or above; smaller E (only with more words than the
// kernels ask for) take the dense one, which keeps the variants to compile few.
template <class Word, int W>
inline constexpr int lowest_fermat_word = W - k_words<Word> > 1 ? W - k_words<Word> : 1;

// Calls f(std::integral_constant<int, a>{}) for the word a of q that holds bit E, for
// E in word lowest_fermat_word or above.
template <class Word, int W, int a = lowest_fermat_word<Word, W>, class F>
GREL_HD void with_word_of_bit(uint32_t E, F&& f) {
  if constexpr (a < W - 1) {
    if (E >= static_cast<uint32_t>(bits_of<Word> * (a + 1))) {
      with_word_of_bit<Word, W, a + 1>(E, f);
      return;
    }
  }
  f(std::integral_constant<int, a>{});
}

// The squarings in the reduction that suits the form.
template <class Word, int W, int lanes, bool lazy_only>
GREL_HD void square_lanes_of(mersenne_form form, bool lazy, words<Word, W>* x, const words<Word, W>* q,
                             const Word* q_inverse, uint32_t first) {
  square_lanes_reduced<Word, W, lanes, lazy_only, shape::dense, 0>(lazy, x, q, q_inverse, first, form.squarings());
}

template <class Word, int W, int lanes, bool lazy_only>
GREL_HD void square_lanes_of(fermat_form form, bool lazy, words<Word, W>* x, const words<Word, W>* q,
                             const Word* q_inverse, uint32_t first) {
  if constexpr (W > 1) {
    if (form.E >= static_cast<uint32_t>(bits_of<Word> * lowest_fermat_word<Word, W>)) {
      with_word_of_bit<Word, W>(form.E, [&](auto a) {
        constexpr int word = decltype(a)::value;
        square_lanes_reduced<Word, W, lanes, lazy_only, shape::fermat, word>(lazy, x, q, q_inverse, first,
                                                                             form.squarings());
      });
      return;
    }
  }
  square_lanes_reduced<Word, W, lanes, lazy_only, shape::dense, 0>(lazy, x, q, q_inverse, first, form.squarings());
}

// power_residues of residue.cuh for either path, with lazy_only for q < R/4 only: the
// lanes into Montgomery form, squared side by side, and out again.
template <class Word, int W, int lanes, bool lazy_only, class Form>
GREL_HD void power_residues(Form form, const uint64_t* k, int count, words<Word, W>* q, words<Word, W>* r) {
  words<Word, W> candidates[lanes];
  Word q_inverse[lanes];
  for (int i = 0; i < lanes; ++i) {
    candidates[i] = arith_montgomery::candidate<Word, W>(form, k[i < count ? i : 0]);
    q_inverse[i] = arith_montgomery::negative_inverse(candidates[i].w[0]);
  }
  const bool lazy = lazy_only || arith_montgomery::lazy_for<Word, W, lanes>(candidates);
  const int start = arith_montgomery::start_exponent<Word, W, lanes>(candidates, form.squarings());
  words<Word, W> x[lanes];
  for (int i = 0; i < lanes; ++i) x[i] = arith_montgomery::montgomery_power_of_two(candidates[i], start);
  square_lanes_of<Word, W, lanes, lazy_only>(form, lazy, x, candidates, q_inverse, static_cast<uint32_t>(start));
  for (int i = 0; i < count; ++i) {
    q[i] = candidates[i];
    r[i] = lazy ? from_montgomery<Word, W, false>(x[i], candidates[i], q_inverse[i])
                : from_montgomery<Word, W, !lazy_only>(x[i], candidates[i], q_inverse[i]);
  }
}

}  // namespace arith_columns

#undef GREL_ALWAYS_INLINE
#undef GREL_UNROLL
