// read_settings: defaults, limits, warnings and the runtime options report.
#include "settings/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/entry_outcome.h"
#include "support/scratch.h"
#include "support/test_names.h"

namespace {

using grel_test::ScratchDir;

// Each test runs in a fresh directory of its own, where read_settings looks for grel.ini.
class SettingsTest : public testing::Test {
 protected:
  // The working directory is changed before a test calls read_settings, which opens grel.ini by
  // its bare name. The state is filled with 0x5a before run_state_init, so a field that neither
  // the initialiser nor read_settings sets holds a visibly wrong value and not a lucky zero. The
  // cast to void* keeps the compiler from warning about memset on a class type.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    std::memset(static_cast<void*>(&state_), 0x5a, sizeof state_);
    run_state_init(state_);
  }
  // The working directory belongs to the whole process, so without this the next test would start
  // in this one's scratch directory.
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Runs read_settings and returns all it printed. The verbosity has to be set after
  // run_state_init in SetUp and before the call, since it decides which lines are printed. The
  // return value is expected to be 0 even where the file is missing or values are out of range, as
  // those cases only warn. GetCapturedStdout also ends the capture, so a test may call this again.
  std::string read_at_verbosity(int verbosity) {
    state_.verbosity = verbosity;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_settings(state_), 0);
    return testing::internal::GetCapturedStdout();
  }

  ScratchDir dir_;
  std::filesystem::path previous_;
  run_state state_;
};

// One expected piece of output, with its line end, and the lowest verbosity at which it appears.
struct OutputLine {
  int min_verbosity;  // 0: a warning, printed at every verbosity
  const char* text;
};

// Joins the lines that apply at a verbosity, in list order. At 0 only the warnings are left, at 1
// the report lines join them, and at 2 the header and format lines do too.
std::string lines_at(const std::vector<OutputLine>& lines, int verbosity) {
  std::string text;
  for (const OutputLine& line : lines) {
    if (verbosity >= line.min_verbosity) text += line.text;
  }
  return text;
}

#ifdef GREL_HOST_DEVICE
// The report's text for an automatic count of primes depends on the build, so the expected line is
// chosen by the same macro that marks a host device build.
#define AUTOMATIC_PRIMES_REPORT \
  "depends on worktodo entry: the host device takes the count at which a stage's classes cost least"
#else
#define AUTOMATIC_PRIMES_REPORT "depends on worktodo entry"
#endif

// The whole output is compared, so the order matters: the key's warning comes just before its
// report line. V5UserID and ComputerID have no warning because they may be left out.
// GPUSievePrimes warns with the number 82486, yet its report line says that the count depends on
// the entry, since a count not set by the user is automatic.
const std::vector<OutputLine> NO_FILE_OUTPUT = {
    {1, "\nRuntime options\n"},
    {1, "  GPU Sieving               enabled\n"},
    {0, "WARNING: grel.ini not found, using the defaults\n"},
    {0, "WARNING: Cannot read GPUSievePrimes from grel.ini, using default value (82486)\n"},
    {1, "  GPUSievePrimes            " AUTOMATIC_PRIMES_REPORT "\n"},
    {0, "WARNING: Cannot read GPUSieveSize from grel.ini, using default value (128)\n"},
    {1, "  GPUSieveSize              128M bits\n"},
    {0, "WARNING: Cannot read GPUSieveProcessSize from grel.ini, using default value (8)\n"},
    {1, "  GPUSieveProcessSize       8K bits\n"},
    {0, "WARNING: can't read WorkFile from grel.ini, using default (worktodo.txt)\n"},
    {1, "  WorkFile                  worktodo.txt\n"},
    {0, "WARNING: Cannot read Checkpoints from grel.ini, enabled by default\n"},
    {1, "  Checkpoints               enabled\n"},
    {0, "WARNING: Cannot read CheckpointDelay from grel.ini, set to 30s by default\n"},
    {1, "  CheckpointDelay           30s\n"},
    {0, "WARNING: Cannot read StopAfterFactor from grel.ini, set to 1 by default\n"},
    {1, "  StopAfterFactor           bitlevel\n"},
    {0, "WARNING: Cannot read PrintMode from grel.ini, set to 0 by default\n"},
    {1, "  PrintMode                 full\n"},
    {1, "  V5UserID                  (none)\n"},
    {1, "  ComputerID                (none)\n"},
    {0, "WARNING, no GPUProgressHeader specified in grel.ini, using default\n"},
    {2, "  GPUProgressHeader         \"    class |  raw cand. |    time |    ETA |  raw rate | SievePrimes\"\n"},
    {0, "WARNING, no ProgressFormat specified in grel.ini, using default\n"},
    {2, "  ProgressFormat            \"%C/4620 |    %n | %ts | %e | %rM/s |     %s\"\n"},
    {0, "WARNING: Cannot read TimeStampInResults from grel.ini, set to 0 by default\n"},
    {1, "  TimeStampInResults        no\n"},
};

