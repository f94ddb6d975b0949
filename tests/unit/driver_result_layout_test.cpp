// The result buffer's layout, which the kernels write and the host reads, at the words
// the kernels' contract fixes: the count in word 0, L in word 1, record j at 2 + j·L
// below word 80, the verification record from word 80.
#include "driver/result_layout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Every word holds its own index, so each accessor shows the word it reads.
std::vector<uint32_t> numbered_words() {
  std::vector<uint32_t> words(RESULT_WORDS);
  std::iota(words.begin(), words.end(), 0u);
  return words;
}

TEST(ResultLayout, WordsOfTheContract) {
  EXPECT_EQ(RESULT_WORDS, 100);
  EXPECT_EQ(FACTOR_AREA_WORDS, 80);
  EXPECT_EQ(FACTORS_SHOWN, 10);
  EXPECT_EQ(result_layout::verification_words, 20u);
  EXPECT_EQ(result_layout::longest_verified_number, 9u);
  for (uint32_t length : {1u, 3u, 8u, 9u}) {
    for (uint32_t j = 0; j < 12; ++j) {
      EXPECT_EQ(result_layout::record_word(j, length), 2 + j * length);
      EXPECT_EQ(result_layout::record_fits(j, length), 2 + (j + 1) * length <= 80) << j << " of " << length;
    }
    EXPECT_EQ(result_layout::verified_residue_word(length), 81 + length);
  }
  EXPECT_EQ(result_layout::verified_candidate_word, 81u);
}

TEST(ResultLayout, AccessorsReadTheirWords) {
  std::vector<uint32_t> words = numbered_words();
  words[1] = 3;
  EXPECT_EQ(result_layout::record_length(words.data()), 3u);
  EXPECT_EQ(result_layout::factor_record(words.data(), 4), words.data() + 14);
  words[0] = 0xFFFFFFFFu;
  EXPECT_EQ(result_layout::factor_count(words.data()), -1) << "word 0 is read as a signed count";
  for (uint32_t lv : {0u, 3u, 9u}) {
    words[80] = lv;
    EXPECT_EQ(result_layout::verified_length(words.data()), lv);
  }
  // A longer number than any kernel writes is read no further than the buffer.
  words[80] = 10;
  EXPECT_EQ(result_layout::verified_length(words.data()), 9u);
  EXPECT_LE(result_layout::verified_residue_word(result_layout::verified_length(words.data())) + 9, 100u);
}

TEST(ResultLayout, ShownRecordsAreThoseOfTheCountThatFitAtMostTen) {
  std::vector<uint32_t> words = numbered_words();
  words[0] = 12;
  words[1] = 8;
  EXPECT_EQ(result_layout::records_shown(words.data()), 9);
  words[1] = 3;
  EXPECT_EQ(result_layout::records_shown(words.data()), 10);
  words[0] = 4;
  EXPECT_EQ(result_layout::records_shown(words.data()), 4);
}

}  // namespace
