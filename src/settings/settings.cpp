// read_settings: each key of grel.ini set in run_state, with its warnings and report line.
#include "settings/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/grel_error.h"
#include "report/text_format.h"
#include "settings/settings_keys.h"

namespace {

// Said once, before the warnings of the keys, so that they read as the consequence.
void warn_when_file_is_not_read(const settings_file_read& file) {
  // Only a failed open has an errno worth showing; the other cases are explained by the status
  // alone.
  switch (file.status) {
    case settings_file_status::read:
      break;
    case settings_file_status::not_regular:
      std::printf("WARNING: %s is not a regular file, it is not read\n", SETTINGS_FILE);
      break;
    case settings_file_status::missing:
      std::printf("WARNING: %s not found, using the defaults\n", SETTINGS_FILE);
      break;
    case settings_file_status::unreadable:
      std::printf("WARNING: %s cannot be read (%s), using the defaults\n", SETTINGS_FILE, std::strerror(file.error));
      break;
  }
}

// The value in force of an integer key, after its warnings.
int integer_in_force(const settings_key& key, const setting_lookup& read, const run_state& state) {
  // The default is returned without the checks below, so each table entry must hold one that is
  // valid by itself.
  if (!read.found) {
    std::printf(key.missing, key.fallback);
    return key.fallback;
  }
  int value = read.number;
  // A choice has no nearest valid value, so one out of range becomes the default, not a limit:
  // Checkpoints=5 gives 1.
  if (key.rule == key_rule::choice) {
    if (value >= key.low && value <= key.high) return value;
    std::printf(key.invalid, value);
    return key.fallback;
  }
  // The step is checked only for values within the limits, so the limits must themselves be
  // multiples of it. For GPUSieveProcessSize 70 becomes 64, and 20 is rounded down to 16.
  if (value > key.high) {
    std::printf(key.above, value, key.high);
    value = key.high;
  } else if (value < key.low) {
    std::printf(key.below, value, key.low);
    value = key.low;
  } else if (value % key.step != 0) {
    std::printf(key.off_step, value, value - value % key.step);
    value -= value % key.step;
  }
  // Sees the value after clamping and rounding, and may read fields of state that earlier keys
  // have set.
  if (key.fits != nullptr && !key.fits(value, state)) {
    std::printf(key.misfit, value, key.fallback);
    value = key.fallback;
  }
  return value;
}

// Fills the text key's field with the value read, or the default after its warning.
void set_text(const settings_key& key, const setting_lookup& read, run_state& state) {
  const std::span<char> field = key.field(state);
  // Clearing the whole field leaves the copied text terminated, provided the field is longer than
  // key.length.
  std::fill(field.begin(), field.end(), '\0');
  std::string value = read.text;
  if (!read.found) {
    value = settings_key_default_text(key);
    if (key.missing != nullptr) std::printf(key.missing, value.c_str());
  } else if (key.too_long != nullptr && value.size() > static_cast<size_t>(key.length)) {
    // Only a key with a too_long text refuses a long value; for the others the copy below cuts it
    // to key.length.
    throw grel_error(format_text(key.too_long, key.length, value.c_str()));
  }
  std::copy_n(value.begin(), std::min(value.size(), static_cast<size_t>(key.length)), field.begin());
}

// The value in force as the report shows it; value is an integer key's.
std::string shown_in_report(const settings_key& key, bool found, int value, run_state& state) {
  // Replaces the number in force: without GPUSievePrimes the report shows the automatic text, not
  // 82486.
  if (!found && key.shown_when_missing != nullptr) return key.shown_when_missing;
  if (key.rule == key_rule::text) return format_text(key.report, key.field(state).data());
  // The value is the index into names, so such a key must start at 0 and have a name for each
  // value up to its high limit.
  return key.names != nullptr ? key.names[value] : format_text(key.report, value);
}

void set_key(const settings_key& key, const setting_lookup& read, run_state& state) {
  int value = 0;
  if (key.rule == key_rule::text) {
    set_text(key, read, state);
  } else {
    value = integer_in_force(key, read, state);
    // Limits, warnings and report use the unit of the file, and only the stored number is scaled:
    // GPUSieveSize=128 is reported as "128M bits" and stored as 134217728.
    state.*key.number = value * key.scale;
    if (key.automatic != nullptr) state.*key.automatic = read.found ? 0 : 1;
  }
  // Verbosity silences only the report line; the value is already set and its warnings are
  // printed.
  if (state.verbosity < key.report_verbosity) return;
  std::printf("  %-26s%s\n", key.key, shown_in_report(key, read.found, value, state).c_str());
}

}  // namespace

int read_settings(run_state& state) {
  const std::span<const settings_key> keys = settings_keys();
  std::vector<setting_lookup> lookups;
  for (const settings_key& key : keys) {
    const setting_type type = key.rule == key_rule::text ? setting_type::text : setting_type::integer;
    lookups.push_back({.key = key.key, .type = type});
  }
  const settings_file_read file = read_settings_file(SETTINGS_FILE, lookups);
  if (state.verbosity >= 1) {
    std::printf("\nRuntime options\n");
    std::printf("  GPU Sieving               enabled\n");
  }
  warn_when_file_is_not_read(file);
  // lookups was filled in the order of keys, so index i names the same key in both. Keys are set
  // in table order because a fits check may depend on an earlier one.
  for (std::size_t i = 0; i < keys.size(); ++i) set_key(keys[i], lookups[i], state);
  return 0;
}
