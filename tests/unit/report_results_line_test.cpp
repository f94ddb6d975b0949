// Every line that grel writes to results.txt reads back to what was written: factor,
// "additional factors" and summary lines of both forms, in every k unit, with the "*"
// flag, "(partially tested)", the UID prefix and time stamps.
#include "report/results_line.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/version.h"
#include "report/results.h"
#include "support/known_factors.h"
#include "support/test_names.h"
#include "workfile_scratch_cwd.h"

namespace {

// Goes into the state's kernel name and into the expected lines alike, so a line whose kernel is
// cut or altered on the way fails.
const std::string KERNEL = "plenox_barrett89_M31gs";
// A published factor of MM31, in the stage from bit level 56 to 57.
const std::string MM31_FACTOR = "87054709261955177";

// The published factor of the Fermat form k*2^36+1, the one of F28.
const grel_test::known_factor& f28_factor() {
  // The table is searched once, on the first call; later calls get a reference to the same row,
  // which lives until the program ends.
  static const grel_test::known_factor factor = [] {
    for (const grel_test::known_factor& row : grel_test::read_known_factors()) {
      if (row.form == "F" && row.exponent == 36) return row;
    }
    // The fatal gtest macros return without a value and can't stand in a lambda that returns a
    // row, so the failure is recorded and an empty row goes back.
    ADD_FAILURE() << "no published factor of k*2^36+1";
    return grel_test::known_factor{};
  }();
  return factor;
}

// Every field, so that a failure shows which one differs.
std::string fields(const results_line& line) {
  // Two lines count as equal when these texts are equal, so a field left out here would go
  // unchecked.
  std::ostringstream out;
  out << "kind " << static_cast<int>(line.kind) << ", uid '" << line.user_id << "'/'" << line.computer_id
      << "', name " << line.name << ", version " << line.version << ", kernel " << line.kernel << ", bits "
      << line.bit_min << ".." << line.bit_max_stage << ", factor " << line.factor << (line.ends_early ? " *" : "")
      << ", count " << line.factor_count << ", k " << line.k_lo << ".." << line.k_hi
      << (line.partially_tested ? " partially tested" : "") << ", time '" << line.time << "'";
  return out.str();
}

// A line of the kind and number, with grel's marker.
results_line marked(results_line_kind kind, const std::string& name) {
  // Fields not set here or by the caller keep the defaults of results_line and are compared too:
  // the reader must leave the same values for what a line doesn't name.
  results_line line;
  line.kind = kind;
  line.name = name;
  line.version = GREL_VERSION;
  line.kernel = KERNEL;
  return line;
}

results_line factor_read(const std::string& name, const std::string& factor, int bit_min, int bit_max_stage,
                         bool ends_early) {
  results_line line = marked(results_line_kind::factor, name);
  line.factor = factor;
  line.bit_min = bit_min;
  line.bit_max_stage = bit_max_stage;
  line.ends_early = ends_early;
  return line;
}

results_line additional_read(const std::string& name, int count) {
  // Not built with marked(): a line such as "MM31: 2 additional factors not shown" names neither
  // version nor kernel, and both must read back as the defaults.
  results_line line;
  line.kind = results_line_kind::additional_factors;
  line.name = name;
  line.factor_count = count;
  return line;
}

// There is no bit_min to pass: a summary names only the upper level, as in "(57-bit factors)", so
// the field stays at its default.
results_line summary_read(const std::string& name, int count, uint64_t k_lo, uint64_t k_hi, int bit_max_stage,
                          bool partially_tested) {
  results_line line = marked(results_line_kind::summary, name);
  line.bit_max_stage = bit_max_stage;
  line.factor_count = count;
  line.k_lo = k_lo;
  line.k_hi = k_hi;
  line.partially_tested = partially_tested;
  return line;
}

// Works on its own copy. The ids must be those that the cases pass to ids().
results_line with_uid(results_line line) {
  line.user_id = "u1";
  line.computer_id = "c1";
  return line;
}

using change = std::function<void(run_state&)>;

// A stage of the number run to its end, without k bounds.
change stage(int is_fermat, uint32_t exponent, int bit_min, const char* name) {
  // The closure copies the pointer, not the text, so the name must outlive it; the string literals
  // given here do.
  return [=](run_state& s) {
    s.is_fermat = is_fermat;
    s.exponent = exponent;
    s.bit_min = bit_min;
    s.bit_max_stage = bit_min + 1;
    std::strcpy(s.assignment_name, name);
    // All classes done means a whole stage, whose summary isn't marked as partial; classes_done()
    // or stop_after_class() applied afterwards lowers the count.
    s.classes_done = TESTED_CLASSES;
  };
}
change mm31 = stage(0, 31, 56, "MM31");
change fermat_36 = stage(1, 36, 70, "k*2^36+1");

// The order counts: the second change overwrites what the first has set. In also(mm31,
// classes_done(959)) the stage sets TESTED_CLASSES and 959 replaces it; the other way round the
// case would test a whole stage.
change also(change first, change then) {
  return [=](run_state& s) {
    first(s);
    then(s);
  };
}
// The bounds used below lie inside their stage, so they are the range that the summary prints. For
// MM31 from 2^56 to 2^57, k runs from 2^56 / 2^32 = 16777216 to 33554431, and 20000000 to 30000000
// falls within it.
change k_bounds(uint64_t k_min, uint64_t k_max) {
  return [=](run_state& s) {
    s.k_min = k_min;
    s.k_max = k_max;
  };
}
// The prefix needs both ids: with an empty computer id the line is expected without one.
change ids(const char* user, const char* computer) {
  return [=](run_state& s) {
    std::strcpy(s.v5_user_id, user);
    std::strcpy(s.computer_id, computer);
  };
}
change classes_done(int classes) {
  return [=](run_state& s) { s.classes_done = classes; };
}
// With the setting 2 a factor ends the run after its class, and the star says that classes were
// left out: 959 of the 960 classes give it, 960 don't.
change stop_after_class(int classes) {
  return [=](run_state& s) {
    s.stop_after_factor = 2;
    s.classes_done = classes;
  };
}
void timestamps(run_state& s) { s.timestamp_in_results = 1; }

using call = std::function<void(run_state&)>;

// Holds a copy of the text, so the pointer from c_str() is valid whenever the case runs.
call factor(int index, const std::string& text) {
  return [=](run_state& s) { report_factor(s, index, text.c_str()); };
}
// Ten factors of a class get lines of their own, and the call with a null factor passes the total:
// 10 + 2 = 12 is written as 2 additional factors, 10 + 0 as 0.
call extra_factors(int count) {
  return [=](run_state& s) { report_factor(s, 10 + count, nullptr); };
}
call summary(int factor_count) {
  return [=](run_state& s) { report_run_summary(s, factor_count); };
}

struct RoundTripCase {
  const char* what;
  change settings_and_stage;
  call report;
  // Time stamp lines expected before the result line. It is 0 for "additional factors" even with
  // time stamps on, as that line gets none.
  int timestamp_lines;
  results_line expected;
};

// gtest finds this by the argument's type and names a failing case with it; otherwise it would
// dump the bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.what; }

class ResultsLineRoundTrip : public InScratchDirectory, public testing::WithParamInterface<RoundTripCase> {
 protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    // Has to come before the assignments below, which it could otherwise undo.
    run_state_init(state_);
    state_.h_RES = h_RES_;
    std::strcpy(state_.kernel_name, KERNEL.c_str());
    // The published factor of F28 as the kernels leave it: one record of three words.
    h_RES_[0] = 1;
    h_RES_[1] = 3;
    mpz_class q(f28_factor().q);
    // Order -1 puts the least significant word first. The factor lies between 2^70 and 2^71, so it
    // fills three 32-bit words, 2 to 4 of the array.
    mpz_export(h_RES_ + 2, nullptr, -1, sizeof(uint32_t), 0, 0, q.get_mpz_t());
  }

