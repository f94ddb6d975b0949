// The timers on the monotonic clock, and --timertest, which counts their steps for ten seconds.
#include "driver/timer.h"

#include <time.h>

#include <cstdio>

namespace {

// The clock counts in nanoseconds; its rate is fixed, so there is nothing to read
// once per process as a performance counter's frequency would need.
constexpr int64_t counter_rate = 1000000000;

// Nanoseconds on a clock that setting the system time does not move, so differences between
// readings stay meaningful.
int64_t counter_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * counter_rate + now.tv_nsec;
}

}  // namespace

void timer_start(timer_value& timer) {
  const int64_t c = counter_now();
  timer.seconds = static_cast<int32_t>(c / counter_rate);
  // The remainder is below one second, so truncation keeps this within 0..999999: 1234567890 ns
  // gives 1 s and 234567 us.
  timer.microseconds = static_cast<int32_t>(static_cast<double>(c % counter_rate) /
                                            (static_cast<double>(counter_rate) * 0.000001));
}

int64_t timer_elapsed_us(const timer_value& timer) {
  timer_value now{};
  timer_start(now);
  // The microsecond difference may be negative and then borrows from the seconds: from 5 s 900000
  // us to 7 s 100000 us is 2000000 + 100000 - 900000 = 1200000. Widening before the multiplication
  // keeps spans beyond 2147 s from overflowing 32 bits.
  return (static_cast<int64_t>(now.seconds) - timer.seconds) * 1000000 +
         now.microseconds - timer.microseconds;
}

// Compares each reading with the one before it, and the first with 0. Readings 0, 3, 3, 10000000
// give two zero steps and two positive ones, the smallest 3 and the biggest 9999997.
timer_steps count_timer_steps(int64_t (*elapsed)(const timer_value&), const timer_value& start) {
  // The smallest step starts at 1000000, which is also what is reported if no positive step is
  // shorter than a second.
  timer_steps steps{0, 0, 0, 0, 1000000, 0};
  unsigned long long previous = 0;
  unsigned long long d = 0;
  do {
    ++steps.measurements;
    // A negative reading turns into a huge unsigned value, which ends the loop.
    d = static_cast<unsigned long long>(elapsed(start));
    if (d == previous) {
      ++steps.zero_steps;
    } else if (d < previous) {
      ++steps.negative_steps;
    } else {
      ++steps.positive_steps;
      const unsigned long long step = d - previous;
      if (step < steps.smallest_step) steps.smallest_step = step;
      if (step > steps.biggest_step) steps.biggest_step = step;
    }
    previous = d;
  } while (d < 10000000);
  return steps;
}

void timer_self_test() {
  std::printf("checking timer functions\n");
  timer_value t0{};
  timer_start(t0);
  const timer_steps steps = count_timer_steps(timer_elapsed_us, t0);
  std::printf("  %llu time measurements within ten seconds\n", steps.measurements);
  std::printf("  negative steps: %llu\n", steps.negative_steps);
  std::printf("  zero steps:     %llu\n", steps.zero_steps);
  std::printf("  positive steps: %llu\n", steps.positive_steps);
  std::printf("  smallest (non-zero) time step: %lluusec\n", steps.smallest_step);
  std::printf("  biggest time step:             %lluusec\n", steps.biggest_step);
}
