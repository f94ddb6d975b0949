#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "checkpoint/checkpoint.h"

namespace {

uint32_t crc_of(const std::string& text) { return checkpoint_crc32(text.data(), text.size()); }

TEST(CheckpointCrc32, CheckValues) {
  const struct {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"abc", 0x2C17398C},
      {"123456789", 0x89A1897F},
      // A checkpoint line of grel 0.28 without its checksum: a fixed text, whatever the version.
      {"31 64 65 4294967298 8589934595 4620 0.28: 100 0", 0xE5E65C62},
  };
  for (const auto& c : cases) EXPECT_EQ(crc_of(c.text), c.crc) << c.text;
}

int iterations() {
  const char* knob = std::getenv("GREL_TEST_ITERATIONS");
  return knob != nullptr ? std::atoi(knob) : 200;
}

// Boost's CRC with the same parameters, taken as the reference, on random bytes of every
// value (a sign bit, a zero byte) and lengths.
TEST(CheckpointCrc32, AgreesWithBoostOnRandomText) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int i = 0; i < iterations(); ++i) {
    std::string text(random() % 130, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> reference;
    reference.process_bytes(text.data(), text.size());
    ASSERT_EQ(crc_of(text), reference.checksum()) << "seed " << seed << ", iteration " << i;
  }
}

}  // namespace
