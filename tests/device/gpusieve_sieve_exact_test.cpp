// SegSieve bit for bit: a sieved segment clears exactly the bits b, b + p, b + 2p, ...
// of every sieving prime p from the bit to clear b that pinfo holds for it, and no other
// bit. The expected bits come from the tables read back and a plain loop per prime, so
// any fast path of the kernel (first block, later blocks, every group's decoding and
// hit rule) must match them exactly. Cases cover every group layout, one-block
// segments, whole segments and the segments after advances.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "device/gpusieve_sieve_device.h"
#include "device/gpusieve_sieve_oracle.h"

namespace {

using gpusieve_oracle::number;
using gpusieve_test::SieveDevice;

struct exact_case {
  const char* name;
  number form;
  int primes;  // 54 + 256·R
  uint64_t k;
  uint64_t bits;  // bits sieved per segment: one block or the whole 1 Mi segment
  int segments;
};

void PrintTo(const exact_case& c, std::ostream* out) { *out << c.name; }

constexpr uint64_t block = 65536;
constexpr uint64_t segment = 1u << 20;

const exact_case exact_cases[] = {
    {"MM31_R0_one_block", {0, 31}, 54, 4620 * 3 + 1, block, 2},
    {"MM61_R4_whole", {0, 61}, 1078, 4620 * 77 + 13, segment, 2},
    {"MM89_R25_whole", {0, 89}, 6454, 123456789, segment, 2},
    {"F30_R30_one_block", {1, 30}, 7734, 4620 * 1000 + 7, block, 3},
    {"MM127_R49_whole", {0, 127}, 12598, (uint64_t{1} << 40) + 5, segment, 2},
    {"MM31_R354_one_block", {0, 31}, 90678, 4620 * 12345 + 1, block, 2},
    {"F200_R354_whole", {1, 200}, 90678, 4620 * 999 + 11, segment, 2},
    {"MM61_R1122_one_block", {0, 61}, 287286, (uint64_t{1} << 50) + 3, block, 2},
    {"F64_R4202_whole", {1, 64}, 1075766, 4620 * 31 + 17, segment, 2},
};

// The segment's bits (word view, bit j in bit j % 32 of word j / 32) that a sieve
// clearing every slot's progression from its bit to clear leaves.
std::vector<uint32_t> expected_bits(const SieveDevice& device, uint64_t bits) {
  std::vector<uint32_t> words(bits / 32, 0xFFFFFFFFu);
  const std::vector<uint32_t> pinfo = device.pinfo();
  for (const auto& slot : gpusieve_test::prime_slots(device.rowinfo(), device.rows())) {
    const uint32_t b = gpusieve_test::bit_to_clear_in(slot, pinfo);
    EXPECT_LT(b, slot.prime) << "position " << slot.position;
    for (uint64_t j = b; j < bits; j += slot.prime) words[j / 32] &= ~(1u << (j % 32));
  }
  return words;
}

std::vector<uint32_t> sieved_bits(const SieveDevice& device, uint64_t bits) {
  const std::vector<uint8_t> bytes = device.bit_array();
  std::vector<uint32_t> words(bits / 32);
  for (uint64_t j = 0; j < bits; ++j) {
    if (gpusieve_test::byte_view_bit(bytes, j)) words[j / 32] |= 1u << (j % 32);
  }
  return words;
}

class ExactSieve : public ::testing::TestWithParam<exact_case> {};

TEST_P(ExactSieve, ClearsEveryProgressionFromItsBitToClearAndNothingElse) {
  const exact_case& c = GetParam();
  SieveDevice device(c.form, c.primes, 1);
  ASSERT_EQ(device.prime_count(), static_cast<uint32_t>(c.primes));
  gpusieve_init_exponent(device.state);
  gpusieve_init_class(device.state, c.k);
  for (int s = 0; s < c.segments; ++s) {
    if (s > 0) gpusieve_advance(device.state);
    gpusieve_sieve_segment(device.state, c.bits);
    const std::vector<uint32_t> expected = expected_bits(device, c.bits);
    const std::vector<uint32_t> sieved = sieved_bits(device, c.bits);
    for (size_t w = 0; w < expected.size(); ++w) {
      ASSERT_EQ(sieved[w], expected[w]) << c.name << " segment " << s << ", bits " << 32 * w << " to "
                                        << 32 * w + 31 << " (sieve block " << 32 * w / block << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactSieve, ::testing::ValuesIn(exact_cases),
                         [](const ::testing::TestParamInfo<exact_case>& info) { return info.param.name; });

}  // namespace
