// The checkpoint reader on any M31.ckp and F40.ckp, for stages with k bounds below and
// above 2^32: a valid checkpoint has a class of 0..4619, or 4620 for a stage whose summary
// is written, and a factor total of 0 or more, with and without nocheck; setting aside
// an unusable one leaves no checkpoint behind.
#include <sys/stat.h>

#include <initializer_list>

#include "checkpoint/checkpoint.h"
#include "fuzz_input.h"

namespace {

bool exists(const char* name) {
  struct stat status {};
  return stat(name, &status) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet_stdout();
  const struct {
    int is_fermat;
    uint32_t exponent;
    int bit_min;
    int bit_max_stage;
    uint64_t k_min;
    uint64_t k_max;
  } stages[] = {{0, 31, 64, 65, 0, 0},
                {0, 31, 67, 68, 638065512, 638066512},
                {0, 31, 67, 68, 56000000000, 58000000000},
                {0, 31, 56, 57, 20269004, 20269004},
                {1, 40, 64, 65, 0, 0}};
  for (const auto& s : stages) {
    for (int nocheck : {0, 1}) {
      const char* name = s.is_fermat ? "F40.ckp" : "M31.ckp";
      fuzz::write_file(name, data, size);
      int last_class = 0;
      int factor_total = 0;
      const checkpoint_status status = checkpoint_read(s.is_fermat, s.exponent, s.bit_min, s.bit_max_stage, s.k_min,
                                                       s.k_max, nocheck, last_class, factor_total);
      fuzz::require(status != checkpoint_status::valid ||
                    (last_class >= 0 && last_class <= CHECKPOINT_SUMMARY_WRITTEN && factor_total >= 0));
      fuzz::require(status != checkpoint_status::absent);
      checkpoint_clear_unusable(s.is_fermat, s.exponent, status);
      fuzz::require(exists(name) == (status == checkpoint_status::valid));
    }
  }
  return 0;
}