  uint32_t h_RES_[RESULT_WORDS] = {};
  run_state state_;
};

TEST_P(ResultsLineRoundTrip, ReadsBackWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  c.settings_and_stage(state_);
  // Reports go to the screen as well; that copy is captured and dropped, since only the file is
  // read back.
  testing::internal::CaptureStdout();
  c.report(state_);
  testing::internal::GetCapturedStdout();

  std::vector<std::string> lines;
  std::istringstream file(scratch_.read("results.txt"));
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  // Fatal, because lines.back() below needs at least one line. The exact count also catches a time
  // stamp that shouldn't be there.
  ASSERT_EQ(lines.size(), static_cast<size_t>(c.timestamp_lines) + 1) << scratch_.read("results.txt");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const results_line stamp = read_results_line(lines[i]);
    EXPECT_EQ(stamp.kind, results_line_kind::timestamp) << lines[i];
    EXPECT_EQ("[" + stamp.time + "]", lines[i]);
    // "Sat Jan 02 05:00:00 2027" has 24 characters; the brackets aren't part of the time.
    EXPECT_EQ(stamp.time.size(), 24u) << lines[i];
  }
  EXPECT_EQ(fields(read_results_line(lines.back())), fields(c.expected)) << lines.back();
}

std::string f28() { return "F" + std::to_string(f28_factor().m); }

