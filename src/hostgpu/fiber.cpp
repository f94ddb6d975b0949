// Switches between a worker's contexts with Boost.Context, telling the sanitizers of each switch.
#include "hostgpu/fiber.h"

#include <boost/context/detail/fcontext.hpp>

#if defined(__SANITIZE_ADDRESS__)
#define GREL_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define GREL_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GREL_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define GREL_TSAN 1
#endif
#endif

#ifdef GREL_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef GREL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace grel::hostgpu {

namespace fc = boost::context::detail;

// What a context passes to the one it resumes: who left, and who is resumed.
struct SwitchRecord {
  Context* from;
  Context* to;
};

struct Switching {
  // Announces the switch; a context leaving for good lets AddressSanitizer drop its fake stack.
  static void before(Context& from, Context& to, bool for_good) {
#ifdef GREL_ASAN
    __sanitizer_start_switch_fiber(for_good ? nullptr : &from.asan_fake_stack_, to.stack_bottom_,
                                   to.stack_size_);
#else
    (void)from;
    (void)for_good;
#endif
#ifdef GREL_TSAN
    __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#else
    (void)to;
#endif
  }

  // Completes a switch in the resumed context.
  static void after(fc::transfer_t transfer) {
    auto* record = static_cast<SwitchRecord*>(transfer.data);
    record->from->fcontext_ = transfer.fctx;
#ifdef GREL_ASAN
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(record->to->asan_fake_stack_, &bottom, &size);
    // A thread's own stack is learnt from its first switch.
    record->from->stack_bottom_ = const_cast<void*>(bottom);
    record->from->stack_size_ = size;
#endif
  }

  static void jump(Context& from, Context& to, bool for_good) {
    SwitchRecord record{&from, &to};
    before(from, to, for_good);
    after(fc::jump_fcontext(to.fcontext_, &record));
  }

  // Boost.Context 1.74 starts an i386 fiber with its stack 8 bytes off the 16-byte
  // alignment the ABI promises, and GCC's SSE stores to the stack rely on it.
#ifdef __i386__
  __attribute__((force_align_arg_pointer))
#endif
  [[noreturn]] static void entry(fc::transfer_t transfer) {
    after(transfer);
    auto& self = static_cast<Fiber&>(*static_cast<SwitchRecord*>(transfer.data)->to);
    self.body_(self.argument_);
    jump(self, self.finish_to_, true);
    __builtin_unreachable();
  }
};

Context::Context() {
#ifdef GREL_TSAN
  tsan_fiber_ = __tsan_get_current_fiber();
#endif
}

Context::Context(void* stack_bottom, std::size_t stack_size)
    : stack_bottom_(stack_bottom), stack_size_(stack_size) {
#ifdef GREL_TSAN
  tsan_fiber_ = __tsan_create_fiber(0);
#endif
}

void Context::switch_to(Context& to) { Switching::jump(*this, to, false); }

Fiber::Fiber(Body body, void* argument, Context& finish_to, FiberStack stack)
    : Context(stack.bottom, stack.size), body_(body), argument_(argument), finish_to_(finish_to) {
  fcontext_ = fc::make_fcontext(static_cast<char*>(stack_bottom_) + stack_size_, stack_size_, &Switching::entry);
}

Fiber::~Fiber() {
#ifdef GREL_TSAN
  __tsan_destroy_fiber(tsan_fiber_);
#endif
}

}  // namespace grel::hostgpu
