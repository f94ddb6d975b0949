// Holds the shared temporary file's flock, taken anew when the file was renamed while it waited.
#include "workfile/temp_file_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The guard holds the file that still bears the name: the one it waited for may have
// been renamed to another grel's work file meanwhile.
bool still_named(int fd, const std::string& name) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

temp_file_guard::~temp_file_guard() {
  if (fd_ >= 0) close(fd_);
}

bool temp_file_guard::take(const std::string& temp_name) {
  for (;;) {
    fd_ = open(temp_name.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    int locked = flock(fd_, LOCK_EX);
    while (locked != 0 && errno == EINTR) locked = flock(fd_, LOCK_EX);
    // A file system without flock leaves the file unguarded, as before.
    if (locked != 0 || still_named(fd_, temp_name)) return true;
    close(fd_);
  }
}
