// The 51 factor-test kernels of module tf_barrett96_gs, one row each, in the order in
// which kernel selection tries them. A row is
//   X(bound, suffix, form, first_exponent, last_exponent, highest_bit_level, min_blocks, shift)
// for the kernel plenox_barrett<bound>_<suffix>gs: candidates q < 2^bound of `form`
// (mersenne: MM_p with p = first_exponent; fermat: E from first_exponent to
// last_exponent), chosen for stages up to highest_bit_level, compiled for min_blocks
// resident blocks of 256 threads, and taking `shift` as no_shift, unsigned_shift or
// signed_shift (bit_min minus the kernel's offset).
#pragma once

// The static shared memory of a factor-test block on a GPU, in 32-bit words: the
// counters of its survivors' list (segment_test.cuh).
inline constexpr unsigned FACTOR_TEST_STATE_WORDS = 128;

// clang-format off
#define GREL_TF_KERNELS(X)                                              \
  X( 89, M31,      mersenne,  31,  31,  89, 3, unsigned_shift)          \
  X( 96, M31,      mersenne,  31,  31,  96, 3, no_shift)                \
  X(108, M61,      mersenne,  61,  61, 108, 3, no_shift)                \
  X(120, M61,      mersenne,  61,  61, 120, 3, unsigned_shift)          \
  X(128, M61,      mersenne,  61,  61, 125, 4, no_shift)                \
  X(128, M89,      mersenne,  89,  89, 128, 4, no_shift)                \
  X(140, M89,      mersenne,  89,  89, 140, 3, no_shift)                \
  X(152, M89,      mersenne,  89,  89, 152, 3, unsigned_shift)          \
  X(160, M89,      mersenne,  89,  89, 153, 4, no_shift)                \
  X(152, M107,     mersenne, 107, 107, 152, 4, unsigned_shift)          \
  X(160, M107,     mersenne, 107, 107, 160, 3, no_shift)                \
  X(172, M107,     mersenne, 107, 107, 172, 3, no_shift)                \
  X(183, M127,     mersenne, 127, 127, 183, 3, unsigned_shift)          \
  X(185, M127,     mersenne, 127, 127, 185, 4, unsigned_shift)          \
  X(188, M127,     mersenne, 127, 127, 188, 3, unsigned_shift)          \
  X( 89, F0_31,    fermat,     0,  31,  89, 3, unsigned_shift)          \
  X( 96, F0_31,    fermat,     0,  31,  96, 3, no_shift)                \
  X( 89, F32_63,   fermat,    32,  63,  89, 3, signed_shift)            \
  X( 96, F32_63,   fermat,    32,  63,  96, 3, no_shift)                \
  X(108, F32_63,   fermat,    32,  63, 108, 3, no_shift)                \
  X(120, F32_63,   fermat,    32,  63, 120, 3, unsigned_shift)          \
  X(128, F32_63,   fermat,    32,  63, 128, 3, no_shift)                \
  X(108, F64_95,   fermat,    64,  95, 108, 3, no_shift)                \
  X(120, F64_95,   fermat,    64,  95, 120, 3, unsigned_shift)          \
  X(128, F64_95,   fermat,    64,  95, 128, 3, no_shift)                \
  X(140, F64_95,   fermat,    64,  95, 140, 4, no_shift)                \
  X(152, F64_95,   fermat,    64,  95, 152, 4, unsigned_shift)          \
  X(160, F64_95,   fermat,    64,  95, 160, 4, no_shift)                \
  X(140, F96_127,  fermat,    96, 127, 140, 3, no_shift)                \
  X(152, F96_127,  fermat,    96, 127, 152, 3, unsigned_shift)          \
  X(160, F96_127,  fermat,    96, 127, 160, 4, no_shift)                \
  X(172, F96_127,  fermat,    96, 127, 172, 4, no_shift)                \
  X(183, F96_127,  fermat,    96, 127, 183, 4, unsigned_shift)          \
  X(172, F128_159, fermat,   128, 159, 172, 4, no_shift)                \
  X(183, F128_159, fermat,   128, 159, 183, 4, unsigned_shift)          \
  X(185, F128_159, fermat,   128, 159, 185, 4, unsigned_shift)          \
  X(188, F128_159, fermat,   128, 159, 188, 4, unsigned_shift)          \
  X(192, F128_159, fermat,   128, 159, 192, 4, no_shift)                \
  X(204, F128_159, fermat,   128, 159, 204, 4, no_shift)                \
  X(215, F128_159, fermat,   128, 159, 215, 4, unsigned_shift)          \
  X(204, F160_191, fermat,   160, 191, 204, 4, no_shift)                \
  X(215, F160_191, fermat,   160, 191, 215, 4, unsigned_shift)          \
  X(217, F160_191, fermat,   160, 191, 217, 4, unsigned_shift)          \
  X(220, F160_191, fermat,   160, 191, 220, 4, unsigned_shift)          \
  X(224, F160_191, fermat,   160, 191, 224, 4, no_shift)                \
  X(236, F160_191, fermat,   160, 191, 236, 4, no_shift)                \
  X(247, F160_191, fermat,   160, 191, 247, 4, unsigned_shift)          \
  X(236, F192_223, fermat,   192, 223, 236, 4, no_shift)                \
  X(247, F192_223, fermat,   192, 223, 247, 4, unsigned_shift)          \
  X(249, F192_223, fermat,   192, 223, 249, 4, unsigned_shift)          \
  X(252, F192_223, fermat,   192, 223, 252, 4, unsigned_shift)
