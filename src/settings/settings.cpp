#include "settings/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/grel_error.h"
#include "workfile/regular_file.h"

namespace {

constexpr int SIEVE_PRIMES_DEFAULT = 82486;
constexpr int SIEVE_SIZE_DEFAULT = 128;
constexpr int SIEVE_SIZE_MAX = 128;
constexpr int SIEVE_SIZE_MIN = 4;
constexpr int PROCESS_SIZE_DEFAULT = 8;
constexpr int PROCESS_SIZE_MAX = 64;
constexpr int PROCESS_SIZE_MIN = 8;
constexpr int CHECKPOINT_DELAY_DEFAULT = 30;
constexpr int CHECKPOINT_DELAY_MAX = 900;
constexpr int NAME_SIZE = 50;       // 49 characters of file and user names
constexpr int TEMPLATE_SIZE = 250;  // 249 characters of progress templates

constexpr const char* DEFAULT_WORK_FILE = "worktodo.txt";
constexpr const char* DEFAULT_PROGRESS_HEADER =
    "    class |  raw cand. |    time |    ETA |  raw rate | SievePrimes";

bool reporting(const run_state& state) { return state.verbosity >= 1; }
bool reporting_templates(const run_state& state) { return state.verbosity >= 2; }

void read_sieve_primes(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "GPUSievePrimes", &value) != 0) {
    std::printf("WARNING: Cannot read GPUSievePrimes from grel.ini, using default value (%d)\n",
                SIEVE_PRIMES_DEFAULT);
    state.gpusieve_primes = SIEVE_PRIMES_DEFAULT;
    state.gpusieve_primes_auto = 1;
  } else {
    if (value > SIEVE_PRIMES_MAX) {
      std::printf("WARNING: Read GPUSievePrimes=%d from grel.ini, using max value (%d)\n", value,
                  SIEVE_PRIMES_MAX);
      value = SIEVE_PRIMES_MAX;
    } else if (value < SIEVE_PRIMES_MIN) {
      std::printf("WARNING: Read GPUSievePrimes=%d from grel.ini, using min value (%d)\n", value,
                  SIEVE_PRIMES_MIN);
      value = SIEVE_PRIMES_MIN;
    }
    state.gpusieve_primes = value;
    state.gpusieve_primes_auto = 0;
  }
  if (!reporting(state)) return;
  if (state.gpusieve_primes_auto) {
    std::printf("  GPUSievePrimes            depends on worktodo entry\n");
  } else {
    std::printf("  GPUSievePrimes            %d\n", state.gpusieve_primes);
  }
}

// Returns the size in M bits; the process size must divide it.
int read_sieve_size(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "GPUSieveSize", &value) != 0) {
    std::printf("WARNING: Cannot read GPUSieveSize from grel.ini, using default value (%d)\n",
                SIEVE_SIZE_DEFAULT);
    value = SIEVE_SIZE_DEFAULT;
  } else if (value > SIEVE_SIZE_MAX) {
    std::printf("WARNING: Read GPUSieveSize=%d from grel.ini, using max value (%d)\n", value,
                SIEVE_SIZE_MAX);
    value = SIEVE_SIZE_MAX;
  } else if (value < SIEVE_SIZE_MIN) {
    std::printf("WARNING: Read GPUSieveSize=%d from grel.ini, using min value (%d)\n", value,
                SIEVE_SIZE_MIN);
    value = SIEVE_SIZE_MIN;
  }
  state.gpusieve_size = value * 1024 * 1024;
  if (reporting(state)) std::printf("  GPUSieveSize              %dM bits\n", value);
  return value;
}

