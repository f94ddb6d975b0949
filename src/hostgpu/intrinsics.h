// The integer and float intrinsics of CUDA device code that grel's kernels use,
// written for the host compiler with CUDA's results (including CUDA's answers for 0).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

inline unsigned __umulhi(unsigned x, unsigned y) {
  return static_cast<unsigned>((static_cast<uint64_t>(x) * y) >> 32);
}

inline int __mulhi(int x, int y) { return static_cast<int>((static_cast<int64_t>(x) * y) >> 32); }

inline unsigned long long __umul64hi(unsigned long long x, unsigned long long y) {
#ifdef __SIZEOF_INT128__
  return static_cast<unsigned long long>((static_cast<unsigned __int128>(x) * y) >> 64);
#else
  // 32-bit targets have no 128-bit type: schoolbook on 32-bit halves.
  const uint64_t x_lo = static_cast<uint32_t>(x), x_hi = x >> 32;
  const uint64_t y_lo = static_cast<uint32_t>(y), y_hi = y >> 32;
  const uint64_t lo_lo = x_lo * y_lo, hi_lo = x_hi * y_lo, lo_hi = x_lo * y_hi, hi_hi = x_hi * y_hi;
  const uint64_t middle = (lo_lo >> 32) + static_cast<uint32_t>(hi_lo) + static_cast<uint32_t>(lo_hi);
  return hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
#endif
}

inline int __popc(unsigned x) { return std::popcount(x); }
inline int __popcll(unsigned long long x) { return std::popcount(x); }

inline int __clz(int x) { return std::countl_zero(static_cast<unsigned>(x)); }
inline int __clzll(long long x) { return std::countl_zero(static_cast<unsigned long long>(x)); }

inline int __ffs(int x) { return x == 0 ? 0 : std::countr_zero(static_cast<unsigned>(x)) + 1; }
inline int __ffsll(long long x) {
  return x == 0 ? 0 : std::countr_zero(static_cast<unsigned long long>(x)) + 1;
}

inline unsigned __brev(unsigned x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0f0f0f0fu) | ((x & 0x0f0f0f0fu) << 4);
  x = ((x >> 8) & 0x00ff00ffu) | ((x & 0x00ff00ffu) << 8);
  return (x >> 16) | (x << 16);
}

inline float __fdividef(float x, float y) { return x / y; }

// Truncates toward zero and saturates as the GPU does: NaN and negatives give 0.
inline unsigned __float2uint_rz(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 4294967296.0f) return 0xffffffffu;
  return static_cast<unsigned>(x);
}

inline float __uint2float_rn(unsigned x) { return static_cast<float>(x); }

inline float __int_as_float(int x) { return std::bit_cast<float>(x); }
inline int __float_as_int(float x) { return std::bit_cast<int>(x); }

inline float __saturatef(float x) {
  if (!(x > 0.0f)) return 0.0f;
  return x < 1.0f ? x : 1.0f;
}
