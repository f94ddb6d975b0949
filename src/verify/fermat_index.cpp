// Which F_m a Fermat factor divides: 2^(2^m) mod q for m from E - 2 down until it is not 1.
#include "verify/fermat_index.h"

#include <cassert>
#include <cstring>

#include "driver/result_layout.h"
#include "verify/bignum.h"

namespace {

// The search ends at F_5 without a test; assignments start at E = 28, far above.
constexpr int LOWEST_INDEX = 5;

// x = 2^(2^m) mod q, from 2^(2^4) by m - 4 squarings.
void power_of_power_of_two(int m, uint32_t* q, uint32_t* x) {
  x[0] = 1;
  x[1] = 65536;
  for (int i = 0; i < m - 4; ++i) {
    bignum_mul(x, x, x);
    bignum_mod(x, q, x);
  }
}

bool is_one(uint32_t* x) {
  bignum_normalize(x);
  return x[0] == 1 && x[1] == 1;
}

}  // namespace

// A prime q dividing F_m has 2^(2^m) = -1 mod q and 2^(2^j) = 1 for every j
// above m, so the search from E - 2 downwards stops exactly at m.
int fermat_index(const run_state& state, int index) {
  const uint32_t length = result_layout::record_length(state.h_RES);
  assert(length > 0 && length < BIGNUM_ELEMENTS && result_layout::record_fits(static_cast<uint32_t>(index), length));
  uint32_t q[BIGNUM_ELEMENTS];
  q[0] = length;
  std::memcpy(q + 1, result_layout::factor_record(state.h_RES, static_cast<uint32_t>(index)), length * sizeof(uint32_t));

  int m = static_cast<int>(state.exponent) - 2;
  while (m > LOWEST_INDEX) {
    uint32_t x[BIGNUM_ELEMENTS];
    power_of_power_of_two(m, q, x);
    if (!is_one(x)) return m;
    --m;
  }
  return m;
}
