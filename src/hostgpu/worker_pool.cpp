// The host device's worker threads: a launch's blocks claimed in shrinking shares, or a task each.
#include "hostgpu/worker_pool.h"

#include <algorithm>

#include "hostgpu/block_runner.h"
#include "hostgpu/shared_memory.h"

namespace grel::hostgpu {
namespace {

// Set only on a worker thread while it is inside a task, which is how run_in_task tells a task's
// launch from one made elsewhere.
thread_local constinit bool in_task = false;

}  // namespace

// When a thread cannot start, those already running are stopped before the error
// leaves: a running std::thread must not be destroyed.
WorkerPool::WorkerPool(unsigned worker_count) {
  try {
    workers_.reserve(worker_count);
    for (unsigned i = 0; i < worker_count; ++i) {
      workers_.push_back(std::make_unique<Worker>());
      workers_.back()->index = i;
      Worker& worker = *workers_.back();
      worker.thread = std::thread([this, &worker] { work(worker); });
    }
  } catch (...) {
    stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  // All workers are signalled before the first join, so that they end side by side. After a failed
  // start the last entry may hold no running thread; joinable() skips it.
  stopping_ = true;
  for (const auto& worker : workers_) {
    if (worker->thread.joinable()) worker->start.signal();
  }
  for (const auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

// Only as many workers as there are blocks are woken: a small launch stays cheap.
LaunchOutcome WorkerPool::run(const GridLaunch& launch) {
  launch_ = &launch;
  block_count_ = block_count(launch);
  next_block_ = 0;
  outcome_ = LaunchOutcome::ran;
  abandon_ = false;
  const auto woken = static_cast<unsigned>(std::min<std::uint64_t>(worker_count(), block_count_));
  running_ = woken;
  for (unsigned i = 0; i < woken; ++i) workers_[i]->start.signal();
  finished_.wait();
  launch_ = nullptr;
  return outcome_;
}

void WorkerPool::start_tasks(std::function<void(unsigned)> task) {
  task_ = std::move(task);
  running_ = worker_count();
  for (const auto& worker : workers_) worker->start.signal();
}

void WorkerPool::wait_tasks() {
  finished_.wait();
  // The workers look at task_ first, so it must be empty before the next launch can reach
  // run_blocks.
  task_ = nullptr;
}

bool WorkerPool::run_in_task(const GridLaunch& launch, LaunchOutcome& outcome) {
  if (!in_task) return false;
  BlockRunner& runner = *current_block_runner();
  outcome = runner.prepare(launch) ? LaunchOutcome::ran : LaunchOutcome::out_of_memory;
  const std::uint64_t blocks = block_count(launch);
  for (std::uint64_t block = 0; outcome == LaunchOutcome::ran && block < blocks; ++block) {
    outcome = runner.run_block(launch, block);
  }
  if (const LaunchOutcome finished = runner.finish_launch(); outcome == LaunchOutcome::ran) outcome = finished;
  return true;
}

void WorkerPool::work(Worker& worker) {
  BlockRunner runner;
  set_current_block_runner(&runner);
  find_static_shared_range();
  for (;;) {
    worker.start.wait();
    if (stopping_) break;
    if (task_) {
      in_task = true;
      task_(worker.index);
      in_task = false;
    } else {
      run_blocks(runner);
    }
    // fetch_sub returns the count before the subtraction: 1 means that this was the last worker of
    // the round.
    if (running_.fetch_sub(1) == 1) finished_.signal();
  }
  set_current_block_runner(nullptr);
}

// Guided: a share of what is left, so that claims are few while many blocks remain and
// single blocks even out the end.
bool WorkerPool::claim_blocks(std::uint64_t& first, std::uint64_t& claimed) {
  // With 8 workers the share is 32: of 1000 blocks the first claim takes 31, the next 969 / 32 =
  // 30, and once fewer than 64 are left each claim is a single block.
  const std::uint64_t share = std::uint64_t{worker_count()} * claim_divisor;
  first = next_block_.load(std::memory_order_relaxed);
  do {
    if (first >= block_count_) return false;
    claimed = std::max<std::uint64_t>(1, (block_count_ - first) / share);
  } while (!next_block_.compare_exchange_weak(first, first + claimed, std::memory_order_relaxed));
  return true;
}

void WorkerPool::fail(LaunchOutcome outcome) {
  LaunchOutcome expected = LaunchOutcome::ran;
  outcome_.compare_exchange_strong(expected, outcome);
  abandon_ = true;
}

void WorkerPool::run_blocks(BlockRunner& runner) {
  const GridLaunch& launch = *launch_;
  if (!runner.prepare(launch)) fail(LaunchOutcome::out_of_memory);
  std::uint64_t first = 0;
  std::uint64_t claimed = 0;
  while (!abandon_.load(std::memory_order_relaxed) && claim_blocks(first, claimed)) {
    for (std::uint64_t block = first; block < first + claimed; ++block) {
      if (const LaunchOutcome outcome = runner.run_block(launch, block); outcome != LaunchOutcome::ran) {
        fail(outcome);
        break;
      }
    }
  }
  if (const LaunchOutcome finished = runner.finish_launch(); finished != LaunchOutcome::ran) fail(finished);
}

}  // namespace grel::hostgpu
