// Device-code module gpusieve: the kernels that keep every sieving prime's bit to clear
// (layout in gpusieve_kernels.h).
#include "hostgpu/device_code.h"

#include "gpusieve/bit_to_clear.cuh"
#include "gpusieve/gpusieve_kernels.h"
#include "gpusieve/segsieve.cuh"
#include "gpusieve/sieve_layout.h"

namespace {

using namespace sieve_layout;

// 4620^-1 modulo each sieving prime, by launch thread (block · 256 + thread): the
// threads of a block read consecutive words. Written beside the inverse words, so it is
// valid while they are.
__device__ uint32_t class_count_inverses[(rowinfo_rows + 1) * row_primes];

__device__ uint32_t& class_count_inverse_of_thread() {
  return class_count_inverses[blockIdx.x * row_primes + threadIdx.x];
}

// Row r's entries of rowinfo's four row arrays, at rowinfo_offset and so on from it.
__device__ const int32_t* row_entries(const int32_t* rowinfo) { return rowinfo + (blockIdx.x - 1); }

// The prime position that this thread of a bit-to-clear launch looks after, if any.
__device__ bool prime_position(const int32_t* rowinfo, uint32_t& position) {
  if (blockIdx.x == 0) {
    position = threadIdx.x;
    return position >= first_sieved_position && position < row_free_primes;
  }
  const int32_t* row = row_entries(rowinfo);
  position = static_cast<uint32_t>(row[rowinfo_position]) + threadIdx.x * static_cast<uint32_t>(row[rowinfo_step]);
  return true;
}

// Word 0 of the pair holds the prime, word 1 its step inverse.
template <typename Word>
__device__ Word* prime_pair(Word* rowinfo, uint32_t position) {
  return rowinfo + rowinfo_pairs + 2 * static_cast<size_t>(position);
}

// This thread's prime, its pinfo word, and the bits of that word that are not the bit
// to clear.
struct prime_place {
  uint32_t prime;
  uint32_t step_inverse;
  uint32_t* word;
  uint32_t mask;
};

__device__ bool find_prime_place(const int32_t* rowinfo, uint8_t* pinfo, prime_place& place) {
  uint32_t position = 0;
  if (!prime_position(rowinfo, position)) return false;
  const int32_t* pair = prime_pair(rowinfo, position);
  // The pairs 8 positions on: in groups 3 to 5 the same column 8 rows (blocks) later,
  // when this block's line is used up; in groups 1 and 2 the next line of this row.
  bit_to_clear::prefetch_ahead(pair, 8 * 2 * sizeof(int32_t));
  place.prime = static_cast<uint32_t>(pair[0]);
  place.step_inverse = static_cast<uint32_t>(pair[1]);
  if (blockIdx.x == 0) {
    place.word = reinterpret_cast<uint32_t*>(pinfo) + segsieve::reserved_word(position);
    place.mask = 0;
  } else {
    const int32_t* row = row_entries(rowinfo);
    place.word = reinterpret_cast<uint32_t*>(pinfo + row[rowinfo_offset]) + threadIdx.x;
    place.mask = static_cast<uint32_t>(row[rowinfo_mask]);
  }
  return true;
}

__device__ void store_bit_to_clear(const prime_place& place, uint32_t b) {
  *place.word = (*place.word & place.mask) | b;
}

__device__ void calc_modular_inverses(bool is_fermat, uint32_t exponent, int32_t* rowinfo) {
  uint32_t position = 0;
  if (!prime_position(rowinfo, position)) return;
  int32_t* pair = prime_pair(rowinfo, position);
  const uint32_t p = static_cast<uint32_t>(pair[0]);
  const uint32_t factor = bit_to_clear::form_factor_mod(is_fermat, exponent, p);
  const uint32_t step_inverse = bit_to_clear::inverse_mod(bit_to_clear::step_mod(factor, p), p);
  pair[1] = static_cast<int32_t>(step_inverse);
  class_count_inverse_of_thread() = bit_to_clear::class_count_inverse(step_inverse, factor, p);
}

// The number enters only through the step inverses, so every CalcBitToClear variant
// does this same work.
__device__ void calc_bit_to_clear(int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  prime_place place{};
  if (!find_prime_place(rowinfo, pinfo, place)) return;
  store_bit_to_clear(place, bit_to_clear::first_bit_to_clear(int96_low64(k), place.step_inverse, place.prime,
                                                             class_count_inverse_of_thread()));
}

}  // namespace

__global__ void AdvanceBitToClear(int bits, int32_t* rowinfo, uint8_t* pinfo) {
  prime_place place{};
  if (!find_prime_place(rowinfo, pinfo, place)) return;
  const uint32_t b = *place.word & ~place.mask;
  store_bit_to_clear(place, bit_to_clear::advanced_bit_to_clear(b, static_cast<uint32_t>(bits), place.prime));
}
GREL_REGISTER_KERNEL(gpusieve, AdvanceBitToClear);

__global__ void CalcBitToClear(uint32_t, int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClear);

__global__ void CalcBitToClearM31(int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClearM31);

__global__ void CalcBitToClearM61(int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClearM61);

__global__ void CalcBitToClearM89(int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClearM89);

__global__ void CalcBitToClearM107(int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClearM107);

__global__ void CalcBitToClearM127(int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClearM127);

__global__ void CalcBitToClearFermat(int, int96 k, int32_t* rowinfo, uint8_t* pinfo) {
  calc_bit_to_clear(k, rowinfo, pinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcBitToClearFermat);

__global__ void CalcModularInverses(uint32_t exponent, int32_t* rowinfo) {
  calc_modular_inverses(false, exponent, rowinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcModularInverses);

__global__ void CalcModularInversesM31(int32_t* rowinfo) { calc_modular_inverses(false, 31, rowinfo); }
GREL_REGISTER_KERNEL(gpusieve, CalcModularInversesM31);

__global__ void CalcModularInversesM61(int32_t* rowinfo) { calc_modular_inverses(false, 61, rowinfo); }
GREL_REGISTER_KERNEL(gpusieve, CalcModularInversesM61);

__global__ void CalcModularInversesM89(int32_t* rowinfo) { calc_modular_inverses(false, 89, rowinfo); }
GREL_REGISTER_KERNEL(gpusieve, CalcModularInversesM89);

__global__ void CalcModularInversesM107(int32_t* rowinfo) { calc_modular_inverses(false, 107, rowinfo); }
GREL_REGISTER_KERNEL(gpusieve, CalcModularInversesM107);

__global__ void CalcModularInversesM127(int32_t* rowinfo) { calc_modular_inverses(false, 127, rowinfo); }
GREL_REGISTER_KERNEL(gpusieve, CalcModularInversesM127);

__global__ void CalcModularInversesFermat(int E, int32_t* rowinfo) {
  calc_modular_inverses(true, static_cast<uint32_t>(E), rowinfo);
}
GREL_REGISTER_KERNEL(gpusieve, CalcModularInversesFermat);
