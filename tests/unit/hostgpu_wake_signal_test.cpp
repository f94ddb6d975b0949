// The signal between the host device's threads: no round is lost or seen twice, whether
// the waiter is still spinning when the signal comes or has gone to sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hostgpu/wake_signal.h"

namespace {

using grel::hostgpu::WakeSignal;

// Rounds of ping and pong; the answering thread waits `pause` before each answer, and
// each side checks the other's round count.
void ping_pong(int rounds, std::chrono::microseconds pause) {
  WakeSignal ping;
  WakeSignal pong;
  int pings = 0;
  int pongs = 0;
  std::thread answerer([&] {
    for (int round = 0; round < rounds; ++round) {
      ping.wait();
      EXPECT_EQ(pings, round + 1);
      std::this_thread::sleep_for(pause);
      ++pongs;
      pong.signal();
    }
  });
  for (int round = 0; round < rounds; ++round) {
    ++pings;
    ping.signal();
    pong.wait();
    ASSERT_EQ(pongs, round + 1);
  }
  answerer.join();
}

TEST(HostDeviceWakeSignal, QuickRoundsCaughtWhileSpinning) { ping_pong(20000, std::chrono::microseconds(0)); }

// Well past the spin time: the waiter sleeps and the signal wakes it.
TEST(HostDeviceWakeSignal, SlowRoundsWakeTheSleepingWaiter) { ping_pong(20, std::chrono::microseconds(2000)); }

}  // namespace
