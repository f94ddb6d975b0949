// The GPU sieve set up on the host device for one number and prime count, the device
// tables read back, and the check of a sieved bit array against the oracle.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "device/gpusieve_sieve_oracle.h"
#include "driver/run_state.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "gpusieve/segsieve.cuh"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_state.h"
#include "hostgpu/gpu_runtime.h"

namespace gpusieve_test {

// A run_state with fresh sieve tables of `primes` primes and a segment of size_mi Mi bits.
class SieveDevice {
 public:
  SieveDevice(const gpusieve_oracle::number& n, int primes, int size_mi = 4, int bit_max_stage = 70) {
    run_state_init(state);
    state.is_fermat = n.is_fermat;
    state.exponent = n.exponent;
    state.bit_min = bit_max_stage - 1;
    state.bit_max = bit_max_stage;
    state.bit_max_stage = bit_max_stage;
    state.gpusieve_size = size_mi << 20;
    state.gpusieve_primes = primes;
    state.gpusieve_primes_auto = 0;
    state.gpusieve_process_size = 8192;
    gpusieve_init(state);
  }
  // Forgets tables and step inverses, for the next case's fresh set-up.
  ~SieveDevice() { gpusieve_release(state); }
  SieveDevice(const SieveDevice&) = delete;
  SieveDevice& operator=(const SieveDevice&) = delete;

  uint32_t rows() const { return gpusieve_rows; }
  uint32_t prime_count() const { return sieve_layout::sieve_primes(gpusieve_rows); }
  uint64_t size() const { return static_cast<uint64_t>(state.gpusieve_size); }

  std::vector<uint32_t> pinfo() const {
    return read<uint32_t>(state.d_pinfo, sieve_layout::pinfo_words(rows()));
  }
  std::vector<int32_t> rowinfo() const {
    return read<int32_t>(state.d_rowinfo, sieve_layout::rowinfo_words(rows()));
  }
  std::vector<uint8_t> bit_array() const { return read<uint8_t>(state.d_bitarray, size() / 8); }

  void write_pinfo(const std::vector<uint32_t>& words) { write(state.d_pinfo, words); }
  void write_rowinfo(const std::vector<int32_t>& words) { write(state.d_rowinfo, words); }
  void write_bit_array(const std::vector<uint32_t>& words) { write(state.d_bitarray, words); }

  run_state state{};

 private:
  template <typename T>
  static std::vector<T> read(const void* device, size_t count) {
    std::vector<T> host(count);
    EXPECT_EQ(cudaMemcpy(host.data(), device, count * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
    return host;
  }
  template <typename T>
  static void write(void* device, const std::vector<T>& host) {
    EXPECT_EQ(cudaMemcpy(device, host.data(), host.size() * sizeof(T), cudaMemcpyHostToDevice), cudaSuccess);
  }
};

// Where a sieving prime keeps its bit to clear: the word of pinfo and the bits of that
// word that are not the bit to clear.
struct prime_slot {
  uint32_t position;
  uint32_t prime;
  uint32_t word;
  uint32_t mask;
};

// Every sieving prime's slot: the primes 13 to 251 in the reserved block, the row primes
// through rowinfo's four entries of their row.
inline std::vector<prime_slot> prime_slots(const std::vector<int32_t>& rowinfo, uint32_t rows) {
  std::vector<prime_slot> slots;
  auto prime_at = [&](uint32_t position) {
    return static_cast<uint32_t>(rowinfo[sieve_layout::pair_word(position)]);
  };
  for (uint32_t i = sieve_layout::first_sieved_position; i < sieve_layout::row_free_primes; ++i) {
    slots.push_back({i, prime_at(i), segsieve::reserved_word(i), 0});
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const auto offset = static_cast<uint32_t>(rowinfo[sieve_layout::rowinfo_offset + r]);
    const auto first = static_cast<uint32_t>(rowinfo[sieve_layout::rowinfo_position + r]);
    const auto step = static_cast<uint32_t>(rowinfo[sieve_layout::rowinfo_step + r]);
    const auto mask = static_cast<uint32_t>(rowinfo[sieve_layout::rowinfo_mask + r]);
    for (uint32_t c = 0; c < sieve_layout::row_primes; ++c) {
      slots.push_back({first + c * step, prime_at(first + c * step), offset / 4 + c, mask});
    }
  }
  return slots;
}

inline uint32_t bit_to_clear_in(const prime_slot& slot, const std::vector<uint32_t>& pinfo) {
  return pinfo[slot.word] & ~slot.mask;
}

inline bool byte_view_bit(const std::vector<uint8_t>& bytes, uint64_t j) { return (bytes[j / 8] >> (j % 8)) & 1; }

// What a segment's bits [0, bits) must look like, from the oracle's bits to clear of the
// given primes (positions 5.. of the first-primes list) for the segment's first
// candidate q0, compared with the sieved bit array (byte view).
struct segment_verdict {
  uint64_t survivors_cleared = 0;  // a candidate without a sieving prime factor lost
  uint64_t small_missed = 0;       // a candidate divisible by 13..251 left set
  uint64_t large_missed = 0;       // a candidate divisible only by larger primes left set
  uint64_t large_divisible = 0;
  uint64_t first_bad_bit = UINT64_MAX;
};

inline segment_verdict check_segment(const std::vector<uint8_t>& bytes, uint64_t bits,
                                     const std::vector<uint32_t>& primes, const mpz_class& q0,
                                     const mpz_class& step) {
  enum : uint8_t { survivor, small_factor, large_factor };
  std::vector<uint8_t> expected(bits, survivor);
  for (size_t i = sieve_layout::first_sieved_position; i < primes.size(); ++i) {
    const uint32_t p = primes[i];
    for (uint64_t j = gpusieve_oracle::bit_to_clear(q0, step, p); j < bits; j += p) {
      if (p <= 251) {
        expected[j] = small_factor;
      } else if (expected[j] == survivor) {
        expected[j] = large_factor;
      }
    }
  }
  segment_verdict verdict;
  for (uint64_t j = 0; j < bits; ++j) {
    const bool set = byte_view_bit(bytes, j);
    const bool bad = (expected[j] == survivor && !set) || (expected[j] == small_factor && set);
    if (bad && verdict.first_bad_bit == UINT64_MAX) verdict.first_bad_bit = j;
    verdict.survivors_cleared += expected[j] == survivor && !set;
    verdict.small_missed += expected[j] == small_factor && set;
    verdict.large_divisible += expected[j] == large_factor;
    verdict.large_missed += expected[j] == large_factor && set;
  }
  return verdict;
}

// The verdict's guarantees: no survivor cleared, every multiple of 13..251 cleared, and
// misses of larger primes rare (at most one in a million of their candidates).
inline void expect_sound(const segment_verdict& verdict, const std::string& what) {
  std::cout << what << ": larger-prime misses " << verdict.large_missed << " of " << verdict.large_divisible
            << "\n";
  EXPECT_EQ(verdict.survivors_cleared, 0u) << what << ", first bad bit " << verdict.first_bad_bit;
  EXPECT_EQ(verdict.small_missed, 0u) << what << ", first bad bit " << verdict.first_bad_bit;
  EXPECT_LE(verdict.large_missed * 1000000, verdict.large_divisible) << what;
}

}  // namespace gpusieve_test
