// Every factor-test kernel launched on the host device over crafted bit arrays, as class
// processing launches it, with GMP deciding which candidates are factors: the published
// factors are found, counted and recorded; records never reach the verification area,
// launches of one class add up, and every verification record checks out.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"
#include "support/entry_outcome.h"
#include "support/known_factors.h"
#include "tf/candidate_space.h"
#include "tf/kernel_selection.h"
#include "tf/kernel_table.h"
#include "verify/verify_launch.h"

namespace {

constexpr uint32_t process_bits = 8192;
constexpr uint32_t blocks = 2;
constexpr uint32_t segment_bits = process_bits * blocks;
// The least the host ever gives a block: 22% of its bits as words.
constexpr std::size_t shared_bytes = process_bits * 22 / 25;

mpz_class candidate(int is_fermat, uint32_t exponent, uint64_t k) {
  const mpz_class kk = mpz_class(std::to_string(k));
  if (is_fermat) return mpz_class(kk * (mpz_class(1) << exponent) + 1);
  return mpz_class(2 * kk * ((mpz_class(1) << exponent) - 1) + 1);
}

mpz_class residue(int is_fermat, uint32_t exponent, const mpz_class& q) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 2, is_fermat ? exponent - 2 : exponent);
  mpz_class r;
  mpz_powm(r.get_mpz_t(), mpz_class(2).get_mpz_t(), power.get_mpz_t(), q.get_mpz_t());
  return r;
}

// What the kernels report: factors of the number and, for Fermat numbers, of smaller ones.
bool reported(int is_fermat, uint32_t exponent, const mpz_class& q) {
  const mpz_class r = residue(is_fermat, exponent, q);
  return is_fermat ? (r == q - 1 || r == 1) : r == 2;
}

bool sieve_keeps(const mpz_class& q) {
  for (unsigned d = 2; d <= 251; ++d) {
    if (mpz_divisible_ui_p(q.get_mpz_t(), d)) return false;
  }
  return true;
}

mpz_class from_words(const uint32_t* words, uint32_t count) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), count, -1, sizeof(uint32_t), 0, 0, words);
  return value;
}

struct segment {
  int is_fermat;
  uint32_t exponent;
  int bit_max_stage;
  uint64_t k_base;
  std::vector<uint32_t> bits = std::vector<uint32_t>(segment_bits / 32, 0);

  uint64_t k(uint32_t bit) const { return k_base + uint64_t{NUM_CLASSES} * bit; }
  void set(uint32_t bit) { bits[bit / 32] |= 1u << (bit % 32); }
  bool is_set(uint32_t bit) const { return (bits[bit / 32] >> (bit % 32)) & 1u; }

  std::string text() const {
    return (is_fermat ? "k*2^" + std::to_string(exponent) + "+1" : "MM" + std::to_string(exponent)) + " stage to " +
           std::to_string(bit_max_stage) + ", k_base " + std::to_string(k_base);
  }
};

// Every `stride`-th bit whose k lies in [k_lo, k_hi] and whose q the sieve would keep.
void set_survivors(segment& s, uint64_t k_lo, uint64_t k_hi, uint32_t stride) {
  for (uint32_t bit = 0; bit < segment_bits; bit += stride) {
    const uint64_t k = s.k(bit);
    if (k >= k_lo && k <= k_hi && sieve_keeps(candidate(s.is_fermat, s.exponent, k))) s.set(bit);
  }
}

// A segment lies in one class: the first k from k on whose class can hold factors and
// whose q the sieve keeps.
uint64_t first_tested_k(int is_fermat, uint32_t exponent, uint64_t k) {
  while (!class_is_tested(is_fermat, exponent, k, 0) || !sieve_keeps(candidate(is_fermat, exponent, k))) ++k;
  return k;
}

