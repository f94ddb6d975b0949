// Replaces a file by a synced temporary file renamed over it, then syncs the directory.
#include "workfile/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

void (*step_hook)(replace_step) = nullptr;

void reached(replace_step step) {
  if (step_hook != nullptr) step_hook(step);
}

// Flushes and closes temp; false if any of its contents may not have reached the disk.
bool flush_and_close(FILE* temp) {
  bool written = std::ferror(temp) == 0;
  written = std::fflush(temp) == 0 && written;
  reached(replace_step::temp_flushed);
  written = fsync(fileno(temp)) == 0 && written;
  reached(replace_step::temp_synced);
  written = std::fclose(temp) == 0 && written;
  reached(replace_step::temp_closed);
  return written;
}

}  // namespace

// Some file systems cannot sync a directory; the rename or creation has happened all the
// same, so a failure here changes nothing for the caller.
void sync_directory_of(const char* file_name) {
  const std::filesystem::path parent = std::filesystem::path(file_name).parent_path();
  const int fd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

FILE* open_replacement(const char* temp_name) {
  FILE* temp = std::fopen(temp_name, "wb");
  if (temp != nullptr) reached(replace_step::temp_opened);
  return temp;
}

replace_result commit_replacement(FILE* temp, const char* temp_name, const char* target_name) {
  reached(replace_step::temp_written);
  if (!flush_and_close(temp)) {
    std::remove(temp_name);
    return replace_result::write_failed;
  }
  if (std::rename(temp_name, target_name) != 0) return replace_result::rename_failed;
  reached(replace_step::renamed);
  sync_directory_of(target_name);
  reached(replace_step::directory_synced);
  return replace_result::done;
}

void set_replace_step_hook(void (*hook)(replace_step)) { step_hook = hook; }

void replace_step_reached(replace_step step) { reached(step); }
