#include "driver/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

int64_t micros_since(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// The standard library's steady clock brackets the timer: the timer's span lies
// between the clock's inner and outer spans around it.
TEST(Timer, ElapsedMicrosecondsAgreeWithTheSteadyClock) {
  for (const auto pause : {std::chrono::microseconds(0), std::chrono::microseconds(1500),
                           std::chrono::microseconds(20000)}) {
    const auto outer_start = std::chrono::steady_clock::now();
    timer_value timer{};
    timer_start(timer);
    const auto inner_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(pause);
    const auto inner_end = std::chrono::steady_clock::now();
    const int64_t elapsed = timer_elapsed_us(timer);
    const auto outer_end = std::chrono::steady_clock::now();

    EXPECT_GE(timer.microseconds, 0);
    EXPECT_LE(timer.microseconds, 999999);
    EXPECT_GE(elapsed, micros_since(inner_start, inner_end) - 1) << "pause " << pause.count() << " us";
    EXPECT_LE(elapsed, micros_since(outer_start, outer_end) + 1) << "pause " << pause.count() << " us";
  }
}

std::vector<int64_t> scripted_readings;
size_t next_reading = 0;

int64_t scripted_elapsed(const timer_value&) { return scripted_readings.at(next_reading++); }

struct steps_case {
  const char* name;
  std::vector<int64_t> readings;
  timer_steps expected;
};

class TimerSelfTest : public testing::TestWithParam<steps_case> {};

TEST_P(TimerSelfTest, CountsStepsUntilTenSecondsOfReadings) {
  const steps_case& c = GetParam();
  scripted_readings = c.readings;
  next_reading = 0;
  const timer_steps steps = count_timer_steps(scripted_elapsed, timer_value{0, 0});
  EXPECT_EQ(next_reading, c.readings.size()) << "readings taken";
  EXPECT_EQ(steps.measurements, c.expected.measurements);
  EXPECT_EQ(steps.negative_steps, c.expected.negative_steps);
  EXPECT_EQ(steps.zero_steps, c.expected.zero_steps);
  EXPECT_EQ(steps.positive_steps, c.expected.positive_steps);
  EXPECT_EQ(steps.smallest_step, c.expected.smallest_step);
  EXPECT_EQ(steps.biggest_step, c.expected.biggest_step);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerSelfTest,
    testing::Values(
        // the first reading is compared with 0
        steps_case{"FirstReadingAlreadyTenSeconds", {10000000}, {1, 0, 0, 1, 1000000, 10000000}},
        steps_case{"MixedSteps",
                   {0, 0, 5, 3, 3, 12, 9999999, 10000000},
                   {8, 1, 3, 4, 1, 9999987}},
        // only time ends the test: a reading just below ten seconds does not
        steps_case{"JustBelowTenSecondsGoesOn", {9999999, 9999999, 10000001}, {3, 0, 1, 2, 2, 9999999}},
        // a reading is taken as unsigned, so one below the start ends the test too
        steps_case{"ReadingBelowTheStart", {7, -1}, {2, 0, 0, 2, 7, 18446744073709551608ull}}),
    [](const testing::TestParamInfo<steps_case>& info) { return std::string(info.param.name); });

}  // namespace
