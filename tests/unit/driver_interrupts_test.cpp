// The interrupt handler, run in a child process so that its exit and the signals stay there.
#include "driver/interrupts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct child_result {
  int exit_code;  // 128 + signal number when the child was killed
  std::string out;
};

// Runs body in a forked child whose standard output is captured. A body that returns
// leaves with 10 + quit; a child that hangs is killed after five seconds.
child_result run_in_child(const std::function<void(run_state&)>& body) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    alarm(5);
    // Runs only if something calls exit(): the immediate exit must not.
    std::atexit([] { (void)!write(STDOUT_FILENO, "exit handlers ran\n", 18); });
    static run_state state;
    run_state_init(state);
    body(state);
    _exit(10 + state.quit.load());
  }
  close(out_pipe[1]);
  child_result result{-1, {}};
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

const std::string first_sigint =
    "received signal \"SIGINT\"\n"
    "grel will exit once the current class is finished.\n"
    "press ^C again to exit immediately\n";
const std::string first_sigterm =
    "received signal \"SIGTERM\"\n"
    "grel will exit once the current class is finished.\n"
    "press ^C again to exit immediately\n";
const std::string exit_now = "grel will exit NOW!\n";

const std::string first_sighup =
    "received signal \"SIGHUP\"\n"
    "grel will exit once the current class is finished.\n"
    "press ^C again to exit immediately\n";

struct signal_case {
  const char* name;
  int print_mode;
  std::vector<int> signals;
  std::string out;
  int exit_code;
  int ignored_at_start = 0;  // a signal grel was started with ignored, as nohup does for SIGHUP
};

class InterruptHandler : public testing::TestWithParam<signal_case> {};

TEST_P(InterruptHandler, CountsRequestsAndPrints) {
  const signal_case& c = GetParam();
  const child_result result = run_in_child([&c](run_state& state) {
    state.print_mode = c.print_mode;
    if (c.ignored_at_start != 0) signal(c.ignored_at_start, SIG_IGN);
    install_interrupt_handler(state);
    for (int s : c.signals) raise(s);
  });
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptHandler,
    testing::Values(
        signal_case{"FirstSigint", 0, {SIGINT}, first_sigint, 11},
        signal_case{"FirstSigterm", 0, {SIGTERM}, first_sigterm, 11},
        signal_case{"CompactModeStartsOnAFreshLine", 1, {SIGINT}, "\n" + first_sigint, 11},
        signal_case{"SecondSigintExitsNow", 0, {SIGINT, SIGINT}, first_sigint + exit_now, 1},
        signal_case{"SigintAfterSigterm", 0, {SIGTERM, SIGINT}, first_sigterm + exit_now, 1},
        signal_case{"CompactModeSecondRequest", 1, {SIGINT, SIGTERM}, "\n" + first_sigint + "\n" + exit_now, 1},
        signal_case{"NothingAfterTheImmediateExit", 0, {SIGINT, SIGINT, SIGINT}, first_sigint + exit_now, 1},
        signal_case{"FirstSighup", 0, {SIGHUP}, first_sighup, 11},
        signal_case{"SigintAfterSighup", 0, {SIGHUP, SIGINT}, first_sighup + exit_now, 1},
        signal_case{"RepeatedSighupIsOneRequest", 1, {SIGHUP, SIGHUP}, "\n" + first_sighup, 11},
        signal_case{"SighupAfterSigint", 0, {SIGINT, SIGHUP}, first_sigint, 11},
        signal_case{"SighupIgnoredAtStartStaysIgnored", 0, {SIGHUP, SIGINT}, first_sigint, 11, SIGHUP}),
    [](const testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });

// A request that arrives while the handler prints its first lines finds quit already
// raised and must end the process too.
TEST(InterruptHandlerDirect, RequestCountedDuringTheFirstEndsTheProcess) {
  const child_result result = run_in_child([](run_state& state) {
    interrupt_state = &state;
    state.quit.store(1);
    interrupt_handler(SIGINT);
  });
  EXPECT_EQ(result.out, exit_now);
  EXPECT_EQ(result.exit_code, 1);
}

// A write to a closed pipe fails instead of ending the process.
TEST(InterruptHandlerDirect, BrokenPipesAreIgnored) {
  const child_result result = run_in_child([](run_state&) {
    ignore_broken_pipes();
    raise(SIGPIPE);
  });
  EXPECT_EQ(result.exit_code, 10);
}

// Another thread holds the lock of stdout, as the main thread may while it prints
// when the signal comes: a handler that used stdio would wait for it forever.
TEST(InterruptHandlerDirect, PrintsWhileStdoutIsLocked) {
  const child_result result = run_in_child([](run_state& state) {
    install_interrupt_handler(state);
    std::atomic<bool> locked{false};
    std::thread holder([&locked] {
      flockfile(stdout);
      locked = true;
      pause();
    });
    while (!locked) std::this_thread::yield();
    raise(SIGINT);
    raise(SIGINT);
  });
  EXPECT_EQ(result.out, first_sigint + exit_now);
  EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
