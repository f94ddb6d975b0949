// Which parts of an assignment's k range the summary lines of results.txt files prove
// finished, which are missing or done more than once, and the factors found.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "report/results_line.h"
#include "tools/work_line.h"

struct duplicated_part {
  k_range range;
  int times;
  // One k at 10^15 or more where one line ends and the next begins: work lines
  // cannot split there without sharing it.
  bool shared_boundary;
};

struct found_factor {
  std::string q;
  uint64_t k;
  std::string where;  // file:line of its first factor line
  bool confirmed;     // a summary of its stage counts it
};

struct coverage_report {
  k_range range;
  std::vector<k_range> finished;
  std::vector<k_range> missing;
  std::vector<duplicated_part> duplicated;
  std::vector<found_factor> factors;
  std::vector<std::string> problems;  // lines that count for nothing, and why
  std::vector<std::string> notes;     // partially tested summaries, other numbers

  // The whole range finished, nothing done twice that work lines could avoid, no problem.
  bool complete() const;
};

class coverage_check {
 public:
  explicit coverage_check(const work_line& assignment);

  // Reads one results file (or several, concatenated); source names it in the report.
  void read(std::istream& in, const std::string& source);

  coverage_report report() const;

 private:
  struct pending_factor {
    results_line line;
    std::string where;
  };
  struct pending_extra {
    int count;
    std::string where;
  };
  struct finished_stage {
    k_range range;
    std::string where;
  };

  void read_summary(const results_line& line, const std::string& where);
  std::vector<found_factor> claim_factor_lines(const results_line& summary);
  std::string stage_mismatch(const results_line& line, const char* what) const;
  std::string factor_line_mismatch(const results_line& line, uint64_t k) const;
  void read_unclaimed(const pending_factor& f);
  void add_factor(const found_factor& f);
  void end_of_source();

  work_line assignment_;
  std::string name_;
  // Factor lines of any number, until a summary of their stage follows.
  std::vector<pending_factor> pending_;
  std::vector<pending_extra> pending_extra_;
  std::vector<finished_stage> stages_;
  std::vector<found_factor> factors_;
  std::vector<std::string> problems_;
  std::vector<std::string> notes_;
  int other_numbers_ = 0;
};
