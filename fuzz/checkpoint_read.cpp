// The checkpoint reader on any M31.ckp and F40.ckp: a valid checkpoint has a class of
// 0..4619 and a factor total of 0 or more, with and without nocheck.
#include <initializer_list>

#include "checkpoint/checkpoint.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("M31.ckp", data, size);
  fuzz::write_file("F40.ckp", data, size);
  const struct {
    int is_fermat;
    uint32_t exponent;
    int bit_min;
    int bit_max_stage;
    uint32_t k_min_low;
    uint32_t k_max_low;
  } stages[] = {{0, 31, 64, 65, 0, 0}, {0, 31, 67, 68, 638065512, 638066512}, {1, 40, 64, 65, 0, 0}};
  for (const auto& s : stages) {
    for (int nocheck : {0, 1}) {
      int last_class = 0;
      int factor_total = 0;
      const int valid = checkpoint_read(s.is_fermat, s.exponent, s.bit_min, s.bit_max_stage, s.k_min_low,
                                        s.k_max_low, nocheck, last_class, factor_total);
      fuzz::require(valid == 0 || (valid == 1 && last_class >= 0 && last_class <= 4619 && factor_total >= 0));
    }
  }
  return 0;
}
