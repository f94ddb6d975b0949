// The 32-bit path of residue.cuh: 32-bit words as a GPU multiplies them, one candidate
// per thread (a GPU hides the latency of a squaring chain with other warps). Its words
// keep q below R/4, so that only the lazy reduction is compiled: at most one word more,
// for the top two bits of every 32, and half the kernel code to build.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/arith_columns.cuh"
#include "tf_barrett96_gs/arith_montgomery.cuh"
#include "tf_barrett96_gs/number_form.cuh"

namespace arith32 {

using word = uint32_t;
inline constexpr int word_bits = 32;
inline constexpr int lanes = 1;

template <int W>
using number = arith_montgomery::words<word, W>;

GREL_HD constexpr int words_for_bits(int bits) { return arith_montgomery::lazy_words_for_bits<word>(bits); }
GREL_HD constexpr int max_words(int bound) { return words_for_bits(bound); }

template <int W, class Form>
GREL_HD void power_residues(Form form, const uint64_t* k, int count, number<W>* q, number<W>* r) {
  arith_columns::power_residues<word, W, lanes, true>(form, k, count, q, r);
}

using arith_montgomery::is_minus_one;
using arith_montgomery::is_small;
using arith_montgomery::to_words32;

}  // namespace arith32
