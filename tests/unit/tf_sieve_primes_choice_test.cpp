// The automatic sieving-prime count: the table on a GPU, and on the host device the count
// whose class costs least, checked against the same cost taken over the exact primes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/run_state.h"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_tables.h"
#include "settings/settings.h"
#include "support/stage_state.h"
#include "tf/candidate_space.h"
#include "tf/sieve_primes_choice.h"

namespace {

// The primes up to limit, by a plain sieve of Eratosthenes.
std::vector<uint32_t> primes_up_to(uint32_t limit) {
  std::vector<bool> composite(limit + 1);
  std::vector<uint32_t> primes;
  for (uint32_t n = 2; n <= limit; ++n) {
    if (composite[n]) continue;
    primes.push_back(n);
    for (uint64_t m = uint64_t{n} * n; m <= limit; m += n) composite[m] = true;
  }
  return primes;
}

// The first 1075766 primes (the largest count) end below 2^24.
const std::vector<uint32_t>& first_primes() {
  static const std::vector<uint32_t> primes = primes_up_to(1u << 24);
  return primes;
}

// The host device's 48 KiB a block, and the default GPUSieveProcessSize.
constexpr std::size_t shared_limit = 48 * 1024;
constexpr int process_bits = 8 * 1024;

int fewest() { return fewest_automatic_sieve_primes(process_bits, shared_limit); }

// The valid counts the tables take, from the fewest automatic one on.
std::vector<uint32_t> table_counts() {
  std::vector<uint32_t> counts;
  for (uint32_t rows = 0; rows <= gpusieve_row_count(SIEVE_PRIMES_MAX); ++rows) {
    const uint32_t count = sieve_layout::sieve_primes(rows);
    if (sieve_layout::is_valid_row_count(rows) && count >= static_cast<uint32_t>(fewest())) {
      counts.push_back(count);
    }
  }
  return counts;
}

// A class's time as class_cost_ns models it, but with the exact share of survivors and
// the exact sum of 1/q over the sieving primes from 13 on.
std::vector<double> exact_costs(const class_work& work, const sieve_costs& costs, const std::vector<uint32_t>& counts) {
  const std::vector<uint32_t>& primes = first_primes();
  const uint64_t blocks = (work.bits + 65535) / 65536;
  const double per_prime = costs.set_up_ns + static_cast<double>(work.segments) * costs.first_block_ns +
                           static_cast<double>(blocks - std::min(blocks, work.segments)) * costs.block_ns;
  std::vector<double> result;
  double survivors = 1;
  double reciprocals = 0;
  std::size_t used = 5;  // 2 to 11 go to the classes
  for (const uint32_t count : counts) {
    for (; used < count; ++used) {
      survivors *= 1 - 1.0 / primes[used];
      reciprocals += 1.0 / primes[used];
    }
    const double bits = static_cast<double>(work.bits);
    result.push_back(count * per_prime + bits * costs.clear_ns * reciprocals + bits * survivors * work.test_ns);
  }
  return result;
}

struct work_case {
  const char* name;
  class_work work;
};

// Short and whole stages, one and many sieve blocks and segments, cheap and dear tests.
const work_case work_cases[] = {
    {"MM31 60 to 61", {58103, 1, 42}},
    {"MM127 185 bits, 5e7 k", {10823, 1, 1363}},
    {"MM127 185 bits, 1e9 k", {216451, 1, 1363}},
    {"E = 30, 64 to 65 bits", {3718587, 1, 59}},
    {"E = 202 230 bits, 2e7 k", {4330, 1, 2006}},
    {"eight segments", {uint64_t{1} << 30, 8, 300}},
    {"a tiny class", {500, 1, 20}},
};

TEST(HostSievePrimes, ChoiceCostsWithinATenthOfAPerCentOfTheExactCheapestTableCount) {
  const std::vector<uint32_t> counts = table_counts();
  for (const work_case& c : work_cases) {
    const std::vector<double> exact = exact_costs(c.work, HOST_SIEVE_COSTS, counts);
    const double cheapest = *std::min_element(exact.begin(), exact.end());
    const int chosen = cheapest_sieve_primes(c.work, HOST_SIEVE_COSTS, fewest());
    const auto at = std::find(counts.begin(), counts.end(), static_cast<uint32_t>(chosen));
    ASSERT_NE(at, counts.end()) << c.name << ": " << chosen << " is no count the tables take";
    EXPECT_LE(exact[at - counts.begin()], 1.001 * cheapest) << c.name << ": " << chosen << " primes";
  }
}

// Dearer tests, and longer classes for the same sieve blocks, are worth more primes.
TEST(HostSievePrimes, DearerTestsAndLongerClassesTakeNoFewerPrimes) {
  for (const work_case& c : work_cases) {
    class_work dearer = c.work;
    dearer.test_ns *= 2;
    EXPECT_GE(cheapest_sieve_primes(dearer, HOST_SIEVE_COSTS, fewest()), cheapest_sieve_primes(c.work, HOST_SIEVE_COSTS, fewest()))
        << c.name;
  }
  const int short_class = cheapest_sieve_primes({5000, 1, 1363}, HOST_SIEVE_COSTS, fewest());
  const int whole_block = cheapest_sieve_primes({65536, 1, 1363}, HOST_SIEVE_COSTS, fewest());
  EXPECT_LT(short_class, whole_block);
}

TEST(HostSievePrimes, NoClassGoesBelowTheFewestCount) {
  for (const int floor : {fewest(), 21814, 300598}) {
    EXPECT_EQ(cheapest_sieve_primes({1, 1, 1}, HOST_SIEVE_COSTS, floor), floor);
    EXPECT_EQ(cheapest_sieve_primes({0, 0, 0}, HOST_SIEVE_COSTS, floor), floor);
    EXPECT_GE(cheapest_sieve_primes({58103, 1, 42}, HOST_SIEVE_COSTS, floor), floor);
  }
}

// The fewest count lets a factor-test block list its survivors in the device's shared
// memory: 30% of its bits as words from 1846 primes, 24% from 21814, 22% from 67894.
TEST(AutomaticSievePrimes, FewestCountFitsTheBlocksOfTheProcessSize) {
  struct fewest_case {
    int process_kbits;
    int host_device;  // 1846 also where no count fits
  };
  for (const fewest_case c : {fewest_case{8, 1846}, fewest_case{32, 1846}, fewest_case{40, 21814},
                              fewest_case{48, 21814}, fewest_case{64, 1846}}) {
    const int count = fewest_automatic_sieve_primes(c.process_kbits * 1024, shared_limit);
#ifdef GREL_HOST_DEVICE
    EXPECT_EQ(count, c.host_device) << c.process_kbits << "K bits";
#else
    EXPECT_EQ(count, 90678) << c.process_kbits << "K bits";
#endif
    EXPECT_EQ(count, static_cast<int>(sieve_layout::sieve_primes(gpusieve_row_count(count))));
  }
}

// A stage's count is the GPU's table in a cuda build, and the host device's cheapest for
// the stage's own classes in a host build.
TEST(StageSievePrimes, TheBuildsOwnChoiceForEachStage) {
  struct stage {
    int is_fermat;
    uint32_t exponent;
    int bit_min;
    uint64_t k_span;  // 0: the whole stage
  };
  for (const stage s : {stage{0, 31, 60, 0}, stage{0, 61, 90, 0}, stage{0, 127, 185, 50000000},
                        stage{1, 30, 64, 0}, stage{1, 202, 229, 20000000}}) {
    const uint64_t k_min = s.k_span == 0 ? 0 : calculate_k_min(s.is_fermat, s.exponent, s.bit_min);
    run_state state =
        grel_test::one_stage(s.is_fermat, s.exponent, s.bit_min, k_min, s.k_span == 0 ? 0 : k_min + s.k_span - 1);
    state.gpusieve_size = 128 << 20;
    state.gpusieve_process_size = process_bits;
#ifdef GREL_HOST_DEVICE
    const class_work work = host_class_work(state);
    const k_range range =
        effective_k_range(s.is_fermat, s.exponent, state.bit_min, state.bit_max_stage, state.k_min, state.k_max);
    EXPECT_EQ(work.bits, (range.hi - range.lo) / NUM_CLASSES + 1);
    EXPECT_EQ(work.segments, 1u);
    EXPECT_GT(work.test_ns, 0);
    EXPECT_EQ(stage_sieve_primes(state), cheapest_sieve_primes(work, HOST_SIEVE_COSTS, fewest()));
#else
    EXPECT_EQ(stage_sieve_primes(state), gpusieve_auto_primes(state.bit_max_stage, s.exponent));
#endif
  }
}

}  // namespace
