// The command line of the grel binary: every option, bad values, and the order rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/driver_output_template.h"
#include "e2e/driver_start_up_expectations.h"
#include "support/scratch.h"
#include "support/test_names.h"
#include "support/version_text.h"

namespace {

using driver_test::matches_template;
using grel_test::version;

// What follows the messages of the command line itself.
enum class then {
  nothing,        // the program ended with the messages
  quiet_start,    // start-up at verbosity 0
  verbose_start,  // start-up at verbosity 1 or more
  device_1,       // start-up at verbosity 0 on device 1
  usage,
  timer_report,
};

// In the table, messages holds just the text printed while the arguments are examined; the test
// appends what rest calls for. The exit_code of a start-up case is ignored, so the 0 written there
// says nothing about how such a run ends.
struct cli_case {
  std::vector<std::string> args;
  std::string messages;
  then rest;
  int exit_code;  // for nothing, usage and timer_report; start-up decides the others
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// cli_case. The quotes keep an empty argument visible and tell the single argument '-d 0' from the
// pair '-d' '0'.
void PrintTo(const cli_case& c, std::ostream* out) {
  *out << "grel";
  for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

// Test names from the arguments: letters and digits kept, everything else '_'.
std::string case_name(const testing::TestParamInfo<cli_case>& info) {
  // GoogleTest needs unique names within a suite, and different arguments can come out alike once
  // their punctuation is replaced; the index keeps them apart. Inserting a case in the table
  // therefore renames those behind it.
  std::string name = "case" + std::to_string(info.index);
  for (const std::string& arg : info.param.args) {
    name += '_' + grel_test::test_name(arg);
  }
  return name;
}

const std::string usage_template = "grel v" + version + " @@\n\nUsage: @@ [options]\n{...}";
// Without a final "{...}" the output has to end after the last line, and "##" takes digits only,
// so a negative or missing number fails the match.
const std::string timer_template =
    "checking timer functions\n"
    "  ## time measurements within ten seconds\n"
    "  negative steps: ##\n"
    "  zero steps:     ##\n"
    "  positive steps: ##\n"
    "  smallest (non-zero) time step: ##usec\n"
    "  biggest time step:             ##usec\n";

// These messages are compared character by character, spelling and newline included, so a change
// of wording in the program has to be repeated here.
const char* const max_warning = "WARNING: maximum verbosity level is 3\n";
const char* const min_warning = "WARNING: minumum verbosity level is 0\n";
const char* const no_device = "ERROR: no device number specified for option \"-d\"\n";
const char* const no_level = "ERROR: no verbosity level specified for option \"-v\"\n";
const char* const bad_device = "ERROR: can't parse <device number> for option \"-d\"\n";
const char* const bad_level = "ERROR: can't parse verbosity level for option \"-v\"\n";

std::string unrecognized(const std::string& arg) { return "ERROR: argument \"" + arg + "\" is unrecognized.\n"; }

class CommandLine : public testing::TestWithParam<cli_case> {};

TEST_P(CommandLine, PrintsAndEndsAsExpected) {
  const cli_case& c = GetParam();
  const driver_test::start_up_expectations start = driver_test::start_up_on_this_machine();
  const bool starts_up = c.rest == then::quiet_start || c.rest == then::verbose_start || c.rest == then::device_1;
  // Cases that end with a message, the usage text or the timer report don't depend on the start-up
  // expectations and run even where those are unknown.
  if (starts_up && !start.known) GTEST_SKIP() << start.why_unknown;

  grel_test::ScratchDir dir;
  dir.write("grel.ini", driver_test::complete_settings);
  const grel_test::ProgramResult result = grel_test::run_grel(c.args, dir.path(), {"GREL_HOST_THREADS=2"});

  // Messages come first because the arguments are examined before start-up prints anything.
  std::string expected = c.messages;
  int exit_code = c.exit_code;
  switch (c.rest) {
    case then::nothing:
      // Nothing is appended, so the match also proves that no banner or start-up text follows the
      // messages.
      break;
    case then::quiet_start:
      expected += start.quiet;
      exit_code = start.exit_code;
      break;
    case then::verbose_start:
      expected += start.verbose_opening;
      exit_code = start.exit_code;
      break;
    case then::device_1:
      expected += start.quiet_on_device_1;
      // Set here, overriding both the table's value and start.exit_code, which applies to the
      // other start-up cases.
      exit_code = 1;
      break;
    case then::usage:
      expected += usage_template;
      break;
    case then::timer_report:
      expected += timer_template;
      break;
  }
  EXPECT_TRUE(matches_template(result.out, expected)) << "output:\n" << result.out << "\nexpected:\n" << expected;
  EXPECT_EQ(result.exit_code, exit_code);
  // Errors and warnings are expected on standard output, as part of result.out.
  EXPECT_EQ(result.err, "");
}

// The numeric cases sit just past the limits: 2147483648 is 2^31, one above the largest 32-bit
// int, -2147483649 is one below the smallest, and 18446744073709551616 is 2^64, too big even for
// 64 bits. Warnings let the examination go on while errors end it: "-v 5 -v ''" prints the maximum
// warning and then the parse error, but "-x -h" never reaches the usage text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        cli_case{{}, "", then::verbose_start, 0},
        cli_case{{"-v", "0", "-nocheck", "-gs", "-d", "0"}, "", then::quiet_start, 0},
        // later values override earlier ones
        cli_case{{"-v", "2", "-d", "1", "-v", "0", "-d", "0"}, "", then::quiet_start, 0},
        cli_case{{"-v", "0", "-d", "1"}, "", then::device_1, 0},
        cli_case{{"-v", "7"}, max_warning, then::verbose_start, 0},
        cli_case{{"-v", "88"}, "", then::verbose_start, 0},
        cli_case{{"-v", "-2"}, min_warning, then::quiet_start, 0},
        cli_case{{"-v"}, no_level, then::nothing, 1},
        cli_case{{"-v", "0", "-d"}, no_device, then::nothing, 1},
        cli_case{{"-d", "one"}, bad_device, then::nothing, 1},
        cli_case{{"-d", "1z"}, bad_device, then::nothing, 1},
        cli_case{{"-d", "2147483648"}, bad_device, then::nothing, 1},
        cli_case{{"-d", "18446744073709551616"}, bad_device, then::nothing, 1},
        cli_case{{"-v", "1.5"}, bad_level, then::nothing, 1},
        cli_case{{"-v", "-2147483649"}, bad_level, then::nothing, 1},
        cli_case{{"-v", "5", "-v", ""}, max_warning + std::string(bad_level), then::nothing, 1},
        cli_case{{"-x"}, unrecognized("-x"), then::nothing, 1},
        cli_case{{"-H"}, unrecognized("-H"), then::nothing, 1},
        cli_case{{"-nocheck", "-gs", "-d 0"}, unrecognized("-d 0"), then::nothing, 1},
        // "-h" acts when reached, after the arguments before it were examined
        cli_case{{"-h", "-x"}, "", then::usage, 0},
        cli_case{{"-x", "-h"}, unrecognized("-x"), then::nothing, 1},
        cli_case{{"-v", "9", "-d", "1", "-h", "-v"}, max_warning, then::usage, 0},
        cli_case{{"-d", "bad", "-h"}, bad_device, then::nothing, 1},
        cli_case{{"-x", "--timertest"}, unrecognized("-x"), then::nothing, 1},
        // the one run of the ten-second self-test: no banner, and nothing after it is examined
        cli_case{{"-v", "7", "--timertest", "-x"}, max_warning, then::timer_report, 0}),
    case_name);

TEST(Usage, NamesEveryOption) {
  grel_test::ScratchDir dir;
  const grel_test::ProgramResult result = grel_test::run_grel({"-h"}, dir.path());
  for (const char* option : {"-h", "-d <device number>", "-v <level>", "-nocheck", "-gs", "--timertest", "-st"}) {
    // The two spaces before and the one after tie the match to a whole entry, so "-h" isn't
    // satisfied by a longer word that contains it.
    EXPECT_NE(result.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  EXPECT_EQ(result.exit_code, 0);
  // The directory starts out empty, without even a grel.ini, so asking for help must work without
  // settings and leave no results file behind.
  EXPECT_FALSE(dir.exists("results.txt"));
}

}  // namespace
