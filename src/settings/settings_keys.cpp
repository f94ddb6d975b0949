// The table of grel.ini's keys: each one's limits, default, warning texts and report format.
#include "settings/settings_keys.h"

#include "report/text_format.h"
#include "settings/settings.h"

namespace {

// The field in run_state needs one more character for the terminator. A longer WorkFile name ends
// the run, while a longer V5UserID or ComputerID is cut.
constexpr int NAME_LENGTH = 49;      // file and user names
// The kept line start also holds the key and its "=", so a template from the file is shorter than
// this: after "ProgressFormat=", 15 characters, at most 234 are left.
constexpr int TEMPLATE_LENGTH = 249;  // progress templates, as long as a text key's line holds

// The setting's value is the index in this and the next three arrays, so their order is fixed by
// the numbers users write in the file, and each needs high + 1 entries.
constexpr const char* CHECKPOINTS_NAMES[] = {"disabled", "enabled"};
// StopAfterFactor=1, also the default, is shown as "bitlevel".
constexpr const char* STOP_AFTER_FACTOR_NAMES[] = {"disabled", "bitlevel", "class"};
constexpr const char* PRINT_MODE_NAMES[] = {"full", "compact"};
constexpr const char* TIME_STAMP_NAMES[] = {"no", "yes"};

#ifdef GREL_HOST_DEVICE
// Report text for a GPUSievePrimes that was not read. The fallback is still stored in
// gpusieve_primes then, but gpusieve_primes_auto is 1.
constexpr const char* AUTOMATIC_SIEVE_PRIMES =
    "depends on worktodo entry: the host device takes the count at which a stage's classes cost least";
#else
constexpr const char* AUTOMATIC_SIEVE_PRIMES = "depends on worktodo entry";
#endif

// The sieve size, in K bits, must be a whole number of processing blocks.
bool divides_sieve_size(int process_size_k, const run_state& state) {
  // gpusieve_size is already scaled to bits, while process_size_k is still the number from the
  // file. For 128M bits, 131072 % 24 is 8, so 24 is refused; for 12M bits, 12288 % 24 is 0 and it
  // fits. The low limit of 8 keeps the divisor from being 0, and the fallback 8 divides every size
  // in whole M bits.
  return state.gpusieve_size / 1024 % process_size_k == 0;
}

// The order is the order of setting and reporting: GPUSieveSize must stay before
// GPUSieveProcessSize, whose fits check reads it. The texts are printf formats and must suit the
// arguments settings.cpp passes: missing gets the default, above and below the value and the
// limit, off_step the value and the rounded one, misfit the value and the default, invalid the
// value. Integer keys print theirs without a null check, so a clamped key needs missing, above and
// below, and a choice needs missing and invalid. Text keys may leave out missing and too_long.
const settings_key KEYS[] = {
    {.key = "GPUSievePrimes",
     .rule = key_rule::clamped,
     .low = SIEVE_PRIMES_MIN,
     .high = SIEVE_PRIMES_MAX,
     .fallback = 82486,
     .number = &run_state::gpusieve_primes,
     .automatic = &run_state::gpusieve_primes_auto,
     .missing = "WARNING: Cannot read GPUSievePrimes from grel.ini, using default value (%d)\n",
     .above = "WARNING: Read GPUSievePrimes=%d from grel.ini, using max value (%d)\n",
     .below = "WARNING: Read GPUSievePrimes=%d from grel.ini, using min value (%d)\n",
     .report = "%d",
     .shown_when_missing = AUTOMATIC_SIEVE_PRIMES},
    {.key = "GPUSieveSize",
     .rule = key_rule::clamped,
     .low = 4,
     .high = 128,
     .fallback = 128,
     .number = &run_state::gpusieve_size,
     .scale = 1 << 20,
     .missing = "WARNING: Cannot read GPUSieveSize from grel.ini, using default value (%d)\n",
     .above = "WARNING: Read GPUSieveSize=%d from grel.ini, using max value (%d)\n",
     .below = "WARNING: Read GPUSieveSize=%d from grel.ini, using min value (%d)\n",
     .report = "%dM bits"},
    // The limits come first, so that a clamped value is still checked against the sieve size.
    {.key = "GPUSieveProcessSize",
     .rule = key_rule::clamped,
     .low = 8,
     .high = 64,
     .fallback = 8,
     .number = &run_state::gpusieve_process_size,
     .scale = 1 << 10,
     .step = 8,
     .fits = divides_sieve_size,
     .missing = "WARNING: Cannot read GPUSieveProcessSize from grel.ini, using default value (%d)\n",
     .above = "WARNING: Read GPUSieveProcessSize=%d from grel.ini, using max value (%d)\n",
     .below = "WARNING: Read GPUSieveProcessSize=%d from grel.ini, using min value (%d)\n",
     .off_step = "WARNING: Read GPUSieveProcessSize=%d from grel.ini.  It must be a multiple of 8, using %d instead\n",
     .misfit = "WARNING: GPUSieveProcessSize (%d) must evenly divide GPUSieveSize.  Using %d instead\n",
     .report = "%dK bits"},
    {.key = "WorkFile",
     .rule = key_rule::text,
     .field = [](run_state& state) { return std::span<char>(state.work_file); },
     .length = NAME_LENGTH,
     .fallback_text = "worktodo.txt",
     .missing = "WARNING: can't read WorkFile from grel.ini, using default (%s)\n",
     .too_long = "ERROR: WorkFile in grel.ini is longer than %d characters: %s\n",
     .report = "%s"},
    {.key = "Checkpoints",
     .rule = key_rule::choice,
     .low = 0,
     .high = 1,
     .fallback = 1,
     .number = &run_state::checkpoints,
     .missing = "WARNING: Cannot read Checkpoints from grel.ini, enabled by default\n",
     .invalid = "WARNING: Checkpoints must be 0 or 1, enabled by default\n",
     .names = CHECKPOINTS_NAMES},
    {.key = "CheckpointDelay",
     .rule = key_rule::clamped,
     .low = 0,
     .high = 900,
     .fallback = 30,
     .number = &run_state::checkpoint_delay,
     .missing = "WARNING: Cannot read CheckpointDelay from grel.ini, set to 30s by default\n",
     .above = "WARNING: Maximum value for CheckpointDelay is 900s\n",
     .below = "WARNING: Minimum value for CheckpointDelay is 0s\n",
     .report = "%ds"},
    {.key = "StopAfterFactor",
     .rule = key_rule::choice,
     .low = 0,
     .high = 2,
     .fallback = 1,
     .number = &run_state::stop_after_factor,
     .missing = "WARNING: Cannot read StopAfterFactor from grel.ini, set to 1 by default\n",
     .invalid = "WARNING: StopAfterFactor must be 0, 1 or 2, set to 1 by default\n",
     .names = STOP_AFTER_FACTOR_NAMES},
    {.key = "PrintMode",
     .rule = key_rule::choice,
     .low = 0,
     .high = 1,
     .fallback = 0,
     .number = &run_state::print_mode,
     .missing = "WARNING: Cannot read PrintMode from grel.ini, set to 0 by default\n",
     .invalid = "WARNING: PrintMode must be 0 or 1, set to 0 by default\n",
     .names = PRINT_MODE_NAMES},
    // Without both IDs results lines have no prefix: a missing one is no problem.
    {.key = "V5UserID",
     .rule = key_rule::text,
     .field = [](run_state& state) { return std::span<char>(state.v5_user_id); },
     .length = NAME_LENGTH,
     .report = "%s",
     .shown_when_missing = "(none)"},
    {.key = "ComputerID",
     .rule = key_rule::text,
     .field = [](run_state& state) { return std::span<char>(state.computer_id); },
     .length = NAME_LENGTH,
     .report = "%s",
     .shown_when_missing = "(none)"},
    {.key = "GPUProgressHeader",
     .rule = key_rule::text,
     .field = [](run_state& state) { return std::span<char>(state.progress_header); },
     .length = TEMPLATE_LENGTH,
     .fallback_text = "    class |  raw cand. |    time |    ETA |  raw rate | SievePrimes",
     .missing = "WARNING, no GPUProgressHeader specified in grel.ini, using default\n",
     .report_verbosity = 2,
     .report = "\"%s\""},
    {.key = "ProgressFormat",
     .rule = key_rule::text,
     .field = [](run_state& state) { return std::span<char>(state.progress_format); },
     .length = TEMPLATE_LENGTH,
     .fallback_text = "%%C/%4d |    %%n | %%ts | %%e | %%rM/s |     %%s",
     .missing = "WARNING, no ProgressFormat specified in grel.ini, using default\n",
     .report_verbosity = 2,
     .report = "\"%s\""},
    {.key = "TimeStampInResults",
     .rule = key_rule::choice,
     .low = 0,
     .high = 1,
     .fallback = 0,
     .number = &run_state::timestamp_in_results,
     .missing = "WARNING: Cannot read TimeStampInResults from grel.ini, set to 0 by default\n",
     .invalid = "WARNING: TimeStampInResults must be 0 or 1, set to 0 by default\n",
     .names = TIME_STAMP_NAMES},
};

}  // namespace

// The table has static storage, so the span and the pointers in its entries stay valid for the
// whole run.
std::span<const settings_key> settings_keys() { return KEYS; }

// The default text is itself a format that gets NUM_CLASSES, so a percent sign meant for the
// progress line is doubled in the table: "%%C/%4d" becomes "%C/" and the class count, at least 4
// characters wide. Texts without a conversion, such as "worktodo.txt", come out unchanged. A key
// without a default text, such as V5UserID, gives the empty string, which leaves its field
// cleared.
std::string settings_key_default_text(const settings_key& key) {
  return key.fallback_text == nullptr ? std::string() : format_text(key.fallback_text, NUM_CLASSES);
}
