// The squaring chain of each factor-test kernel family on its own, for bench/sass_budget
// to count in the SASS: x, q and -1/q from memory, squared from a run-time `first` on
// through the kernels' own call, and x back to memory. The form is a constant, as in a
// kernel whose exponent is fixed, so that the Fermat reduction's dispatch folds to one.
// Each kernel's name carries its family: form, exponent, bits of q and the words W that
// the 32-bit path takes for them.
#include <cstdint>

#include "tf_barrett96_gs/arith32.cuh"

template <class Form, uint32_t exponent, int bits, int W = arith32::words_for_bits(bits)>
__global__ void squaring_chain(const arith32::word* in, uint32_t first, arith32::word* out) {
  constexpr int lanes = arith32::lanes;
  constexpr int stride = 2 * W + 1;
  // Each thread its own numbers, as in a kernel: numbers alike across a warp could go
  // to the uniform datapath.
  const uint32_t thread = blockIdx.x * blockDim.x + threadIdx.x;
  in += thread * stride * lanes;
  out += thread * W * lanes;
  arith32::number<W> x[lanes];
  arith32::number<W> q[lanes];
  arith32::word q_inverse[lanes];
  for (int lane = 0; lane < lanes; ++lane) {
    for (int i = 0; i < W; ++i) {
      x[lane].w[i] = in[stride * lane + i];
      q[lane].w[i] = in[stride * lane + W + i];
    }
    q_inverse[lane] = in[stride * lane + 2 * W];
  }
  arith_columns::square_lanes_of<arith32::word, W, lanes, true>(Form{exponent}, true, x, q, q_inverse, first);
  for (int lane = 0; lane < lanes; ++lane) {
    for (int i = 0; i < W; ++i) out[W * lane + i] = x[lane].w[i];
  }
}

// The families: MM31, MM61, MM89 and MM127, and Fermat q = k·2^E + 1 for E = 32, 100
// and 200, each at a size that its kernels test.
template __global__ void squaring_chain<mersenne_form, 31, 61>(const arith32::word*, uint32_t, arith32::word*);
template __global__ void squaring_chain<mersenne_form, 61, 90>(const arith32::word*, uint32_t, arith32::word*);
template __global__ void squaring_chain<mersenne_form, 89, 120>(const arith32::word*, uint32_t, arith32::word*);
template __global__ void squaring_chain<mersenne_form, 127, 185>(const arith32::word*, uint32_t, arith32::word*);
template __global__ void squaring_chain<fermat_form, 32, 64>(const arith32::word*, uint32_t, arith32::word*);
template __global__ void squaring_chain<fermat_form, 100, 140>(const arith32::word*, uint32_t, arith32::word*);
template __global__ void squaring_chain<fermat_form, 200, 230>(const arith32::word*, uint32_t, arith32::word*);
