// The pinfo and rowinfo images, decoded column by column the way the kernels read them,
// against an independent prime list and reciprocals computed here in integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_tables.h"
#include "gpusieve_tables_reference_primes.h"

namespace {

using gpusieve_test::reference_primes;

// The layout as documented, written out here rather than taken from sieve_layout.h.
constexpr uint32_t kRowinfoRows = 4224;
constexpr uint32_t kPairsWord = 16896;
constexpr uint32_t kReservedWords = 256;

struct Group {
  uint32_t first_row;
  uint32_t end_row;  // one past the group's last possible row
  uint32_t first_position;
  uint32_t shift;  // bits of the bit to clear
  uint32_t run;    // compressed rows per run
  bool nearest;    // nearest-form reciprocals
};

const Group kGroups[] = {
    {0, 25, 54, 16, 1, false},      {25, 26, 6454, 32, 1, false},   {26, 48, 6710, 18, 3, false},
    {48, 317, 12342, 20, 4, true},  {317, kRowinfoRows, 81206, 24, 4, true},
};

const Group& group_of_row(uint32_t r) {
  return *std::find_if(std::begin(kGroups), std::end(kGroups), [r](const Group& g) { return r < g.end_row; });
}

uint32_t ceiling_reciprocal(uint32_t p) { return static_cast<uint32_t>(((1ull << 32) + p - 1) / p); }
uint32_t nearest_reciprocal(uint32_t p) { return static_cast<uint32_t>(((1ull << 33) - p) / (2ull * p)); }

uint32_t prime_count(uint32_t rows) { return 54 + 256 * rows; }

// pinfo's size as documented: 1024 bytes, 2048 per group-1 row, 3072 for row 25, and
// 3072 + 1024·(n - 1) for each present group of n interleaved rows.
uint32_t documented_pinfo_bytes(uint32_t rows) {
  uint32_t bytes = 1024 + 2048 * std::min(rows, 25u) + (rows > 25 ? 3072 : 0);
  for (const Group& g : {kGroups[2], kGroups[3], kGroups[4]}) {
    const uint32_t n = rows > g.first_row ? std::min(rows, g.end_row) - g.first_row : 0;
    if (n > 0) bytes += 3072 + 1024 * (n - 1);
  }
  return bytes;
}

struct Images {
  std::vector<uint32_t> pinfo;
  std::vector<uint32_t> rowinfo;
  uint32_t bad_compress;
};

constexpr uint32_t kPadWords = 4096;  // beyond the image, must stay untouched

Images build_images(std::span<const uint32_t> primes, uint32_t rows) {
  Images images;
  images.pinfo.assign(sieve_layout::pinfo_words(rows) + kPadWords, 0);
  images.rowinfo.assign(sieve_layout::rowinfo_words(rows) + kPadWords, 0);
  images.bad_compress = build_pinfo(primes, rows, images.pinfo);
  build_rowinfo(primes, rows, images.rowinfo);
  return images;
}

std::span<const uint32_t> first_primes(uint32_t count) { return {reference_primes().data(), count}; }

struct Decoded {
  uint32_t prime = 0;
  uint32_t reciprocal = 0;
  bool nearest = false;
  int times_seen = 0;
};

// Walks every row through its rowinfo entries, checks the entries and the zero bits to
// clear on the way, and records what it finds for each prime position in found;
// end_word is where the last row ends.
void decode(const Images& images, uint32_t rows, std::vector<Decoded>& found, uint32_t& end_word) {
  const std::vector<uint32_t>& pinfo = images.pinfo;
  const std::vector<uint32_t>& rowinfo = images.rowinfo;
  found.assign(prime_count(rows), Decoded{});
  std::vector<uint32_t> base_prime(256), base_reciprocal(256);
  uint32_t expected_word = kReservedWords;
  for (uint32_t r = 0; r < rows; ++r) {
    SCOPED_TRACE(testing::Message() << "row " << r);
    const Group& g = group_of_row(r);
    const uint32_t t = r - g.first_row;
    const uint32_t n = std::min(rows, g.end_row) - g.first_row;
    const bool group1 = g.first_row == 0;
    const bool header = !group1 && t == 0;
    const uint32_t offset = rowinfo[r];
    const uint32_t position = rowinfo[kRowinfoRows + r];
    const uint32_t step = rowinfo[2 * kRowinfoRows + r];
    const uint32_t mask = rowinfo[3 * kRowinfoRows + r];

    EXPECT_EQ(offset, 4 * expected_word) << "rows must follow one another";
    EXPECT_EQ(position, group1 ? 54 + 256 * r : g.first_position + t);
    EXPECT_EQ(step, g.run == 1 ? 1 : n);
    EXPECT_EQ(mask, group1 ? 0xFFFF0000u : header ? 0u : ~((1u << g.shift) - 1));
    const uint32_t w = offset / 4;

    for (uint32_t c = 0; c < 256; ++c) {
      Decoded& d = found.at(position + c * step);
      const uint32_t word = pinfo[w + c];
      ASSERT_EQ(word & ~mask, 0u) << "bit to clear of column " << c << " is not 0";
      if (group1) {
        d.prime = word >> 16;
        d.reciprocal = pinfo[w + 256 + c];
      } else if (header) {
        d.prime = pinfo[w + 512 + c];
        d.reciprocal = pinfo[w + 256 + c];
        base_prime[c] = d.prime;
        base_reciprocal[c] = d.reciprocal;
      } else {
        d.prime = base_prime[c] + 2 * ((word >> g.shift) & 127);
        d.reciprocal = base_reciprocal[c] - (word >> (g.shift + 7));
        if (t % g.run == 0) {  // the run's last row is the next run's base
          base_prime[c] = d.prime;
          base_reciprocal[c] = d.reciprocal;
        }
      }
      d.nearest = g.nearest;
      ++d.times_seen;
    }
    expected_word += group1 ? 512 : header ? 768 : 256;
  }
  end_word = expected_word;
}

class GpusieveImages : public testing::TestWithParam<uint32_t> {};

// Rows only of group 1; its end; a group 3 of a header alone; groups 3, 4 complete; a
// group 4 or 5 of a header alone; the default 322 rows; the largest count.
INSTANTIATE_TEST_SUITE_P(RowCounts, GpusieveImages,
                         testing::Values(0u, 1u, 4u, 25u, 27u, 30u, 48u, 49u, 317u, 318u, 322u, 4202u));

TEST_P(GpusieveImages, EveryPrimeAndReciprocalDecodesFromItsRow) {
  const uint32_t rows = GetParam();
  const uint32_t count = prime_count(rows);
  const Images images = build_images(first_primes(count), rows);
  EXPECT_EQ(images.bad_compress, 0u);

  std::vector<Decoded> found;
  uint32_t end_word = 0;
  decode(images, rows, found, end_word);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint32_t>& expected = reference_primes();
  for (uint32_t i = 54; i < count; ++i) {
    const uint32_t p = expected[i];
    ASSERT_EQ(found[i].times_seen, 1) << "position " << i;
    ASSERT_EQ(found[i].prime, p) << "position " << i;
    ASSERT_EQ(found[i].reciprocal, found[i].nearest ? nearest_reciprocal(p) : ceiling_reciprocal(p))
        << "position " << i << ", prime " << p;
  }
  for (uint32_t i = 0; i < 54; ++i) EXPECT_EQ(found[i].times_seen, 0) << "position " << i << " is in a row";

  EXPECT_EQ(4 * end_word, documented_pinfo_bytes(rows));
  EXPECT_EQ(4 * sieve_layout::pinfo_words(rows), documented_pinfo_bytes(rows));
}

TEST_P(GpusieveImages, ReservedBlockIsZeroAndNothingIsWrittenPastTheImages) {
  const uint32_t rows = GetParam();
  const Images images = build_images(first_primes(prime_count(rows)), rows);
  const auto zero = [](uint32_t word) { return word == 0; };
  EXPECT_TRUE(std::all_of(images.pinfo.begin(), images.pinfo.begin() + kReservedWords, zero));
  EXPECT_TRUE(std::all_of(images.pinfo.end() - kPadWords, images.pinfo.end(), zero));
  EXPECT_TRUE(std::all_of(images.rowinfo.end() - kPadWords, images.rowinfo.end(), zero));
}

TEST_P(GpusieveImages, RowinfoHoldsThePrimePairsAndNothingForAbsentRows) {
  const uint32_t rows = GetParam();
  const uint32_t count = prime_count(rows);
  const Images images = build_images(first_primes(count), rows);
  const std::vector<uint32_t>& expected = reference_primes();
  EXPECT_EQ(4 * sieve_layout::rowinfo_words(rows), 67584 + 8 * count);
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(images.rowinfo[kPairsWord + 2 * i], i < 5 ? 0 : expected[i]) << "pair " << i;
    ASSERT_EQ(images.rowinfo[kPairsWord + 2 * i + 1], 0u) << "pair " << i << ": inverse words are the kernels'";
  }
  for (uint32_t entry = 0; entry < 4; ++entry) {
    for (uint32_t r = rows; r < kRowinfoRows; ++r) {
      ASSERT_EQ(images.rowinfo[entry * kRowinfoRows + r], 0u) << "entry " << entry << " of row " << r;
    }
  }
}

