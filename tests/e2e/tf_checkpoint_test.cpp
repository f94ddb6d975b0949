// Checkpoints and interrupts of whole runs: a run stopped by a signal writes its
// checkpoint and leaves the work file; the next run resumes after the last finished
// class and ends as an uninterrupted run does. A checkpoint file is the same text in
// the 64-bit and the 32-bit build, so a fixed one resumes in both.
#include <gtest/gtest.h>

#include <signal.h>

#include <boost/crc.hpp>
#include <string>
#include <vector>

#include "e2e/tf_run.h"

namespace {

using tf_test::GrelRun;

// MM31 over two stages; its published factor 87054709261955177 (k = 20269004) lies in
// class 1044 of the first.
const std::string work = "MMFactor=31,20000000,40000000\n";
const std::string factor_line =
    "UID: tester/box, MM31 has a factor: 87054709261955177 [TF:56:57:grel 0.28 plenox_barrett89_M31gs]\n";
const std::string first_summary =
    "UID: tester/box, found 1 factor for MM31 in k range: 20000000 to 33554431 (57-bit factors) "
    "[grel 0.28 plenox_barrett89_M31gs]\n";
const std::string second_summary =
    "UID: tester/box, no factor for MM31 in k range: 33554432 to 40000000 (58-bit factors) "
    "[grel 0.28 plenox_barrett89_M31gs]\n";
const std::string first_stage_header = "31 56 57 20000000 33554431 4620 0.28:";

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
  const std::string signal_name = signal_number == SIGINT ? "SIGINT" : "SIGTERM";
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

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

class Checkpoint : public GrelRun<> {};

// One worker tests one class at a time (two side by side would end nearly together),
// and a class of MM31 near 2^72 takes seconds: the second signal comes while the class
// after the first progress line is still running, even on a loaded machine.
TEST_F(Checkpoint, SecondInterruptEndsAtOnceWithExitCode1AndKeepsTheCheckpoint) {
  grel_test::ScratchDir dir;
  const std::string long_classes = "MMFactor=31,71,72\n";
  tf_test::prepare(dir, long_classes);
  const std::string checkpoint = checkpoint_line("31 71 72 549755814144 1099511628287 4620 0.28:", 100, 0);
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

// A checkpoint of another stage, or a damaged one, is not used: the stage starts at class 0.
TEST_F(Checkpoint, ForeignOrDamagedCheckpointStartsTheStageAfresh) {
  const std::string valid = checkpoint_line(first_stage_header, 2000, 1);
  for (const std::string& content : {checkpoint_line("31 57 58 33554432 40000000 4620 0.28:", 2000, 1),
                                     valid.substr(0, valid.size() - 1) + (valid.back() == '0' ? "1" : "0")}) {
    grel_test::ScratchDir dir;
    tf_test::prepare(dir, work, {{"StopAfterFactor", "1"}});
    dir.write("M31.ckp", content);
    const grel_test::ProgramResult result = tf_test::run(dir);
    EXPECT_EQ(result.out.find("found a valid checkpoint file!"), std::string::npos) << content;
    EXPECT_EQ(dir.read("results.txt"), factor_line + first_summary) << content;
  }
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
