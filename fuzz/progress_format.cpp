// The progress-line expander on any template of up to 249 characters, with class
// statistics taken from the input too: it must never write out of its buffer.
#include <cstring>

#include "driver/run_state.h"
#include "fuzz_input.h"
#include "report/progress_line.h"

namespace {

template <class T>
T take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static run_state state;
  run_state_init(state);
  state.print_mode = take<uint8_t>(data, size) & 1;
  state.header_countdown = take<uint8_t>(data, size) % 21;
  // The statistics within the ranges class processing gives them.
  state.current_class = static_cast<int>(take<uint16_t>(data, size) % 4620);
  state.classes_done = 1 + static_cast<int>(take<uint16_t>(data, size) % 960);
  state.class_time_ms = 1 + (take<uint64_t>(data, size) >> 20);
  state.class_blocks = static_cast<int>(take<uint32_t>(data, size) >> 8);
  state.gpusieve_process_size = 8192 * (1 + take<uint8_t>(data, size) % 8);
  state.gpusieve_primes = static_cast<int>(take<uint32_t>(data, size) % 1075001);
  state.exponent = take<uint32_t>(data, size);
  state.bit_min = take<uint8_t>(data, size);
  state.bit_max_stage = take<uint8_t>(data, size);
  state.cpu_wait = -2.0f;
  std::strcpy(state.v5_user_id, "user");
  std::strcpy(state.computer_id, "box");
  const size_t length = size < 249 ? size : 249;
  std::memset(state.progress_format, 0, sizeof state.progress_format);
  std::memcpy(state.progress_format, data, length);
  std::strcpy(state.progress_header, "header");
  print_progress_line(state);
  return 0;
}
