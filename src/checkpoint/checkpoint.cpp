// The checkpoint file M<p>.ckp or F<e>.ckp: its line written and read back, a bad one set aside.
#include "checkpoint/checkpoint.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/version.h"
#include "tf/candidate_space.h"
#include "workfile/file_replace.h"
#include "workfile/regular_file.h"

namespace {

// Text sizes: a checkpoint line is under 100 characters; only that much is read back.
constexpr size_t line_size = 128;
constexpr size_t bytes_read = 99;
constexpr size_t header_limit = 70;  // a longer header leaves too little room in what is read
constexpr size_t name_size = 32;
constexpr size_t checksum_width = 9;  // " %08X"

struct file_names {
  char checkpoint[name_size];
  char temporary[name_size + 4];
  char set_aside[name_size + 4];
};

file_names names_of(int is_fermat, uint32_t exponent) {
  file_names names{};
  std::snprintf(names.checkpoint, sizeof names.checkpoint, "%s%u.ckp", is_fermat ? "F" : "M", exponent);
  std::snprintf(names.temporary, sizeof names.temporary, "%s.tmp", names.checkpoint);
  std::snprintf(names.set_aside, sizeof names.set_aside, "%s.bad", names.checkpoint);
  return names;
}

// The stage's identity, up to and including the colon behind the version: the k range
// that the stage processes, in full. Below 2^32 it reads as it did when only the low 32
// bits of the k bounds took part.
size_t format_header(char (&header)[line_size], uint32_t exponent, int bit_min, int bit_max_stage,
                     const k_range& range) {
  const int length = std::snprintf(header, sizeof header, "%u %d %d %llu %llu %d %s:", exponent, bit_min,
                                   bit_max_stage, static_cast<unsigned long long>(range.lo),
                                   static_cast<unsigned long long>(range.hi), NUM_CLASSES, GREL_VERSION);
  return static_cast<size_t>(length);
}

// The whole line: header, class and factor total, checksum of all before it.
void format_line(char (&line)[line_size], const char* header, int last_class, int factor_total) {
  int length = std::snprintf(line, sizeof line, "%s %d %d", header, last_class, factor_total);
  const uint32_t crc = checkpoint_crc32(line, static_cast<size_t>(length));
  std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " %08X", crc);
}

// One decimal int as "%d" reads it; false, leaving value alone, when there is none.
bool read_int(const char*& text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
  value = static_cast<int>(number);
  text = end;
  return true;
}

// True when the text ends in the checksum of all before it, whatever stage it is of.
bool checksum_matches(const char* text, size_t length) {
  if (length <= checksum_width || text[length - checksum_width] != ' ') return false;
  char expected[checksum_width + 1];
  std::snprintf(expected, sizeof expected, " %08X", checkpoint_crc32(text, length - checksum_width));
  return std::strcmp(text + length - checksum_width, expected) == 0;
}

// An intact line of some stage that records its summary as written.
bool records_finished_stage(const char* text, size_t length) {
  const char* colon = std::strchr(text, ':');
  int last_class = -1;
  const char* numbers = colon == nullptr ? nullptr : colon + 1;
  return checksum_matches(text, length) && numbers != nullptr && read_int(numbers, last_class) &&
         last_class == CHECKPOINT_SUMMARY_WRITTEN;
}

// Each k of a class can be a factor once: a factor total above the candidates of the
// tested classes through last_class cannot have been counted.
uint64_t candidates_through(int is_fermat, uint32_t exponent, const k_range& range, int last_class) {
  if (range.hi < range.lo) return 0;
  const uint64_t width = range.hi - range.lo;
  uint64_t candidates = 0;
  for (int c = 0; c <= last_class && c < NUM_CLASSES; ++c) {
    const auto offset = static_cast<uint64_t>(c);
    if (offset > width || !class_is_tested(is_fermat, exponent, range.lo, c)) continue;
    candidates += (width - offset) / NUM_CLASSES + 1;
  }
  return candidates;
}

const char* reason_text(checkpoint_status status) {
  switch (status) {
    case checkpoint_status::other_stage:
      return "it is of another stage or k range";
    case checkpoint_status::damaged:
      return "its checksum does not match";
    case checkpoint_status::impossible_values:
      return "its class or factor total is impossible for this stage";
    case checkpoint_status::not_regular:
      return "it is not a regular file";
    default:
      return "";
  }
}

