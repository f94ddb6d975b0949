// The host device's worker count: the usable cores, or GREL_HOST_THREADS when it is set and valid.
#include "hostgpu/host_threads.h"

#include <cstdlib>

#include "hostgpu/host_machine.h"

namespace grel::hostgpu {

std::optional<unsigned> parse_host_thread_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so value is at most 1024 before the next step and cannot overflow:
    // "99999999999" stops at 9999.
    if (value > max_host_threads) return std::nullopt;
  }
  // Rejects "0" and "000"; leading zeros are otherwise accepted, so "08" gives 8.
  if (value == 0) return std::nullopt;
  return value;
}

HostThreadChoice choose_host_thread_count() {
  const char* setting = std::getenv(host_threads_variable);
  // Only an unset variable selects the usable cores; one set to empty text fails the parse and
  // gives the error.
  if (setting == nullptr) return {usable_core_count(), {}};
  if (std::optional<unsigned> count = parse_host_thread_count(setting)) return {*count, {}};
  return {0, std::string("ERROR: ") + host_threads_variable + " must be a whole number from 1 to " +
                 std::to_string(max_host_threads) + ", not \"" + setting + "\""};
}

}  // namespace grel::hostgpu
