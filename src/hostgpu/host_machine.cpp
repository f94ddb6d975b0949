// Reads what the host device reports of its machine: memory, CPU name and clock, usable cores.
#include "hostgpu/host_machine.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

namespace grel::hostgpu {
namespace {

// The value of the first "key : value" line of /proc/cpuinfo with this key.
std::optional<std::string> cpuinfo_value(std::string_view key) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The key is padded before its colon, so "model name\t: X" has to lose its tab to match; the
    // view points into line and lasts only until the next getline.
    std::string_view name(line.data(), colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name != key) continue;
    const auto value = line.find_first_not_of(' ', colon + 1);
    // A key with a blank value gives an empty string, unlike a missing key, which gives nullopt.
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 on failure, which the unsigned casts below would turn into a huge size;
  // with 0, allocate() in memory.cpp refuses every non-empty request.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::string cpu_model_name() {
  std::optional<std::string> name = cpuinfo_value("model name");
  return name && !name->empty() ? *name : "CPU";
}

int cpu_clock_khz() {
  if (std::optional<std::string> mhz = cpuinfo_value("cpu MHz")) {
    try {
      // "2400.000" becomes 2400000; text that stod cannot convert throws, and the cpufreq file is
      // tried instead.
      return static_cast<int>(std::stod(*mhz) * 1000.0);
    } catch (const std::exception&) {
    }
  }
  std::ifstream max_freq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  int khz = 0;
  // cpufreq already reports kHz, so nothing is scaled.
  if (max_freq >> khz) return khz;
  return 0;
}

unsigned usable_core_count() {
  cpu_set_t cores;
  // Pid 0 is the calling thread, whose affinity mask can hold fewer cores than the machine has.
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0) {
    const int count = CPU_COUNT(&cores);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace grel::hostgpu
