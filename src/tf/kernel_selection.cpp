#include "tf/kernel_selection.h"

#include <cstdio>
#include <cstring>

#include "driver/grel_error.h"
#include "hostgpu/launch.h"
#include "tf_barrett96_gs/tf_kernels.h"

namespace {

enum class shift_kind { no_shift, unsigned_shift, signed_shift };

struct segment_launch {
  dim3 grid;
  std::size_t shared_bytes;
  uint32_t exponent;
  int96 k_base;
  uint32_t* bit_array;
  uint32_t process_bits;
  uint32_t* RES;
  uint32_t shift;
};

// One launcher per parameter list of the family.
cudaError_t launch_with(void (*kernel)(int96, uint32_t*, uint32_t, uint32_t*), const segment_launch& l) {
  return launch_kernel(kernel, l.grid, dim3(THREADS_PER_BLOCK), l.shared_bytes, l.k_base, l.bit_array,
                       l.process_bits, l.RES);
}
cudaError_t launch_with(void (*kernel)(int96, uint32_t*, uint32_t, uint32_t*, uint32_t), const segment_launch& l) {
  return launch_kernel(kernel, l.grid, dim3(THREADS_PER_BLOCK), l.shared_bytes, l.k_base, l.bit_array,
                       l.process_bits, l.RES, l.shift);
}
cudaError_t launch_with(void (*kernel)(uint32_t, int96, uint32_t*, uint32_t, uint32_t*), const segment_launch& l) {
  return launch_kernel(kernel, l.grid, dim3(THREADS_PER_BLOCK), l.shared_bytes, l.exponent, l.k_base, l.bit_array,
                       l.process_bits, l.RES);
}
cudaError_t launch_with(void (*kernel)(uint32_t, int96, uint32_t*, uint32_t, uint32_t*, uint32_t),
                        const segment_launch& l) {
  return launch_kernel(kernel, l.grid, dim3(THREADS_PER_BLOCK), l.shared_bytes, l.exponent, l.k_base, l.bit_array,
                       l.process_bits, l.RES, l.shift);
}
// The two's complement bits of shift, read as the signed value they stand for.
cudaError_t launch_with(void (*kernel)(uint32_t, int96, uint32_t*, uint32_t, uint32_t*, int),
                        const segment_launch& l) {
  return launch_kernel(kernel, l.grid, dim3(THREADS_PER_BLOCK), l.shared_bytes, l.exponent, l.k_base, l.bit_array,
                       l.process_bits, l.RES, static_cast<int>(l.shift));
}

template <auto Kernel>
cudaError_t launch_row(const segment_launch& l) {
  return launch_with(Kernel, l);
}

constexpr int is_fermat_mersenne = 0;
constexpr int is_fermat_fermat = 1;

}  // namespace

struct factor_test_kernel {
  const char* name;
  int is_fermat;
  uint32_t first_exponent;
  uint32_t last_exponent;
  int bound;
  int highest_bit_level;
  shift_kind shift;
  cudaError_t (*launch)(const segment_launch&);
};

