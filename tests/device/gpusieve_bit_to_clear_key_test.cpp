// gpusieve_init_exponent computes the step inverses once per (exponent, is_fermat,
// bit_max_stage): the inverse words are planted with zeros between calls, and a call
// with the same key must leave them so, while any change of the key recomputes them.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/gpusieve_sieve_device.h"
#include "device/gpusieve_sieve_oracle.h"

namespace {

using gpusieve_test::SieveDevice;

// Inverse words of pairs 5 .. K - 1.
std::vector<uint32_t> inverses(const SieveDevice& device) {
  const std::vector<int32_t> rowinfo = device.rowinfo();
  std::vector<uint32_t> words;
  for (uint32_t i = sieve_layout::first_sieved_position; i < device.prime_count(); ++i) {
    words.push_back(static_cast<uint32_t>(rowinfo[sieve_layout::pair_word(i) + 1]));
  }
  return words;
}

void plant_zero_inverses(SieveDevice& device) {
  std::vector<int32_t> rowinfo = device.rowinfo();
  for (uint32_t i = sieve_layout::first_sieved_position; i < device.prime_count(); ++i) {
    rowinfo[sieve_layout::pair_word(i) + 1] = 0;
  }
  device.write_rowinfo(rowinfo);
}

// Every inverse word inverts the step of q for the state's number modulo its prime.
void expect_step_inverses(const SieveDevice& device) {
  const gpusieve_oracle::number form{device.state.is_fermat, device.state.exponent};
  const mpz_class step = gpusieve_oracle::step(form);
  const std::vector<uint32_t> primes = gpusieve_oracle::first_primes(device.prime_count());
  const std::vector<uint32_t> words = inverses(device);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t p = primes[sieve_layout::first_sieved_position + i];
    const uint64_t step_mod = mpz_fdiv_ui(step.get_mpz_t(), p);
    ASSERT_EQ(step_mod * words[i] % p, 1u) << "p " << p << " exponent " << form.exponent;
  }
}

bool all_zero(const std::vector<uint32_t>& words) {
  for (uint32_t w : words) {
    if (w != 0) return false;
  }
  return true;
}

TEST(InverseKey, InversesAreComputedOnlyWhenExponentFormOrStageChanges) {
  SieveDevice device({0, 61}, 310, 4, 80);
  gpusieve_init_exponent(device.state);
  EXPECT_EQ(gpusieve_inverse_key, (inverse_key{61, 0, 80}));
  expect_step_inverses(device);

  // The next class of the stage, or a new assignment of the same number and stage.
  plant_zero_inverses(device);
  gpusieve_init_exponent(device.state);
  EXPECT_TRUE(all_zero(inverses(device)));

  struct change {
    const char* what;
    void (*apply)(run_state&);
  };
  const change changes[] = {
      {"bit_max_stage", [](run_state& s) { s.bit_max_stage = 81; }},
      {"is_fermat", [](run_state& s) { s.is_fermat = 1; }},
      {"exponent", [](run_state& s) { s.exponent = 63; }},
      {"back to the first number", [](run_state& s) {
         s.is_fermat = 0;
         s.exponent = 61;
         s.bit_max_stage = 80;
       }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    plant_zero_inverses(device);
    c.apply(device.state);
    gpusieve_init_exponent(device.state);
    EXPECT_EQ(gpusieve_inverse_key,
              (inverse_key{device.state.exponent, device.state.is_fermat, device.state.bit_max_stage}));
    expect_step_inverses(device);
  }
}

// Each number form and double Mersenne exponent picks the kernel of its own number.
TEST(InverseKey, EveryNumberGetsTheInversesOfItsOwnStep) {
  const gpusieve_oracle::number numbers[] = {{0, 31}, {0, 61}, {0, 89}, {0, 107}, {0, 127},
                                             {0, 17}, {1, 28}, {1, 100}, {1, 223}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.exponent);
    SieveDevice device(n, 6966);
    gpusieve_init_exponent(device.state);
    expect_step_inverses(device);
  }
}

}  // namespace
