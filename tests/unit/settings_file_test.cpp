// The key readers on their own: which lines set a key and what value they give.
#include "settings/settings_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/scratch.h"
#include "support/test_names.h"

namespace {

using grel_test::ScratchDir;

// Holds 284 characters, the 62 digits and letters over and over, with no equals sign, blank or
// line end in it. Cases take up to 255 of them, and substr would silently give less if the text
// were made shorter, so keep it at least that long.
const std::string LONG_TEXT =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";

// One file and what a single key read from it must give. size is the room the reader is told it
// has, including the terminating zero, so 50 leaves 49 characters. result is 0 for a key found and
// 1 for one not found, and value is then the empty text.
struct TextCase {
  const char* what;
  std::string file;
  const char* key;
  int size;
  int result;
  std::string value;
};

class TextSetting : public testing::TestWithParam<TextCase> {};

TEST_P(TextSetting, ReadsTheValueOfTheFirstMatchingLine) {
  const TextCase& c = GetParam();
  ScratchDir dir;
  dir.write("grel.ini", c.file);
  char destination[256];
  // The filler makes a destination that was left alone, or text without its terminating zero, show
  // up as extra z characters. A failed read therefore also has to store the empty text to pass.
  std::memset(destination, 'z', sizeof destination);
  int result = read_text_setting((dir / "grel.ini").c_str(), c.key, destination, c.size);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(std::string(destination), c.value);
}

// A 249-character line is the longest that a text key's 250-byte buffer holds whole.
const std::string LINE_249 = std::string(249, '#');
// A 99-character line is the longest that an integer key's 100-byte buffer holds whole.
const std::string LINE_99 = std::string(99, '#');

// Two limits cut a value. The destination size of 50 keeps 49 characters, while the 250-byte line
// buffer counts the key too: "ProgressFormat=" takes 15 of 249 characters and leaves 234, "X="
// takes 2 and leaves 247. In the CR case, "X=", 246 characters and the CR make exactly 249, so
// only the newline is left out of the buffer and the CR must still not reach the value. What
// follows the first 249 characters of a line has to be skipped, or "WorkFile=bad" would pass for a
// line and win over the good one.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextSetting,
    testing::Values(
        TextCase{"plain", "WorkFile=a.txt\n", "WorkFile", 50, 0, "a.txt"},
        TextCase{"among other lines", "some text\n[section]\nWorkFile=a.txt\nPrintMode=1\n", "WorkFile", 50, 0,
                 "a.txt"},
        TextCase{"leading blank", " WorkFile=a.txt\n", "WorkFile", 50, 1, ""},
        TextCase{"blank before equals", "WorkFile =a.txt\n", "WorkFile", 50, 1, ""},
        TextCase{"letter case", "workfile=a.txt\nWORKFILE=b.txt\n", "WorkFile", 50, 1, ""},
        TextCase{"longer key", "WorkFileName=a.txt\n", "WorkFile", 50, 1, ""},
        TextCase{"first wins", "WorkFile=a.txt\nWorkFile=b.txt\n", "WorkFile", 50, 0, "a.txt"},
        TextCase{"empty value passed over", "WorkFile=\nWorkFile=other.txt\n", "WorkFile", 50, 0, "other.txt"},
        TextCase{"empty CRLF value passed over", "WorkFile=\r\nWorkFile=other.txt\r\n", "WorkFile", 50, 0,
                 "other.txt"},
        TextCase{"only empty values", "WorkFile=\nWorkFile=\r\n", "WorkFile", 50, 1, ""},
        TextCase{"CRLF line end", "WorkFile=a.txt\r\nPrintMode=1\r\n", "WorkFile", 50, 0, "a.txt"},
        TextCase{"byte-order mark before the first key", "\xEF\xBB\xBFWorkFile=a.txt\n", "WorkFile", 50, 0,
                 "a.txt"},
        TextCase{"byte-order mark only at the start", "x\n\xEF\xBB\xBFWorkFile=a.txt\n", "WorkFile", 50, 1, ""},
        TextCase{"no final newline", "PrintMode=1\nV5UserID=someone", "V5UserID", 50, 0, "someone"},
        TextCase{"blanks stay", "V5UserID=  a b  \n", "V5UserID", 50, 0, "  a b  "},
        TextCase{"equals in the value", "V5UserID=a=b\n", "V5UserID", 50, 0, "a=b"},
        TextCase{"49 characters kept", "WorkFile=" + LONG_TEXT.substr(0, 49) + "\n", "WorkFile", 50, 0,
                 LONG_TEXT.substr(0, 49)},
        TextCase{"60 characters cut to 49", "WorkFile=" + LONG_TEXT.substr(0, 60) + "\n", "WorkFile", 50, 0,
                 LONG_TEXT.substr(0, 49)},
        TextCase{"template value cut at the line buffer",
                 "ProgressFormat=" + LONG_TEXT.substr(0, 240) + "\n", "ProgressFormat", 250, 0,
                 LONG_TEXT.substr(0, 249 - 15)},
        TextCase{"short key cut at the line buffer", "X=" + LONG_TEXT.substr(0, 255) + "\n", "X", 250, 0,
                 LONG_TEXT.substr(0, 247)},
        TextCase{"rest of a long line is no line of its own", LINE_249 + "WorkFile=bad\nWorkFile=good\n",
                 "WorkFile", 50, 0, "good"},
        TextCase{"line of 249 characters then the key", LINE_249 + "\nWorkFile=good\n", "WorkFile", 50, 0,
                 "good"},
        TextCase{"CR cut off with the long line", "X=" + LONG_TEXT.substr(0, 246) + "\r\n", "X", 250, 0,
                 LONG_TEXT.substr(0, 246)},
        TextCase{"empty file", "", "WorkFile", 50, 1, ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return grel_test::test_name(info.param.what); });

TEST(TextSetting, MissingFileIsNotFoundAndLeavesTheEmptyText) {
  ScratchDir dir;
  // Starts with text in it, so the empty result proves that the reader cleared it although there
  // was no file to open.
  char destination[50] = "previous";
  EXPECT_EQ(read_text_setting((dir / "grel.ini").c_str(), "WorkFile", destination, sizeof destination), 1);
  EXPECT_STREQ(destination, "");
}

// Like TextCase for a number: result is 0 for found and 1 for not found, where value must be
// UNTOUCHED because the reader may not write to its output.
struct IntCase {
  const char* what;
  std::string file;
  const char* key;
  int result;
  int value;
};

class IntSetting : public testing::TestWithParam<IntCase> {};

// No case has this number in its file, so finding it afterwards means that nothing was stored.
constexpr int UNTOUCHED = 4711;

TEST_P(IntSetting, ReadsTheFirstMatchingLineWithANumber) {
  const IntCase& c = GetParam();
  ScratchDir dir;
  dir.write("grel.ini", c.file);
  int value = UNTOUCHED;
  EXPECT_EQ(read_int_setting((dir / "grel.ini").c_str(), c.key, &value), c.result);
  EXPECT_EQ(value, c.value);
}

// A number beyond int counts as found and is held at INT_MAX or INT_MIN, whereas text without a
// number makes the search go on to the next line of that key. Blanks before the number are skipped
// but not the line end, so a 1 on the following line is not taken. In the last case "PrintMode="
// and 88 blanks fill 98 of the 99 characters, which leaves room for the 1 of "12" alone, and the
// value is 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, IntSetting,
    testing::Values(
        IntCase{"plain", "PrintMode=1\n", "PrintMode", 0, 1},
        IntCase{"trailing text", "PrintMode=1 trailing text\n", "PrintMode", 0, 1},
        IntCase{"blanks and sign", "CheckpointDelay=  -3\n", "CheckpointDelay", 0, -3},
        IntCase{"plus sign", "CheckpointDelay=+45s\n", "CheckpointDelay", 0, 45},
        IntCase{"leading blank", " PrintMode=1\n", "PrintMode", 1, UNTOUCHED},
        IntCase{"letter case", "printmode=1\n", "PrintMode", 1, UNTOUCHED},
        IntCase{"first wins", "PrintMode=1\nPrintMode=0\n", "PrintMode", 0, 1},
        IntCase{"not a number passed over", "Checkpoints=yes\nCheckpoints=0\n", "Checkpoints", 0, 0},
        IntCase{"only not a number", "Checkpoints=yes\n", "Checkpoints", 1, UNTOUCHED},
        IntCase{"empty value passed over", "PrintMode=\nPrintMode=1\n", "PrintMode", 0, 1},
        IntCase{"number after the line end is not read", "PrintMode=\n1\n", "PrintMode", 1, UNTOUCHED},
        IntCase{"CRLF line end", "PrintMode=1\r\n", "PrintMode", 0, 1},
        IntCase{"byte-order mark before the first key", "\xEF\xBB\xBFPrintMode=1\n", "PrintMode", 0, 1},
        IntCase{"shorter than a byte-order mark", "P", "PrintMode", 1, UNTOUCHED},
        IntCase{"no final newline", "Checkpoints=1\nPrintMode=1", "PrintMode", 0, 1},
        IntCase{"above int range", "GPUSievePrimes=99999999999\n", "GPUSievePrimes", 0, INT_MAX},
        IntCase{"below int range", "GPUSievePrimes=-99999999999\n", "GPUSievePrimes", 0, INT_MIN},
        IntCase{"largest int", "GPUSievePrimes=2147483647\n", "GPUSievePrimes", 0, INT_MAX},
        IntCase{"long line still sets its key", "PrintMode=1" + std::string(200, ' ') + "\n", "PrintMode", 0, 1},
        IntCase{"rest of a long line is no line of its own", LINE_99 + "PrintMode=1\n", "PrintMode", 1,
                UNTOUCHED},
        IntCase{"line of 99 characters then the key", LINE_99 + "\nPrintMode=1\n", "PrintMode", 0, 1},
        IntCase{"digits cut off with the long line", "PrintMode=" + std::string(88, ' ') + "12\n", "PrintMode",
                0, 1}),
    [](const testing::TestParamInfo<IntCase>& info) { return grel_test::test_name(info.param.what); });

