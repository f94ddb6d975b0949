// Maps a worker's fiber stacks, each above a guard page: a Linux guard region or a checked pattern.
#include "hostgpu/fiber_stacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace grel::hostgpu {
namespace {

// Linux's value; C libraries older than Linux 6.13 do not name it.
#ifndef MADV_GUARD_INSTALL
constexpr int MADV_GUARD_INSTALL = 102;
#endif

constexpr unsigned char guard_pattern = 0xA5;

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t slot_size() { return page_size() + FiberStacks::stack_size; }

std::size_t mapping_size() { return slot_size() * FiberStacks::stacks_per_mapping; }

void* map_stacks() {
  void* mapping = mmap(nullptr, mapping_size(), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  return mapping;
}

// Whether this kernel makes guard regions: tried once on a page of its own.
bool kernel_has_guard_regions() {
  static const bool has = [] {
    void* page = mmap(nullptr, page_size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    const bool installed = madvise(page, page_size(), MADV_GUARD_INSTALL) == 0;
    munmap(page, page_size());
    return installed;
  }();
  return has;
}

}  // namespace

FiberStacks::FiberStacks(Guards guards) : guards_fault_(guards == Guards::best && kernel_has_guard_regions()) {}

FiberStacks::~FiberStacks() {
  for (void* mapping : mappings_) munmap(mapping, mapping_size());
}

FiberStack FiberStacks::allocate() {
  if (used_in_last_mapping_ == stacks_per_mapping) {
    mappings_.reserve(mappings_.size() + 1);
    mappings_.push_back(map_stacks());
    used_in_last_mapping_ = 0;
  }
  auto* guard = static_cast<unsigned char*>(mappings_.back()) + used_in_last_mapping_ * slot_size();
  if (!guards_fault_) {
    std::fill_n(guard, page_size(), guard_pattern);
    pattern_pages_.push_back(guard);
  } else if (madvise(guard, page_size(), MADV_GUARD_INSTALL) != 0) {
    throw std::bad_alloc();
  }
  ++used_in_last_mapping_;
  return {guard + page_size(), stack_size};
}

bool FiberStacks::guards_intact() {
  // A page holds the pattern when its first byte does and every byte equals the next.
  bool intact = true;
  for (unsigned char* page : pattern_pages_) {
    if (page[0] == guard_pattern && std::memcmp(page, page + 1, page_size() - 1) == 0) continue;
    intact = false;
    std::fill_n(page, page_size(), guard_pattern);
  }
  return intact;
}

}  // namespace grel::hostgpu
