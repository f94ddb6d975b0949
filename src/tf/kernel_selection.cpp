// Each kernel-table row with its entry point: the stage's kernel, its name line, and the launch.
#include "tf/kernel_selection.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "driver/grel_error.h"
#include "hostgpu/launch.h"
#include "tf/kernel_table.h"
#include "tf_barrett96_gs/tf_kernels.h"

namespace {

// The arguments of one launch gathered in one type, so that kernels with differing parameter lists
// can all be started through one function signature. launch_factor_test fills it by position, so a
// change of the field order must be made there too.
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
// Overload resolution tells the lists apart by the kernel's pointer type. A kernel without an
// exponent parameter is launched without l.exponent, and one without a shift parameter without
// l.shift.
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
  // With shift 0xFFFFFFFD the kernel receives -3.
  return launch_kernel(kernel, l.grid, dim3(THREADS_PER_BLOCK), l.shared_bytes, l.exponent, l.k_base, l.bit_array,
                       l.process_bits, l.RES, static_cast<int>(l.shift));
}

using segment_launcher = cudaError_t (*)(const segment_launch&);

// Wraps a kernel, fixed at compile time, in a function of the common segment_launcher type. The
// kernel's own type picks the launch_with overload, so a kernel with a new parameter list does not
// compile until an overload for it exists.
template <auto Kernel>
cudaError_t launch_row(const segment_launch& l) {
  return launch_with(Kernel, l);
}

// The entry point of each row of the kernel table, in the table's order.
#define GREL_TF_LAUNCHER(bound, suffix, form, first, last, level, blocks, shift) \
  &launch_row<&GREL_TF_KERNEL_NAME(bound, suffix)>,
constexpr segment_launcher launchers[] = {GREL_TF_KERNELS(GREL_TF_LAUNCHER)};
#undef GREL_TF_LAUNCHER

}  // namespace

// Outside the unnamed namespace because the header declares this type; callers hold it only by
// reference and read it through the functions below.
struct factor_test_kernel : kernel_row {
  segment_launcher launch;
};

namespace {

// Row i is paired with launcher i by position alone, so both lists must keep the same order and
// length. The vector is not changed after it is built, which keeps the pointers and references to
// its elements valid.
const std::vector<factor_test_kernel> kernels = [] {
  std::vector<factor_test_kernel> all;
  const std::span<const kernel_row> rows = kernel_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) all.push_back({rows[i], launchers[i]});
  return all;
}();

// kernel is null when the table has no row for the stage; failure then tells the callers which
// line to print.
struct choice {
  const factor_test_kernel* kernel;
  no_kernel failure;
};

// The kernel table's choice, with the row's entry point.
choice choose(int is_fermat, uint32_t exponent, int bit_max_stage) {
  const kernel_choice chosen = choose_kernel(is_fermat, exponent, bit_max_stage);
  if (chosen.row == nullptr) return {nullptr, chosen.failure};
  // The row's distance from the start of the table is its index in kernels. This holds only while
  // chosen.row points into the array behind kernel_rows(), not to a copy of a row.
  return {&kernels[static_cast<std::size_t>(chosen.row - kernel_rows().data())], chosen.failure};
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
    // Not an error yet: the run goes on under this name, and choose_launch_kernel throws for the
    // same stage before a launch.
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
  // The longest line has 33 fixed characters and two ints of up to 11 each, 56 bytes with the
  // terminator.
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
      // The Fermat line depends on the range of the exponent: 100 gives range 4 and a line
      // starting with 4, 170 gives range 6 and adds the exponent and bit level, 200 gives range 7
      // and drops the leading number.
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
  // Unsigned, so that a bit_min below the offset wraps instead of overflowing. For bound 89, W is
  // 3 and the offset 63: bit_min 70 gives 7, bit_min 60 gives 0xFFFFFFFD.
  return static_cast<uint32_t>(bit_min) - static_cast<uint32_t>(shift_offset(kernel.bound));
}

const char* factor_test_kernel_name(const factor_test_kernel& kernel) { return kernel.name; }