// The default texts are written out here as well as inside NO_FILE_OUTPUT, where they stand in
// quotes, so a changed default has to be changed in both places.
const char* const DEFAULT_HEADER = "    class |  raw cand. |    time |    ETA |  raw rate | SievePrimes";
const char* const DEFAULT_FORMAT = "%C/4620 |    %n | %ts | %e | %rM/s |     %s";

// Tells whether the rest of a text field, from its terminating zero to its last byte, is zero. For
// " class | time", 13 characters long, bytes 13 to size - 1 are looked at. Since SetUp fills the
// state with 0x5a, a copy that sets just the text and its terminator fails, unless the field was
// cleared before. The field must hold a terminator, or strlen runs past it.
bool zero_after_text(const char* field, size_t size) {
  for (size_t i = std::strlen(field); i < size; ++i) {
    if (field[i] != '\0') return false;
  }
  return true;
}

class NoSettingsFile : public SettingsTest, public testing::WithParamInterface<int> {};

TEST_P(NoSettingsFile, WarnsForEveryKeyAndUsesTheDefaults) {
  int verbosity = GetParam();
  EXPECT_EQ(read_at_verbosity(verbosity), lines_at(NO_FILE_OUTPUT, verbosity));
  EXPECT_EQ(state_.gpusieve_primes, 82486);
  // The number above is only the fallback; this flag is what says that the user gave no count.
  EXPECT_EQ(state_.gpusieve_primes_auto, 1);
  // The file gives the size in units of 2^20 bits and the process size in units of 2^10 bits,
  // while the state holds plain bits: 128 becomes 134217728 and 8 becomes 8192.
  EXPECT_EQ(state_.gpusieve_size, 128 << 20);
  EXPECT_EQ(state_.gpusieve_process_size, 8 << 10);
  EXPECT_STREQ(state_.work_file, "worktodo.txt");
  EXPECT_EQ(state_.checkpoints, 1);
  EXPECT_EQ(state_.checkpoint_delay, 30);
  EXPECT_EQ(state_.stop_after_factor, 1);
  EXPECT_EQ(state_.print_mode, 0);
  EXPECT_STREQ(state_.v5_user_id, "");
  EXPECT_STREQ(state_.computer_id, "");
  EXPECT_STREQ(state_.progress_header, DEFAULT_HEADER);
  EXPECT_STREQ(state_.progress_format, DEFAULT_FORMAT);
  EXPECT_TRUE(zero_after_text(state_.progress_header, sizeof state_.progress_header));
  EXPECT_TRUE(zero_after_text(state_.progress_format, sizeof state_.progress_format));
  EXPECT_EQ(state_.timestamp_in_results, 0);
}

INSTANTIATE_TEST_SUITE_P(Verbosity, NoSettingsFile, testing::Values(0, 1, 2, 3, VERBOSITY_SHORT_RUN));

// Each value differs from its default, so a key that is not read shows up in the state and in the
// report. The sizes fit together as well: 64M bits are 65536K bits, which 32K divides, so no
// warning comes from that check.
const char* const EVERY_KEY =
    "GPUSievePrimes=200000\n"
    "GPUSieveSize=64\n"
    "GPUSieveProcessSize=32\n"
    "WorkFile=work.txt\n"
    "Checkpoints=0\n"
    "CheckpointDelay=120\n"
    "StopAfterFactor=2\n"
    "PrintMode=1\n"
    "V5UserID=u1\n"
    "ComputerID=c1\n"
    "GPUProgressHeader= class | time\n"
    "ProgressFormat=%C | %t\n"
    "TimeStampInResults=1\n";

