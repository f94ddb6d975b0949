// Names the arithmetic the host device's factor-test kernels run with, for the start-up
// lines, and models the time of one of their squarings.
#include "tf_barrett96_gs/host_arithmetic.h"

// Only the host device runs the kernels' host arithmetic; a GPU build has none to name.
#ifdef GREL_HOST_DEVICE

#include "tf_barrett96_gs/residue.cuh"

namespace {

// One squaring: a + b · (word products), the products of squaring W words and of the
// Montgomery reduction (W·W, or W times the words k·2^E spans in the Fermat form).
// Fitted to bench/tf_factor_test_bench on one worker of an AMD EPYC (2026-01-04):
// 64-bit words MM89 near 2^120 4.70, MM127 near 2^185 9.75, E = 100 near 2^140 9.19,
// E = 150 near 2^190 6.71, E = 200 near 2^230 10.7 ns.
struct squaring_model {
  double a;
  double b;
};

#ifdef __SIZEOF_INT128__
constexpr squaring_model word_products_model{0.23, 0.70};
#else
constexpr squaring_model word_products_model{0.0, 0.0};
#endif

int word_products(int is_fermat, uint32_t exponent, int q_bits) {
  const int bits = tf_arith::word_bits;
  const int words = tf_arith::words_for_bits(q_bits);
  const int reduction_words = is_fermat ? (q_bits - 1) / bits - static_cast<int>(exponent) / bits + 1 : words;
  return words * (words + 1) / 2 + words * reduction_words;
}

}  // namespace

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

double host_squaring_ns(int is_fermat, uint32_t exponent, int q_bits) {
#ifdef GREL_AVX2_PATH
  // Measured as above: MM31 near 2^61 1.37 ns, MM61 near 2^90 2.09 ns.
  if (tf_arith::word_bits == 64 && arith_avx2::available()) {
    if (q_bits <= arith_avx2::highest_bits<1>) return 1.37;
    if (q_bits > tf_arith::word_bits && q_bits <= arith_avx2::highest_bits<2>) return 2.09;
  }
#endif
  const squaring_model model = word_products_model;
  return model.a + model.b * word_products(is_fermat, exponent, q_bits);
}

#endif
