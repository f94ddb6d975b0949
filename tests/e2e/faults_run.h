// Fault tests: grel started in the background with its output in a file, so that a test can
// watch the scratch directory and kill or disturb it at a chosen moment.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tf_run.h"

extern char** environ;

namespace faults_test {

using tf_test::grel_ini;

// Starts grel in cwd on two workers with the given file actions, which it destroys.
inline pid_t spawn_grel_with(const std::filesystem::path& cwd, posix_spawn_file_actions_t& actions) {
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("GREL_HOST_THREADS=", 0) != 0) env_strings.emplace_back(*e);
  }
  env_strings.emplace_back("GREL_HOST_THREADS=2");
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char program[] = GREL_BINARY;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, GREL_BINARY, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("grel did not start");
  return pid;
}

// Starts grel in cwd on two workers, standard output and error to out_file.
inline pid_t spawn_grel(const std::filesystem::path& cwd, const std::filesystem::path& out_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  return spawn_grel_with(cwd, actions);
}

// A run of grel to its end.
inline grel_test::ProgramResult run_to_end(const grel_test::ScratchDir& dir) { return tf_test::run(dir); }

}  // namespace faults_test