// Has no entry for verbosity 0, so there the output must be empty: a complete file with good
// values gives no warning.
const std::vector<OutputLine> EVERY_KEY_OUTPUT = {
    {1, "\nRuntime options\n"},
    {1, "  GPU Sieving               enabled\n"},
    {1, "  GPUSievePrimes            200000\n"},
    {1, "  GPUSieveSize              64M bits\n"},
    {1, "  GPUSieveProcessSize       32K bits\n"},
    {1, "  WorkFile                  work.txt\n"},
    {1, "  Checkpoints               disabled\n"},
    {1, "  CheckpointDelay           120s\n"},
    {1, "  StopAfterFactor           class\n"},
    {1, "  PrintMode                 compact\n"},
    {1, "  V5UserID                  u1\n"},
    {1, "  ComputerID                c1\n"},
    {2, "  GPUProgressHeader         \" class | time\"\n"},
    {2, "  ProgressFormat            \"%C | %t\"\n"},
    {1, "  TimeStampInResults        yes\n"},
};

class EverySetting : public SettingsTest, public testing::WithParamInterface<int> {};

TEST_P(EverySetting, ReportsEachValueWithoutWarnings) {
  dir_.write("grel.ini", EVERY_KEY);
  int verbosity = GetParam();
  EXPECT_EQ(read_at_verbosity(verbosity), lines_at(EVERY_KEY_OUTPUT, verbosity));
  EXPECT_EQ(state_.gpusieve_primes, 200000);
  // Giving a number in the file, whatever it is, turns the automatic count off.
  EXPECT_EQ(state_.gpusieve_primes_auto, 0);
  EXPECT_EQ(state_.gpusieve_size, 64 << 20);
  EXPECT_EQ(state_.gpusieve_process_size, 32 << 10);
  EXPECT_STREQ(state_.work_file, "work.txt");
  EXPECT_EQ(state_.checkpoints, 0);
  EXPECT_EQ(state_.checkpoint_delay, 120);
  EXPECT_EQ(state_.stop_after_factor, 2);
  EXPECT_EQ(state_.print_mode, 1);
  EXPECT_STREQ(state_.v5_user_id, "u1");
  EXPECT_STREQ(state_.computer_id, "c1");
  EXPECT_STREQ(state_.progress_header, " class | time");
  EXPECT_STREQ(state_.progress_format, "%C | %t");
  EXPECT_TRUE(zero_after_text(state_.progress_header, sizeof state_.progress_header));
  EXPECT_TRUE(zero_after_text(state_.progress_format, sizeof state_.progress_format));
  EXPECT_EQ(state_.timestamp_in_results, 1);
}

INSTANTIATE_TEST_SUITE_P(Verbosity, EverySetting, testing::Values(0, 1, 2, VERBOSITY_SHORT_RUN));

// A complete valid file, without the lines of the keys a case sets itself.
std::string valid_file_without(const std::vector<std::string>& keys) {
  // All of these values lie within their limits, and the file names each key once, so whatever is
  // printed at verbosity 0 comes from the lines that a case adds. A new key that warns when it is
  // missing needs a line here too, or the cases built on this file all get an extra warning.
  const std::vector<std::string> lines = {
      "GPUSievePrimes=82486", "GPUSieveSize=128", "GPUSieveProcessSize=8", "WorkFile=worktodo.txt",
      "Checkpoints=1",        "CheckpointDelay=30", "StopAfterFactor=1",   "PrintMode=0",
      "V5UserID=u1",          "ComputerID=c1",      "GPUProgressHeader=h", "ProgressFormat=f",
      "TimeStampInResults=0"};
  std::string text;
  for (const std::string& line : lines) {
    bool dropped = false;
    // The line has to go, not just be followed by the case's own, because the first line of a key
    // wins. Matching with the equals sign compares the whole key name, not merely its beginning.
    for (const std::string& key : keys) dropped = dropped || line.starts_with(key + "=");
    if (!dropped) text += line + "\n";
  }
  return text;
}

