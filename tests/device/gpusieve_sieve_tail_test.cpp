// ClrSieve through gpusieve_clear_tail: bits first .. end - 1 cleared, every other bit
// as it was (word view), and a short final segment sieved and trimmed as class
// processing does it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "device/gpusieve_sieve_device.h"
#include "device/gpusieve_sieve_oracle.h"

namespace {

using gpusieve_test::SieveDevice;

struct tail_case {
  uint32_t first;
  uint32_t end;
};

void PrintTo(const tail_case& c, std::ostream* out) { *out << c.first << ".." << c.end; }

constexpr uint32_t segment_bits = 4u << 20;

const tail_case tail_cases[] = {
    {1, 8192},                                // one candidate left, process size 8192
    {1, 65536},                               // process size 65536
    {10000, 16384},                           // the worked example
    {5, 6},                                   // one bit inside a word
    {31, 33},                                 // across a word boundary
    {32, 64},                                 // exactly one word
    {100, 65635},                             // more words than threads, unaligned
    {65500, 65600},                           // across a sieve block
    {segment_bits - 65535, segment_bits},     // the end of the segment
    {segment_bits - 8191, segment_bits - 1},  // ends inside the last word
};

class ClearTail : public ::testing::TestWithParam<tail_case> {};

TEST_P(ClearTail, ClearsBitsFirstToEndAndNothingElse) {
  const tail_case c = GetParam();
  SieveDevice device({0, 61}, 54);
  ASSERT_EQ(device.size(), segment_bits);
  std::mt19937 random(c.first ^ c.end);
  std::vector<uint32_t> pattern(segment_bits / 32);
  for (uint32_t& word : pattern) word = random();
  device.write_bit_array(pattern);

  gpusieve_clear_tail(device.state, c.first, c.end);

  const std::vector<uint8_t> bytes = device.bit_array();
  std::vector<uint32_t> words(pattern.size());
  std::memcpy(words.data(), bytes.data(), bytes.size());
  for (uint32_t j = 0; j < segment_bits; ++j) {
    const bool before = (pattern[j / 32] >> (j % 32)) & 1;
    const bool after = (words[j / 32] >> (j % 32)) & 1;
    ASSERT_EQ(after, before && (j < c.first || j >= c.end)) << "bit " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearTail, ::testing::ValuesIn(tail_cases));

// The last segment of a class with 10000 candidates left and a process size of 8192:
// one sieve block sieved, bits 10000 to 16383 cleared, the candidates below sieved.
TEST(ClearTail, ShortFinalSegmentIsSievedAndTrimmed) {
  const gpusieve_oracle::number form{1, 40};
  SieveDevice device(form, 6454);
  const uint64_t k = 4620 * 123 + 1;
  gpusieve_init_exponent(device.state);
  gpusieve_init_class(device.state, k);
  std::vector<uint32_t> ones(segment_bits / 32, 0xFFFFFFFFu);
  device.write_bit_array(ones);

  gpusieve_sieve_segment(device.state, 16384);
  gpusieve_clear_tail(device.state, 10000, 16384);

  const std::vector<uint8_t> bits = device.bit_array();
  const auto verdict = gpusieve_test::check_segment(bits, 10000, gpusieve_oracle::first_primes(device.prime_count()),
                                                    gpusieve_oracle::candidate(form, k), gpusieve_oracle::step(form));
  gpusieve_test::expect_sound(verdict, "final segment");
  for (uint32_t j = 10000; j < 16384; ++j) ASSERT_FALSE(gpusieve_test::byte_view_bit(bits, j)) << j;
  // One sieve block only: the rest of the array keeps what it had.
  for (uint32_t j = 65536; j < segment_bits; ++j) ASSERT_TRUE(gpusieve_test::byte_view_bit(bits, j)) << j;
}

}  // namespace
