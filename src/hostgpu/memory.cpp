// Device memory is aligned host memory; the registries make the pointer checks of a GPU.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "hostgpu/allocation_registry.h"
#include "hostgpu/host_machine.h"
#include "hostgpu/last_error.h"
#include "hostgpu/runtime.h"

namespace grel::hostgpu {
namespace {

// cudaMalloc's alignment guarantee.
constexpr std::size_t device_alignment = 256;
constexpr std::size_t host_alignment = 64;
// Large device buffers (the sieve's tables and bit array) are walked with strides of
// pages: in huge pages a few TLB entries cover them.
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

std::size_t device_alignment_for(std::size_t size) {
  return size >= huge_page_bytes ? huge_page_bytes : device_alignment;
}

// Default, Portable, Mapped and WriteCombined: all mean plain memory here.
constexpr unsigned known_host_alloc_flags = 0x07;

// Never destroyed: static objects elsewhere may still free memory while the program ends.
AllocationRegistry& device_allocations() {
  static AllocationRegistry* const registry = new AllocationRegistry;
  return *registry;
}

AllocationRegistry& host_allocations() {
  static AllocationRegistry* const registry = new AllocationRegistry;
  return *registry;
}

// From posix_memalign, so that free releases any alignment (aligned_alloc would also ask
// for a size that is a multiple of the alignment).
cudaError_t allocate(void** pointer, std::size_t size, std::size_t alignment, AllocationRegistry& registry) {
  if (pointer == nullptr) return record(cudaErrorInvalidValue);
  *pointer = nullptr;
  if (size == 0) return cudaSuccess;
  if (size > physical_memory_bytes()) return record(cudaErrorMemoryAllocation);
  void* memory = nullptr;
  if (posix_memalign(&memory, alignment, size) != 0) return record(cudaErrorMemoryAllocation);
  if (alignment == huge_page_bytes) madvise(memory, size, MADV_HUGEPAGE);
  registry.add(memory, size);
  *pointer = memory;
  return cudaSuccess;
}

cudaError_t release(void* pointer, AllocationRegistry& registry) {
  if (pointer == nullptr) return cudaSuccess;
  if (!registry.remove(pointer)) return record(cudaErrorInvalidValue);
  std::free(pointer);
  return cudaSuccess;
}

bool on_device(const void* pointer) { return device_allocations().contains(pointer, 1); }

// A device range must lie in one allocation; a host range only needs a pointer.
bool valid_range(const void* pointer, std::size_t count, bool device) {
  if (device) return device_allocations().contains(pointer, count);
  return pointer != nullptr;
}

}  // namespace
}  // namespace grel::hostgpu

using namespace grel::hostgpu;

cudaError_t cudaMalloc(void** devPtr, size_t size) {
  return allocate(devPtr, size, device_alignment_for(size), device_allocations());
}

cudaError_t cudaFree(void* devPtr) { return release(devPtr, device_allocations()); }

cudaError_t cudaHostAlloc(void** pHost, size_t size, unsigned int flags) {
  if ((flags & ~known_host_alloc_flags) != 0) return record(cudaErrorInvalidValue);
  return allocate(pHost, size, host_alignment, host_allocations());
}

cudaError_t cudaFreeHost(void* ptr) { return release(ptr, host_allocations()); }

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
  bool dst_on_device = false;
  bool src_on_device = false;
  switch (kind) {
    case cudaMemcpyHostToHost: break;
    case cudaMemcpyHostToDevice: dst_on_device = true; break;
    case cudaMemcpyDeviceToHost: src_on_device = true; break;
    case cudaMemcpyDeviceToDevice: dst_on_device = src_on_device = true; break;
    case cudaMemcpyDefault:
      dst_on_device = on_device(dst);
      src_on_device = on_device(src);
      break;
    default: return record(cudaErrorInvalidMemcpyDirection);
  }
  if (count == 0) return cudaSuccess;
  if (!valid_range(dst, count, dst_on_device) || !valid_range(src, count, src_on_device)) {
    return record(cudaErrorInvalidValue);
  }
  std::memmove(dst, src, count);
  return cudaSuccess;
}

cudaError_t cudaMemset(void* devPtr, int value, size_t count) {
  if (count == 0) return cudaSuccess;
  if (!device_allocations().contains(devPtr, count)) return record(cudaErrorInvalidValue);
  std::memset(devPtr, value, count);
  return cudaSuccess;
}
