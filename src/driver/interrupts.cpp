// SIGINT, SIGTERM, SIGHUP: a stop at the next class boundary, or an exit at once; SIGPIPE ignored.
#include "driver/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

run_state* interrupt_state = nullptr;

namespace {

// Straight to the file descriptor: stdio may hold its lock in the interrupted code.
void write_stdout(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

const char* signal_name_line(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "received signal \"SIGINT\"\n";
    case SIGHUP:
      return "received signal \"SIGHUP\"\n";
    default:
      return "received signal \"SIGTERM\"\n";
  }
}

}  // namespace

void interrupt_handler(int signal_number) {
  const int saved_errno = errno;
  run_state& state = *interrupt_state;
  // A hang-up comes more than once (from the terminal, and from the shell as it ends its
  // jobs), so it asks for the orderly stop only and never for the immediate exit.
  int none = 0;
  const bool first =
      signal_number == SIGHUP ? state.quit.compare_exchange_strong(none, 1) : state.quit.fetch_add(1) == 0;
  if (signal_number == SIGHUP && !first) {
    errno = saved_errno;
    return;
  }
  if (state.print_mode == 1) write_stdout("\n");
  if (first) {
    write_stdout(signal_name_line(signal_number));
    write_stdout("grel will exit once the current class is finished.\n");
    write_stdout("press ^C again to exit immediately\n");
  }
  // Read again: a second request may have come in while the lines above were written.
  if (state.quit.load() > 1) {
    write_stdout("grel will exit NOW!\n");
    // exit() is not async-signal-safe; the checkpoint and work file stay as they are.
    _exit(1);
  }
  errno = saved_errno;
}

void install_interrupt_handler(run_state& state) {
  interrupt_state = &state;
  struct sigaction action {};
  action.sa_handler = interrupt_handler;
  sigemptyset(&action.sa_mask);
  // Restart interrupted system calls, so that file and device waits in progress go on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A hang-up (a closed terminal, a dropped ssh session) stops grel as SIGTERM does, unless
  // grel was started to outlive it (nohup), which leaves SIGHUP ignored.
  struct sigaction hang_up {};
  if (sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &action, nullptr);
  }
}

void ignore_broken_pipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}
