// Live allocations by start address, so that a pointer the allocator never handed
// out, or a range running past its allocation, is recognised as on a GPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace grel::hostgpu {

class AllocationRegistry {
 public:
  void add(const void* start, std::size_t size);
  // False when start is not the start of a live allocation.
  bool remove(const void* start);
  // True when [pointer, pointer + size) lies inside one live allocation.
  bool contains(const void* pointer, std::size_t size) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uintptr_t, std::size_t> sizes_;
};

}  // namespace grel::hostgpu
