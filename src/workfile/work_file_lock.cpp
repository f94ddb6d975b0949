// Takes the flock on "<work file>.lock" that keeps a second grel off the same work file.
#include "workfile/work_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "workfile/work_file_path.h"

work_file_lock::~work_file_lock() {
  if (fd_ >= 0) close(fd_);
}

bool work_file_lock::take(const char* work_file) {
  const std::string locked_file = resolved_work_file(work_file);
  // Without a work file the run ends at its first look for work, and leaves no lock file.
  struct stat status {};
  if (stat(locked_file.c_str(), &status) != 0 && errno == ENOENT) return true;
  const std::string lock_name = locked_file + ".lock";
  // Read-only is enough for flock, and lets a lock file made by another user be shared.
  fd_ = open(lock_name.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  const char* held_name = lock_name.c_str();
  if (fd_ < 0) {
    fd_ = open(locked_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    held_name = locked_file.c_str();
  }
  if (fd_ < 0) return true;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK) {
    std::printf("ERROR: another grel is working on \"%s\" (it holds \"%s\"); only one grel may use a work file\n",
                work_file, held_name);
    return false;
  }
  std::printf("WARNING: can't lock \"%s\" (%s); make sure no other grel uses \"%s\"\n", held_name,
              std::strerror(errno), work_file);
  return true;
}
