// The 64-bit path of residue.cuh: 64-bit words with unsigned __int128 products, several
// candidates side by side in one thread, since a squaring chain on a CPU waits on the
// latency of its products.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/arith_columns.cuh"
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

template <int W, class Form>
GREL_HD void power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {
  arith_columns::power_residues<word, W, lanes>(form, k, count, q, r);
}

using arith_montgomery::is_minus_one;
using arith_montgomery::is_small;
using arith_montgomery::to_words32;

}  // namespace arith64
