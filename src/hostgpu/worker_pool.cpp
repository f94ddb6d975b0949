#include "hostgpu/worker_pool.h"

#include "hostgpu/block_runner.h"

namespace grel::hostgpu {

WorkerPool::WorkerPool(unsigned worker_count) {
  threads_.reserve(worker_count);
  for (unsigned i = 0; i < worker_count; ++i) threads_.emplace_back(&WorkerPool::work, this);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  abandon_ = true;
  start_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::run(const GridLaunch& launch) {
  std::unique_lock lock(mutex_);
  launch_ = &launch;
  block_count_ = block_count(launch);
  next_block_ = 0;
  failed_ = false;
  abandon_ = false;
  busy_ = worker_count();
  ++generation_;
  start_.notify_all();
  finished_.wait(lock, [this] { return busy_ == 0; });
  launch_ = nullptr;
  return !failed_;
}

void WorkerPool::work() {
  BlockRunner runner;
  set_current_block_runner(&runner);
  std::uint64_t seen = 0;
  for (;;) {
    const GridLaunch* launch = nullptr;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) break;
      seen = generation_;
      launch = launch_;
    }
    run_blocks(*launch, runner);
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) finished_.notify_one();
  }
  set_current_block_runner(nullptr);
}

void WorkerPool::run_blocks(const GridLaunch& launch, BlockRunner& runner) {
  if (!runner.prepare(launch)) {
    failed_ = true;
    abandon_ = true;
  }
  while (!abandon_.load(std::memory_order_relaxed)) {
    const std::uint64_t block = next_block_.fetch_add(1, std::memory_order_relaxed);
    if (block >= block_count_) break;
    if (!runner.run_block(launch, block)) {
      failed_ = true;
      abandon_ = true;
    }
  }
}

}  // namespace grel::hostgpu
