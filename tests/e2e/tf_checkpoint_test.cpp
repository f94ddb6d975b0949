// Checkpoints and interrupts of whole runs: a run stopped by a signal (SIGINT, SIGTERM or
// SIGHUP) writes its checkpoint and leaves the work file; the next run resumes after the
// last finished class and ends as an uninterrupted run does. A checkpoint file is the same text in
// the 64-bit and the 32-bit build, so a fixed one resumes in both.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <boost/crc.hpp>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/tf_run.h"
#include "support/version_text.h"

namespace {

using grel_test::version;
using tf_test::GrelRun;

// MM31 over two stages; its published factor 87054709261955177 (k = 20269004) lies in
// class 1044 of the first.
const std::string work = "MMFactor=31,20000000,40000000\n";
const std::string factor_line =
    "UID: tester/box, MM31 has a factor: 87054709261955177 [TF:56:57:grel " + version + " plenox_barrett89_M31gs]\n";
const std::string first_summary =
    "UID: tester/box, found 1 factor for MM31 in k range: 20000000 to 33554431 (57-bit factors) "
    "[grel " + version + " plenox_barrett89_M31gs]\n";
const std::string second_summary =
    "UID: tester/box, no factor for MM31 in k range: 33554432 to 40000000 (58-bit factors) "
    "[grel " + version + " plenox_barrett89_M31gs]\n";
const std::string first_stage_header = "31 56 57 20000000 33554431 4620 " + version + ":";

const std::string interrupt_lines =
    "grel will exit once the current class is finished.\n"
    "press ^C again to exit immediately\n";

// The CRC-32 of checkpoint lines: polynomial 0x04C11DB7, register from 0, no reflection,
// no final exclusive-or; eight upper-case hexadecimal digits.
std::string checkpoint_line(const std::string& header, int last_class, int factors) {
  const std::string text = header + " " + std::to_string(last_class) + " " + std::to_string(factors);
  boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> crc;
  crc.process_bytes(text.data(), text.size());
  char checksum[9];
  std::snprintf(checksum, sizeof checksum, "%08X", crc.checksum());
  return text + " " + checksum;
}

bool shows_progress(const std::string& out) { return out.find("/4620 |") != std::string::npos; }

std::string signal_display_name(int signal_number) {
  if (signal_number == SIGINT) return "SIGINT";
  return signal_number == SIGHUP ? "SIGHUP" : "SIGTERM";
}

class Interrupt : public GrelRun<testing::TestWithParam<int>> {};

// A first signal lets the class in progress finish, writes its checkpoint and ends with
// exit code 0; the next run resumes after that class and ends as an uninterrupted run.
TEST_P(Interrupt, WritesTheCheckpointAndTheNextRunResumes) {
  const int signal_number = GetParam();
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work);
  grel_test::ProgramResult stopped;
  {
    grel_test::RunningProgram grel = tf_test::start(dir);
    ASSERT_TRUE(grel.wait_for(shows_progress));
    grel.send_signal(signal_number);
    stopped = grel.finish();
  }
  const std::string signal_name = signal_display_name(signal_number);
  EXPECT_NE(stopped.out.find("received signal \"" + signal_name + "\"\n" + interrupt_lines), std::string::npos)
      << stopped.out;
  EXPECT_EQ(stopped.exit_code, 0) << stopped.out;
  EXPECT_EQ(dir.read("worktodo.txt"), work);
  // Still in the first stage, whose summary is not written.
  EXPECT_EQ(stopped.out.find("k range: 33554432"), std::string::npos) << "the stage ended before the signal";
  const std::vector<int> done = tf_test::progress_classes(stopped.out);
  ASSERT_FALSE(done.empty());
  const int last_class = done.back();
  const int factors = last_class >= 1044 ? 1 : 0;
  ASSERT_TRUE(dir.exists("M31.ckp"));
  EXPECT_EQ(dir.read("M31.ckp"), checkpoint_line(first_stage_header, last_class, factors));

