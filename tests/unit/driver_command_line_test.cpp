// What the command line leaves in run_state and how the parser decides.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_names.h"

namespace {

// One command line, without the program name, and what the parser must make of it. In rows that
// fail, device, verbosity and nocheck are not compared, so their values there say nothing about
// the parser.
struct parse_case {
  std::vector<std::string> args;
  command_action action;
  int device;
  int verbosity;
  int nocheck;
  std::string messages;
};

// GoogleTest finds this through the namespace of parse_case and shows the row as a command line
// instead of raw bytes. The quotes make an empty argument or a trailing space visible.
void PrintTo(const parse_case& c, std::ostream* out) {
  *out << "grel";
  for (const std::string& arg : c.args) *out << " '" << arg << "'";
}

// Test names from the arguments: letters and digits kept, everything else '_'.
std::string case_name(const testing::TestParamInfo<parse_case>& info) {
  // The index keeps names unique, since "-1" and "+1" both turn into "_1". The row "-d" "-1" is
  // the fourth, counted from 0, and becomes "case3__d__1".
  std::string name = "case" + std::to_string(info.index);
  for (const std::string& arg : info.param.args) {
    name += '_' + grel_test::test_name(arg);
  }
  return name;
}

// Holds no state: each row gets its own run_state in the test body, so no row can influence
// another.
class ParseCommandLine : public testing::TestWithParam<parse_case> {};

TEST_P(ParseCommandLine, FillsRunStateAndDecides) {
  const parse_case& c = GetParam();
  // The pointers borrow from the row's strings, which outlive the call. No nullptr closes the
  // list, so the count passed along is its only limit.
  std::vector<const char*> argv{"grel"};
  for (const std::string& arg : c.args) argv.push_back(arg.c_str());
  run_state state;
  // The parser changes only what options ask for, so the defaults come from here; the row without
  // arguments fixes them at verbosity 1 and nocheck 0.
  run_state_init(state);

  const command_line result = parse_command_line(static_cast<int>(argv.size()), argv.data(), state);

  EXPECT_EQ(result.action, c.action);
  EXPECT_EQ(result.messages, c.messages);
  // After a failure only the action and the messages are fixed; how much of the state was already
  // filled in is left open.
  if (c.action != command_action::fail) {
    EXPECT_EQ(result.device, c.device);
    EXPECT_EQ(state.verbosity, c.verbosity);
    EXPECT_EQ(state.nocheck, c.nocheck);
  }
}

// Messages are compared as whole strings, line end included, because the parser hands its text
// back in the result.
const char* const cant_parse_d = "ERROR: can't parse <device number> for option \"-d\"\n";
const char* const cant_parse_v = "ERROR: can't parse verbosity level for option \"-v\"\n";

// A number must fill its argument and fit an int: 2147483647 passes and 2147483648 fails, " 2"
// passes and "2 " fails. Verbosity is then limited with a warning, as 4 becomes 3 and -1 becomes
// 0, though 88 is kept without one; a device number of -1 passes unchanged. Messages add up in the
// order of the arguments, so "-v 9 -x" gives the warning first and then the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLine,
    testing::Values(
        parse_case{{}, command_action::run, 0, 1, 0, ""},
        parse_case{{"-d", "3", "-v", "2", "-nocheck", "-gs"}, command_action::run, 3, 2, 1, ""},
        // a later value overrides an earlier one
        parse_case{{"-d", "1", "-v", "0", "-d", "2", "-v", "3"}, command_action::run, 2, 3, 0, ""},
        parse_case{{"-d", "-1"}, command_action::run, -1, 1, 0, ""},
        parse_case{{"-d", "+7", "-v", " 2"}, command_action::run, 7, 2, 0, ""},
        parse_case{{"-d", "2147483647"}, command_action::run, 2147483647, 1, 0, ""},
        parse_case{{"-v", "88"}, command_action::run, 0, 88, 0, ""},
        parse_case{{"-v", "4"}, command_action::run, 0, 3, 0, "WARNING: maximum verbosity level is 3\n"},
        parse_case{{"-v", "89"}, command_action::run, 0, 3, 0, "WARNING: maximum verbosity level is 3\n"},
        parse_case{{"-v", "-1"}, command_action::run, 0, 0, 0, "WARNING: minumum verbosity level is 0\n"},
        parse_case{{"-v", "-2147483648"}, command_action::run, 0, 0, 0, "WARNING: minumum verbosity level is 0\n"},
        // the value of "-v" is taken as a value, not as an option
        parse_case{{"-d", "-v"}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", "2147483648"}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", "-2147483649"}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", "99999999999999999999"}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", "1x"}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", "0x10"}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", ""}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-d", "2 "}, command_action::fail, 0, 1, 0, cant_parse_d},
        parse_case{{"-v", "3000000000"}, command_action::fail, 0, 1, 0, cant_parse_v},
        parse_case{{"-v", "two"}, command_action::fail, 0, 1, 0, cant_parse_v},
        parse_case{{"-v", "-"}, command_action::fail, 0, 1, 0, cant_parse_v},
        parse_case{{"-d"}, command_action::fail, 0, 1, 0, "ERROR: no device number specified for option \"-d\"\n"},
        parse_case{{"-v"}, command_action::fail, 0, 1, 0, "ERROR: no verbosity level specified for option \"-v\"\n"},
        parse_case{{"-V", "1"}, command_action::fail, 0, 1, 0, "ERROR: argument \"-V\" is unrecognized.\n"},
        parse_case{{"-nocheck", "--nocheck"}, command_action::fail, 0, 1, 0,
                   "ERROR: argument \"--nocheck\" is unrecognized.\n"},
        parse_case{{"-v", "9", "-x"}, command_action::fail, 0, 3, 0,
                   "WARNING: maximum verbosity level is 3\nERROR: argument \"-x\" is unrecognized.\n"},
        // "-h" and "--timertest" act when reached: what follows them is never looked at
        parse_case{{"-v", "0", "-nocheck", "-h", "-x"}, command_action::show_usage, 0, 0, 1, ""},
        parse_case{{"-x", "-h"}, command_action::fail, 0, 1, 0, "ERROR: argument \"-x\" is unrecognized.\n"},
        parse_case{{"-v", "5", "--timertest", "-v"}, command_action::timer_test, 0, 3, 0,
                   "WARNING: maximum verbosity level is 3\n"},
        parse_case{{"--timertest", "-h"}, command_action::timer_test, 0, 1, 0, ""},
        parse_case{{"-h", "--timertest"}, command_action::show_usage, 0, 1, 0, ""},
        parse_case{{"-d", "-h"}, command_action::fail, 0, 1, 0, cant_parse_d},
        // "-st" asks for the self-test after start-up; the options around it still count
        parse_case{{"-st", "-d", "1", "-v", "2"}, command_action::self_test, 1, 2, 0, ""},
        parse_case{{"-nocheck", "-st", "-h"}, command_action::show_usage, 0, 1, 1, ""},
        parse_case{{"-st", "-x"}, command_action::fail, 0, 1, 0, "ERROR: argument \"-x\" is unrecognized.\n"},
        parse_case{{"--st"}, command_action::fail, 0, 1, 0, "ERROR: argument \"--st\" is unrecognized.\n"}),
    case_name);

}  // namespace
