// The progress line: every code of the template language, the header rhythm and
// the two print modes.
#include "report/progress_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/test_names.h"

namespace {

// Fills a run_state with a worked example, captures what print_progress_line writes and compares
// the whole output, down to the padding and the final newline or carriage return. The
// parameterised cases swap the template and sometimes a few fields, with header_countdown above
// zero so that no header comes before the line. The header tests call the function repeatedly on
// one state, because the countdown carries over from call to call.
const char* const DEFAULT_HEADER = "    class |  raw cand. |    time |    ETA |  raw rate | SievePrimes";
// The codes expand to padded fields and the literal spaces fill the rest, so the separators fall
// under those of the header. For example, %n gives the 7 characters of 201.33M after 4 spaces,
// which makes the 12-character column of the raw candidates with its closing space.
const char* const DEFAULT_FORMAT = "%C/4620 |    %n | %ts | %e | %rM/s |     %s";

// The class of the worked example: class 123, the 27th of the stage, 2345 ms,
// 24576 blocks of 8192 bits, 82486 sieving primes.
void set_example_state(run_state& state) {
  run_state_init(state);
  std::strcpy(state.progress_header, DEFAULT_HEADER);
  std::strcpy(state.progress_format, DEFAULT_FORMAT);
  state.print_mode = 0;
  // At zero the header is due, so the next line printed is preceded by it.
  state.header_countdown = 0;
  state.current_class = 123;
  state.classes_done = 27;
  state.class_time_ms = 2345;
  state.class_blocks = 24576;
  state.gpusieve_process_size = 8192;
  state.gpusieve_primes = 82486;
  // A negative figure stands for no measurement: %W then shows n.a. and the raw figures are
  // printed. From 0 upwards the figure itself is shown, and %n, %r, %s and %g expand to nothing.
  state.cpu_wait = -2.0f;
  state.exponent = 61;
  state.bit_min = 81;
  state.bit_max_stage = 82;
  std::strcpy(state.v5_user_id, "u1");
  std::strcpy(state.computer_id, "c1");
}

// Takes the state by non-const reference because printing changes header_countdown. Consecutive
// calls on one state therefore behave like consecutive lines of a run.
std::string printed_line(run_state& state) {
  testing::internal::CaptureStdout();
  print_progress_line(state);
  return testing::internal::GetCapturedStdout();
}

// 24576 blocks of 8192 give 201326592 candidates, shown as 201.33M, and dividing by 2.345 s gives
// 85.85M/s. With 960 classes in a stage, 933 are left, and 933 times 2.345 s is 2187.9 s, rounded
// to 2188 s or 36m28s. The primes are shown as one less than the field holds.
const std::string EXAMPLE_LINE = " 123/4620 |    201.33M |  2.345s | 36m28s |  85.85M/s |       82485";

TEST(ProgressLine, WorkedExampleInFullMode) {
  run_state state;
  set_example_state(state);
  EXPECT_EQ(printed_line(state), std::string(DEFAULT_HEADER) + "\n" + EXAMPLE_LINE + "\n");
}

TEST(ProgressLine, WorkedExampleInCompactMode) {
  run_state state;
  set_example_state(state);
  state.print_mode = 1;
  // The carriage return lets the next line overwrite this one on a terminal, while the header
  // still ends in a newline and stays.
  EXPECT_EQ(printed_line(state), std::string(DEFAULT_HEADER) + "\n" + EXAMPLE_LINE + "\r");
}

struct CodeCase {
  const char* what;
  const char* format;
  std::function<void(run_state&)> change;
  std::string shown;
};

void unchanged(run_state&) {}

class ProgressCode : public testing::TestWithParam<CodeCase> {};

TEST_P(ProgressCode, Expands) {
  const CodeCase& c = GetParam();
  run_state state;
  set_example_state(state);
  // Any count above zero keeps the header away, so the output is the expanded template alone.
  state.header_countdown = 5;
  std::strcpy(state.progress_format, c.format);
  // Runs after the example state and the template are in place, so a row can override whatever it
  // needs.
  c.change(state);
  EXPECT_EQ(printed_line(state), c.shown + "\n");
}

// The helpers from here on return lambdas that capture by value, because the rows run long after
// the helper has returned.
auto class_time(uint64_t ms) {
  return [ms](run_state& s) { s.class_time_ms = ms; };
}
// One class left, so the estimate is the class time rounded to whole seconds.
auto last_class_time(uint64_t ms) {
  return [ms](run_state& s) {
    s.classes_done = 959;
    s.class_time_ms = ms;
  };
}
auto classes_done(int done) {
  return [done](run_state& s) { s.classes_done = done; };
}
// Blocks are multiplied by the 8192 of the example: 122070 blocks are 999997440 candidates, which
// still print as 1000.00M, and one block more makes 1000005632, which switches to G.
auto blocks(int count) {
  return [count](run_state& s) { s.class_blocks = count; };
}
auto wait_figure(float figure) {
  return [figure](run_state& s) { s.cpu_wait = figure; };
}

// Many rows sit on either side of a change of format. Times lose decimals as they grow so that the
// field stays 6 wide, and 251 ms is the first class time with an estimate: 933 times 0.251 s is
// 234 s, or 3m54s. An unknown code prints two percent signs and drops its letter, so %q%% gives
// three. Text inserted from a user name is not expanded again.
INSTANTIATE_TEST_SUITE_P(
    Codes, ProgressCode,
    testing::Values(
        CodeCase{"class", "%C", unchanged, " 123"},
        CodeCase{"classes done", "%c", unchanged, " 27"},
        CodeCase{"per cent", "%p", unchanged, "  2.8"},
        CodeCase{"per cent none", "%p", classes_done(0), "  0.0"},
        CodeCase{"per cent all", "%p", classes_done(960), "100.0"},
        CodeCase{"time", "%t", unchanged, " 2.345"},
        CodeCase{"time 99999 ms", "%t", class_time(99999), "99.999"},
        CodeCase{"time 100000 ms", "%t", class_time(100000), "100.00"},
        CodeCase{"time 1000000 ms", "%t", class_time(1000000), "1000.0"},
        CodeCase{"time 10000000 ms", "%t", class_time(10000000), " 10000"},
        CodeCase{"estimate", "%e", unchanged, "36m28s"},
        CodeCase{"estimate at 250 ms", "%e", class_time(250), "  n.a."},
        CodeCase{"estimate at 251 ms", "%e", class_time(251), " 3m54s"},
        CodeCase{"estimate 3599 s", "%e", last_class_time(3599000), "59m59s"},
        CodeCase{"estimate rounds down", "%e", last_class_time(3599499), "59m59s"},
        CodeCase{"estimate rounds up", "%e", last_class_time(3599500), " 1h00m"},
        CodeCase{"estimate 3600 s", "%e", last_class_time(3600000), " 1h00m"},
        CodeCase{"estimate below a day", "%e", last_class_time(86399000), "23h59m"},
        CodeCase{"estimate 86400 s", "%e", last_class_time(86400000), " 1d00h"},
        CodeCase{"estimate of days", "%e", last_class_time(12ULL * 86400000 + 5 * 3600000), "12d05h"},
        CodeCase{"raw candidates", "%n", unchanged, "201.33M"},
        CodeCase{"raw candidates last in M", "%n", blocks(122070), "1000.00M"},
        CodeCase{"raw candidates first in G", "%n", blocks(122071), "  1.00G"},
        CodeCase{"raw rate", "%r", unchanged, " 85.85"},
        CodeCase{"sieving primes", "%s", unchanged, "  82485"},
        CodeCase{"wait placeholder", "%g", unchanged, "  n.a. "},
        CodeCase{"wait figure", "%W", unchanged, " n.a."},
        CodeCase{"wait figure zero", "%W", wait_figure(0.0f), "  0.00"},
        CodeCase{"with a wait figure", "[%n|%r|%s|%g|%W]", wait_figure(1.5f), "[||||  1.50]"},
        CodeCase{"wait text", "%w", unchanged, "(n.a.)"},
        CodeCase{"user", "%U", unchanged, "u1"},
        CodeCase{"computer", "%H", unchanged, "c1"},
        CodeCase{"exponent", "%M|", unchanged, "61        |"},
        CodeCase{"bit levels", "%l-%u", unchanged, "81-82"},
        CodeCase{"bit levels one digit", "%l-%u", [](run_state& s) { s.bit_min = 5; s.bit_max_stage = 6; },
                 " 5- 6"},
        CodeCase{"percent sign", "100%%", unchanged, "100%"},
        CodeCase{"unknown code", "a%xb", unchanged, "a%%b"},
        CodeCase{"percent at the end", "abc%", unchanged, "abc%%"},
        CodeCase{"unknown then percent", "%q%%", unchanged, "%%%"},
        CodeCase{"percent in a user name", "%U", [](run_state& s) { std::strcpy(s.v5_user_id, "a%sb"); }, "a%sb"},
        CodeCase{"text only", "just some text", unchanged, "just some text"},
        CodeCase{"empty", "", unchanged, ""}),
    [](const testing::TestParamInfo<CodeCase>& info) { return grel_test::test_name(info.param.what); });

TEST(ProgressLine, DateAndTimeHaveTheirFormat) {
  run_state state;
  set_example_state(state);
  state.header_countdown = 5;
  std::strcpy(state.progress_format, "<%d> <%T> <%d>");
  std::string line = printed_line(state);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(line, parts,
                               std::regex("<((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                          "(0[1-9]|[12][0-9]|3[01]))> <([01][0-9]|2[0-3]):[0-5][0-9]> <(.*)>\n")))
      << line;
  // Group 1 is the first date and group 5 whatever stands in the third pair of brackets, since
  // groups 2 to 4 are the month, the day and the hour. Comparing them also checks the format of
  // the second date.
  EXPECT_EQ(parts[1].str(), parts[5].str()) << "one reading of the clock per line";
}

TEST(ProgressLine, LongOutputIsPrintedWhole) {
  run_state state;
  set_example_state(state);
  state.header_countdown = 5;
  std::string format;
  std::string shown;
  // The template is 122 characters long, well under the reading limit, but expands to 207: forty
  // times 5 characters and then 7 for the candidates.
  for (int i = 0; i < 40; ++i) {
    format += "%C|";
    shown += " 123|";
  }
  format += "%n";
  shown += "201.33M";
  std::strcpy(state.progress_format, format.c_str());
  EXPECT_EQ(printed_line(state), shown + "\n");
}

TEST(ProgressLine, TemplateIsReadForAtMost250Characters) {
  run_state state;
  set_example_state(state);
  state.header_countdown = 5;
  // Fills the whole field up to its terminator. The test relies on the field holding more than 250
  // characters, as the limit would otherwise not come into play.
  std::memset(state.progress_format, 'a', sizeof state.progress_format - 1);
  state.progress_format[sizeof state.progress_format - 1] = '\0';
  EXPECT_EQ(printed_line(state), std::string(250, 'a') + "\n");
}

TEST(ProgressLine, CodeLetterBeyondTheLimitIsNotRead) {
  run_state state;
  set_example_state(state);
  state.header_countdown = 5;
  std::memset(state.progress_format, 'a', 249);
  // The percent sign is the 250th character and the C the 251st. The sign is read without its
  // letter and is printed like one at the end of a template, as two percent signs.
  std::strcpy(state.progress_format + 249, "%C");
  EXPECT_EQ(printed_line(state), std::string(249, 'a') + "%%\n");
}

// Which of `lines` calls in a row print the header first, counting from 1.
std::vector<int> calls_with_header(run_state& state, int lines) {
  // Works on the caller's state and leaves the countdown advanced, so a second call continues
  // where the first stopped.
  std::vector<int> calls;
  for (int call = 1; call <= lines; ++call) {
    std::string out = printed_line(state);
    if (out.starts_with(std::string(DEFAULT_HEADER) + "\n")) calls.push_back(call);
  }
  return calls;
}

TEST(ProgressHeader, RepeatsEvery20LinesInFullMode) {
  run_state state;
  set_example_state(state);
  EXPECT_EQ(calls_with_header(state, 61), (std::vector<int>{1, 21, 41, 61}));
}

TEST(ProgressHeader, ComesOnceInCompactMode) {
  run_state state;
  set_example_state(state);
  state.print_mode = 1;
  EXPECT_EQ(calls_with_header(state, 61), (std::vector<int>{1}));
  // In compact mode the countdown is set by the first header and then stays put, so it never gets
  // back to zero and no second header appears.
  EXPECT_EQ(state.header_countdown, 20);
}

TEST(ProgressHeader, StartsAgainWithTheNextStage) {
  run_state state;
  set_example_state(state);
  calls_with_header(state, 7);
  // Seven lines into the cycle no header would be due. Resetting the countdown to zero is what
  // brings it back on the very next line.
  state.header_countdown = 0;
  EXPECT_EQ(calls_with_header(state, 1), (std::vector<int>{1}));
}

TEST(ProgressHeader, IsLeftOutWithAWaitFigure) {
  run_state state;
  set_example_state(state);
  state.cpu_wait = 0.5f;
  // The example state starts with a header due, and 41 calls cover the three places where full
  // mode would print one, yet a wait figure suppresses them all.
  EXPECT_EQ(calls_with_header(state, 41), (std::vector<int>{}));
}

}  // namespace
