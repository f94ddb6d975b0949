// Reads grel's options into run_state and the action they ask for, with the lines to print.
#include "driver/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// A whole argument as a base-10 int: digits must be present, nothing may follow them,
// and the value must fit an int.
std::optional<int> parse_int(const char* text) {
  char* end = nullptr;
  // strtol reports overflow through errno but does not reset it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // An empty string or "abc" leaves end at text, and "5x" leaves it at the x. The int limits
  // matter where long is wider than int.
  if (end == text || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// 88 is the level that shortens runs; it passes unchanged.
int clamped_verbosity(int level, std::string& messages) {
  if (level > 3 && level != VERBOSITY_SHORT_RUN) {
    messages += "WARNING: maximum verbosity level is 3\n";
    return 3;
  }
  if (level < 0) {
    messages += "WARNING: minumum verbosity level is 0\n";
    return 0;
  }
  return level;
}

// Takes the result so far, so that warnings gathered earlier stay in front of the error.
command_line failure(command_line result, const std::string& error) {
  result.action = command_action::fail;
  result.messages += error;
  return result;
}

}  // namespace

command_line parse_command_line(int argc, const char* const* argv, run_state& state) {
  command_line result{command_action::run, 0, {}};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (std::strcmp(arg, "-h") == 0) {
      result.action = command_action::show_usage;
      return result;
    } else if (std::strcmp(arg, "-d") == 0) {
      if (!has_value) return failure(result, "ERROR: no device number specified for option \"-d\"\n");
      // The next argument is taken as the value whatever it looks like: "-d -v" fails because "-v"
      // is no number, while "-d -1" passes as device -1.
      const std::optional<int> device = parse_int(argv[++i]);
      if (!device) return failure(result, "ERROR: can't parse <device number> for option \"-d\"\n");
      result.device = *device;
    } else if (std::strcmp(arg, "-nocheck") == 0) {
      state.nocheck = 1;
    } else if (std::strcmp(arg, "-gs") == 0) {
      // GPU sieving is always on; the option stays accepted for old command lines.
    } else if (std::strcmp(arg, "--timertest") == 0) {
      result.action = command_action::timer_test;
      return result;
    } else if (std::strcmp(arg, "-st") == 0) {
      // The scan goes on, unlike for "-h", so later options still apply and a later error replaces
      // this action.
      result.action = command_action::self_test;
    } else if (std::strcmp(arg, "-v") == 0) {
      if (!has_value) return failure(result, "ERROR: no verbosity level specified for option \"-v\"\n");
      const std::optional<int> level = parse_int(argv[++i]);
      if (!level) return failure(result, "ERROR: can't parse verbosity level for option \"-v\"\n");
      state.verbosity = clamped_verbosity(*level, result.messages);
    } else {
      return failure(result, "ERROR: argument \"" + std::string(arg) + "\" is unrecognized.\n");
    }
  }
  return result;
}
