// Checkpoint files: how far the stage of an assignment has come, so that an interrupted
// run resumes after the last finished class. One line with a CRC-32, in the current
// directory, named M<p>.ckp or F<e>.ckp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/run_state.h"

// CRC-32 with the polynomial 0x04C11DB7: register starting at 0, each byte taken from
// its most significant bit, no reflection and no final exclusive-or.
uint32_t checkpoint_crc32(const char* data, size_t length);

// The last finished class of a checkpoint whose stage is over and whose summary line is
// in the results file: a restart then only records the stage in the work file.
inline constexpr int CHECKPOINT_SUMMARY_WRITTEN = NUM_CLASSES;

// k_min and k_max are the assignment's k bounds (0 for none); the header holds the k
// range that the stage processes. A failure to write prints a warning; the previous
// checkpoint then stays as it was.
void checkpoint_write(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage, uint64_t k_min,
                      uint64_t k_max, int last_class, int factor_total);

enum class checkpoint_status {
  absent,
  valid,              // of this stage and intact (with nocheck, intact need not hold)
  other_stage,        // of another stage, k range, version or number of classes
  finished_other,     // an intact checkpoint of another stage whose summary is written
  damaged,            // its text does not match its checksum
  impossible_values,  // a class or factor total that the stage cannot have
  not_regular,        // a FIFO, device or directory in the checkpoint's place
};

// Whether the checkpoint of the file can be used for this stage. The outputs hold what
// was read even when it cannot (class -1 and total 0 for nothing read).
checkpoint_status checkpoint_read(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage,
                                  uint64_t k_min, uint64_t k_max, int nocheck, int& last_class,
                                  int& factor_total);

// Clears the way for a stage that did not resume from its checkpoint: an unusable
// checkpoint file is named with the reason in one line and kept as <name>.bad, a
// finished stage's leftover is removed. A temporary file left by a write that died is
// removed in any case.
void checkpoint_clear_unusable(int is_fermat, uint32_t exponent, checkpoint_status status);

// Removes the checkpoint and a temporary one; a file that is not there is no problem.
void checkpoint_delete(int is_fermat, uint32_t exponent);