class FactorTestLaunch : public testing::Test {
 protected:
  void SetUp() override {
    run_state_init(state);
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&state.d_RES), RESULT_WORDS * 4), cudaSuccess);
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&state.d_bitarray), segment_bits / 8), cudaSuccess);
    state.h_RES = host_words;
    state.gpusieve_process_size = process_bits;
    clear_results();
  }
  void TearDown() override {
    cudaFree(state.d_RES);
    cudaFree(state.d_bitarray);
  }

  // Word 0 cleared as at the start of a class; the rest holds a pattern no kernel writes.
  void clear_results() {
    std::vector<uint32_t> words(RESULT_WORDS, 0xA5A5A5A5u);
    words[0] = 0;
    cudaMemcpy(state.d_RES, words.data(), RESULT_WORDS * 4, cudaMemcpyHostToDevice);
  }

  void launch(const segment& s) {
    state.is_fermat = s.is_fermat;
    state.exponent = s.exponent;
    state.bit_max_stage = s.bit_max_stage;
    state.bit_min = s.bit_max_stage - 1;
    cudaMemcpy(state.d_bitarray, s.bits.data(), segment_bits / 8, cudaMemcpyHostToDevice);
    ASSERT_EQ(launch_factor_test(choose_launch_kernel(state), state, int96_from_k(s.k_base), blocks, shared_bytes),
              cudaSuccess);
    ASSERT_EQ(cudaThreadSynchronize(), cudaSuccess);
    cudaMemcpy(host_words, state.d_RES, RESULT_WORDS * 4, cudaMemcpyDeviceToHost);
  }

  std::multiset<mpz_class> recorded_factors() const {
    std::multiset<mpz_class> factors;
    const uint32_t count = host_words[0];
    const uint32_t length = host_words[1];
    for (uint32_t j = 0; j < count && 2 + (j + 1) * length <= 80; ++j) {
      factors.insert(from_words(host_words + 2 + j * length, length));
    }
    return factors;
  }

  // Launches s once and checks count, records and the verification record against GMP.
  void check_launch(const segment& s) {
    SCOPED_TRACE(s.text());
    std::multiset<mpz_class> expected;
    std::set<mpz_class> tested;
    for (uint32_t bit = 0; bit < segment_bits; ++bit) {
      if (!s.is_set(bit)) continue;
      const mpz_class q = candidate(s.is_fermat, s.exponent, s.k(bit));
      tested.insert(q);
      if (reported(s.is_fermat, s.exponent, q)) expected.insert(q);
    }
    ASSERT_FALSE(tested.empty());
    clear_results();
    launch(s);
    EXPECT_EQ(host_words[0], expected.size());
    if (!expected.empty()) {
      EXPECT_EQ(host_words[1], (choose_bound() + 31) / 32);
      EXPECT_EQ(recorded_factors(), expected);
    }
    const uint32_t lv = host_words[80];
    ASSERT_EQ(lv, (choose_bound() + 31) / 32);
    const mpz_class q = from_words(host_words + 81, lv);
    EXPECT_TRUE(tested.count(q)) << "the verification record names " << q << ", which is no set bit";
    EXPECT_EQ(from_words(host_words + 81 + lv, lv), residue(s.is_fermat, s.exponent, q));
    const auto check = grel_test::run_as_entry([&] { verify_launch(state, 1000); });
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.out, "");
  }

  // The bound in the name of the kernel the stage launches.
  uint32_t choose_bound() const {
    const std::string name = factor_test_kernel_name(choose_launch_kernel(state));
    return static_cast<uint32_t>(std::stoul(name.substr(std::string("plenox_barrett").size())));
  }

  run_state state{};
  uint32_t host_words[RESULT_WORDS] = {};
};

// Each kernel at the first and the last exponent it serves (no Fermat number below E = 28
// is searched), at the highest and the lowest bit level it is chosen for, with the
// largest and the smallest k of the stage.
TEST_F(FactorTestLaunch, EveryKernelAtTheEdgesOfItsStages) {
  const kernel_row* previous = nullptr;
  for (const kernel_row& row : kernel_rows()) {
    const bool follows = previous != nullptr && previous->is_fermat == row.is_fermat &&
                         previous->first_exponent == row.first_exponent;
    const uint32_t lowest_exponent = row.is_fermat ? std::max<uint32_t>(row.first_exponent, 28) : row.first_exponent;
    for (uint32_t exponent : std::set<uint32_t>{lowest_exponent, row.last_exponent}) {
      // Stages whose k fit 64 bits; the first stage of a number wide enough for a segment.
      const int top_level = std::min(row.highest_bit_level, static_cast<int>(exponent) + 64);
      const int lowest_level = follows ? previous->highest_bit_level + 1 : static_cast<int>(exponent) + 30;
      for (int level : std::set<int>{top_level, std::min(lowest_level, top_level)}) {
        const uint64_t k_lo = calculate_k_min(row.is_fermat, exponent, level - 1);
        const uint64_t k_hi = calculate_k_max(row.is_fermat, exponent, level);
        const uint64_t span = uint64_t{NUM_CLASSES} * (segment_bits - 1);
        for (uint64_t k_first : {k_hi > k_lo + span ? k_hi - span : k_lo, k_lo}) {
          segment s{row.is_fermat, exponent, level, first_tested_k(row.is_fermat, exponent, k_first)};
          set_survivors(s, k_lo, k_hi, k_hi - k_lo > uint64_t{NUM_CLASSES} * segment_bits ? 61 : 1);
          check_launch(s);
        }
      }
    }
    previous = &row;
  }
}

