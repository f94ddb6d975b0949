// clear_assignment / modify_assignment: the work file is copied line by line into the
// temporary file, with the assignment removed or rewritten, and the copy then replaces it.
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "workfile/appended_lines.h"
#include "workfile/assignment_line.h"
#include "workfile/assignment_queue.h"
#include "workfile/file_replace.h"
#include "workfile/regular_file.h"
#include "workfile/temp_file_guard.h"
#include "workfile/work_file_path.h"

// Work files over 2 GiB have offsets beyond a 32-bit long.
static_assert(sizeof(off_t) == 8, "the work file is built with 64-bit file offsets");

namespace {

// "No comment block": after every line number.
constexpr unsigned no_block = UINT_MAX;

// The temporary file when the work file itself bears WORK_FILE_TEMP_NAME.
constexpr const char* second_temp_name = "__worktodo__.tmp.tmp";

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
  off_t start;
  off_t end;
  off_t line_end;  // where its "\n" or "\r\n" begins; end when it has none
};

// Reads the last bytes of start..end again; the file is left at end.
off_t find_line_end(FILE* file, off_t start, off_t end) {
  const off_t from = std::max(start, end - 2);
  char last[2] = {};
  const size_t count = static_cast<size_t>(end - from);
  if (from < 0 || fseeko(file, from, SEEK_SET) != 0 || std::fread(last, 1, count, file) != count ||
      count == 0 || last[count - 1] != '\n') {
    return end;
  }
  return count == 2 && last[0] == '\r' ? end - 2 : end - 1;
}

bool read_work_line(FILE* file, work_line& line) {
  char text[LINE_BUFFER_SIZE];
  line.start = ftello(file);
  if (std::fgets(text, sizeof text, file) == nullptr) return false;
  line.code = parse_assignment_line(file, text, line.assignment, line.copy, &line.tail);
  line.end = ftello(file);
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

// Only comment and blank lines can go with a removed assignment; every other line, also
// one that grel cannot read, is the user's and stays.
bool may_go_with_block(int code) { return code == LINE_COMMENT || code == LINE_BLANK; }

// The number of the first line of the comment block above the assignment: the lines back
// to the nearest line that is neither a comment nor blank, or else back to the first blank
// line of the file.
unsigned find_block_start(FILE* file, const held_assignment& held) {
  unsigned block_start = no_block;
  unsigned line_number = 0;
  work_line line{};
  while (read_work_line(file, line)) {
    ++line_number;
    if (line.code == LINE_BLANK) {
      if (block_start == no_block) block_start = line_number + 1;
    } else if (line.code == LINE_OK && matches(line.assignment, held, true)) {
      return std::min(block_start, line_number);
    } else if (!may_go_with_block(line.code)) {
      block_start = line_number + 1;
    }
  }
  return block_start;
}

// The bytes from..to of the work file; the work file is left just behind them.
bool read_original(FILE* file, off_t from, off_t to, std::string& bytes) {
  bytes.clear();
  if (from < 0 || to < from || fseeko(file, from, SEEK_SET) != 0) return false;
  char buffer[4096];
  off_t left = to - from;
  while (left > 0) {
    const size_t chunk = static_cast<size_t>(std::min<off_t>(left, sizeof buffer));
    if (std::fread(buffer, 1, chunk, file) != chunk) return false;
    bytes.append(buffer, chunk);
    left -= static_cast<off_t>(chunk);
  }
  return true;
}

bool copy_original(FILE* file, off_t from, off_t to, FILE* temp) {
  std::string bytes;
  if (!read_original(file, from, to, bytes)) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), temp);
  return true;
}

// True when the work file's reader takes text as one line holding the assignment at
// bit_min_new, with the same key and bounds as the line it replaces.
bool reads_back(const std::string& text, const Assignment& old_line, uint32_t exponent, int bit_min_new) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (file == nullptr) return false;
  char line[LINE_BUFFER_SIZE];
  Assignment parsed{};
  bool same = std::fgets(line, sizeof line, file) != nullptr && parse_assignment_line(file, line, parsed) == LINE_OK;
  same = same && std::fgetc(file) == EOF;
  std::fclose(file);
  return same && parsed.kind == old_line.kind && parsed.exponent == exponent && parsed.bit_min == bit_min_new &&
         parsed.bit_max == old_line.bit_max && parsed.k_min == 0 && parsed.k_max == old_line.k_max &&
         std::strcmp(parsed.assignment_key, old_line.assignment_key) == 0;
}

