// grel-cover's verdict on results files as grel writes them: a short run at verbosity 88
// finishes nothing, the lines of several Fermat forms merged into one file each count for
// their own assignment, and a results file that cannot be read is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tf_run.h"
#include "support/known_factors.h"
#include "support/version_text.h"

namespace {

using grel_test::version;

std::string tool(const std::string& name) {
  return (std::filesystem::path(GREL_BINARY).parent_path() / name).string();
}

grel_test::ProgramResult cover(const grel_test::ScratchDir& dir, const std::vector<std::string>& args) {
  return grel_test::run_program(tool("grel-cover"), args, dir.path());
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using CoverVerdict = tf_test::GrelRun<>;

// Verbosity 88 tries a set-up on a few classes of each stage: the summary says the stage is
// partly searched, the work file keeps the assignment, and nothing counts as finished.
TEST_F(CoverVerdict, AShortRunFinishesNothing) {
  const std::string work = "MMFactor=31,56000000000,58000000000\n";
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work);
  const grel_test::ProgramResult run = tf_test::run(dir, {"-v", "88"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(dir.read("worktodo.txt"), work);
  EXPECT_FALSE(dir.exists("M31.ckp"));
  EXPECT_EQ(dir.read("results.txt"),
            "UID: tester/box, no factor for MM31 in k range: 56G to 58G (68-bit factors) (partially tested) "
            "[grel " + version + " plenox_barrett89_M31gs]\n");
  EXPECT_TRUE(has(run.out, "  verbosity 88: a short run, \"worktodo.txt\" is left as it was\n")) << run.out;

  const grel_test::ProgramResult covered = cover(dir, {"MMFactor=31,56000000000,58000000000", "results.txt"});
  EXPECT_EQ(covered.exit_code, 1) << covered.out;
  EXPECT_TRUE(has(covered.out, "\nmissing: k 56000000000 to 58000000000 (2000000001 k)\n")) << covered.out;
  EXPECT_TRUE(has(covered.out, "partially tested, not counted")) << covered.out;
  EXPECT_TRUE(has(covered.out, "\nnot complete\n")) << covered.out;
}

struct fermat_run {
  std::string assignment;
  uint32_t exponent;  // E of the published factor in its range, from tests/data/known_factors.csv
  std::string factor_k;
};

// Four Fermat assignments, each with a published factor, run apart and their results.txt
// merged into one: each assignment is complete with its own factor, and no line of the
// others is taken for its own.
TEST_F(CoverVerdict, FermatFormsMergedIntoOneResultsFileEachCountForTheirOwn) {
  const std::vector<fermat_run> runs = {{"FermatFactor=36,25709319000,25709320000", 36, "25709319373"},
                                        {"FermatFactor=54,64,67", 54, "4119"},
                                        {"FermatFactor=93,102,104", 93, "1421"},
                                        {"FermatFactor=77,97,99", 77, "3447431"}};
  std::string merged;
  for (const fermat_run& r : runs) {
    grel_test::ScratchDir dir;
    tf_test::prepare(dir, r.assignment + "\n");
    const grel_test::ProgramResult run = tf_test::run(dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    merged += dir.read("results.txt");
  }
  grel_test::ScratchDir here;
  here.write("results.txt", merged);
  const std::vector<grel_test::known_factor> known = grel_test::read_known_factors();
  for (const fermat_run& r : runs) {
    SCOPED_TRACE(r.assignment);
    const auto published = std::find_if(known.begin(), known.end(), [&](const grel_test::known_factor& f) {
      return f.form == "F" && f.exponent == r.exponent && f.k == r.factor_k;
    });
    ASSERT_NE(published, known.end());
    const grel_test::ProgramResult covered = cover(here, {r.assignment, "results.txt"});
    EXPECT_EQ(covered.exit_code, 0) << covered.out;
    EXPECT_TRUE(has(covered.out, "\nfactor: " + published->q + " (k " + r.factor_k + ") at results.txt:")) << covered.out;
    EXPECT_FALSE(has(covered.out, "no summary counts it")) << covered.out;
    EXPECT_FALSE(has(covered.out, "problem:")) << covered.out;
    EXPECT_TRUE(has(covered.out, "\ncomplete\n")) << covered.out;
  }
}

// A directory opens as a file, then fails to read: an error, not an empty results file.
TEST_F(CoverVerdict, ADirectoryIsNoResultsFile) {
  grel_test::ScratchDir here;
  std::filesystem::create_directory(here / "results.txt");
  const std::string assignment = "MMFactor=31,20000000,40000000";
  const grel_test::ProgramResult named = cover(here, {assignment, "results.txt"});
  EXPECT_EQ(named.exit_code, 2) << named.out;
  EXPECT_EQ(named.out, "grel-cover: can't read \"results.txt\": Is a directory\n");

  const grel_test::ProgramResult piped = grel_test::run_program(
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" - < results.txt", tool("grel-cover"), assignment}, here.path());
  EXPECT_EQ(piped.exit_code, 2) << piped.out;
  EXPECT_EQ(piped.out, "grel-cover: can't read \"(standard input)\": Is a directory\n");
}

}  // namespace