TEST(GpusieveImageSizes, ExamplesOfTheDefaultAndLargestCounts) {
  struct Size {
    uint32_t rows, pinfo_bytes, rowinfo_bytes;
  };
  for (const Size& s : {Size{0, 1024, 68016}, Size{322, 364544, 727472}, Size{4202, 4337664, 8673712}}) {
    SCOPED_TRACE(s.rows);
    EXPECT_EQ(4 * sieve_layout::pinfo_words(s.rows), s.pinfo_bytes);
    EXPECT_EQ(4 * sieve_layout::rowinfo_words(s.rows), s.rowinfo_bytes);
  }
}

TEST(GpusieveImages, NoBadCompressForAnyValidRowCount) {
  const uint32_t largest = sieve_layout::rowinfo_rows;
  std::vector<uint32_t> pinfo(sieve_layout::pinfo_words(largest));
  testing::internal::CaptureStdout();
  uint32_t bad = 0;
  uint32_t row_counts = 0;
  // The builder only writes, so one buffer serves every row count without clearing.
  for (uint32_t rows = 0; rows <= largest; ++rows) {
    if (!sieve_layout::is_valid_row_count(rows)) continue;
    bad += build_pinfo(first_primes(prime_count(rows)), rows, pinfo);
    ++row_counts;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(bad, 0u);
  EXPECT_GT(row_counts, 1000u);
}

// A prime list doctored in column 0 of group 3's first compressed row (R = 30: rows 26
// to 29, column c holding positions 6710 + 4c to 6710 + 4c + 3).
struct Doctored {
  const char* what;
  uint32_t added;  // position 6711 becomes position 6710's prime + added
};

TEST(GpusieveImages, BadCompressIsReportedAndTheWordStoredAllTheSame) {
  for (const Doctored& c : {Doctored{"gap above 127", 2 * 200}, Doctored{"drop above 127", 2 * 127}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> primes(reference_primes().begin(), reference_primes().begin() + prime_count(30));
    const uint32_t p0 = primes[6710];
    const uint32_t p = p0 + c.added;
    primes[6711] = p;
    const uint32_t gap = c.added / 2;
    const uint32_t drop = 0xFFFFFFFFu / p0 - 0xFFFFFFFFu / p;
    ASSERT_TRUE(gap > 127 || drop > 127);

    std::vector<uint32_t> pinfo(sieve_layout::pinfo_words(30));
    testing::internal::CaptureStdout();
    const uint32_t bad = build_pinfo(primes, 30, pinfo);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "Bad compress: " + std::to_string(p) + ", " + std::to_string(gap) + ", " +
                             std::to_string(drop) + "\n";
    EXPECT_EQ(bad, 1u);
    EXPECT_EQ(out, line);
    // Group 3's first compressed row follows the reserved block, 25 group-1 rows,
    // row 25 and group 3's header.
    const uint32_t word = 256 + 25 * 512 + 768 + 768;
    EXPECT_EQ(pinfo[word], ((drop << 7) + gap) << 18);
  }
}

}  // namespace
