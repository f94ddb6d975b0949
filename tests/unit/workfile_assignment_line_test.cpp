/*
 * Checks how a work line becomes an Assignment and a code, which number and bit-level ranges are
 * accepted, and what is printed about refused ones. The parser tests put text in a temporary file
 * and read it back line by line, because the parser also takes the open file and uses up the rest
 * of an over-long line itself. What one call leaves in the file therefore decides what the next
 * read sees, and several tests count the lines to prove it. The range and skip-reason tests use no
 * file; they capture standard output and compare it with exact text. Most cases sit in tables, one
 * row per input, that a loop runs through.
 */
#include "workfile/assignment_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What one parser call gave. The copy and the tail are held as strings, so they outlive the
// buffers the call worked on.
struct parsed_line {
  int code;
  Assignment assignment;
  std::string copy;
  std::string tail;  // empty unless the parser set it
};

// Every line of text as grel's readers see it: read with fgets from a file, then parsed.
std::vector<parsed_line> parse_text(const std::string& text) {
  // tmpfile opens in binary mode, so a "\r\n" in the text reaches the parser unchanged, and the
  // file is removed when it is closed.
  FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // A stream just written to must be repositioned before it is read; this also moves it back to
  // the first line.
  std::rewind(file);
  std::vector<parsed_line> lines;
  // The size sets the longest line. The tests below expect one fgets to take 100 characters: 99
  // and a line feed are a whole line, while 100 without one are the start of a longer line.
  char line[LINE_BUFFER_SIZE];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // Zeroed for each line, so that a field the parser leaves alone reads as 0 or empty and not as
    // the value of the line before.
    parsed_line parsed{};
    char copy[LINE_BUFFER_SIZE] = {};
    char* tail = nullptr;
    // The parser gets the file as well as the line, since for an over-long line it reads on to
    // that line's end. The next fgets starts wherever it stopped.
    parsed.code = parse_assignment_line(file, line, parsed.assignment, copy, &tail);
    parsed.copy = copy;
    // Taken as a string now: the next pass overwrites the line buffer, and the copy buffer ends
    // with this one.
    if (tail != nullptr) parsed.tail = tail;
    lines.push_back(parsed);
  }
  std::fclose(file);
  return lines;
}

// For text that must hold exactly one line. A wrong count is recorded as a failure but doesn't
// stop the caller, which then gets the first record, or a zeroed one when there is none, so
// front() is never called on an empty vector.
parsed_line parse_one(const std::string& text) {
  std::vector<parsed_line> lines = parse_text(text);
  EXPECT_EQ(lines.size(), 1u) << text;
  return lines.empty() ? parsed_line{} : lines.front();
}

// A line that must parse, with its expected fields. A number below 1000 is a bit level and leaves
// its k bound at 0; a larger one is a k value, from which the bit level is derived by adding the
// exponent, and 1 more for MMFactor. For MMFactor=61,1e6,2e6 the logarithms are 19.93 and 20.93,
// so the levels are 61 + 1 + 19 = 81 and 61 + 1 + 21 = 83. FermatFactor=30 with the same k gives
// 49 and 51. The two kinds mix: 81,1.8e19 has k_min 0.
struct complete_case {
  const char* line;
  int kind;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  uint64_t k_min;
  uint64_t k_max;
  const char* key;
  const char* tail;
};

