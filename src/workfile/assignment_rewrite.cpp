// clear_assignment / modify_assignment: the work file is copied line by line into the
// temporary file, with the assignment removed or rewritten, and the copy then replaces it.
#include "workfile/assignment_queue.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "workfile/assignment_line.h"
#include "workfile/file_replace.h"

namespace {

// "No comment block": after every line number.
constexpr unsigned no_block = UINT_MAX;

struct held_assignment {
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  uint64_t k_min;
  uint64_t k_max;
};

// One line as the parser saw it, and the bytes of the file it took: an over-long line
// is longer than the parser's copy, and those bytes are what a rewrite copies through.
// The parser ends an over-long line at its first control character, so a line of the
// file may be read as several; only the last of them holds the line end.
struct work_line {
  int code;
  Assignment assignment;
  char copy[LINE_BUFFER_SIZE];
  char* tail;
  long start;
  long end;
  long line_end;  // where its "\n" or "\r\n" begins; end when it has none
};

// Reads the last bytes of start..end again; the file is left at end.
long find_line_end(FILE* file, long start, long end) {
  const long from = std::max(start, end - 2);
  char last[2] = {};
  const size_t count = static_cast<size_t>(end - from);
  if (from < 0 || std::fseek(file, from, SEEK_SET) != 0 || std::fread(last, 1, count, file) != count ||
      count == 0 || last[count - 1] != '\n') {
    return end;
  }
  return count == 2 && last[0] == '\r' ? end - 2 : end - 1;
}

bool read_work_line(FILE* file, work_line& line) {
  char text[LINE_BUFFER_SIZE];
  line.start = std::ftell(file);
  if (std::fgets(text, sizeof text, file) == nullptr) return false;
  line.code = parse_assignment_line(file, text, line.assignment, line.copy, &line.tail);
  line.end = std::ftell(file);
  line.line_end = find_line_end(file, line.start, line.end);
  return true;
}

// A modified line has lost its k_min, so only the search for the comment block compares it.
bool matches(const Assignment& line, const held_assignment& held, bool compare_k_min) {
  const bool same_kind = held.is_fermat ? line.kind == KIND_FERMAT : line.kind != KIND_FERMAT;
  return same_kind && line.exponent == held.exponent && line.bit_min == held.bit_min &&
         line.bit_max == held.bit_max && (held.k_max == 0 || line.k_max == held.k_max) &&
         (!compare_k_min || held.k_min == 0 || line.k_min == held.k_min);
}

// The number of the first line of the comment block above the assignment: the lines back
// to the nearest assignment line above it, or else back to the first blank line of the file.
unsigned find_block_start(FILE* file, const held_assignment& held) {
  unsigned block_start = no_block;
  unsigned line_number = 0;
  work_line line{};
  while (read_work_line(file, line)) {
    ++line_number;
    if (line.code == LINE_BLANK) {
      if (block_start == no_block) block_start = line_number + 1;
    } else if (line.code == LINE_OK) {
      if (matches(line.assignment, held, true)) return std::min(block_start, line_number);
      block_start = line_number + 1;
    }
  }
  return block_start;
}

// Copies the bytes from..to of the work file; the work file is left just behind them.
bool copy_original(FILE* file, long from, long to, FILE* temp) {
  if (from < 0 || to < from || std::fseek(file, from, SEEK_SET) != 0) return false;
  char buffer[4096];
  long left = to - from;
  while (left > 0) {
    const size_t chunk = static_cast<size_t>(std::min<long>(left, sizeof buffer));
    if (std::fread(buffer, 1, chunk, file) != chunk) return false;
    std::fwrite(buffer, 1, chunk, temp);
    left -= static_cast<long>(chunk);
  }
  return true;
}

// The assignment starting at bit_min_new: the keyword in its own spelling, the key, the
// exponent, the new bit level, the upper bound in the form the line gave it, the line's tail.
// The tail is copied from the file, which holds it whole even where it has a zero byte.
bool write_modified_line(FILE* file, FILE* temp, const work_line& line, const held_assignment& held,
                         int bit_min_new) {
  std::fputs(line.assignment.kind == KIND_FERMAT ? "FermatFactor=" : "MMFactor=", temp);
  if (line.assignment.assignment_key[0] != '\0') std::fprintf(temp, "%s,", line.assignment.assignment_key);
  std::fprintf(temp, "%u,%u,", held.exponent, static_cast<unsigned>(bit_min_new));
  if (line.assignment.k_max != 0) {
    std::fprintf(temp, "%llu", static_cast<unsigned long long>(line.assignment.k_max));
  } else {
    std::fprintf(temp, "%u", static_cast<unsigned>(held.bit_max));
  }
  return copy_original(file, line.start + (line.tail - line.copy), line.end, temp);
}

struct copy_result {
  bool read_ok;
  bool found;
};

// Writes the new work file: every line but the assignment (rewritten when bit_min_new is
// not 0) and, when it is removed, the lines of its comment block from block_start on.
// A line dropped behind a kept part of its file line leaves that line its line end, so
// that the next line is not joined to it.
copy_result copy_work_file(FILE* file, FILE* temp, const held_assignment& held, unsigned block_start,
                           int bit_min_new) {
  copy_result result{true, false};
  unsigned line_number = 0;
  bool inside_kept_line = false;
  work_line line{};
  while (result.read_ok && read_work_line(file, line)) {
    ++line_number;
    const bool is_assignment = line.code == LINE_OK && !result.found && matches(line.assignment, held, false);
    if (is_assignment) result.found = true;
    const bool ends_line = line.line_end < line.end;
    if (is_assignment && bit_min_new != 0) {
      result.read_ok = write_modified_line(file, temp, line, held, bit_min_new);
      inside_kept_line = !ends_line;
    } else if (!is_assignment && (line.code == LINE_OK || result.found || line_number < block_start)) {
      result.read_ok = copy_original(file, line.start, line.end, temp);
      inside_kept_line = !ends_line;
    } else if (inside_kept_line && ends_line) {
      result.read_ok = copy_original(file, line.line_end, line.end, temp);
      inside_kept_line = false;
    }
  }
  return result;
}

// Back to the top for the second pass; a stream that cannot seek is opened again.
FILE* rewind_work_file(FILE* file, const char* work_file) {
  if (std::fseek(file, 0, SEEK_SET) == 0) return file;
  std::fclose(file);
  return std::fopen(work_file, "rb");
}

}  // namespace