// One setting of an integer key and its outcome. keys names the lines to leave out of the valid
// file and lines is what replaces them; a key named in keys but absent from lines is tested as
// missing. field selects the state member to compare, in the state's units and not the file's, and
// warnings is the complete output at verbosity 0, empty if the value is taken as it is.
struct IntValueCase {
  const char* what;
  std::vector<std::string> keys;  // keys the case's lines stand for
  std::string lines;
  int run_state::*field;
  int value;
  std::string warnings;
};

class IntValue : public SettingsTest, public testing::WithParamInterface<IntValueCase> {};

TEST_P(IntValue, IsLimitedWithItsWarning) {
  const IntValueCase& c = GetParam();
  dir_.write("grel.ini", valid_file_without(c.keys) + c.lines);
  // Comparing the complete output also proves that no other key warned.
  EXPECT_EQ(read_at_verbosity(0), c.warnings);
  EXPECT_EQ(state_.*c.field, c.value);
}

// Rounded down to a multiple of 8: 20 - 20 % 8 = 16, and likewise 30 gives 24 in the next text.
const std::string NOT_MULTIPLE_OF_8_20 =
    "WARNING: Read GPUSieveProcessSize=20 from grel.ini.  It must be a multiple of 8, using 16 instead\n";
const std::string NOT_MULTIPLE_OF_8_30 =
    "WARNING: Read GPUSieveProcessSize=30 from grel.ini.  It must be a multiple of 8, using 24 instead\n";
// 5M bits are 5120K bits, and 5120 = 213 * 24 + 8, so 24 does not divide them. The replacement 8
// fits each whole number of M, because 1024 is a multiple of 8.
const std::string NOT_DIVIDING_24 =
    "WARNING: GPUSieveProcessSize (24) must evenly divide GPUSieveSize.  Using 8 instead\n";