// Expected k values and bit levels are worked out by hand (or in double precision outside
// grel), with L = ln(k)/ln(2): floor(L) for the lower, ceil(L) for the upper field.
const complete_case complete_cases[] = {
    {"MMFactor=61,81,82\n", 1, 61, 81, 82, 0, 0, "", "\n"},
    {"mmfactor=61,81,82\n", 1, 61, 81, 82, 0, 0, "", "\n"},
    {" \t MMFACTOR= 61 , 81 , 82\n", 1, 61, 81, 82, 0, 0, "", "\n"},
    {"MMFactor=61,81,82", 1, 61, 81, 82, 0, 0, "", ""},
    {"MMFactor=61,81,82\r\n", 1, 61, 81, 82, 0, 0, "", "\r\n"},
    {"MMFactor=abc,61,81,82\n", 1, 61, 81, 82, 0, 0, "abc", "\n"},
    {"MMFactor=,61,81,82\n", 1, 61, 81, 82, 0, 0, "", "\n"},
    {"MMFactor=my key ,61,81,82\n", 1, 61, 81, 82, 0, 0, "my key ", "\n"},
    {"MMFactor=61,81,82 // note, with, commas\n", 1, 61, 81, 82, 0, 0, "", " // note, with, commas\n"},
    {"MMFactor=k,61,81,82 \\\\ a, b\n", 1, 61, 81, 82, 0, 0, "k", " \\\\ a, b\n"},
    {"MMFactor=61 junk,81 more,82 rest\n", 1, 61, 81, 82, 0, 0, "", " rest\n"},
    {"MMFactor=61,80.9,82.7\n", 1, 61, 80, 82, 0, 0, "", "\n"},
    {"MMFactor=61,+.5e2,254.99\n", 1, 61, 50, 254, 0, 0, "", "\n"},
    {"MMFactor=61,-0.5,255\n", 1, 61, 0, 255, 0, 0, "", "\n"},
    // "0x10" is the number 0 followed by text: hexadecimal is not read.
    {"MMFactor=61,0x10,82\n", 1, 61, 0, 82, 0, 0, "", "\n"},
    {"MMFactor=61,1e6,2e6\n", 1, 61, 81, 83, 1000000, 2000000, "", "\n"},
    {"MMFactor=key1, 61, 1e6, 5e6  // note\n", 1, 61, 81, 85, 1000000, 5000000, "key1", "  // note\n"},
    {"FermatFactor=30,64,90\n", 2, 30, 64, 90, 0, 0, "", "\n"},
    {"fermatfactor=30,1e6,2e6\n", 2, 30, 49, 51, 1000000, 2000000, "", "\n"},
    // k values round to the nearest integer, halves upward.
    {"MMFactor=61,1234.4999,1234.5\n", 1, 61, 72, 73, 1234, 1235, "", "\n"},
    // In the e notation, k values from 10^15 on are multiples of 1000; written in digits
    // they are read exactly, up to 2^64 - 1.
    {"MMFactor=61,999999999999999.9,2e15\n", 1, 61, 111, 113, 1000000000000000, 2000000000000000, "", "\n"},
    {"FermatFactor=100,1e15,1234567890123456789\n", 2, 100, 149, 161, 1000000000000000,
     1234567890123456789ULL, "", "\n"},
    {"FermatFactor=100,1e15,1.234567890123456789e18\n", 2, 100, 149, 161, 1000000000000000,
     1234567890123457000ULL, "", "\n"},
    {"MMFactor=61,81,1.8e19\n", 1, 61, 81, 126, 0, 18000000000000000000ULL, "", "\n"},
    {"MMFactor=31,9223372037709551000,9223372037709551999.5\n", 1, 31, 95, 96, 9223372037709551000ULL,
     9223372037709552000ULL, "", "\n"},
    {"MMFactor=31,9223372037709551001.49,9223372037709551999.49\n", 1, 31, 95, 96, 9223372037709551001ULL,
     9223372037709551999ULL, "", "\n"},
    {"FermatFactor=36,99,+18446744073709551615\n", 2, 36, 99, 100, 0, 18446744073709551615ULL, "", "\n"},
    // ln(2^29)/ln(2) and ln(2^31)/ln(2) come out slightly above 29 and 31.
    {"MMFactor=61,536870912,2147483648\n", 1, 61, 91, 94, 536870912, 2147483648, "", "\n"},
    {"FermatFactor=100,536870912,536870912\n", 2, 100, 129, 130, 536870912, 536870912, "", "\n"},
    {"MMFactor=4294967295,81,82\n", 1, 4294967295u, 81, 82, 0, 0, "", "\n"},
};

TEST(AssignmentLine, CompleteLinesGiveTheirFields) {
  for (const complete_case& c : complete_cases) {
    SCOPED_TRACE(c.line);
    const parsed_line parsed = parse_one(c.line);
    // A wrong code ends the whole test here, as the fields of a refused line would only add
    // misleading failures; later rows are then not run.
    ASSERT_EQ(parsed.code, LINE_OK);
    EXPECT_EQ(parsed.assignment.kind, c.kind);
    EXPECT_EQ(parsed.assignment.exponent, c.exponent);
    EXPECT_EQ(parsed.assignment.bit_min, c.bit_min);
    EXPECT_EQ(parsed.assignment.bit_max, c.bit_max);
    EXPECT_EQ(parsed.assignment.k_min, c.k_min);
    EXPECT_EQ(parsed.assignment.k_max, c.k_max);
    EXPECT_STREQ(parsed.assignment.assignment_key, c.key);
    EXPECT_EQ(parsed.copy, c.line);
    // The tail is all that follows the third number, line end included: " rest\n" after "82
    // rest\n", but nothing after a last line without a line feed.
    EXPECT_EQ(parsed.tail, c.tail);
  }
}


