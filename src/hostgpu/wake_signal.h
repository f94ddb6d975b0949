// A signal from one thread to one waiting thread that the waiter first spins for,
// yielding its core, and only then sleeps on. Waking a sleeping thread costs the
// signalling thread a system call and, on a virtual machine, an interrupt to the idle
// core: several microseconds each, more than a small launch takes. Launches come in
// quick succession while grel works, so a worker that has just finished one, and the
// thread waiting for the workers, usually catch the next signal while still spinning.
#pragma once

#include <atomic>
#include <semaphore>

namespace grel::hostgpu {

class WakeSignal {
 public:
  // Returns once signalled, and makes the signal ready for the next round. A round's
  // signal must not come before the previous round's wait has returned.
  void wait();
  void signal();

 private:
  enum : int { waiting, sleeping, signalled };
  std::atomic<int> state_{waiting};
  std::binary_semaphore wake_{0};
};

}  // namespace grel::hostgpu
