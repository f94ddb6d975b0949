// Published factors found from a work file by the grel binary: the exact lines of
// results.txt, for double Mersenne and Fermat numbers, over every kernel family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tf_run.h"
#include "support/known_factors.h"
#include "support/test_names.h"
#include "support/version_text.h"

namespace {

using grel_test::version;

// Built from V5UserID=tester and ComputerID=box in tf_test::test_settings(); TimeStampInResults=0
// there keeps dates out of the expected text. A change to those settings has to be matched here.
const std::string uid = "UID: tester/box, ";

// The published factor q of the row with this form, exponent and k.
std::string published_q(const std::string& form, uint32_t exponent, const std::string& k) {
  // The table is read again on each call and the first matching row wins. The exponent is the E of
  // k*2^E+1, not the index of the Fermat number: the factor of F28 is looked up under 36.
  for (const grel_test::known_factor& f : grel_test::read_known_factors()) {
    if (f.form == form && f.exponent == exponent && f.k == k) return f.q;
  }
  // ADD_FAILURE marks the test as failed but does not leave it, so the caller goes on with an
  // empty q.
  ADD_FAILURE() << "no published factor " << form << " " << exponent << " k=" << k;
  return {};
}

// What one bit level of an assignment is expected to report. With an empty factor_k, number and
// bit_min are not read, and only k_range and kernel shape the expected line.
struct stage_result {
  std::string number;    // MM31, F28, ...: whose factor it is
  std::string factor_k;  // the published factor's k, empty for a stage without one
  // Lower end of the bit level; the upper end is always bit_min + 1. For k = 95 and E = 61, 95
  // lies between 2^6 and 2^7, so k*2^61+1 lies between 2^67 and 2^68 and bit_min is 67.
  int bit_min;
  std::string k_range;  // "k range: ... (NN-bit factors)"
  std::string kernel;
};

struct published_case {
  std::string name;
  std::string work_line;
  std::string form;  // MM or F
  // The exponent in the work line. It also picks the row of the factor table and names the
  // checkpoint file.
  uint32_t exponent;
  // In the order the stages run, since the expected lines are joined in this order and compared as
  // one text.
  std::vector<stage_result> stages;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// published_case.
void PrintTo(const published_case& c, std::ostream* out) { *out << c.work_line; }

// Summary lines name the assignment, not the number a factor divides: the F28 case gives
// "k*2^36+1" here, while its factor line says F28.
std::string assignment_name(const published_case& c) {
  return c.form == "MM" ? "MM" + std::to_string(c.exponent) : "k*2^" + std::to_string(c.exponent) + "+1";
}

// Builds the whole results.txt: a stage with a factor gives a factor line and then a summary, a
// stage without one gives the summary alone. The count is fixed at "found 1 factor", so the k
// range of a stage must hold no second factor.
std::string expected_results(const published_case& c) {
  std::string lines;
  for (const stage_result& s : c.stages) {
    // Left without brackets because the two line types wrap it differently: [TF:56:57:marker] in a
    // factor line, [marker] in a summary.
    const std::string marker = "grel " + version + " " + s.kernel;
    if (s.factor_k.empty()) {
      lines += uid + "no factor for " + assignment_name(c) + " in " + s.k_range + " [" + marker + "]\n";
      continue;
    }
    const std::string q = published_q(c.form, c.exponent, s.factor_k);
    lines += uid + s.number + " has a factor: " + q + " [TF:" + std::to_string(s.bit_min) + ":" +
             std::to_string(s.bit_min + 1) + ":" + marker + "]\n";
    lines += uid + "found 1 factor for " + assignment_name(c) + " in " + s.k_range + " [" + marker + "]\n";
  }
  return lines;
}

class PublishedFactor : public tf_test::GrelRun<testing::TestWithParam<published_case>> {};

// Runs grel once on a one-line work file in a fresh directory, then checks the exit code, both
// output streams, results.txt, the work file, the checkpoint and the screen text. Most checks are
// EXPECT, so one failure still lets the others report.
TEST_P(PublishedFactor, IsFoundWithExactResultsLines) {
  const published_case& c = GetParam();
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, c.work_line + "\n");
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.err, "");
  // Stops the test here, as the comparison below needs the file.
  ASSERT_TRUE(dir.exists("results.txt")) << result.out;
  // Compares the whole file, so an extra, missing or reordered line fails as well as a wrong
  // factor.
  EXPECT_EQ(dir.read("results.txt"), expected_results(c)) << result.out;
  // The work file's only line is done.
  EXPECT_EQ(dir.read("worktodo.txt"), "");
  // Appended, not concatenated: GCC 12 misreads "M" + std::string as overlapping copies.
  std::string checkpoint(c.form == "MM" ? "M" : "F");
  // Named after the work line's exponent, not the number divided: M31.ckp for MM31, F36.ckp for
  // the F28 case. Checkpoints are on in the test settings, so a finished run must leave none
  // behind.
  checkpoint.append(std::to_string(c.exponent)).append(".ckp");
  EXPECT_FALSE(dir.exists(checkpoint));
  // The screen shows each factor without the results file's prefix and marker.
  for (const stage_result& s : c.stages) {
    if (s.factor_k.empty()) continue;
    // The line breaks on both sides make this a whole-line match: a line with the UID prefix or
    // the [TF:...] part would not satisfy it.
    EXPECT_NE(result.out.find("\n" + s.number + " has a factor: " + published_q(c.form, c.exponent, s.factor_k) +
                              "\n"),
              std::string::npos)
        << result.out;
  }
}

