// Reading the keys of a settings file of "key=value" lines, all of them in one read.
#pragma once

#include <span>
#include <string>

// A line sets a key when it begins in its first column with the key, spelled
// exactly, followed by "=". Only the start of each line is kept (99 characters
// for integer keys, 249 for text keys); the rest of an over-long line is passed
// over and never read as a line of its own.

enum class setting_type { integer, text };

// A key to look for, and what the file sets it to.
struct setting_lookup {
  const char* key;
  setting_type type;
  bool found = false;
  // Integer keys: the decimal number behind "key=" (leading white space, optional sign,
  // digits; the rest of the line is ignored), a number beyond the range of int taken as
  // INT_MAX or INT_MIN. Lines whose value is no number are passed over; the first line
  // with a number wins.
  int number = 0;
  // Text keys: the text behind "key=" up to the end of the kept line start, without the
  // line terminator. An empty value is passed over; the first other one wins.
  std::string text{};
};

// Why a settings file gave no keys, if it did not.
enum class settings_file_status { read, missing, not_regular, unreadable };

struct settings_file_read {
  settings_file_status status;
  int error;  // for unreadable: the errno of the failed open
};

// Reads file_name once, line by line, and fills in every lookup. A file that cannot be
// read, or is no regular file, sets no key. A byte-order mark before the first line is
// passed over.
settings_file_read read_settings_file(const char* file_name, std::span<setting_lookup> lookups);

// One integer key: 0 with its number in value when found, 1 when not (also when the
// file cannot be read); value is then unchanged.
int read_int_setting(const char* file_name, const char* key, int* value);

// One text key: its value cut to size - 1 characters in destination (size >= 1) and 0
// when found; 1 when not, destination then holds the empty text.
int read_text_setting(const char* file_name, const char* key, char* destination, int size);
