// The automatic sieving-prime count finds what any fixed count finds: the same results.txt
// for published factors of several kernel families, and the progress lines show the count
// the stage chose.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "e2e/tf_run.h"
#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_tables.h"
#include "support/stage_state.h"
#include "tf/sieve_primes_choice.h"

namespace {

struct sieve_case {
  const char* name;
  const char* work_line;  // one stage
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  uint64_t k_min;  // 0: the whole stage
  uint64_t k_max;
  bool has_factor;
};

void PrintTo(const sieve_case& c, std::ostream* out) { *out << c.work_line; }

// grel.ini without a GPUSievePrimes line: the count is automatic.
std::string automatic_ini() {
  return std::regex_replace(tf_test::grel_ini(), std::regex("GPUSievePrimes=[0-9]+\n"), "");
}

// The SievePrimes column of every progress line.
std::set<int> shown_counts(const std::string& out) {
  std::set<int> counts;
  const std::regex line(R"((?:^|[\r\n]) *\d+/4620 \|[^\r\n]*\| +(\d+)(?=[\r\n]))");
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) counts.insert(std::stoi((*it)[1]));
  return counts;
}

// The count the stage of the case sieves with, as its progress lines show it.
int expected_shown_count(const sieve_case& c) {
  run_state state = grel_test::one_stage(c.is_fermat, c.exponent, c.bit_min, c.k_min, c.k_max);
  for (const auto& [key, value] : tf_test::test_settings()) {
    if (key == "GPUSieveSize") state.gpusieve_size = std::stoi(value) << 20;
    if (key == "GPUSieveProcessSize") state.gpusieve_process_size = std::stoi(value) << 10;
  }
  const int wanted = stage_sieve_primes(state);
  return static_cast<int>(sieve_layout::sieve_primes(gpusieve_row_count(wanted))) - 1;
}

class AutomaticSievePrimes : public tf_test::GrelRun<testing::TestWithParam<sieve_case>> {};

TEST_P(AutomaticSievePrimes, FindTheSameResultsAsFixedCountsAndShowTheStagesCount) {
  const sieve_case& c = GetParam();
  grel_test::ScratchDir automatic;
  automatic.write("grel.ini", automatic_ini());
  automatic.write("worktodo.txt", std::string(c.work_line) + "\n");
  const grel_test::ProgramResult result = tf_test::run(automatic);
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const std::string lines = automatic.read("results.txt");
  EXPECT_EQ(lines.find(" has a factor: ") != std::string::npos, c.has_factor) << lines;
  for (const char* fixed : {"5000", "300000"}) {
    grel_test::ScratchDir dir;
    tf_test::prepare(dir, std::string(c.work_line) + "\n", {{"GPUSievePrimes", fixed}});
    ASSERT_EQ(tf_test::run(dir).exit_code, 0);
    EXPECT_EQ(dir.read("results.txt"), lines) << "GPUSievePrimes=" << fixed;
  }
  EXPECT_EQ(shown_counts(result.out), std::set<int>{expected_shown_count(c)}) << result.out;
}

std::string case_name(const testing::TestParamInfo<sieve_case>& info) { return info.param.name; }

// Short pieces and a whole stage, whose classes take more primes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutomaticSievePrimes,
    testing::Values(
        sieve_case{"MM31", "MMFactor=31,56474845000,56474846000", 0, 31, 67, 56474845000, 56474846000, true},
        sieve_case{"MM31_whole_stage", "MMFactor=31,60,61", 0, 31, 60, 0, 0, false},
        sieve_case{"F28", "FermatFactor=36,25709319000,25709320000", 1, 36, 70, 25709319000, 25709320000, true},
        sieve_case{"F75", "FermatFactor=77,3447000,3448000", 1, 77, 98, 3447000, 3448000, true},
        sieve_case{"F107", "FermatFactor=111,1289179000,1289180000", 1, 111, 141, 1289179000, 1289180000, true},
        sieve_case{"F205", "FermatFactor=207,232000,233000", 1, 207, 224, 232000, 233000, true}),
    case_name);

}  // namespace
