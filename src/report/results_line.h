// One line of a results.txt file read back as grel writes it (results.h): factor lines,
// the "additional factors" line, summary lines and time stamps.
#pragma once

#include <cstdint>
#include <string>

enum class results_line_kind { blank, timestamp, factor, additional_factors, summary, garbled };

struct results_line {
  results_line_kind kind = results_line_kind::garbled;
  // From the "UID: user/computer, " prefix; empty without one.
  std::string user_id;
  std::string computer_id;
  std::string name;     // MM31, F34 or k*2^36+1, as the line names the number
  std::string version;  // of grel, from the marker in brackets
  std::string kernel;   // from the marker in brackets
  int bit_max_stage = 0;
  // Factor lines.
  std::string factor;  // decimal
  int bit_min = 0;
  bool ends_early = false;  // the "*" flag: the stage stopped after this factor's class
  // "additional factors" lines and summaries.
  int factor_count = 0;
  // Summaries.
  uint64_t k_lo = 0;
  uint64_t k_hi = 0;
  bool partially_tested = false;
  // Time stamp lines: "Www Mmm DD hh:mm:ss YYYY", empty when the clock could not be read.
  std::string time;
};

// Reads one line (without its newline); a line of no form grel writes is garbled.
results_line read_results_line(const std::string& text);