// A line and the code it must get, mostly refusals, where the fields are not compared.
struct code_case {
  const char* line;
  int code;
};

// Several rows fix which check decides. In "61,81 // ,82" the comment is cut off before the fields
// are counted, so two remain and the format is bad. FermatFactor=200,1e18,1e19 has sound k values,
// but its lower level is 200 + 59 = 259, above 255. For 56474846000,56474845000 the logarithms lie
// between 35 and 36, giving levels 31 + 1 + 35 = 67 and 68, which look like a valid pair; only
// comparing the k values themselves shows the empty range.
const code_case code_cases[] = {
    {"MMFactor =61,81,82\n", LINE_NO_KEYWORD},
    {"MMFactor61,81,82\n", LINE_NO_KEYWORD},
    {"/ MMFactor=61,81,82\n", LINE_NO_KEYWORD},
    {"# MMFactor=61,81,82\n", LINE_NO_KEYWORD},
    {"Factor=61,1,2\n", LINE_MERSENNE},
    {"  fACTOR=whatever follows\n", LINE_MERSENNE},
    {"\n", LINE_BLANK},
    {" \t \v\f \n", LINE_BLANK},
    {"\r\n", LINE_BLANK},
    {"// MMFactor=61,81,82\n", LINE_COMMENT},
    {"  \\\\ MMFactor=61,81,82\n", LINE_COMMENT},
    {"MMFactor=61,81\n", LINE_BAD_FORMAT},
    {"MMFactor=1,2,3,4,5\n", LINE_BAD_FORMAT},
    {"MMFactor=61,81 // ,82\n", LINE_BAD_FORMAT},
    {"MMFactor=61,x,82\n", LINE_BAD_FORMAT},
    {"MMFactor=61,81,\n", LINE_BAD_FORMAT},
    {"MMFactor=61,81,.\n", LINE_BAD_FORMAT},
    {"MMFactor=61,inf,82\n", LINE_BAD_FORMAT},
    {"MMFactor=61,81,nan\n", LINE_BAD_FORMAT},
    {"MMFactor=61,81,infinity\n", LINE_BAD_FORMAT},
    {"MMFactor=\n", LINE_BAD_FORMAT},
    {"MMFactor=  \t\n", LINE_BAD_FORMAT},
    {"MMFactor=x,81,82\n", LINE_BAD_FORMAT},
    {"MMFactor=,81,82\n", LINE_BAD_FORMAT},
    {"MMFactor=key,,81,82\n", LINE_BAD_FORMAT},
    {"MMFactor=61,82,82\n", LINE_BAD_DATA},
    {"MMFactor=61,83,82\n", LINE_BAD_DATA},
    {"MMFactor=61,-1,82\n", LINE_BAD_DATA},
    {"MMFactor=61,-1e300,82\n", LINE_BAD_DATA},
    {"MMFactor=61,256,300\n", LINE_BAD_DATA},
    {"MMFactor=61,81,256\n", LINE_BAD_DATA},
    {"MMFactor=61,999.9,1000\n", LINE_BAD_DATA},
    {"MMFactor=4294967296,81,82\n", LINE_BAD_DATA},
    {"MMFactor=99999999999999999999999,81,82\n", LINE_BAD_DATA},
    {"MMFactor=-5,81,82\n", LINE_BAD_DATA},
    {"MMFactor=61,1e400,82\n", LINE_BAD_DATA},
    {"MMFactor=61,1e-400,82\n", LINE_BAD_DATA},
    {"MMFactor=61,81,1e400\n", LINE_BAD_DATA},
    // A k value derived bit level above 255.
    {"FermatFactor=200,1e18,1e19\n", LINE_BAD_DATA},
    // ln(2^30)/ln(2) is exactly 30: the same k gives the same bit level twice.
    {"FermatFactor=100,1073741824,1073741824\n", LINE_BAD_DATA},
    // k values of 2^64 and more do not fit.
    {"MMFactor=61,81,18446744073709551616\n", LINE_BAD_DATA},
    {"MMFactor=61,81,18446744073709551615.5\n", LINE_BAD_DATA},
    {"MMFactor=61,81,99999999999999999999999\n", LINE_BAD_DATA},
    {"MMFactor=61,81,1e20\n", LINE_BAD_DATA},
    // A lower k bound above the upper one, within one bit level: an empty range.
    {"MMFactor=31,56474846000,56474845000\n", LINE_BAD_DATA},
    {"MMFactor=61,1234.5,1234.4999\n", LINE_BAD_DATA},
    // strtoull would read this negative exponent as 31.
    {"MMFactor=-18446744073709551585,60,61\n", LINE_BAD_DATA},
    {"MMFactor=key, -0,60,61\n", LINE_BAD_DATA},
    {"MMFactor=61,1e300,1e301\n", LINE_BAD_DATA},
};

