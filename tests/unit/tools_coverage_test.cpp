/*
 * Feeds results text to the coverage check of one assignment and compares the report: which k
 * ranges are finished, missing or duplicated, which factors were found, and which lines became
 * problems or notes. The check helper parses the assignment, reads each text as a file of its own
 * into a single coverage_check and returns the report, so pieces may come from several files in
 * varying order. The texts are put together from shared constants, and each test leaves out,
 * doubles or alters a piece. A report is complete only if the range is covered and nothing in the
 * text contradicts that.
 */
#include "tools/coverage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/version_text.h"

namespace {

using grel_test::version;

const std::string assignment = "MMFactor=31,20000000,40000000";
const std::string kernel = "plenox_barrett89_M31gs";
// Ends each summary line of this assignment. Version and kernel both count: a summary that names
// another of either is reported as a problem and its range is not accepted.
const std::string marker = " [grel " + version + " " + kernel + "]\n";

// The lines grel writes for the three pieces of the assignment, the factor k = 20269004 in the first.
const std::string factor_line =
    "UID: a/b, MM31 has a factor: 87054709261955177 [TF:56:57:grel " + version + " " + kernel + "]\n";
// A factor line comes before the summary that counts it. The three pieces split the assignment
// into ranges of 6666667 k each, with both bounds included, so each starts one above the end of
// the one before.
const std::string piece_1 = factor_line + "UID: a/b, found 1 factor for MM31 in k range: 20000000 to 26666666 (57-bit factors)" + marker;
// The date line is there to be skipped: it must cause no problem and must not hide the summary
// after it.
const std::string piece_2 = "[Tue Dec 22 06:30:01 2026]\nno factor for MM31 in k range: 26666667 to 33333333 (57-bit factors)" + marker;
// This piece holds two stages, cut at k = 2^25 = 33554432, where factors 2k(2^31 - 1) + 1 come to
// about 2^57 and the bit level changes.
const std::string piece_3 = "no factor for MM31 in k range: 33333334 to 33554431 (57-bit factors)" + marker +
                            "no factor for MM31 in k range: 33554432 to 40000000 (58-bit factors)" + marker;

coverage_report check(const std::string& line, const std::vector<std::string>& files) {
  work_line whole;
  // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and this
  // function has to return a report.
  EXPECT_EQ(read_work_line(line, whole), LINE_OK);
  coverage_check c(whole);
  for (size_t i = 0; i < files.size(); ++i) {
    std::istringstream in(files[i]);
    // Files are named by position from 1, so a problem's text can be checked down to its place, as
    // in "file1:15".
    c.read(in, "file" + std::to_string(i + 1));
  }
  return c.report();
}

bool same(const k_range& r, uint64_t lo, uint64_t hi) { return r.lo == lo && r.hi == hi; }

TEST(Coverage, PiecesInAnyFilesCoverTheWholeRange) {
  // The second set has all pieces in one file with the last one first, so neither the split into
  // files nor the order of the ranges may matter.
  for (const auto& files : {std::vector<std::string>{piece_1, piece_2, piece_3},
                            std::vector<std::string>{piece_3 + piece_1 + piece_2}}) {
    const coverage_report r = check(assignment, files);
    EXPECT_TRUE(r.complete());
    // The four summary lines touch end to end and have to be merged into a single range.
    ASSERT_EQ(r.finished.size(), 1u);
    EXPECT_TRUE(same(r.finished[0], 20000000, 40000000));
    EXPECT_TRUE(r.missing.empty());
    EXPECT_TRUE(r.duplicated.empty());
    ASSERT_EQ(r.factors.size(), 1u);
    EXPECT_EQ(r.factors[0].q, "87054709261955177");
    EXPECT_EQ(r.factors[0].k, 20269004u);
    EXPECT_TRUE(r.factors[0].confirmed);
    EXPECT_TRUE(r.problems.empty());
  }
}

// Piece 1 ends at 26666666 and piece 3 starts at 33333334, so the gap runs from one above the
// first to one below the second.
TEST(Coverage, NamesTheGapOfAMissingPiece) {
  const coverage_report r = check(assignment, {piece_1, piece_3});
  EXPECT_FALSE(r.complete());
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_TRUE(same(r.missing[0], 26666667, 33333333));
}

TEST(Coverage, NamesTheOverlapOfADoubledPiece) {
  const coverage_report r = check(assignment, {piece_1, piece_2, piece_2, piece_3});
  // Every k is covered here, yet doubled work alone keeps the report from being complete.
  EXPECT_FALSE(r.complete());
  ASSERT_EQ(r.duplicated.size(), 1u);
  EXPECT_TRUE(same(r.duplicated[0].range, 26666667, 33333333));
  // times is how often the range was tested in total, not the number of extra runs.
  EXPECT_EQ(r.duplicated[0].times, 2);
  EXPECT_FALSE(r.duplicated[0].shared_boundary);

  // A doubled piece of two stages is one duplicated part.
  const coverage_report twice = check(assignment, {piece_1, piece_2, piece_3, piece_3});
  ASSERT_EQ(twice.duplicated.size(), 1u);
  EXPECT_TRUE(same(twice.duplicated[0].range, 33333334, 40000000));
}

// With bounds this large two neighbouring pieces may both name the k where they meet. Here
// 1000000000000001000 ends one and starts the other; it is still listed as duplicated, but marked
// shared_boundary, and the report stays complete.
TEST(Coverage, ToleratesTheOneKNeighboursShareFrom10To15On) {
  const std::string line = "MMFactor=31,1e18,1.000000000000002e18";
  const std::string marker_92 = " [grel " + version + " plenox_barrett96_M31gs]\n";
  const std::string shared =
      "no factor for MM31 in k range: 1000000000000000000 to 1000000000000001000 (92-bit factors)" + marker_92 +
      "no factor for MM31 in k range: 1000000000000001000 to 1000000000000002000 (92-bit factors)" + marker_92;
  coverage_report r = check(line, {shared});
  EXPECT_TRUE(r.complete());
  ASSERT_EQ(r.duplicated.size(), 1u);
  EXPECT_TRUE(r.duplicated[0].shared_boundary);
  EXPECT_TRUE(same(r.duplicated[0].range, 1000000000000001000, 1000000000000001000));

  // Below 10^15 every boundary can be written, so a shared k is a real overlap.
  r = check(assignment, {piece_1, "no factor for MM31 in k range: 26666666 to 40000000 (58-bit factors)" + marker});
  EXPECT_FALSE(r.complete());
}

// results is a std::string because the cases join theirs at run time; problem_part is a piece of
// the expected message, not all of it.
struct problem_case {
  const char* name;
  std::string results;
  const char* problem_part;
};

TEST(Coverage, NamesLinesThatCountForNothing) {
  // The garbled and the last case contain all three good pieces as well, so it is the problem
  // alone that makes the report incomplete. The last one's factor is 2 above the real one and so
  // cannot be written as 2k(2^31 - 1) + 1.
  for (const problem_case& c : {
           problem_case{"factor without summary", factor_line + piece_2 + piece_3, "factor line without its summary"},
           problem_case{"other version",
                        piece_1 + "no factor for MM31 in k range: 26666667 to 33333333 (57-bit factors) [grel 0.27 " +
                            kernel + "]\n" + piece_3,
                        "from grel 0.27"},
           problem_case{"other kernel",
                        piece_1 + "no factor for MM31 in k range: 26666667 to 33333333 (57-bit factors) "
                                  "[grel " + version + " plenox_barrett96_M31gs]\n" + piece_3,
                        "names kernel plenox_barrett96_M31gs"},
           problem_case{"garbled", piece_1 + "no factor for MM31 in k range: 26666667 to 33333\n" + piece_2 + piece_3,
                        "garbled line"},
           problem_case{"not the canonical k range text",
                        piece_1 + piece_2 + piece_3 + "no factor for MM31 in k range: 21000000 to 22000000 (57-bit factors)" + marker,
                        "garbled line"},
           problem_case{"factor count", factor_line + "found 2 factors for MM31 in k range: 20000000 to 26666666 (57-bit factors)" +
                                            marker + piece_2 + piece_3,
                        "summary counts 2 factors, but 1"},
           problem_case{"not of the form",
                        "MM31 has a factor: 87054709261955179 [TF:56:57:grel " + version + " " + kernel + "]\n" +
                            piece_1 + piece_2 + piece_3,
                        "is not of the form"},
       }) {
    SCOPED_TRACE(c.name);
    const coverage_report r = check(assignment, {c.results});
    EXPECT_FALSE(r.complete());
    ASSERT_FALSE(r.problems.empty());
    // Only the first problem is compared; a case may lead to more.
    EXPECT_NE(r.problems[0].find(c.problem_part), std::string::npos) << r.problems[0];
  }
}

// A partially tested stage leaves its range missing, though its factor is still reported. That
// line and the one for MM61 are no errors: they end up as notes, not problems.
TEST(Coverage, PartlyTestedStagesAndOtherNumbersAreNotCounted) {
  const std::string partial = factor_line +
                              "found 1 factor for MM31 in k range: 20000000 to 26666666 (57-bit factors) (partially tested)" +
                              marker;
  const std::string other = "no factor for MM61 in k range: 524288 to 1048575 (82-bit factors) [grel " + version + " "
                            "plenox_barrett108_M61gs]\n";
  const coverage_report r = check(assignment, {partial, other, piece_2, piece_3});
  EXPECT_FALSE(r.complete());
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_TRUE(same(r.missing[0], 20000000, 26666666));
  ASSERT_EQ(r.factors.size(), 1u);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.notes.size(), 2u);
}

