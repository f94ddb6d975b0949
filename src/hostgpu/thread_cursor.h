// The threads of the block a worker runs that no fiber has started yet. A fiber takes
// them one after another, calling the kernel for each in a loop of its own; when one of
// them waits at __syncthreads, the next fiber takes the following thread.
#pragma once

#include <cstdint>

#include "hostgpu/device_limits.h"
#include "hostgpu/launch_state.h"

namespace grel::hostgpu {

class ThreadCursor {
 public:
  void start_block(dim3 shape) {
    shape_ = shape;
    count_ = static_cast<std::uint16_t>(shape.x * shape.y * shape.z);
    next_ = 0;
    linear_ = shape.y == 1 && shape.z == 1;
  }

  bool all_started() const { return next_ >= count_; }
  // No fiber is left to start the rest: they never run.
  void abandon() { next_ = count_; }

  // Before a fiber's first start_next in a block. Most blocks are one-dimensional: there
  // y and z are 0 for every thread, set once here, and start_next sets x alone (a fiber
  // resumed at a barrier gets all three back from fiber_index).
  void enter(uint3& fiber_index) const {
    if (!linear_) return;
    fiber_index.y = 0;
    fiber_index.z = 0;
    thread_idx.y = 0;
    thread_idx.z = 0;
  }

  // Makes the next thread the calling fiber's: its index goes to fiber_index (kept
  // across barriers) and to threadIdx. False when every thread has started.
  bool start_next(uint3& fiber_index) {
    if (next_ >= count_) return false;
    const unsigned t = next_++;
    if (linear_) {
      fiber_index.x = t;
      thread_idx.x = t;
      return true;
    }
    // Word by word: a whole-struct copy would read 8 bytes just written as two 4-byte
    // stores, which stalls every thread start.
    fiber_index.x = t % shape_.x;
    fiber_index.y = t / shape_.x % shape_.y;
    fiber_index.z = t / (shape_.x * shape_.y);
    thread_idx.x = fiber_index.x;
    thread_idx.y = fiber_index.y;
    thread_idx.z = fiber_index.z;
    return true;
  }

 private:
  // 16 bits hold a block's thread count, and no kernel stores 16-bit words: so the
  // compiler keeps the counters in registers from thread to thread.
  static_assert(max_threads_per_block <= UINT16_MAX);
  dim3 shape_{};
  std::uint16_t count_ = 0;
  std::uint16_t next_ = 0;
  bool linear_ = true;
};

}  // namespace grel::hostgpu