TEST(AssignmentLine, EachProblemHasItsCode) {
  for (const code_case& c : code_cases) {
    SCOPED_TRACE(c.line);
    const parsed_line parsed = parse_one(c.line);
    EXPECT_EQ(parsed.code, c.code);
    // The copy must hold the line as read even when it is refused.
    EXPECT_EQ(parsed.copy, c.line);
  }
}

TEST(AssignmentLine, MersenneLineIsOfKindZero) {
  EXPECT_EQ(parse_one("Factor=61,1,2\n").assignment.kind, KIND_MERSENNE);
}

TEST(AssignmentLine, CopyAndTailAreOptional) {
  // The file stays empty: the line is handed over whole, with its line feed, so there is no rest
  // to read from it.
  FILE* file = std::tmpfile();
  Assignment assignment{};
  EXPECT_EQ(parse_assignment_line(file, "MMFactor=key,61,81,82\n", assignment), LINE_OK);
  EXPECT_EQ(assignment.bit_max, 82);
  EXPECT_STREQ(assignment.assignment_key, "key");
  std::fclose(file);
}

// Fills a line with blanks up to the given length, which makes it long without adding a field or
// changing a number. A length below the line's own would cut it.
std::string padded(std::string line, size_t length) {
  line.resize(length, ' ');
  return line;
}

TEST(AssignmentLine, NinetyNineCharactersAreTheLongestLine) {
  const std::string longest = padded("MMFactor=61,81,82", 99);
  parsed_line parsed = parse_one(longest + "\n");
  EXPECT_EQ(parsed.code, LINE_OK);
  // "MMFactor=61,81,82" has 17 characters, so 99 - 17 = 82 blanks are left for the tail.
  EXPECT_EQ(parsed.tail, padded("", 82) + "\n");

  // With no line feed, the 99 characters end at the end of the file and still count as a complete
  // line.
  parsed = parse_one(longest);
  EXPECT_EQ(parsed.code, LINE_OK);
}

TEST(AssignmentLine, OverLongLineIsDiscardedUpToItsEnd) {
  const std::string too_long = padded("MMFactor=61,81,82", 100);
  const std::vector<parsed_line> lines = parse_text(too_long + "\nMMFactor=31,60,61\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].code, LINE_TOO_LONG);
  // The fields are filled in although the line is refused: the numbers lie within the part that
  // was read.
  EXPECT_EQ(lines[0].assignment.exponent, 61u);
  EXPECT_EQ(lines[0].assignment.bit_max, 82);
  // The copy holds the first 100 characters, without the line feed, which was still in the file
  // when the line was read.
  EXPECT_EQ(lines[0].copy, too_long);
  EXPECT_EQ(lines[1].code, LINE_OK);
  EXPECT_EQ(lines[1].assignment.exponent, 31u);
}

TEST(AssignmentLine, OverLongLineKeepsAnEarlierCode) {
  const std::string junk = padded("no keyword here", 150);
  const std::string comment = padded("// a comment", 120);
  const std::string bad = padded("MMFactor=61,81", 130);
  const std::vector<parsed_line> lines =
      parse_text(junk + "\n" + comment + "\n" + bad + "\nMMFactor=31,60,61\n");
  // Each of the three long lines must give one record, so its rest is discarded whatever its code.
  // Otherwise the 50 characters left of the first one would come back as a line of their own.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].code, LINE_NO_KEYWORD);
  EXPECT_EQ(lines[1].code, LINE_COMMENT);
  EXPECT_EQ(lines[2].code, LINE_BAD_FORMAT);
  EXPECT_EQ(lines[3].code, LINE_OK);
}

// Here the discarding meets the end of the file before any line end and must stop there, leaving
// no second record from the remaining 140 characters.
TEST(AssignmentLine, OverLongLastLineWithoutLineEnd) {
  const std::vector<parsed_line> lines = parse_text(padded("MMFactor=61,81,82", 240));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].code, LINE_TOO_LONG);
}