// The limits come first, so a clamped value is still checked against the sieve size.
void read_process_size(run_state& state, int sieve_size_m) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "GPUSieveProcessSize", &value) != 0) {
    std::printf("WARNING: Cannot read GPUSieveProcessSize from grel.ini, using default value (%d)\n",
                PROCESS_SIZE_DEFAULT);
    value = PROCESS_SIZE_DEFAULT;
  } else {
    if (value > PROCESS_SIZE_MAX) {
      std::printf("WARNING: Read GPUSieveProcessSize=%d from grel.ini, using max value (%d)\n",
                  value, PROCESS_SIZE_MAX);
      value = PROCESS_SIZE_MAX;
    } else if (value < PROCESS_SIZE_MIN) {
      std::printf("WARNING: Read GPUSieveProcessSize=%d from grel.ini, using min value (%d)\n",
                  value, PROCESS_SIZE_MIN);
      value = PROCESS_SIZE_MIN;
    } else if (value % 8 != 0) {
      std::printf(
          "WARNING: Read GPUSieveProcessSize=%d from grel.ini.  It must be a multiple of 8, using %d "
          "instead\n",
          value, value - value % 8);
      value -= value % 8;
    }
    if (sieve_size_m * 1024 % value != 0) {
      std::printf("WARNING: GPUSieveProcessSize (%d) must evenly divide GPUSieveSize.  Using %d instead\n",
                  value, PROCESS_SIZE_MIN);
      value = PROCESS_SIZE_MIN;
    }
  }
  state.gpusieve_process_size = value * 1024;
  if (reporting(state)) std::printf("  GPUSieveProcessSize       %dK bits\n", value);
}

// A name longer than the field would be cut to another file's name: grel stops instead.
void read_work_file(run_state& state) {
  char name[TEMPLATE_SIZE];
  if (read_text_setting(SETTINGS_FILE, "WorkFile", name, TEMPLATE_SIZE) == 0 &&
      std::strlen(name) > NAME_SIZE - 1) {
    throw grel_error("ERROR: WorkFile in grel.ini is longer than " + std::to_string(NAME_SIZE - 1) +
                     " characters: " + name + "\n");
  }
  if (read_text_setting(SETTINGS_FILE, "WorkFile", state.work_file, NAME_SIZE) != 0) {
    std::printf("WARNING: can't read WorkFile from grel.ini, using default (%s)\n", DEFAULT_WORK_FILE);
    std::strcpy(state.work_file, DEFAULT_WORK_FILE);
  }
  if (reporting(state)) std::printf("  WorkFile                  %s\n", state.work_file);
}

void read_checkpoints(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "Checkpoints", &value) != 0) {
    std::printf("WARNING: Cannot read Checkpoints from grel.ini, enabled by default\n");
    value = 1;
  } else if (value != 0 && value != 1) {
    std::printf("WARNING: Checkpoints must be 0 or 1, enabled by default\n");
    value = 1;
  }
  state.checkpoints = value;
  if (!reporting(state)) return;
  if (value) {
    std::printf("  Checkpoints               enabled\n");
  } else {
    std::printf("  Checkpoints               disabled\n");
  }
}

void read_checkpoint_delay(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "CheckpointDelay", &value) != 0) {
    std::printf("WARNING: Cannot read CheckpointDelay from grel.ini, set to 30s by default\n");
    value = CHECKPOINT_DELAY_DEFAULT;
  } else if (value > CHECKPOINT_DELAY_MAX) {
    std::printf("WARNING: Maximum value for CheckpointDelay is 900s\n");
    value = CHECKPOINT_DELAY_MAX;
  } else if (value < 0) {
    std::printf("WARNING: Minimum value for CheckpointDelay is 0s\n");
    value = 0;
  }
  state.checkpoint_delay = value;
  if (reporting(state)) std::printf("  CheckpointDelay           %ds\n", value);
}

void read_stop_after_factor(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "StopAfterFactor", &value) != 0) {
    std::printf("WARNING: Cannot read StopAfterFactor from grel.ini, set to 1 by default\n");
    value = 1;
  } else if (value < 0 || value > 2) {
    std::printf("WARNING: StopAfterFactor must be 0, 1 or 2, set to 1 by default\n");
    value = 1;
  }
  state.stop_after_factor = value;
  if (!reporting(state)) return;
  if (value == 0) {
    std::printf("  StopAfterFactor           disabled\n");
  } else if (value == 1) {
    std::printf("  StopAfterFactor           bitlevel\n");
  } else {
    std::printf("  StopAfterFactor           class\n");
  }
}

