// The host device's worker threads: a launch hands its blocks out a few at a time to
// whichever worker is free; a block runs to its end on the worker that took it. Or each
// worker runs a task of its own, whose launches stay on that worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "hostgpu/grid_launch.h"
#include "hostgpu/wake_signal.h"

namespace grel::hostgpu {

class BlockRunner;

class WorkerPool {
 public:
  // Throws (std::system_error, std::bad_alloc) when a worker thread cannot start.
  explicit WorkerPool(unsigned worker_count);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }

  // Runs the whole grid before it returns; anything but `ran` skips the blocks not yet
  // started. One launch at a time.
  LaunchOutcome run(const GridLaunch& launch);

  // Starts task(i) on worker i, for every worker, and returns at once; wait_tasks waits
  // for them all. Neither a launch nor other tasks may come in between, except the
  // launches the tasks make, which run_in_task runs on the task's own worker.
  void start_tasks(std::function<void(unsigned)> task);
  void wait_tasks();

  // On a worker inside a task: runs the grid there, block after block, and returns true
  // with the launch's outcome. Elsewhere: false.
  static bool run_in_task(const GridLaunch& launch, LaunchOutcome& outcome);

 private:
  // Ends and joins every worker thread that runs.
  void stop();

  struct Worker {
    unsigned index;
    WakeSignal start;
    std::thread thread;
  };

  void work(Worker& worker);
  void run_blocks(BlockRunner& runner);
  // Keeps the first way the launch went wrong, and skips its blocks not yet started.
  void fail(LaunchOutcome outcome);

  std::vector<std::unique_ptr<Worker>> workers_;
  WakeSignal finished_;
  std::atomic<unsigned> running_{0};
  bool stopping_ = false;

  // Claims the next blocks [first, first + claimed); false when none is left. The
  // workers share one counter, whose cache line moving from core to core costs more
  // than a small block, so a claim takes 1 / (workers · claim_divisor) of what is left.
  bool claim_blocks(std::uint64_t& first, std::uint64_t& claimed);
  static constexpr unsigned claim_divisor = 4;

  const GridLaunch* launch_ = nullptr;
  std::function<void(unsigned)> task_;
  std::uint64_t block_count_ = 0;
  alignas(64) std::atomic<std::uint64_t> next_block_{0};
  alignas(64) std::atomic<bool> abandon_{false};
  std::atomic<LaunchOutcome> outcome_{LaunchOutcome::ran};
};

}  // namespace grel::hostgpu
