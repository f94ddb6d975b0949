// The README's table of Fermat bit levels, read from the README itself: for every E of
// a row, the lowest `from` and the highest `to` it names are accepted and one bit level
// beyond either is not.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "workfile/assignment_line.h"

namespace {

struct range_row {
  uint32_t first_e;
  uint32_t last_e;
  int lowest_from;
  int highest_to;  // 0: E+64
};

std::vector<range_row> readme_rows() {
  const std::string readme = grel_test::read_file(std::string(GREL_SOURCE_DIR) + "/README.md");
  const std::regex row(R"(\| (\d+)\.\.(\d+) \| (\d+) \| (E\+64: \d+ to \d+|\d+) \|)");
  std::vector<range_row> rows;
  for (std::sregex_iterator it(readme.begin(), readme.end(), row), end; it != end; ++it) {
    const std::smatch& m = *it;
    const std::string to = m[4];
    rows.push_back({static_cast<uint32_t>(std::stoul(m[1])), static_cast<uint32_t>(std::stoul(m[2])),
                    std::stoi(m[3]), to.starts_with("E+64") ? 0 : std::stoi(to)});
  }
  return rows;
}

TEST(ReadmeRanges, EveryRowIsWhatGrelAccepts) {
  const std::vector<range_row> rows = readme_rows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().first_e, 28u);
  EXPECT_EQ(rows.back().last_e, 223u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].first_e, rows[i - 1].last_e + 1) << "row " << i;

  for (const range_row& row : rows) {
    for (uint32_t e = row.first_e; e <= row.last_e; ++e) {
      const int from = row.lowest_from;
      const int to = row.highest_to == 0 ? static_cast<int>(e) + 64 : row.highest_to;
      EXPECT_TRUE(check_assignment_range(1, e, from, from + 1, 0)) << "E " << e << " from " << from;
      EXPECT_FALSE(check_assignment_range(1, e, from - 1, from + 1, 0)) << "E " << e << " from " << from - 1;
      EXPECT_TRUE(check_assignment_range(1, e, to - 1, to, 0)) << "E " << e << " to " << to;
      EXPECT_FALSE(check_assignment_range(1, e, to - 1, to + 1, 0)) << "E " << e << " to " << to + 1;
    }
  }
}

}  // namespace