  const grel_test::ProgramResult resumed = tf_test::run(dir);
  EXPECT_EQ(resumed.exit_code, 0) << resumed.out;
  EXPECT_NE(resumed.out.find("\nfound a valid checkpoint file!\n  last finished class was: " +
                             std::to_string(last_class) + "\n  found " + std::to_string(factors) +
                             " factor(s) already\n\n"),
            std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("tf(): time spent since restart:   "), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("\n      estimated total time spent: "), std::string::npos) << resumed.out;
  // The first stage goes on after the last finished class; the second starts afresh.
  const std::vector<int> resumed_classes = tf_test::progress_classes(resumed.out);
  ASSERT_FALSE(resumed_classes.empty());
  EXPECT_GT(resumed_classes.front(), last_class);
  EXPECT_EQ(dir.read("results.txt"), factor_line + first_summary + second_summary);
  EXPECT_EQ(dir.read("worktodo.txt"), "");
  EXPECT_FALSE(dir.exists("M31.ckp"));
}

// SIGHUP comes when the terminal closes or an ssh session drops.
INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return signal_display_name(info.param); });

class Checkpoint : public GrelRun<> {};

// One worker tests one class at a time (two side by side would end nearly together),
// and a class of MM31 near 2^72 takes seconds: the second signal comes while the class
// after the first progress line is still running, even on a loaded machine.
TEST_F(Checkpoint, SecondInterruptEndsAtOnceWithExitCode1AndKeepsTheCheckpoint) {
  grel_test::ScratchDir dir;
  const std::string long_classes = "MMFactor=31,71,72\n";
  tf_test::prepare(dir, long_classes);
  const std::string checkpoint = checkpoint_line("31 71 72 549755814144 1099511628287 4620 " + version + ":", 100, 0);
  dir.write("M31.ckp", checkpoint);
  grel_test::RunningProgram grel(GREL_BINARY, {}, dir.path(), {"GREL_HOST_THREADS=1"});
  ASSERT_TRUE(grel.wait_for(shows_progress));
  grel.send_signal(SIGINT);
  ASSERT_TRUE(grel.wait_for([](const std::string& out) { return out.find(interrupt_lines) != std::string::npos; }));
  grel.send_signal(SIGINT);
  const grel_test::ProgramResult result = grel.finish();
  EXPECT_NE(result.out.find("  last finished class was: 100\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(interrupt_lines + "grel will exit NOW!\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.read("M31.ckp"), checkpoint);
  EXPECT_EQ(dir.read("worktodo.txt"), long_classes);
  EXPECT_FALSE(dir.exists("results.txt"));
}

// A checkpoint file written by hand, as either build writes it, after class 2000 with
// the factor of class 1044 counted.
TEST_F(Checkpoint, FixedCheckpointResumesAfterItsClass) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work);
  dir.write("M31.ckp", checkpoint_line(first_stage_header, 2000, 1));
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find("  last finished class was: 2000\n  found 1 factor(s) already\n"), std::string::npos)
      << result.out;
  const std::vector<int> classes = tf_test::progress_classes(result.out);
  ASSERT_FALSE(classes.empty());
  EXPECT_EQ(classes.front(), 2004) << "the first tested class after 2000";
  // The factor was reported before the restart: only the summaries now.
  EXPECT_EQ(dir.read("results.txt"), first_summary + second_summary);
  EXPECT_EQ(dir.read("worktodo.txt"), "");
}

// A short run at verbosity 88 only tries the set-up: the checkpoint of a real run is
// neither resumed from nor replaced or deleted, and the next real run resumes from it.
TEST_F(Checkpoint, AShortRunLeavesTheCheckpointOfARealRun) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work);
  const std::string checkpoint = checkpoint_line(first_stage_header, 2000, 1);
  dir.write("M31.ckp", checkpoint);
  const grel_test::ProgramResult short_run = tf_test::run(dir, {"-v", "88"});
  EXPECT_EQ(short_run.exit_code, 0) << short_run.out;
  EXPECT_EQ(short_run.out.find("found a valid checkpoint file!"), std::string::npos) << short_run.out;
  const std::vector<int> classes = tf_test::progress_classes(short_run.out);
  ASSERT_FALSE(classes.empty()) << short_run.out;
  EXPECT_EQ(classes.front(), 0);
  EXPECT_EQ(dir.read("M31.ckp"), checkpoint);
  EXPECT_EQ(dir.read("worktodo.txt"), work);

  std::filesystem::remove(dir / "results.txt");
  const grel_test::ProgramResult resumed = tf_test::run(dir);
  EXPECT_NE(resumed.out.find("  last finished class was: 2000\n  found 1 factor(s) already\n"), std::string::npos)
      << resumed.out;
  EXPECT_EQ(dir.read("results.txt"), first_summary + second_summary);
}

