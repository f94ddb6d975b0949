// One pass over a settings file's "key=value" lines for all keys asked for, and one-key readers.
#include "settings/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "workfile/regular_file.h"

namespace {

constexpr int INT_LINE_BUFFER = 100;
constexpr int TEXT_LINE_BUFFER = 250;

// Reads the next line, keeping its first size - 1 characters (the newline
// included when it fits) in buffer and consuming the rest. False at end of file.
bool read_line_start(FILE* file, char* buffer, int size) {
  int length = 0;
  int c = EOF;
  while ((c = std::getc(file)) != EOF) {
    if (length < size - 1) buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length > 0 || c != EOF;
}

// Opens the settings file at its first line. Some editors begin a UTF-8 file with a
// byte-order mark, which would otherwise hide the first key.
FILE* open_settings(const char* file_name) {
  FILE* file = open_regular_file(file_name, "r");
  if (file == nullptr) return nullptr;
  unsigned char mark[3] = {};
  if (std::fread(mark, 1, sizeof mark, file) != sizeof mark || mark[0] != 0xEF || mark[1] != 0xBB ||
      mark[2] != 0xBF) {
    std::rewind(file);
  }
  return file;
}

// The value behind "key=" when line sets key, else null.
const char* value_of(const char* line, const char* key) {
  size_t key_length = std::strlen(key);
  if (std::strncmp(line, key, key_length) != 0 || line[key_length] != '=') return nullptr;
  return line + key_length + 1;
}

bool parse_int(const char* text, int* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text) return false;
  if (number > INT_MAX) number = INT_MAX;
  if (number < INT_MIN) number = INT_MIN;
  *value = static_cast<int>(number);
  return true;
}

// Length of text without a trailing newline and carriage return.
size_t length_without_terminator(const char* text) {
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') --length;
  if (length > 0 && text[length - 1] == '\r') --length;
  return length;
}

// line holds the start of a line as a text key sees it; an integer key sees less.
void look_up(const char* line, setting_lookup& lookup) {
  if (lookup.found) return;
  if (lookup.type == setting_type::integer) {
    char start[INT_LINE_BUFFER];
    const size_t length = std::min(std::strlen(line), sizeof start - 1);
    std::memcpy(start, line, length);
    start[length] = '\0';
    const char* text = value_of(start, lookup.key);
    lookup.found = text != nullptr && parse_int(text, &lookup.number);
    return;
  }
  const char* text = value_of(line, lookup.key);
  if (text == nullptr) return;
  const size_t length = length_without_terminator(text);
  if (length == 0) return;
  lookup.text.assign(text, length);
  lookup.found = true;
}

// A lookup of one key, as the single-key readers make it.
setting_lookup look_up_one(const char* file_name, const char* key, setting_type type) {
  setting_lookup lookup{.key = key, .type = type};
  read_settings_file(file_name, std::span(&lookup, 1));
  return lookup;
}

}  // namespace

settings_file_read read_settings_file(const char* file_name, std::span<setting_lookup> lookups) {
  if (exists_but_not_regular(file_name)) return {settings_file_status::not_regular, 0};
  FILE* file = open_settings(file_name);
  if (file == nullptr) {
    const int error = errno;
    return {error == ENOENT ? settings_file_status::missing : settings_file_status::unreadable, error};
  }
  char line[TEXT_LINE_BUFFER];
  while (read_line_start(file, line, sizeof line)) {
    for (setting_lookup& lookup : lookups) look_up(line, lookup);
  }
  std::fclose(file);
  return {settings_file_status::read, 0};
}

int read_int_setting(const char* file_name, const char* key, int* value) {
  const setting_lookup lookup = look_up_one(file_name, key, setting_type::integer);
  if (!lookup.found) return 1;
  *value = lookup.number;
  return 0;
}

int read_text_setting(const char* file_name, const char* key, char* destination, int size) {
  const setting_lookup lookup = look_up_one(file_name, key, setting_type::text);
  const size_t length = lookup.found ? std::min(lookup.text.size(), static_cast<size_t>(size - 1)) : 0;
  std::memcpy(destination, lookup.text.data(), length);
  destination[length] = '\0';
  return lookup.found ? 0 : 1;
}
