// The k of a decimal factor q, as 2k(2^p - 1) + 1 or k*2^e + 1, computed with GMP.
#include "tools/factor_k.h"

#include <gmp.h>

namespace {

// GMP integers that clear themselves.
struct integer {
  mpz_t value;
  integer() { mpz_init(value); }
  ~integer() { mpz_clear(value); }
  integer(const integer&) = delete;
  integer& operator=(const integer&) = delete;
};

}  // namespace

bool factor_k(int is_fermat, uint32_t exponent, const std::string& q, uint64_t& k) {
  integer rest;
  integer step;
  if (mpz_set_str(rest.value, q.c_str(), 10) != 0 || mpz_sgn(rest.value) <= 0) return false;
  mpz_sub_ui(rest.value, rest.value, 1);
  // The distance between candidates: 2^e, or 2 * (2^p - 1).
  mpz_ui_pow_ui(step.value, 2, exponent);
  if (!is_fermat) {
    mpz_sub_ui(step.value, step.value, 1);
    mpz_mul_2exp(step.value, step.value, 1);
  }
  if (!mpz_divisible_p(rest.value, step.value)) return false;
  mpz_divexact(rest.value, rest.value, step.value);
  if (mpz_sgn(rest.value) == 0 || mpz_sizeinbase(rest.value, 2) > 64) return false;
  uint64_t word = 0;
  // The size test above keeps the export to the one word that has room for it.
  mpz_export(&word, nullptr, -1, sizeof word, 0, 0, rest.value);
  k = word;
  return true;
}
