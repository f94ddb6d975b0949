// The file a work-file name stands for, symbolic links followed, and the names of files beside it.
#include "workfile/work_file_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

std::string resolved_work_file(const char* work_file) {
  struct stat link {};
  if (lstat(work_file, &link) != 0 || !S_ISLNK(link.st_mode)) return work_file;
  char* target = realpath(work_file, nullptr);
  if (target == nullptr) return work_file;
  std::string path = target;
  std::free(target);
  return path;
}

std::string beside(const std::string& file, const char* name) {
  return (std::filesystem::path(file).parent_path() / name).string();
}