TEST(IntSetting, MissingFileIsNotFound) {
  ScratchDir dir;
  int value = UNTOUCHED;
  EXPECT_EQ(read_int_setting((dir / "grel.ini").c_str(), "PrintMode", &value), 1);
  EXPECT_EQ(value, UNTOUCHED);
}

// A FIFO would block the open until a writer comes, /dev/zero never ends.
TEST(Settings, FileThatIsNoRegularFileIsNotRead) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  for (const char* name : {"fifo.ini", "/dev/zero", "."}) {
    SCOPED_TRACE(name);
    // An absolute name is used as it stands, the others lie in the scratch directory, and "."
    // gives that directory itself.
    const std::string path = name[0] == '/' ? name : (dir / name).string();
    int value = UNTOUCHED;
    EXPECT_EQ(read_int_setting(path.c_str(), "PrintMode", &value), 1);
    char text[50] = "previous";
    EXPECT_EQ(read_text_setting(path.c_str(), "WorkFile", text, sizeof text), 1);
  }
}

// All keys in one read: each its own first value, an integer key seeing less of a long
// line than a text key does.
TEST(SettingsFile, OneReadFindsEveryKeyAsTheSingleKeyReadersDo) {
  ScratchDir dir;
  // 105 characters with its key: more than the 99 an integer key sees of a line, but well within
  // the 249 of a text key.
  const std::string long_line = "Name=" + LONG_TEXT.substr(0, 100) + "\n";
  // Count has a line without a number, then 7, then 8, so 7 must win. "Digits=" and 91 blanks make
  // 98 characters, which leaves an integer key only the 1 of "12".
  const std::string file = "Count=x\n" + long_line + "Count=7\nName=later\nCount=8\n" +
                           "Digits=" + std::string(91, ' ') + "12\n";
  dir.write("grel.ini", file);
  // One integer key stands on each side of the text key's long line, and the last key is in no
  // line, so one pass has to keep found and not found apart for each lookup.
  setting_lookup lookups[] = {{.key = "Count", .type = setting_type::integer},
                              {.key = "Name", .type = setting_type::text},
                              {.key = "Digits", .type = setting_type::integer},
                              {.key = "Absent", .type = setting_type::text}};
  const settings_file_read read = read_settings_file((dir / "grel.ini").c_str(), lookups);
  EXPECT_EQ(read.status, settings_file_status::read);
  EXPECT_TRUE(lookups[0].found);
  EXPECT_EQ(lookups[0].number, 7);
  EXPECT_TRUE(lookups[1].found);
  EXPECT_EQ(lookups[1].text, LONG_TEXT.substr(0, 100));
  EXPECT_TRUE(lookups[2].found);
  EXPECT_EQ(lookups[2].number, 1);
  EXPECT_FALSE(lookups[3].found);
  // Reads each key again through its single-key reader and expects the same answer, including the
  // empty text for the absent key. This ties the two ways of reading together, so a change to the
  // line limits of one alone fails here.
  for (const setting_lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.key);
    if (lookup.type == setting_type::integer) {
      int value = 0;
      EXPECT_EQ(read_int_setting((dir / "grel.ini").c_str(), lookup.key, &value), lookup.found ? 0 : 1);
      EXPECT_EQ(value, lookup.number);
    } else {
      // As large as the line buffer of a text key, so that the destination is not what cuts the
      // value.
      char value[250];
      EXPECT_EQ(read_text_setting((dir / "grel.ini").c_str(), lookup.key, value, sizeof value), lookup.found ? 0 : 1);
      EXPECT_EQ(std::string(value), lookup.text);
    }
  }
}

TEST(SettingsFile, SaysWhyAFileGaveNoKeys) {
  ScratchDir dir;
  // The same lookup goes through both failing reads, and found must still be false after them.
  setting_lookup lookup{.key = "PrintMode", .type = setting_type::integer};
  EXPECT_EQ(read_settings_file((dir / "grel.ini").c_str(), std::span(&lookup, 1)).status,
            settings_file_status::missing);
  // The scratch directory itself is the path here: it exists, so the status has to differ from
  // that of a missing file.
  EXPECT_EQ(read_settings_file(dir.path().c_str(), std::span(&lookup, 1)).status, settings_file_status::not_regular);
  EXPECT_FALSE(lookup.found);
}

}  // namespace
