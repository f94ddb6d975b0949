// Runs blocks on one worker thread: the threads of a block are fibers, created when
// first needed and reused for every later block. A fiber runs thread after thread (in
// the kernel's trampoline) until one waits at __syncthreads; then the next fiber starts
// the next thread, and when every thread has arrived (or returned) the waiting ones go
// on in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "hostgpu/fiber.h"
#include "hostgpu/grid_launch.h"
#include "hostgpu/thread_cursor.h"

namespace grel::hostgpu {

class BlockRunner {
 public:
  BlockRunner();
  ~BlockRunner();
  BlockRunner(const BlockRunner&) = delete;
  BlockRunner& operator=(const BlockRunner&) = delete;

  // Makes room for a block's threads and sizes this worker's dynamic shared memory
  // for the launch; false without memory.
  bool prepare(const GridLaunch& launch);
  // Runs every thread of the block: `failed` when one of them threw, `out_of_memory`
  // when there was no memory for a fiber (the threads not started then never run).
  LaunchOutcome run_block(const GridLaunch& launch, std::uint64_t block_index);
  // After this worker's blocks of a launch: `failed` when a fiber ran off its stack.
  LaunchOutcome finish_launch();
  // The barrier, called from a kernel thread of this worker.
  void sync_threads();

 private:
  struct ThreadFiber;

  static void fiber_body(void* thread_fiber);
  void run_threads(ThreadFiber& self);
  void resume_next(ThreadFiber& self);
  Context& next_context();
  // nullptr when no new fiber can be made.
  ThreadFiber* idle_fiber();
  void resumed(ThreadFiber& self);

  Context worker_;
  FiberStacks stacks_;  // outlives the fibers on it
  std::vector<std::unique_ptr<ThreadFiber>> fibers_;
  std::vector<ThreadFiber*> idle_;
  std::vector<ThreadFiber*> waiting_;
  std::vector<ThreadFiber*> released_;
  std::size_t next_released_ = 0;
  ThreadFiber* running_ = nullptr;

  const GridLaunch* launch_ = nullptr;
  ThreadCursor threads_;
  bool failed_ = false;
  bool out_of_memory_ = false;
  bool stopping_ = false;

  struct SharedDeleter {
    void operator()(std::byte* memory) const;
  };
  std::unique_ptr<std::byte, SharedDeleter> dynamic_shared_;
  std::size_t dynamic_shared_size_ = 0;
};

// The runner of the calling worker thread, or nullptr outside the workers.
BlockRunner* current_block_runner();
void set_current_block_runner(BlockRunner* runner);

}  // namespace grel::hostgpu
