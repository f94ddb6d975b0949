// Test helpers: a fresh scratch directory per test, and running a program in it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace grel_test {

// A new empty directory under the system's temporary directory, removed again
// when the object goes (kept when GREL_KEEP_SCRATCH is set, for a look after a failure).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Every file of the directory with its content, by name: what a run must leave alone.
  std::map<std::string, std::string> files() const;

 private:
  std::filesystem::path path_;
};

struct ProgramResult {
  int exit_code;     // the exit status, or 128 + signal number when killed by a signal
  std::string out;   // standard output
  std::string err;   // standard error
};

// Runs program with args in directory cwd, with extra environment entries
// ("NAME=value") added to the test's own environment, and no standard input.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd,
                          const std::vector<std::string>& extra_env = {});

// The built grel binary.
inline ProgramResult run_grel(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                              const std::vector<std::string>& extra_env = {}) {
  return run_program(GREL_BINARY, args, cwd, extra_env);
}

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

// The lines of text, without their newlines.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace grel_test