void read_print_mode(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "PrintMode", &value) != 0) {
    std::printf("WARNING: Cannot read PrintMode from grel.ini, set to 0 by default\n");
    value = 0;
  } else if (value != 0 && value != 1) {
    std::printf("WARNING: PrintMode must be 0 or 1, set to 0 by default\n");
    value = 0;
  }
  state.print_mode = value;
  if (!reporting(state)) return;
  if (value == 0) {
    std::printf("  PrintMode                 full\n");
  } else {
    std::printf("  PrintMode                 compact\n");
  }
}

void read_ids(run_state& state) {
  bool have_user = read_text_setting(SETTINGS_FILE, "V5UserID", state.v5_user_id, NAME_SIZE) == 0;
  if (reporting(state)) {
    std::printf("  V5UserID                  %s\n", have_user ? state.v5_user_id : "(none)");
  }
  bool have_computer = read_text_setting(SETTINGS_FILE, "ComputerID", state.computer_id, NAME_SIZE) == 0;
  if (reporting(state)) {
    std::printf("  ComputerID                %s\n", have_computer ? state.computer_id : "(none)");
  }
}

void read_progress_templates(run_state& state) {
  std::memset(state.progress_header, 0, sizeof state.progress_header);
  if (read_text_setting(SETTINGS_FILE, "GPUProgressHeader", state.progress_header, TEMPLATE_SIZE) != 0) {
    std::printf("WARNING, no GPUProgressHeader specified in grel.ini, using default\n");
    std::strcpy(state.progress_header, DEFAULT_PROGRESS_HEADER);
  }
  if (reporting_templates(state)) {
    std::printf("  GPUProgressHeader         \"%s\"\n", state.progress_header);
  }

  std::memset(state.progress_format, 0, sizeof state.progress_format);
  if (read_text_setting(SETTINGS_FILE, "ProgressFormat", state.progress_format, TEMPLATE_SIZE) != 0) {
    std::printf("WARNING, no ProgressFormat specified in grel.ini, using default\n");
    std::snprintf(state.progress_format, sizeof state.progress_format,
                  "%%C/%4d |    %%n | %%ts | %%e | %%rM/s |     %%s", NUM_CLASSES);
  }
  if (reporting_templates(state)) {
    std::printf("  ProgressFormat            \"%s\"\n", state.progress_format);
  }
}

void read_timestamp_in_results(run_state& state) {
  int value = 0;
  if (read_int_setting(SETTINGS_FILE, "TimeStampInResults", &value) != 0) {
    std::printf("WARNING: Cannot read TimeStampInResults from grel.ini, set to 0 by default\n");
    value = 0;
  } else if (value != 0 && value != 1) {
    std::printf("WARNING: TimeStampInResults must be 0 or 1, set to 0 by default\n");
    value = 0;
  }
  state.timestamp_in_results = value;
  if (!reporting(state)) return;
  if (value == 0) {
    std::printf("  TimeStampInResults        no\n");
  } else {
    std::printf("  TimeStampInResults        yes\n");
  }
}

// Said once, before the warnings of the keys, so that they read as the consequence.
void warn_when_file_is_not_read() {
  if (exists_but_not_regular(SETTINGS_FILE)) {
    std::printf("WARNING: %s is not a regular file, it is not read\n", SETTINGS_FILE);
    return;
  }
  std::FILE* file = std::fopen(SETTINGS_FILE, "r");
  if (file != nullptr) {
    std::fclose(file);
    return;
  }
  if (errno == ENOENT) {
    std::printf("WARNING: %s not found, using the defaults\n", SETTINGS_FILE);
  } else {
    std::printf("WARNING: %s cannot be read (%s), using the defaults\n", SETTINGS_FILE, std::strerror(errno));
  }
}

}  // namespace

int read_settings(run_state& state) {
  if (reporting(state)) {
    std::printf("\nRuntime options\n");
    std::printf("  GPU Sieving               enabled\n");
  }
  warn_when_file_is_not_read();
  read_sieve_primes(state);
  int sieve_size_m = read_sieve_size(state);
  read_process_size(state, sieve_size_m);
  read_work_file(state);
  read_checkpoints(state);
  read_checkpoint_delay(state);
  read_stop_after_factor(state);
  read_print_mode(state);
  read_ids(state);
  read_progress_templates(state);
  read_timestamp_in_results(state);
  return 0;
}
