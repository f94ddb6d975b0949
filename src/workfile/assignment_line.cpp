// Parses one work-file line (MMFactor= or FermatFactor=, its bounds) and prints why one is skipped.
#include "workfile/assignment_line.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A field value from 1000 on is a k value, below it a bit level.
constexpr double smallest_k_value = 1000.0;
// From here on a k value in the e notation is kept to a multiple of 1000.
constexpr double k_rounded_to_thousands = 1e15;
// k values are 64-bit: they stay below 2^64.
constexpr double k_limit = 18446744073709551616.0;
constexpr unsigned greatest_bit_level = 255;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

const char* skip_space(const char* text) {
  while (is_space(*text)) ++text;
  return text;
}

bool starts_comment(const char* text) {
  return (text[0] == '/' && text[1] == '/') || (text[0] == '\\' && text[1] == '\\');
}

bool starts_with_keyword(const char* text, const char* keyword) {
  return strncasecmp(text, keyword, std::strlen(keyword)) == 0;
}

// fgets filled the whole buffer and stopped before the end of the line.
bool line_was_cut(FILE* file, const char* line) {
  const size_t length = std::strlen(line);
  return length == LINE_BUFFER_SIZE - 1 && !std::feof(file) && line[length - 1] != '\n';
}

// The rest ends at its first control character; a carriage return and newline are one
// line end, so that the newline is not read as a blank line of its own.
void discard_rest_of_line(FILE* file) {
  int c = 0;
  do {
    c = std::fgetc(file);
  } while (c != EOF && c >= 32 && c != 127);
  if (c != '\r') return;
  c = std::fgetc(file);
  if (c != '\n' && c != EOF) std::ungetc(c, file);
}

// Commas of the field text up to its end or up to a trailing comment.
int count_commas(const char* text) {
  int commas = 0;
  for (; *text != '\0' && !starts_comment(text); ++text) {
    if (*text == ',') ++commas;
  }
  return commas;
}

enum class scan { found, missing, out_of_range };

// A field's number as the line spells it.
struct decimal {
  double value;
  const char* integer_digits;  // its digits before the point, if any
  const char* fraction_digits;  // behind the point; nullptr without one
  bool has_exponent;  // written in the e notation
};

// A decimal number as strtod reads it, but only in its plain decimal form: the
// hexadecimal, infinity and not-a-number forms are not numbers in a work file.
scan read_decimal(const char* text, decimal& number, const char*& end) {
  const char* start = skip_space(text);
  const char* p = start;
  if (*p == '+' || *p == '-') ++p;
  number.integer_digits = p;
  number.fraction_digits = nullptr;
  number.has_exponent = false;
  while (is_digit(*p)) ++p;
  bool has_digits = p > number.integer_digits;
  if (*p == '.') {
    number.fraction_digits = ++p;
    while (is_digit(*p)) ++p;
    has_digits = has_digits || p > number.fraction_digits;
  }
  if (!has_digits) return scan::missing;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (is_digit(*q)) {
      while (is_digit(*q)) ++q;
      p = q;
      number.has_exponent = true;
    }
  }
  char text_of_number[LINE_BUFFER_SIZE] = {};
  std::memcpy(text_of_number, start, static_cast<size_t>(p - start));
  errno = 0;
  number.value = std::strtod(text_of_number, nullptr);
  end = p;
  return errno == ERANGE ? scan::out_of_range : scan::found;
}

// A k value in the e notation, as the work file means it: whole, and to a multiple of
// 1000 from 10^15 on, beyond a double's exact integers. False when it does not fit in 64 bits.
bool k_from_value(double value, uint64_t& k) {
  if (value < k_rounded_to_thousands) {
    k = static_cast<uint64_t>(value + 0.5);
    return true;
  }
  const double thousands = std::trunc(value * 0.001 + 0.5);
  if (thousands >= k_limit / 1000.0) return false;
  k = 1000 * static_cast<uint64_t>(thousands);
  return true;
}

// A k value written in digits, read exactly: rounded to the nearest whole number,
// halves upward. False when it does not fit in 64 bits.
bool k_from_digits(const decimal& number, uint64_t& k) {
  uint64_t whole = 0;
  for (const char* p = number.integer_digits; is_digit(*p); ++p) {
    const auto digit = static_cast<uint64_t>(*p - '0');
    if (whole > (UINT64_MAX - digit) / 10) return false;
    whole = whole * 10 + digit;
  }
  const char* fraction = number.fraction_digits;
  const bool round_up = fraction != nullptr && is_digit(*fraction) && *fraction >= '5';
  if (round_up && whole == UINT64_MAX) return false;
  k = whole + (round_up ? 1 : 0);
  return true;
}

struct bound {
  unsigned bit_level;
  uint64_t k;  // 0 for a bit level
};