// A checkpoint of another stage, a damaged one or one with an impossible factor total is
// not used: one line says why, the file is kept as M31.ckp.bad, the stage starts at class 0.
TEST_F(Checkpoint, ForeignOrDamagedCheckpointStartsTheStageAfreshAndIsKeptAside) {
  const std::string valid = checkpoint_line(first_stage_header, 2000, 1);
  const struct {
    std::string content;
    std::string reason;
  } cases[] = {
      {checkpoint_line("31 57 58 33554432 40000000 4620 " + version + ":", 2000, 1),
       "it is of another stage or k range"},
      {valid.substr(0, valid.size() - 1) + (valid.back() == '0' ? "1" : "0"), "its checksum does not match"},
      {checkpoint_line(first_stage_header, 2000, 2147483647), "its class or factor total is impossible for this stage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    grel_test::ScratchDir dir;
    tf_test::prepare(dir, work, {{"StopAfterFactor", "1"}});
    dir.write("M31.ckp", c.content);
    const grel_test::ProgramResult result = tf_test::run(dir);
    EXPECT_EQ(result.out.find("found a valid checkpoint file!"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nWARNING: checkpoint file \"M31.ckp\" not used: " + c.reason +
                              "; kept as \"M31.ckp.bad\"\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(dir.read("results.txt"), factor_line + first_summary);
    EXPECT_EQ(dir.read("M31.ckp.bad"), c.content);
    EXPECT_FALSE(dir.exists("M31.ckp"));
  }
}

// Ranges near k = 5.6e10 whose k_max agree in their low 32 bits share the checkpoint
// header that earlier runs wrote with only those bits. Resumed after class 4000, this one
// would skip its published factor 242557615644693265201 (k = 56474845800, class 800);
// the checkpoint is another range's, and the factor is found.
TEST_F(Checkpoint, CheckpointOfAnotherRangeAbove2To32IsNotUsed) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "MMFactor=31,56474845000,56474846000\n");
  const std::string low_bits_checkpoint =
      checkpoint_line("31 67 68 34359738384 640271152 4620 " + version + ":", 4000, 0);
  dir.write("M31.ckp", low_bits_checkpoint);
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.out.find("found a valid checkpoint file!"), std::string::npos) << result.out;
  EXPECT_EQ(tf_test::lines_starting(dir.read("results.txt"), "UID: tester/box, MM31 has a factor: "),
            std::vector<std::string>{"UID: tester/box, MM31 has a factor: 242557615644693265201 "
                                     "[TF:67:68:grel " + version + " plenox_barrett89_M31gs]\n"});
  EXPECT_EQ(dir.read("M31.ckp.bad"), low_bits_checkpoint);
}

// The same two ranges run as a user would: the first interrupted after class 2200, then
// the work file holds the second, which starts at class 0.
TEST_F(Checkpoint, InterruptedRangeDoesNotResumeAnotherWithTheSameLowBits) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "MMFactor=31,57000000000,58000000000\n", {{"StopAfterFactor", "2"}});
  {
    grel_test::RunningProgram grel = tf_test::start(dir);
    ASSERT_TRUE(grel.wait_for([](const std::string& out) {
      const std::vector<int> done = tf_test::progress_classes(out);
      return !done.empty() && done.back() > 2200;
    }));
    grel.send_signal(SIGINT);
    EXPECT_EQ(grel.finish().exit_code, 0);
  }
  ASSERT_TRUE(dir.exists("M31.ckp"));
  dir.write("worktodo.txt", "MMFactor=31,56000000000,58000000000\n");
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.out.find("found a valid checkpoint file!"), std::string::npos) << result.out;
  EXPECT_NE(dir.read("results.txt").find("MM31 has a factor: 242557615644693265201 "), std::string::npos)
      << result.out;
}