// The third number as the line spells it: behind the last comma before the tail.
std::string upper_bound_text(const work_line& line) {
  const std::string before_tail(line.copy, static_cast<size_t>(line.tail - line.copy));
  size_t start = before_tail.rfind(',') + 1;
  while (start < before_tail.size() && (before_tail[start] == ' ' || before_tail[start] == '\t')) ++start;
  return before_tail.substr(start);
}

// The assignment starting at bit_min_new: the keyword in its own spelling, the key, the
// exponent, the new bit level, the upper bound as a bit level or in whole digits, the line's
// tail. Where that would not read back as the same assignment (text glued to the number, a
// line grown too long), the upper bound keeps the line's own text; where the line is still
// too long, the comment tail goes.
// The tail is copied from the file, which holds it whole even where it has a zero byte.
// Empty when no form reads back.
std::string modified_line(FILE* file, const work_line& line, const held_assignment& held, int bit_min_new,
                          bool& tail_dropped) {
  const Assignment& old_line = line.assignment;
  std::string head = old_line.kind == KIND_FERMAT ? "FermatFactor=" : "MMFactor=";
  if (old_line.assignment_key[0] != '\0') head += std::string(old_line.assignment_key) + ",";
  head += std::to_string(held.exponent) + "," + std::to_string(bit_min_new) + ",";
  const std::string digits =
      old_line.k_max != 0 ? std::to_string(old_line.k_max) : std::to_string(static_cast<unsigned>(held.bit_max));
  std::string tail;
  std::string line_end;
  if (!read_original(file, line.start + (line.tail - line.copy), line.line_end, tail) ||
      !read_original(file, line.line_end, line.end, line_end)) {
    return {};
  }
  // A line with a zero byte may stop the reader before its end, which it then reads as a
  // line of its own; a line end keeps that rest apart from the rewritten line.
  if (line_end.empty() && std::fgetc(file) != EOF) line_end.push_back('\n');
  if (fseeko(file, line.end, SEEK_SET) != 0) return {};
  const std::string upper_bounds[] = {digits, upper_bound_text(line)};
  for (const std::string& ending : {tail + line_end, line_end}) {
    for (const std::string& upper : upper_bounds) {
      const std::string text = head + upper + ending;
      if (reads_back(text, old_line, held.exponent, bit_min_new)) {
        tail_dropped = ending.size() < tail.size() + line_end.size();
        return text;
      }
    }
  }
  return {};
}

struct copy_result {
  bool read_ok;
  bool found;
  bool too_long;  // the modified line cannot be written so that it reads back
  bool tail_dropped;
  unsigned line_number;  // of the assignment
  off_t copied_whole_from;  // from here on, the file's bytes went to the copy unchanged
};

// Writes the new work file: every line but the assignment (rewritten when bit_min_new is
// not 0) and, when it is removed, the comment and blank lines of its block from block_start
// on. A line dropped behind a kept part of its file line leaves that line its line end, so
// that the next line is not joined to it; behind a part that is not a comment or blank, the
// rest of the file line stays whole.
copy_result copy_work_file(FILE* file, FILE* temp, const held_assignment& held, unsigned block_start,
                           int bit_min_new) {
  copy_result result{true, false, false, false, 0, 0};
  unsigned line_number = 0;
  bool inside_kept_line = false;
  bool rest_of_line_stays = false;
  work_line line{};
  while (result.read_ok && !result.too_long && read_work_line(file, line)) {
    ++line_number;
    const bool is_assignment = line.code == LINE_OK && !result.found && matches(line.assignment, held, false);
    if (is_assignment) {
      result.found = true;
      result.line_number = line_number;
      result.copied_whole_from = line.end;
    }
    const bool ends_line = line.line_end < line.end;
    const bool stays = rest_of_line_stays || !may_go_with_block(line.code);
    if (is_assignment && bit_min_new != 0) {
      const std::string text = modified_line(file, line, held, bit_min_new, result.tail_dropped);
      result.too_long = text.empty();
      std::fwrite(text.data(), 1, text.size(), temp);
      inside_kept_line = !ends_line;
    } else if (!is_assignment && (stays || result.found || line_number < block_start)) {
      result.read_ok = copy_original(file, line.start, line.end, temp);
      inside_kept_line = !ends_line;
      rest_of_line_stays = stays && !ends_line;
    } else if (inside_kept_line && ends_line) {
      result.read_ok = copy_original(file, line.line_end, line.end, temp);
      inside_kept_line = false;
    }
    if (ends_line) rest_of_line_stays = false;
  }
  return result;
}