int clear_assignment(const char* work_file, int is_fermat, uint32_t exponent, int bit_min, int bit_max,
                     uint64_t k_min, uint64_t k_max, int bit_min_new) {
  // Binary: lines the rewrite does not touch are copied byte for byte, line ends included.
  FILE* file = std::fopen(work_file, "rb");
  if (file == nullptr) return QUEUE_CANT_OPEN_WORKFILE;
  FILE* temp = open_replacement(WORK_FILE_TEMP_NAME);
  if (temp == nullptr) {
    std::fclose(file);
    return QUEUE_CANT_OPEN_TEMPFILE;
  }

  const held_assignment held{is_fermat, exponent, bit_min, bit_max, k_min, k_max};
  const bool modify = bit_min < bit_min_new && bit_min_new < bit_max;
  const unsigned block_start = modify ? no_block : find_block_start(file, held);
  file = rewind_work_file(file, work_file);
  if (file == nullptr) {
    std::fclose(temp);
    return QUEUE_CANT_OPEN_WORKFILE;
  }
  const copy_result copied = copy_work_file(file, temp, held, block_start, modify ? bit_min_new : 0);
  std::fclose(file);

  if (!copied.read_ok) {
    std::fclose(temp);
    std::remove(WORK_FILE_TEMP_NAME);
    return QUEUE_CANT_OPEN_WORKFILE;
  }
  if (!copied.found) {
    // The work file stays as it was; the temporary file keeps the copy that was written.
    std::fclose(temp);
    return QUEUE_NOT_FOUND;
  }
  const replace_result replaced = commit_replacement(temp, WORK_FILE_TEMP_NAME, work_file);
  if (replaced == replace_result::write_failed) return QUEUE_CANT_OPEN_TEMPFILE;
  if (replaced == replace_result::rename_failed) return QUEUE_CANT_RENAME;
  return QUEUE_OK;
}
