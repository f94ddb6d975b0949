/*
 * Runs the work file rewrite against real files and compares whole contents before and after, so a
 * change to a neighbouring line shows up as well as one to the assignment. A table of cases covers
 * the outcome QUEUE_OK; separate tests cover an assignment worked off level by level, one that is
 * not found, and files that cannot be opened or written. The later tests look at where the
 * temporary file is made and what is left of it. Work files are mostly named relative to the
 * current directory and checked through scratch_, so both must mean the same directory.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "workfile/assignment_queue.h"
#include "workfile_scratch_cwd.h"

namespace {

// The assignment as the caller holds it after taking it from the work file.
struct held {
  // 1 stands for a FermatFactor line, 0 for an MMFactor line. The form takes part in the match:
  // with 0, a line "FermatFactor=61,81,84" is passed over and the MMFactor line below it is
  // changed.
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  // Stays 0 where the second field of the line is a bit level; a k bound such as 1e6 is held here
  // as 1000000. After a modify the line carries a bit level in that place, while the caller may
  // still hold the old bound.
  uint64_t k_min;
  // Holds the bound as parsed, so 1234567.5 must be given as 1234568. It is part of the match:
  // 2000001 does not find a line that says 2000000.
  uint64_t k_max;
};

// The new lower level alone decides between modify and clear. For 61,81,84 a value of 82 rewrites
// the line, while 0, 81 (the old bit_min) and 84 (bit_max) remove it.
int update(const char* work_file, const held& a, int bit_min_new) {
  return clear_assignment(work_file, a.is_fermat, a.exponent, a.bit_min, a.bit_max, a.k_min, a.k_max,
                          bit_min_new);
}

// Fills up with blanks, so the text still reads as the same comment or assignment, merely too
// long. The length leaves out the line end, which the cases add themselves; a length below that of
// the text would cut it off.
std::string padded(std::string line, size_t length) {
  line.resize(length, ' ');
  return line;
}

// 150 characters, well past the 100 or so that the parser takes as one line, so a rewrite has to
// copy it in more than one piece without adding or losing a line end.
const std::string long_comment = padded("// a long comment", 150);
// Names the same fields as mm61_81_84. Cases that put it above the short line and expect the short
// one to change show that an over-long line does not count as the assignment.
const std::string long_assignment = padded("MMFactor=61,81,84", 120);
// The parser ends an over-long line at its first control character, here a tab after
// column 100, and reads the rest of the line as a line of its own.
const std::string long_comment_tab = padded("// a long comment", 110) + "\t";
// Counts as a blank line up to the tab. With no assignment above, the comment block of a cleared
// assignment therefore begins right behind the tab, in the middle of a physical line; the blanks
// and the tab stay and the line still gets its end.
const std::string long_blank_tab = padded("", 110) + "\t";
// Neither comment nor assignment, so it ends the block above a cleared assignment. A comment
// behind its tab belongs to the same physical line and has to stay with it, although by itself it
// would count as part of the block.
const std::string long_junk_tab = padded("junk", 110) + "\t";

// Both texts are complete file contents, line ends included. The assignment has to match a line of
// the text before, because the loop over the table demands QUEUE_OK.
struct rewrite_case {
  const char* what;
  std::string before;
  held assignment;
  int bit_min_new;  // 0: clear
  std::string after;
};

// One bit level wide, so no new level lies between its bounds; it serves the cases that clear.
const held mm61_81_82{0, 61, 81, 82, 0, 0};
// Has room for 82 between its bounds, so the same assignment serves for modifying and, with 0, 81
// or 84, for clearing.
const held mm61_81_84{0, 61, 81, 84, 0, 0};

// A modified line is written anew from its parsed fields, with its comment kept: "key1, 61, 1e6,
// 5e6" with new level 82 becomes "key1,61,82,5000000". Large bounds in e notation are rounded to
// thousands, so 1.2345678901234567e18 is held and written as 1234567890123457000. When adding a
// case, give bit levels and k bounds as the parser would deliver them, or the line is not found.
// Text with a zero byte needs its explicit length, here 25, since a plain literal would end at
// that byte.
const rewrite_case rewrite_cases[] = {
    {"modify the only line", "MMFactor=61,81,84\n", mm61_81_84, 82, "MMFactor=61,82,84\n"},
    {"clear the only line", "MMFactor=61,81,84\n", mm61_81_84, 0, ""},
    {"bit_min_new at bit_max clears", "MMFactor=61,81,84\n", mm61_81_84, 84, ""},
    {"bit_min_new at bit_min clears", "MMFactor=61,81,84\n", mm61_81_84, 81, ""},
    {"last line without a line end", "// c\nMMFactor=61,81,84", mm61_81_84, 82, "// c\nMMFactor=61,82,84"},
    {"lower case keyword is written in its own spelling", "mmfactor=61,81,84\n", mm61_81_84, 82,
     "MMFactor=61,82,84\n"},
    {"Fermat keyword", "fermatFACTOR=30,64,90 // f\n", {1, 30, 64, 90, 0, 0}, 65, "FermatFactor=30,65,90 // f\n"},
    {"k bounds: the second becomes a bit level, the third keeps its parsed value",
     "MMFactor=key1, 61, 1e6, 5e6  // note\n", {0, 61, 81, 85, 1000000, 5000000}, 82,
     "MMFactor=key1,61,82,5000000  // note\n"},
    {"a rounded k bound", "MMFactor=61,81,1234567.5\n", {0, 61, 81, 83, 0, 1234568}, 82,
     "MMFactor=61,82,1234568\n"},
    {"a k bound from 10^15 on in digits keeps them", "FermatFactor=100,149,1234567890123456789\n",
     {1, 100, 149, 161, 0, 1234567890123456789ULL}, 150, "FermatFactor=100,150,1234567890123456789\n"},
    {"a k bound from 10^15 on in the e notation, in multiples of 1000", "FermatFactor=100,149,1.2345678901234567e18\n",
     {1, 100, 149, 161, 0, 1234567890123457000ULL}, 150, "FermatFactor=100,150,1234567890123457000\n"},
    {"blanks inside the fields and an empty key are dropped", "MMFactor= , 61 , 81 , 84 // c\n",
     mm61_81_84, 82, "MMFactor=61,82,84 // c\n"},
    {"a key keeps its blanks", "MMFactor=my key ,61,81,84\n", mm61_81_84, 82, "MMFactor=my key ,61,82,84\n"},
    {"the comment block above a cleared assignment goes with it",
     "// top\nMMFactor=31,60,61\n// c1\n\n// c2\nMMFactor=61,81,82\n// c3\n", mm61_81_82, 0,
     "// top\nMMFactor=31,60,61\n// c3\n"},
    {"without an assignment above, the block begins after the first blank line",
     "// h1\n\n// h2\nMMFactor=61,81,82\n", mm61_81_82, 0, "// h1\n\n"},
    {"without assignment or blank line above, nothing goes with it", "// h1\nMMFactor=61,81,82\n",
     mm61_81_82, 0, "// h1\n"},
    {"lines that are not comments stay above a cleared assignment and end its block",
     "MMFactor=31,60,61\n// c1\nnot an assignment\n// c2\nMMFactor=61,x,82\nFactor=1,2,3\n// c3\n\n"
     "MMFactor=61,81,82\n",
     mm61_81_82, 0, "MMFactor=31,60,61\n// c1\nnot an assignment\n// c2\nMMFactor=61,x,82\nFactor=1,2,3\n"},
    {"an invalid line under a blank first line stays", "\nMMFactor=31,65\nMMFactor=61,81,82\n", mm61_81_82, 0,
     "\nMMFactor=31,65\n"},
    {"an over-long assignment line stays above a cleared assignment",
     "// c1\n" + long_assignment + "\n// c2\nMMFactor=61,81,82\n", mm61_81_82, 0, "// c1\n" + long_assignment + "\n"},
    {"an over-long invalid line with a control character stays whole",
     "MMFactor=31,60,61\n" + long_junk_tab + "// rest\n// c\nMMFactor=61,81,82\n", mm61_81_82, 0,
     "MMFactor=31,60,61\n" + long_junk_tab + "// rest\n"},
    {"a line grel cannot run still ends the block above", "MMFactor=67,90,100\n// c\nMMFactor=61,81,82\n",
     mm61_81_82, 0, "MMFactor=67,90,100\n"},
    {"lines below a cleared assignment stay", "MMFactor=61,81,82\n\n// after\nMMFactor=31,60,61\n",
     mm61_81_82, 0, "\n// after\nMMFactor=31,60,61\n"},
    {"in modify mode only the assignment changes", "// h1\n\n// h2\nMMFactor=61,81,84\n// after\n\n",
     mm61_81_84, 82, "// h1\n\n// h2\nMMFactor=61,82,84\n// after\n\n"},
    {"of two identical lines only the first is modified", "MMFactor=61,81,84\nMMFactor=61,81,84\n",
     mm61_81_84, 82, "MMFactor=61,82,84\nMMFactor=61,81,84\n"},
    {"of two identical lines only the first is cleared", "// a\nMMFactor=61,81,84\n// b\nMMFactor=61,81,84\n",
     mm61_81_84, 0, "// a\n// b\nMMFactor=61,81,84\n"},
    {"the line of the other form is not the assignment", "FermatFactor=61,81,84\nMMFactor=61,81,84\n",
     mm61_81_84, 82, "FermatFactor=61,81,84\nMMFactor=61,82,84\n"},
    {"a line with another k bound is not the assignment", "MMFactor=61,81,2000000\nMMFactor=61,81,2000001\n",
     {0, 61, 81, 83, 0, 2000001}, 82, "MMFactor=61,81,2000000\nMMFactor=61,82,2000001\n"},
    {"CRLF line ends, modified", "// h\r\nMMFactor=31,60,61\r\n// c\r\nMMFactor=61,81,84 // n\r\n\r\n",
     mm61_81_84, 82, "// h\r\nMMFactor=31,60,61\r\n// c\r\nMMFactor=61,82,84 // n\r\n\r\n"},
    {"CRLF line ends, cleared", "// h\r\nMMFactor=31,60,61\r\n// c\r\nMMFactor=61,81,84 // n\r\n\r\n",
     mm61_81_84, 0, "// h\r\nMMFactor=31,60,61\r\n\r\n"},
    {"over-long lines go through whole", long_comment + "\n" + long_assignment + "\nMMFactor=61,81,84\n" +
                                             long_comment + "\n" + long_assignment,
     mm61_81_84, 82,
     long_comment + "\n" + long_assignment + "\nMMFactor=61,82,84\n" + long_comment + "\n" + long_assignment},
    {"over-long lines go through whole when an assignment is cleared",
     long_comment + "\nMMFactor=61,81,84\n" + long_assignment + "\n" + long_comment, mm61_81_84, 0,
     long_comment + "\n" + long_assignment + "\n" + long_comment},
    {"over-long CRLF lines go through whole", long_comment + "\r\nMMFactor=61,81,84\r\n" + long_comment + "\r\n",
     mm61_81_84, 82, long_comment + "\r\nMMFactor=61,82,84\r\n" + long_comment + "\r\n"},
    {"over-long lines with a control character go through whole",
     long_comment_tab + "// rest\n" + "MMFactor=61,81,84\n" + long_comment_tab + "MMFactor=31,60,61\n", mm61_81_84,
     82, long_comment_tab + "// rest\n" + "MMFactor=61,82,84\n" + long_comment_tab + "MMFactor=31,60,61\n"},
    {"an assignment behind a control character is modified within its line",
     long_comment_tab + "MMFactor=61,81,84 // n\n// next\n", mm61_81_84, 82,
     long_comment_tab + "MMFactor=61,82,84 // n\n// next\n"},
    {"an assignment behind a control character is cleared, and its line keeps its end",
     "// h\n" + long_comment_tab + "MMFactor=61,81,84\nMMFactor=31,60,61\n", mm61_81_84, 0,
     "// h\n" + long_comment_tab + "\nMMFactor=31,60,61\n"},
    {"the same with CRLF line ends", long_comment_tab + "MMFactor=61,81,84\r\n\r\n// next\r\n", mm61_81_84, 0,
     long_comment_tab + "\r\n\r\n// next\r\n"},
    {"the block above a cleared assignment begins behind a control character",
     "// h\n" + long_blank_tab + "// c\nMMFactor=61,81,82\n// after\n", mm61_81_82, 0,
     "// h\n" + long_blank_tab + "\n// after\n"},
    {"the block begins behind a control character, the assignment has no line end",
     long_blank_tab + "// c\nMMFactor=61,81,82", mm61_81_82, 0, long_blank_tab + "\n"},
    {"an over-long line with a control character in the block is dropped whole",
     "MMFactor=31,60,61\n" + long_comment_tab + "// more\nMMFactor=61,81,82\n// after\n", mm61_81_82, 0,
     "MMFactor=31,60,61\n// after\n"},
    {"a tail holding a zero byte is kept whole", std::string("MMFactor=61,81,84 // a\0b\n", 25) + "// next\n",
     mm61_81_84, 82, std::string("MMFactor=61,82,84 // a\0b\n", 25) + "// next\n"},
    {"an over-long line in the block is dropped whole",
     "MMFactor=31,60,61\n" + long_comment + "\nMMFactor=61,81,82\n// after\n", mm61_81_82, 0,
     "MMFactor=31,60,61\n// after\n"},
    {"an over-long CRLF line in the block is dropped whole",
     "MMFactor=31,60,61\r\n" + long_comment + "\r\nMMFactor=61,81,82\r\n// after\r\n", mm61_81_82, 0,
     "MMFactor=31,60,61\r\n// after\r\n"},
    // Only the search for the block compares k_min; a line whose k_min no longer agrees
    // is still removed, but its block stays.
    {"k_min agrees: the block goes", "MMFactor=31,60,61\n// c\nMMFactor=61,1e6,2e6\n",
     {0, 61, 81, 83, 1000000, 2000000}, 0, "MMFactor=31,60,61\n"},
    {"k_min disagrees: the block stays", "MMFactor=31,60,61\n// c\nMMFactor=61,81,2e6\n",
     {0, 61, 81, 83, 1000000, 2000000}, 0, "MMFactor=31,60,61\n// c\n"},
};

using Rewrite = InScratchDirectory;

// The cases share one directory, and each overwrites the work file of the one before. A return
// code other than QUEUE_OK ends the whole loop, while differing contents are reported and the next
// case still runs.
TEST_F(Rewrite, WholeFilesBeforeAndAfter) {
  for (const rewrite_case& c : rewrite_cases) {
    SCOPED_TRACE(c.what);
    scratch_.write("worktodo.txt", c.before);
    ASSERT_EQ(update("worktodo.txt", c.assignment, c.bit_min_new), QUEUE_OK);
    EXPECT_EQ(scratch_.read("worktodo.txt"), c.after);
    // A successful rewrite renames the temporary file over the work file, so nothing may be left
    // under its name.
    EXPECT_FALSE(scratch_.exists(WORK_FILE_TEMP_NAME));
  }
}

// The assignment loop's road: modify after each bit level but the last, then clear.
TEST_F(Rewrite, BitLevelAfterBitLevel) {
  const std::string header = "// queue\nMMFactor=31,60,61\n";
  scratch_.write("worktodo.txt", header + "// mine\nMMFactor=key, 61, 1e6, 5e6 // k\n");
  // Levels 81 to 85 make four steps: three modifies raise the lower level to 82, 83 and 84, and
  // the clear ends the last one. The k bounds stay as first taken throughout.
  held a{0, 61, 81, 85, 1000000, 5000000};
  const char* expected[] = {
      "MMFactor=key,61,82,5000000 // k\n",
      "MMFactor=key,61,83,5000000 // k\n",
      "MMFactor=key,61,84,5000000 // k\n",
  };
  for (const char* line : expected) {
    // Calls the modify directly instead of going through update, so this entry point is covered
    // too.
    ASSERT_EQ(modify_assignment("worktodo.txt", a.is_fermat, a.exponent, a.bit_min, a.bit_max, a.k_min,
                                a.k_max, a.bit_min + 1),
              QUEUE_OK);
    EXPECT_EQ(scratch_.read("worktodo.txt"), header + "// mine\n" + line);
    // The next round has to look for the level just written; with the old one the line would no
    // longer match.
    ++a.bit_min;
  }
  ASSERT_EQ(update("worktodo.txt", a, 0), QUEUE_OK);
  // The comment above survives the clear: the line now says 84 where it once said 1e6, so the held
  // k_min of 1000000 no longer agrees and the search for the block finds none.
  EXPECT_EQ(scratch_.read("worktodo.txt"), header + "// mine\n");
}

TEST_F(Rewrite, NotFoundLeavesTheWorkFileAsItWas) {
  const std::string before = "// c\nMMFactor=61,81,84\nFermatFactor=61,81,84\n";
  // The first four differ from the MMFactor line in one field each: bit_min, bit_max, exponent and
  // k_max. The last has the Fermat form but a bit_max of 85 where the Fermat line says 84.
  const held missing[] = {
      {0, 61, 82, 84, 0, 0}, {0, 61, 81, 85, 0, 0}, {0, 89, 81, 84, 0, 0}, {0, 61, 81, 84, 0, 2000000},
      {1, 61, 81, 85, 0, 0},
  };
  for (const held& a : missing) {
    for (int bit_min_new : {0, 82}) {
      // Written afresh for each try, so that one wrong rewrite does not spoil the tries after it.
      scratch_.write("worktodo.txt", before);
      EXPECT_EQ(update("worktodo.txt", a, bit_min_new), QUEUE_NOT_FOUND);
      EXPECT_EQ(scratch_.read("worktodo.txt"), before);
      // The temporary file keeps the copy that was written.
      EXPECT_EQ(scratch_.read(WORK_FILE_TEMP_NAME), before);
    }
  }
  // An empty work file can be opened, so the answer is that the assignment is not found, not that
  // the file is missing.
  scratch_.write("worktodo.txt", "");
  EXPECT_EQ(update("worktodo.txt", mm61_81_84, 0), QUEUE_NOT_FOUND);
}

// The work file has to be opened before the temporary file is created; the other way round, a
// mistyped name would leave a stray file behind.
TEST_F(Rewrite, MissingWorkFileCreatesNoTemporaryFile) {
  EXPECT_EQ(update("worktodo.txt", mm61_81_84, 82), QUEUE_CANT_OPEN_WORKFILE);
  EXPECT_FALSE(scratch_.exists(WORK_FILE_TEMP_NAME));
  EXPECT_FALSE(scratch_.exists("worktodo.txt"));
}

TEST_F(Rewrite, TemporaryFileThatCannotBeCreated) {
  scratch_.write("worktodo.txt", "MMFactor=61,81,84\n");
  // A directory under that name cannot be opened for writing, whatever rights the user running the
  // test has.
  std::filesystem::create_directory(scratch_.path() / WORK_FILE_TEMP_NAME);
  EXPECT_EQ(update("worktodo.txt", mm61_81_84, 82), QUEUE_CANT_OPEN_TEMPFILE);
  EXPECT_EQ(scratch_.read("worktodo.txt"), "MMFactor=61,81,84\n");
}

// A full disk: the copy cannot be written completely, and must not replace the work file.
TEST_F(Rewrite, TemporaryFileThatCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  std::string before = "MMFactor=61,81,84\n";
  // 500 lines of 46 bytes make about 23 kB, so writing can fail in the middle of the copy and not
  // just at the final flush.
  for (int i = 0; i < 500; ++i) before += "// a comment line to fill the stream's buffer\n";
  scratch_.write("worktodo.txt", before);
  // The link sends whatever is written to the temporary file to a device that reports a full disk
  // on each write.
  std::filesystem::create_symlink("/dev/full", scratch_.path() / WORK_FILE_TEMP_NAME);
  for (int bit_min_new : {82, 0}) {
    // A failed write gives the same code as a temporary file that cannot be created.
    EXPECT_EQ(update("worktodo.txt", mm61_81_84, bit_min_new), QUEUE_CANT_OPEN_TEMPFILE);
    EXPECT_EQ(scratch_.read("worktodo.txt"), before);
    // The failed update has to clear away the temporary name. Were the link still there, creating
    // it again below would throw, as the name would be taken.
    EXPECT_FALSE(std::filesystem::is_symlink(scratch_.path() / WORK_FILE_TEMP_NAME));
    std::filesystem::create_symlink("/dev/full", scratch_.path() / WORK_FILE_TEMP_NAME);
  }
}

// The temporary file lies beside the work file, so that the rename works on any file
// system, also through a symbolic link, which stays a link.
TEST_F(Rewrite, WorkFileOnAnotherFileSystem) {
  // A writable array, because mkdtemp puts the name it made in place of the six X.
  char pattern[] = "/dev/shm/grel-workfile-XXXXXX";
  struct stat shm {};
  struct stat here {};
  // The order matters: mkdtemp comes last, so a skipped test leaves no directory behind. Equal
  // device numbers mean the same file system, where a rename would work from any directory and the
  // test would show nothing.
  if (stat("/dev/shm", &shm) != 0 || stat(".", &here) != 0 || shm.st_dev == here.st_dev ||
      mkdtemp(pattern) == nullptr) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::filesystem::path other(pattern);
  grel_test::write_file(other / "worktodo.txt", "MMFactor=61,81,84\n");
  EXPECT_EQ(update((other / "worktodo.txt").c_str(), mm61_81_84, 82), QUEUE_OK);
  EXPECT_EQ(grel_test::read_file(other / "worktodo.txt"), "MMFactor=61,82,84\n");

  std::filesystem::create_symlink(other / "worktodo.txt", scratch_.path() / "linked.txt");
  // The lower level is 82 here because the update above has already changed the line.
  EXPECT_EQ(update("linked.txt", held{0, 61, 82, 84, 0, 0}, 83), QUEUE_OK);
  EXPECT_EQ(grel_test::read_file(other / "worktodo.txt"), "MMFactor=61,83,84\n");
  // A rename onto the name given, instead of the file it points to, would have put a plain file in
  // place of the link.
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_.path() / "linked.txt"));
  EXPECT_FALSE(scratch_.exists(WORK_FILE_TEMP_NAME));
  EXPECT_FALSE(std::filesystem::exists(other / WORK_FILE_TEMP_NAME));
  // This directory lies outside the scratch directory and has to be removed by hand. The checks
  // above are EXPECTs, so a failed one does not end the test before this point.
  std::filesystem::remove_all(other);
}

// Where the temporary file is made shows where an assignment not found leaves it.
TEST_F(Rewrite, TemporaryFileLiesBesideTheWorkFile) {
  std::filesystem::create_directory(scratch_.path() / "queue");
  std::filesystem::create_directory(scratch_.path() / "elsewhere");
  scratch_.write("queue/work.txt", "MMFactor=61,81,84\n");
  // The target of a relative link is resolved from the directory of the link, here elsewhere,
  // hence the step up.
  std::filesystem::create_symlink("../queue/work.txt", scratch_.path() / "elsewhere/link.txt");
  // Matches nothing in the file on purpose: after a success the temporary file would be gone, and
  // its place could not be seen.
  const held missing{0, 89, 109, 110, 0, 0};
  for (const char* work_file : {"queue/work.txt", "elsewhere/link.txt"}) {
    SCOPED_TRACE(work_file);
    EXPECT_EQ(update(work_file, missing, 0), QUEUE_NOT_FOUND);
    EXPECT_EQ(scratch_.read("queue/" + std::string(WORK_FILE_TEMP_NAME)), "MMFactor=61,81,84\n");
    EXPECT_FALSE(scratch_.exists(WORK_FILE_TEMP_NAME));
    EXPECT_FALSE(scratch_.exists("elsewhere/" + std::string(WORK_FILE_TEMP_NAME)));
    // Otherwise the copy left by the first round would satisfy the check in the second, even if
    // that one had put its own elsewhere.
    std::filesystem::remove(scratch_.path() / "queue" / WORK_FILE_TEMP_NAME);
  }
}

// A successful update through a path with a directory in it; nothing may appear in the current
// directory, where a temporary file named without that directory would land.
TEST_F(Rewrite, WorkFileInAnotherDirectory) {
  std::filesystem::create_directory(scratch_.path() / "queue");
  scratch_.write("queue/work.txt", "MMFactor=61,81,84\n");
  EXPECT_EQ(update("queue/work.txt", mm61_81_84, 82), QUEUE_OK);
  EXPECT_EQ(scratch_.read("queue/work.txt"), "MMFactor=61,82,84\n");
  EXPECT_FALSE(scratch_.exists(WORK_FILE_TEMP_NAME));
}

}  // namespace
