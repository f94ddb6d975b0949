// Factor lines, summary lines and time stamps, on the screen and in results.txt.
#include "report/results.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "report/results_file.h"
#include "support/known_factors.h"
#include "support/scratch.h"
#include "support/test_names.h"
#include "support/version_text.h"

namespace {

using grel_test::version;
using grel_test::ScratchDir;

// Calls report_factor, report_run_summary and write_timestamp_line and compares what reaches the
// screen and the results file, character by character or by pattern where a time stamp is
// involved. The fixture moves the process into a scratch directory, so the relative name
// results.txt leads there, and supplies a run_state for a MM31 stage. The parameterised suites
// derive from the fixture and let each row change that state before the call. Screen text is read
// by capturing stdout, file text through results().
const std::string KERNEL = "plenox_barrett89_M31gs";
// A published factor of MM31, in the stage from bit level 56 to 57.
const std::string MM31_FACTOR = "87054709261955177";
// Raw strings, so the final \n is an escape for the regex engine: the stamp takes a line of its
// own. The day and the time fields must have two digits.
const std::string TIMESTAMP_PATTERN =
    R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
    R"((0[1-9]|[12][0-9]|3[01]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] [0-9]{4}\]\n)";

// Each test runs in a fresh directory, where results.txt is appended to.
class ResultsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the move, so TearDown can go back. Since dir_ is destroyed only after TearDown,
    // the process has left the scratch directory by then.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    run_state_init(state_);
    state_.h_RES = h_RES_;
    state_.is_fermat = 0;
    state_.exponent = 31;
    state_.bit_min = 56;
    state_.bit_max = 58;
    // Differs from bit_max on purpose of the checks below: the lines name 56:57, the bounds of the
    // stage, and not the 58 of the whole assignment.
    state_.bit_max_stage = 57;
    std::strcpy(state_.assignment_name, "MM31");
    std::strcpy(state_.kernel_name, KERNEL.c_str());
    state_.stop_after_factor = 1;
    state_.classes_done = 100;
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Takes a callable so that several reports can be captured as one piece. Captures must not be
  // nested, as googletest allows one stdout capture at a time.
  std::string screen_of(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
  }
  // A file that does not exist reads as empty text, so a missing file shows up as a plain
  // mismatch.
  std::string results() const { return dir_.exists("results.txt") ? dir_.read("results.txt") : ""; }

  ScratchDir dir_;
  std::filesystem::path previous_;
  uint32_t h_RES_[RESULT_WORDS] = {};
  run_state state_;
};

// The index has two meanings for report_factor. From 0 to 9 it is the position of the factor being
// printed; from 10 up it is the total found, and the line gives the total minus 10 as the number
// not shown.
struct FactorCase {
  const char* what;
  std::function<void(run_state&)> change;
  int index;
  std::string screen;
  std::string file;
};

class FactorLine : public ResultsTest, public testing::WithParamInterface<FactorCase> {};

TEST_P(FactorLine, GoesToScreenAndFile) {
  const FactorCase& c = GetParam();
  c.change(state_);
  EXPECT_EQ(screen_of([&] { report_factor(state_, c.index, MM31_FACTOR.c_str()); }), c.screen);
  EXPECT_EQ(results(), c.file);
}

void as_given(run_state&) {}
// The UID prefix appears only in the file, and only when both ids are set.
auto ids(const char* user, const char* computer) {
  return [user, computer](run_state& s) {
    std::strcpy(s.v5_user_id, user);
    std::strcpy(s.computer_id, computer);
  };
}
// With setting 2 and fewer than 960 classes done, the file line carries a star after the upper bit
// level, to show that the level was not finished. The other settings leave the star out, even at
// 500 classes.
auto stop_after(int setting, int classes_done) {
  return [setting, classes_done](run_state& s) {
    s.stop_after_factor = setting;
    s.classes_done = classes_done;
  };
}
// Compact progress lines end in a carriage return, so the first factor of a class starts with a
// newline to avoid overwriting the line on the screen. Later factors and the file need none.
auto compact(run_state& s) { s.print_mode = 1; }

