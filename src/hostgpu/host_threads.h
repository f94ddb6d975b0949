// How many worker threads the host device runs: one per usable core, or the number
// the environment variable GREL_HOST_THREADS gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grel::hostgpu {

inline constexpr const char* host_threads_variable = "GREL_HOST_THREADS";
// Far above any machine's cores; a larger value is a typing error, not a wish.
inline constexpr unsigned max_host_threads = 1024;

// A whole number from 1 to max_host_threads, digits only; anything else is nullopt.
std::optional<unsigned> parse_host_thread_count(std::string_view text);

struct HostThreadChoice {
  unsigned count;     // 0 when the setting is bad
  std::string error;  // the one-line message for a bad setting
};

// From GREL_HOST_THREADS when set, else the usable cores.
HostThreadChoice choose_host_thread_count();

}  // namespace grel::hostgpu
