// grel-cover: tells from results.txt files whether an assignment's k range is finished.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/coverage.h"

namespace {

// Command-line front end of the coverage check: parses the assignment, feeds each results file to
// one coverage_check, then prints its report. Bad usage, a refused or empty assignment and an
// unreadable file end the run with code 2 before any report is printed.
int usage() {
  std::printf("usage: grel-cover 'ASSIGNMENT' RESULTS...\n"
              "  reports which parts of the k range of ASSIGNMENT the summary lines of the results\n"
              "  files (\"-\" for standard input) finish, which are missing or done twice, and the\n"
              "  factors found; exit code 0 only when the whole range is finished\n");
  return 2;
}

// The %llu format needs exactly unsigned long long, while uint64_t is unsigned long on some
// platforms.
unsigned long long ull(uint64_t value) { return static_cast<unsigned long long>(value); }

void print_ranges(const char* what, const std::vector<k_range>& ranges) {
  for (const k_range& r : ranges) {
    // Both ends belong to the range, hence the + 1: k 1000 to 1999 is 1000 k.
    std::printf("%s k %llu to %llu (%llu k)\n", what, ull(r.lo), ull(r.hi), ull(r.hi - r.lo + 1));
  }
}

void print_report(const std::string& name, const coverage_report& r) {
  std::printf("%s, k %llu to %llu\n", name.c_str(), ull(r.range.lo), ull(r.range.hi));
  print_ranges("finished:", r.finished);
  print_ranges("missing:", r.missing);
  for (const duplicated_part& d : r.duplicated) {
    std::printf("%s k %llu to %llu (%llu k, %d times)%s\n", d.shared_boundary ? "shared:" : "duplicated:",
                ull(d.range.lo), ull(d.range.hi), ull(d.range.hi - d.range.lo + 1), d.times,
                d.shared_boundary ? ", a boundary work lines cannot split" : "");
  }
  for (const found_factor& f : r.factors) {
    std::printf("factor: %s (k %llu) at %s%s\n", f.q.c_str(), ull(f.k), f.where.c_str(),
                f.confirmed ? "" : ", no summary counts it");
  }
  for (const std::string& note : r.notes) std::printf("note: %s\n", note.c_str());
  for (const std::string& problem : r.problems) std::printf("problem: %s\n", problem.c_str());
  std::printf("%s\n", r.complete() ? "complete" : "not complete");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string text = argv[1];
  work_line assignment;
  const int code = read_work_line(text, assignment);
  if (code != LINE_OK) {
    std::printf("grel-cover: grel would skip \"%s\": ", text.c_str());
    print_refusal(text, code);
    return 2;
  }
  // Must be caught here: for an empty range the report lists nothing as missing, so it could pass
  // as complete.
  if (assignment.range.lo > assignment.range.hi) {
    std::printf("grel-cover: the k range of \"%s\" is empty\n", text.c_str());
    return 2;
  }
  // One check takes in all the files, so stages finished in different files add up to one range.
  // Factor lines still waiting for a summary do not carry over, as each read settles them at its
  // end.
  coverage_check check(assignment);
  for (int i = 2; i < argc; ++i) {
    const bool from_stdin = std::strcmp(argv[i], "-") == 0;
    const std::string source = from_stdin ? "(standard input)" : argv[i];
    // A read that fails (a directory opens, then fails to read, with EISDIR) must not pass
    // for an empty results file.
    errno = 0;
    bool read_failed = false;
    if (from_stdin) {
      check.read(std::cin, source);
      read_failed = std::cin.bad() || std::ferror(stdin) != 0;
    } else {
      std::ifstream file(source);
      if (!file) {
        std::printf("grel-cover: can't open \"%s\"\n", source.c_str());
        return 2;
      }
      check.read(file, source);
      // The reading loop stops the same way at the end of a file and on an error; only bad() tells
      // them apart, since failbit is set at a normal end too.
      read_failed = file.bad();
    }
    if (read_failed) {
      std::printf("grel-cover: can't read \"%s\": %s\n", source.c_str(), std::strerror(errno));
      return 2;
    }
  }
  const coverage_report report = check.report();
  print_report(assignment_name(assignment), report);
  // Code 1 means the files were read but the range is not settled: a part is missing, a part was
  // done twice avoidably, or a line raised a problem.
  return report.complete() ? 0 : 1;
}