// With StopAfterFactor=2 the stage had ended after the class of its factor: resumed from
// that class's checkpoint it tests no further class and writes only its summary.
TEST_F(Checkpoint, StageStoppedAfterItsFactorTestsNoFurtherClass) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work, {{"StopAfterFactor", "2"}});
  dir.write("results.txt", factor_line);
  dir.write("M31.ckp", checkpoint_line(first_stage_header, 1044, 1));
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(tf_test::progress_classes(result.out).empty()) << result.out;
  EXPECT_EQ(dir.read("results.txt"),
            factor_line +
                "UID: tester/box, found 1 factor for MM31 in k range: 20000000 to 33554431 (57-bit factors) "
                "(partially tested) [grel " + version + " plenox_barrett89_M31gs]\n");
  EXPECT_EQ(dir.read("worktodo.txt"), "");
}

// A checkpoint write that died before its rename leaves M31.ckp.tmp; a later run removes
// it, also when it writes no checkpoint of its own.
TEST_F(Checkpoint, StaleTemporaryCheckpointIsRemoved) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "MMFactor=31,53,54\n");
  dir.write("M31.ckp.tmp", "31 53 54 2097152 4194303 4620 " + version + ": 17");
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_FALSE(dir.exists("M31.ckp.tmp"));
  EXPECT_FALSE(dir.exists("M31.ckp"));
}

// A stage whose summary is written and whose work-file update a death prevented: the
// restart records the stage in the work file and writes nothing again.
TEST_F(Checkpoint, FinishedStageIsOnlyRecordedInTheWorkFile) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work);
  dir.write("results.txt", factor_line + first_summary);
  dir.write("M31.ckp", checkpoint_line(first_stage_header, 4620, 1));
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find("\nfound a valid checkpoint file!\n  the stage is finished and its results are in "
                            "\"results.txt\"\n\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(tf_test::progress_classes(result.out).size(), 960u) << "only the second stage runs";
  EXPECT_EQ(dir.read("results.txt"), factor_line + first_summary + second_summary);
  EXPECT_EQ(dir.read("worktodo.txt"), "");
}

// A FIFO as results.txt would block grel for good: it is refused at once, the stage's
// results count as unwritten, and the work file keeps the stage.
TEST_F(Checkpoint, ResultsFileThatIsAFifoIsRefused) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "MMFactor=31,53,54\n");
  ASSERT_EQ(mkfifo((dir / "results.txt").c_str(), 0600), 0);
  grel_test::RunningProgram grel = tf_test::start(dir);
  ASSERT_TRUE(grel.wait_for([](const std::string& out) { return out.find("tf(): total time spent") != std::string::npos; },
                            std::chrono::seconds(30)));
  const grel_test::ProgramResult result = grel.finish();
  EXPECT_NE(result.out.find("WARNING: can't append to \"results.txt\": it is not a regular file\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("ERROR: results missing from \"results.txt\", \"worktodo.txt\" is not updated\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(dir.read("worktodo.txt"), "MMFactor=31,53,54\n");
  EXPECT_FALSE(dir.exists("M31.ckp"));
}

// Sieve sizes the device cannot run, with a checkpoint of the stage waiting: grel stops
// before the stage with the line that names the setting, exit code 1, and nothing changed:
// the work file, the checkpoint, no results. (Such sizes once failed the first launch
// after a class, as a device error.)
TEST_F(Checkpoint, SizesTheDeviceCannotRunKeepCheckpointAndWorkFile) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work, {{"GPUSieveProcessSize", "64"}});
  const std::string checkpoint = checkpoint_line(first_stage_header, 2000, 1);
  dir.write("M31.ckp", checkpoint);
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_NE(result.out.find("ERROR: GPUSieveProcessSize=64 asks for "), std::string::npos) << result.out;
  EXPECT_EQ(tf_test::progress_classes(result.out).size(), 0u) << "no class runs";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(dir.read("M31.ckp"), checkpoint);
  EXPECT_EQ(dir.read("worktodo.txt"), work);
  EXPECT_FALSE(dir.exists("results.txt"));
}

}  // namespace
