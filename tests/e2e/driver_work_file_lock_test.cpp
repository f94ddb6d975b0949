// One grel per work file: while one grel runs, a second one on the same work file, started
// in the same directory or in another one that shares the file, ends at once with exit
// code 1 and a message naming the file, and writes nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/tf_run.h"

namespace {

using tf_test::GrelRun;

// MM61 has no known factor: this stage runs minutes, until it is stopped, in classes short
// enough that the stop at the next class boundary comes soon (a class of bit level 100
// took half a minute in the 32-bit build).
const std::string endless_work = "MMFactor=61,97,98\n";

bool took_assignment(const std::string& out) { return out.find("got assignment: MM61") != std::string::npos; }

// Every file below dir with its contents (the target's, for a link).
std::map<std::string, std::string> files_below(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), dir).string()] = grel_test::read_file(entry.path());
    }
  }
  return files;
}

// With checkpoints off, the first grel writes nothing before its stage ends, so that all
// the second could write would show.
const std::vector<tf_test::setting> no_checkpoints = {{"Checkpoints", "0"}};

// Runs the second grel in cwd to its end; one that takes the assignment too is killed.
grel_test::ProgramResult run_second(const std::filesystem::path& cwd) {
  grel_test::RunningProgram second(GREL_BINARY, {}, cwd, tf_test::two_workers);
  if (second.wait_for(took_assignment)) second.send_signal(SIGKILL);
  return second.finish();
}

void expect_refused(const grel_test::ProgramResult& second, const std::string& work_file) {
  EXPECT_EQ(second.exit_code, 1) << second.out;
  EXPECT_NE(second.out.find("ERROR: another grel is working on \"" + work_file + "\""), std::string::npos)
      << second.out;
  EXPECT_EQ(second.out.find("got assignment"), std::string::npos) << second.out;
}

class SecondGrel : public GrelRun<> {};

TEST_F(SecondGrel, InTheSameDirectoryEndsAtOnce) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, endless_work, no_checkpoints);
  grel_test::RunningProgram first = tf_test::start(dir);
  ASSERT_TRUE(first.wait_for(took_assignment));
  const auto before = files_below(dir.path());

  expect_refused(run_second(dir.path()), "worktodo.txt");
  EXPECT_EQ(files_below(dir.path()), before);
  EXPECT_FALSE(dir.exists("results.txt"));
  EXPECT_FALSE(dir.exists("M61.ckp"));

  first.send_signal(SIGINT);
  EXPECT_EQ(first.finish().exit_code, 0);
  EXPECT_EQ(dir.read("worktodo.txt"), endless_work);
}

// One directory names the shared file in WorkFile, the other reaches it through a link.
TEST_F(SecondGrel, InAnotherDirectorySharingTheWorkFileEndsAtOnce) {
  grel_test::ScratchDir scratch;
  for (const char* name : {"one", "two", "shared"}) std::filesystem::create_directory(scratch / name);
  scratch.write("shared/work.txt", endless_work);
  scratch.write("one/grel.ini", tf_test::grel_ini({{"Checkpoints", "0"}, {"WorkFile", "../shared/work.txt"}}));
  scratch.write("two/grel.ini", tf_test::grel_ini(no_checkpoints));
  std::filesystem::create_symlink("../shared/work.txt", scratch / "two/worktodo.txt");

  for (const auto& [first_dir, second_dir, second_work_file] :
       {std::tuple{"one", "two", "worktodo.txt"}, std::tuple{"two", "one", "../shared/work.txt"}}) {
    SCOPED_TRACE(std::string("first grel in ") + first_dir);
    grel_test::RunningProgram first(GREL_BINARY, {}, scratch / first_dir, tf_test::two_workers);
    ASSERT_TRUE(first.wait_for(took_assignment));
    const auto before = files_below(scratch.path());

    expect_refused(run_second(scratch / second_dir), second_work_file);
    EXPECT_EQ(files_below(scratch.path()), before);

    first.send_signal(SIGINT);
    EXPECT_EQ(first.finish().exit_code, 0);
  }
  EXPECT_EQ(scratch.read("shared/work.txt"), endless_work);
  EXPECT_TRUE(std::filesystem::is_symlink(scratch / "two/worktodo.txt"));
}

}  // namespace
