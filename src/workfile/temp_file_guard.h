// Work files that share a directory share its temporary file. One grel per work file is
// ensured by the work file's lock; two grels with work files side by side take turns with
// the temporary file: the guard holds it from before it is written until it has been
// renamed.
#pragma once

#include <string>

class temp_file_guard {
 public:
  temp_file_guard() = default;
  ~temp_file_guard();
  temp_file_guard(const temp_file_guard&) = delete;
  temp_file_guard& operator=(const temp_file_guard&) = delete;

  // Waits until no other grel holds temp_name; false when it cannot be opened.
  bool take(const std::string& temp_name);

 private:
  int fd_ = -1;
};
