// Names the arithmetic the host device's factor-test kernels run with, for the start-up
// lines, and models the time of one of their squarings.
#include "tf_barrett96_gs/host_arithmetic.h"

// Only the host device runs the kernels' host arithmetic; a GPU build has none to name.
#ifdef GREL_HOST_DEVICE

#include <span>

#include "tf_barrett96_gs/host_isa.h"
#include "tf_barrett96_gs/residue.cuh"

namespace {

// One squaring, measured by bench/tf_factor_test_bench on one worker of an AMD EPYC
// (candidates just above 2^(bits - 1)), against the word products of the squaring: those
// of squaring W words and of the Montgomery reduction (W·W, or W times the words k·2^E
// spans in the Fermat form).
struct squaring_measurement {
  int word_products;
  double ns;
};

// 64-bit words: MM31 near 2^61 (GREL_HOST_ISA=scalar), MM89 near 2^120, MM127 near
// 2^185; E = 30 near 2^64, E = 150 near 2^190, E = 100 near 2^140, E = 200 near 2^230.
constexpr squaring_measurement mersenne_64[] = {{2, 1.95}, {7, 4.70}, {15, 9.75}};
constexpr squaring_measurement fermat_64[] = {{2, 2.66}, {9, 6.71}, {12, 9.19}, {14, 10.7}};
// 32-bit words (32-bit hosts): MM31 near 2^61, MM61 near 2^90, MM89, MM127; E = 30, 100,
// 150, 200 as above.
constexpr squaring_measurement mersenne_32[] = {{7, 21.1}, {15, 26.3}, {26, 37.8}, {57, 63.2}};
constexpr squaring_measurement fermat_32[] = {{12, 24.2}, {25, 49.6}, {33, 103}, {52, 233}};

int word_products(int is_fermat, uint32_t exponent, int q_bits) {
  const int bits = tf_arith::word_bits;
  const int words = tf_arith::words_for_bits(q_bits);
  const int reduction_words = is_fermat ? (q_bits - 1) / bits - static_cast<int>(exponent) / bits + 1 : words;
  return words * (words + 1) / 2 + words * reduction_words;
}

// Linear between the measurements, in proportion to the products beyond them.
double interpolated_ns(std::span<const squaring_measurement> measured, int products) {
  if (products <= measured.front().word_products) {
    return measured.front().ns * products / measured.front().word_products;
  }
  for (std::size_t i = 1; i < measured.size(); ++i) {
    if (products <= measured[i].word_products) {
      const squaring_measurement& low = measured[i - 1];
      const squaring_measurement& high = measured[i];
      return low.ns + (high.ns - low.ns) * (products - low.word_products) / (high.word_products - low.word_products);
    }
  }
  return measured.back().ns * products / measured.back().word_products;
}

}  // namespace

std::string host_arithmetic_path() {
  const std::string words = std::to_string(tf_arith::word_bits) + "-bit words";
  std::string path = words + ", no vector instructions";
#ifdef GREL_AVX2_PATH
  if (host_isa_in_use() == host_isa::avx2) {
    path = "AVX2 for q up to " + std::to_string(arith_avx2::highest_bits<1>) + " and " +
           std::to_string(tf_arith::word_bits + 1) + " to " + std::to_string(arith_avx2::highest_bits<2>) +
           " bits, " + words + " for the others";
  }
#endif
  if (host_isa_forced()) {
    path += std::string(" (forced by ") + host_isa_variable + "=" + host_isa_name(host_isa_in_use()) + ")";
  }
  return path;
}

double host_squaring_ns(int is_fermat, uint32_t exponent, int q_bits) {
#ifdef GREL_AVX2_PATH
  // Measured as above: MM31 near 2^61 1.37 ns, MM61 near 2^90 2.09 ns.
  if (host_isa_in_use() == host_isa::avx2) {
    if (q_bits <= arith_avx2::highest_bits<1>) return 1.37;
    if (q_bits > tf_arith::word_bits && q_bits <= arith_avx2::highest_bits<2>) return 2.09;
  }
#endif
  const int products = word_products(is_fermat, exponent, q_bits);
  if (tf_arith::word_bits == 64) {
    return is_fermat ? interpolated_ns(fermat_64, products) : interpolated_ns(mersenne_64, products);
  }
  return is_fermat ? interpolated_ns(fermat_32, products) : interpolated_ns(mersenne_32, products);
}

#endif
