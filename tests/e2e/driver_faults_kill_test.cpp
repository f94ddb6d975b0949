// grel killed with SIGKILL at many points of a run: during classes, and while it writes a
// checkpoint, rewrites the work file or appends to results.txt. The points are found by
// watching the scratch directory with inotify and killing at the n-th write of a kind,
// a few microseconds later or sooner. After every kill the work file is whole and in one
// of the states of the run, every results line is intact, the checkpoint is a good one; a
// last run completes the queue with the factors and summaries of an uninterrupted run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "faults_run.h"
#include "support/scratch.h"

namespace {

using faults_test::spawn_grel;

// Three stages with the published factors k = 56474845800 and k = 20269004 of MM31, and
// a stage without factor; the work file passes through these states.
const std::string work_states[] = {
    "// queue\nMMFactor=31,56474845000,56474846000\nMMFactor=31,54,57 // three stages\n",
    "// queue\nMMFactor=31,54,57 // three stages\n",
    "// queue\nMMFactor=31,55,57 // three stages\n",
    "// queue\nMMFactor=31,56,57 // three stages\n",
    "// queue\n",
};

// A checkpoint after every class with a factor and after every second.
const std::string settings = faults_test::grel_ini({{"CheckpointDelay", "0"}});

constexpr int points_per_kind = 36;

enum class write_kind { none, checkpoint, work_file, results };

// The n-th inotify event of a kind, or a time for kills during classes (kind none).
struct kill_point {
  write_kind kind;
  uint32_t mask;
  int occurrence;
  int delay_us;  // after the event, or after the start for kind none
};

// How long the uninterrupted run took here, so that kills during classes land inside a
// run on a fast machine as on a slow one.
std::chrono::microseconds whole_run_time{0};

bool event_is(write_kind kind, const std::string& name) {
  switch (kind) {
    case write_kind::checkpoint:
      return name == "M31.ckp" || name == "M31.ckp.tmp";
    case write_kind::work_file:
      return name == "worktodo.txt" || name == "__worktodo__.tmp";
    case write_kind::results:
      return name == "results.txt";
    case write_kind::none:
      return false;
  }
  return false;
}

void spin_for(int delay_us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Runs grel until the point is reached and kills it there. True when it was killed,
// false when it ended first.
bool run_and_kill(const grel_test::ScratchDir& dir, const grel_test::ScratchDir& logs, const kill_point& point) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
  const pid_t pid = spawn_grel(dir.path(), logs / "out.txt");
  const auto start = std::chrono::steady_clock::now();
  int seen = 0;
  bool reached = false;
  int status = 0;
  while (!reached && waitpid(pid, &status, WNOHANG) == 0) {
    if (point.kind == write_kind::none) {
      reached = std::chrono::steady_clock::now() - start >= std::chrono::microseconds(point.delay_us);
      if (!reached) usleep(500);
      continue;
    }
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 5) <= 0) continue;
    alignas(inotify_event) char buffer[16384];
    const ssize_t length = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length && !reached;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if ((event->mask & point.mask) != 0 && event_is(point.kind, name)) reached = ++seen == point.occurrence;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (reached) spin_for(point.delay_us);
  }
  close(watch);
  if (!reached) return false;
  const bool killed = kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
  return killed;
}

// A checkpoint line: its text up to the checksum and the checksum of that text.
bool checkpoint_intact(const std::string& line) {
  const size_t space = line.rfind(' ');
  if (space == std::string::npos || line.size() - space != 9) return false;
  boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> crc;
  crc.process_bytes(line.data(), space);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08X", crc.checksum());
  return line.substr(space + 1) == expected;
}

class KilledRun : public testing::TestWithParam<write_kind> {
 protected:
  static void SetUpTestSuite() {
    grel_test::ScratchDir dir;
    dir.write("grel.ini", settings);
    dir.write("worktodo.txt", work_states[0]);
    const auto start = std::chrono::steady_clock::now();
    const grel_test::ProgramResult result = faults_test::run_to_end(dir);
    whole_run_time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(result.exit_code, 0) << result.out;
    ASSERT_EQ(dir.read("worktodo.txt"), work_states[4]);
    reference_ = new std::set<std::string>();
    for (const std::string& line : grel_test::lines_of(dir.read("results.txt"))) reference_->insert(line);
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }

  // What a kill may leave: a work file in a state of the run, whole results lines of the
  // run behind what was there before, an intact checkpoint.
  void expect_whole_files(const grel_test::ScratchDir& dir, const std::string& results_before) {
    ASSERT_TRUE(dir.exists("worktodo.txt"));
    const std::string work = dir.read("worktodo.txt");
    bool known_state = false;
    for (const std::string& state : work_states) known_state = known_state || work == state;
    EXPECT_TRUE(known_state) << work;
    const std::string results = dir.exists("results.txt") ? dir.read("results.txt") : "";
    EXPECT_EQ(results.substr(0, results_before.size()), results_before);
    EXPECT_TRUE(results.empty() || results.back() == '\n') << results;
    for (const std::string& line : grel_test::lines_of(results)) EXPECT_EQ(reference_->count(line), 1u) << line;
    if (dir.exists("M31.ckp")) {
      EXPECT_TRUE(checkpoint_intact(dir.read("M31.ckp"))) << dir.read("M31.ckp");
    }
  }

  // The queue run to its end after the kills: the factors and summaries of an
  // uninterrupted run, each line once, also where a class or stage was redone.
  void expect_completed_queue(const grel_test::ScratchDir& dir) {
    const grel_test::ProgramResult last = faults_test::run_to_end(dir);
    EXPECT_EQ(last.exit_code, 0) << last.out;
    EXPECT_EQ(dir.read("worktodo.txt"), work_states[4]);
    std::multiset<std::string> results;
    for (const std::string& line : grel_test::lines_of(dir.read("results.txt"))) results.insert(line);
    EXPECT_EQ(results, std::multiset<std::string>(reference_->begin(), reference_->end())) << dir.read("results.txt");
  }

  static std::set<std::string>* reference_;
};

std::set<std::string>* KilledRun::reference_ = nullptr;

// 36 points of each kind: the n-th write event of each sort, at delays from none to a
// few milliseconds, so that kills land at every step of a write (open, data, flush, sync,
// close, rename) and between writes. Kills during classes come at 2% to 35% of the
// uninterrupted run's time: each resumed run is shorter than the whole, and the sum of the
// delays still carries the queue through to its end several times.
std::vector<kill_point> points_of(write_kind kind) {
  const int delays_us[] = {0, 20, 60, 150, 400, 1000, 2500};
  const uint32_t masks[] = {IN_CREATE, IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_TO};
  std::vector<kill_point> points;
  for (int i = 0; i < points_per_kind; ++i) {
    if (kind == write_kind::none) {
      const auto delay = whole_run_time * (2 + 33 * (i % 12) / 11) / 100;
      points.push_back({kind, 0, 0, static_cast<int>(delay.count())});
      continue;
    }
    uint32_t mask = masks[i % 4];
    if (kind == write_kind::results && mask == IN_CREATE) mask = IN_MODIFY;
    points.push_back({kind, mask, 1 + i % 2, delays_us[i % 7]});
  }
  return points;
}

// Each point kills a run that resumes from what the kill before left; when the queue is
// done, it is checked and started again.
TEST_P(KilledRun, LosesNothingAndResumesToTheSameFactors) {
  grel_test::ScratchDir dir;
  grel_test::ScratchDir logs;
  dir.write("grel.ini", settings);
  dir.write("worktodo.txt", work_states[0]);
  int killed = 0;
  for (const kill_point& point : points_of(GetParam())) {
    if (dir.read("worktodo.txt") == work_states[4]) {
      expect_completed_queue(dir);
      dir.write("worktodo.txt", work_states[0]);
      std::filesystem::remove(dir / "results.txt");
    }
    const std::string results_before = dir.exists("results.txt") ? dir.read("results.txt") : "";
    if (run_and_kill(dir, logs, point)) ++killed;
    expect_whole_files(dir, results_before);
    if (HasFailure()) break;
  }
  expect_completed_queue(dir);
  std::printf("%d of %d points reached and killed (an uninterrupted run: %lld ms)\n", killed, points_per_kind,
              static_cast<long long>(whole_run_time.count() / 1000));
  EXPECT_GE(killed, points_per_kind / 2);
}

std::string kind_name(const testing::TestParamInfo<write_kind>& info) {
  const char* names[] = {"DuringClasses", "DuringCheckpointWrites", "DuringWorkFileRewrites", "DuringResultsAppends"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledRun,
                         testing::Values(write_kind::none, write_kind::checkpoint, write_kind::work_file,
                                         write_kind::results),
                         kind_name);

}  // namespace