// Sizes, prime counts and the delay are moved to the nearest limit, whereas the keys with a few
// fixed choices go back to their default: a delay of 1000 becomes 900, but Checkpoints=-1 becomes
// 1. The steps for the process size have an order. 30 is first rounded to 24 and then found not to
// divide 5M, which gives two warnings, and a sieve size of 3 is raised to 4 before 48 is tried
// against 4096K, leaving 16 over. A number beyond int is already cut by the reader, so its warning
// shows 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Keys, IntValue,
    testing::Values(
        IntValueCase{"primes above max", {"GPUSievePrimes"}, "GPUSievePrimes=2000000\n",
                     &run_state::gpusieve_primes, 1075000,
                     "WARNING: Read GPUSievePrimes=2000000 from grel.ini, using max value (1075000)\n"},
        IntValueCase{"primes below min", {"GPUSievePrimes"}, "GPUSievePrimes=-5\n", &run_state::gpusieve_primes,
                     0, "WARNING: Read GPUSievePrimes=-5 from grel.ini, using min value (0)\n"},
        IntValueCase{"primes at max", {"GPUSievePrimes"}, "GPUSievePrimes=1075000\n",
                     &run_state::gpusieve_primes, 1075000, ""},
        IntValueCase{"primes at min", {"GPUSievePrimes"}, "GPUSievePrimes=0\n", &run_state::gpusieve_primes, 0,
                     ""},
        IntValueCase{"clamped primes are not automatic", {"GPUSievePrimes"}, "GPUSievePrimes=2000000\n",
                     &run_state::gpusieve_primes_auto, 0,
                     "WARNING: Read GPUSievePrimes=2000000 from grel.ini, using max value (1075000)\n"},
        IntValueCase{"primes not a number", {"GPUSievePrimes"}, "GPUSievePrimes=many\n",
                     &run_state::gpusieve_primes_auto, 1,
                     "WARNING: Cannot read GPUSievePrimes from grel.ini, using default value (82486)\n"},
        IntValueCase{"primes beyond int", {"GPUSievePrimes"}, "GPUSievePrimes=99999999999\n",
                     &run_state::gpusieve_primes, 1075000,
                     "WARNING: Read GPUSievePrimes=2147483647 from grel.ini, using max value (1075000)\n"},
        IntValueCase{"sieve size above max", {"GPUSieveSize"}, "GPUSieveSize=200\n", &run_state::gpusieve_size,
                     128 << 20, "WARNING: Read GPUSieveSize=200 from grel.ini, using max value (128)\n"},
        IntValueCase{"sieve size below min", {"GPUSieveSize"}, "GPUSieveSize=3\n", &run_state::gpusieve_size,
                     4 << 20, "WARNING: Read GPUSieveSize=3 from grel.ini, using min value (4)\n"},
        IntValueCase{"sieve size at min", {"GPUSieveSize"}, "GPUSieveSize=4\n", &run_state::gpusieve_size,
                     4 << 20, ""},
        IntValueCase{"process size rounded down", {"GPUSieveProcessSize"}, "GPUSieveProcessSize=20\n",
                     &run_state::gpusieve_process_size, 16 << 10, NOT_MULTIPLE_OF_8_20},
        IntValueCase{"process size not dividing", {"GPUSieveSize", "GPUSieveProcessSize"},
                     "GPUSieveSize=5\nGPUSieveProcessSize=24\n", &run_state::gpusieve_process_size, 8 << 10,
                     NOT_DIVIDING_24},
        IntValueCase{"process size rounded then not dividing", {"GPUSieveSize", "GPUSieveProcessSize"},
                     "GPUSieveSize=5\nGPUSieveProcessSize=30\n", &run_state::gpusieve_process_size, 8 << 10,
                     NOT_MULTIPLE_OF_8_30 + NOT_DIVIDING_24},
        IntValueCase{"process size dividing", {"GPUSieveSize", "GPUSieveProcessSize"},
                     "GPUSieveSize=6\nGPUSieveProcessSize=48\n", &run_state::gpusieve_process_size, 48 << 10, ""},
        IntValueCase{"process size divides the clamped sieve size", {"GPUSieveSize", "GPUSieveProcessSize"},
                     "GPUSieveSize=3\nGPUSieveProcessSize=48\n", &run_state::gpusieve_process_size, 8 << 10,
                     "WARNING: Read GPUSieveSize=3 from grel.ini, using min value (4)\n"
                     "WARNING: GPUSieveProcessSize (48) must evenly divide GPUSieveSize.  Using 8 instead\n"},
        IntValueCase{"process size above max", {"GPUSieveProcessSize"}, "GPUSieveProcessSize=100\n",
                     &run_state::gpusieve_process_size, 64 << 10,
                     "WARNING: Read GPUSieveProcessSize=100 from grel.ini, using max value (64)\n"},
        IntValueCase{"process size below min", {"GPUSieveProcessSize"}, "GPUSieveProcessSize=-8\n",
                     &run_state::gpusieve_process_size, 8 << 10,
                     "WARNING: Read GPUSieveProcessSize=-8 from grel.ini, using min value (8)\n"},
        IntValueCase{"process size not read", {"GPUSieveSize", "GPUSieveProcessSize"}, "GPUSieveSize=5\n",
                     &run_state::gpusieve_process_size, 8 << 10,
                     "WARNING: Cannot read GPUSieveProcessSize from grel.ini, using default value (8)\n"},
        IntValueCase{"checkpoints 2", {"Checkpoints"}, "Checkpoints=2\n", &run_state::checkpoints, 1,
                     "WARNING: Checkpoints must be 0 or 1, enabled by default\n"},
        IntValueCase{"checkpoints -1", {"Checkpoints"}, "Checkpoints=-1\n", &run_state::checkpoints, 1,
                     "WARNING: Checkpoints must be 0 or 1, enabled by default\n"},
        IntValueCase{"checkpoints yes", {"Checkpoints"}, "Checkpoints=yes\n", &run_state::checkpoints, 1,
                     "WARNING: Cannot read Checkpoints from grel.ini, enabled by default\n"},
        IntValueCase{"checkpoints off", {"Checkpoints"}, "Checkpoints=0\n", &run_state::checkpoints, 0, ""},
        IntValueCase{"delay above max", {"CheckpointDelay"}, "CheckpointDelay=1000\n",
                     &run_state::checkpoint_delay, 900, "WARNING: Maximum value for CheckpointDelay is 900s\n"},
        IntValueCase{"delay below min", {"CheckpointDelay"}, "CheckpointDelay=-3\n", &run_state::checkpoint_delay,
                     0, "WARNING: Minimum value for CheckpointDelay is 0s\n"},
        IntValueCase{"delay at max", {"CheckpointDelay"}, "CheckpointDelay=900\n", &run_state::checkpoint_delay,
                     900, ""},
        IntValueCase{"delay at min", {"CheckpointDelay"}, "CheckpointDelay=0\n", &run_state::checkpoint_delay, 0,
                     ""},
        IntValueCase{"stop after factor 3", {"StopAfterFactor"}, "StopAfterFactor=3\n",
                     &run_state::stop_after_factor, 1,
                     "WARNING: StopAfterFactor must be 0, 1 or 2, set to 1 by default\n"},
        IntValueCase{"stop after factor -1", {"StopAfterFactor"}, "StopAfterFactor=-1\n",
                     &run_state::stop_after_factor, 1,
                     "WARNING: StopAfterFactor must be 0, 1 or 2, set to 1 by default\n"},
        IntValueCase{"stop after factor 0", {"StopAfterFactor"}, "StopAfterFactor=0\n",
                     &run_state::stop_after_factor, 0, ""},
        IntValueCase{"print mode 2", {"PrintMode"}, "PrintMode=2\n", &run_state::print_mode, 0,
                     "WARNING: PrintMode must be 0 or 1, set to 0 by default\n"},
        IntValueCase{"print mode trailing text", {"PrintMode"}, "PrintMode=1 trailing text\n",
                     &run_state::print_mode, 1, ""},
        IntValueCase{"print mode leading blank", {"PrintMode"}, " PrintMode=1\n", &run_state::print_mode, 0,
                     "WARNING: Cannot read PrintMode from grel.ini, set to 0 by default\n"},
        IntValueCase{"print mode letter case", {"PrintMode"}, "printmode=1\n", &run_state::print_mode, 0,
                     "WARNING: Cannot read PrintMode from grel.ini, set to 0 by default\n"},
        IntValueCase{"print mode first wins", {"PrintMode"}, "PrintMode=1\nPrintMode=0\n", &run_state::print_mode,
                     1, ""},
        IntValueCase{"print mode CRLF", {"PrintMode"}, "PrintMode=1\r\n", &run_state::print_mode, 1, ""},
        IntValueCase{"print mode in the rest of a long line", {"PrintMode"},
                     std::string(99, '#') + "PrintMode=1\n", &run_state::print_mode, 0,
                     "WARNING: Cannot read PrintMode from grel.ini, set to 0 by default\n"},
        IntValueCase{"time stamps 5", {"TimeStampInResults"}, "TimeStampInResults=5\n",
                     &run_state::timestamp_in_results, 0,
                     "WARNING: TimeStampInResults must be 0 or 1, set to 0 by default\n"},
        IntValueCase{"time stamps without final newline", {"TimeStampInResults"}, "TimeStampInResults=1",
                     &run_state::timestamp_in_results, 1, ""}),
    [](const testing::TestParamInfo<IntValueCase>& info) { return grel_test::test_name(info.param.what); });