// clang-format on

// Each kernel's parameter list, by form and shift.
#define GREL_TF_PARAMS_mersenne_no_shift int96 k_base, uint32_t *bit_array, uint32_t process_bits, uint32_t *RES
// Names the unshifted list, which the preprocessor expands when it rescans the result, so a change
// to the common arguments is made in one place and reaches the other lists. The row for bound 89
// and suffix M31 pastes mersenne and unsigned_shift into this name and so declares its kernel with
// k_base, bit_array, process_bits, RES and then shift.
#define GREL_TF_PARAMS_mersenne_unsigned_shift GREL_TF_PARAMS_mersenne_no_shift, uint32_t shift
// Puts the exponent in front because a Fermat kernel serves a span of exponents, 0 to 31 in the
// F0_31 rows, and must be told which one to test. The Mersenne rows have equal first and last
// exponents, so their kernels need no such argument.
#define GREL_TF_PARAMS_fermat_no_shift uint32_t exponent, GREL_TF_PARAMS_mersenne_no_shift
// Builds on the Fermat list above, so a launch passes six arguments: exponent, k_base, bit_array,
// process_bits, RES, shift. A launch must follow the row's own shift column, since a no_shift
// kernel takes only the first five.
#define GREL_TF_PARAMS_fermat_unsigned_shift GREL_TF_PARAMS_fermat_no_shift, uint32_t shift
// Keeps the sign of bit_min minus the kernel's offset, which an unsigned parameter would lose: -1
// would arrive as 4294967295. Only the row for bound 89 and suffix F32_63 asks for it. There is no
// Mersenne counterpart, so a Mersenne row with signed_shift would paste a name that nothing here
// defines, and its declaration would not compile.
#define GREL_TF_PARAMS_fermat_signed_shift GREL_TF_PARAMS_fermat_no_shift, int shift

// Pasting ignores the padding space in a row such as X( 89, M31, ...), which gives
// plenox_barrett89_M31gs. The name carries the bound and not the highest bit level: the row for
// 128 and M61 stops at level 125 but is still named plenox_barrett128_M61gs.
#define GREL_TF_KERNEL_NAME(bound, suffix) plenox_barrett##bound##_##suffix##gs
