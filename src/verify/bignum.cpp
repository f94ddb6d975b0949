// The host's multi-word arithmetic: compare, multiply, subtract, remainder, and decimal text.
#include "verify/bignum.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

constexpr double TWO_POW_32 = 4294967296.0;
constexpr int DECIMAL_WORDS = 16;
constexpr int MAX_DECIMAL_DIGITS = BIGNUM_DECIMAL_CHARS - 1;

// The top two words as one number, a single word with a zero word below it, so
// that the estimate from a one-word divisor has the scale of every other: a
// one-word divisor taken as it stands would make each estimate 2^32 times too
// large, to be lowered by up to 2^32 decrements.
double top_two_words(const uint32_t* a) {
  uint32_t n = a[0];
  double below_top = n >= 2 ? a[n - 1] : 0.0;
  return a[n] * TWO_POW_32 + below_top;
}

// t = an estimate of one word of the quotient, at the word where it belongs:
// from the top two words g of the remainder and e of the divisor, s words apart.
void quotient_estimate(double g, double e, uint32_t s, uint32_t* t) {
  bool at_word_s = e <= g || s == 0;
  uint32_t length = at_word_s ? s + 1 : s;
  double digit = std::floor(at_word_s ? g / e : g * TWO_POW_32 / e);
  uint32_t top = static_cast<uint32_t>(static_cast<uint64_t>(digit));
  t[0] = length;
  for (uint32_t i = 1; i < length; ++i) t[i] = 0;
  t[length] = top == 0 ? 1 : top;
}

// An operand that is also the result array dst is read from a copy of it, since dst is
// written before that operand has been read through. The operands are normalised.
void read_operands_from_copy_of(uint32_t* dst, uint32_t* copy, uint32_t*& a, uint32_t*& b) {
  if (a != dst && b != dst) return;
  std::memcpy(copy, dst, (dst[0] + 1) * sizeof(uint32_t));
  if (a == dst) a = copy;
  if (b == dst) b = copy;
}

}  // namespace

void bignum_normalize(uint32_t* a) {
  while (a[0] > 0 && a[a[0]] == 0) --a[0];
}

void bignum_copy(uint32_t* a, uint32_t* dst) {
  bignum_normalize(a);
  if (a != dst) std::memcpy(dst, a, (a[0] + 1) * sizeof(uint32_t));
}

bool bignum_compare(uint32_t* a, uint32_t* b) {
  bignum_normalize(a);
  bignum_normalize(b);
  if (a[0] != b[0]) return a[0] > b[0];
  for (uint32_t i = a[0]; i >= 1; --i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

bool bignum_equal(uint32_t* a, uint32_t* b) {
  bignum_normalize(a);
  bignum_normalize(b);
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0] * sizeof(uint32_t)) == 0;
}

uint32_t bignum_mod_u32(uint32_t* a, uint32_t d) {
  assert(d != 0);
  uint64_t r = 0;
  for (uint32_t i = a[0]; i >= 1; --i) r = ((r << 32) + a[i]) % d;
  return static_cast<uint32_t>(r);
}

void bignum_mul(uint32_t* a, uint32_t* b, uint32_t* dst) {
  bignum_normalize(a);
  bignum_normalize(b);
  uint32_t copy[BIGNUM_ELEMENTS];
  read_operands_from_copy_of(dst, copy, a, b);
  uint32_t length = a[0] + b[0];
  for (uint32_t i = 1; i <= length; ++i) dst[i] = 0;
  for (uint32_t i = 1; i <= a[0]; ++i) {
    uint64_t carry = 0;
    for (uint32_t j = 1; j <= b[0]; ++j) {
      uint64_t t = static_cast<uint64_t>(b[j]) * a[i] + dst[i + j - 1] + carry;
      dst[i + j - 1] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    dst[i + b[0]] = static_cast<uint32_t>(carry);
  }
  dst[0] = length;
}

void bignum_sub(uint32_t* a, uint32_t* b, uint32_t* dst) {
  bignum_normalize(a);
  bignum_normalize(b);
  uint32_t copy[BIGNUM_ELEMENTS];
  read_operands_from_copy_of(dst, copy, a, b);
  assert(bignum_compare(a, b));
  uint64_t borrow = 0;
  for (uint32_t i = 1; i <= a[0]; ++i) {
    uint64_t t = static_cast<uint64_t>(a[i]) - borrow - (i <= b[0] ? b[i] : 0);
    dst[i] = static_cast<uint32_t>(t);
    borrow = (t >> 32) & 1;
  }
  dst[0] = a[0];
}

void bignum_decrement_top(uint32_t* t) {
  bignum_normalize(t);
  assert(t[0] > 0);
  uint32_t n = t[0];
  if (t[n] == 1) {
    t[0] = n - 1;
    if (n >= 2) t[n - 1] = 0xFFFFFFFFu;  // for n = 1 this would be the length
  } else {
    --t[n];
  }
}

// Schoolbook division, one quotient word per pass from a floating-point
// estimate: one too small costs another pass, one too large is lowered until
// its product fits below the remainder.
void bignum_mod(uint32_t* a, uint32_t* b, uint32_t* dst) {
  bignum_normalize(a);
  bignum_normalize(b);
  assert(b[0] > 0);
  uint32_t divisor_copy[BIGNUM_ELEMENTS];
  if (b == dst) {
    bignum_copy(b, divisor_copy);
    b = divisor_copy;
  }
  bignum_copy(a, dst);
  uint32_t* r = dst;
  const double e = top_two_words(b);
  uint32_t t[BIGNUM_ELEMENTS];
  // b * t has one word more than the remainder: 64 for a remainder of 63 words.
  uint32_t p[BIGNUM_ELEMENTS + 1];
  while (bignum_compare(r, b)) {
    quotient_estimate(top_two_words(r), e, r[0] - b[0], t);
    bignum_mul(b, t, p);
    while (!bignum_compare(r, p)) {
      bignum_decrement_top(t);
      bignum_mul(b, t, p);
    }
    bignum_sub(r, p, r);
  }
}

void bignum_to_decimal(uint32_t* a, char* text) {
  uint32_t value[DECIMAL_WORDS] = {};
  for (uint32_t i = 0; i < DECIMAL_WORDS && i < a[0]; ++i) value[i] = a[i + 1];
  char digits[MAX_DECIMAL_DIGITS];
  int count = 0;
  auto is_zero = [&value] {
    for (uint32_t word : value) {
      if (word != 0) return false;
    }
    return true;
  };
  while (count < MAX_DECIMAL_DIGITS && !is_zero()) {
    uint64_t remainder = 0;
    for (int i = DECIMAL_WORDS - 1; i >= 0; --i) {
      uint64_t current = (remainder << 32) + value[i];
      value[i] = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
    }
    digits[count++] = static_cast<char>('0' + remainder);
  }
  if (count == 0) digits[count++] = '0';
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
}