// Reads the second (lower) or third (upper) field, which begins behind the next comma
// after cursor, and moves cursor behind its number.
int read_bound(const char*& cursor, int kind, uint32_t exponent, bool upper, bound& result) {
  const char* comma = std::strchr(cursor, ',');
  if (comma == nullptr) return LINE_BAD_FORMAT;
  decimal number{};
  const scan scanned = read_decimal(comma + 1, number, cursor);
  if (scanned == scan::missing) return LINE_BAD_FORMAT;
  if (scanned == scan::out_of_range) return LINE_BAD_DATA;
  const double value = number.value;
  uint64_t bit_level = 0;
  uint64_t k = 0;
  if (value < smallest_k_value) {
    // At -1 and below the bit level is negative, which as unsigned is above every limit.
    if (value <= -1.0) return LINE_BAD_DATA;
    bit_level = static_cast<uint64_t>(value);
  } else {
    // A double holds whole numbers exactly only up to 2^53.
    const bool read = number.has_exponent ? k_from_value(value, k) : k_from_digits(number, k);
    if (!read) return LINE_BAD_DATA;
    const double log2_k = std::log(static_cast<double>(k)) / std::log(2.0);
    const double whole_bits = upper ? std::ceil(log2_k) : std::floor(log2_k);
    const uint64_t form_bits = kind == KIND_DOUBLE_MERSENNE ? 1 : 0;  // q = 2*k*M_p + 1
    bit_level = uint64_t{exponent} + form_bits + static_cast<uint64_t>(whole_bits);
  }
  if (bit_level > greatest_bit_level) return LINE_BAD_DATA;
  result = bound{static_cast<unsigned>(bit_level), k};
  return LINE_OK;
}

// Parses the 100 characters read; tail_offset is where the third number ends.
int parse_fields(const char* line, Assignment& assignment, size_t& tail_offset) {
  const char* text = skip_space(line);
  if (*text == '\0') return LINE_BLANK;
  if (starts_comment(text)) return LINE_COMMENT;
  if (starts_with_keyword(text, "Factor=")) {
    assignment.kind = KIND_MERSENNE;
    return LINE_MERSENNE;
  }
  int kind = 0;
  if (starts_with_keyword(text, "MMFactor=")) {
    kind = KIND_DOUBLE_MERSENNE;
  } else if (starts_with_keyword(text, "FermatFactor=")) {
    kind = KIND_FERMAT;
  } else {
    return LINE_NO_KEYWORD;
  }

  const char* fields = skip_space(std::strchr(text, '=') + 1);
  if (*fields == '\0') return LINE_BAD_FORMAT;
  const char* key = fields;
  size_t key_length = 0;
  const int commas = count_commas(fields);
  if (commas == 3) {
    key_length = static_cast<size_t>(std::strchr(fields, ',') - fields);
    fields += key_length + 1;
  } else if (commas != 2) {
    return LINE_BAD_FORMAT;
  }

  char* exponent_end = nullptr;
  errno = 0;
  const unsigned long long exponent = std::strtoull(fields, &exponent_end, 10);
  if (exponent_end == fields) return LINE_BAD_FORMAT;
  // strtoull takes a minus sign and negates the value as unsigned: -18446744073709551585 is 31.
  const bool negative = *skip_space(fields) == '-';
  if (errno == ERANGE || exponent > UINT32_MAX || negative) return LINE_BAD_DATA;

  const char* cursor = exponent_end;
  bound lower{};
  bound upper{};
  int code = read_bound(cursor, kind, static_cast<uint32_t>(exponent), false, lower);
  if (code != LINE_OK) return code;
  code = read_bound(cursor, kind, static_cast<uint32_t>(exponent), true, upper);
  if (code != LINE_OK) return code;
  if (upper.bit_level <= lower.bit_level) return LINE_BAD_DATA;
  // Within one bit level the k bounds can still be swapped, an empty range.
  if (lower.k != 0 && upper.k != 0 && lower.k > upper.k) return LINE_BAD_DATA;

  tail_offset = static_cast<size_t>(cursor - line);
  assignment.kind = kind;
  assignment.exponent = static_cast<uint32_t>(exponent);
  assignment.bit_min = static_cast<int>(lower.bit_level);
  assignment.bit_max = static_cast<int>(upper.bit_level);
  assignment.k_min = lower.k;
  assignment.k_max = upper.k;
  std::memcpy(assignment.assignment_key, key, key_length);
  assignment.assignment_key[key_length] = '\0';
  return LINE_OK;
}

}  // namespace

int parse_assignment_line(FILE* file, const char* line, Assignment& assignment, char* line_copy,
                          char** line_tail) {
  if (line_copy != nullptr) std::snprintf(line_copy, LINE_BUFFER_SIZE, "%s", line);
  const bool too_long = line_was_cut(file, line);
  if (too_long) discard_rest_of_line(file);

  size_t tail_offset = 0;
  const int code = parse_fields(line, assignment, tail_offset);
  if (code != LINE_OK) return code;
  if (line_copy != nullptr && line_tail != nullptr) *line_tail = line_copy + tail_offset;
  return too_long ? LINE_TOO_LONG : LINE_OK;
}

void print_skip_reason(int code, const char* line_copy) {
  switch (code) {
    case LINE_OK:
    case LINE_END_OF_FILE:
    case LINE_BLANK:
    case LINE_COMMENT:
      return;
    case LINE_TOO_LONG:
      std::printf("line is too long\n");
      return;
    case LINE_NO_KEYWORD:
      std::printf("doesn't begin with Factor=\n");
      return;
    case LINE_BAD_FORMAT:
      std::printf("invalid format\n");
      return;
    case LINE_MERSENNE:
      std::printf("Use plenox to factor Mersenne numbers\n");
      return;
    case LINE_BAD_DATA:
      std::printf("invalid data\n");
      return;
    default:
      std::printf("unknown error on >%s<", line_copy);
      return;
  }
}
