// Checkpoint files: how far the stage of an assignment has come, so that an interrupted
// run resumes after the last finished class. One line with a CRC-32, in the current
// directory, named M<p>.ckp or F<e>.ckp.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 with the polynomial 0x04C11DB7: register starting at 0, each byte taken from
// its most significant bit, no reflection and no final exclusive-or.
uint32_t checkpoint_crc32(const char* data, size_t length);

// k_min_low and k_max_low are the low 32 bits of the assignment's k bounds. A failure to
// write prints a warning; the previous checkpoint then stays as it was.
void checkpoint_write(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage, uint32_t k_min_low,
                      uint32_t k_max_low, int last_class, int factor_total);

// 1 when the checkpoint belongs to this stage and is intact (with nocheck, intact need not
// hold), else 0. The outputs hold what was read even for 0.
int checkpoint_read(int is_fermat, uint32_t exponent, int bit_min, int bit_max_stage, uint32_t k_min_low,
                    uint32_t k_max_low, int nocheck, int& last_class, int& factor_total);

// Removes the checkpoint; a file that is not there is no problem.
void checkpoint_delete(int is_fermat, uint32_t exponent);
