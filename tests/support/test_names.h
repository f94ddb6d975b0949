// GoogleTest case names made from free text.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace grel_test {

// Letters and digits kept, everything else '_', as GoogleTest wants its names.
inline std::string test_name(std::string_view text) {
  std::string name;
  for (char ch : text) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

}  // namespace grel_test