// The counterpart of IntValueCase for text keys. field is a function because the text fields are
// char arrays of different lengths, which no single pointer-to-member type can name.
struct TextValueCase {
  const char* what;
  std::vector<std::string> keys;
  std::string lines;
  const char* (*field)(const run_state&);
  std::string value;
  std::string warnings;
};

// These hand out a pointer into the state itself, so the text is read only after read_settings has
// filled it.
const char* work_file(const run_state& state) { return state.work_file; }
const char* user_id(const run_state& state) { return state.v5_user_id; }
const char* computer_id(const run_state& state) { return state.computer_id; }
const char* header(const run_state& state) { return state.progress_header; }
const char* format(const run_state& state) { return state.progress_format; }

// 60 characters, a run of 30 twice over: the first 49 are the longest WorkFile name that is
// accepted, and 50 are the shortest that is refused.
const std::string SIXTY = "abcdefghij0123456789ABCDEFGHIJabcdefghij0123456789ABCDEFGHIJ";

class TextValue : public SettingsTest, public testing::WithParamInterface<TextValueCase> {};

TEST_P(TextValue, IsReadWithItsWarning) {
  const TextValueCase& c = GetParam();
  dir_.write("grel.ini", valid_file_without(c.keys) + c.lines);
  EXPECT_EQ(read_at_verbosity(0), c.warnings);
  EXPECT_EQ(std::string(c.field(state_)), c.value);
}

