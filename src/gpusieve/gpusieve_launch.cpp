// Launches the sieve kernels of a class: inverses, first bits to clear, segments, tail, advance.
#include "gpusieve/gpusieve_launch.h"

#include "gpusieve/gpusieve_kernels.h"
#include "gpusieve/segsieve.cuh"
#include "gpusieve/sieve_state.h"
#include "hostgpu/gpu_runtime.h"
#include "hostgpu/launch.h"
#include "tf/int96.h"

// Each function here launches one kernel on the device tables and waits for it, so a step finds
// the previous step's results in place. The step inverses in rowinfo come first, then the bits to
// clear in pinfo for a class's starting k. After that, segments are sieved into the bit array,
// with the bits to clear advanced between one segment and the next. This key records which number
// the inverses belong to, so classes of the same number share them.
inverse_key gpusieve_inverse_key = {0, 0, 0};

// Launch failures are not reported here: they stay pending for cudaGetLastError,
// which the assignment run reads after every class.

namespace {

// A function, not a constant like block_shape, because gpusieve_rows changes when the tables are
// rebuilt for another prime count.
dim3 bit_to_clear_grid() { return dim3(gpusieve_rows + 1); }

const dim3 block_shape(segsieve::block_threads);

}  // namespace

void gpusieve_init_exponent(run_state& state) {
  // The inverses depend on the exponent and the kind of number alone. bit_max_stage counts too
  // because the automatic prime count follows it, and a rebuilt rowinfo starts with zero inverse
  // words.
  const inverse_key key = {state.exponent, state.is_fermat, state.bit_max_stage};
  if (key == gpusieve_inverse_key) return;
  gpusieve_inverse_key = key;
  int32_t* rowinfo = state.d_rowinfo;
  // Tested before the exponents: a Fermat number with exponent 31 must not reach the M31 kernel,
  // whose step differs.
  if (state.is_fermat) {
    launch_kernel(CalcModularInversesFermat, bit_to_clear_grid(), block_shape, 0, static_cast<int>(state.exponent),
                  rowinfo);
  } else if (state.exponent == 31) {
    launch_kernel(CalcModularInversesM31, bit_to_clear_grid(), block_shape, 0, rowinfo);
  } else if (state.exponent == 61) {
    launch_kernel(CalcModularInversesM61, bit_to_clear_grid(), block_shape, 0, rowinfo);
  } else if (state.exponent == 89) {
    launch_kernel(CalcModularInversesM89, bit_to_clear_grid(), block_shape, 0, rowinfo);
  } else if (state.exponent == 107) {
    launch_kernel(CalcModularInversesM107, bit_to_clear_grid(), block_shape, 0, rowinfo);
  } else if (state.exponent == 127) {
    launch_kernel(CalcModularInversesM127, bit_to_clear_grid(), block_shape, 0, rowinfo);
  } else {
    launch_kernel(CalcModularInverses, bit_to_clear_grid(), block_shape, 0, state.exponent, rowinfo);
  }
  cudaThreadSynchronize();
}

void gpusieve_init_class(run_state& state, uint64_t k) {
  const int96 first_k = int96_from_k(k);
  int32_t* rowinfo = state.d_rowinfo;
  uint8_t* pinfo = state.d_pinfo;
  // The choice must mirror gpusieve_init_exponent, since the kernel works with inverses of its own
  // number's step.
  if (state.is_fermat) {
    launch_kernel(CalcBitToClearFermat, bit_to_clear_grid(), block_shape, 0, static_cast<int>(state.exponent),
                  first_k, rowinfo, pinfo);
  } else if (state.exponent == 31) {
    launch_kernel(CalcBitToClearM31, bit_to_clear_grid(), block_shape, 0, first_k, rowinfo, pinfo);
  } else if (state.exponent == 61) {
    launch_kernel(CalcBitToClearM61, bit_to_clear_grid(), block_shape, 0, first_k, rowinfo, pinfo);
  } else if (state.exponent == 89) {
    launch_kernel(CalcBitToClearM89, bit_to_clear_grid(), block_shape, 0, first_k, rowinfo, pinfo);
  } else if (state.exponent == 107) {
    launch_kernel(CalcBitToClearM107, bit_to_clear_grid(), block_shape, 0, first_k, rowinfo, pinfo);
  } else if (state.exponent == 127) {
    launch_kernel(CalcBitToClearM127, bit_to_clear_grid(), block_shape, 0, first_k, rowinfo, pinfo);
  } else {
    launch_kernel(CalcBitToClear, bit_to_clear_grid(), block_shape, 0, state.exponent, first_k, rowinfo, pinfo);
  }
  cudaThreadSynchronize();
}

void gpusieve_sieve_segment(run_state& state, uint64_t num) {
  const uint64_t size = static_cast<uint64_t>(state.gpusieve_size);
  const uint64_t bits = num < size ? num : size;
  // Rounds up to whole sieve blocks: 100000 bits take 2 blocks, so 131072 bits are written. Those
  // from num on stand for k past the end of the class and need gpusieve_clear_tail.
  const auto blocks = static_cast<uint32_t>((bits + segsieve::block_bits - 1) / segsieve::block_bits);
  launch_kernel(SegSieve, dim3(blocks), block_shape, 0, state.d_bitarray, state.d_pinfo, gpusieve_rows);
  cudaThreadSynchronize();
}

void gpusieve_clear_tail(run_state& state, uint32_t first, uint32_t end) {
  launch_kernel(ClrSieve, dim3(1), block_shape, 0, reinterpret_cast<uint32_t*>(state.d_bitarray),
                static_cast<int>(first), static_cast<int>(end));
  cudaThreadSynchronize();
}

void gpusieve_advance(run_state& state) {
  // The move is gpusieve_size bits even if the last segment sieved fewer, so the next segment must
  // start exactly that far on.
  launch_kernel(AdvanceBitToClear, bit_to_clear_grid(), block_shape, 0, state.gpusieve_size, state.d_rowinfo,
                state.d_pinfo);
  cudaThreadSynchronize();
}
