// What each atomic function of the host build stores and returns, as CUDA defines it.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "hostgpu/atomics.h"

namespace {

// Runs atomic functions on ordinary host variables through tables of cases, one table for unsigned
// and one for int. Each case holds a starting value, a lambda that applies one atomic with its
// operands already bound, the value the call must return and the value it must leave in memory. A
// test loops over its table, gives every case its own variable, makes the call through the
// variable's address and then compares both results. The cases run one after another on a single
// thread, so they check arithmetic and return values, not behaviour under contention.
template <typename T>
struct AtomicCase {
  std::string what;
  T before;
  std::function<T(T*)> call;
  T returned;  // CUDA returns the old value
  T after;
};

TEST(HostAtomicFunctions, UnsignedOperationsStoreAndReturnAsCuda) {
  // Wrapping is modulo 2^32: 0xfffffffe + 3 leaves 1, and 1 - 2 leaves 0xffffffff. The inc rows
  // pin the rule that an old value at or above the limit becomes 0 and a smaller one grows by 1,
  // so 9 with limit 5 gives 0, not 10.
  const AtomicCase<unsigned> cases[] = {
      {"add", 5, [](unsigned* a) { return atomicAdd(a, 7u); }, 5, 12},
      {"add wraps", 0xfffffffeu, [](unsigned* a) { return atomicAdd(a, 3u); }, 0xfffffffeu, 1},
      {"sub wraps", 1, [](unsigned* a) { return atomicSub(a, 2u); }, 1, 0xffffffffu},
      {"exchange", 9, [](unsigned* a) { return atomicExch(a, 4u); }, 9, 4},
      {"or", 0x0f, [](unsigned* a) { return atomicOr(a, 0xf0u); }, 0x0f, 0xff},
      {"and", 0x3c, [](unsigned* a) { return atomicAnd(a, 0x0fu); }, 0x3c, 0x0c},
      {"CAS that matches", 6, [](unsigned* a) { return atomicCAS(a, 6u, 8u); }, 6, 8},
      {"CAS that does not", 6, [](unsigned* a) { return atomicCAS(a, 5u, 8u); }, 6, 6},
      {"inc below the limit", 3, [](unsigned* a) { return atomicInc(a, 5u); }, 3, 4},
      {"inc at the limit wraps to 0", 5, [](unsigned* a) { return atomicInc(a, 5u); }, 5, 0},
      {"inc above the limit wraps to 0", 9, [](unsigned* a) { return atomicInc(a, 5u); }, 9, 0},
      {"inc with limit 0", 0, [](unsigned* a) { return atomicInc(a, 0u); }, 0, 0},
      {"inc with the largest limit", 0xfffffffeu, [](unsigned* a) { return atomicInc(a, 0xffffffffu); },
       0xfffffffeu, 0xffffffffu},
      {"min takes the smaller", 7, [](unsigned* a) { return atomicMin(a, 3u); }, 7, 3},
      {"min keeps the smaller", 2, [](unsigned* a) { return atomicMin(a, 3u); }, 2, 2},
      {"min is unsigned", 1, [](unsigned* a) { return atomicMin(a, 0x80000000u); }, 1, 1},
      {"max takes the larger", 2, [](unsigned* a) { return atomicMax(a, 0x80000000u); }, 2, 0x80000000u},
      {"max keeps the larger", 9, [](unsigned* a) { return atomicMax(a, 3u); }, 9, 9},
  };
  for (const AtomicCase<unsigned>& c : cases) {
    // A fresh copy per case keeps one case's store from becoming the next one's input.
    unsigned word = c.before;
    EXPECT_EQ(c.call(&word), c.returned) << c.what;
    // Checked after the call above, which is what changes word.
    EXPECT_EQ(word, c.after) << c.what;
  }
}

TEST(HostAtomicFunctions, SignedOperationsStoreAndReturnAsCuda) {
  // Operands with the sign bit set tell signed comparison from unsigned: min of 1 and -5 must
  // store -5, although -5 read as unsigned is the larger.
  const AtomicCase<int> cases[] = {
      {"add of a negative", 5, [](int* a) { return atomicAdd(a, -7); }, 5, -2},
      {"add wraps", INT_MAX, [](int* a) { return atomicAdd(a, 1); }, INT_MAX, INT_MIN},
      {"sub", -3, [](int* a) { return atomicSub(a, 4); }, -3, -7},
      {"exchange", -1, [](int* a) { return atomicExch(a, 12); }, -1, 12},
      {"or", 1, [](int* a) { return atomicOr(a, INT_MIN); }, 1, INT_MIN + 1},
      {"and", -1, [](int* a) { return atomicAnd(a, 0x55); }, -1, 0x55},
      {"CAS that matches", -4, [](int* a) { return atomicCAS(a, -4, 4); }, -4, 4},
      {"CAS that does not", -4, [](int* a) { return atomicCAS(a, 4, 0); }, -4, -4},
      {"min is signed", 1, [](int* a) { return atomicMin(a, -5); }, 1, -5},
      {"min keeps the smaller", INT_MIN, [](int* a) { return atomicMin(a, 0); }, INT_MIN, INT_MIN},
      {"max is signed", -9, [](int* a) { return atomicMax(a, -2); }, -9, -2},
      {"max keeps the larger", 3, [](int* a) { return atomicMax(a, INT_MIN); }, 3, 3},
  };
  for (const AtomicCase<int>& c : cases) {
    int word = c.before;
    EXPECT_EQ(c.call(&word), c.returned) << c.what;
    EXPECT_EQ(word, c.after) << c.what;
  }
}

}  // namespace
