// The numbers of both paths of residue.cuh, W words of any width (32 or 64 bits), and
// what the Montgomery squaring chain (arith_columns.cuh) needs around it: the
// candidates, -1/q, the way into Montgomery form and the predicates on residues. R is
// 2^(word bits · W), q any odd number below R. While q < R/4 a residue may stay below
// 2q between steps (lazy reduction); above, each step reduces fully.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"
#include "tf_barrett96_gs/number_form.cuh"

namespace arith_montgomery {

template <class Word>
struct wide_of;
template <>
struct wide_of<uint32_t> {
  using type = uint64_t;
};
#ifdef __SIZEOF_INT128__
template <>
struct wide_of<uint64_t> {
  using type = unsigned __int128;
};
#endif
template <class Word>
using wide = typename wide_of<Word>::type;

template <class Word>
inline constexpr int bits_of = static_cast<int>(sizeof(Word) * 8);

template <class Word, int W>
struct words {
  using word_type = Word;
  Word w[W];
};

template <class Word>
GREL_HD constexpr int words_for_bits(int bits) {
  return (bits + bits_of<Word> - 1) / bits_of<Word>;
}

// Lazy reduction holds every q of these bits.
template <class Word, int W>
GREL_HD constexpr bool lazy_for_bits(int bits) {
  return bits <= W * bits_of<Word> - 2;
}

// The fewest words whose lazy reduction holds every q of these bits.
template <class Word>
GREL_HD constexpr int lazy_words_for_bits(int bits) {
  return words_for_bits<Word>(bits + 2);
}

template <class Word>
GREL_HD inline int word_bit_length(Word x) {
#ifdef __CUDA_ARCH__
  if constexpr (sizeof(Word) == 4) {
    return 32 - __clz(x);
  } else {
    return 64 - __clzll(static_cast<long long>(x));
  }
#else
  if constexpr (sizeof(Word) == 4) {
    return x == 0 ? 0 : 32 - __builtin_clz(x);
  } else {
    return x == 0 ? 0 : 64 - __builtin_clzll(x);
  }
#endif
}

template <class Word, int W>
GREL_HD int bit_length(const words<Word, W>& x) {
  for (int i = W - 1; i >= 0; --i) {
    if (x.w[i] != 0) return i * bits_of<Word> + word_bit_length(x.w[i]);
  }
  return 0;
}

// k·2^shift in W words; the caller makes sure it fits.
template <class Word, int W>
GREL_HD words<Word, W> shifted(uint64_t k, int shift) {
  words<Word, W> x;
  for (int i = 0; i < W; ++i) {
    const int offset = i * bits_of<Word> - shift;  // bit of k that lands on bit 0 of word i
    if (offset >= 64 || offset <= -bits_of<Word>) {
      x.w[i] = 0;
    } else if (offset >= 0) {
      x.w[i] = static_cast<Word>(k >> offset);
    } else {
      x.w[i] = static_cast<Word>(k << -offset);
    }
  }
  return x;
}

template <class Word, int W>
GREL_HD void add_one(words<Word, W>& x) {
  for (int i = 0; i < W; ++i) {
    if (++x.w[i] != 0) return;
  }
}

// a - b for a >= b; the borrow out is returned.
template <class Word, int W>
GREL_HD Word subtract(words<Word, W>& a, const words<Word, W>& b) {
  Word borrow = 0;
  for (int i = 0; i < W; ++i) {
    const Word d = a.w[i] - b.w[i];
    const Word out = (a.w[i] < b.w[i]) | (d < borrow);
    a.w[i] = d - borrow;
    borrow = out;
  }
  return borrow;
}

// q = 2·k·(2^p - 1) + 1 = k·2^(p+1) - 2k + 1, for k >= 1.
template <class Word, int W>
GREL_HD words<Word, W> candidate(mersenne_form form, uint64_t k) {
  words<Word, W> q = shifted<Word, W>(k, static_cast<int>(form.p) + 1);
  subtract(q, shifted<Word, W>(k, 1));
  add_one(q);
  return q;
}

// q = k·2^E + 1.
template <class Word, int W>
GREL_HD words<Word, W> candidate(fermat_form form, uint64_t k) {
  words<Word, W> q = shifted<Word, W>(k, static_cast<int>(form.E));
  add_one(q);
  return q;
}

// -1/q0 mod 2^bits by Newton's iteration; q0 odd (q0·q0 ≡ 1 mod 8 starts it at 3 bits).
template <class Word>
GREL_HD Word negative_inverse(Word q0) {
  Word x = q0;
  for (int bits = 3; bits < bits_of<Word>; bits *= 2) x *= static_cast<Word>(2 - q0 * x);
  return static_cast<Word>(0 - x);
}

// x - q when x >= q, where x has `carry` above its top word.
template <class Word, int W>
GREL_HD void reduce_once(words<Word, W>& x, Word carry, const words<Word, W>& q) {
  words<Word, W> reduced = x;
  const Word borrow = subtract(reduced, q);
  const Word keep = static_cast<Word>(0 - (borrow & (carry ^ 1)));  // all ones when x < q
  for (int i = 0; i < W; ++i) x.w[i] = static_cast<Word>((x.w[i] & keep) | (reduced.w[i] & ~keep));
}

// Bits offset .. offset + 2·bits - 1 of x; bits beyond x are 0.
template <class Word, int N>
GREL_HD wide<Word> double_word_at(const words<Word, N>& x, int offset) {
  constexpr int bits = bits_of<Word>;
  const int i = offset / bits;
  const int r = offset % bits;
  const auto word = [&x](int j) -> wide<Word> { return j < N ? x.w[j] : 0; };
  wide<Word> v = (word(i) >> r) | (word(i + 1) << (bits - r));
  if (r > 0) v |= word(i + 2) << (2 * bits - r);
  return v;
}

// What the quotient estimates need of q: with b = bits(q), offset = b - word bits (0 for
// a one-word q) and divisor = q / 2^offset rounded up, so that an estimate is never too
// large; exact for a one-word q.
template <class Word>
struct quotient_divisor {
  int offset;
  wide<Word> divisor;
};

template <class Word, int W>
GREL_HD quotient_divisor<Word> divisor_of(const words<Word, W>& q) {
  const int b = bit_length(q);
  if (b <= bits_of<Word>) return {0, q.w[0]};
  const int offset = b - bits_of<Word>;
  return {offset, static_cast<wide<Word>>(static_cast<Word>(double_word_at(q, offset))) + 1};
}

// The estimate's quotient, which is below 2^(word bits - 1). With a 64-bit divisor the
// processor's 128-by-64-bit division gives it, many times faster than the library's
// 128-bit one.
template <class Word>
GREL_HD inline Word estimate_quotient(wide<Word> dividend, wide<Word> divisor) {
#if defined(__x86_64__) && !defined(__CUDA_ARCH__)
  if constexpr (sizeof(Word) == 8) {
    if ((divisor >> 64) == 0) {
      uint64_t quotient = 0;
      uint64_t remainder = 0;
      asm("divq %[divisor]"
          : "=a"(quotient), "=d"(remainder)
          : [divisor] "r"(static_cast<uint64_t>(divisor)), "a"(static_cast<uint64_t>(dividend)),
            "d"(static_cast<uint64_t>(dividend >> 64))
          : "cc");
      return quotient;
    }
  }
#endif
  return static_cast<Word>(dividend / divisor);
}

// x·2^s mod q for x < q and 1 <= s < word bits. The quotient of the top of x·2^s by the
// rounded-up top of q falls short by less than 2 + 1/divisor (the rounding costs below
// 2^s/divisor <= 1, the two truncations 1 each), so two subtractions of q finish it.
template <class Word, int W>
GREL_HD void shift_mod(words<Word, W>& x, int s, const words<Word, W>& q, quotient_divisor<Word> d) {
  constexpr int bits = bits_of<Word>;
  words<Word, W + 1> y;
  y.w[W] = x.w[W - 1] >> (bits - s);
  for (int i = W - 1; i > 0; --i) y.w[i] = static_cast<Word>((x.w[i] << s) | (x.w[i - 1] >> (bits - s)));
  y.w[0] = static_cast<Word>(x.w[0] << s);
  const Word estimate = estimate_quotient<Word>(double_word_at(y, d.offset), d.divisor);
  words<Word, W + 1> multiple;
  words<Word, W + 1> modulus;
  wide<Word> carry = 0;
  for (int i = 0; i < W; ++i) {
    carry += static_cast<wide<Word>>(estimate) * q.w[i];
    multiple.w[i] = static_cast<Word>(carry);
    carry >>= bits;
    modulus.w[i] = q.w[i];
  }
  multiple.w[W] = static_cast<Word>(carry);
  modulus.w[W] = 0;
  subtract(y, multiple);
  reduce_once(y, Word{0}, modulus);
  reduce_once(y, Word{0}, modulus);
  for (int i = 0; i < W; ++i) x.w[i] = y.w[i];
}

// 2^(2^start + r_bits) mod q, the Montgomery form of 2^(2^start) for R = 2^r_bits
// (r_bits >= bits(q)), fully reduced: from 2^(bits(q) - 1) < q by shifts of up to word
// bits - 1.
template <class Word, int W>
GREL_HD words<Word, W> montgomery_power_of_two(const words<Word, W>& q, int start, int r_bits = W * bits_of<Word>) {
  const int top = bit_length(q) - 1;
  words<Word, W> x = {};
  x.w[top / bits_of<Word>] = static_cast<Word>(Word{1} << (top % bits_of<Word>));
  const quotient_divisor<Word> d = divisor_of(q);
  for (int left = (1 << start) + r_bits - top; left > 0;) {
    const int s = left < bits_of<Word> ? left : bits_of<Word> - 1;
    shift_mod(x, s, q, d);
    left -= s;
  }
  return x;
}

// The lowest top bit among the lanes' q.
template <class Word, int W, int lanes>
GREL_HD int lowest_top_bit(const words<Word, W>* q) {
  int top = bit_length(q[0]) - 1;
  for (int i = 1; i < lanes; ++i) {
    const int b = bit_length(q[i]) - 1;
    top = b < top ? b : top;
  }
  return top;
}

// The exponent 2^start at which the squarings begin: each step up saves a squaring and
// costs 2^start more bits of conversion, which are free while the lane with the most
// bits to shift needs no more shifts.
template <class Word, int W, int lanes>
GREL_HD int start_exponent(const words<Word, W>* q, uint32_t squarings, int r_bits = W * bits_of<Word>) {
  constexpr int step = bits_of<Word> - 1;
  constexpr int highest_start = 6;
  const int top = lowest_top_bit<Word, W, lanes>(q);
  const int bits_left = r_bits - top;
  const int shifts = (bits_left + step) / step;  // for 2^0 more bits
  int start = 0;
  while (start < highest_start && static_cast<uint32_t>(start) < squarings &&
         bits_left + (2 << start) <= shifts * step) {
    ++start;
  }
  return start;
}

// Lazy reduction serves the lanes when every q is below R/4.
template <class Word, int W, int lanes>
GREL_HD bool lazy_for(const words<Word, W>* q) {
  for (int i = 0; i < lanes; ++i) {
    if (!lazy_for_bits<Word, W>(bit_length(q[i]))) return false;
  }
  return true;
}

template <class Word, int W>
GREL_HD bool is_small(const words<Word, W>& x, typename words<Word, W>::word_type v) {
  for (int i = 1; i < W; ++i) {
    if (x.w[i] != 0) return false;
  }
  return x.w[0] == v;
}

// q is odd, so q - 1 differs from q in word 0 only.
template <class Word, int W>
GREL_HD bool is_minus_one(const words<Word, W>& r, const words<Word, W>& q) {
  for (int i = 1; i < W; ++i) {
    if (r.w[i] != q.w[i]) return false;
  }
  return r.w[0] == q.w[0] - 1;
}

// The low n 32-bit words of x; words beyond x are 0.
template <class Word, int W>
GREL_HD void to_words32(const words<Word, W>& x, uint32_t* out, int n) {
  constexpr int per_word = bits_of<Word> / 32;
  for (int i = 0; i < n; ++i) {
    const int at = i / per_word;
    out[i] = at < W ? static_cast<uint32_t>(x.w[at] >> (32 * (i % per_word))) : 0u;
  }
}

}  // namespace arith_montgomery
