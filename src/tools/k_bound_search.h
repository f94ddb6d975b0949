// Which k bounds a work line can hold. grel reads k values written in digits exactly
// (those in the e notation as floating-point numbers, from 10^15 on rounded to multiples
// of 1000) and widens a bound to its bit level's own limit where that lies further in, so
// not every k can start or end a line. Every bound found here is one that grel's parser reads back to exactly its value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/work_line.h"

struct written_bound {
  uint64_t value;    // the k grel reads back
  std::string text;  // the field that says it
};

// The lower (second field) and upper (third field) bounds of lines for the number of an
// assignment, with values inside the assignment's effective k range.
class bound_search {
 public:
  explicit bound_search(const work_line& whole);

  std::optional<written_bound> lower_at_most(uint64_t k) const;
  std::optional<written_bound> lower_at_least(uint64_t k) const;
  std::optional<written_bound> upper_at_most(uint64_t k) const;
  std::optional<written_bound> upper_at_least(uint64_t k) const;

 private:
  enum class side { lower, upper };
  // A field's value as grel reads it; a field grel refuses counts as below or above
  // every value, by where it lies in the range.
  struct reading {
    int order;  // -1 below every value, 0 a value, 1 above every value
    uint64_t value;
  };

  reading read_field(side s, uint64_t k_text) const;
  std::optional<written_bound> read_text(side s, const std::string& text) const;
  std::optional<written_bound> search(side s, uint64_t k, bool at_most) const;

  work_line whole_;
  std::vector<written_bound> lower_levels_;
  std::vector<written_bound> upper_levels_;
};
