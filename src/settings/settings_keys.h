// The keys of grel.ini, in the order in which they are read and reported: the values
// each takes, its default, its warnings and its line of the "Runtime options" report.
#pragma once

#include <span>
#include <string>

#include "driver/run_state.h"

// What a key takes, and what becomes of a value out of range.
enum class key_rule {
  clamped,  // an integer; one out of range becomes the nearer limit
  choice,   // an integer; one out of range becomes the default
  text,     // a text; a longer one is cut to the field
};

// The warnings are printf formats, printed whatever the verbosity: missing given the
// default, above and below given the value read and the limit, off_step given the value
// and the value rounded down, misfit given the value and the default, invalid given
// nothing.
struct settings_key {
  const char* key;
  key_rule rule;

  // Integer keys: the field holds the value times scale.
  int low = 0;
  int high = 0;
  int fallback = 0;
  int run_state::*number = nullptr;
  int scale = 1;
  // A value read that is no multiple of step is rounded down to one.
  int step = 1;
  // Then a value read for which fits is false becomes the default.
  bool (*fits)(int value, const run_state& state) = nullptr;
  // Set when the key is missing, cleared when it is found.
  int run_state::*automatic = nullptr;

  // Text keys: the field, cleared whole before the value is copied, and the characters
  // of the value kept. The default is a printf format given NUM_CLASSES; null: empty.
  std::span<char> (*field)(run_state& state) = nullptr;
  int length = 0;
  const char* fallback_text = nullptr;

  const char* missing = nullptr;
  const char* above = nullptr;
  const char* below = nullptr;
  const char* off_step = nullptr;
  const char* misfit = nullptr;
  const char* invalid = nullptr;
  // A text longer than length ends the run with this error (given length and the text),
  // where cutting it would make it another value.
  const char* too_long = nullptr;

  // The report line from report_verbosity on: "  ", the key padded to 26 characters, and
  // the value in force by report (a printf format of the value without its scale) or by
  // names (one a value from 0 up), or shown_when_missing when the key is missing.
  int report_verbosity = 1;
  const char* report = nullptr;
  const char* const* names = nullptr;
  const char* shown_when_missing = nullptr;
};

// Every key, in the order of reading.
std::span<const settings_key> settings_keys();

// A text key's default as it lands in its field.
std::string settings_key_default_text(const settings_key& key);
