// The 64-bit path of residue.cuh: 64-bit words with unsigned __int128 products, several
// candidates side by side in one thread, since a squaring chain on a CPU waits on the
// latency of its products.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/arith64_columns.cuh"
#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

namespace arith64 {

using word = uint64_t;
inline constexpr int word_bits = 64;
inline constexpr int lanes = 4;

template <int W>
using number = arith_montgomery::words<word, W>;

GREL_HD constexpr int words_for_bits(int bits) { return arith_montgomery::words_for_bits<word>(bits); }
GREL_HD constexpr int max_words(int bound) { return words_for_bits(bound); }

using arith_montgomery::is_minus_one;
using arith_montgomery::is_small;
using arith_montgomery::to_words32;

namespace detail {

using arith64_columns::shape;

template <int W, shape form, int a, bool full>
void square_chain(const number<W>* q, const word* q_inverse, uint32_t squarings, int count, number<W>* r) {
  const int start = arith_montgomery::start_exponent<word, W, lanes>(q, squarings);
  number<W> x[lanes];
  for (int i = 0; i < lanes; ++i) x[i] = arith_montgomery::montgomery_power_of_two(q[i], start);
  for (uint32_t s = static_cast<uint32_t>(start); s < squarings; ++s) {
    for (int i = 0; i < lanes; ++i) x[i] = arith64_columns::square<W, form, a, full>(x[i], q[i], q_inverse[i]);
  }
  for (int i = 0; i < count; ++i) r[i] = arith64_columns::from_montgomery<W, form, a, full>(x[i], q[i], q_inverse[i]);
}

template <int W, shape form, int a>
void square_chain(bool lazy, const number<W>* q, const word* q_inverse, uint32_t squarings, int count,
                  number<W>* r) {
  if (lazy) {
    square_chain<W, form, a, false>(q, q_inverse, squarings, count, r);
  } else {
    square_chain<W, form, a, true>(q, q_inverse, squarings, count, r);
  }
}

// Calls f(std::integral_constant<int, a>{}) for the word a of q that holds bit E, 1 <= a < W.
template <int W, int a = 1, class F>
void with_word_of_bit(uint32_t E, F&& f) {
  if constexpr (a < W - 1) {
    if (E >= 64u * (a + 1)) {
      with_word_of_bit<W, a + 1>(E, f);
      return;
    }
  }
  f(std::integral_constant<int, a>{});
}

template <int W>
void square_chain(mersenne_form form, bool lazy, const number<W>* q, const word* q_inverse, int count,
                  number<W>* r) {
  square_chain<W, shape::dense, 0>(lazy, q, q_inverse, form.squarings(), count, r);
}

template <int W>
void square_chain(fermat_form form, bool lazy, const number<W>* q, const word* q_inverse, int count,
                  number<W>* r) {
  if constexpr (W > 1) {
    if (form.E >= 64) {
      with_word_of_bit<W>(form.E, [&](auto a) {
        square_chain<W, shape::fermat, a>(lazy, q, q_inverse, form.squarings(), count, r);
      });
      return;
    }
  }
  square_chain<W, shape::dense, 0>(lazy, q, q_inverse, form.squarings(), count, r);
}

}  // namespace detail

template <int W, class Form>
void power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {
  number<W> candidates[lanes];
  word q_inverse[lanes];
  for (int i = 0; i < lanes; ++i) {
    candidates[i] = arith_montgomery::candidate<word, W>(form, k[i < count ? i : 0]);
    q_inverse[i] = arith_montgomery::negative_inverse(candidates[i].w[0]);
  }
  const bool lazy = arith_montgomery::lazy_for<word, W, lanes>(candidates);
  detail::square_chain<W>(form, lazy, candidates, q_inverse, count, r);
  for (int i = 0; i < count; ++i) q[i] = candidates[i];
}

}  // namespace arith64
