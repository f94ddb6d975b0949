// Small unsigned multi-word integers on the host: enough to recompute a
// kernel's residue for a candidate of a few hundred bits and to print factors.
//
// A bignum is an array of uint32_t. Element 0 is the length n, elements 1..n
// are the words, element 1 the least significant; length 0 is the value 0. It
// is normalised when n is 0 or word n is not 0. The operations normalise their
// inputs in place (they may lower the caller's length) but leave some results
// unnormalised, as noted. This is the layout of the result buffer's records too.
#pragma once

#include <cstdint>

// Elements of every temporary, so operands and results may have up to 63 words.
inline constexpr int BIGNUM_ELEMENTS = 64;

// Room for the decimal text of any 512-bit value: 155 digits and the terminator.
inline constexpr int BIGNUM_DECIMAL_CHARS = 156;

// Lowers a's length while its top word is 0.
void bignum_normalize(uint32_t* a);

// Normalises a, then copies its length and words into dst.
void bignum_copy(uint32_t* a, uint32_t* dst);

// a >= b.
bool bignum_compare(uint32_t* a, uint32_t* b);

// a == b, whatever zero words stand on top of either.
bool bignum_equal(uint32_t* a, uint32_t* b);

// a mod d, for d not 0.
uint32_t bignum_mod_u32(uint32_t* a, uint32_t d);

// dst = a * b, of length len(a) + len(b) (the top word may be 0), which dst must
// have room for; dst may be a or b.
void bignum_mul(uint32_t* a, uint32_t* b, uint32_t* dst);

// dst = a - b for a >= b, of length len(a) (not normalised); dst may be a or b.
void bignum_sub(uint32_t* a, uint32_t* b, uint32_t* dst);

// Lowers the top word of t (not 0) by 1; a top word of 1 is dropped instead and
// the word below becomes 2^32 - 1. This is the quotient correction of bignum_mod.
void bignum_decrement_top(uint32_t* t);

// dst = a mod b, for b not 0; dst may be a or b.
void bignum_mod(uint32_t* a, uint32_t* b, uint32_t* dst);

// Writes the decimal digits of the low 512 bits of a into text, which has room
// for BIGNUM_DECIMAL_CHARS characters.
void bignum_to_decimal(uint32_t* a, char* text);
