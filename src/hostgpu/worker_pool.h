// The host device's worker threads: a launch hands its blocks out one at a time to
// whichever worker is free; a block runs to its end on the worker that took it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "hostgpu/grid_launch.h"

namespace grel::hostgpu {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned worker_count);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned worker_count() const { return static_cast<unsigned>(threads_.size()); }

  // Runs the whole grid before it returns; false when a kernel thread threw (the
  // blocks not yet started are then skipped). One launch at a time.
  bool run(const GridLaunch& launch);

 private:
  void work();
  void run_blocks(const GridLaunch& launch, class BlockRunner& runner);

  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable finished_;
  const GridLaunch* launch_ = nullptr;
  std::uint64_t generation_ = 0;
  unsigned busy_ = 0;
  bool stopping_ = false;

  std::uint64_t block_count_ = 0;
  std::atomic<std::uint64_t> next_block_{0};
  std::atomic<bool> abandon_{false};
  std::atomic<bool> failed_{false};

  std::vector<std::thread> threads_;
};

}  // namespace grel::hostgpu
