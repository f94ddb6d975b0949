// Whole runs of the grel binary in a scratch directory: a grel.ini that sets every key
// (so no warning appears), sized for stages of a second or so on two workers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hostgpu/gpu_runtime.h"
#include "support/running_program.h"
#include "support/scratch.h"

namespace tf_test {

using setting = std::pair<std::string, std::string>;

// Every key of grel.ini, with the values the tests start from: small sieve segments, few
// sieving primes, checkpoints on.
inline std::vector<setting> test_settings() {
  return {{"GPUSievePrimes", "5000"},
          {"GPUSieveSize", "4"},
          {"GPUSieveProcessSize", "8"},
          {"WorkFile", "worktodo.txt"},
          {"Checkpoints", "1"},
          {"CheckpointDelay", "30"},
          {"StopAfterFactor", "0"},
          {"PrintMode", "0"},
          {"V5UserID", "tester"},
          {"ComputerID", "box"},
          {"GPUProgressHeader", "    class |  raw cand. |    time |    ETA |  raw rate | SievePrimes"},
          {"ProgressFormat", "%C/4620 |    %n | %ts | %e | %rM/s |     %s"},
          {"TimeStampInResults", "0"}};
}

// The test settings with some values replaced, as grel.ini text.
inline std::string grel_ini(const std::vector<setting>& changes = {}) {
  std::vector<setting> settings = test_settings();
  for (const setting& change : changes) {
    for (setting& s : settings) {
      if (s.first == change.first) s.second = change.second;
    }
  }
  std::string text;
  for (const auto& [key, value] : settings) text += key + "=" + value + "\n";
  return text;
}

// Runs of grel need a device: the host device is always there; a cuda build needs a GPU.
inline bool device_present() {
#ifdef GREL_CUDA_DEVICE
  int devices = 0;
  return cudaGetDeviceCount(&devices) == cudaSuccess && devices > 0;
#else
  return true;
#endif
}

// A test of whole runs, skipped where grel cannot run.
template <class Base = testing::Test>
class GrelRun : public Base {
 protected:
  void SetUp() override {
    if (!device_present()) GTEST_SKIP() << "no CUDA device here";
  }
};

// The host device's workers, as many as CI has cores.
inline const std::vector<std::string> two_workers = {"GREL_HOST_THREADS=2"};

// A scratch directory holding grel.ini and worktodo.txt.
inline void prepare(const grel_test::ScratchDir& dir, const std::string& work, const std::vector<setting>& changes = {}) {
  dir.write("grel.ini", grel_ini(changes));
  dir.write("worktodo.txt", work);
}

inline grel_test::ProgramResult run(const grel_test::ScratchDir& dir, const std::vector<std::string>& args = {}) {
  return grel_test::run_grel(args, dir.path(), two_workers);
}

inline grel_test::RunningProgram start(const grel_test::ScratchDir& dir, const std::vector<std::string>& args = {}) {
  return grel_test::RunningProgram(GREL_BINARY, args, dir.path(), two_workers);
}

// The lines of text that begin with prefix, each with its line end.
inline std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, prefix.size(), prefix) == 0) lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The classes of the progress lines in out (ended by "\n", or "\r" in compact mode).
inline std::vector<int> progress_classes(const std::string& out) {
  std::vector<int> classes;
  const std::string marker = "/4620 |";
  for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
    const std::size_t start = out.find_last_of("\n\r", at) + 1;
    const std::string number = out.substr(start, at - start);
    // The template itself, shown in the settings report, is no progress line.
    if (number.find_first_not_of(" 0123456789") == std::string::npos) classes.push_back(std::stoi(number));
  }
  return classes;
}

}  // namespace tf_test
