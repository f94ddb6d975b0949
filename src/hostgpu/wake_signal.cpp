// WakeSignal: the waiter spins for 50 microseconds, then sleeps on a semaphore until signalled.
#include "hostgpu/wake_signal.h"

#include <chrono>
#include <thread>

namespace grel::hostgpu {
namespace {

// Longer than the host work between the launches of a class, short enough that an
// idle device costs nothing noticeable.
constexpr std::chrono::microseconds spin_time{50};

}  // namespace

void WakeSignal::wait() {
  const auto deadline = std::chrono::steady_clock::now() + spin_time;
  while (state_.load(std::memory_order_acquire) != signalled) {
    if (std::chrono::steady_clock::now() >= deadline) {
      int expected = waiting;
      if (state_.compare_exchange_strong(expected, sleeping, std::memory_order_acq_rel)) wake_.acquire();
      break;
    }
    // More threads may spin than there are cores: yielding lets the others run.
    std::this_thread::yield();
  }
  state_.store(waiting, std::memory_order_relaxed);
}

void WakeSignal::signal() {
  if (state_.exchange(signalled, std::memory_order_acq_rel) == sleeping) wake_.release();
}

}  // namespace grel::hostgpu
