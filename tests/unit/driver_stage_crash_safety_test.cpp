// A whole run of grel that ends at once, as in a crash or a power cut, at each moment of
// a stage's end: after a results line is on disk, and at each step of every checkpoint
// and work-file replacement. The next run completes the queue, and every results line of
// an uninterrupted run is in results.txt exactly once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "e2e/tf_run.h"
#include "report/results_file.h"
#include "support/version_text.h"
#include "workfile/file_replace.h"
#include "workfile_scratch_cwd.h"

namespace {

using grel_test::version;

constexpr int crashed_exit_code = 86;

// A stage with the published factor k = 56474845800 of MM31, then two stages without.
const std::string work = "// queue\nMMFactor=31,56474845000,56474846000\nMMFactor=31,53,55\n";
const std::string marker = " [grel " + version + " plenox_barrett89_M31gs]\n";
const std::string results_of_the_queue =
    "[time]\nUID: tester/box, MM31 has a factor: 242557615644693265201 [TF:67:68:grel " + version +
    " plenox_barrett89_M31gs]\n"
    "[time]\nUID: tester/box, found 1 factor for MM31 in k range: 56474845000 to 56474846000 (68-bit factors)" +
    marker + "[time]\nUID: tester/box, no factor for MM31 in k range: 2097152 to 4194303 (54-bit factors)" + marker +
    "[time]\nUID: tester/box, no factor for MM31 in k range: 4194304 to 8388607 (55-bit factors)" + marker;

// What the run does to its files, in order: a results append reaching the disk (R), a
// checkpoint replaced (C), the work file replaced (W).
const std::string events_of_the_queue = "RCRCW" "RCW" "RCW";

enum class moment { results_synced, replacement_step };

struct crash_point {
  moment at;
  int occurrence;     // the n-th results append, or the n-th file replacement
  replace_step step;  // for replacements
};

// The child's state: the crash point and what it has seen so far.
crash_point crash_at{moment::results_synced, 0, replace_step::temp_opened};
int appends_seen = 0;
int replacements_seen = 0;
std::string events;

void crash_on_append() {
  events += 'R';
  if (crash_at.at == moment::results_synced && ++appends_seen == crash_at.occurrence) _exit(crashed_exit_code);
}

void crash_on_step(replace_step step) {
  if (step == replace_step::temp_opened) {
    ++replacements_seen;
    events += std::filesystem::exists("__worktodo__.tmp") ? 'W' : 'C';
  }
  if (crash_at.at == moment::replacement_step && replacements_seen == crash_at.occurrence && step == crash_at.step) {
    _exit(crashed_exit_code);
  }
}

// Runs grel in the current directory in a child, which ends at the crash point if it gets
// there. Returns the child's exit code.
int run_grel_child(const crash_point& point, const std::filesystem::path& output) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen(output.c_str(), "a", stdout) == nullptr) _exit(2);
    setenv("GREL_HOST_THREADS", "2", 1);
    crash_at = point;
    set_results_synced_hook(crash_on_append);
    set_replace_step_hook(crash_on_step);
    char program[] = "grel";
    char* argv[] = {program, nullptr};
    const int exit_code = grel_main(1, argv);
    std::fflush(nullptr);
    FILE* log = std::fopen((output.string() + ".events").c_str(), "w");
    if (log != nullptr) {
      std::fputs(events.c_str(), log);
      std::fclose(log);
    }
    _exit(exit_code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const crash_point no_crash{moment::results_synced, 0, replace_step::temp_opened};

std::string without_times(const std::string& results) {
  return std::regex_replace(results, std::regex(R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\]\n)"),
                            "[time]\n");
}

class StageCrash : public InScratchDirectory, public testing::WithParamInterface<crash_point> {
 protected:
  void SetUp() override {
    InScratchDirectory::SetUp();
    if (!tf_test::device_present()) GTEST_SKIP() << "no CUDA device here";
    scratch_.write("grel.ini", tf_test::grel_ini({{"TimeStampInResults", "1"}}));
    scratch_.write("worktodo.txt", work);
  }
  // After the crash the run is started again and completes the queue.
  void expect_queue_completed_once() {
    EXPECT_EQ(run_grel_child(no_crash, logs_ / "resumed.txt"), 0) << grel_test::read_file(logs_ / "resumed.txt");
    EXPECT_EQ(scratch_.read("worktodo.txt"), "// queue\n");
    EXPECT_EQ(without_times(scratch_.read("results.txt")), results_of_the_queue);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      const std::string name = entry.path().filename().string();
      // A crash after the last work-file update leaves the finished stage's checkpoint
      // until another stage of MM31 runs; it is never resumed from.
      if (name == "M31.ckp" && scratch_.read(name).find(": 4620 ") != std::string::npos) continue;
      const bool expected = name == "grel.ini" || name == "worktodo.txt" || name == "worktodo.txt.lock" ||
                            name == "results.txt";
      if (!expected) left.push_back(name);
    }
    EXPECT_TRUE(left.empty()) << left.front();
  }

  grel_test::ScratchDir logs_;
};

TEST_F(StageCrash, ResultsAreOnDiskBeforeTheCheckpointOrWorkFileRecordsThem) {
  ASSERT_EQ(run_grel_child(no_crash, logs_ / "run.txt"), 0) << grel_test::read_file(logs_ / "run.txt");
  EXPECT_EQ(grel_test::read_file(logs_ / "run.txt.events"), events_of_the_queue);
  EXPECT_EQ(scratch_.read("worktodo.txt"), "// queue\n");
  EXPECT_EQ(without_times(scratch_.read("results.txt")), results_of_the_queue);
}

TEST_P(StageCrash, RestartWritesEachResultsLineOnce) {
  ASSERT_EQ(run_grel_child(GetParam(), logs_ / "crashed.txt"), crashed_exit_code)
      << grel_test::read_file(logs_ / "crashed.txt");
  expect_queue_completed_once();
}

std::vector<crash_point> crash_points() {
  std::vector<crash_point> points;
  const int appends = 4;
  for (int n = 1; n <= appends; ++n) points.push_back({moment::results_synced, n, replace_step::temp_opened});
  // Steps at which a crash leaves different files: nothing written yet, the new file
  // renamed into place, the rename made durable.
  const int replacements = static_cast<int>(std::string(events_of_the_queue).size()) - appends;
  for (int n = 1; n <= replacements; ++n) {
    for (replace_step step : {replace_step::temp_opened, replace_step::temp_closed, replace_step::renamed,
                              replace_step::directory_synced}) {
      points.push_back({moment::replacement_step, n, step});
    }
  }
  return points;
}

const char* step_name(replace_step step) {
  switch (step) {
    case replace_step::temp_opened:
      return "Opened";
    case replace_step::work_file_copied:
      return "Copied";
    case replace_step::temp_written:
      return "Written";
    case replace_step::temp_flushed:
      return "Flushed";
    case replace_step::temp_synced:
      return "Synced";
    case replace_step::temp_closed:
      return "Closed";
    case replace_step::renamed:
      return "Renamed";
    case replace_step::directory_synced:
      return "DirectorySynced";
  }
  return "Unknown";
}

std::string point_name(const testing::TestParamInfo<crash_point>& info) {
  const crash_point& p = info.param;
  if (p.at == moment::results_synced) return "AfterResultsAppend" + std::to_string(p.occurrence);
  return "Replacement" + std::to_string(p.occurrence) + step_name(p.step);
}

INSTANTIATE_TEST_SUITE_P(Moments, StageCrash, testing::ValuesIn(crash_points()), point_name);

}  // namespace
