// The arithmetic of the factor-test kernels: 2^(2^n) mod q for candidates q of one
// number form, in two paths behind one interface.
//
//   arith64 (arith64.cuh): 64-bit words with unsigned __int128, for the host device;
//                          there q up to 62 bits in one word and up to 110 bits in two
//                          are squared in AVX2 vectors
//                          where the processor has them (arith_avx2.cuh);
//   arith32 (arith32.cuh): 32-bit words as a GPU multiplies them.
//
// Both are compiled wherever the compiler has unsigned __int128 (arith32 everywhere),
// so the tests prove each against GMP on the host. The kernels use `tf_arith`: arith32
// in GPU code, on 32-bit hosts and, with GREL_GPU_ARITHMETIC, on the host device too;
// arith64 otherwise.
//
// Each path provides, in its namespace:
//   word, word_bits               its word type and width
//   lanes                         candidates power_residues works on side by side
//   number<W>                     W words, least significant first (member w[W])
//   max_words(bound)              words that every q < 2^bound fits (constexpr)
//   words_for_bits(bits)          the fewest words whose arithmetic holds every q < 2^bits
//   power_residues<W>(form, k, count, q, r)
//                                 for i < count (1..lanes): q[i] = the candidate of k[i],
//                                 r[i] = 2^(2^form.squarings()) mod q[i], 0 <= r < q
//   is_small(x, v), is_minus_one(r, q)
//                                 x == v, r == q - 1
//   to_words32(x, out, n)         the low n 32-bit words of x, least significant first
#pragma once

#include "tf_barrett96_gs/arith32.cuh"
#ifdef __SIZEOF_INT128__
#include "tf_barrett96_gs/arith64.cuh"
#endif

#if defined(__CUDA_ARCH__) || defined(GREL_GPU_ARITHMETIC) || !defined(__SIZEOF_INT128__)
namespace tf_arith = arith32;
#else
namespace tf_arith = arith64;
#endif
