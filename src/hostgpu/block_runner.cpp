// Runs a launch's blocks on one worker, each kernel thread a fiber, __syncthreads their barrier.
#include "hostgpu/block_runner.h"

#include <new>

#include "hostgpu/device_limits.h"
#include "hostgpu/kernel_context.h"
#include "hostgpu/shared_memory.h"

namespace grel::hostgpu {

thread_local constinit LaunchCoordinates thread_idx{};
thread_local constinit LaunchCoordinates block_idx{};
thread_local constinit LaunchCoordinates block_dim{};
thread_local constinit LaunchCoordinates grid_dim{};
thread_local constinit void* dynamic_shared = nullptr;

namespace {

thread_local constinit BlockRunner* this_worker_runner = nullptr;

// Dynamic shared memory is as aligned as on a GPU.
constexpr std::align_val_t shared_alignment{16};

// Block `index` of the grid, x fastest.
uint3 block_index_of(std::uint64_t index, dim3 shape) {
  const auto x = static_cast<unsigned>(index % shape.x);
  index /= shape.x;
  const auto y = static_cast<unsigned>(index % shape.y);
  return uint3{x, y, static_cast<unsigned>(index / shape.y)};
}

}  // namespace

BlockRunner* current_block_runner() { return this_worker_runner; }
void set_current_block_runner(BlockRunner* runner) { this_worker_runner = runner; }

void sync_threads() { current_block_runner()->sync_threads(); }

struct BlockRunner::ThreadFiber {
  ThreadFiber(BlockRunner& owner, FiberStack stack)
      : runner(owner), fiber(&BlockRunner::fiber_body, this, owner.worker_, stack) {}
  BlockRunner& runner;
  Fiber fiber;
  uint3 thread_index{0, 0, 0};
};

void BlockRunner::SharedDeleter::operator()(std::byte* memory) const {
  ::operator delete(memory, shared_alignment);
}

// Allocates nothing: it is made on its worker thread, where a failure could not be
// reported.
BlockRunner::BlockRunner() = default;

BlockRunner::~BlockRunner() {
  // Every fiber is idle between blocks: let each leave its loop and end.
  stopping_ = true;
  for (ThreadFiber* fiber : idle_) worker_.switch_to(fiber->fiber);
}

// Room for a whole block up front: between thread starts nothing but a new fiber
// allocates, so running out of memory can only fail the launch. Dynamic shared
// memory has exactly the launch's size, so that AddressSanitizer sees a kernel overrun it.
bool BlockRunner::prepare(const GridLaunch& launch) {
  try {
    fibers_.reserve(max_threads_per_block);
    idle_.reserve(max_threads_per_block);
    waiting_.reserve(max_threads_per_block);
    released_.reserve(max_threads_per_block);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (launch.shared_bytes != dynamic_shared_size_) {
    dynamic_shared_.reset();
    dynamic_shared_size_ = 0;
    if (launch.shared_bytes > 0) {
      dynamic_shared_.reset(
          static_cast<std::byte*>(::operator new(launch.shared_bytes, shared_alignment, std::nothrow)));
      if (!dynamic_shared_) return false;
    }
    dynamic_shared_size_ = launch.shared_bytes;
  }
  dynamic_shared = dynamic_shared_.get();
  dynamic_shared_range = AddressRange{reinterpret_cast<std::uintptr_t>(dynamic_shared), dynamic_shared_size_};
  return true;
}

LaunchOutcome BlockRunner::run_block(const GridLaunch& launch, std::uint64_t block_index) {
  launch_ = &launch;
  block_idx = block_index_of(block_index, launch.grid);
  block_dim = launch.block;
  grid_dim = launch.grid;
  threads_.start_block(launch.block);
  failed_ = false;
  out_of_memory_ = false;
  ThreadFiber* first = idle_fiber();
  if (first == nullptr) return LaunchOutcome::out_of_memory;
  worker_.switch_to(first->fiber);
  if (out_of_memory_) return LaunchOutcome::out_of_memory;
  return failed_ ? LaunchOutcome::failed : LaunchOutcome::ran;
}

LaunchOutcome BlockRunner::finish_launch() {
  return stacks_.guards_intact() ? LaunchOutcome::ran : LaunchOutcome::failed;
}

void BlockRunner::sync_threads() {
  ThreadFiber& self = *running_;
  waiting_.push_back(&self);
  resume_next(self);
  resumed(self);
}

void BlockRunner::fiber_body(void* thread_fiber) {
  auto& self = *static_cast<ThreadFiber*>(thread_fiber);
  self.runner.run_threads(self);
}

void BlockRunner::run_threads(ThreadFiber& self) {
  while (!stopping_) {
    running_ = &self;
    if (!launch_->trampoline(launch_->args, threads_, self.thread_index)) failed_ = true;
    idle_.push_back(&self);
    resume_next(self);
  }
}

void BlockRunner::resumed(ThreadFiber& self) {
  running_ = &self;
  thread_idx.x = self.thread_index.x;
  thread_idx.y = self.thread_index.y;
  thread_idx.z = self.thread_index.z;
}

void BlockRunner::resume_next(ThreadFiber& self) {
  Context& next = next_context();
  if (&next != &self.fiber) self.fiber.switch_to(next);
}

// Released threads first, then unstarted ones; when all have arrived, the barrier
// opens; when none is left, the block is done and the worker goes on.
Context& BlockRunner::next_context() {
  if (next_released_ < released_.size()) return released_[next_released_++]->fiber;
  if (!threads_.all_started()) {
    if (ThreadFiber* fiber = idle_fiber()) return fiber->fiber;
    // No memory for another fiber: the threads not yet started never run.
    out_of_memory_ = true;
    threads_.abandon();
  }
  if (!waiting_.empty()) {
    released_.swap(waiting_);
    waiting_.clear();
    next_released_ = 1;
    return released_.front()->fiber;
  }
  return worker_;
}

BlockRunner::ThreadFiber* BlockRunner::idle_fiber() {
  if (idle_.empty()) {
    try {
      fibers_.push_back(std::make_unique<ThreadFiber>(*this, stacks_.allocate()));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return fibers_.back().get();
  }
  ThreadFiber* fiber = idle_.back();
  idle_.pop_back();
  return fiber;
}

}  // namespace grel::hostgpu
