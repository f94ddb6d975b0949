// format_text: printf into a std::string of exactly the length needed.
#include "report/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first pass uses up args, so the second needs its own copy.
  va_list args_again;
  va_copy(args_again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? length : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args_again);
  va_end(args_again);
  return text;
}