// A segment with published factor q of exponent e at bit 100 (or as high as its k allows).
segment with_published_factor(int is_fermat, uint32_t exponent, const mpz_class& q, uint64_t k) {
  const int bits = static_cast<int>(mpz_sizeinbase(q.get_mpz_t(), 2));
  const uint32_t bit = static_cast<uint32_t>(std::min<uint64_t>(100, (k - 1) / NUM_CLASSES));
  segment s{is_fermat, exponent, bits, k - uint64_t{NUM_CLASSES} * bit};
  set_survivors(s, 1, UINT64_MAX, 97);
  s.set(bit);
  return s;
}

TEST_F(FactorTestLaunch, PublishedFactorsAreFoundByTheKernelOfTheirStage) {
  for (const grel_test::known_factor& factor : grel_test::read_known_factors()) {
    const int is_fermat = factor.form == "F";
    const mpz_class q(factor.q);
    const uint64_t k = std::stoull(factor.k);
    segment s = with_published_factor(is_fermat, factor.exponent, q, k);
    SCOPED_TRACE("published factor " + factor.q);
    ASSERT_TRUE(reported(is_fermat, factor.exponent, q));
    check_launch(s);
  }
}

TEST_F(FactorTestLaunch, LaunchesOfAClassAddUpAndNoRecordReachesWord80) {
  const mpz_class q("87054709261955177");
  const segment s = with_published_factor(0, 31, q, 20269004);
  clear_results();
  // 26 records of 3 words fit below word 80; the count goes on past them.
  for (int launches = 1; launches <= 30; ++launches) {
    launch(s);
    ASSERT_EQ(host_words[0], static_cast<uint32_t>(launches));
  }
  std::multiset<mpz_class> expected;
  for (int j = 0; j < 26; ++j) expected.insert(q);
  EXPECT_EQ(recorded_factors(), expected);
  EXPECT_EQ(host_words[80], 3u);
}

TEST_F(FactorTestLaunch, ABlockWhoseBitsOverflowItsListTestsThemAll) {
  // Every bit set: far more candidates than the list holds. GMP decides for each.
  const mpz_class q("242557615644693265201");
  segment s = with_published_factor(0, 31, q, 56474845800);
  std::fill(s.bits.begin(), s.bits.end(), 0xFFFFFFFFu);
  std::multiset<mpz_class> expected;
  for (uint32_t bit = 0; bit < segment_bits; ++bit) {
    const mpz_class candidate_q = candidate(0, 31, s.k(bit));
    if (reported(0, 31, candidate_q)) expected.insert(candidate_q);
  }
  clear_results();
  launch(s);
  EXPECT_EQ(host_words[0], expected.size());
  EXPECT_EQ(recorded_factors(), expected);
}

TEST_F(FactorTestLaunch, ALaunchWithoutCandidatesLeavesTheResultsAlone) {
  const mpz_class q("87054709261955177");
  segment s = with_published_factor(0, 31, q, 20269004);
  clear_results();
  launch(s);
  uint32_t before[RESULT_WORDS];
  std::copy(std::begin(host_words), std::end(host_words), before);
  std::fill(s.bits.begin(), s.bits.end(), 0u);
  launch(s);
  EXPECT_TRUE(std::equal(std::begin(host_words), std::end(host_words), before));
}

}  // namespace
