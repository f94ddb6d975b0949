// Fills in the ProgressFormat codes for the line printed after every class, and its header.
#include "report/progress_line.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "report/text_format.h"

namespace {

// Prints one progress line per call: it first settles whether the header is due, then walks the
// format text, copying plain characters and swapping each two-character % code for a figure from
// the run state. The helpers pad most figures to a minimum width so that columns line up under the
// header. One clock object lives as long as the line, and header_countdown is the only state
// changed for the next call.
constexpr int HEADER_EVERY = 20;
constexpr size_t TEMPLATE_LIMIT = 250;
constexpr size_t PRINT_THRESHOLD = 200;
constexpr float NO_WAIT_FIGURE = -2.0f;

bool without_wait_figure(const run_state& state) { return state.cpu_wait == NO_WAIT_FIGURE; }

void print_header_when_due(run_state& state) {
  if (state.header_countdown == 0) {
    if (without_wait_figure(state)) std::printf("%s\n", state.progress_header);
    state.header_countdown = HEADER_EVERY;
  }
  // Only full mode counts down: the header's own line takes 20 to 19, and the 20th line reaches 0.
  // In compact mode the count stays put, so the header does not come back by itself.
  if (state.print_mode == 0) --state.header_countdown;
}

std::string class_time(uint64_t ms) {
  double seconds = static_cast<double>(ms) * 0.001;
  // Decimals give way as the time grows, to hold the width: 99999 ms gives 99.999, 100000 ms gives
  // 100.00.
  if (ms < 100000) return format_text("%6.3f", seconds);
  if (ms < 1000000) return format_text("%6.2f", seconds);
  if (ms < 10000000) return format_text("%6.1f", seconds);
  return format_text("%6.0f", seconds);
}

std::string time_to_end(const run_state& state) {
  if (state.class_time_ms <= 250) return "  n.a.";
  unsigned long long classes_left = static_cast<unsigned long long>(TESTED_CLASSES - state.classes_done);
  // Adding 500 rounds to the nearest second: 3 classes left at 1500 ms make 5000 / 1000 = 5, shown
  // as " 0m05s".
  unsigned long long s = (classes_left * state.class_time_ms + 500) / 1000;
  if (s < 3600) return format_text("%2llum%02llus", s / 60, s % 60);
  if (s < 86400) return format_text("%2lluh%02llum", s / 3600, (s / 60) % 60);
  return format_text("%2llud%02lluh", s / 86400, (s / 3600) % 24);
}

double raw_candidates(const run_state& state) {
  return static_cast<double>(state.class_blocks) * state.gpusieve_process_size;
}

std::string raw_candidates_text(const run_state& state) {
  // With 16000000 candidates a block the limit is 62 + 1: 62 blocks show as 992.00M, 63 as 1.01G.
  if (state.class_blocks < 1000000000 / state.gpusieve_process_size + 1) {
    return format_text("%6.2fM", raw_candidates(state) * 1e-6);
  }
  return format_text("%6.2fG", raw_candidates(state) * 1e-9);
}

// The local time, read from the clock at the first %d or %T of a line.
class line_clock {
 public:
  std::string format(const char* strftime_format, size_t max_length) {
    // Read once, so that a date and a time in the same line agree even when midnight passes
    // between them.
    if (!read_) {
      std::time_t now = std::time(nullptr);
      std::tm* local = std::localtime(&now);
      if (local != nullptr) now_ = *local;
      read_ = true;
    }
    char text[16];
    // The extra byte is for the terminating null, so max_length may be at most 15. Text that does
    // not fit gives length 0 and so an empty string.
    size_t length = std::strftime(text, max_length + 1, strftime_format, &now_);
    return std::string(text, length);
  }

 private:
  bool read_ = false;
  std::tm now_{};
};

std::string expand(const run_state& state, char code, line_clock& clock) {
  switch (code) {
    case 'C': return format_text("%4d", state.current_class);
    case 'c': return format_text("%3d", state.classes_done);
    case 'p': return format_text("%5.1f", (state.classes_done * 100) * 0.0010416666666666667);
    case 't': return class_time(state.class_time_ms);
    case 'e': return time_to_end(state);
    case 'n': return without_wait_figure(state) ? raw_candidates_text(state) : "";
    case 'r':
      // Candidates per microsecond, which equals millions per second: 992000000 in 2000 ms gives
      // 496.00.
      return without_wait_figure(state)
                 ? format_text("%6.2f", raw_candidates(state) / (static_cast<double>(state.class_time_ms) * 1000))
                 : "";
    case 's': return without_wait_figure(state) ? format_text("%7d", state.gpusieve_primes - 1) : "";
    case 'g': return without_wait_figure(state) ? "  n.a. " : "";
    case 'W': return state.cpu_wait >= 0 ? format_text("%6.2f", state.cpu_wait) : " n.a.";
    case 'w': return "(n.a.)";
    case 'd': return clock.format("%b %d", 6);
    case 'T': return clock.format("%H:%M", 5);
    case 'U': return state.v5_user_id;
    case 'H': return state.computer_id;
    case 'M': return format_text("%-10u", state.exponent);
    case 'l': return format_text("%2d", state.bit_min);
    case 'u': return format_text("%2d", state.bit_max_stage);
    case '%': return "%";
    default: return "%%";
  }
}

}  // namespace

void print_progress_line(run_state& state) {
  print_header_when_due(state);

  const char* format = state.progress_format;
  size_t length = strnlen(format, TEMPLATE_LIMIT);
  line_clock clock;
  std::string pending;
  for (size_t i = 0; i < length;) {
    if (format[i] != '%') {
      pending += format[i];
      ++i;
    } else {
      // A "%" at the very end has no code letter: it shows as an unknown code.
      char code = i + 1 < length ? format[i + 1] : '\0';
      pending += expand(state, code, clock);
      i += 2;
    }
    // Long output goes out in pieces, through fputs because the expanded text may itself hold %
    // signs.
    if (pending.size() > PRINT_THRESHOLD) {
      std::fputs(pending.c_str(), stdout);
      pending.clear();
    }
  }
  pending += state.print_mode == 1 ? "\r" : "\n";
  std::fputs(pending.c_str(), stdout);
}
