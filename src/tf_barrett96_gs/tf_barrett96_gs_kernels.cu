// Device-code module tf_barrett96_gs: the 51 factor-test kernels, one entry point per
// row of kernel_list.h, each a thin call of the shared block logic (segment_test.cuh).
#include "hostgpu/device_code.h"

#include "tf_barrett96_gs/segment_test.cuh"
#include "tf_barrett96_gs/tf_kernels.h"

// shift (bit_min minus the kernel's offset) is part of the kernels' parameter lists;
// the width comes from the launch's own largest candidate instead.
#define GREL_TF_FORM_mersenne(first_exponent) mersenne_form{first_exponent}
#define GREL_TF_FORM_fermat(first_exponent) fermat_form{exponent}
#define GREL_TF_IGNORE_no_shift
#define GREL_TF_IGNORE_unsigned_shift (void)shift;
#define GREL_TF_IGNORE_signed_shift (void)shift;

// Expands the name before the registration stringifies it.
#define GREL_TF_REGISTER(kernel) GREL_REGISTER_KERNEL(tf_barrett96_gs, kernel)

#define GREL_TF_DEFINE(bound, suffix, form, first, last, level, blocks, shift)                               \
  __global__ void __launch_bounds__(THREADS_PER_BLOCK, blocks)                                              \
      GREL_TF_KERNEL_NAME(bound, suffix)(GREL_TF_PARAMS_##form##_##shift) {                                 \
    GREL_TF_IGNORE_##shift segment_test::test_segment<bound, first + 1>(GREL_TF_FORM_##form(first), k_base, \
                                                                        bit_array, process_bits, RES);      \
  }                                                                                                         \
  GREL_TF_REGISTER(GREL_TF_KERNEL_NAME(bound, suffix));

GREL_TF_KERNELS(GREL_TF_DEFINE)
