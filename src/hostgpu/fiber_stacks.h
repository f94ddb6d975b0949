// The stacks of one worker's fibers, each with a guard page below it. A process may hold
// only vm.max_map_count mappings (65530 by default), and a stack mapped on its own with
// an mprotect'ed guard page takes two of them: 1024 workers with 256 fibers each would
// need eight times the limit. So the stacks come from a few mappings, each reserved (not
// committed) for a run of stacks, and a guard page is one that splits no mapping:
// - where the kernel makes guard regions inside a mapping (MADV_GUARD_INSTALL, Linux
//   6.13 on), a write below a stack faults at once, as under mprotect;
// - elsewhere the guard page holds a pattern, and guards_intact finds a stack that ran
//   into it; a worker checks after each launch, and such a launch fails.
#pragma once

#include <cstddef>
#include <vector>

namespace grel::hostgpu {

struct FiberStack {
  void* bottom;  // lowest address, just above the stack's guard page
  std::size_t size;
};

class FiberStacks {
 public:
  enum class Guards {
    best,     // guard regions where the kernel has them, else patterns
    pattern,  // patterns only
  };

  // Kernel frames are small (a few KiB of multi-word arithmetic): 128 KiB is ample, and
  // pages are committed only when touched.
  static constexpr std::size_t stack_size = 128 * 1024;
  // 64 stacks and their guard pages are 8.25 MiB of address space: a 256-thread block
  // takes four mappings a worker.
  static constexpr std::size_t stacks_per_mapping = 64;

  explicit FiberStacks(Guards guards = Guards::best);
  ~FiberStacks();
  FiberStacks(const FiberStacks&) = delete;
  FiberStacks& operator=(const FiberStacks&) = delete;

  // A new stack, valid until this object ends; std::bad_alloc when the system refuses
  // the address space.
  FiberStack allocate();

  // False when a stack wrote into a pattern guard page since the last call; the damaged
  // patterns are renewed.
  bool guards_intact();

  // Whether this object's guard pages fault (else they hold patterns).
  bool guards_fault() const { return guards_fault_; }

 private:
  bool guards_fault_;
  std::vector<void*> mappings_;
  std::size_t used_in_last_mapping_ = stacks_per_mapping;
  std::vector<unsigned char*> pattern_pages_;
};

}  // namespace grel::hostgpu
