// Reads back the lines of results.txt that results.cpp writes, with the k units of the
// k range text; the tools that collect results from many machines read them so.
#include "report/results_line.h"

// GCC 12 with the sanitizers reports members of std::function inside std::regex's own
// code as maybe uninitialized; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <regex>

#include "report/k_range_text.h"

namespace {

// "UID: user/computer, " stands before every results line when both are set; it is
// captured as the first two groups of each form.
const std::string uid = "(?:UID: ([^/]*)/([^,]*), )?";
const std::string marker_tail = " (\\S+) (.+)\\]$";

// A k of the summary's k range text: digits and, maybe, the suffix of a unit.
std::string k_form() {
  std::string suffixes;
  for (const k_unit& unit : K_UNITS) suffixes += unit.suffix;
  return "([0-9]+)([" + suffixes + "]?)";
}

const std::regex factor_form("^" + uid + "(\\S+) has a factor: ([0-9]+) \\[TF:([0-9]+):([0-9]+)(\\*?):grel" +
                             marker_tail);
const std::regex additional_form("^" + uid + "(\\S+): ([0-9]+) additional factors not shown$");
const std::regex summary_form("^" + uid + "(?:no factor|found ([0-9]+) factors?) for (\\S+) in k range: " + k_form() +
                              " to " + k_form() + " \\(([0-9]+)-bit factors\\)" +
                              "( \\(partially tested\\))? \\[grel" + marker_tail);
const std::regex timestamp_form(
    "^\\[((?:[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})?)\\]$");

bool read_number(const std::string& text, uint64_t& value) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return false;
  value = v;
  return true;
}

bool read_int(const std::string& text, int& value) {
  uint64_t v = 0;
  if (!read_number(text, v) || v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
  value = static_cast<int>(v);
  return true;
}

uint64_t unit_size(const std::string& suffix) {
  for (const k_unit& unit : K_UNITS) {
    if (suffix == unit.suffix) return unit.size;
  }
  return 1;
}

// A k given in the unit of its suffix, as the summary's k range text writes it.
bool read_k(const std::string& digits, const std::string& suffix, uint64_t& k) {
  uint64_t count = 0;
  const uint64_t unit = unit_size(suffix);
  if (!read_number(digits, count) || count > std::numeric_limits<uint64_t>::max() / unit) return false;
  k = count * unit;
  return true;
}

results_line garbled() { return results_line{}; }

}  // namespace

results_line read_results_line(const std::string& text) {
  results_line line;
  std::smatch m;
  const auto read_uid = [&] {
    line.user_id = m[1];
    line.computer_id = m[2];
  };
  if (text.find_first_not_of(" \t\r") == std::string::npos) {
    line.kind = results_line_kind::blank;
  } else if (std::regex_match(text, m, timestamp_form)) {
    line.kind = results_line_kind::timestamp;
    line.time = m[1];
  } else if (std::regex_match(text, m, factor_form)) {
    line.kind = results_line_kind::factor;
    read_uid();
    line.name = m[3];
    line.factor = m[4];
    line.ends_early = m[7].length() > 0;
    line.version = m[8];
    line.kernel = m[9];
    if (!read_int(m[5], line.bit_min) || !read_int(m[6], line.bit_max_stage)) return garbled();
  } else if (std::regex_match(text, m, additional_form)) {
    line.kind = results_line_kind::additional_factors;
    read_uid();
    line.name = m[3];
    if (!read_int(m[4], line.factor_count)) return garbled();
  } else if (std::regex_match(text, m, summary_form)) {
    line.kind = results_line_kind::summary;
    read_uid();
    line.name = m[4];
    line.partially_tested = m[10].length() > 0;
    line.version = m[11];
    line.kernel = m[12];
    const bool counted = m[3].matched;
    if (counted && (!read_int(m[3], line.factor_count) || line.factor_count == 0)) return garbled();
    if ((line.factor_count == 1) != (text.find(" factor for ") != std::string::npos) && counted) return garbled();
    if (!read_k(m[5], m[6], line.k_lo) || !read_k(m[7], m[8], line.k_hi) || !read_int(m[9], line.bit_max_stage)) {
      return garbled();
    }
    // grel writes each range in one way only: both ends in the largest unit that divides both.
    if (text.find(k_range_text(line.k_lo, line.k_hi, line.bit_max_stage)) == std::string::npos) return garbled();
  } else {
    line.kind = results_line_kind::garbled;
  }
  return line;
}