// The rest of an over-long line goes up to the next control character; a carriage return
// and line feed are one line end, a lone carriage return or a tab ends it too.
TEST(AssignmentLine, OverLongLineEndsAtItsFirstControlCharacter) {
  // 104 characters leave four in the file after the first read, so the control character is found
  // only after ordinary text has been passed over.
  const std::string too_long = padded("MMFactor=61,81,82", 104);
  const std::vector<parsed_line> lines = parse_text(too_long + "\r\n" + too_long + "\tMMFactor=31,60,61\n" +
                                                    too_long + "\rMMFactor=89,110,111\r\n");
  // Three over-long lines and the two assignments behind the tab and the lone carriage return make
  // five. A "\r\n" taken as two line ends would add a blank line. The character after a lone
  // carriage return must stay unread: without its first M the last line would have no keyword.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].code, LINE_TOO_LONG);
  EXPECT_EQ(lines[1].code, LINE_TOO_LONG);
  EXPECT_EQ(lines[2].code, LINE_OK);
  EXPECT_EQ(lines[2].assignment.exponent, 31u);
  EXPECT_EQ(lines[3].code, LINE_TOO_LONG);
  EXPECT_EQ(lines[4].code, LINE_OK);
  EXPECT_EQ(lines[4].assignment.exponent, 89u);
}

// A number and its bit levels, with the first line of the warning they must cause.
struct range_case {
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  const char* reason;  // nullptr: the range is valid
};

// These texts are compared with the output character by character, line feed included, so a change
// of wording in the program has to be made here too.
constexpr const char* only_double_mersennes =
    "WARNING: Only double Mersennes 31, 61, 89, 107, 127 are supported!\n";
constexpr const char* no_sense = "WARNING: bit range doesn't make sense!\n";
constexpr const char* not_supported = "WARNING: bit range isn't supported!\n";
constexpr const char* small_fermat = "WARNING: Exponents <= 27 are not supported in Fermat factoring!\n";
constexpr const char* large_fermat = "WARNING: Exponents >= 224 are not supported in Fermat factoring!\n";

// Rows stand in pairs on both sides of a limit. For double Mersennes the levels run from exponent
// + 20 to exponent + 64, as in 51 to 95 for 31. For Fermat numbers the lower level must be at
// least 64 for exponents up to 63, then 96, 128 and so on, 32 more for each further 32 exponents.
// The upper level may be at most exponent + 64, so 30 allows 94 and not 95, and is also capped at
// 183, 215, 247 and 252 in the four groups from exponent 96 on.
const range_case range_cases[] = {
    {0, 31, 51, 95, nullptr},       {0, 31, 50, 95, no_sense},     {0, 31, 51, 96, no_sense},
    {0, 61, 81, 82, nullptr},       {0, 61, 81, 125, nullptr},     {0, 61, 80, 81, no_sense},
    {0, 61, 81, 126, no_sense},     {0, 89, 109, 153, nullptr},    {0, 89, 108, 153, no_sense},
    {0, 89, 109, 154, no_sense},    {0, 107, 127, 171, nullptr},   {0, 107, 126, 171, no_sense},
    {0, 107, 127, 172, no_sense},   {0, 127, 147, 191, nullptr},   {0, 127, 146, 191, no_sense},
    {0, 127, 147, 192, no_sense},   {0, 67, 90, 100, only_double_mersennes},
    {0, 0, 60, 61, only_double_mersennes},                         {0, 30, 60, 61, only_double_mersennes},
    {1, 27, 60, 70, small_fermat},  {1, 0, 60, 70, small_fermat},  {1, 224, 230, 240, large_fermat},
    {1, 4294967295u, 230, 240, large_fermat},
    {1, 28, 64, 92, nullptr},       {1, 28, 64, 93, not_supported}, {1, 30, 64, 90, nullptr},
    {1, 30, 64, 94, nullptr},       {1, 30, 64, 95, not_supported}, {1, 30, 64, 96, not_supported},
    {1, 30, 63, 90, not_supported}, {1, 31, 64, 95, nullptr},      {1, 32, 64, 96, nullptr},
    {1, 32, 63, 96, not_supported}, {1, 63, 64, 127, nullptr},     {1, 63, 64, 128, not_supported},
    {1, 64, 96, 128, nullptr},      {1, 64, 95, 128, not_supported}, {1, 64, 96, 129, not_supported},
    {1, 95, 96, 159, nullptr},      {1, 95, 96, 160, not_supported}, {1, 96, 128, 160, nullptr},
    {1, 96, 127, 160, not_supported}, {1, 127, 128, 183, nullptr}, {1, 127, 128, 184, not_supported},
    {1, 128, 160, 192, nullptr},    {1, 159, 160, 215, nullptr},   {1, 159, 160, 216, not_supported},
    {1, 160, 192, 224, nullptr},    {1, 191, 192, 247, nullptr},   {1, 191, 192, 248, not_supported},
    {1, 192, 224, 252, nullptr},    {1, 223, 224, 252, nullptr},   {1, 223, 224, 253, not_supported},
    {1, 192, 223, 240, not_supported},
    // An upper bit level below the exponent: the difference wraps and fails.
    {1, 100, 128, 90, not_supported},
};

