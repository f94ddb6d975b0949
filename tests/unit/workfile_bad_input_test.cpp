// The work file as users leave it: lines that a rewrite could grow or change, CRLF line
// ends, work files that are links, bear the temporary file's name or are no regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/workfile_queue_calls.h"
#include "workfile/assignment_queue.h"
#include "workfile_scratch_cwd.h"

namespace {

using workfile_test::take_next;
using workfile_test::taken;
using workfile_test::update;

std::string letters(size_t count) { return std::string(count, 'a'); }

struct road_case {
  const char* what;
  std::string line;
  std::string after_first_modify;
  const char* warning;  // printed by the first modify, or ""
};

const char* const comment_dropped =
    "WARNING: line 2 of \"worktodo.txt\" would be too long with its comment, the comment is dropped\n";

// Each line is taken, modified bit level after bit level and cleared, as the assignment
// loop does; every modified line must be taken again as the same assignment.
const road_case road_cases[] = {
    {"a k bound in whole digits would be too long: it keeps its text",
     "FermatFactor=40,64,1e19 // " + letters(72) + "\n", "FermatFactor=40,65,1e19 // " + letters(72) + "\n", ""},
    {"a k bound from 2^53 on whose digits read back as another value keeps its text",
     "FermatFactor=40,64,7293207964119141687\n", "FermatFactor=40,65,7293207964119141687\n", ""},
    {"text glued to the number would join the digits", "MMFactor=127,147,1e14e1\n", "MMFactor=127,148,1e14e1\n",
     ""},
    {"the second field growing a digit past the longest line drops the comment",
     "MMFactor=61,99,125 // " + letters(77) + "\n", "MMFactor=61,100,125\n", comment_dropped},
    {"the same with a CRLF line end", "MMFactor=61,99,125 // " + letters(76) + "\r\n", "MMFactor=61,100,125\r\n",
     comment_dropped},
    {"a short line keeps the usual form", "MMFactor=61,81,1e7 // k\n", "MMFactor=61,82,10000000 // k\n", ""},
};

using BadInput = InScratchDirectory;

TEST_F(BadInput, ModifiedLinesAreTakenAgainAsTheSameAssignment) {
  for (const road_case& c : road_cases) {
    SCOPED_TRACE(c.what);
    const std::string header = "// queue\n";
    scratch_.write("worktodo.txt", header + c.line);
    taken t = take_next("worktodo.txt");
    ASSERT_EQ(t.code, QUEUE_OK);
    const taken first = t;
    testing::internal::CaptureStdout();
    ASSERT_EQ(update("worktodo.txt", t, t.bit_min + 1), QUEUE_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.warning);
    EXPECT_EQ(scratch_.read("worktodo.txt"), header + c.after_first_modify);
    for (++t.bit_min; t.bit_min < first.bit_max; ++t.bit_min) {
      const taken again = take_next("worktodo.txt");
      ASSERT_EQ(again.code, QUEUE_OK) << "at bit level " << t.bit_min;
      EXPECT_EQ(again.bit_min, t.bit_min);
      EXPECT_EQ(again.bit_max, first.bit_max);
      EXPECT_EQ(again.k_max, first.k_max);
      testing::internal::CaptureStdout();
      const int code = update("worktodo.txt", t, t.bit_min + 1 < first.bit_max ? t.bit_min + 1 : 0);
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(code, QUEUE_OK) << "at bit level " << t.bit_min;
    }
    EXPECT_EQ(scratch_.read("worktodo.txt"), header);
  }
}

// A zero byte ends the reader's line text early, and the reader takes the bytes behind the
// first 100 as a line of its own; the rewritten line ends before them, so they stay apart.
TEST_F(BadInput, LineSplitByAZeroByteStaysApartFromItsRest) {
  const std::string line = "MMFactor=61,81,84 // z" + std::string(1, '\0') + std::string(90, 'x') + "\n";
  scratch_.write("worktodo.txt", line);
  testing::internal::CaptureStdout();
  ASSERT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 84, 0, 0}, 82), QUEUE_OK);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(scratch_.read("worktodo.txt"), "MMFactor=61,82,84\n" + std::string(13, 'x') + "\n");
  const taken again = take_next("worktodo.txt");
  EXPECT_EQ(again.code, QUEUE_OK);
  EXPECT_EQ(again.bit_min, 82);

  const std::string short_line = "MMFactor=61,81,84 // z" + std::string(1, '\0') + "yy\n";
  scratch_.write("worktodo.txt", short_line);
  ASSERT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 84, 0, 0}, 82), QUEUE_OK);
  EXPECT_EQ(scratch_.read("worktodo.txt"), "MMFactor=61,82,84 // z" + std::string(1, '\0') + "yy\n");
}