// An empty value counts as missing: the search goes on to a later line, and if there is none the
// default is used with its warning. The two ids have no default text and stay empty without a
// warning. A ProgressFormat that is too long is cut in silence, unlike a WorkFile name: its 15
// characters of key and equals sign leave 249 - 15 = 234 of the 300. The user id case ends without
// a newline, so the last line of a file must count too.
INSTANTIATE_TEST_SUITE_P(
    Keys, TextValue,
    testing::Values(
        TextValueCase{"work file empty then set", {"WorkFile"}, "WorkFile=\nWorkFile=other.txt\n", work_file,
                      "other.txt", ""},
        TextValueCase{"work file only empty", {"WorkFile"}, "WorkFile=\n", work_file, "worktodo.txt",
                      "WARNING: can't read WorkFile from grel.ini, using default (worktodo.txt)\n"},
        TextValueCase{"work file of 49 characters", {"WorkFile"}, "WorkFile=" + SIXTY.substr(0, 49) + "\n",
                      work_file, SIXTY.substr(0, 49), ""},
        TextValueCase{"work file CRLF", {"WorkFile"}, "WorkFile=w.txt\r\n", work_file, "w.txt", ""},
        TextValueCase{"user id on the last line", {"V5UserID"}, "V5UserID=" + SIXTY.substr(0, 49), user_id,
                      SIXTY.substr(0, 49), ""},
        TextValueCase{"user id missing", {"V5UserID"}, "", user_id, "", ""},
        TextValueCase{"computer id missing", {"ComputerID"}, "", computer_id, "", ""},
        TextValueCase{"header keeps its blanks", {"GPUProgressHeader"}, "GPUProgressHeader=  a  |  b  \n",
                      header, "  a  |  b  ", ""},
        TextValueCase{"header empty", {"GPUProgressHeader"}, "GPUProgressHeader=\n", header, DEFAULT_HEADER,
                      "WARNING, no GPUProgressHeader specified in grel.ini, using default\n"},
        TextValueCase{"format cut at the line buffer", {"ProgressFormat"},
                      "ProgressFormat=" + std::string(300, 'x') + "\n", format, std::string(249 - 15, 'x'), ""},
        TextValueCase{"format missing", {"ProgressFormat"}, "", format, DEFAULT_FORMAT,
                      "WARNING, no ProgressFormat specified in grel.ini, using default\n"}),
    [](const testing::TestParamInfo<TextValueCase>& info) { return grel_test::test_name(info.param.what); });

