// Where the calling worker keeps the shared memory of the block it runs: the static
// __shared__ arrays (thread_local storage of the module that holds the host device and
// the kernels linked with it) and the launch's dynamic shared memory. Only the fibers
// of that one block touch it, and a fiber yields only at __syncthreads, so an atomic
// function there may be a plain read-modify-write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace grel::hostgpu {

struct AddressRange {
  std::uintptr_t begin = 0;
  std::size_t size = 0;

  bool contains(const void* address) const { return reinterpret_cast<std::uintptr_t>(address) - begin < size; }
};

extern thread_local constinit AddressRange static_shared_range;
extern thread_local constinit AddressRange dynamic_shared_range;

// Finds the calling thread's static shared memory; on a worker thread, before its
// first block. Where it cannot be found the range stays empty and atomics stay atomic.
void find_static_shared_range();

inline bool in_block_shared_memory(const void* address) {
  return static_shared_range.contains(address) || dynamic_shared_range.contains(address);
}

}  // namespace grel::hostgpu
