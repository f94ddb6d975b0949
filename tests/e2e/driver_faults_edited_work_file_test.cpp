// The work file edited while grel runs a stage: grel reads it again at every operation, so
// lines added above and below stay and are run; a running line that was removed or changed
// is not found, which ends the run, with exit code 1, the file as the user left it and the
// stage's result in results.txt.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "faults_run.h"
#include "support/scratch.h"
#include "support/version_text.h"

namespace {

using grel_test::version;

// Two stages of about half a second each.
const std::string running_line = "MMFactor=31,57,59\n";
const std::string first_stage_summary =
    "UID: tester/box, no factor for MM31 in k range: 33554432 to 67108863 (58-bit factors) [grel " + version +
    " plenox_barrett89_M31gs]\n";
const std::string second_stage_summary =
    "UID: tester/box, no factor for MM31 in k range: 67108864 to 134217727 (59-bit factors) [grel " + version +
    " plenox_barrett89_M31gs]\n";
const std::string added_stage_summary =
    "UID: tester/box, no factor for MM31 in k range: 524288 to 1048575 (52-bit factors) [grel " + version +
    " plenox_barrett89_M31gs]\n";
const char* const not_found = "ERROR: clear_assignment() / modify_assignment(): assignment not found in \"worktodo.txt\"\n";

struct edited_run {
  int exit_code;
  std::string out;
};

// Runs grel on the running line and writes edited_work_file once the first stage has started.
edited_run run_with_edit(const grel_test::ScratchDir& dir, const std::string& edited_work_file) {
  grel_test::ScratchDir logs;
  dir.write("grel.ini", faults_test::grel_ini());
  dir.write("worktodo.txt", running_line);
  const pid_t pid = faults_test::spawn_grel(dir.path(), logs / "out.txt");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!logs.exists("out.txt") || logs.read("out.txt").find("Starting trial factoring") == std::string::npos) {
    if (std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  dir.write("worktodo.txt", edited_work_file);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), logs.read("out.txt")};
}

using EditedWorkFile = tf_test::GrelRun<>;

TEST_F(EditedWorkFile, LinesAddedAboveAndBelowStayAndAreRun) {
  grel_test::ScratchDir dir;
  const edited_run run =
      run_with_edit(dir, "MMFactor=31,51,52 // added above\n" + running_line + "// added below\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("ERROR: clear_assignment()"), std::string::npos) << run.out;
  EXPECT_EQ(dir.read("worktodo.txt"), "// added below\n");
  EXPECT_EQ(dir.read("results.txt"), first_stage_summary + second_stage_summary + added_stage_summary);
}

TEST_F(EditedWorkFile, RemovedOrChangedRunningLineIsNotFoundAndTheFileStaysAsEdited) {
  for (const std::string edited : {"// the line is gone\n", "MMFactor=31,57,60 // changed\n"}) {
    SCOPED_TRACE(edited);
    grel_test::ScratchDir dir;
    const edited_run run = run_with_edit(dir, edited);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find(not_found), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("worktodo.txt"), edited);
    // The stage loop goes on after a failed update, so the assignment's second stage runs
    // too, its result in results.txt; then the run ends.
    EXPECT_EQ(dir.read("results.txt"), first_stage_summary + second_stage_summary);
  }
}

}  // namespace
