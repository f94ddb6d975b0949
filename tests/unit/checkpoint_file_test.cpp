#include <sys/stat.h>

#include <boost/crc.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "checkpoint/checkpoint.h"
#include "support/version_text.h"
#include "workfile_scratch_cwd.h"

namespace {

using grel_test::version;

// Checkpoints lie in the current directory.
using Checkpoint = InScratchDirectory;

// A checkpoint line built here, with Boost's CRC as the checksum.
std::string line_of(const std::string& header, const std::string& numbers) {
  // The checksum covers the header, one space and the numbers, but not the space in front of the
  // checksum.
  const std::string text = header + " " + numbers;
  boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> crc;
  crc.process_bytes(text.data(), text.size());
  char checksum[16];
  // Upper case with leading zeros: a space, 8 digits and the terminator take 10 of the 16 bytes.
  std::snprintf(checksum, sizeof checksum, " %08X", crc.checksum());
  return text + checksum;
}

// The header of grel's checkpoint, of 4620 classes, for the stage and k range given.
std::string header_of(const std::string& stage_and_k_range) { return stage_and_k_range + " 4620 " + version + ":"; }

struct read_result {
  checkpoint_status status;
  int last_class;
  int factor_total;
};

struct stage {
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  int bit_max_stage;
  uint64_t k_min;
  uint64_t k_max;
};

const stage mm31_64{0, 31, 64, 65, 0, 0};
const std::string mm31_64_header = header_of("31 64 65 4294967298 8589934595");

read_result read_stage(const stage& s, int nocheck) {
  read_result r{checkpoint_status::absent, -7, -7};
  r.status = checkpoint_read(s.is_fermat, s.exponent, s.bit_min, s.bit_max_stage, s.k_min, s.k_max, nocheck,
                             r.last_class, r.factor_total);
  return r;
}

void write_stage(const stage& s, int last_class, int factor_total) {
  checkpoint_write(s.is_fermat, s.exponent, s.bit_min, s.bit_max_stage, s.k_min, s.k_max, last_class,
                   factor_total);
}

TEST_F(Checkpoint, WritesTheOneLineByteForByte) {
  testing::internal::CaptureStdout();
  write_stage(mm31_64, 100, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(scratch_.read("M31.ckp"), line_of(mm31_64_header, "100 0"));
  EXPECT_FALSE(scratch_.exists("M31.ckp.tmp"));
}

TEST_F(Checkpoint, WrittenStagesReadBack) {
  const struct {
    stage s;
    const char* file;
    std::string header;
    int last_class;
    int factor_total;
  } cases[] = {
      {mm31_64, "M31.ckp", mm31_64_header, 0, 0},
      {{1, 30, 70, 71, 0, 0}, "F30.ckp", header_of("30 70 71 1099511627776 2199023255551"), 4619, 3},
      {{1, 30, 93, 94, 0, 0}, "F30.ckp", header_of("30 93 94 9223372036854775808 18446744073709551615"), 17, 1},
      {{0, 127, 190, 191, 0, 0}, "M127.ckp", header_of("127 190 191 4611686018427387904 9223372036854775807"), 5,
       2},
      // k bounds narrow the range; below 2^32 the header reads as when only their low 32
      // bits took part, so checkpoints of earlier runs still resume.
      {{0, 61, 81, 82, 600000, 900000}, "M61.ckp", header_of("61 81 82 600000 900000"), 44, 0},
      {{0, 61, 81, 82, 100, 0}, "M61.ckp", header_of("61 81 82 524288 1048575"), 44, 0},
      {{0, 61, 81, 82, 0, 4000000}, "M61.ckp", header_of("61 81 82 524288 1048575"), 44, 0},
      // Bounds of 2^32 and more are written in full.
      {{0, 31, 67, 68, 56000000000, 58000000000}, "M31.ckp", header_of("31 67 68 56000000000 58000000000"), 2924,
       0},
      {{0, 31, 64, 65, 0, 6000000000}, "M31.ckp", header_of("31 64 65 4294967298 6000000000"), 0, 0},
      // The stage is over and its summary written.
      {mm31_64, "M31.ckp", mm31_64_header, CHECKPOINT_SUMMARY_WRITTEN, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    write_stage(c.s, c.last_class, c.factor_total);
    EXPECT_EQ(scratch_.read(c.file),
              line_of(c.header, std::to_string(c.last_class) + " " + std::to_string(c.factor_total)));
    for (int nocheck : {0, 1}) {
      const read_result r = read_stage(c.s, nocheck);
      EXPECT_EQ(r.status, checkpoint_status::valid);
      EXPECT_EQ(r.last_class, c.last_class);
      EXPECT_EQ(r.factor_total, c.factor_total);
    }
  }
}

TEST_F(Checkpoint, NewerCheckpointReplacesTheOlder) {
  write_stage(mm31_64, 100, 0);
  write_stage(mm31_64, 2000, 1);
  const read_result r = read_stage(mm31_64, 0);
  EXPECT_EQ(r.status, checkpoint_status::valid);
  EXPECT_EQ(r.last_class, 2000);
  EXPECT_EQ(r.factor_total, 1);
}

struct rejection_case {
  const char* what;
  std::string text;
  stage read_as;
  checkpoint_status status;
  checkpoint_status status_with_nocheck;
  int last_class;  // the outputs, as read
  int factor_total;
};

// Objects in one file are initialised from top to bottom, so this must stay below mm31_64_header
// and above the table that copies it.
const std::string valid_line = line_of(mm31_64_header, "100 0");
// The right checksum ends in 62, so a single digit is wrong.
const std::string bad_checksum = mm31_64_header + " 100 0 E5E65C63";

using cs = checkpoint_status;

// MM31's published factor k = 20269004 as the one k of a stage: a single candidate.
const stage one_candidate{0, 31, 56, 57, 20269004, 20269004};
const std::string one_candidate_header = header_of("31 56 57 20269004 20269004");
// Two ranges near k = 5.6e10 whose k_max agree in their low 32 bits.
const stage mm31_56g{0, 31, 67, 68, 56000000000, 58000000000};
const stage mm31_57g{0, 31, 67, 68, 57000000000, 58000000000};
// A short range: at most one candidate in each class.
const stage mm61_short{0, 61, 81, 82, 600000, 601000};
const std::string mm61_short_header = header_of("61 81 82 600000 601000");

const rejection_case rejection_cases[] = {
    {"a line end added", valid_line + "\n", mm31_64, cs::damaged, cs::valid, 100, 0},
    {"a wrong checksum", bad_checksum, mm31_64, cs::damaged, cs::valid, 100, 0},
    {"the checksum in lower case", mm31_64_header + " 100 0 e5e65c62", mm31_64, cs::damaged, cs::valid, 100, 0},
    {"no checksum", mm31_64_header + " 100 0", mm31_64, cs::damaged, cs::valid, 100, 0},
    {"a number with a leading zero", line_of(mm31_64_header, "0100 0"), mm31_64, cs::damaged, cs::valid, 100, 0},
    {"more than 99 bytes", valid_line + std::string(60, ' '), mm31_64, cs::damaged, cs::valid, 100, 0},
    {"version 0.27", line_of("31 64 65 4294967298 8589934595 4620 0.27:", "100 0"), mm31_64, cs::other_stage,
     cs::other_stage, -1, 0},
    {"another number of classes", line_of("31 64 65 4294967298 8589934595 420 " + version + ":", "100 0"), mm31_64,
     cs::other_stage, cs::other_stage, -1, 0},
    {"another stage of the same exponent", valid_line, {0, 31, 65, 66, 0, 0}, cs::other_stage, cs::other_stage, -1,
     0},
    {"another k bound", valid_line, {0, 31, 64, 65, 0, 1}, cs::other_stage, cs::other_stage, -1, 0},
    {"another k_min of 2^32 and more", line_of(header_of("31 67 68 57000000000 58000000000"), "2924 0"), mm31_56g,
     cs::other_stage, cs::other_stage, -1, 0},
    // Only the low 32 bits of the bounds, as earlier runs wrote them: no longer this stage.
    {"the low 32 bits of k bounds above 2^32", line_of(header_of("31 67 68 34359738384 2165425152"), "2924 0"),
     mm31_56g, cs::other_stage, cs::other_stage, -1, 0},
    {"a finished stage of another range", line_of(header_of("31 67 68 57000000000 58000000000"), "4620 0"),
     mm31_56g, cs::finished_other, cs::finished_other, -1, 0},
    {"class 4621", line_of(mm31_64_header, "4621 0"), mm31_64, cs::impossible_values, cs::impossible_values, 4621,
     0},
    {"class -1", line_of(mm31_64_header, "-1 0"), mm31_64, cs::impossible_values, cs::impossible_values, -1, 0},
    {"a negative factor total", line_of(mm31_64_header, "100 -1"), mm31_64, cs::impossible_values,
     cs::impossible_values, 100, -1},
    {"more factors than candidates", line_of(mm31_64_header, "100 2147483647"), mm31_64, cs::impossible_values,
     cs::impossible_values, 100, 2147483647},
    {"two factors of one candidate", line_of(one_candidate_header, "4619 2"), one_candidate, cs::impossible_values,
     cs::impossible_values, 4619, 2},
    {"a factor before the one candidate's class", line_of(one_candidate_header, "-1 1"), one_candidate,
     cs::impossible_values, cs::impossible_values, -1, 1},
    {"more factors than classes of one candidate", line_of(mm61_short_header, "100 102"), mm61_short,
     cs::impossible_values, cs::impossible_values, 100, 102},
    {"no numbers", line_of(mm31_64_header, "x y"), mm31_64, cs::damaged, cs::impossible_values, -1, 0},
    {"a class too large for an int", line_of(mm31_64_header, "99999999999 0"), mm31_64, cs::damaged,
     cs::impossible_values, -1, 0},
    {"a factor total that is not a number", line_of(mm31_64_header, "100 x"), mm31_64, cs::damaged, cs::valid, 100,
     0},
    {"a cut header", "31 64 65 4294967298 85899", mm31_64, cs::damaged, cs::other_stage, -1, 0},
    {"an empty file", "", mm31_64, cs::damaged, cs::other_stage, -1, 0},
};

TEST_F(Checkpoint, RejectedWithAndWithoutNocheck) {
  for (const rejection_case& c : rejection_cases) {
    SCOPED_TRACE(c.what);
    scratch_.write("M31.ckp", c.text);
    scratch_.write("M61.ckp", c.text);
    read_result r = read_stage(c.read_as, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.last_class, c.last_class);
    EXPECT_EQ(r.factor_total, c.factor_total);
    r = read_stage(c.read_as, 1);
    EXPECT_EQ(r.status, c.status_with_nocheck);
    EXPECT_EQ(r.last_class, c.last_class);
    EXPECT_EQ(r.factor_total, c.factor_total);
  }
}

// Two assignments whose k_max agree in their low 32 bits: a checkpoint of the one is not
// valid for the other, so the second does not skip the classes that the first had done.
TEST_F(Checkpoint, RangesAbove2To32WithTheSameLowBitsAreTwoStages) {
  write_stage(mm31_57g, 2924, 0);
  EXPECT_EQ(read_stage(mm31_56g, 0).status, checkpoint_status::other_stage);
  EXPECT_EQ(read_stage(mm31_56g, 1).status, checkpoint_status::other_stage);
  EXPECT_EQ(read_stage(mm31_57g, 0).status, checkpoint_status::valid);
}

// The factor total may reach what the classes done hold, not more.
TEST_F(Checkpoint, FactorTotalUpToTheCandidatesOfTheClassesDone) {
  scratch_.write("M31.ckp", line_of(one_candidate_header, "0 1"));
  read_result r = read_stage(one_candidate, 0);
  EXPECT_EQ(r.status, checkpoint_status::valid);
  EXPECT_EQ(r.factor_total, 1);
  // One candidate a class, in 101 classes of which fewer than all are tested.
  scratch_.write("M61.ckp", line_of(mm61_short_header, "100 10"));
  EXPECT_EQ(read_stage(mm61_short, 0).status, checkpoint_status::valid);
  scratch_.write("M61.ckp", line_of(mm61_short_header, "100 101"));
  EXPECT_EQ(read_stage(mm61_short, 0).status, checkpoint_status::impossible_values);
}

TEST_F(Checkpoint, LastPossibleClassIsValid) {
  scratch_.write("M31.ckp", line_of(mm31_64_header, "4619 12"));
  const read_result r = read_stage(mm31_64, 0);
  EXPECT_EQ(r.status, checkpoint_status::valid);
  EXPECT_EQ(r.last_class, 4619);
  EXPECT_EQ(r.factor_total, 12);
}

TEST_F(Checkpoint, FormsHaveTheirOwnFiles) {
  write_stage(mm31_64, 100, 0);
  EXPECT_EQ(read_stage({1, 31, 64, 65, 0, 0}, 1).status, checkpoint_status::absent);
  EXPECT_EQ(read_stage(mm31_64, 0).status, checkpoint_status::valid);
}

TEST_F(Checkpoint, MissingFileIsNotValid) {
  const read_result r = read_stage(mm31_64, 1);
  EXPECT_EQ(r.status, checkpoint_status::absent);
  EXPECT_EQ(r.last_class, -1);
  EXPECT_EQ(r.factor_total, 0);
}

// A FIFO in the checkpoint's place would block the read for good, /dev/zero never ends.
TEST_F(Checkpoint, FileThatIsNoRegularFileIsNotValid) {
  ASSERT_EQ(mkfifo("M31.ckp", 0600), 0);
  EXPECT_EQ(read_stage(mm31_64, 1).status, checkpoint_status::not_regular);
  std::filesystem::remove("M31.ckp");
  std::filesystem::create_symlink("/dev/zero", "M31.ckp");
  EXPECT_EQ(read_stage(mm31_64, 1).status, checkpoint_status::not_regular);
}

// A checkpoint that cannot serve its stage is named with the reason and kept aside, not
// overwritten by the stage's first checkpoint.
TEST_F(Checkpoint, UnusableCheckpointIsNamedAndKeptAside) {
  const struct {
    checkpoint_status status;
    const char* reason;
  } cases[] = {
      {checkpoint_status::damaged, "its checksum does not match"},
      {checkpoint_status::other_stage, "it is of another stage or k range"},
      {checkpoint_status::impossible_values, "its class or factor total is impossible for this stage"},
      {checkpoint_status::not_regular, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    scratch_.write("M31.ckp", bad_checksum);
    testing::internal::CaptureStdout();
    checkpoint_clear_unusable(0, 31, c.status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("WARNING: checkpoint file \"M31.ckp\" not used: ") +
                                                          c.reason + "; kept as \"M31.ckp.bad\"\n");
    EXPECT_FALSE(scratch_.exists("M31.ckp"));
    EXPECT_EQ(scratch_.read("M31.ckp.bad"), bad_checksum);
  }
}

// What needs no word: nothing there, a valid checkpoint, and the leftover of a stage
// whose summary was written but whose checkpoint a death kept from being deleted.
TEST_F(Checkpoint, UsableOrFinishedCheckpointIsClearedQuietly) {
  testing::internal::CaptureStdout();
  checkpoint_clear_unusable(0, 31, checkpoint_status::absent);
  write_stage(mm31_64, 100, 0);
  checkpoint_clear_unusable(0, 31, checkpoint_status::valid);
  EXPECT_EQ(scratch_.read("M31.ckp"), valid_line);
  checkpoint_clear_unusable(0, 31, checkpoint_status::finished_other);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(scratch_.exists("M31.ckp"));
  EXPECT_FALSE(scratch_.exists("M31.ckp.bad"));
}

// A write that died before its rename leaves the temporary file; the next stage start
// and the end of a stage remove it.
TEST_F(Checkpoint, StaleTemporaryFileIsRemoved) {
  for (int is_fermat : {0, 1}) {
    const std::string temp = is_fermat ? "F36.ckp.tmp" : "M61.ckp.tmp";
    const uint32_t exponent = is_fermat ? 36 : 61;
    scratch_.write(temp, header_of("61 81 82 524288 1048575") + " 1");
    checkpoint_clear_unusable(is_fermat, exponent, checkpoint_status::absent);
    EXPECT_FALSE(scratch_.exists(temp));
    scratch_.write(temp, header_of("61 81 82 524288 1048575") + " 1");
    checkpoint_delete(is_fermat, exponent);
    EXPECT_FALSE(scratch_.exists(temp));
  }
}

// The second call finds the file already gone, the third one that never existed. F31.ckp has the
// same exponent and must survive.
TEST_F(Checkpoint, DeleteIsQuietWhetherOrNotTheFileIsThere) {
  write_stage(mm31_64, 100, 0);
  write_stage({1, 31, 64, 65, 0, 0}, 100, 0);
  testing::internal::CaptureStdout();
  checkpoint_delete(0, 31);
  checkpoint_delete(0, 31);
  checkpoint_delete(0, 61);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(scratch_.exists("M31.ckp"));
  EXPECT_TRUE(scratch_.exists("F31.ckp"));
}

TEST_F(Checkpoint, DeleteFailureIsReported) {
  // A directory that is not empty resists a plain delete even for root, whom permission bits would
  // not stop.
  std::filesystem::create_directories(scratch_.path() / "M31.ckp" / "inside");
  testing::internal::CaptureStdout();
  checkpoint_delete(0, 31);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: can't delete the checkpoint file \"M31.ckp\"\n");
}

// Each way the write can fail warns, and the previous checkpoint is still there to resume from.
TEST_F(Checkpoint, WriteFailureKeepsThePreviousCheckpoint) {
  const char* warning = "WARNING, could not write checkpoint file \"M31.ckp\"\n";
  write_stage(mm31_64, 100, 0);

  // A directory under the temporary name cannot be opened for writing, so this write fails at its
  // start.
  std::filesystem::create_directory(scratch_.path() / "M31.ckp.tmp");
  testing::internal::CaptureStdout();
  write_stage(mm31_64, 200, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), warning);
  EXPECT_EQ(scratch_.read("M31.ckp"), valid_line);
  std::filesystem::remove(scratch_.path() / "M31.ckp.tmp");

  // /dev/full can be opened but fails writes for lack of space, which covers a failure after the
  // open; not every system has it.
  if (std::filesystem::exists("/dev/full")) {
    std::filesystem::create_symlink("/dev/full", scratch_.path() / "M31.ckp.tmp");
    testing::internal::CaptureStdout();
    write_stage(mm31_64, 200, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning);
    EXPECT_EQ(scratch_.read("M31.ckp"), valid_line);
    EXPECT_FALSE(std::filesystem::is_symlink(scratch_.path() / "M31.ckp.tmp"));
  }
}

TEST_F(Checkpoint, RenameFailureIsReportedAndLeavesNoTemporaryFile) {
  // A file cannot be renamed over a directory, so the temporary file can be written and the
  // replacement still fails.
  std::filesystem::create_directories(scratch_.path() / "M31.ckp" / "inside");
  testing::internal::CaptureStdout();
  write_stage(mm31_64, 200, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING, could not write checkpoint file \"M31.ckp\"\n");
  EXPECT_FALSE(scratch_.exists("M31.ckp.tmp"));
}

}  // namespace
