// Comparing grel's output with a text that leaves the machine-dependent parts open.
#pragma once

#include <string_view>

namespace driver_test {

inline bool starts_with_wildcard(std::string_view pattern) {
  return pattern.starts_with("@@") || pattern.starts_with("##") || pattern == "{...}";
}

// The template is literal text except for: "@@" any text within one line, "##" one or
// more digits, and a final "{...}" any rest of the output.
inline bool matches_template(std::string_view actual, std::string_view pattern) {
  while (!pattern.empty() && !starts_with_wildcard(pattern)) {
    if (actual.empty() || actual[0] != pattern[0]) return false;
    actual.remove_prefix(1);
    pattern.remove_prefix(1);
  }
  if (pattern.empty()) return actual.empty();
  if (pattern == "{...}") return true;

  const bool digits = pattern[0] == '#';
  size_t longest = 0;
  while (longest < actual.size() && actual[longest] != '\n' &&
         (!digits || (actual[longest] >= '0' && actual[longest] <= '9'))) {
    ++longest;
  }
  const size_t shortest = digits ? 1 : 0;
  for (size_t taken = longest; taken + 1 > shortest; --taken) {
    if (matches_template(actual.substr(taken), pattern.substr(2))) return true;
    if (taken == 0) break;
  }
  return false;
}

}  // namespace driver_test
