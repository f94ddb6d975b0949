#include "settings/settings_file.h"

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

}  // namespace

int read_int_setting(const char* file_name, const char* key, int* value) {
  FILE* file = open_settings(file_name);
  if (file == nullptr) return 1;
  char line[INT_LINE_BUFFER];
  int result = 1;
  while (result != 0 && read_line_start(file, line, sizeof line)) {
    const char* text = value_of(line, key);
    if (text != nullptr && parse_int(text, value)) result = 0;
  }
  std::fclose(file);
  return result;
}

int read_text_setting(const char* file_name, const char* key, char* destination, int size) {
  destination[0] = '\0';
  FILE* file = open_settings(file_name);
  if (file == nullptr) return 1;
  char line[TEXT_LINE_BUFFER];
  int result = 1;
  while (result != 0 && read_line_start(file, line, sizeof line)) {
    const char* text = value_of(line, key);
    if (text == nullptr) continue;
    size_t length = length_without_terminator(text);
    if (length == 0) continue;
    if (length > static_cast<size_t>(size - 1)) length = size - 1;
    std::memcpy(destination, text, length);
    destination[length] = '\0';
    result = 0;
  }
  std::fclose(file);
  return result;
}
