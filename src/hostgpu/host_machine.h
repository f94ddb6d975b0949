// What the host device reports about the machine it runs on.
#pragma once

#include <cstdint>
#include <string>

namespace grel::hostgpu {

std::uint64_t physical_memory_bytes();
// The "model name" of /proc/cpuinfo, or "CPU" where it has none.
std::string cpu_model_name();
// The clock in kHz from /proc/cpuinfo or cpufreq; 0 when neither says.
int cpu_clock_khz();
// The cores this process may run on.
unsigned usable_core_count();

}  // namespace grel::hostgpu
