// The one record of a run. The entry owns it and passes it by reference; the
// interrupt handler reaches it through a process-wide pointer (interrupts.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/result_layout.h"

inline constexpr int THREADS_PER_BLOCK = 256;
inline constexpr int NUM_CLASSES = 4620;
inline constexpr int TESTED_CLASSES = 960;

inline constexpr int TF_CUDA_ERROR = 1000000001;
inline constexpr int TF_QUIT = 1000000002;

inline constexpr int VERBOSITY_SHORT_RUN = 88;

// The interrupt count, lock-free for the signal handler. A copy of a run_state (each
// class lane has one) starts with the count of the original.
struct interrupt_count : std::atomic<int> {
  interrupt_count() = default;
  interrupt_count(const interrupt_count& other) : std::atomic<int>(other.load()) {}
  interrupt_count& operator=(const interrupt_count& other) {
    store(other.load());
    return *this;
  }
};

struct run_state {
  uint32_t* h_RES;
  uint32_t* d_RES;

  // assignment and stage
  int is_fermat;
  int nocheck;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  int bit_max_stage;
  uint64_t k_min;
  uint64_t k_max;

  // settings
  char work_file[51];
  char results_file[51];
  int checkpoints;
  int checkpoint_delay;
  int stop_after_factor;
  char assignment_name[32];
  int gpusieve_size;
  int gpusieve_primes;
  int gpusieve_process_size;
  int gpusieve_primes_auto;
  // The automatic count the stage in hand asks for, set by the stage before the sieve's
  // set-up (tf/sieve_primes_choice); used while gpusieve_primes_auto is 1.
  int gpusieve_primes_stage;
  uint8_t* d_bitarray;
  uint8_t* d_pinfo;
  int32_t* d_rowinfo;
  int print_mode;
  int timestamp_in_results;

  // Written by the signal handler, read by the main thread at class boundaries.
  interrupt_count quit;
  int results_unwritten;  // 1 once a results line could not be written
  int verbosity;
  char progress_format[256];
  char progress_header[256];

  // statistics of the class just processed
  int current_class;
  int class_blocks;
  uint64_t class_time_ms;
  float cpu_wait;
  int header_countdown;
  int classes_done;
  char kernel_name[32];

  char v5_user_id[51];
  char computer_id[51];
};

static_assert(interrupt_count::is_always_lock_free,
              "the interrupt counter must be lock-free to be touched by a signal handler");

// The state before the command line is read: verbosity 1, no pointers, results.txt.
void run_state_init(run_state& state);
