/*
 * Turns each data line of a comma-separated table into one record, keeping k and q as decimal text
 * so that their size is not bound by an integer type.
 */
#include "support/known_factors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace grel_test {

std::vector<known_factor> read_known_factors() {
  const std::string file = std::string(GREL_SHARED_DATA_DIR) + "/known_factors.csv";
  std::ifstream csv(file);
  // ADD_FAILURE does not leave the function: the reads below then find nothing and the caller gets
  // an empty vector.
  if (!csv) ADD_FAILURE() << "cannot read " << file;
  std::vector<known_factor> factors;
  std::string line;
  std::getline(csv, line);  // the column names
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    std::string form, exponent, m, k, q;
    std::getline(fields, form, ',');
    std::getline(fields, exponent, ',');
    std::getline(fields, m, ',');
    std::getline(fields, k, ',');
    std::getline(fields, q, ',');
    factors.push_back({form, static_cast<uint32_t>(std::stoul(exponent)), m.empty() ? 0 : std::stoi(m), k, q});
  }
  return factors;
}

}  // namespace grel_test
