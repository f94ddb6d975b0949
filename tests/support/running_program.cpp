/*
 * Starts a program by fork and execve with its standard output and error on two pipes, and gathers
 * what it prints in two strings. wait_for and finish both take data through read_output, which
 * sets a descriptor to -1 at its end of file. finish empties both pipes before it reaps the child,
 * since a child blocked on a full pipe would never exit. The destructor kills and reaps a child
 * that finish has not collected.
 */
#include "support/running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace grel_test {

namespace {

// The test's environment with extra_env on top: an extra entry replaces the test's own
// entry of that name, since getenv finds the first.
std::vector<std::string> environment_with(const std::vector<std::string>& extra_env) {
  // The comparison includes the '=': an extra "AB=1" hides "AB=2" but not "ABC=2". An extra entry
  // without '=' hides nothing.
  auto overridden = [&extra_env](std::string_view entry) {
    for (const std::string& extra : extra_env) {
      const std::size_t equals = extra.find('=');
      if (equals != std::string::npos && entry.starts_with(std::string_view(extra).substr(0, equals + 1))) return true;
    }
    return false;
  };
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) entries.emplace_back(*e);
  }
  entries.insert(entries.end(), extra_env.begin(), extra_env.end());
  return entries;
}

// The pointers lead into strings, which must outlive them unchanged. The closing nullptr is how
// execve finds the end.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& cwd, const std::vector<std::string>& extra_env) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // Built before the fork, so that the child need not allocate memory between fork and execve.
  std::vector<std::string> env_strings = environment_with(extra_env);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> envp = null_terminated(env_strings);
  std::vector<char*> argv = null_terminated(argv_strings);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // _exit skips the exit handlers and stdio buffers copied from the test; the parent sees 126
    // for a failed chdir, 127 for a failed execve.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end, its reads would never meet end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

RunningProgram::~RunningProgram() {
  if (finished_) return;
  kill(pid_, SIGKILL);
  finish();
}

bool RunningProgram::read_output(int timeout_ms) {
  // poll skips a negative descriptor and leaves its revents 0, so a closed pipe needs no special
  // case.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  std::string* sinks[2] = {&out_, &err_};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  if (poll(fds, 2, timeout_ms) < 0) return errno == EINTR;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(fds[i].fd);
      (i == 0 ? out_fd_ : err_fd_) = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool RunningProgram::wait_for(const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(out_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The last read can add output and still return false, so done is asked once more.
    if (left.count() <= 0 || !read_output(static_cast<int>(left.count()))) return done(out_);
  }
  return true;
}

void RunningProgram::send_signal(int signal_number) const { kill(pid_, signal_number); }

ProgramResult RunningProgram::finish() {
  while (read_output(-1)) {
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  finished_ = true;
  ProgramResult result{0, out_, err_};
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace grel_test
