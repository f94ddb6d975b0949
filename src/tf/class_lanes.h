// Classes of a stage side by side. On the host device a small class has too few blocks to
// keep every worker busy, so each worker is a lane with sieve and result buffers of its
// own that tests whole classes, and the stage takes their outcomes in class order: the
// launch checks, progress and factor lines, checkpoints and stop rules come exactly as
// when classes run one after another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"

// How many classes the device tests side by side: one a worker of the host device, 1 on a
// GPU, whose launches fill it already.
int class_lane_count();

// What became of one class.
struct class_report {
  bool abandoned;     // ended early for an interrupt or the stage's end; nothing reported
  int factors;        // as process_class returns it
  cudaError_t error;  // the class's CUDA failure, if any
};

class class_lanes {
 public:
  // Starts up to `lanes` lanes on the tested classes from first_class on, of the stage
  // from k_lo to k_hi; the sieve of the stage must be set up. Fewer lanes start when
  // memory for their buffers runs out; with fewer than two, none (started() is false).
  class_lanes(run_state& state, uint64_t k_lo, uint64_t k_hi, int first_class, int lanes);
  // Ends the classes in progress at their next segment and frees the lanes.
  ~class_lanes();
  class_lanes(const class_lanes&) = delete;
  class_lanes& operator=(const class_lanes&) = delete;

  bool started() const { return started_; }

  // Waits for the next tested class in class order and reports it as process_class
  // does. A failed launch check ends the run as there, and so does a grel_error of a
  // lane's class, both thrown here once the lanes have stopped.
  class_report report_next();

 private:
  struct verification_record;
  struct outcome;
  struct lane;

  void test_next_classes(lane& own);
  bool abandoning() const;
  void stop();

  run_state& state_;
  const uint64_t k_lo_;
  const uint64_t k_hi_;
  std::vector<int> classes_;
  std::vector<std::unique_ptr<outcome>> outcomes_;
  std::vector<std::unique_ptr<lane>> lanes_;
  bool started_ = false;

  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t next_class_ = 0;     // the next class a lane takes; guarded by mutex_
  std::size_t next_reported_ = 0;  // the class the stage waits for; guarded by mutex_
  bool stopping_ = false;          // guarded by mutex_
};
