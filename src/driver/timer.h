// Wall-clock timers in whole seconds and microseconds, from the monotonic clock.
#pragma once

#include <cstdint>

struct timer_value {
  int32_t seconds;
  int32_t microseconds;  // 0..999999
};

void timer_start(timer_value& timer);

// Microseconds from timer to now.
int64_t timer_elapsed_us(const timer_value& timer);

// How the readings of the self-test stepped from one to the next.
struct timer_steps {
  unsigned long long measurements;
  unsigned long long negative_steps;
  unsigned long long zero_steps;
  unsigned long long positive_steps;
  unsigned long long smallest_step;  // of the positive steps
  unsigned long long biggest_step;
};

// Reads elapsed(start), taken as unsigned, until a reading is at or beyond ten seconds.
timer_steps count_timer_steps(int64_t (*elapsed)(const timer_value&), const timer_value& start);

// The "--timertest" self-test: ten seconds of readings and a report of their steps.
void timer_self_test();