// The factor line names F28 but the summary names k*2^36+1, so the two can only be matched through
// the factor: (q - 1) / 2^36 = 25709319373, which lies in the range.
TEST(Coverage, FermatFactorsAreNamedByTheirFermatNumber) {
  const std::string line = "FermatFactor=36,25709319000,25709320000";
  const std::string kernel_70 = " [grel " + version + " plenox_barrett89_F32_63gs]\n";
  const std::string results =
      "F28 has a factor: 1766730974551267606529 [TF:70:71:grel " + version + " plenox_barrett89_F32_63gs]\n"
      "found 1 factor for k*2^36+1 in k range: 25709319000 to 25709320000 (71-bit factors)" +
      kernel_70;
  const coverage_report r = check(line, {results});
  // complete() can be false without any problem, when a range is missing for example, so the index
  // is guarded.
  EXPECT_TRUE(r.complete()) << (r.problems.empty() ? "" : r.problems[0]);
  ASSERT_EQ(r.factors.size(), 1u);
  EXPECT_EQ(r.factors[0].k, 25709319373u);
}

// Four Fermat assignments run into one results file, as grel wrote them (their published
// factors from W. Keller's table), and a stage of k*2^36+1 that finds the factor of F52
// again: in the form k*2^36+1 it has k = 4119 * 2^18.
const std::string f32_63 = " [grel " + version + " plenox_barrett89_F32_63gs]\n";
const std::string f64_95 = " [grel " + version + " plenox_barrett108_F64_95gs]\n";
// The text is the same whichever form found the factor; the summary that follows shows which stage
// it belongs to. Kept apart because a later test appends it once more without a summary.
const std::string F52_factor =
    "F52 has a factor: 74201307460556292097 [TF:66:67:grel " + version + " plenox_barrett89_F32_63gs]\n";
