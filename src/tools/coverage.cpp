// grel-cover's check: results lines matched to an assignment's stages, its k range tallied.
#include "tools/coverage.h"

#include <algorithm>
#include <map>
#include <set>

#include "driver/version.h"
#include "report/results_line.h"
#include "tf/kernel_table.h"
#include "tools/factor_k.h"

namespace {

// From here on work lines hold only k bounds that are multiples of 1000.
constexpr uint64_t coarse_k = 1000000000000000ULL;

std::string k_text(const k_range& r) { return "k " + std::to_string(r.lo) + " to " + std::to_string(r.hi); }

bool contains(const k_range& r, uint64_t k) { return k >= r.lo && k <= r.hi; }

// Fermat factors are named by the Fermat number they divide (F28), not by the form they
// were searched in.
bool fermat_factor_name(const std::string& name) { return name.size() > 1 && name[0] == 'F'; }

// The number a summary names, "MM31" or "k*2^36+1", as its form and exponent.
bool named_number(const std::string& name, int& is_fermat, uint32_t& exponent) {
  std::string digits;
  if (name.rfind("MM", 0) == 0) {
    is_fermat = 0;
    digits = name.substr(2);
  } else if (name.size() > 6 && name.rfind("k*2^", 0) == 0 && name.compare(name.size() - 2, 2, "+1") == 0) {
    is_fermat = 1;
    digits = name.substr(4, name.size() - 6);
  } else {
    return false;
  }
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  exponent = static_cast<uint32_t>(std::stoul(digits));
  return true;
}

}  // namespace

bool coverage_report::complete() const {
  const bool avoidable_twice =
      std::any_of(duplicated.begin(), duplicated.end(), [](const duplicated_part& d) { return !d.shared_boundary; });
  return missing.empty() && !avoidable_twice && problems.empty();
}

coverage_check::coverage_check(const work_line& assignment)
    : assignment_(assignment), name_(assignment_name(assignment)) {}

void coverage_check::read(std::istream& in, const std::string& source) {
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::string where = source + ":" + std::to_string(number);
    const results_line line = read_results_line(text);
    switch (line.kind) {
      case results_line_kind::blank:
      case results_line_kind::timestamp:
        break;
      case results_line_kind::garbled:
        problems_.push_back(where + ": garbled line: " + text);
        break;
      case results_line_kind::factor:
        pending_.push_back(pending_factor{line, where});
        break;
      case results_line_kind::additional_factors:
        if (line.name == name_) {
          pending_extra_.push_back(pending_extra{line.factor_count, where});
        } else {
          ++other_numbers_;
        }
        break;
      case results_line_kind::summary:
        read_summary(line, where);
        break;
    }
  }
  end_of_source();
}

// Why grel would not have written this line for a stage of the assignment: another grel,
// a bit level grel does not run, or another kernel. Empty when it would have.
std::string coverage_check::stage_mismatch(const results_line& line, const char* what) const {
  const Assignment& a = assignment_.assignment;
  if (line.version != GREL_VERSION) return std::string(what) + " from grel " + line.version + ", not " + GREL_VERSION;
  if (!check_assignment_range(assignment_.is_fermat, a.exponent, line.bit_max_stage - 1, line.bit_max_stage, 0)) {
    return std::string(what) + " of a bit level grel does not run: " + std::to_string(line.bit_max_stage);
  }
  const char* kernel = stage_kernel_name(assignment_.is_fermat, a.exponent, line.bit_max_stage);
  if (kernel == nullptr || line.kernel != kernel) {
    return std::string(what) + " names kernel " + line.kernel + ", but grel " + GREL_VERSION + " uses " +
           (kernel ? kernel : "none") + " for " + std::to_string(line.bit_max_stage) + "-bit factors";
  }
  return {};
}

// As stage_mismatch, for a factor line whose factor has the given k in the assignment's form.
std::string coverage_check::factor_line_mismatch(const results_line& line, uint64_t k) const {
  if (std::string why = stage_mismatch(line, "factor line"); !why.empty()) return why;
  const Assignment& a = assignment_.assignment;
  const k_range stage_range = effective_k_range(assignment_.is_fermat, a.exponent, line.bit_max_stage - 1,
                                                line.bit_max_stage, 0, 0);
  if (line.bit_min + 1 != line.bit_max_stage || !contains(stage_range, k)) {
    return "factor line of bit levels " + std::to_string(line.bit_min) + " to " + std::to_string(line.bit_max_stage) +
           " for a factor of k " + std::to_string(k);
  }
  return {};
}