void remove_quietly(const char* name) {
  if (std::remove(name) != 0 && errno != ENOENT) {
    std::printf("WARNING: can't delete the checkpoint file \"%s\"\n", name);
  }
}

}  // namespace

void checkpoint_write(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage, uint64_t k_min,
                      uint64_t k_max, int last_class, int factor_total) {
  const file_names names = names_of(is_fermat, exponent);
  char header[line_size];
  format_header(header, exponent, bit_min, bit_max_stage,
                effective_k_range(is_fermat, exponent, bit_min, bit_max_stage, k_min, k_max));
  char line[line_size];
  format_line(line, header, last_class, factor_total);

  // Written beside the checkpoint and renamed over it, so a crash keeps the previous one.
  FILE* temp = open_replacement(names.temporary);
  if (temp != nullptr) {
    std::fputs(line, temp);
    const replace_result replaced = commit_replacement(temp, names.temporary, names.checkpoint);
    if (replaced == replace_result::done) return;
    if (replaced == replace_result::rename_failed) std::remove(names.temporary);
  }
  std::printf("WARNING, could not write checkpoint file \"%s\"\n", names.checkpoint);
}

checkpoint_status checkpoint_read(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage,
                                  uint64_t k_min, uint64_t k_max, int nocheck, int& last_class,
                                  int& factor_total) {
  last_class = -1;
  factor_total = 0;
  const file_names names = names_of(is_fermat, exponent);
  // A FIFO or device in the checkpoint's place would block or never end.
  FILE* file = open_regular_file(names.checkpoint, "rb");
  if (file == nullptr) {
    return exists_but_not_regular(names.checkpoint) ? checkpoint_status::not_regular : checkpoint_status::absent;
  }
  char text[bytes_read + 1] = {};
  const size_t length = std::fread(text, 1, bytes_read, file);
  std::fclose(file);
  const size_t text_length = std::strlen(text);

  const k_range range = effective_k_range(is_fermat, exponent, bit_min, bit_max_stage, k_min, k_max);
  char header[line_size];
  const size_t header_length = format_header(header, exponent, bit_min, bit_max_stage, range);
  if (length == 0 || header_length >= header_limit || std::strncmp(text, header, header_length) != 0) {
    if (records_finished_stage(text, text_length)) return checkpoint_status::finished_other;
    if (!nocheck && !checksum_matches(text, text_length)) return checkpoint_status::damaged;
    return checkpoint_status::other_stage;
  }

  const char* numbers = text + header_length;
  if (read_int(numbers, last_class)) read_int(numbers, factor_total);
  if (!nocheck) {
    char expected[line_size];
    format_line(expected, header, last_class, factor_total);
    if (std::strcmp(text, expected) != 0) return checkpoint_status::damaged;
  }
  // As unsigned, so that -1 (nothing read) fails too.
  if (static_cast<unsigned>(last_class) > static_cast<unsigned>(CHECKPOINT_SUMMARY_WRITTEN) || factor_total < 0 ||
      static_cast<uint64_t>(factor_total) > candidates_through(is_fermat, exponent, range, last_class)) {
    return checkpoint_status::impossible_values;
  }
  return checkpoint_status::valid;
}

void checkpoint_clear_unusable(int is_fermat, uint32_t exponent, checkpoint_status status) {
  const file_names names = names_of(is_fermat, exponent);
  remove_quietly(names.temporary);
  if (status == checkpoint_status::absent || status == checkpoint_status::valid) return;
  if (status == checkpoint_status::finished_other) {
    remove_quietly(names.checkpoint);
    return;
  }
  // Kept, so that a stage of days is not lost to a mistaken edit of the work file.
  if (std::rename(names.checkpoint, names.set_aside) == 0) {
    std::printf("WARNING: checkpoint file \"%s\" not used: %s; kept as \"%s\"\n", names.checkpoint,
                reason_text(status), names.set_aside);
  } else {
    std::printf("WARNING: checkpoint file \"%s\" not used: %s; can't rename it to \"%s\"\n", names.checkpoint,
                reason_text(status), names.set_aside);
  }
}

void checkpoint_delete(int is_fermat, uint32_t exponent) {
  const file_names names = names_of(is_fermat, exponent);
  remove_quietly(names.checkpoint);
  remove_quietly(names.temporary);
}
