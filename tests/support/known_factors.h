// The published factors of tests/data/known_factors.csv, an oracle that grel
// does not compute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace grel_test {

struct known_factor {
  std::string form;   // "MM": q = 2*k*(2^p - 1) + 1; "F": q = k*2^E + 1
  uint32_t exponent;  // p or E
  int m;              // form F: q divides F_m; 0 for form MM
  std::string k;      // decimal
  std::string q;      // decimal
};

// Every row of the file, in file order. A file that cannot be read fails the test.
std::vector<known_factor> read_known_factors();

}  // namespace grel_test
