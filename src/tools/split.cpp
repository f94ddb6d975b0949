// Cuts an assignment's k range into even pieces at bounds a work line can hold, and proves them.
#include "tools/split.h"

#include <optional>

#include "tools/k_bound_search.h"

namespace {

// Where the next piece begins when the rest of the range, from `start` to `last`, is
// shared evenly by `count` pieces. Taken afresh after every cut, so that a cut that had
// to move does not crowd the pieces after it.
uint64_t even_cut(uint64_t start, uint64_t last, uint64_t count) {
  const uint64_t size = last - start + 1;  // last - start < 2^64 - 1 for any line
  return start + size / count;
}

struct cut {
  written_bound upper_before;  // the last k of the piece before
  written_bound lower_after;   // the first k of the piece after
  uint64_t position;
};

uint64_t overlap_of(const cut& c) { return c.upper_before.value + 1 - c.lower_after.value; }

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// The cut at `position`: the piece after starts at the last bound a line can hold at or
// below it, the piece before ends at the first one at or above position - 1.
std::optional<cut> cut_at(const bound_search& bounds, uint64_t position) {
  std::optional<written_bound> lower = bounds.lower_at_most(position);
  std::optional<written_bound> upper = bounds.upper_at_least(position - 1);
  if (!lower || !upper) return std::nullopt;
  return cut{*upper, *lower, position};
}

// Whether a cut leaves the piece before it and the rest of the range non-empty and
// not inside their neighbours.
bool keeps_pieces(const cut& c, const cut& previous, uint64_t last) {
  return c.lower_after.value > previous.lower_after.value && c.upper_before.value > previous.upper_before.value &&
         c.upper_before.value < last;
}

// The cut nearest the even place `wanted` that shares the fewest k, after the cut
// `previous`; with prefer_lower, the nearest at or below `wanted` where there is one.
std::optional<cut> best_cut(const bound_search& bounds, uint64_t wanted, const cut& previous, uint64_t last,
                            bool prefer_lower) {
  const uint64_t after = previous.lower_after.value;
  if (wanted <= after) wanted = after + 1;
  std::optional<cut> exact = cut_at(bounds, wanted);
  if (exact && overlap_of(*exact) == 0 && keeps_pieces(*exact, previous, last)) return exact;
  std::vector<uint64_t> places{wanted};
  if (auto b = bounds.lower_at_most(wanted)) places.push_back(b->value);
  if (auto b = bounds.lower_at_least(wanted)) places.push_back(b->value);
  if (auto b = bounds.upper_at_most(wanted - 1)) places.push_back(b->value + 1);
  if (auto b = bounds.upper_at_least(wanted - 1)) places.push_back(b->value + 1);
  std::optional<cut> best;
  for (uint64_t place : places) {
    if (place <= after || place > last) continue;
    std::optional<cut> c = cut_at(bounds, place);
    if (!c || !keeps_pieces(*c, previous, last)) continue;
    if (!best || overlap_of(*c) != overlap_of(*best)) {
      if (!best || overlap_of(*c) < overlap_of(*best)) best = c;
      continue;
    }
    const bool below = place <= wanted;
    const bool best_below = best->position <= wanted;
    if (prefer_lower && below != best_below) {
      if (below) best = c;
      continue;
    }
    if (distance(place, wanted) < distance(best->position, wanted)) best = c;
  }
  return best;
}

// The cuts of count pieces from first to last, one after another; fewer when one fails.
// The start of the range stands as a cut before the first piece, sharing nothing.
std::vector<cut> even_cuts(const bound_search& bounds, const written_bound& first, uint64_t last, uint64_t count,
                           bool prefer_lower) {
  std::vector<cut> cuts{cut{written_bound{first.value - 1, ""}, first, first.value}};
  for (uint64_t i = 1; i < count; ++i) {
    const uint64_t wanted = even_cut(cuts.back().lower_after.value, last, count - i + 1);
    std::optional<cut> c = best_cut(bounds, wanted, cuts.back(), last, prefer_lower);
    if (!c) break;
    cuts.push_back(*c);
  }
  return cuts;
}

std::string number_text(uint64_t value) { return std::to_string(value); }

// Reads every line back with grel's parser and checks that the pieces tile the range.
std::string prove(const work_line& whole, std::vector<piece>& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    piece& p = pieces[i];
    work_line read;
    const int code = read_work_line(p.line, read);
    if (code != LINE_OK) return "grel would not run the piece " + p.line;
    if (p.line.size() > LINE_BUFFER_SIZE - 2) return "the piece " + p.line + " is too long for a work file";
    if (read.range.lo != p.range.lo || read.range.hi != p.range.hi || read.range.lo > read.range.hi) {
      return "grel reads the piece " + p.line + " as k " + number_text(read.range.lo) + " to " +
             number_text(read.range.hi);
    }
    if (i == 0 && p.range.lo != whole.range.lo) return "the first piece does not start where the range does";
    if (i + 1 == pieces.size() && p.range.hi != whole.range.hi) return "the last piece does not end where the range does";
    if (i > 0) {
      const piece& before = pieces[i - 1];
      if (p.range.lo > before.range.hi + 1) return "a gap would be left before " + p.line;
      if (p.range.lo <= before.range.lo || p.range.hi <= before.range.hi) return "two pieces would nest at " + p.line;
      p.overlap = before.range.hi + 1 - p.range.lo;
    }
  }
  return {};
}

}  // namespace

split_result split_assignment(const work_line& whole, uint64_t count) {
  const k_range range = whole.range;
  if (range.lo > range.hi) return {{}, "the assignment's k range is empty"};
  if (count == 0 || count > MOST_PIECES) return {{}, "the number of pieces must lie between 1 and 1000000"};
  if (count - 1 > range.hi - range.lo) {
    return {{}, "the range holds only " + number_text(range.hi - range.lo + 1) + " k, fewer than the pieces"};
  }
  const bound_search bounds(whole);
  std::optional<written_bound> first = bounds.lower_at_least(range.lo);
  std::optional<written_bound> last = bounds.upper_at_most(range.hi);
  if (!first || first->value != range.lo || !last || last->value != range.hi) {
    return {{}, "the assignment's own bounds cannot be written again"};
  }

  // Where few k can bound a line, cuts that move up may leave too little room for the
  // pieces after them; cuts that move down leave more.
  std::vector<cut> cuts = even_cuts(bounds, *first, range.hi, count, false);
  if (cuts.size() < count) cuts = even_cuts(bounds, *first, range.hi, count, true);
  if (cuts.size() < count) {
    return {{}, "work lines cannot hold bounds that split this range into " + number_text(count) +
                    " pieces (below 1000 only bit levels bound a line)"};
  }

  split_result result;
  for (uint64_t i = 0; i < count; ++i) {
    const written_bound& lower = cuts[i].lower_after;
    const written_bound& upper = i + 1 == count ? *last : cuts[i + 1].upper_before;
    result.pieces.push_back(piece{line_with_fields(whole, lower.text, upper.text), {lower.value, upper.value}, 0});
  }
  result.error = prove(whole, result.pieces);
  if (!result.error.empty()) result.pieces.clear();
  return result;
}
