// The 64-bit path of residue.cuh: 64-bit words with unsigned __int128 products, several
// candidates side by side in one thread, since a squaring chain on a CPU waits on the
// latency of its products.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/arith_avx2.cuh"
#include "tf_barrett96_gs/arith_columns.cuh"
#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

namespace arith64 {

using word = uint64_t;
inline constexpr int word_bits = 64;
#ifdef GREL_AVX2_PATH
inline constexpr int lanes = arith_avx2::lanes;
#else
inline constexpr int lanes = 4;
#endif

template <int W>
using number = arith_montgomery::words<word, W>;

GREL_HD constexpr int words_for_bits(int bits) { return arith_montgomery::words_for_bits<word>(bits); }
GREL_HD constexpr int max_words(int bound) { return words_for_bits(bound); }

// Chains squared side by side: enough to keep the multiplier busy, few enough that the
// processor's reorder window still overlaps them (measured: 4 up to two words, 2 above).
template <int W>
inline constexpr int side_by_side = W <= 2 ? 4 : 2;

// The squaring chains in 64-bit words, whatever the processor.
template <int W, class Form>
GREL_HD void scalar_power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {
  constexpr int group = side_by_side<W>;
  for (int first = 0; first < count; first += group) {
    const int left = count - first;
    const int in_group = left < group ? left : group;
    arith_columns::power_residues<word, W, group, false>(form, k + first, in_group, q + first, r + first);
  }
}

// q up to 62 bits in one word and up to 110 bits in two take the vector chains where the
// processor has them and GREL_HOST_ISA does not withhold them.
template <int W, class Form>
GREL_HD void power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {
#ifdef GREL_AVX2_PATH
  if constexpr (W <= 2) {
    if (arith_avx2::in_use() && arith_avx2::serves<W>(form, k, count)) {
      arith_avx2::power_residues<W>(form, k, count, q, r);
      return;
    }
  }
#endif
  scalar_power_residues<W>(form, k, count, q, r);
}

using arith_montgomery::is_minus_one;
using arith_montgomery::is_small;
using arith_montgomery::to_words32;

}  // namespace arith64