// The second line of each warning, which repeats the refused values. The longest possible text
// stays under 80 characters, so the buffer never cuts it.
std::string ignoring_line(uint32_t exponent, int bit_min, int bit_max) {
  char text[100];
  std::snprintf(text, sizeof text, "         Ignoring TF exponent %u from 2^%d to 2^%d!\n", exponent,
                bit_min, bit_max);
  return text;
}

TEST(AssignmentRange, SupportedNumbersAndBitLevels) {
  for (const range_case& c : range_cases) {
    SCOPED_TRACE(testing::Message() << "is_fermat " << c.is_fermat << " exponent " << c.exponent << " bits "
                                    << c.bit_min << " to " << c.bit_max);
    // Any verbosity from 1 up must give the same output, so higher levels may not add lines here.
    for (int verbosity : {1, 2, 3, 88}) {
      testing::internal::CaptureStdout();
      const bool valid = check_assignment_range(c.is_fermat, c.exponent, c.bit_min, c.bit_max, verbosity);
      // The capture ends before the checks, since a failure message printed during it would land
      // in the captured text.
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(valid, c.reason == nullptr);
      const std::string expected =
          c.reason == nullptr ? "" : c.reason + ignoring_line(c.exponent, c.bit_min, c.bit_max);
      EXPECT_EQ(out, expected) << "verbosity " << verbosity;
    }
  }
}

// Verbosity controls only the printing: at 0 and below nothing is written, yet each row must get
// the same verdict as in the test above.
TEST(AssignmentRange, QuietBelowVerbosityOne) {
  for (const range_case& c : range_cases) {
    for (int verbosity : {0, -1}) {
      testing::internal::CaptureStdout();
      const bool valid = check_assignment_range(c.is_fermat, c.exponent, c.bit_min, c.bit_max, verbosity);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(valid, c.reason == nullptr);
    }
  }
}

// The end of the file, blank lines and comments are skipped without a message, as they are no
// mistakes. A code outside the known ones falls back to a text that quotes the line; the quoted
// line keeps its own line feed, which is why the closing "<" stands on a new line.
TEST(AssignmentLine, SkipReasons) {
  const struct {
    int code;
    const char* text;
  } reasons[] = {
      {LINE_OK, ""},
      {LINE_END_OF_FILE, ""},
      {LINE_TOO_LONG, "line is too long\n"},
      {LINE_NO_KEYWORD, "doesn't begin with Factor=\n"},
      {LINE_BAD_FORMAT, "invalid format\n"},
      {LINE_MERSENNE, "Use plenox to factor Mersenne numbers\n"},
      {LINE_BAD_DATA, "invalid data\n"},
      {LINE_BLANK, ""},
      {LINE_COMMENT, ""},
      {9, "unknown error on >MMFactor=61,81,82\n<"},
      {-1, "unknown error on >MMFactor=61,81,82\n<"},
  };
  for (const auto& reason : reasons) {
    testing::internal::CaptureStdout();
    print_skip_reason(reason.code, "MMFactor=61,81,82\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), reason.text) << "code " << reason.code;
  }
}

}  // namespace