// The summaries choose k by size so that each unit appears: plain numbers where the bounds aren't
// whole millions, then M, G, T and P. The expected values are always the full numbers, so 20M must
// read back as 20000000. Without bounds the range follows from the stage: for MM61 from 2^81, k
// starts at 2^81 / 2^62 = 524288 and ends at 1048575.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResultsLineRoundTrip,
    testing::Values(
        RoundTripCase{"MM factor", mm31, factor(0, MM31_FACTOR), 0, factor_read("MM31", MM31_FACTOR, 56, 57, false)},
        RoundTripCase{"later factor of the class", mm31, factor(9, MM31_FACTOR), 0,
                      factor_read("MM31", MM31_FACTOR, 56, 57, false)},
        RoundTripCase{"factor with the UID prefix", also(mm31, ids("u1", "c1")), factor(0, MM31_FACTOR), 0,
                      with_uid(factor_read("MM31", MM31_FACTOR, 56, 57, false))},
        RoundTripCase{"factor with one id, no prefix", also(mm31, ids("u1", "")), factor(0, MM31_FACTOR), 0,
                      factor_read("MM31", MM31_FACTOR, 56, 57, false)},
        RoundTripCase{"factor with the star", also(mm31, stop_after_class(959)), factor(0, MM31_FACTOR), 0,
                      factor_read("MM31", MM31_FACTOR, 56, 57, true)},
        RoundTripCase{"factor of the last class, no star", also(mm31, stop_after_class(960)), factor(0, MM31_FACTOR),
                      0, factor_read("MM31", MM31_FACTOR, 56, 57, false)},
        RoundTripCase{"factor after a time stamp", also(mm31, timestamps), factor(0, MM31_FACTOR), 1,
                      factor_read("MM31", MM31_FACTOR, 56, 57, false)},
        RoundTripCase{"Fermat factor", also(fermat_36, also(ids("u1", "c1"), timestamps)), factor(0, f28_factor().q), 1,
                      with_uid(factor_read(f28(), f28_factor().q, 70, 71, false))},
        RoundTripCase{"Fermat factor with the star", also(fermat_36, stop_after_class(1)), factor(0, f28_factor().q),
                      0, factor_read(f28(), f28_factor().q, 70, 71, true)},
        RoundTripCase{"additional factors", also(mm31, also(ids("u1", "c1"), timestamps)), extra_factors(2), 0,
                      with_uid(additional_read("MM31", 2))},
        RoundTripCase{"no additional factors", mm31, extra_factors(0), 0, additional_read("MM31", 0)},
        RoundTripCase{"additional Fermat factors", fermat_36, extra_factors(5), 0, additional_read("k*2^36+1", 5)},
        RoundTripCase{"summary in plain k", stage(0, 61, 81, "MM61"), summary(0), 0,
                      summary_read("MM61", 0, 524288, 1048575, 82, false)},
        RoundTripCase{"summary in M", also(mm31, k_bounds(20000000, 30000000)), summary(0), 0,
                      summary_read("MM31", 0, 20000000, 30000000, 57, false)},
        RoundTripCase{"summary in G", also(stage(0, 31, 67, "MM31"), k_bounds(56000000000, 58000000000)), summary(1),
                      0, summary_read("MM31", 1, 56000000000, 58000000000, 68, false)},
        RoundTripCase{"summary in T", also(stage(0, 31, 73, "MM31"), k_bounds(3000000000000, 4000000000000)),
                      summary(2), 0, summary_read("MM31", 2, 3000000000000, 4000000000000, 74, false)},
        RoundTripCase{"summary in P",
                      also(stage(1, 28, 80, "k*2^28+1"), k_bounds(5000000000000000, 9000000000000000)), summary(0),
                      0, summary_read("k*2^28+1", 0, 5000000000000000, 9000000000000000, 81, false)},
        RoundTripCase{"Fermat summary", also(fermat_36, k_bounds(25000000000, 26000000000)), summary(1), 0,
                      summary_read("k*2^36+1", 1, 25000000000, 26000000000, 71, false)},
        RoundTripCase{"summary of a part", also(mm31, classes_done(959)), summary(1), 0,
                      summary_read("MM31", 1, 16777216, 33554431, 57, true)},
        RoundTripCase{"summary without factors of a part", also(mm31, classes_done(500)), summary(0), 0,
                      summary_read("MM31", 0, 16777216, 33554431, 57, true)},
        RoundTripCase{"summary with the UID prefix after a time stamp",
                      also(mm31, also(ids("u1", "c1"), timestamps)), summary(3), 1,
                      with_uid(summary_read("MM31", 3, 16777216, 33554431, 57, false))}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return grel_test::test_name(info.param.what); });

}  // namespace