// Takes the factor lines of the summary's stage out of the pending ones: lines of its bit
// level, kernel and grel whose factor has its number's form and a k in its range. A factor
// line belongs to the first such summary after it, as grel writes a stage's summary after
// its factor lines; so lines of several numbers in one file each find their own stage.
std::vector<found_factor> coverage_check::claim_factor_lines(const results_line& summary) {
  std::vector<found_factor> claimed;
  int is_fermat = 0;
  uint32_t exponent = 0;
  if (!named_number(summary.name, is_fermat, exponent)) return claimed;
  std::vector<pending_factor> left;
  for (const pending_factor& f : pending_) {
    const results_line& line = f.line;
    const bool named = is_fermat ? fermat_factor_name(line.name) : line.name == summary.name;
    uint64_t k = 0;
    if (named && line.bit_min + 1 == line.bit_max_stage && line.bit_max_stage == summary.bit_max_stage &&
        line.kernel == summary.kernel && line.version == summary.version &&
        factor_k(is_fermat, exponent, line.factor, k) && k >= summary.k_lo && k <= summary.k_hi) {
      claimed.push_back(found_factor{line.factor, k, f.where, true});
    } else {
      left.push_back(f);
    }
  }
  pending_ = std::move(left);
  return claimed;
}

void coverage_check::read_summary(const results_line& line, const std::string& where) {
  const std::vector<found_factor> claimed = claim_factor_lines(line);
  if (line.name != name_) {
    other_numbers_ += 1 + static_cast<int>(claimed.size());
    return;
  }
  if (std::string why = stage_mismatch(line, "summary"); !why.empty()) {
    problems_.push_back(where + ": " + why);
    return;
  }
  const Assignment& a = assignment_.assignment;
  const k_range stage_range = effective_k_range(assignment_.is_fermat, a.exponent, line.bit_max_stage - 1,
                                                line.bit_max_stage, 0, 0);
  const k_range range{line.k_lo, line.k_hi};
  if (range.lo > range.hi) return;  // a stage that holds no k
  if (range.lo < stage_range.lo || range.hi > stage_range.hi) {
    problems_.push_back(where + ": summary of " + k_text(range) + " outside the " +
                        std::to_string(line.bit_max_stage) + "-bit factors");
    return;
  }
  // A class tested again after a restart writes its factor line again.
  std::set<std::string> counted;
  for (const found_factor& f : claimed) {
    if (counted.insert(f.q).second) add_factor(f);
  }
  int lines = static_cast<int>(counted.size());
  for (const pending_extra& extra : pending_extra_) lines += extra.count;
  pending_extra_.clear();
  if (lines != line.factor_count) {
    problems_.push_back(where + ": summary counts " + std::to_string(line.factor_count) + " factors, but " +
                        std::to_string(lines) + " factor lines before it belong to it");
  }
  if (line.partially_tested) {
    notes_.push_back(where + ": partially tested, not counted: " + k_text(range));
    return;
  }
  const k_range inside{std::max(range.lo, assignment_.range.lo), std::min(range.hi, assignment_.range.hi)};
  if (inside.lo > inside.hi) {
    notes_.push_back(where + ": " + k_text(range) + " lies outside the assignment");
    return;
  }
  if (inside.lo != range.lo || inside.hi != range.hi) {
    notes_.push_back(where + ": only " + k_text(inside) + " of " + k_text(range) + " lies in the assignment");
  }
  stages_.push_back(finished_stage{inside, where});
}