// GoogleTest needs these names to be unique within the suite, so two cases must not share one.
std::string case_name(const testing::TestParamInfo<published_case>& info) { return grel_test::test_name(info.param.name); }

// Each stage's kernel is the smallest one for its bit level; the factors of a smaller
// Fermat number than the stage's (m < E - 2) are named by the number they divide.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishedFactor,
    testing::Values(
        published_case{"MM31_two_stages",
                       "MMFactor=31,20000000,40000000",
                       "MM",
                       31,
                       {{"MM31", "20269004", 56, "k range: 20000000 to 33554431 (57-bit factors)",
                         "plenox_barrett89_M31gs"},
                        {"", "", 57, "k range: 33554432 to 40000000 (58-bit factors)", "plenox_barrett89_M31gs"}}},
        published_case{"MM31_67_bits",
                       "MMFactor=31,56474845000,56474846000",
                       "MM",
                       31,
                       {{"MM31", "56474845800", 67, "k range: 56474845000 to 56474846000 (68-bit factors)",
                         "plenox_barrett89_M31gs"}}},
        published_case{"F28_below_E36",
                       "FermatFactor=36,25709319000,25709320000",
                       "F",
                       36,
                       {{"F28", "25709319373", 70, "k range: 25709319000 to 25709320000 (71-bit factors)",
                         "plenox_barrett89_F32_63gs"}}},
        published_case{"F37",
                       "FermatFactor=39,1275438000,1275439000",
                       "F",
                       39,
                       {{"F37", "1275438465", 69, "k range: 1275438000 to 1275439000 (70-bit factors)",
                         "plenox_barrett89_F32_63gs"}}},
        published_case{"F58_below_E61_bit_levels",
                       "FermatFactor=61,67,68",
                       "F",
                       61,
                       {{"F58", "95", 67, "k range: 64 to 127 (68-bit factors)", "plenox_barrett89_F32_63gs"}}},
        published_case{"F75",
                       "FermatFactor=77,3447000,3448000",
                       "F",
                       77,
                       {{"F75", "3447431", 98, "k range: 3447000 to 3448000 (99-bit factors)",
                         "plenox_barrett108_F64_95gs"}}},
        published_case{"F91_two_stages",
                       "FermatFactor=93,1000,2000",
                       "F",
                       93,
                       {{"", "", 102, "k range: 1000 to 1023 (103-bit factors)", "plenox_barrett108_F64_95gs"},
                        {"F91", "1421", 103, "k range: 1024 to 2000 (104-bit factors)", "plenox_barrett108_F64_95gs"}}},
        published_case{"F107_below_E111",
                       "FermatFactor=111,1289179000,1289180000",
                       "F",
                       111,
                       {{"F107", "1289179925", 141, "k range: 1289179000 to 1289180000 (142-bit factors)",
                         "plenox_barrett152_F96_127gs"}}},
        published_case{"F125",
                       "FermatFactor=127,129,130",
                       "F",
                       127,
                       {{"F125", "5", 129, "k range: 4 to 7 (130-bit factors)", "plenox_barrett140_F96_127gs"}}},
        published_case{"F142_below_E145",
                       "FermatFactor=145,8152000,8153000",
                       "F",
                       145,
                       {{"F142", "8152599", 167, "k range: 8152000 to 8153000 (168-bit factors)",
                         "plenox_barrett172_F128_159gs"}}},
        published_case{"F164_below_E167",
                       "FermatFactor=167,1835601000,1835602000",
                       "F",
                       167,
                       {{"F164", "1835601567", 197, "k range: 1835601000 to 1835602000 (198-bit factors)",
                         "plenox_barrett204_F160_191gs"}}},
        published_case{"F184_below_E187",
                       "FermatFactor=187,117012000,117013000",
                       "F",
                       187,
                       {{"F184", "117012935", 213, "k range: 117012000 to 117013000 (214-bit factors)",
                         "plenox_barrett215_F160_191gs"}}},
        published_case{"F205",
                       "FermatFactor=207,232000,233000",
                       "F",
                       207,
                       {{"F205", "232905", 224, "k range: 232000 to 233000 (225-bit factors)",
                         "plenox_barrett236_F192_223gs"}}}),
    case_name);

}  // namespace
