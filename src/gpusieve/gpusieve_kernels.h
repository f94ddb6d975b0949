// The 17 kernels of device-code module gpusieve, for the launches in gpusieve_launch.cpp.
//
// Sieve bit array: bit j of a segment stands for k = k_base + 4620·j; a set bit is a
// candidate to test. Bit j is bit j mod 8 of byte j / 8 and, the same bit, bit j mod 32
// of the little-endian 32-bit word j / 32. SegSieve writes sieve block β (bits 65536·β
// to 65536·β + 65535) at byte 8192·β.
//
// Bits to clear: each sieving prime p (positions 5..K-1 of the prime list) keeps b < p,
// the first bit of the current segment whose q it divides. The primes 13 to 251 keep b
// in word `position` of pinfo's reserved block; a row prime keeps it in the free bits of
// its pinfo word (sieve_layout.h).
//
// The bit-to-clear kernels run on a grid of R + 1 blocks of 256 threads: block 0 takes
// the primes 13 to 251 (thread = prime position), block 1 + r takes row r (thread =
// column). The inverse word beside each prime in rowinfo holds the inverse of the step
// of q from one bit to the next (9240·(2^p - 1), or 4620·2^E) modulo the prime.
#pragma once

#include <cstdint>

#include "hostgpu/launch.h"
#include "tf/int96.h"

GREL_GLOBAL void SegSieve(uint8_t* bit_array, uint8_t* pinfo, uint32_t rows);
GREL_GLOBAL void ClrSieve(uint32_t* bit_array, int first, int end);

GREL_GLOBAL void AdvanceBitToClear(int bits, int32_t* rowinfo, uint8_t* pinfo);

GREL_GLOBAL void CalcBitToClear(uint32_t exponent, int96 k, int32_t* rowinfo, uint8_t* pinfo);
GREL_GLOBAL void CalcBitToClearM31(int96 k, int32_t* rowinfo, uint8_t* pinfo);
GREL_GLOBAL void CalcBitToClearM61(int96 k, int32_t* rowinfo, uint8_t* pinfo);
GREL_GLOBAL void CalcBitToClearM89(int96 k, int32_t* rowinfo, uint8_t* pinfo);
GREL_GLOBAL void CalcBitToClearM107(int96 k, int32_t* rowinfo, uint8_t* pinfo);
GREL_GLOBAL void CalcBitToClearM127(int96 k, int32_t* rowinfo, uint8_t* pinfo);
GREL_GLOBAL void CalcBitToClearFermat(int E, int96 k, int32_t* rowinfo, uint8_t* pinfo);

// The double Mersenne variants need 2^p - 1 to be prime to every sieving prime: true for
// the five exponents; any other exponent must satisfy it too.
GREL_GLOBAL void CalcModularInverses(uint32_t exponent, int32_t* rowinfo);
GREL_GLOBAL void CalcModularInversesM31(int32_t* rowinfo);
GREL_GLOBAL void CalcModularInversesM61(int32_t* rowinfo);
GREL_GLOBAL void CalcModularInversesM89(int32_t* rowinfo);
GREL_GLOBAL void CalcModularInversesM107(int32_t* rowinfo);
GREL_GLOBAL void CalcModularInversesM127(int32_t* rowinfo);
GREL_GLOBAL void CalcModularInversesFermat(int E, int32_t* rowinfo);