// Cut to 49 characters the name would be another file's: grel stops before it reads or
// writes any work file.
TEST_F(SettingsTest, WorkFileNameLongerThanItsFieldEndsTheProgram) {
  // 50 characters, one more than fits. The rest of the file is valid, so the error is the only
  // thing that may be printed.
  dir_.write("grel.ini", valid_file_without({"WorkFile"}) + "WorkFile=" + SIXTY.substr(0, 50) + "\n");
  // read_settings ends the program here instead of returning, so it is run through a helper that
  // reports the exit code and the output. The direct call in read_at_verbosity would take the test
  // down with it.
  const grel_test::entry_outcome outcome = grel_test::run_as_entry([&] {
    state_.verbosity = 0;
    read_settings(state_);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  // The message has to show the name in full with its fiftieth character, not the text cut to the
  // field.
  EXPECT_EQ(outcome.out, "ERROR: WorkFile in grel.ini is longer than 49 characters: " + SIXTY.substr(0, 50) + "\n");
}

TEST_F(SettingsTest, ByteOrderMarkHidesNoKey) {
  // The marked line is the only one for its key. If the mark were taken as part of the name, the
  // key would count as missing and the warning would break the empty output. The literal works
  // because G is no hex digit: a key that begins with A to F, such as Checkpoints, would be drawn
  // into the \xBF escape and needs the string split in two there.
  dir_.write("grel.ini", "\xEF\xBB\xBFGPUSievePrimes=1000\n" + valid_file_without({"GPUSievePrimes"}));
  EXPECT_EQ(read_at_verbosity(0), "");
  EXPECT_EQ(state_.gpusieve_primes, 1000);
}

// A FIFO would hang grel at start-up.
TEST_F(SettingsTest, SettingsFileThatIsNoRegularFileIsNotRead) {
  // Created by its bare name, since SetUp has already moved into the scratch directory.
  ASSERT_EQ(mkfifo("grel.ini", 0600), 0);
  const std::string out = read_at_verbosity(0);
  // rfind with position 0 can only match at the very start, so this warning must be the first
  // thing printed. The next check shows that the keys then fall back to their defaults with their
  // usual warnings, as they do without a file.
  EXPECT_EQ(out.rfind("WARNING: grel.ini is not a regular file, it is not read\n", 0), 0u) << out;
  EXPECT_NE(out.find("WARNING: can't read WorkFile from grel.ini, using default (worktodo.txt)\n"), std::string::npos);
}

// lines replaces the lines of the keys named, as in IntValueCase. report_line is a full line with
// its two leading blanks, its padding and its line end.
struct ReportCase {
  const char* what;
  std::vector<std::string> keys;
  std::string lines;
  std::string report_line;
};

class ReportLine : public SettingsTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(ReportLine, ShowsTheValueInForce) {
  const ReportCase& c = GetParam();
  dir_.write("grel.ini", valid_file_without(c.keys) + c.lines);
  // The newline in front ties the match to the start of a line and the one inside report_line to
  // its end, so a value with more digits or trailing text does not pass. Verbosity 1 is the lowest
  // at which these lines are printed.
  EXPECT_NE(read_at_verbosity(1).find("\n" + c.report_line), std::string::npos) << c.report_line;
}

// The report shows what is used after limits and rounding, not what the file says: GPUSieveSize=1
// is reported as 4M bits, a process size of 20 as 16K bits and a delay of 1000 as 900s. The choice
// keys are shown as words, so StopAfterFactor needs a case for each of 0, 1 and 2.
// GPUProgressHeader and ProgressFormat cannot be tested here, because their lines appear only from
// verbosity 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReportLine,
    testing::Values(
        ReportCase{"primes", {"GPUSievePrimes"}, "GPUSievePrimes=100000\n", "  GPUSievePrimes            100000\n"},
        ReportCase{"primes clamped", {"GPUSievePrimes"}, "GPUSievePrimes=2000000\n",
                   "  GPUSievePrimes            1075000\n"},
        ReportCase{"sieve size clamped", {"GPUSieveSize"}, "GPUSieveSize=1\n", "  GPUSieveSize              4M bits\n"},
        ReportCase{"process size adjusted", {"GPUSieveProcessSize"}, "GPUSieveProcessSize=20\n",
                   "  GPUSieveProcessSize       16K bits\n"},
        ReportCase{"checkpoints on", {"Checkpoints"}, "Checkpoints=1\n", "  Checkpoints               enabled\n"},
        ReportCase{"checkpoints off", {"Checkpoints"}, "Checkpoints=0\n", "  Checkpoints               disabled\n"},
        ReportCase{"delay clamped", {"CheckpointDelay"}, "CheckpointDelay=1000\n",
                   "  CheckpointDelay           900s\n"},
        ReportCase{"stop disabled", {"StopAfterFactor"}, "StopAfterFactor=0\n",
                   "  StopAfterFactor           disabled\n"},
        ReportCase{"stop bitlevel", {"StopAfterFactor"}, "StopAfterFactor=1\n",
                   "  StopAfterFactor           bitlevel\n"},
        ReportCase{"stop class", {"StopAfterFactor"}, "StopAfterFactor=2\n", "  StopAfterFactor           class\n"},
        ReportCase{"print full", {"PrintMode"}, "PrintMode=0\n", "  PrintMode                 full\n"},
        ReportCase{"print compact", {"PrintMode"}, "PrintMode=1\n", "  PrintMode                 compact\n"},
        ReportCase{"user id", {"V5UserID"}, "V5UserID=some user\n", "  V5UserID                  some user\n"},
        ReportCase{"computer id", {"ComputerID"}, "ComputerID=box\n", "  ComputerID                box\n"},
        ReportCase{"time stamps off", {"TimeStampInResults"}, "TimeStampInResults=0\n",
                   "  TimeStampInResults        no\n"},
        ReportCase{"time stamps on", {"TimeStampInResults"}, "TimeStampInResults=1\n",
                   "  TimeStampInResults        yes\n"}),
    [](const testing::TestParamInfo<ReportCase>& info) { return grel_test::test_name(info.param.what); });

}  // namespace