const std::string fermat_results =
    "F28 has a factor: 1766730974551267606529 [TF:70:71:grel " + version + " plenox_barrett89_F32_63gs]\n"
    "found 1 factor for k*2^36+1 in k range: 25709319000 to 25709320000 (71-bit factors)" + f32_63 +
    "no factor for k*2^54+1 in k range: 1024 to 2047 (65-bit factors)" + f32_63 +
    "no factor for k*2^54+1 in k range: 2048 to 4095 (66-bit factors)" + f32_63 + F52_factor +
    "found 1 factor for k*2^54+1 in k range: 4096 to 8191 (67-bit factors)" + f32_63 +
    "no factor for k*2^93+1 in k range: 512 to 1023 (103-bit factors)" + f64_95 +
    "F91 has a factor: 14072902366596202965053244178433 [TF:103:104:grel " + version + " plenox_barrett108_F64_95gs]\n"
    "found 1 factor for k*2^93+1 in k range: 1024 to 2047 (104-bit factors)" + f64_95 +
    "no factor for k*2^77+1 in k range: 1048576 to 2097151 (98-bit factors)" + f64_95 +
    "F75 has a factor: 520961043404985083798310879233 [TF:98:99:grel " + version + " plenox_barrett108_F64_95gs]\n"
    "found 1 factor for k*2^77+1 in k range: 2097152 to 4194303 (99-bit factors)" + f64_95 + F52_factor +
    "found 1 factor for k*2^36+1 in k range: 1079771000 to 1079772000 (67-bit factors)" + f32_63;

