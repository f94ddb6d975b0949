// The host device's live allocations, and whether a pointer and size lie within one of them.
#include "hostgpu/allocation_registry.h"

#include <iterator>

namespace grel::hostgpu {

void AllocationRegistry::add(const void* start, std::size_t size) {
  std::lock_guard lock(mutex_);
  sizes_[reinterpret_cast<std::uintptr_t>(start)] = size;
}

bool AllocationRegistry::remove(const void* start) {
  std::lock_guard lock(mutex_);
  return sizes_.erase(reinterpret_cast<std::uintptr_t>(start)) == 1;
}

bool AllocationRegistry::contains(const void* pointer, std::size_t size) const {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  std::lock_guard lock(mutex_);
  auto after = sizes_.upper_bound(address);
  if (after == sizes_.begin()) return false;
  const auto& [start, length] = *std::prev(after);
  const std::uintptr_t offset = address - start;
  // Subtracting avoids the overflow that offset + size could have: 40 bytes into a 100-byte
  // allocation, size 60 passes and 61 fails.
  return offset < length && size <= length - offset;
}

}  // namespace grel::hostgpu
