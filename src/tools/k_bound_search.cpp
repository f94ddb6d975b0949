// Finds the written k bounds nearest a k by bisection over what grel's parser reads back.
#include "tools/k_bound_search.h"

namespace {

// Below this a field value is a bit level, not a k.
constexpr uint64_t smallest_k_text = 1000;
// Farther than any k value reads back from the number written for it.
constexpr uint64_t rounding_reach = 1 << 16;

bool better(const std::optional<written_bound>& candidate, const std::optional<written_bound>& best, bool at_most) {
  if (!candidate) return false;
  if (!best) return true;
  return at_most ? candidate->value > best->value : candidate->value < best->value;
}

}  // namespace

bound_search::bound_search(const work_line& whole) : whole_(whole) {
  const Assignment& a = whole.assignment;
  for (int level = a.bit_min; level <= a.bit_max; ++level) {
    if (auto lower = read_text(side::lower, std::to_string(level))) lower_levels_.push_back(*lower);
    if (auto upper = read_text(side::upper, std::to_string(level))) upper_levels_.push_back(*upper);
  }
}

// The field is paired with the assignment's own bit level on the other side, which
// grel accepts, so that only this field decides the bound.
std::optional<written_bound> bound_search::read_text(side s, const std::string& text) const {
  const Assignment& a = whole_.assignment;
  const std::string line = s == side::lower ? line_with_fields(whole_, text, std::to_string(a.bit_max))
                                            : line_with_fields(whole_, std::to_string(a.bit_min), text);
  work_line read;
  if (read_work_line(line, read) != LINE_OK) return std::nullopt;
  const uint64_t value = s == side::lower ? read.range.lo : read.range.hi;
  if (value < whole_.range.lo || value > whole_.range.hi) return std::nullopt;
  return written_bound{value, text};
}

bound_search::reading bound_search::read_field(side s, uint64_t k_text) const {
  if (auto bound = read_text(s, std::to_string(k_text))) return reading{0, bound->value};
  // Refused fields lie at the ends of the range: a k that rounds to a bit level below
  // the number's least one, or one that rounds past the last.
  const uint64_t middle = whole_.range.lo + (whole_.range.hi - whole_.range.lo) / 2;
  return reading{k_text < middle ? -1 : 1, 0};
}

// The best k written as a whole number, found by bisection: what grel reads back never
// falls as the number written grows.
std::optional<written_bound> bound_search::search(side s, uint64_t k, bool at_most) const {
  const std::vector<written_bound>& levels = s == side::lower ? lower_levels_ : upper_levels_;
  std::optional<written_bound> best;
  for (const written_bound& level : levels) {
    if ((at_most ? level.value <= k : level.value >= k) && better(level, best, at_most)) best = level;
  }
  // Near 2^64 a number reads back up to a few thousand away from itself, so the numbers
  // that say the range's own ends may lie just outside it.
  uint64_t low = whole_.range.lo > smallest_k_text + rounding_reach ? whole_.range.lo - rounding_reach : smallest_k_text;
  uint64_t high = whole_.range.hi < UINT64_MAX - rounding_reach ? whole_.range.hi + rounding_reach : UINT64_MAX;
  if (low > high) return best;
  auto fits = [&](uint64_t text) {
    const reading r = read_field(s, text);
    if (at_most) return r.order < 0 || (r.order == 0 && r.value <= k);
    return r.order > 0 || (r.order == 0 && r.value >= k);
  };
  uint64_t found = k;
  const reading itself = k >= low && k <= high ? read_field(s, k) : reading{1, 0};
  if (itself.order != 0 || itself.value != k) {
    if (!fits(at_most ? low : high)) return best;
    while (low < high) {
      const uint64_t middle = at_most ? low + (high - low - 1) / 2 + 1 : low + (high - low) / 2;
      const bool middle_fits = fits(middle);
      if (at_most) {
        low = middle_fits ? middle : low;
        high = middle_fits ? high : middle - 1;
      } else {
        high = middle_fits ? middle : high;
        low = middle_fits ? low : middle + 1;
      }
    }
    found = low;
  }
  std::optional<written_bound> written = read_text(s, std::to_string(found));
  // The value itself reads better than the text that rounds to it, where it reads back the same.
  if (written && written->value != found) {
    std::optional<written_bound> plain = read_text(s, std::to_string(written->value));
    if (plain && plain->value == written->value) written = plain;
  }
  if (written && (at_most ? written->value <= k : written->value >= k) && better(written, best, at_most)) {
    best = written;
  }
  return best;
}

std::optional<written_bound> bound_search::lower_at_most(uint64_t k) const { return search(side::lower, k, true); }
std::optional<written_bound> bound_search::lower_at_least(uint64_t k) const { return search(side::lower, k, false); }
std::optional<written_bound> bound_search::upper_at_most(uint64_t k) const { return search(side::upper, k, true); }
std::optional<written_bound> bound_search::upper_at_least(uint64_t k) const { return search(side::upper, k, false); }