// Back to the top for the second pass; a stream that cannot seek is opened again.
FILE* rewind_work_file(FILE* file, const char* work_file) {
  if (fseeko(file, 0, SEEK_SET) == 0) return file;
  std::fclose(file);
  return open_regular_file(work_file, "rb");
}

bool same_file(const struct stat& a, const std::string& name) {
  struct stat b {};
  return stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Beside the work file, so that the rename stays within its file system; never the work
// file itself.
std::string temp_name_for(const struct stat& work_file_status, const std::string& replaced) {
  const std::string temp_name = beside(replaced, WORK_FILE_TEMP_NAME);
  return same_file(work_file_status, temp_name) ? beside(replaced, second_temp_name) : temp_name;
}

}  // namespace

int clear_assignment(const char* work_file, int is_fermat, uint32_t exponent, int bit_min, int bit_max,
                     uint64_t k_min, uint64_t k_max, int bit_min_new) {
  // Binary: lines the rewrite does not touch are copied byte for byte, line ends included.
  FILE* file = open_regular_file(work_file, "rb");
  if (file == nullptr) return QUEUE_CANT_OPEN_WORKFILE;
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) {
    std::fclose(file);
    return QUEUE_CANT_OPEN_WORKFILE;
  }
  const std::string replaced = resolved_work_file(work_file);
  const std::string temp_name = temp_name_for(status, replaced);
  temp_file_guard guard;
  FILE* temp = guard.take(temp_name) ? open_replacement(temp_name.c_str()) : nullptr;
  if (temp == nullptr) {
    std::fclose(file);
    return QUEUE_CANT_OPEN_TEMPFILE;
  }
  fchmod(fileno(temp), status.st_mode & 07777);

  const held_assignment held{is_fermat, exponent, bit_min, bit_max, k_min, k_max};
  const bool modify = bit_min < bit_min_new && bit_min_new < bit_max;
  const unsigned block_start = modify ? no_block : find_block_start(file, held);
  file = rewind_work_file(file, work_file);
  if (file == nullptr) {
    std::fclose(temp);
    return QUEUE_CANT_OPEN_WORKFILE;
  }
  const copy_result copied = copy_work_file(file, temp, held, block_start, modify ? bit_min_new : 0);
  off_t copied_to = ftello(file);

  if (!copied.read_ok || copied.too_long) {
    std::fclose(file);
    std::fclose(temp);
    std::remove(temp_name.c_str());
    if (copied.too_long) {
      std::printf("ERROR: line %u of \"%s\" cannot be rewritten so that grel reads it back; it is left as it was\n",
                  copied.line_number, work_file);
      return QUEUE_LINE_TOO_LONG;
    }
    return QUEUE_CANT_OPEN_WORKFILE;
  }
  if (!copied.found) {
    // The work file stays as it was; the temporary file keeps the copy that was written.
    std::fclose(file);
    std::fclose(temp);
    return QUEUE_NOT_FOUND;
  }
  if (copied.tail_dropped) {
    std::printf("WARNING: line %u of \"%s\" would be too long with its comment, the comment is dropped\n",
                copied.line_number, work_file);
  }
  // The work file stays open until it is replaced, so that what is appended to it meanwhile
  // is carried over.
  replace_step_reached(replace_step::work_file_copied);
  if (copied_to < 0 || !copy_appended(fileno(file), copied.copied_whole_from, copied_to, temp)) {
    std::fclose(file);
    std::fclose(temp);
    std::remove(temp_name.c_str());
    return QUEUE_CANT_OPEN_WORKFILE;
  }
  const replace_result result = commit_replacement(temp, temp_name.c_str(), replaced.c_str());
  if (result == replace_result::done) carry_over_late_appends(fileno(file), copied_to, replaced.c_str(), work_file);
  std::fclose(file);
  if (result == replace_result::write_failed) return QUEUE_CANT_OPEN_TEMPFILE;
  if (result == replace_result::rename_failed) return QUEUE_CANT_RENAME;
  return QUEUE_OK;
}
