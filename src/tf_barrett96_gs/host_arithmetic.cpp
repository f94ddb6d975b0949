// Names the arithmetic the host device's factor-test kernels run with, for the start-up lines.
#include "tf_barrett96_gs/host_arithmetic.h"

// Only the host device runs the kernels' host arithmetic; a GPU build has none to name.
#ifdef GREL_HOST_DEVICE

#include "tf_barrett96_gs/residue.cuh"

std::string host_arithmetic_path() {
  const std::string words = std::to_string(tf_arith::word_bits) + "-bit words";
#ifdef GREL_AVX2_PATH
  if (tf_arith::word_bits == 64 && arith_avx2::available()) {
    return "AVX2 for q up to " + std::to_string(arith_avx2::highest_bits<1>) + " and " +
           std::to_string(tf_arith::word_bits + 1) + " to " + std::to_string(arith_avx2::highest_bits<2>) +
           " bits, " + words + " for the others";
  }
#endif
  return words + ", no vector instructions";
}

#endif
