// grel on a full disk (a small tmpfs) and in a read-only directory (a read-only bind
// mount): every failed write is reported, no line already written is lost, and a stage
// whose work-file update fails keeps its result in results.txt and its line in the queue.
// Mounting needs root; elsewhere the tests are skipped.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "faults_run.h"
#include "support/scratch.h"
#include "support/version_text.h"

namespace {

using grel_test::version;

// One stage that finds the published factor k = 56474845800 of MM31.
const std::string assignment = "MMFactor=31,56474845000,56474846000\n";
const std::string factor_line =
    "UID: tester/box, MM31 has a factor: 242557615644693265201 [TF:67:68:grel " + version +
    " plenox_barrett89_M31gs]\n";
const std::string summary_line =
    "UID: tester/box, found 1 factor for MM31 in k range: 56474845000 to 56474846000 (68-bit factors) [grel " +
    version + " plenox_barrett89_M31gs]\n";
const std::string earlier_result = "UID: tester/box, a line of an earlier run\n";

const char* const work_file_not_updated =
    "ERROR: clear_assignment() / modify_assignment(): can't open \"__worktodo__.tmp\"\n";
const char* const results_missing = "ERROR: results missing from \"results.txt\", \"worktodo.txt\" is not updated\n";

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A directory of the scratch directory with a file system mounted on it, unmounted at the end.
// Skipped, like every run of grel, where grel cannot run.
class MountedDirectory : public tf_test::GrelRun<> {
 protected:
  void TearDown() override {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }

  // A tmpfs of size bytes; false when this machine does not allow it.
  bool mount_tmpfs(const char* size) {
    dir_ = scratch_ / "mounted";
    std::filesystem::create_directory(dir_);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }

  // The scratch directory's "files" seen read-only at "mounted".
  bool mount_read_only_view() {
    dir_ = scratch_ / "mounted";
    std::filesystem::create_directory(dir_);
    mounted_ = mount((scratch_ / "files").c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    return mounted_ && mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  void write(const std::string& name, const std::string& text) { grel_test::write_file(dir_ / name, text); }
  std::string read(const std::string& name) { return grel_test::read_file(dir_ / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  // Fills the file system up to its last byte.
  void fill() {
    FILE* filler = std::fopen((dir_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }

  grel_test::ProgramResult run() { return grel_test::run_grel({}, dir_, tf_test::two_workers); }

  // A run in which no results line could be written: the failure is reported, the factor
  // is on the screen, no checkpoint claims its class, the work file still holds the
  // assignment, and the run ends as failed.
  void expect_reported_and_kept(const grel_test::ProgramResult& result, const std::string& results_warning) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(exists("M31.ckp"));
    EXPECT_TRUE(has(result.out, results_warning)) << result.out;
    EXPECT_TRUE(has(result.out, "MM31 has a factor: 242557615644693265201\n")) << result.out;
    EXPECT_TRUE(has(result.out, results_missing)) << result.out;
    EXPECT_EQ(read("worktodo.txt"), assignment);
  }

  grel_test::ScratchDir scratch_;
  std::filesystem::path dir_;
  bool mounted_ = false;
};

using FullDisk = MountedDirectory;
using ReadOnlyDirectory = MountedDirectory;

// Results and checkpoints still fit, the copy of a long work file does not: the stage's
// lines are in results.txt, the work file still holds the assignment, and once there is
// room again the next run does the stage again and clears it.
TEST_F(FullDisk, WhenTheWorkFileIsRewritten) {
  if (!mount_tmpfs("64k")) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  std::string work = assignment;
  while (work.size() < 40000) work += "// a comment line that makes the work file long enough to fill the disk\n";
  write("grel.ini", faults_test::grel_ini());
  write("worktodo.txt", work);
  const grel_test::ProgramResult result = run();
  EXPECT_EQ(result.exit_code, 1) << result.out;
  EXPECT_TRUE(has(result.out, work_file_not_updated)) << result.out;
  EXPECT_EQ(read("worktodo.txt"), work);
  EXPECT_EQ(read("results.txt"), factor_line + summary_line);
  EXPECT_FALSE(exists("__worktodo__.tmp"));

  // The restart only records the finished stage: its lines are in results.txt once.
  write("worktodo.txt", assignment + "// the comments removed by hand\n");
  const grel_test::ProgramResult again = run();
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_TRUE(tf_test::progress_classes(again.out).empty()) << again.out;
  EXPECT_EQ(read("worktodo.txt"), "// the comments removed by hand\n");
  EXPECT_EQ(read("results.txt"), factor_line + summary_line);
}

// Nothing more fits: checkpoints and results cannot be written and say so, the lines stand
// on the screen, results.txt keeps its earlier lines, and the stage, whose results are not
// in the file, is not marked done.
TEST_F(FullDisk, WhenCheckpointsAndResultsAreWritten) {
  if (!mount_tmpfs("64k")) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  write("grel.ini", faults_test::grel_ini());
  write("worktodo.txt", assignment);
  write("results.txt", earlier_result + std::string(4096 - earlier_result.size() - 1, '#') + "\n");
  const std::string results_before = read("results.txt");
  fill();
  expect_reported_and_kept(run(), "WARNING: can't write to \"results.txt\"\n");
  EXPECT_EQ(read("results.txt").substr(0, results_before.size()), results_before);
  EXPECT_FALSE(exists("M31.ckp.tmp"));
  EXPECT_FALSE(exists("__worktodo__.tmp"));
}

TEST_F(ReadOnlyDirectory, NothingIsWrittenAndEachWriteSaysSo) {
  std::filesystem::create_directory(scratch_ / "files");
  grel_test::write_file(scratch_ / "files/grel.ini", faults_test::grel_ini());
  grel_test::write_file(scratch_ / "files/worktodo.txt", assignment);
  grel_test::write_file(scratch_ / "files/results.txt", earlier_result);
  if (!mount_read_only_view()) GTEST_SKIP() << "cannot mount a read-only view here: " << std::strerror(errno);
  expect_reported_and_kept(run(), "WARNING: can't open \"results.txt\" for appending\n");
  EXPECT_EQ(read("results.txt"), earlier_result);
}

}  // namespace
