// A 96-bit unsigned integer as the kernels take it by value: d0 least significant.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"

struct int96 {
  uint32_t d0;
  uint32_t d1;
  uint32_t d2;
};

static_assert(sizeof(int96) == 12 && alignof(int96) == 4, "kernels take int96 as 12 bytes, 4-aligned");

// A candidate's k as the kernels receive it: the low two words hold k, the top word is 0.
GREL_HD inline int96 int96_from_k(uint64_t k) {
  return int96{static_cast<uint32_t>(k), static_cast<uint32_t>(k >> 32), 0};
}

GREL_HD inline uint64_t int96_low64(int96 value) {
  return (static_cast<uint64_t>(value.d1) << 32) | value.d0;
}
