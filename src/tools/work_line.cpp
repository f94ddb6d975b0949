// Reads a work line through grel's own parser and range check, and writes lines with new k fields.
#include "tools/work_line.h"

#include <cstdio>
#include <memory>

#include "tf/kernel_table.h"

namespace {

struct file_closer {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Runs grel's parser on text as if it were the one line of a work file.
int parse_text(const std::string& text, Assignment& assignment) {
  // The newline makes the text look like a line of a file; an empty text becomes "\n", so the
  // parser still gets to judge it.
  std::string line = text + "\n";
  // The stream reads from line's own storage, so line is declared first and is destroyed after the
  // stream closes.
  std::unique_ptr<FILE, file_closer> file(fmemopen(line.data(), line.size(), "r"));
  if (!file) return LINE_BAD_FORMAT;
  char buffer[LINE_BUFFER_SIZE] = {};
  if (std::fgets(buffer, sizeof buffer, file.get()) == nullptr) return LINE_BLANK;
  return parse_assignment_line(file.get(), buffer, assignment);
}

}  // namespace

int read_work_line(const std::string& text, work_line& line) {
  // Clears what an earlier read left; on any refusal below, range stays zero.
  line = work_line{};
  const int code = parse_text(text, line.assignment);
  if (code != LINE_OK) return code;
  const Assignment& a = line.assignment;
  line.is_fermat = a.kind == KIND_FERMAT ? 1 : 0;
  if (!check_assignment_range(line.is_fermat, a.exponent, a.bit_min, a.bit_max, 0)) return LINE_RANGE_REFUSED;
  // A stage is looked up by its upper level: bit_min 64 and bit_max 66 need kernels for 65 and 66.
  for (int level = a.bit_min + 1; level <= a.bit_max; ++level) {
    if (stage_kernel_name(line.is_fermat, a.exponent, level) == nullptr) return LINE_NO_KERNEL;
  }
  line.range = effective_k_range(line.is_fermat, a.exponent, a.bit_min, a.bit_max, a.k_min, a.k_max);
  return LINE_OK;
}

void print_refusal(const std::string& text, int code) {
  if (code == LINE_BLANK || code == LINE_COMMENT) {
    std::printf("no assignment: the line is blank or a comment\n");
  } else if (code == LINE_RANGE_REFUSED) {
    // Only the text is passed in, so it is parsed again; this code implies that parsing succeeded
    // before.
    Assignment a{};
    parse_text(text, a);
    check_assignment_range(a.kind == KIND_FERMAT, a.exponent, a.bit_min, a.bit_max, 1);
  } else if (code == LINE_NO_KERNEL) {
    std::printf("No kernel for that bit level\n");
  } else {
    print_skip_reason(code, text.c_str());
  }
}

std::string assignment_name(const work_line& line) {
  char name[32];
  std::snprintf(name, sizeof name, line.is_fermat ? "k*2^%u+1" : "MM%u", line.assignment.exponent);
  return name;
}

// The fields are joined unchecked, so callers read the line back: exponent 31 with "64" and "65"
// gives "MMFactor=31,64,65".
std::string line_with_fields(const work_line& line, const std::string& second, const std::string& third) {
  const char* keyword = line.is_fermat ? "FermatFactor=" : "MMFactor=";
  return keyword + std::to_string(line.assignment.exponent) + "," + second + "," + third;
}
