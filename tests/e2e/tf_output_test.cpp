// What a stage prints and records besides its factors: the stage lines, compact
// progress, time stamps in results.txt, the short runs of verbosity 88 and the launch
// checks of verbosity 3.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/driver_output_template.h"
#include "e2e/tf_run.h"
#include "support/version_text.h"

namespace {

using grel_test::version;
using tf_test::GrelRun;

// MM31's published factor 242557615644693265201 (k = 56474845800, class 800).
const std::string mm31_work = "MMFactor=31,56474845000,56474846000\n";
const std::string mm31_range = "k range: 56474845000 to 56474846000 (68-bit factors)";
const std::string mm31_factor = "MM31 has a factor: 242557615644693265201\n";
const std::string mm31_summary =
    "found 1 factor for MM31 in " + mm31_range + " [grel " + version + " plenox_barrett89_M31gs]\n";

bool is_progress_or_header(const std::string& line) {
  return line.find("/4620 |") != std::string::npos || line.starts_with("    class |");
}

// The output from the "got assignment" line on, without progress lines and headers.
std::string stage_lines(const std::string& out) {
  std::istringstream lines(out.substr(out.find("got assignment")));
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!is_progress_or_header(line)) kept += line + "\n";
  }
  return kept;
}

class Output : public GrelRun<> {};

TEST_F(Output, StageLinesAtVerbosity1) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, mm31_work);
  const grel_test::ProgramResult result = tf_test::run(dir);
  const std::string expected = "got assignment: MM31, k range 56474845000 to 56474846000 (68-bit factors)\n"
                               "Starting trial factoring of MM31 in " + mm31_range + "\n"
                               " k_min = 56474845000\n"
                               " k_max = 56474846000\n"
                               "Using GPU kernel \"plenox_barrett89_M31gs\"\n" +
                               mm31_factor + mm31_summary +
                               "tf(): total time spent: @@s\n"
                               "\n"
                               "ERROR: get_next_assignment(): no valid assignment found in \"worktodo.txt\"\n";
  EXPECT_TRUE(driver_test::matches_template(stage_lines(result.out), expected)) << result.out;
  EXPECT_EQ(result.exit_code, 0);
  // One line a tested class, under a header every 20 lines; 5000 sieving primes become
  // 4918, shown less one.
  EXPECT_EQ(tf_test::progress_classes(result.out).size(), 960u);
  EXPECT_EQ(tf_test::lines_starting(result.out, "    class |  raw cand. |").size(), 48u);
  EXPECT_TRUE(driver_test::matches_template(
      tf_test::lines_starting(result.out, " 800/4620 |").at(0), " 800/4620 |      0.01M | @@s |   n.a. | @@M/s |        4917\n"))
      << result.out;
}

TEST_F(Output, CompactProgressRewritesOneLine) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, mm31_work, {{"PrintMode", "1"}});
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(tf_test::progress_classes(result.out).size(), 960u);
  std::size_t returns = 0;
  for (char ch : result.out) returns += ch == '\r';
  EXPECT_EQ(returns, 960u) << "every progress line ends with a carriage return";
  EXPECT_EQ(tf_test::lines_starting(result.out, "    class |  raw cand. |").size(), 1u) << "the header once";
  // The factor and the summary each start on a fresh line.
  EXPECT_NE(result.out.find("\r\n" + mm31_factor), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\r\n" + mm31_summary), std::string::npos) << result.out;
}

TEST_F(Output, TimeStampsInResults) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, mm31_work, {{"TimeStampInResults", "1"}});
  tf_test::run(dir);
  const std::string stamp = R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                            R"([0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\]\n)";
  const std::string version_pattern = std::regex_replace(version, std::regex(R"(\.)"), R"(\.)");
  const std::string results = dir.read("results.txt");
  EXPECT_TRUE(std::regex_match(results, std::regex(stamp + R"(UID: tester/box, MM31 has a factor: 242557615644693265201 )"
                                                   R"(\[TF:67:68:grel )" + version_pattern +
                                                   R"( plenox_barrett89_M31gs\]\n)" +
                                                   stamp + "UID: tester/box, found 1 factor for MM31 [^\n]*\n")))
      << results;
}

// Verbosity 88 ends each stage at its first tested class above 10, uncounted; the
// summary says the stage is partly searched, and the work file stays as it was.
TEST_F(Output, Verbosity88RunsAFewClassesOfEachStage) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "MMFactor=61,81,83\n", {{"GPUSievePrimes", "310"}});
  const grel_test::ProgramResult result = tf_test::run(dir, {"-v", "88"});
  EXPECT_EQ(result.exit_code, 0) << result.out;
  // Classes rise within a stage.
  std::vector<std::vector<int>> stages;
  for (const int c : tf_test::progress_classes(result.out)) {
    if (stages.empty() || c < stages.back().back()) stages.emplace_back();
    stages.back().push_back(c);
  }
  ASSERT_EQ(stages.size(), 2u) << result.out;
  for (const std::vector<int>& classes : stages) {
    for (std::size_t i = 0; i + 1 < classes.size(); ++i) EXPECT_LE(classes[i], 10);
    EXPECT_GT(classes.back(), 10);
  }
  EXPECT_EQ(dir.read("results.txt"),
            "UID: tester/box, no factor for MM61 in k range: 524288 to 1048575 (82-bit factors) (partially tested) "
            "[grel " + version + " plenox_barrett108_M61gs]\n"
            "UID: tester/box, no factor for MM61 in k range: 1048576 to 2097151 (83-bit factors) (partially tested) "
            "[grel " + version + " plenox_barrett108_M61gs]\n");
  EXPECT_EQ(dir.read("worktodo.txt"), "MMFactor=61,81,83\n");
}

struct verified_form {
  std::string work;
  unsigned shown_exponent;  // in the line
  unsigned squarings;       // the residue is 2^(2^squarings) mod q
};

// Verbosity 3 prints every launch check; each line's residue is 2^(2^n) mod q, as GMP
// computes it (n = p for MM_p, E - 2 for the Fermat form, whose line shows E).
TEST_F(Output, Verbosity3ShowsTheLaunchChecks) {
  for (const verified_form& form : {verified_form{mm31_work, 31, 31},
                                    verified_form{"FermatFactor=36,25709319000,25709320000\n", 36, 34}}) {
    grel_test::ScratchDir dir;
    tf_test::prepare(dir, form.work);
    const grel_test::ProgramResult result = tf_test::run(dir, {"-v", "3"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const std::vector<std::string> checks = tf_test::lines_starting(result.out, "Verifying (2^(2^");
    EXPECT_GT(checks.size(), 100u) << result.out;
    const std::regex check_line(R"(Verifying \(2\^\(2\^([0-9]+)\)\) % ([0-9]+) = ([0-9]+)\n)");
    for (const std::string& line : checks) {
      std::smatch fields;
      ASSERT_TRUE(std::regex_match(line, fields, check_line)) << line;
      EXPECT_EQ(std::stoul(fields[1]), form.shown_exponent) << line;
      const mpz_class q(fields[2].str());
      mpz_class exponent;
      mpz_ui_pow_ui(exponent.get_mpz_t(), 2, form.squarings);
      mpz_class residue;
      mpz_powm(residue.get_mpz_t(), mpz_class(2).get_mpz_t(), exponent.get_mpz_t(), q.get_mpz_t());
      EXPECT_EQ(residue, mpz_class(fields[3].str())) << line;
    }
  }
}

}  // namespace