// The rest of an over-long comment ends at CR LF as at LF: the comment below it is no
// blank line's neighbour and stays with the file when the assignment goes.
TEST_F(BadInput, ClearKeepsTheSameCommentsWithCrlfAsWithLf) {
  for (const std::string end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end.size());
    const std::string kept = "// " + std::string(100, 'x') + end + "// keep me" + end;
    scratch_.write("worktodo.txt", kept + "MMFactor=61,81,82" + end);
    ASSERT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 82, 0, 0}, 0), QUEUE_OK);
    EXPECT_EQ(scratch_.read("worktodo.txt"), kept);
  }
}

TEST_F(BadInput, WorkFileBearingTheTemporaryFilesName) {
  scratch_.write(WORK_FILE_TEMP_NAME, "// c\nMMFactor=61,81,84\n");
  const taken t = take_next(WORK_FILE_TEMP_NAME);
  ASSERT_EQ(t.code, QUEUE_OK);
  ASSERT_EQ(update(WORK_FILE_TEMP_NAME, t, 82), QUEUE_OK);
  EXPECT_EQ(scratch_.read(WORK_FILE_TEMP_NAME), "// c\nMMFactor=61,82,84\n");
  ASSERT_EQ(update(WORK_FILE_TEMP_NAME, taken{0, 0, 61, 82, 84, 0, 0}, 0), QUEUE_OK);
  EXPECT_EQ(scratch_.read(WORK_FILE_TEMP_NAME), "// c\n");
}

TEST_F(BadInput, LinkedWorkFileIsRewrittenWhereItPointsWithItsMode) {
  std::filesystem::create_directory(scratch_.path() / "queue");
  scratch_.write("queue/real.txt", "MMFactor=61,81,84\n");
  ASSERT_EQ(chmod((scratch_.path() / "queue/real.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("queue/real.txt", scratch_.path() / "worktodo.txt");
  ASSERT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 84, 0, 0}, 82), QUEUE_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_.path() / "worktodo.txt"));
  EXPECT_EQ(scratch_.read("queue/real.txt"), "MMFactor=61,82,84\n");
  struct stat status {};
  ASSERT_EQ(stat("queue/real.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(BadInput, ModeIsKept) {
  scratch_.write("worktodo.txt", "MMFactor=61,81,84\n");
  ASSERT_EQ(chmod("worktodo.txt", 0640), 0);
  ASSERT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 84, 0, 0}, 82), QUEUE_OK);
  struct stat status {};
  ASSERT_EQ(stat("worktodo.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A FIFO would block the open, /dev/zero never ends, a directory reads as empty.
TEST_F(BadInput, WorkFileThatIsNoRegularFileIsRefusedAndNothingIsWritten) {
  const std::filesystem::path work_file = scratch_.path() / "worktodo.txt";
  const struct {
    const char* what;
    void (*make)(const std::filesystem::path&);
  } kinds[] = {
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    kind.make(work_file);
    testing::internal::CaptureStdout();
    EXPECT_EQ(take_next("worktodo.txt").code, QUEUE_CANT_OPEN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open workfile worktodo.txt: it is not a regular file\n");
    EXPECT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 84, 0, 0}, 82), QUEUE_CANT_OPEN_WORKFILE);
    EXPECT_EQ(update("worktodo.txt", taken{0, 0, 61, 81, 84, 0, 0}, 0), QUEUE_CANT_OPEN_WORKFILE);
    EXPECT_FALSE(scratch_.exists(WORK_FILE_TEMP_NAME));
    std::filesystem::remove(work_file);
  }
}

}  // namespace
