#include "checkpoint/checkpoint.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/run_state.h"
#include "tf/candidate_space.h"
#include "workfile/file_replace.h"
#include "workfile/regular_file.h"

namespace {

// Text sizes: a checkpoint line is under 100 characters; only that much is read back.
constexpr size_t line_size = 128;
constexpr size_t bytes_read = 99;
constexpr size_t header_limit = 70;  // a longer header leaves too little room in what is read
constexpr size_t name_size = 32;
constexpr unsigned highest_class = NUM_CLASSES - 1;

void checkpoint_name(int is_fermat, uint32_t exponent, char (&name)[name_size]) {
  std::snprintf(name, sizeof name, "%s%u.ckp", is_fermat ? "F" : "M", exponent);
}

// The stage's identity, up to and including the colon behind the version. Only the low
// 32 bits of the k bounds take part, so writer and reader always agree.
size_t format_header(char (&header)[line_size], int is_fermat, uint32_t exponent, int bit_min,
                     int bit_max_stage, uint32_t k_min_low, uint32_t k_max_low) {
  const k_range range = effective_k_range(is_fermat, exponent, bit_min, bit_max_stage, k_min_low, k_max_low);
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

}  // namespace

void checkpoint_write(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage, uint32_t k_min_low,
                      uint32_t k_max_low, int last_class, int factor_total) {
  char name[name_size];
  checkpoint_name(is_fermat, exponent, name);
  char header[line_size];
  format_header(header, is_fermat, exponent, bit_min, bit_max_stage, k_min_low, k_max_low);
  char line[line_size];
  format_line(line, header, last_class, factor_total);

  // Written beside the checkpoint and renamed over it, so a crash keeps the previous one.
  char temp_name[name_size + 4];
  std::snprintf(temp_name, sizeof temp_name, "%s.tmp", name);
  FILE* temp = open_replacement(temp_name);
  if (temp != nullptr) {
    std::fputs(line, temp);
    const replace_result replaced = commit_replacement(temp, temp_name, name);
    if (replaced == replace_result::done) return;
    if (replaced == replace_result::rename_failed) std::remove(temp_name);
  }
  std::printf("WARNING, could not write checkpoint file \"%s\"\n", name);
}

int checkpoint_read(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage, uint32_t k_min_low,
                    uint32_t k_max_low, int nocheck, int& last_class, int& factor_total) {
  last_class = -1;
  factor_total = 0;
  char name[name_size];
  checkpoint_name(is_fermat, exponent, name);
  // A FIFO or device in the checkpoint's place would block or never end.
  FILE* file = open_regular_file(name, "rb");
  if (file == nullptr) return 0;
  char text[bytes_read + 1] = {};
  const size_t length = std::fread(text, 1, bytes_read, file);
  std::fclose(file);
  if (length == 0) return 0;

  char header[line_size];
  const size_t header_length =
      format_header(header, is_fermat, exponent, bit_min, bit_max_stage, k_min_low, k_max_low);
  if (header_length >= header_limit || std::strncmp(text, header, header_length) != 0) return 0;

  const char* numbers = text + header_length;
  if (read_int(numbers, last_class)) read_int(numbers, factor_total);
  // As unsigned, so that -1 (nothing read) fails too.
  if (static_cast<unsigned>(last_class) > highest_class || factor_total < 0) return 0;
  if (nocheck) return 1;

  char expected[line_size];
  format_line(expected, header, last_class, factor_total);
  return std::strcmp(text, expected) == 0 ? 1 : 0;
}

void checkpoint_delete(int is_fermat, uint32_t exponent) {
  char name[name_size];
  checkpoint_name(is_fermat, exponent, name);
  if (std::remove(name) != 0 && errno != ENOENT) {
    std::printf("WARNING: can't delete the checkpoint file \"%s\"\n", name);
  }
}