struct fermat_case {
  const char* assignment;
  std::vector<std::pair<std::string, uint64_t>> factors;  // q and its k in the assignment's form
};

// The form alone does not settle ownership: the factor of F91 is 1421 * 2^93 + 1, hence also of
// the form k*2^77+1, yet it is not expected for that assignment. The factor of F52 stands twice in
// the text and is expected once.
TEST(Coverage, FactorLinesOfSeveralFermatFormsInOneFileBelongToTheirOwnStages) {
  for (const fermat_case& c : {
           // The two stages of k*2^36+1 are stages of one number: each finds the other's factor too.
           fermat_case{"FermatFactor=36,25709319000,25709320000",
                       {{"1766730974551267606529", 25709319373}, {"74201307460556292097", 1079771136}}},
           fermat_case{"FermatFactor=36,1079771000,1079772000",
                       {{"1766730974551267606529", 25709319373}, {"74201307460556292097", 1079771136}}},
           fermat_case{"FermatFactor=54,64,67", {{"74201307460556292097", 4119}}},
           fermat_case{"FermatFactor=93,102,104", {{"14072902366596202965053244178433", 1421}}},
           fermat_case{"FermatFactor=77,97,99", {{"520961043404985083798310879233", 3447431}}},
       }) {
    SCOPED_TRACE(c.assignment);
    const coverage_report r = check(c.assignment, {fermat_results});
    // The message is evaluated only when the expectation fails, and then problems has a first
    // element.
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_TRUE(r.complete());
    ASSERT_EQ(r.factors.size(), c.factors.size());
    for (size_t i = 0; i < c.factors.size(); ++i) {
      EXPECT_EQ(r.factors[i].q, c.factors[i].first);
      EXPECT_EQ(r.factors[i].k, c.factors[i].second);
      EXPECT_TRUE(r.factors[i].confirmed);
    }
  }
}

// A factor line that no summary after it takes is still named when grel could have written
// it for the assignment, and is another form's when grel could not have.
TEST(Coverage, AFermatFactorLineWithoutASummaryIsOursOnlyWhereGrelCouldHaveWrittenIt) {
  const coverage_report ours = check("FermatFactor=36,1079771000,1079772000", {fermat_results + F52_factor});
  EXPECT_FALSE(ours.complete());
  ASSERT_EQ(ours.problems.size(), 1u);
  EXPECT_NE(ours.problems[0].find("file1:15: factor line without its summary: 74201307460556292097"),
            std::string::npos)
      << ours.problems[0];

  const std::string F91_without_summary =
      "F91 has a factor: 14072902366596202965053244178433 [TF:103:104:grel " + version +
      " plenox_barrett108_F64_95gs]\n";
  // The extra line comes before a summary of k*2^36+1 that counts one factor. It must not be added
  // to that count: its kernel is one for exponents 64 to 95, not 36.
  const coverage_report other = check("FermatFactor=36,25709319000,25709320000", {F91_without_summary + fermat_results});
  EXPECT_TRUE(other.complete()) << (other.problems.empty() ? "" : other.problems[0]);
}

// A short run (verbosity 88) writes "(partially tested)" also without a factor.
TEST(Coverage, AShortRunWithoutAFactorIsNotCounted) {
  // Takes the place of piece 1, so the range it names must come back as missing.
  const std::string short_run =
      "no factor for MM31 in k range: 20000000 to 26666666 (57-bit factors) (partially tested)" + marker;
  const coverage_report r = check(assignment, {short_run, piece_2, piece_3});
  EXPECT_FALSE(r.complete());
  EXPECT_TRUE(r.problems.empty()) << r.problems[0];
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_TRUE(same(r.missing[0], 20000000, 26666666));
}

}  // namespace
