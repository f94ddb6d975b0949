// Writes a stage's k range as text, both ends in the largest k unit that divides them.
#include "report/k_range_text.h"

#include "report/text_format.h"

std::string k_range_text(uint64_t k_lo, uint64_t k_hi, int bit_max_stage) {
  uint64_t size = 1;
  const char* suffix = "";
  for (const k_unit& unit : K_UNITS) {
    // 2000000000 and 3500000000 fail at G because of the second, and show as 2000M and 3500M.
    if (k_lo % unit.size == 0 && k_hi % unit.size == 0) {
      size = unit.size;
      suffix = unit.suffix;
      break;
    }
  }
  return format_text("k range: %llu%s to %llu%s (%d-bit factors)", static_cast<unsigned long long>(k_lo / size),
                     suffix, static_cast<unsigned long long>(k_hi / size), suffix, bit_max_stage);
}