const std::string SCREEN = "MM31 has a factor: " + MM31_FACTOR + "\n";
const std::string LINE = "MM31 has a factor: " + MM31_FACTOR + " [TF:56:57:grel " + version + " " + KERNEL + "]\n";
const std::string FLAGGED = "MM31 has a factor: " + MM31_FACTOR + " [TF:56:57*:grel " + version + " " + KERNEL + "]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FactorLine,
    testing::Values(
        FactorCase{"plain", as_given, 0, SCREEN, LINE},
        FactorCase{"later index", as_given, 9, SCREEN, LINE},
        FactorCase{"both ids", ids("u1", "c1"), 0, SCREEN, "UID: u1/c1, " + LINE},
        FactorCase{"only user id", ids("u1", ""), 0, SCREEN, LINE},
        FactorCase{"only computer id", ids("", "c1"), 0, SCREEN, LINE},
        FactorCase{"stop after class, before the last", stop_after(2, 959), 0, SCREEN, FLAGGED},
        FactorCase{"stop after class, in the last", stop_after(2, 960), 0, SCREEN, LINE},
        FactorCase{"stop after bit level", stop_after(1, 500), 0, SCREEN, LINE},
        FactorCase{"stop disabled", stop_after(0, 500), 0, SCREEN, LINE},
        FactorCase{"compact first factor", compact, 0, "\n" + SCREEN, LINE},
        FactorCase{"compact later factor", compact, 1, SCREEN, LINE},
        FactorCase{"ten factors", ids("u1", "c1"), 10, "MM31: 0 additional factors not shown\n",
                   "UID: u1/c1, MM31: 0 additional factors not shown\n"},
        FactorCase{"eleven factors in compact mode", compact, 11, "MM31: 1 additional factors not shown\n",
                   "MM31: 1 additional factors not shown\n"}),
    [](const testing::TestParamInfo<FactorCase>& info) { return grel_test::test_name(info.param.what); });

TEST_F(ResultsTest, ElevenFactorsGiveTenLinesAndTheRest) {
  std::string screen = screen_of([&] {
    for (int index = 0; index < 10; ++index) report_factor(state_, index, MM31_FACTOR.c_str());
    // Passes the total of 11 and no factor text, since this line names no factor. 11 minus the 10
    // already shown leaves 1.
    report_factor(state_, 11, nullptr);
  });
  std::string expected_screen;
  std::string expected_file;
  for (int index = 0; index < 10; ++index) {
    expected_screen += SCREEN;
    expected_file += LINE;
  }
  EXPECT_EQ(screen, expected_screen + "MM31: 1 additional factors not shown\n");
  EXPECT_EQ(results(), expected_file + "MM31: 1 additional factors not shown\n");
}

TEST_F(ResultsTest, LinesAreAppendedToWhatTheFileHolds) {
  dir_.write("results.txt", "earlier line\n");
  screen_of([&] { report_factor(state_, 0, MM31_FACTOR.c_str()); });
  EXPECT_EQ(results(), "earlier line\n" + LINE);
  screen_of([&] { report_factor(state_, 1, MM31_FACTOR.c_str()); });
  EXPECT_EQ(results(), "earlier line\n" + LINE + LINE);
}

TEST_F(ResultsTest, TimeStampComesBeforeTheFirstFactorOfAClassAndEverySummary) {
  state_.timestamp_in_results = 1;
  screen_of([&] {
    report_factor(state_, 0, MM31_FACTOR.c_str());
    report_factor(state_, 1, MM31_FACTOR.c_str());
    report_factor(state_, 12, nullptr);
    report_factor(state_, 0, "12345");
    report_run_summary(state_, 0);
    report_run_summary(state_, 3);
  });
  std::string line = std::regex_replace(LINE, std::regex(R"([\[\]*.])"), R"(\$&)");
  std::string other_line = std::regex_replace(line, std::regex(MM31_FACTOR), "12345");
  std::string summary_start = "(no factor|found 3 factors) for MM31 in k range: [^\n]*\n";
  std::regex expected(TIMESTAMP_PATTERN + line + line + "MM31: 2 additional factors not shown\n" +
                      TIMESTAMP_PATTERN + other_line + TIMESTAMP_PATTERN + summary_start + TIMESTAMP_PATTERN +
                      summary_start);
  EXPECT_TRUE(std::regex_match(results(), expected)) << results();
}

