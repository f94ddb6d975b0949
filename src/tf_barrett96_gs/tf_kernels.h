// The 51 factor-test kernels as host code launches them (rows in kernel_list.h).
//
// A launch covers one segment of one class: bit i of bit_array stands for
// k = k_base + 4620·i, a set bit is a candidate, and block b tests the bits
// b·process_bits .. (b+1)·process_bits - 1. Results go to RES, laid out as
// driver/result_layout.h says: the factor count (atomic, across all launches of a
// class) and records, and each launch's verification record.
#pragma once

#include <cstdint>

#include "hostgpu/launch.h"
#include "tf/int96.h"
#include "tf_barrett96_gs/kernel_list.h"

#define GREL_TF_DECLARE(bound, suffix, form, first, last, level, blocks, shift) \
  GREL_GLOBAL void GREL_TF_KERNEL_NAME(bound, suffix)(GREL_TF_PARAMS_##form##_##shift);
GREL_TF_KERNELS(GREL_TF_DECLARE)
#undef GREL_TF_DECLARE
