// Resumable execution contexts on Boost.Context: the worker thread's own stack and
// fibers with their own stacks. Every switch is announced to AddressSanitizer and
// ThreadSanitizer when the build uses them.
#pragma once

#include <cstddef>

#include "hostgpu/fiber_stacks.h"

namespace grel::hostgpu {

class Context {
 public:
  // The context of the calling thread's own stack.
  Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Suspends this context, which must be the running one, and resumes `to`.
  void switch_to(Context& to);

 protected:
  Context(void* stack_bottom, std::size_t stack_size);

  void* fcontext_ = nullptr;
  void* stack_bottom_ = nullptr;  // lowest address, for AddressSanitizer
  std::size_t stack_size_ = 0;
  void* asan_fake_stack_ = nullptr;
  void* tsan_fiber_ = nullptr;

  friend struct Switching;
};

// A context on a stack of its own (one of FiberStacks, which outlives it) that runs
// body(argument) when first resumed; when body returns it switches to `finish_to`
// for good. Destroy a fiber only before it first runs or after body has returned.
class Fiber : public Context {
 public:
  using Body = void (*)(void* argument);

  Fiber(Body body, void* argument, Context& finish_to, FiberStack stack);
  ~Fiber();

 private:
  Body body_;
  void* argument_;
  Context& finish_to_;

  friend struct Switching;
};

}  // namespace grel::hostgpu
