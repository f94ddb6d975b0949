// The exit code of a run: 1 whenever the run ends because of an error, so that a batch
// system does not take a failed task for a finished one; 0 when the work is done, there is
// none, or after an orderly interrupt.
#include <signal.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "e2e/tf_run.h"
#include "support/scratch.h"
#include "support/test_names.h"

namespace {

// One stage that finds the published factor k = 56474845800 of MM31, and two stages of
// about half a second each.
const std::string short_stage = "MMFactor=31,56474845000,56474846000\n";
const std::string two_stages = "MMFactor=31,57,59\n";
const std::string update_failed = "ERROR: clear_assignment() / modify_assignment(): ";

struct exit_case {
  const char* name;
  std::string work;
  // Sets the scratch directory up before the run; false when this machine cannot.
  std::function<bool(const grel_test::ScratchDir&)> prepare;
  // Done once the output holds run_until, when there is one.
  std::string run_until;
  std::function<void(const grel_test::ScratchDir&, grel_test::RunningProgram&)> during_run;
  std::string message;
  int exit_code;
  std::optional<std::string> work_after;
};

void PrintTo(const exit_case& c, std::ostream* out) { *out << c.name; }

bool nothing(const grel_test::ScratchDir&) { return true; }

bool make_directory(const grel_test::ScratchDir& dir, const char* name) {
  return std::filesystem::create_directory(dir / name);
}

// worktodo.txt with another file mounted on it: it reads as usual, but nothing can be
// renamed over it (EBUSY). Mounting needs root.
bool mount_over_work_file(const grel_test::ScratchDir& dir) {
  dir.write("mounted.txt", short_stage);
  return mount((dir / "mounted.txt").c_str(), (dir / "worktodo.txt").c_str(), nullptr, MS_BIND, nullptr) == 0;
}

class ExitCode : public tf_test::GrelRun<testing::TestWithParam<exit_case>> {
 protected:
  void TearDown() override { umount2((dir_ / "worktodo.txt").c_str(), MNT_DETACH); }
  grel_test::ScratchDir dir_;
};

TEST_P(ExitCode, SaysWhetherTheRunEndedOnAnError) {
  const exit_case& c = GetParam();
  tf_test::prepare(dir_, c.work);
  if (!c.prepare(dir_)) GTEST_SKIP() << "this machine cannot set the case up";
  grel_test::RunningProgram grel = tf_test::start(dir_);
  if (c.during_run) {
    ASSERT_TRUE(grel.wait_for([&c](const std::string& out) { return out.find(c.run_until) != std::string::npos; }));
    c.during_run(dir_, grel);
  }
  const grel_test::ProgramResult result = grel.finish();
  EXPECT_EQ(result.exit_code, c.exit_code) << result.out;
  EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
  if (c.work_after) {
    EXPECT_EQ(dir_.read("worktodo.txt"), *c.work_after);
  }
}

const std::string line_gone = "// the line is gone\n";
const std::string long_work_file(50, 'w');
// The published factor k = 56474845800 lies in class 800 of this stage of a few seconds.
const std::string factor_early = "MMFactor=31,56474845000,60000000000\n";

INSTANTIATE_TEST_SUITE_P(
    Ends, ExitCode,
    testing::Values(
        exit_case{"results missing", short_stage, [](const auto& dir) { return make_directory(dir, "results.txt"); },
                  "", nullptr, "ERROR: results missing from \"results.txt\", \"worktodo.txt\" is not updated\n", 1,
                  short_stage},
        exit_case{"factor line lost before an interrupt", factor_early,
                  [](const auto& dir) { return make_directory(dir, "results.txt"); }, "MM31 has a factor: ",
                  [](const auto&, grel_test::RunningProgram& grel) { grel.send_signal(SIGINT); },
                  "WARNING: can't append to \"results.txt\": it is not a regular file\n", 1, factor_early},
        exit_case{"temporary work file cannot be opened", short_stage,
                  [](const auto& dir) { return make_directory(dir, "__worktodo__.tmp"); }, "", nullptr,
                  update_failed + "can't open \"__worktodo__.tmp\"\n", 1, short_stage},
        exit_case{"work file cannot be renamed", short_stage, mount_over_work_file, "", nullptr,
                  update_failed + "can't rename workfiles\n", 1, short_stage},
        exit_case{"assignment not found", two_stages, nothing, "Starting trial factoring",
                  [](const auto& dir, grel_test::RunningProgram&) { dir.write("worktodo.txt", line_gone); },
                  update_failed + "assignment not found in \"worktodo.txt\"\n", 1, line_gone},
        exit_case{"work file is a directory", "",
                  [](const auto& dir) {
                    std::filesystem::remove(dir / "worktodo.txt");
                    return make_directory(dir, "worktodo.txt");
                  },
                  "", nullptr, "ERROR: get_next_assignment(): can't open \"worktodo.txt\"\n", 1, std::nullopt},
        // Ended while the settings are read, before the work file is looked at.
        exit_case{"work file name too long", short_stage,
                  [](const auto& dir) {
                    dir.write("grel.ini", tf_test::grel_ini({{"WorkFile", long_work_file}}));
                    return true;
                  },
                  "", nullptr,
                  "  GPUSieveProcessSize       8K bits\n"
                  "ERROR: WorkFile in grel.ini is longer than 49 characters: " + long_work_file + "\n",
                  1, short_stage},
        exit_case{"work done", short_stage, nothing, "", nullptr,
                  "ERROR: get_next_assignment(): no valid assignment found in \"worktodo.txt\"\n", 0, ""},
        exit_case{"interrupt", factor_early, nothing, "/4620 |",
                  [](const auto&, grel_test::RunningProgram& grel) { grel.send_signal(SIGINT); },
                  "received signal \"SIGINT\"\n", 0, factor_early}),
    [](const testing::TestParamInfo<exit_case>& info) { return grel_test::test_name(info.param.name); });

}  // namespace
