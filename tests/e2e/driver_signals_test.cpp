// A hang-up and a closed output: under nohup a SIGHUP does not stop grel (elsewhere it
// stops grel as SIGTERM does, tf_checkpoint_test); a closed output pipe (grel | head -1)
// costs only the screen lines.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "e2e/faults_run.h"
#include "e2e/tf_run.h"
#include "support/scratch.h"
#include "support/version_text.h"

namespace {

using grel_test::version;

// One stage of many seconds; the first classes take a fraction of one.
const std::string long_stage = "MMFactor=31,66,67\n";
const std::string stop_lines =
    "grel will exit once the current class is finished.\npress ^C again to exit immediately\n";

bool has_progress_line(const std::string& out) { return !tf_test::progress_classes(out).empty(); }

class HangUpAndPipe : public tf_test::GrelRun<> {};

// Started under nohup, grel keeps working through a hang-up.
TEST_F(HangUpAndPipe, NohupKeepsSighupIgnored) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, long_stage);
  grel_test::RunningProgram grel("/usr/bin/nohup", {GREL_BINARY}, dir.path(), tf_test::two_workers);
  ASSERT_TRUE(grel.wait_for(has_progress_line));
  grel.send_signal(SIGHUP);
  std::size_t lines_at_hang_up = 0;
  ASSERT_TRUE(grel.wait_for([&lines_at_hang_up](const std::string& out) {
    const std::size_t lines = tf_test::progress_classes(out).size();
    if (lines_at_hang_up == 0) lines_at_hang_up = lines;
    return lines > lines_at_hang_up + 1;
  }));
  grel.send_signal(SIGINT);
  const grel_test::ProgramResult result = grel.finish();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.out.find("SIGHUP"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("received signal \"SIGINT\"\n" + stop_lines), std::string::npos) << result.out;
  EXPECT_TRUE(dir.exists("M31.ckp"));
}

// A terminal that closes while grel runs in the foreground of an interactive shell: grel
// gets SIGHUP from the terminal and again from the shell, and still ends in order. A
// wrapper shell with a SIGHUP trap of its own outlives the hang-up to write grel's exit code.
// A class of MM31 near 2^72 takes a second or more, so both signals come during one.
TEST_F(HangUpAndPipe, AClosedTerminalEndsTheRunInOrder) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash here";
  grel_test::ScratchDir dir;
  const std::string long_classes = "MMFactor=31,71,72\n";
  tf_test::prepare(dir, long_classes);
  int terminal = -1;
  const pid_t shell = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (shell < 0) GTEST_SKIP() << "no pseudo-terminal here";
  if (shell == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string command = "sh -c 'trap : HUP; GREL_HOST_THREADS=2 \"$0\" > out.txt; echo $? > code.txt' " +
                              std::string(GREL_BINARY) + "\n";
  ASSERT_EQ(write(terminal, command.data(), command.size()), static_cast<ssize_t>(command.size()));
  const auto until = [](const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  const bool started = until([&dir] { return dir.exists("out.txt") && has_progress_line(dir.read("out.txt")); });
  close(terminal);
  waitpid(shell, nullptr, 0);
  ASSERT_TRUE(started);
  ASSERT_TRUE(until([&dir] { return dir.exists("code.txt") && !dir.read("code.txt").empty(); }));
  const std::string out = dir.read("out.txt");
  EXPECT_EQ(dir.read("code.txt"), "0\n") << out;
  EXPECT_NE(out.find("received signal \"SIGHUP\"\n" + stop_lines), std::string::npos) << out;
  EXPECT_EQ(out.find("grel will exit NOW!"), std::string::npos) << out;
  EXPECT_TRUE(dir.exists("M31.ckp"));
  EXPECT_EQ(dir.read("worktodo.txt"), long_classes);
}

// grel with its standard output into a pipe whose reader leaves after the first line.
pid_t spawn_into_pipe_read_once(const grel_test::ScratchDir& dir) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  const pid_t pid = faults_test::spawn_grel_with(dir.path(), actions);
  close(out_pipe[1]);
  char ch = 0;
  while (read(out_pipe[0], &ch, 1) == 1 && ch != '\n') {
  }
  close(out_pipe[0]);
  return pid;
}

// As `grel | head -1`: the first stage's lines reach results.txt and the work file, the
// second stage writes its checkpoint, and a SIGTERM still ends the run in order.
TEST_F(HangUpAndPipe, AClosedOutputPipeDoesNotEndTheRun) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "MMFactor=31,56474845000,56474846000\n" + long_stage, {{"CheckpointDelay", "0"}});
  const pid_t pid = spawn_into_pipe_read_once(dir);
  ASSERT_GT(pid, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  bool ended_early = false;
  // Until the long stage's own checkpoint: the first stage's stays for a moment after the
  // work file drops its line.
  const auto long_stage_checkpointed = [&dir] {
    return dir.exists("M31.ckp") && dir.read("M31.ckp").starts_with("31 66 67 ");
  };
  while (!(dir.read("worktodo.txt") == long_stage && long_stage_checkpointed()) &&
         std::chrono::steady_clock::now() < give_up) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended_early = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended_early) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_FALSE(ended_early);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("results.txt"),
            "UID: tester/box, MM31 has a factor: 242557615644693265201 [TF:67:68:grel " + version +
                " plenox_barrett89_M31gs]\n"
                "UID: tester/box, found 1 factor for MM31 in k range: 56474845000 to 56474846000 (68-bit factors) "
                "[grel " + version + " plenox_barrett89_M31gs]\n");
  EXPECT_EQ(dir.read("worktodo.txt"), long_stage);
  EXPECT_TRUE(long_stage_checkpointed());
}

}  // namespace
