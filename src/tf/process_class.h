// One class of a stage on the device: sieved and tested segment by segment, the first
// launches checked on the host, then the progress line and the factor lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "driver/run_state.h"

// Tests k_first, k_first + 4620, ... up to k_last. Returns the number of factors the
// kernels counted in the class; a CUDA failure stays pending for cudaGetLastError.
int process_class(uint64_t k_first, uint64_t k_last, run_state& state);

// A check after a launch of a class, given av: the candidates that were left when the
// launch's segment began.
using launch_checker = std::function<void(run_state& state, uint64_t av)>;

// Asked before each segment after the first; true ends the class there.
using class_abandon = std::function<bool()>;

// The device work of a class: word 0 of d_RES cleared, the sieve set up for k_first,
// every segment sieved and tested up to k_last, each of the first checked_launches
// launches followed by check, and the factor area copied into h_RES. Returns the
// blocks launched, or -1 when abandon ended the class. process_class checks the first
// verified_launches with verify_launch.
int test_class(uint64_t k_first, uint64_t k_last, run_state& state, int checked_launches,
               const launch_checker& check, const class_abandon& abandon = {});

// The candidates a launch of test_class tested, from a launch_checker: the set bits of
// its segment below av.
uint64_t tested_candidates(const run_state& state, uint64_t av);

// How many of a class's first launches class processing checks: 2, or 10 at verbosity 3
// or more.
int verified_launches(const run_state& state);

// The report of a class whose factor area is in h_RES: the progress line with its blocks
// and time, then the factor lines. Returns the number of factors the kernels counted.
int report_class(run_state& state, int block_total, uint64_t class_ms);

// One segment of a class, from its first k on.
struct segment_plan {
  uint64_t candidates;  // k, k + 4620, ... not above k_last; 0 when the class is done
  uint32_t blocks;      // test blocks of gpusieve_process_size bits
  uint64_t bits;        // bits to sieve: a short last segment is cut to whole blocks
  bool last;            // no k of the class lies past the segment
};

// Any k and k_last: a k above k_last leaves no candidate, and when the plan is not the
// last, the next segment's first k, k + 4620 * gpusieve_size, is at most k_last.
segment_plan plan_segment(uint64_t k, uint64_t k_last, const run_state& state);

// Factor record `index` of h_RES, one that result_layout::records_shown counts, in decimal.
std::string factor_record_text(const run_state& state, int index);
