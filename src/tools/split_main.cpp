// grel-split: writes the work lines of the pieces of an assignment, one a line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/split.h"

namespace {

int usage() {
  std::printf("usage: grel-split PIECES 'ASSIGNMENT'\n"
              "  writes PIECES work lines whose k ranges, as grel reads them, tile the k range of\n"
              "  ASSIGNMENT (an MMFactor= or FermatFactor= line); a report goes to standard error\n");
  return 2;
}

// Takes the text only if strtoull reads it to its end, so "12x" and an empty argument fail and
// leave count unchanged.
bool read_count(const char* text, uint64_t& count) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // strtoull accepts a minus sign and wraps the value, so without the test of the first character
  // "-1" would come back as 2^64 - 1.
  if (end == text || *end != '\0' || text[0] == '-') return false;
  count = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = 0;
  if (argc != 3 || !read_count(argv[1], count)) return usage();
  const std::string text = argv[2];
  work_line whole;
  const int code = read_work_line(text, whole);
  if (code != LINE_OK) {
    // No newline here: print_refusal goes on with the reason on the same line.
    std::printf("grel-split: grel would skip \"%s\": ", text.c_str());
    print_refusal(text, code);
    return 1;
  }
  const split_result result = split_assignment(whole, count);
  if (!result.error.empty()) {
    std::printf("grel-split: %s\n", result.error.c_str());
    return 1;
  }
  // The report goes to stderr so that after a successful split stdout holds just the work lines
  // and can be redirected into a work file.
  std::fprintf(stderr, "%s, k %llu to %llu, in %zu pieces:\n", assignment_name(whole).c_str(),
               static_cast<unsigned long long>(whole.range.lo), static_cast<unsigned long long>(whole.range.hi),
               result.pieces.size());
  for (const piece& p : result.pieces) {
    std::printf("%s\n", p.line.c_str());
    // Both ends belong to the piece, hence the + 1: k 5 to 9 counts 5.
    std::fprintf(stderr, "  k %llu to %llu (%llu k)", static_cast<unsigned long long>(p.range.lo),
                 static_cast<unsigned long long>(p.range.hi),
                 static_cast<unsigned long long>(p.range.hi - p.range.lo + 1));
    if (p.overlap > 0) {
      std::fprintf(stderr, ", sharing %llu k with the piece before", static_cast<unsigned long long>(p.overlap));
    }
    std::fprintf(stderr, "\n");
  }
  return 0;
}
