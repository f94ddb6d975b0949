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

// The "--timertest" self-test: ten seconds of readings and a report of their steps.
void timer_self_test();
