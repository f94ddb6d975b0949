// Opens a file for reading only if it is a regular file, without waiting on a FIFO.
#include "workfile/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* open_regular_file(const char* name, const char* mode) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode);
  // fdopen takes over fd only on success.
  if (file == nullptr) close(fd);
  return file;
}

bool exists_but_not_regular(const char* name) {
  struct stat status {};
  // A failed stat, as for a missing name, gives false.
  return stat(name, &status) == 0 && !S_ISREG(status.st_mode);
}
