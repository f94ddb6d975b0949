// Pieces of a stage from grel-split, run one after another by grel, find what one run of
// the whole stage finds, and grel-cover calls them complete, or names the gap or overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/tf_run.h"
#include "support/known_factors.h"
#include "support/test_names.h"

namespace {

// Swaps the last part of the grel binary's path for name, so the tools have to be built into the
// same directory as grel.
std::string tool(const std::string& name) {
  return (std::filesystem::path(GREL_BINARY).parent_path() / name).string();
}

// Splits text into lines without their line ends. A final line end adds no empty entry, so the
// size can be compared with the number of pieces; a blank line in between is kept as an empty
// string.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // On a last line without a line end, end is npos and the count becomes huge; substr cuts it to
    // the rest of the text.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The factors of the factor lines of a results file.
std::set<std::string> factors_in(const std::string& results) {
  // A set, so order and repeats don't matter when the pieces are compared with the whole run.
  std::set<std::string> factors;
  const std::string marker = " has a factor: ";
  for (const std::string& line : lines_of(results)) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t start = at + marker.size();
    // Takes the digits up to the next space: "MM31 has a factor: 87054709261955177 [TF:56:57:..."
    // gives 87054709261955177.
    factors.insert(line.substr(start, line.find(' ', start) - start));
  }
  return factors;
}

// Runs work in a fresh directory and returns its results.txt.
std::string run_work(const std::string& work) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work + "\n");
  const grel_test::ProgramResult run = tf_test::run(dir);
  // Not fatal, since ASSERT_ macros can't be used in a function that returns a value.
  EXPECT_EQ(run.exit_code, 0) << run.out;
  return dir.exists("results.txt") ? dir.read("results.txt") : std::string();
}

struct pieces_case {
  std::string assignment;
  // Has to be 3: the gap check leaves out the middle one of three files, and with a fourth piece
  // more than second_piece would be missing.
  int pieces;
  std::string form;  // of the published factor in the stage
  uint32_t exponent;
  std::string factor_k;
  // Stops before the closing parenthesis, because the "missing" line closes it at once and the
  // "duplicated" line first adds ", 2 times".
  std::string second_piece;  // k range and size of piece 2 as grel-cover names them
};

void PrintTo(const pieces_case& c, std::ostream* out) { *out << c.pieces << " pieces of " << c.assignment; }

class Pieces : public tf_test::GrelRun<testing::TestWithParam<pieces_case>> {};

TEST_P(Pieces, FindWhatTheWholeStageFindsAndCoverIt) {
  const pieces_case& c = GetParam();
  const std::string whole = run_work(c.assignment);

  // Holds the piece files and is the working directory of both tools, so plain file names are
  // enough as arguments.
  grel_test::ScratchDir here;
  const grel_test::ProgramResult split =
      grel_test::run_program(tool("grel-split"), {std::to_string(c.pieces), c.assignment}, here.path());
  ASSERT_EQ(split.exit_code, 0) << split.out;
  std::vector<std::string> lines = lines_of(split.out);
  ASSERT_EQ(lines.size(), static_cast<size_t>(c.pieces)) << split.out;

  std::vector<std::string> files;
  std::set<std::string> piece_factors;
  std::string concatenated;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each piece runs in a directory of its own, so its results hold nothing from the other
    // pieces.
    const std::string results = run_work(lines[i]);
    const std::set<std::string> found = factors_in(results);
    piece_factors.insert(found.begin(), found.end());
    files.push_back("piece" + std::to_string(i + 1) + ".txt");
    here.write(files.back(), results);
    concatenated += results;
  }
  here.write("all.txt", concatenated);
  const std::vector<grel_test::known_factor> known = grel_test::read_known_factors();
  const auto published = std::find_if(known.begin(), known.end(), [&](const grel_test::known_factor& f) {
    return f.form == c.form && f.exponent == c.exponent && f.k == c.factor_k;
  });
  // Must come before published is dereferenced; a case missing from the list ends the test here.
  ASSERT_NE(published, known.end());
  const std::string q = published->q;
  EXPECT_EQ(piece_factors, factors_in(whole));
  // The comparison above would also hold if both sides had found nothing; this makes sure the
  // published factor is among them.
  EXPECT_EQ(piece_factors.count(q), 1u);

  auto cover = [&](const std::vector<std::string>& results) {
    std::vector<std::string> args{c.assignment};
    args.insert(args.end(), results.begin(), results.end());
    return grel_test::run_program(tool("grel-cover"), args, here.path());
  };
  // The same results are given once as separate files and once joined in a single file; both must
  // count as complete.
  for (const auto& complete : {files, std::vector<std::string>{"all.txt"}}) {
    const grel_test::ProgramResult covered = cover(complete);
    EXPECT_EQ(covered.exit_code, 0) << covered.out;
    EXPECT_NE(covered.out.find("\nfactor: " + q + " (k " + c.factor_k + ")"), std::string::npos) << covered.out;
    // The leading line end matters: without it "not complete" would match too.
    EXPECT_NE(covered.out.find("\ncomplete\n"), std::string::npos) << covered.out;
  }

  const grel_test::ProgramResult gap = cover({files[0], files[2]});
  EXPECT_EQ(gap.exit_code, 1);
  EXPECT_NE(gap.out.find("\nmissing: " + c.second_piece + ")\n"), std::string::npos) << gap.out;
  EXPECT_NE(gap.out.find("\nnot complete\n"), std::string::npos) << gap.out;

  // Nothing is missing here, yet piece 2 given twice must still end with exit code 1.
  const grel_test::ProgramResult doubled = cover({files[0], files[1], files[1], files[2]});
  EXPECT_EQ(doubled.exit_code, 1);
  EXPECT_NE(doubled.out.find("\nduplicated: " + c.second_piece + ", 2 times)\n"), std::string::npos) << doubled.out;
}

// Piece 2 of the first case holds 33333333 - 26666667 + 1 = 6666667 values of k. The bit level
// changes at k = 33554432, after that piece, so the third piece crosses it and runs as two stages.
INSTANTIATE_TEST_SUITE_P(
    Stages, Pieces,
    testing::Values(pieces_case{"MMFactor=31,20000000,40000000", 3, "MM", 31, "20269004",
                                "k 26666667 to 33333333 (6666667 k"},
                    pieces_case{"FermatFactor=36,25709319000,25709320000", 3, "F", 36, "25709319373",
                                "k 25709319333 to 25709319666 (334 k"}),
    [](const testing::TestParamInfo<pieces_case>& info) { return grel_test::test_name(info.param.assignment); });

}  // namespace