TEST_F(ResultsTest, NoTimeStampWhenSwitchedOff) {
  screen_of([&] {
    report_factor(state_, 0, MM31_FACTOR.c_str());
    report_run_summary(state_, 1);
  });
  std::string file = results();
  // A stamp would open with a bracket of its own before the factor line, so the first bracket in
  // the file has to be the one of the [TF: marker.
  EXPECT_EQ(file.find('['), file.find("[TF:"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

// The stamp read back with strptime names the local time of the call, to the second.
TEST(TimestampLine, NamesTheLocalTimeOfTheCall) {
  std::time_t before = std::time(nullptr);
  const std::string stamp = timestamp_line();
  std::time_t after = std::time(nullptr);

  ASSERT_TRUE(std::regex_match(stamp, std::regex(TIMESTAMP_PATTERN))) << stamp;
  std::tm parsed{};
  ASSERT_NE(strptime(stamp.c_str(), "[%a %b %d %H:%M:%S %Y]", &parsed), nullptr);
  int weekday = parsed.tm_wday;
  parsed.tm_isdst = -1;
  std::time_t stamped = std::mktime(&parsed);
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after);
  EXPECT_EQ(parsed.tm_wday, weekday);
}

// The text is given without the final newline and without the UID prefix; the test adds the
// newline for both outputs and the prefix for the file only.
struct SummaryCase {
  const char* what;
  std::function<void(run_state&)> change;
  int factor_count;
  std::string text;
};

class RunSummary : public ResultsTest, public testing::WithParamInterface<SummaryCase> {};

TEST_P(RunSummary, NamesTheRangeAndTheOutcome) {
  const SummaryCase& c = GetParam();
  c.change(state_);
  std::strcpy(state_.v5_user_id, "u1");
  std::strcpy(state_.computer_id, "c1");
  EXPECT_EQ(screen_of([&] { report_run_summary(state_, c.factor_count); }), c.text + "\n");
  EXPECT_EQ(results(), "UID: u1/c1, " + c.text + "\n");
}

// MM31 from bit level 56 to 57: k from 2^24 to 2^25 - 1.
const std::string MM31_RANGE = "k range: 16777216 to 33554431 (57-bit factors)";
const std::string MARKER = " [grel " + version + " " + KERNEL + "]";

auto done(int classes) {
  return [classes](run_state& s) { s.classes_done = classes; };
}
// A stage with k bounds run to its end.
auto k_bounds(uint64_t k_min, uint64_t k_max) {
  return [k_min, k_max](run_state& s) {
    s.classes_done = TESTED_CLASSES;
    s.k_min = k_min;
    s.k_max = k_max;
  };
}
// A stage run to its end.
auto stage(int is_fermat, uint32_t exponent, int bit_min, const char* name) {
  return [=](run_state& s) {
    s.classes_done = TESTED_CLASSES;
    s.is_fermat = is_fermat;
    s.exponent = exponent;
    s.bit_min = bit_min;
    s.bit_max_stage = bit_min + 1;
    std::strcpy(s.assignment_name, name);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSummary,
    testing::Values(
        SummaryCase{"no factor", done(960), 0, "no factor for MM31 in " + MM31_RANGE + MARKER},
        // A short run at verbosity 88 ends a stage after a few classes.
        SummaryCase{"no factor, part of the run", done(500), 0,
                    "no factor for MM31 in " + MM31_RANGE + " (partially tested)" + MARKER},
        SummaryCase{"one factor", done(960), 1, "found 1 factor for MM31 in " + MM31_RANGE + MARKER},
        SummaryCase{"two factors", done(960), 2, "found 2 factors for MM31 in " + MM31_RANGE + MARKER},
        SummaryCase{"one factor, part of the run", done(959), 1,
                    "found 1 factor for MM31 in " + MM31_RANGE + " (partially tested)" + MARKER},
        SummaryCase{"k bounds inside the stage", k_bounds(20000000, 30000000), 0,
                    "no factor for MM31 in k range: 20M to 30M (57-bit factors)" + MARKER},
        SummaryCase{"k bounds outside the stage", k_bounds(5, 40000000), 0,
                    "no factor for MM31 in " + MM31_RANGE + MARKER},
        SummaryCase{"MM61 of the road example", stage(0, 61, 81, "MM61"), 0,
                    "no factor for MM61 in k range: 524288 to 1048575 (82-bit factors)" + MARKER},
        SummaryCase{"Fermat", stage(1, 40, 51, "k*2^40+1"), 1,
                    "found 1 factor for k*2^40+1 in k range: 2048 to 4095 (52-bit factors)" + MARKER}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return grel_test::test_name(info.param.what); });

// A results file that cannot be written costs a warning; the screen lines stay.
struct UnwritableCase {
  const char* what;
  const char* results_file;
  std::string warning;
};

class UnwritableResults : public ResultsTest, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableResults, WarnsAndKeepsTheScreenLines) {
  const UnwritableCase& c = GetParam();
  std::filesystem::create_directory(dir_ / "results.txt");
  std::strcpy(state_.results_file, c.results_file);
  state_.timestamp_in_results = 1;
  state_.classes_done = TESTED_CLASSES;
  EXPECT_EQ(screen_of([&] { report_factor(state_, 0, MM31_FACTOR.c_str()); }), SCREEN + c.warning);
  EXPECT_EQ(screen_of([&] { report_factor(state_, 10, nullptr); }),
            "MM31: 0 additional factors not shown\n" + c.warning);
  EXPECT_EQ(screen_of([&] { report_run_summary(state_, 0); }),
            "no factor for MM31 in " + MM31_RANGE + MARKER + "\n" + c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableResults,
    testing::Values(
        UnwritableCase{"a directory", "results.txt",
                       "WARNING: can't append to \"results.txt\": it is not a regular file\n"},
        UnwritableCase{"missing directory", "gone/results.txt",
                       "WARNING: can't open \"gone/results.txt\" for appending\n"},
        UnwritableCase{"full device", "/dev/full",
                       "WARNING: can't append to \"/dev/full\": it is not a regular file\n"}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return grel_test::test_name(info.param.what); });

// A FIFO as results file would block the open until a reader comes, or take the lines
// away from the file: it is refused at once, with or without a reader, and the results
// count as unwritten.
TEST_F(ResultsTest, FifoIsRefusedWithoutWaiting) {
  state_.classes_done = TESTED_CLASSES;  // a whole stage: its summary is unmarked
  ASSERT_EQ(mkfifo("results.txt", 0600), 0);
  alarm(20);  // a blocking open ends the test instead of hanging it
  const char* warning = "WARNING: can't append to \"results.txt\": it is not a regular file\n";
  EXPECT_EQ(screen_of([&] { report_run_summary(state_, 0); }),
            "no factor for MM31 in " + MM31_RANGE + MARKER + "\n" + warning);
  EXPECT_EQ(state_.results_unwritten, 1);
  const int reader = open("results.txt", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  state_.results_unwritten = 0;
  EXPECT_EQ(screen_of([&] { report_factor(state_, 0, MM31_FACTOR.c_str()); }), SCREEN + warning);
  EXPECT_EQ(state_.results_unwritten, 1);
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0) << "a line went into the FIFO";
  close(reader);
  alarm(0);
}

// A write that fails after the open (here the file size limit) is reported as such.
TEST_F(ResultsTest, FailedWriteIsReported) {
  // Larger than what the screen capture writes under the same limit.
  const std::string earlier(4095, 'x');
  dir_.write("results.txt", earlier + "\n");
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  limit.rlim_cur = earlier.size() + 1;
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string screen = screen_of([&] { report_run_summary(state_, 0); });
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);
  EXPECT_NE(screen.find("WARNING: can't write to \"results.txt\"\n"), std::string::npos) << screen;
  EXPECT_EQ(state_.results_unwritten, 1);
}

// Results are on disk before a checkpoint or the work file records them: each append is
// synced, with the lines in the file by then.
std::string results_when_synced;
void note_results_at_sync() { results_when_synced += grel_test::read_file("results.txt") + "|"; }

TEST_F(ResultsTest, EveryAppendIsSynced) {
  set_results_synced_hook(note_results_at_sync);
  results_when_synced.clear();
  screen_of([&] {
    report_factor(state_, 0, MM31_FACTOR.c_str());
    report_run_summary(state_, 1);
  });
  set_results_synced_hook(nullptr);
  const std::string summary = "found 1 factor for MM31 in " + MM31_RANGE + " (partially tested)" + MARKER + "\n";
  EXPECT_EQ(results_when_synced, LINE + "|" + LINE + summary + "|");
}

// The class tested again after a restart, when grel had died after some of its lines but
// before its checkpoint: the file ends with those lines, and each line is in it once.
TEST_F(ResultsTest, LinesOfAClassTestedAgainAreWrittenOnce) {
  state_.timestamp_in_results = 1;
  std::vector<std::string> factors;
  for (int i = 0; i < 12; ++i) factors.push_back(std::to_string(1000 + i));
  const auto report_class = [&] {
    screen_of([&] {
      for (int i = 0; i < 10; ++i) report_factor(state_, i, factors[static_cast<size_t>(i)].c_str());
      report_factor(state_, 12, nullptr);
    });
  };
  const auto line_of = [&](int i) {
    return std::regex_replace(LINE, std::regex(MM31_FACTOR), factors[static_cast<size_t>(i)]);
  };
  std::string whole_class;
  for (int i = 0; i < 10; ++i) whole_class += line_of(i);
  whole_class += "MM31: 2 additional factors not shown\n";
  const std::string before = "earlier line\n[Sat Jan 02 05:00:00 2027]\n";
  for (int written : {0, 1, 2, 5, 10, 11}) {
    SCOPED_TRACE(written);
    std::string partial = before;
    if (written > 0) partial += "[Sat Jan 02 06:00:00 2027]\n";
    for (int i = 0; i < written; ++i) partial += i < 10 ? line_of(i) : "MM31: 2 additional factors not shown\n";
    dir_.write("results.txt", partial);
    report_class();
    std::string file = std::regex_replace(results(), std::regex(TIMESTAMP_PATTERN), "[time]\n");
    EXPECT_EQ(file, "earlier line\n[time]\n[time]\n" + whole_class);
  }
}

// Only the lines that the file ends with count: a factor line of an earlier run, followed
// by its summary, and a summary followed by other lines are written again.
TEST_F(ResultsTest, LinesOfEarlierRunsAreNotTakenForTheClassInProgress) {
  state_.classes_done = TESTED_CLASSES;  // a whole stage: its summary is unmarked
  const std::string summary = "no factor for MM31 in " + MM31_RANGE + MARKER + "\n";
  dir_.write("results.txt", LINE + summary);
  screen_of([&] { report_factor(state_, 0, MM31_FACTOR.c_str()); });
  EXPECT_EQ(results(), LINE + summary + LINE);
  screen_of([&] { report_run_summary(state_, 0); });
  EXPECT_EQ(results(), LINE + summary + LINE + summary);
}

// A summary that the file ends with was written before grel died, before the checkpoint
// recorded it: the screen shows it, the file keeps it once.
TEST_F(ResultsTest, SummaryTheFileEndsWithIsNotWrittenAgain) {
  state_.classes_done = TESTED_CLASSES;  // a whole stage: its summary is unmarked
  const std::string summary = "no factor for MM31 in " + MM31_RANGE + MARKER + "\n";
  state_.timestamp_in_results = 1;
  dir_.write("results.txt", LINE + "[Sat Jan 02 06:00:00 2027]\n" + summary);
  EXPECT_EQ(screen_of([&] { report_run_summary(state_, 0); }), summary);
  EXPECT_EQ(results(), LINE + "[Sat Jan 02 06:00:00 2027]\n" + summary);
}

// The published factors of the Fermat form for exponent E.
std::vector<grel_test::known_factor> published_fermat_factors(uint32_t exponent) {
  std::vector<grel_test::known_factor> factors;
  for (const grel_test::known_factor& row : grel_test::read_known_factors()) {
    if (row.form == "F" && row.exponent == exponent) factors.push_back(row);
  }
  return factors;
}

// Factor records as the kernels leave them: word 0 the count, word 1 the length
// L of every record, record i at words 2 + i*L, least significant word first.
void store_factor_records(uint32_t* h_RES, const std::vector<grel_test::known_factor>& factors, uint32_t length) {
  h_RES[0] = static_cast<uint32_t>(factors.size());
  h_RES[1] = length;
  for (size_t i = 0; i < factors.size(); ++i) {
    mpz_class q(factors[i].q);
    size_t words = 0;
    // The arguments -1 and 0 ask for the least significant word first, in native byte order. Only
    // the words the number needs are written; the buffer of the fixture starts zeroed, so the
    // higher words of a short factor remain 0.
    mpz_export(h_RES + 2 + i * length, &words, -1, sizeof(uint32_t), 0, 0, q.get_mpz_t());
    ASSERT_LE(words, length);
  }
}

struct FermatCase {
  uint32_t exponent;
  size_t published;
};

class FermatFactorLine : public ResultsTest, public testing::WithParamInterface<FermatCase> {};

TEST_P(FermatFactorLine, NamesTheFermatNumberTheFactorDivides) {
  const FermatCase& c = GetParam();
  std::vector<grel_test::known_factor> factors = published_fermat_factors(c.exponent);
  ASSERT_EQ(factors.size(), c.published);
  store_factor_records(h_RES_, factors, 3);
  state_.is_fermat = 1;
  state_.exponent = c.exponent;
  state_.bit_min = 40;
  state_.bit_max_stage = 60;
  std::snprintf(state_.assignment_name, sizeof state_.assignment_name, "k*2^%u+1", c.exponent);

  std::string expected_screen;
  std::string expected_file;
  for (size_t i = 0; i < factors.size(); ++i) {
    std::string line = "F";
    line += std::to_string(factors[i].m) + " has a factor: " + factors[i].q;
    expected_screen += line + "\n";
    expected_file += line + " [TF:40:60:grel " + version + " " + KERNEL + "]\n";
  }
  std::string screen = screen_of([&] {
    for (size_t i = 0; i < factors.size(); ++i) report_factor(state_, static_cast<int>(i), factors[i].q.c_str());
  });
  EXPECT_EQ(screen, expected_screen);
  EXPECT_EQ(results(), expected_file);
}

INSTANTIATE_TEST_SUITE_P(Published, FermatFactorLine, testing::Values(FermatCase{40, 1}, FermatCase{41, 2}));

// The line for the additional factors belongs to no single factor, so it is headed by the
// assignment name instead of a Fermat number. A total of 13 leaves 3 beyond the 10 shown.
TEST_F(ResultsTest, AdditionalFermatFactorsAreCountedUnderTheAssignment) {
  state_.is_fermat = 1;
  state_.exponent = 40;
  state_.h_RES = nullptr;  // no factor record is read for this line
  std::strcpy(state_.assignment_name, "k*2^40+1");
  EXPECT_EQ(screen_of([&] { report_factor(state_, 13, nullptr); }), "k*2^40+1: 3 additional factors not shown\n");
  EXPECT_EQ(results(), "k*2^40+1: 3 additional factors not shown\n");
}

}  // namespace