// A factor line that no summary took: of a stage of the assignment that never ended, or of
// another number. A Fermat factor's name does not tell the form it was searched in, so a
// line grel would not have written for this form is taken as another form's.
void coverage_check::read_unclaimed(const pending_factor& f) {
  const results_line& line = f.line;
  const Assignment& a = assignment_.assignment;
  uint64_t k = 0;
  const bool of_our_form = factor_k(assignment_.is_fermat, a.exponent, line.factor, k);
  if (assignment_.is_fermat) {
    if (!fermat_factor_name(line.name) || !of_our_form || !factor_line_mismatch(line, k).empty()) {
      ++other_numbers_;
      return;
    }
  } else {
    if (line.name != name_) {
      ++other_numbers_;
      return;
    }
    if (!of_our_form) {
      problems_.push_back(f.where + ": " + line.factor + " is not of the form of a factor of " + name_);
      return;
    }
    if (std::string why = factor_line_mismatch(line, k); !why.empty()) {
      problems_.push_back(f.where + ": " + why);
      return;
    }
  }
  problems_.push_back(f.where + ": factor line without its summary: " + line.factor);
  add_factor(found_factor{line.factor, k, f.where, false});
}

void coverage_check::add_factor(const found_factor& f) {
  for (found_factor& known : factors_) {
    if (known.q == f.q) {
      known.confirmed = known.confirmed || f.confirmed;
      return;
    }
  }
  factors_.push_back(f);
}

void coverage_check::end_of_source() {
  for (const pending_factor& f : pending_) read_unclaimed(f);
  for (const pending_extra& extra : pending_extra_) {
    problems_.push_back(extra.where + ": \"additional factors\" line without its summary");
  }
  pending_.clear();
  pending_extra_.clear();
}

coverage_report coverage_check::report() const {
  coverage_report r;
  r.range = assignment_.range;
  r.factors = factors_;
  r.problems = problems_;
  r.notes = notes_;
  if (other_numbers_ > 0) r.notes.push_back(std::to_string(other_numbers_) + " lines of other numbers, not counted");

  // How many stages hold each k: +1 where a stage starts, -1 behind where it ends.
  std::map<uint64_t, int> steps;
  std::set<uint64_t> starts;
  std::set<uint64_t> ends;
  for (const finished_stage& s : stages_) {
    steps[s.range.lo] += 1;
    // A stage that ends with the range needs no step down; leaving it out also keeps hi + 1 from
    // wrapping to 0 at 2^64 - 1.
    if (s.range.hi < r.range.hi) steps[s.range.hi + 1] -= 1;
    // A stage of a single k has no boundary to share, so it is kept out of both sets.
    if (s.range.lo < s.range.hi) {
      starts.insert(s.range.lo);
      ends.insert(s.range.hi);
    }
  }
  if (r.range.lo > r.range.hi) return r;
  // emplace leaves an existing step alone and otherwise starts the sweep at the range's first k,
  // so a gap before the first stage shows as missing.
  steps.emplace(r.range.lo, 0);
  int times = 0;
  // For k 1 to 100 with stages 1 to 40 and 31 to 60, the steps are +1 at 1, +1 at 31, -1 at 41 and
  // -1 at 61. The running count gives 1 to 60 finished, 31 to 40 done twice and 61 to 100 missing.
  for (auto it = steps.begin(); it != steps.end(); ++it) {
    times += it->second;
    const auto next = std::next(it);
    const k_range part{it->first, next == steps.end() ? r.range.hi : next->first - 1};
    if (times == 0) {
      if (!r.missing.empty() && r.missing.back().hi + 1 == part.lo) {
        r.missing.back().hi = part.hi;
      } else {
        r.missing.push_back(part);
      }
      continue;
    }
    if (!r.finished.empty() && r.finished.back().hi + 1 == part.lo) {
      r.finished.back().hi = part.hi;
    } else {
      r.finished.push_back(part);
    }
    if (times > 1) {
      // Two stages that end and begin at the same k of 10^15 or more overlap in that k alone, so
      // the part is one k long with a count of 2.
      const bool shared = times == 2 && part.lo == part.hi && part.lo >= coarse_k && ends.count(part.lo) != 0 &&
                          starts.count(part.lo) != 0;
      // Parts that differ only in where a stage ends are one part.
      if (!shared && !r.duplicated.empty() && !r.duplicated.back().shared_boundary &&
          r.duplicated.back().times == times && r.duplicated.back().range.hi + 1 == part.lo) {
        // Stages 1 to 100, 1 to 50 and 51 to 100 give two parts with a count of 2, joined here
        // into one duplicate from 1 to 100.
        r.duplicated.back().range.hi = part.hi;
      } else {
        r.duplicated.push_back(duplicated_part{part, times, shared});
      }
    }
  }
  return r;
}