namespace {

#define GREL_TF_STRING(text) #text
#define GREL_TF_NAME_TEXT(name) GREL_TF_STRING(name)
#define GREL_TF_ROW(bound, suffix, form, first, last, level, blocks, shift)                                \
  {GREL_TF_NAME_TEXT(GREL_TF_KERNEL_NAME(bound, suffix)), is_fermat_##form, first, last, bound, level, \
   shift_kind::shift, &launch_row<&GREL_TF_KERNEL_NAME(bound, suffix)>},

const factor_test_kernel kernels[] = {GREL_TF_KERNELS(GREL_TF_ROW)};

#undef GREL_TF_ROW
#undef GREL_TF_NAME_TEXT
#undef GREL_TF_STRING

constexpr uint32_t highest_fermat_exponent = 223;

enum class no_kernel { none, exponent, fermat_number, bit_level };

struct choice {
  const factor_test_kernel* kernel;
  no_kernel failure;
};

// The first row of the number whose bit levels reach bit_max_stage: rows of one number
// stand in the table from the lowest limit up.
choice choose(int is_fermat, uint32_t exponent, int bit_max_stage) {
  if (is_fermat && exponent > highest_fermat_exponent) return {nullptr, no_kernel::fermat_number};
  bool number_known = false;
  for (const factor_test_kernel& kernel : kernels) {
    if ((kernel.is_fermat != 0) != (is_fermat != 0)) continue;
    if (exponent < kernel.first_exponent || exponent > kernel.last_exponent) continue;
    number_known = true;
    if (bit_max_stage <= kernel.highest_bit_level) return {&kernel, no_kernel::none};
  }
  return {nullptr, number_known ? no_kernel::bit_level : no_kernel::exponent};
}

// The Fermat kernels' seven ranges of E, 1 for E up to 31 to 7 for E from 192 to 223.
int fermat_range(uint32_t exponent) { return static_cast<int>(exponent / 32) + 1; }

// The bit offset m = 32·(W - 1) - 1 of a kernel whose candidates need W = bound/32
// words, rounded up.
int shift_offset(int bound) { return 32 * ((bound + 31) / 32 - 1) - 1; }

}  // namespace

void choose_stage_kernel(run_state& state) {
  const choice chosen = choose(state.is_fermat, state.exponent, state.bit_max_stage);
  switch (chosen.failure) {
    case no_kernel::none:
      std::snprintf(state.kernel_name, sizeof state.kernel_name, "%s", chosen.kernel->name);
      break;
    case no_kernel::exponent:
      std::snprintf(state.kernel_name, sizeof state.kernel_name, "UNKNOWN kernel");
      break;
    case no_kernel::fermat_number:
      throw grel_error("No kernel for that Fermat number\n");
    case no_kernel::bit_level:
      throw grel_error("No kernel for that bit level\n");
  }
  if (state.verbosity >= 1) std::printf("Using GPU kernel \"%s\"\n", state.kernel_name);
}

const factor_test_kernel& choose_launch_kernel(const run_state& state) {
  const choice chosen = choose(state.is_fermat, state.exponent, state.bit_max_stage);
  char message[64] = "";
  switch (chosen.failure) {
    case no_kernel::none:
      return *chosen.kernel;
    case no_kernel::exponent:
      std::snprintf(message, sizeof message, "No such kernel!\n");
      break;
    case no_kernel::fermat_number:
      std::snprintf(message, sizeof message, "No kernel for that Fermat number\n");
      break;
    case no_kernel::bit_level:
      if (!state.is_fermat) {
        std::snprintf(message, sizeof message, "No kernel for that bit level\n");
      } else if (const int range = fermat_range(state.exponent); range <= 5) {
        std::snprintf(message, sizeof message, "%d No kernel for that bit level\n", range);
      } else if (range == 6) {
        std::snprintf(message, sizeof message, "6 No kernel for that bit level (%d %d)\n",
                      static_cast<int>(state.exponent), state.bit_max_stage);
      } else {
        std::snprintf(message, sizeof message, "No kernel for that bit level (%d %d)\n",
                      static_cast<int>(state.exponent), state.bit_max_stage);
      }
      break;
  }
  throw grel_error(message);
}

cudaError_t launch_factor_test(const factor_test_kernel& kernel, const run_state& state, int96 k_base,
                               uint32_t blocks, std::size_t shared_bytes) {
  const segment_launch launch{dim3(blocks),
                              shared_bytes,
                              state.exponent,
                              k_base,
                              reinterpret_cast<uint32_t*>(state.d_bitarray),
                              static_cast<uint32_t>(state.gpusieve_process_size),
                              state.d_RES,
                              factor_test_shift(kernel, state.bit_min)};
  return kernel.launch(launch);
}

uint32_t factor_test_shift(const factor_test_kernel& kernel, int bit_min) {
  if (kernel.shift == shift_kind::no_shift) return 0;
  return static_cast<uint32_t>(bit_min) - static_cast<uint32_t>(shift_offset(kernel.bound));
}

const char* factor_test_kernel_name(const factor_test_kernel& kernel) { return kernel.name; }
